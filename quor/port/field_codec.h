#pragma once
// The field encodings of the message sets, each in the form that the port's packing flag
// selects:
//
//   encoding   packed (7-bit port)                    plain
//   byte7      1 byte, value & 0x7F                   1 byte, value
//   byte       1 byte, the value (must be < 0x80)     1 byte, the value
//   packed16   3 bytes, 16 bits + 5 zero bits         2 bytes, big-endian
//   packed32   5 bytes, 32 bits + 3 zero bits         4 bytes, big-endian
//   u32        4 bytes big-endian, each < 0x80        4 bytes big-endian
//
// A `byte` or `u32` value that would put a byte of 0x80 or more into a packed frame is not
// written: the buffer is marked bad, so the message's Encode returns 0 and nothing invalid is
// sent. Readers never check: whatever arrived is taken as it is.

#include <cstdint>

#include "quor/port/msg_buffer.h"
#include "quor/port/packed7.h"

namespace Quor::Port {

inline void WriteByte7(CMsgBuffer& buffer, uint32_t value, bool packed) {
  buffer.WriteByte(static_cast<uint8_t>(packed ? (value & 0x7F) : value));
}

// Sends the low byte of value.
inline void WriteByteField(CMsgBuffer& buffer, uint32_t value, bool packed) {
  if (packed && (value & 0x80) != 0) {
    buffer.SetBad();
    return;
  }
  buffer.WriteByte(static_cast<uint8_t>(value));
}

inline void WriteU32Field(CMsgBuffer& buffer, uint32_t value, bool packed) {
  if (packed && (value & 0x80808080u) != 0) {
    buffer.SetBad();
    return;
  }
  buffer.WriteU32(value);
}

inline void WriteField16(CMsgBuffer& buffer, uint16_t value, bool packed) {
  if (packed)
    WritePacked16(buffer, value);
  else
    buffer.WriteU16(value);
}

inline void WriteField32(CMsgBuffer& buffer, uint32_t value, bool packed) {
  if (packed)
    WritePacked32(buffer, value);
  else
    buffer.WriteU32(value);
}

inline uint16_t ReadField16(CMsgBuffer& buffer, bool packed) {
  return packed ? ReadPacked16(buffer) : buffer.ReadU16();
}

inline uint32_t ReadField32(CMsgBuffer& buffer, bool packed) {
  return packed ? ReadPacked32(buffer) : buffer.ReadU32();
}

}  // namespace Quor::Port
