#pragma once
// The sections of the sample OS image the tool carries by default, as
// scripts/sample-image.sections lists them for make-sample-image: the tests that build images
// of the sample's shape read that one table.

#include <vector>

#include "quor/image/image_header.h"

namespace QuorTest {

// The used records, in record order; empty when the table cannot be read or a line of it is
// not TYPE:VERSION:BUILD:ADDRESS:SIZE.
std::vector<Quor::Image::SSectionRecord> SampleImageSections();

}  // namespace QuorTest
