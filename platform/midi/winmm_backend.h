#pragma once
// System MIDI on Windows: the devices of the Windows multimedia interface (winmm), listed
// under the names Windows gives them, reached straight through its own calls.
//
// Input: a few SysEx buffers stay queued while the device is open; each filled buffer and each
// short message is handed to the layer's sink on winmm's callback thread and the buffer is
// queued again. Output: each message goes out with midiOutLongMsg; the send returns once winmm
// has marked the header done (bounded by the time the bytes take at MIDI's 31250 baud plus a
// margin; a device that stalls longer is reset and the send fails).
//
// Only this back end and its source include the system headers, after the layer's own
// vocabulary: the values are the same, so the system's macros of the same names agree with it.

#include "platform/midi/backend.h"

namespace Platform::Midi::Detail {

class CWinMmBackend final : public CBackend {
public:
  // Longest message sent in one piece.
  static constexpr size_t kMaxMessage = 65536;
  // Input buffers queued at once, and their size.
  static constexpr size_t kInputBuffers = 4;
  static constexpr size_t kInputBufferSize = 4096;

  void ListDevices(bool input, std::vector<CDeviceEntry>& out) override;
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device,
                      std::unique_ptr<COutputConnection>& connection) override;
};

}  // namespace Platform::Midi::Detail
