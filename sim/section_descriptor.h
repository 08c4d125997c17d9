#pragma once
// The 16-byte descriptor at the start of every section of the instrument's software, which
// its boot code reads to decide whether an OS is present and which version it is:
//
//   offset  size  content
//   0       4     magic: "TDOS" the OS, "TDTP" the TP section, "TDSC" any other section
//   4       2     version in hundredths, big-endian (108 = v1.08)
//   6       2     build, big-endian
//   8       4     section length in bytes, descriptor included, big-endian
//   12      4     CRC-32 (zlib/IEEE) of section bytes 16 .. length-1, big-endian

#include <cstddef>
#include <cstdint>

namespace Sim {

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial and final xor ~0).
// Pass the previous result as crc to continue over a further piece.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

class CSectionDescriptor {
public:
  static constexpr uint32_t kSize = 16;
  static constexpr const char* kMagicOS = "TDOS";
  static constexpr const char* kMagicTP = "TDTP";
  static constexpr const char* kMagicOther = "TDSC";

  enum class ECheck { kValid, kTooShort, kNoMagic, kBadLength, kBadCrc };

  // Reads and checks the descriptor at the start of `bytes`, of which `available` may be
  // read: the magic must equal `magic`, the length must lie between 16 and `available`, and
  // the CRC must match. The fields are filled whenever 16 bytes were available.
  ECheck Check(const uint8_t* bytes, size_t available, const char* magic);
  static const char* CheckText(ECheck check);

  // Writes a descriptor for the `length` bytes at `section` (length >= 16): magic, version,
  // build, length, and the CRC of bytes 16 .. length-1, which must already hold their content.
  static void Write(uint8_t* section, uint32_t length, const char* magic, uint16_t version, uint16_t build);

  char magic[5] = {0, 0, 0, 0, 0};
  uint16_t version = 0;
  uint16_t build = 0;
  uint32_t length = 0;
  uint32_t crc = 0;
};

}  // namespace Sim
