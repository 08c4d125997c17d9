#pragma once
// A MIDI stream: one input and one output device, each opened by its system name, either of
// which may be missing. The stream keeps a ring of ten 2048-byte buffers queued on the input so
// SysEx can arrive at any time, posts what arrives to one target event handler (CEventSysEx per
// returned buffer, CEventMsg per short message, both with the stream's event id), and sends
// SysEx either queued (returns at once) or blocking.
//
// Threads: built, used and destroyed on the GUI thread. The IMIDIIn / IMIDIOut operations run
// on the MIDI layer's delivery threads; they only post events (AddPendingEvent), requeue input
// buffers and free finished output headers, and touch no GUI object.
//
// The ring: while the input is open every slot's buffer is queued. The system returns buffers
// in queue order, so the buffer returned next is always the one in the slot at the ring index;
// each returned buffer is replaced by a fresh one in the same slot and the index moves on.
// Once destruction has begun (closing) returned buffers are neither posted nor requeued.
//
// A device that goes away while open (unplugged, its system port removed) is closed by the
// system unasked: its MIM_CLOSE / MOM_CLOSE comes before the stream closes it. The stream marks
// that side gone and posts one CEventDeviceGone for it; sends then go nowhere.

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/event.h>

#include "hesk/midi/midi_header.h"
#include "hesk/midi/midi_in.h"
#include "hesk/midi/midi_out.h"
#include "hesk/midi/midi_settings.h"
#include "hesk/midi/midi_sink.h"
#include "hesk/midi/sysex_message.h"

namespace Hesk::MIDI {

class CStream final : public IMIDIIn, public IMIDIOut {
public:
  static constexpr int kRingSize = 10;
  static constexpr uint32_t kBufferSize = 2048;

  // Reads only the two device names of the settings. A device that is missing or refuses to
  // open leaves that side closed; construction succeeds all the same.
  // The target receives every event and must outlive the stream.
  CStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Queued send: copies the message and returns at once; the copy is freed when the system is
  // done with it (or at once when the system refuses it). Sends nothing without an output
  // device, once the output has gone away, or when the message holds no bytes.
  void SendSysEx(const CSysExMessage& message);
  // Blocking send: returns when the system is done with the message, when the system refuses
  // it, or, should the output stop finishing anything, after a bound of 2 s plus 1 ms for each
  // 3 bytes without progress (the output is then reset: the message and any queued behind it
  // are handed back unsent; the reset waits up to 1 s more for a send under way). It works on
  // its own copy of the message: when the output still holds that copy even then, the copy is
  // left to the done notification, which frees it, so the call never returns while the system
  // may still read or mark anything of it. Same conditions as SendSysEx.
  void SendSysExSync(const CSysExMessage& message);

  bool HasInput() const { return m_in != nullptr; }
  bool HasOutput() const { return m_out != nullptr; }
  // Any thread: whether the system has closed the input or the output unasked.
  bool IsInputGone() const { return m_inGone.load(); }
  bool IsOutputGone() const { return m_outGone.load(); }
  bool IsDeviceGone() const { return IsInputGone() || IsOutputGone(); }
  // The device names the stream was built with.
  const wxString& GetInName() const { return m_inName; }
  const wxString& GetOutName() const { return m_outName; }
  // When another program holds a device this stream asked for (the system's ports are
  // exclusive on Windows), the sentence that says so to the user, the input's first; else empty.
  wxString GetInUseText() const;
  // The ring slot whose buffer the system returns next.
  int GetRingIndex() const { return m_ringIndex.load(); }

private:
  // IMIDIIn, on the input's delivery thread.
  void OnMimOpen() override {}
  void OnMimClose() override;
  void OnMimData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR timestamp) override;
  void OnMimMoreData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR timestamp) override;
  void OnMimError(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) override {}  // invalid: dropped
  void OnMimLongData(MIDIHDR* header, DWORD_PTR timestamp) override;
  void OnMimLongError(MIDIHDR* header, DWORD_PTR timestamp) override;
  // IMIDIOut, on the output's delivery thread.
  void OnMomClose() override;
  void OnMomDone(MIDIHDR* header) override;
  void OnMomOpen() override {}
  void OnMomPositionCB(DWORD_PTR, DWORD_PTR) override {}

  void PostMessage(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2);
  // A close notification: the device went away when the stream was not closing it.
  void DeviceClosed(std::atomic<bool>& gone, bool input);
  // A header with a copy of the message's bytes, or none: no output, no bytes or no memory.
  std::unique_ptr<CMIDIHeader> CopyForSending(const CSysExMessage& message) const;
  static void MarkQueued(CMIDIHeader& header);
  // Waits for the blocking send's done notification; false once the output has made no
  // progress for the bound.
  bool WaitForSyncDone(uint32_t length);
  void ReturnedBuffer(MIDIHDR* header, bool valid);
  void RequeueInputBuffer();
  void Close();

  std::unique_ptr<CMIDIIn> m_in;
  std::unique_ptr<CMIDIOut> m_out;
  const wxString m_inName;
  const wxString m_outName;
  std::atomic<bool> m_inGone{false};
  std::atomic<bool> m_outGone{false};
  wxString m_inInUse;  // the name of a device another program holds, else empty
  wxString m_outInUse;
  std::unique_ptr<CMIDIHeader> m_ring[kRingSize];
  std::atomic<int> m_ringIndex{0};
  wxEvtHandler* m_target;
  int m_eventId;
  std::atomic<bool> m_closing{false};
  // The header of the blocking send under way, and whether its done notification came. The
  // notification and the giving-up send each claim the header by clearing m_syncHeader; only
  // one of them can.
  std::atomic<const MIDIHDR*> m_syncHeader{nullptr};
  std::atomic<bool> m_syncDone{false};
  std::atomic<unsigned> m_doneCount{0};  // done notifications so far: the output's progress
};

// A new stream owned by the caller, or none when it cannot be built. Never throws.
std::unique_ptr<CStream> CreateStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId);

}  // namespace Hesk::MIDI
