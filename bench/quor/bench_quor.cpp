// The per-block paths of an image transfer: a full 128-byte CReqXfrData (encode with frame
// and checksum, Receive, decode with unpacking) and its CAckXfrData. Reports frames per
// second, and fails a benchmark (and the exit code) if its timed loop allocates.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/support/allocation_checked_main.h"
#include "bench/support/allocation_counter.h"
#include "quor/port/checksum.h"
#include "quor/port/port_base.h"
#include "quor/protocol/it/it_base.h"

namespace {

using Quor::Port::CMsgBuffer;
namespace IT = Quor::Protocol::IT;

// A port without hardware: both send methods drop the frame, so the loops below hand the encoded
// bytes to Receive themselves.
class CBenchPort : public Quor::Port::CPortMIDIBase {
public:
  CBenchPort() : CPortMIDIBase(0x7F) {}
  int Send(Quor::Port::CProtocolBase*, CMsgBuffer&) override { return 0; }
  void SendSync(Quor::Port::CProtocolBase*, CMsgBuffer&) override {}
  std::string GetPortErrorText(int) const override { return "Unknown MIDI Error"; }
};

// Acts like both ends of the transfer: sums the data of a block, keeps an ack's status.
class CBenchIT : public IT::CITBase {
public:
  explicit CBenchIT(Quor::Port::CPortBase* port) : CITBase(port, IT::kITVersion) {}
  uint32_t blockSum = 0;
  // Starts at a value other than the 0 that is sent, so a final 0 shows that an acknowledgement
  // was decoded.
  uint16_t lastStatus = 0xFFFF;

  void OnReqXfrData(IT::CReqXfrData& m) override { blockSum += Quor::Port::Sum16(m.data, m.length, 0); }
  void OnAckXfrData(IT::CAckXfrData& m) override { lastStatus = m.status; }
  void OnReqUpdRefChecksum(IT::CReqUpdRefChecksum&) override {}
  void OnReqChecksum(IT::CReqChecksum&) override {}
  void OnReqMemWrite(IT::CReqMemWrite&) override {}
  void OnReqMemDump(IT::CReqMemDump&) override {}
  void OnReqReset(IT::CReqReset&) override {}
  void OnReqErase(IT::CReqErase&) override {}
  void OnReqXfrEnd(IT::CReqXfrEnd&) override {}
  void OnReqXfrBegin(IT::CReqXfrBegin&) override {}
  void OnQryInfo(IT::CQryInfo&) override {}
  void OnAckUpdRefChecksum(IT::CAckUpdRefChecksum&) override {}
  void OnRpyChecksum(IT::CRpyChecksum&) override {}
  void OnAckMemWrite(IT::CAckMemWrite&) override {}
  void OnAckMemDump(IT::CAckMemDump&) override {}
  void OnAckReset(IT::CAckReset&) override {}
  void OnAckErase(IT::CAckErase&) override {}
  void OnAckXfrEnd(IT::CAckXfrEnd&) override {}
  void OnAckXfrBegin(IT::CAckXfrBegin&) override {}
  void OnRpyInfo(IT::CRpyInfo&) override {}
};

constexpr uint32_t kMessageArray = 128;  // the system's port: GetMaxMessageSize
// The division drops the fraction: 114 * 7 / 8 is 99.75, so 99. Packed seven bits to a byte, 99
// bytes take 114, which with the other 14 fill the 128 exactly.
constexpr uint32_t kBlockSize = 99;      // (128 - 14) * 7 / 8

// Both figures count loop passes, one frame each; kIsRate makes the library divide by the measured
// time.
void ReportFrames(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One message of the per-block path: encoded (framed, checksummed) into the port's array, sent,
// and received and decoded back; the port's status of the receive.
int RoundTrip(Quor::Port::CMsgBase& msg, IT::CITBase& it, CBenchPort& port, uint8_t* array) {
  CMsgBuffer out(array, kMessageArray * 8);
  const uint32_t length = msg.Encode(out);
  it.Send(out);
  CMsgBuffer in(array, length * 8);
  return port.Receive(in);
}

void BM_ReqXfrDataFullBlock(benchmark::State& state) {
  CBenchPort port;
  CBenchIT it(&port);
  port.RegisterProtocol(&it);
  uint8_t block[kBlockSize];
  for (uint32_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  uint8_t array[kMessageArray];

  const uint64_t before = Bench::AllocationCount();
  for (auto _ : state) {
    IT::CReqXfrData msg(&it);
    msg.length = kBlockSize;
    msg.data = block;
    const int status = RoundTrip(msg, it, port, array);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(it.blockSum);
  }
  Bench::CheckNoAllocation(state, before, "the per-block path allocated memory");
  if (it.blockSum == 0) state.SkipWithError("no block reached the handler");
  ReportFrames(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
}
BENCHMARK(BM_ReqXfrDataFullBlock);

void BM_AckXfrData(benchmark::State& state) {
  CBenchPort port;
  CBenchIT it(&port);
  port.RegisterProtocol(&it);
  uint8_t array[kMessageArray];

  const uint64_t before = Bench::AllocationCount();
  for (auto _ : state) {
    IT::CAckXfrData msg(&it);
    msg.status = 0;
    const int status = RoundTrip(msg, it, port, array);
    benchmark::DoNotOptimize(status);
  }
  Bench::CheckNoAllocation(state, before, "the per-block path allocated memory");
  if (it.lastStatus != 0) state.SkipWithError("no acknowledgement reached the handler");
  ReportFrames(state);
}
BENCHMARK(BM_AckXfrData);

}  // namespace
