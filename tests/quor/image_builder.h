#pragma once
// OS images in the container format, built in memory for tests: the one place that writes a
// header and lays the sections out behind it. Callers choose what each section holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "quor/image/image_header.h"

namespace QuorTest {

// Fills the `size` bytes of the section of record `index`.
using SectionFill = std::function<void(size_t index, uint8_t* bytes, uint32_t size)>;

// The header of the given records (at most four; the rest unused), then each record's section.
std::vector<uint8_t> BuildImage(const std::vector<Quor::Image::SSectionRecord>& records, const SectionFill& fill);
// Writes a big-endian word at an offset.
void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint32_t value);

}  // namespace QuorTest
