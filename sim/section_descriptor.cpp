/*
 * Reads, checks and writes section descriptors, with one CRC-32 for both directions. Check and
 * Write must agree on the byte order and on leaving the descriptor itself out of the CRC.
 */
#include "sim/section_descriptor.h"

#include <cstring>

namespace Sim {

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  // Each byte is widened first: as an int, 0x80 shifted by 24 would reach the sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void WriteBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

struct CCrcTable {
  uint32_t entries[256];
  CCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One step per bit, lowest first: 128 is shifted down to 1 in seven steps, and the eighth
      // makes its entry 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
  static const CCrcTable table;
  // Undoes the final inversion of the previous piece, so that pieces chain; an initial 0 becomes
  // all ones.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = table.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

CSectionDescriptor::ECheck CSectionDescriptor::Check(const uint8_t* bytes, size_t available, const char* expected) {
  if (bytes == nullptr || available < kSize) return ECheck::kTooShort;
  std::memcpy(magic, bytes, 4);
  magic[4] = 0;
  version = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  build = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  length = ReadBE32(bytes + 8);
  crc = ReadBE32(bytes + 12);
  if (std::memcmp(magic, expected, 4) != 0) return ECheck::kNoMagic;
  // The lower bound keeps length - kSize from wrapping, the upper one keeps Crc32 within the
  // readable bytes. A length of exactly 16 passes and then needs a stored CRC of 0, the CRC of no
  // bytes.
  if (length < kSize || length > available) return ECheck::kBadLength;
  if (Crc32(bytes + kSize, length - kSize) != crc) return ECheck::kBadCrc;
  return ECheck::kValid;
}

const char* CSectionDescriptor::CheckText(ECheck check) {
  switch (check) {
    case ECheck::kValid: return "valid";
    case ECheck::kTooShort: return "no room for a descriptor";
    case ECheck::kNoMagic: return "no descriptor (magic missing)";
    case ECheck::kBadLength: return "descriptor length out of range";
    case ECheck::kBadCrc: return "CRC-32 mismatch";
  }
  return "?";
}

void CSectionDescriptor::Write(uint8_t* section, uint32_t length, const char* magic, uint16_t version, uint16_t build) {
  std::memcpy(section, magic, 4);
  section[4] = static_cast<uint8_t>(version >> 8);
  section[5] = static_cast<uint8_t>(version);
  section[6] = static_cast<uint8_t>(build >> 8);
  section[7] = static_cast<uint8_t>(build);
  WriteBE32(section + 8, length);
  WriteBE32(section + 12, Crc32(section + kSize, length - kSize));
}

}  // namespace Sim
