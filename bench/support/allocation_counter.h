#pragma once
// Every global new of a benchmark executable that links bench_allocation_counter is counted,
// so that a benchmark can fail when its timed loop allocates.

#include <cstdint>

namespace Bench {

// How many global allocations the executable has made so far.
uint64_t AllocationCount();

}  // namespace Bench
