#pragma once
#include <cstdint>

namespace Quor::Port {

// The header of the frame being decoded.
struct CMsgHeader {
  int32_t protocol = 0;
  int32_t version = 0;
  int32_t msgId = 0;
  bool packed = true;
  int32_t payloadLength = 0;
};

}  // namespace Quor::Port
