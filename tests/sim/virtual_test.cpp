// The simulator attached in-process to a virtual MIDI device: the host opens it by name like
// any other device and talks System Exclusive with it through the MIDI layer's threads.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/midi/api/midi_api.h"
#include "platform/midi/api/midi_options.h"
#include "sim/sim_virtual.h"
#include "tests/sim/tool_side.h"

namespace {

using namespace Platform::Midi;
using namespace std::chrono_literals;

// State shared between the test thread and the MIDI delivery thread. The mutex guards frames,
// which OnInput appends to and WaitForFrames counts. The single header and its buffer are lent to
// the input handle and come back with each message, so this object must outlive the open handle.
struct CHostInput {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<SimTest::Frame> frames;
  MIDIHDR header{};
  char buffer[1024];
};

// The input handle's callback, on its delivery thread: keeps each SysEx and requeues the buffer.
void OnInput(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  // Only a long-data message carries a MIDIHDR in param1; for other messages the cast below would
  // read something else.
  if (message != MIM_LONGDATA) return;
  auto* input = reinterpret_cast<CHostInput*>(instance);
  auto* header = reinterpret_cast<MIDIHDR*>(param1);
  {
    std::lock_guard<std::mutex> lock(input->mutex);
    // Copies dwBytesRecorded bytes, not the whole 1024-byte buffer, and does so before the buffer
    // is requeued and can be overwritten.
    input->frames.emplace_back(header->lpData, header->lpData + header->dwBytesRecorded);
  }
  input->cv.notify_all();
  midiInAddBuffer(handle, header, sizeof(MIDIHDR));
}

// Returns the enumeration index that midiInOpen takes, or -1 when no name matches. Entries whose
// capabilities can't be read are skipped.
int FindInput(const std::string& name) {
  const UINT count = midiInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname)
      return static_cast<int>(i);
  }
  return -1;
}

int FindOutput(const std::string& name) {
  const UINT count = midiOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && name == caps.szPname)
      return static_cast<int>(i);
  }
  return -1;
}

class SimVirtual : public ::testing::Test {
protected:
  void SetUp() override {
    // The device must be created after this switch and before the lookups, which walk the device
    // lists by name.
    SetSystemDevicesEnabled(false);
    Sim::CSimConfig config;
    // The reboot test's waits are chosen around these 200 ms; change them together.
    config.rebootDelayMs = 200;
    m_sim = std::make_unique<Sim::CSimVirtual>("Trelm Drum vtest", config);
    const int in = FindInput("Trelm Drum vtest");
    const int out = FindOutput("Trelm Drum vtest");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(
        midiInOpen(&m_in, static_cast<UINT>(in), OnInput, reinterpret_cast<DWORD_PTR>(&m_input), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    m_input.header.lpData = m_input.buffer;
    m_input.header.dwBufferLength = sizeof(m_input.buffer);
    ASSERT_EQ(midiInPrepareHeader(m_in, &m_input.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(m_in, &m_input.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(m_in), MMSYSERR_NOERROR);
    // No completion callback is asked for, which is why Send polls the header's done flag.
    ASSERT_EQ(midiOutOpen(&m_out, static_cast<UINT>(out), nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // TearDown also runs when an assertion ended SetUp early, so each handle may still be null.
    if (m_out != nullptr) midiOutClose(m_out);
    if (m_in != nullptr) {
      // Reset hands the queued buffer back; a header still queued can't be unprepared.
      midiInReset(m_in);
      midiInUnprepareHeader(m_in, &m_input.header, sizeof(MIDIHDR));
      midiInClose(m_in);
    }
    m_sim.reset();
  }

  // Sends the frame and waits until it is out.
  void Send(const SimTest::Frame& frame) {
    std::vector<char> bytes(frame.begin(), frame.end());
    MIDIHDR header{};
    header.lpData = bytes.data();
    header.dwBufferLength = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(midiOutPrepareHeader(m_out, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(m_out, &header, sizeof(header)), MMSYSERR_NOERROR);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The header and its bytes are locals, so returning before the flag is set would leave the
    // output with dangling pointers.
    while ((LoadHeaderFlags(header) & MHDR_DONE) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_NE(LoadHeaderFlags(header) & MHDR_DONE, 0u);
    midiOutUnprepareHeader(m_out, &header, sizeof(header));
  }

  // Counts the frames kept since SetUp, not new ones, so it returns at once when enough have
  // already arrived.
  bool WaitForFrames(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_input.mutex);
    return m_input.cv.wait_for(lock, timeout, [&] { return m_input.frames.size() >= count; });
  }

  std::unique_ptr<Sim::CSimVirtual> m_sim;
  CHostInput m_input;
  HMIDIIN m_in = nullptr;
  HMIDIOUT m_out = nullptr;
  SimTest::CToolSide m_tool;
};

TEST_F(SimVirtual, TheHostAsksAndTheInstrumentAnswersThroughTheMidiLayer) {
  Send(m_tool.QryVersion());
  ASSERT_TRUE(WaitForFrames(1, 5s));
  SimTest::SReply reply;
  ASSERT_EQ(m_tool.Take(m_input.frames[0], reply), 0);
  EXPECT_EQ(reply.msgId, 1);
  EXPECT_EQ(reply.running, 0);
  EXPECT_EQ(reply.version, 107);
  EXPECT_EQ(reply.build, 170);
}

TEST_F(SimVirtual, ARebootIsSilentUntilTheUpdateModeRuns) {
  Send(m_tool.ReqReboot(4));
  Send(m_tool.QryVersion());  // within the 200 ms: dropped
  EXPECT_FALSE(WaitForFrames(1, 100ms));
  // 100 ms of listening plus these 200 ms make at least 300 ms, past the 200 ms reboot.
  std::this_thread::sleep_for(200ms);
  Send(m_tool.QryVersion());
  ASSERT_TRUE(WaitForFrames(1, 5s));
  SimTest::SReply reply;
  ASSERT_EQ(m_tool.Take(m_input.frames[0], reply), 0);
  EXPECT_EQ(reply.running, 4);
  // One frame in all shows that the first query was dropped and not merely answered late; the
  // simulator's own counter confirms it below.
  EXPECT_EQ(m_input.frames.size(), 1u);
  EXPECT_EQ(m_sim->GetRunner().WithCore([](Sim::CSimCore& core) { return core.GetStats().framesDroppedRebooting; }),
            1u);
}

}  // namespace
