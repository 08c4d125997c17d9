#pragma once
// System MIDI on Windows: the devices of the Windows multimedia interface (winmm), listed
// under the names Windows gives them (fitted to the layer's name length, device_name.h),
// reached through its own calls (winmm_calls.h).
//
// Input: a few SysEx buffers stay queued while the device is open. winmm's callback only hands
// the bytes to the layer's sink and wakes a worker thread of the connection, which queues the
// returned buffers again: the multimedia rules allow no multimedia call inside the callback.
// Closing stops the worker, resets the device, waits (bounded) until no buffer is queued, then
// unprepares the buffers and closes the device.
//
// Output: each message is copied into a header on the heap and sent with midiOutLongMsg; the
// send returns once winmm has marked the header done, bounded by the time the bytes take at
// MIDI's 31250 baud plus a margin. A device that stalls longer is reset; should it keep the
// header even then, the send fails (MIDIERR_STILLPLAYING), the header stays the device's and
// every later send fails at once.
//
// Whatever a device may still write into is never freed: when a close cannot complete, the
// connection's buffers are kept for the rest of the process and the problem is reported
// (ReportMidiProblem). No call waits without a bound.
//
// Only this back end's sources include the system headers, after the layer's own vocabulary:
// the values are the same, so the system's macros of the same names agree with it.

#include <chrono>

#include "platform/midi/layer/backend.h"

namespace Platform::Midi::Detail {

struct SWinMmCalls;

class CWinMmBackend final : public CBackend {
public:
  // Longest message sent in one piece.
  static constexpr size_t kMaxMessage = 65536;
  // Input buffers queued at once, and their size.
  static constexpr size_t kInputBuffers = 4;
  static constexpr size_t kInputBufferSize = 4096;

  struct STimes {
    // Beyond the bytes' own time on the wire, how long a send waits for its header.
    std::chrono::milliseconds sendMargin{5000};
    // How long a reset may take to hand back the headers (at a send's end and at a close).
    std::chrono::milliseconds handBack{1000};
  };

  CWinMmBackend();  // the system's winmm
  // Tests: the back end over calls of their own. The calls outlive the back end and every
  // connection it opens.
  CWinMmBackend(const SWinMmCalls& calls, STimes times);

  void ListDevices(bool input, std::vector<CDeviceEntry>& out) override;
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) override;
  bool GetErrorText(MMRESULT result, std::string& text) override;

private:
  const SWinMmCalls& m_calls;
  STimes m_times;
};

}  // namespace Platform::Midi::Detail
