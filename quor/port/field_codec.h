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

#include <algorithm>
#include <cstddef>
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

// A message lists its fields once, in wire order, in a member
//   template <class Io> void Fields(Io& io) { io.Packed16(word1); io.Packed32(size); ... }
// that CFieldWriter runs for Encode and CFieldReader for Decode (CFieldMessage, msg_base.h);
// the tests run it with a comparer of their own. Each operation names one
// encoding of the table above.

class CFieldWriter {
public:
  CFieldWriter(CMsgBuffer& buffer, bool packed) : m_buffer(buffer), m_packed(packed) {}

  template <class T>
  void Byte7(T& value) {
    WriteByte7(m_buffer, static_cast<uint32_t>(value), m_packed);
  }
  template <class T>
  void Byte(T& value) {
    WriteByteField(m_buffer, static_cast<uint32_t>(value), m_packed);
  }
  void Packed16(uint16_t& value) { WriteField16(m_buffer, value, m_packed); }
  void Packed32(uint32_t& value) { WriteField32(m_buffer, value, m_packed); }
  template <class T>
  void U32(T& value) {
    WriteU32Field(m_buffer, static_cast<uint32_t>(value), m_packed);
  }
  // The bytes of a byte string whose length went just before. One no receiver could hold, or
  // one without its bytes, is not sent.
  void ByteString(uint32_t length, const uint8_t*& data) {
    if (length > kUnpackScratchSize || (length != 0 && data == nullptr)) {
      m_buffer.SetBad();
      return;
    }
    WritePackedBytes(m_buffer, data, length, m_packed);
  }
  // A count that says how many entries follow (a `byte`), where the message holds at most
  // max: returns how many entries to write.
  template <class T>
  int Count(T& count, int max) {
    Byte(count);
    return count < 0 ? 0 : (count < max ? static_cast<int>(count) : max);
  }
  // False once a field did not fit: the message will not be sent, so the rest need not be written.
  bool Good() const { return m_buffer.good(); }
  // A count of entries that no receiver keeps when above max: the message is not sent.
  bool Sendable(uint32_t count, uint32_t max) {
    if (count <= max) return true;
    m_buffer.SetBad();
    return false;
  }
  // A text: its length (a `u32`, the characters before the first zero, at most N), then its
  // characters (each a `byte`).
  template <size_t N>
  void Text(char (&text)[N], uint32_t /*maxReceived*/) {
    uint32_t length = 0;
    while (length < N && text[length] != '\0') ++length;
    m_buffer.WriteU32(length);
    for (uint32_t i = 0; i < length; ++i) WriteByteField(m_buffer, static_cast<uint8_t>(text[i]), m_packed);
  }

private:
  CMsgBuffer& m_buffer;
  bool m_packed;
};

// Whatever arrived is taken as it is; only what would run past the frame or past the
// message's own arrays marks the buffer bad, so Decode returns 0.
class CFieldReader {
public:
  CFieldReader(CMsgBuffer& buffer, bool packed) : m_buffer(buffer), m_packed(packed) {}

  template <class T>
  void Byte7(T& value) {
    value = static_cast<T>(m_buffer.ReadByte());
  }
  template <class T>
  void Byte(T& value) {
    value = static_cast<T>(m_buffer.ReadByte());
  }
  void Packed16(uint16_t& value) { value = ReadField16(m_buffer, m_packed); }
  void Packed32(uint32_t& value) { value = ReadField32(m_buffer, m_packed); }
  template <class T>
  void U32(T& value) {
    value = static_cast<T>(m_buffer.ReadU32());
  }
  void ByteString(uint32_t length, const uint8_t*& data) { data = ReadPackedBytes(m_buffer, length, m_packed); }
  // Entries beyond max are not read; the trailer read steps over them unchecked.
  template <class T>
  int Count(T& count, int max) {
    const int announced = m_buffer.ReadByte();
    count = static_cast<T>(announced < max ? announced : max);
    return static_cast<int>(count);
  }
  // Whatever count arrived is read; the message keeps what it can and reads over the rest.
  bool Sendable(uint32_t, uint32_t) { return true; }
  // False once a field ran past the frame: Decode fails then, and reading on would only give
  // zeros (a count of 65535 regions in a short frame would cost 196605 reads for nothing).
  bool Good() const { return m_buffer.good(); }
  // Characters after the first maxReceived (less than N) are not read; the trailer read steps
  // over them unchecked. The text read is terminated.
  template <size_t N>
  void Text(char (&text)[N], uint32_t maxReceived) {
    static_assert(N > 0);
    const uint32_t length = m_buffer.ReadU32();
    const uint32_t kept = std::min({length, maxReceived, static_cast<uint32_t>(N - 1)});
    for (uint32_t i = 0; i < kept; ++i) text[i] = static_cast<char>(m_buffer.ReadByte());
    text[m_buffer.good() ? kept : 0] = '\0';
  }

private:
  CMsgBuffer& m_buffer;
  bool m_packed;
};

}  // namespace Quor::Port
