// The MIDI trace's cost on the port's thread: FrameSent of a full 128-byte CReqXfrData frame and
// FrameReceived of its 12-byte CAckXfrData, while the trace's writer formats and writes them to
// a file. Fails a benchmark (and the exit code) if its timed loop allocates. The loop sends far
// faster than an update (which waits for each reply), so the writer falls behind and counts
// messages as lost: the cost measured is the port's side alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bench/support/allocation_checked_main.h"
#include "bench/support/allocation_counter.h"
#include "run/midi_trace.h"

namespace {

// A full data block and its acknowledgement, as an update sends and receives them.
constexpr uint32_t kDataFrameSize = 128;
const uint8_t kAckFrame[] = {0xF0, 0x7D, 0x7F, 0x7F, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00, 0x6A, 0xF7};

void BM_TraceDataBlockAndAck(benchmark::State& state) {
  uint8_t data[kDataFrameSize];
  for (uint32_t i = 0; i < kDataFrameSize; ++i) data[i] = static_cast<uint8_t>((i * 7 + 3) & 0x7F);
  data[0] = 0xF0;
  data[kDataFrameSize - 1] = 0xF7;
  const char* path = "bench_trace.txt";
  wxString error;
  std::unique_ptr<CMidiTrace> trace = CMidiTrace::Open(path, "bench_trace", error);
  if (!trace) {
    state.SkipWithError(error.utf8_str().data());
    return;
  }
  const uint64_t before = Bench::AllocationCount();
  for (auto _ : state) {
    trace->FrameSent(data, kDataFrameSize);
    trace->FrameReceived(kAckFrame, sizeof kAckFrame);
  }
  Bench::CheckNoAllocation(state, before, "the trace allocated on the port's thread");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
  trace.reset();
  std::remove(path);
}
BENCHMARK(BM_TraceDataBlockAndAck);

}  // namespace
