#pragma once
// The main of a benchmark executable whose timed loops must not allocate: it runs the
// benchmarks asked for and exits with 1 when any of them reported an allocation, so that a
// short run of the executable can serve as a test.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace Bench {

// Fails the benchmark with `what`, and the executable's exit code, when the allocation count
// has moved since `before`.
void CheckNoAllocation(benchmark::State& state, uint64_t before, const char* what);

}  // namespace Bench
