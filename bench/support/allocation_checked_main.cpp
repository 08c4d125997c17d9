/*
 * Runs the registered benchmarks and turns a moved allocation count into a skipped benchmark with
 * an error; the flag set then outlives that benchmark, and main reads it for the exit code.
 */
#include "bench/support/allocation_checked_main.h"

#include "bench/support/allocation_counter.h"

namespace {
bool g_allocatedInTimedLoop = false;
}  // namespace

void Bench::CheckNoAllocation(benchmark::State& state, uint64_t before, const char* what) {
  if (AllocationCount() == before) return;
  g_allocatedInTimedLoop = true;
  state.SkipWithError(what);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_allocatedInTimedLoop ? 1 : 0;
}
