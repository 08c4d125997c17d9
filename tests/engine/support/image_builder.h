#pragma once
// OS images in the container format, built in memory for tests.

#include <cstdint>
#include <cstddef>
#include <vector>

struct SSectionRecord {
  uint32_t type;
  uint32_t version;
  uint32_t build;
  uint32_t address;
  uint32_t size;
};

// Header of the given records (the rest unused), then each section's bytes: a pattern that
// differs per section and per offset.
std::vector<uint8_t> MakeImage(const std::vector<SSectionRecord>& sections);
// The shape of the image the tool carries: OS 94456 bytes at 0x8000 (v1.08 build 176), TP
// 14960 bytes at 0x4000 (v0.12 build 66).
std::vector<uint8_t> MakeCarriedShapeImage();
// Writes a big-endian word at an offset.
void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint32_t value);
