#pragma once
// What a port shows its trace: every frame it hands to the stream and every buffer or short
// message the stream delivered, as bytes, before the frame is sent or dispatched. Called on the thread the port
// runs on (the GUI thread); the bytes are valid only during the call. An implementation must
// neither block nor allocate: it runs once per block of an update.

#include <cstdint>

namespace Hesk::Port {

class IFrameTrace {
public:
  virtual void FrameSent(const uint8_t* bytes, uint32_t length) = 0;
  virtual void FrameReceived(const uint8_t* bytes, uint32_t length) = 0;

protected:
  ~IFrameTrace() = default;
};

}  // namespace Hesk::Port
