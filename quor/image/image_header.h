#pragma once
// The OS image container: an 80-byte header of four section records, then the sections' bytes
// back to back in record order. All words are unsigned 32-bit, big-endian. docs/image-format.md
// describes the format for people; this is the one reader of it, for the tool and the simulator.
//
//   offset  0: record 0   type | version | build | address | size   (5 words, 20 bytes)
//   offset 20: record 1
//   offset 40: record 2
//   offset 60: record 3
//   offset 80: section bytes of the used records, in record order, no gaps
//
// Type 0 "OS", 1 "TP", 2 "Rsvd1", 3 "Rsvd2"; type 0xFFFFFFFF marks an unused record. Version in
// hundredths (108 is v1.08). A section's bytes start at 80 plus the sizes of every record
// before its own, so unused records come after the used ones. The sections' bytes are opaque.

#include <cstdint>

namespace Quor::Image {

constexpr uint32_t kHeaderSize = 80;
constexpr int kRecords = 4;
constexpr uint32_t kUnused = 0xFFFFFFFF;
constexpr uint32_t kTypeOS = 0;
constexpr uint32_t kTypeTP = 1;

struct SSectionRecord {
  uint32_t type = kUnused;
  uint32_t version = kUnused;  // hundredths
  uint32_t build = kUnused;
  uint32_t address = kUnused;  // in the instrument's flash
  uint32_t size = kUnused;     // bytes

  bool IsUsed() const { return type != kUnused; }
  // None of the words after the type is 0xFFFFFFFF.
  bool IsComplete() const { return version != kUnused && build != kUnused && address != kUnused && size != kUnused; }
};

// What the first record that breaks the format shows.
enum class EImageCheck {
  kValid,
  kShortHeader,  // fewer bytes than the header
  kIncomplete,   // a used record with a word 0xFFFFFFFF
  kPastEnd,      // a used section that runs past the end of the bytes
};

// The four records of an image, read at construction. Reads nothing outside the bytes it is
// handed, whatever the header claims, and keeps no pointer to them.
class CImageHeader {
public:
  CImageHeader(const uint8_t* data, uint32_t size);

  // False when the bytes were too few for the header: every record then reads as unused.
  bool IsRead() const { return m_read; }
  // Index 0 to 3; any other index gives an unused record.
  const SSectionRecord& GetRecord(int index) const;
  // Where the bytes of record `index` start: 80 plus the sizes of the records before it. Wide
  // enough that no header can make it wrap.
  uint64_t GetSectionOffset(int index) const;
  // The first record (0 to 3) of that type, or -1.
  int FindType(uint32_t type) const;
  // Every used record complete and inside the bytes. On failure `record` (when given) is the
  // index of the record that broke it, or -1 for a short header.
  EImageCheck Check(int* record = nullptr) const;

private:
  bool m_read = false;
  uint32_t m_size;
  SSectionRecord m_records[kRecords];
};

// "OS", "TP", "Rsvd1", "Rsvd2", or "Unknown" for any other type.
const char* GetSectionTypeName(uint32_t type);

}  // namespace Quor::Image
