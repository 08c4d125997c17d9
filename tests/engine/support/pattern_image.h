#pragma once
// The engine and transfer tests' OS images: made by the one image builder
// (tests/quor/image_builder.h), each section filled with a pattern of its own.

#include <cstdint>
#include <cstddef>
#include <vector>

#include "quor/image/image_header.h"
#include "tests/quor/image_builder.h"

using SSectionRecord = Quor::Image::SSectionRecord;
using QuorTest::PutWord;

// Header of the given records (the rest unused), then each section's bytes: a pattern that
// differs per section and per offset.
std::vector<uint8_t> MakeImage(const std::vector<SSectionRecord>& sections);
// The shape of the sample image the tool carries (scripts/sample-image.sections).
std::vector<uint8_t> MakeCarriedShapeImage();
