#pragma once
// One open MIDI output: the back end's connection, the queue of headers handed to
// midiOutLongMsg, and the delivery thread that sends them one at a time and reports each as
// done (MHDR_DONE set first, then MOM_DONE). Callbacks run without any lock of the handle.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/midi/api/midi_types.h"
#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/handle_base.h"

namespace Platform::Midi::Detail {

class COutputHandle final : public CHandleBase<HMIDIOUT, MIDIOUTPROC, COutputConnection>, private IGoneSink {
public:
  COutputHandle(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance);
  ~COutputHandle();

  MMRESULT Open(const CDeviceEntry& device);
  MMRESULT LongMsg(MIDIHDR* header);
  // Hands back every header not yet sent; returns once they all have been reported (a send
  // already under way is finished first), or MIDIERR_STILLPLAYING when that send has not
  // ended within kResetWait: the reset then happens as soon as it ends.
  MMRESULT Reset();

  static constexpr std::chrono::milliseconds kResetWait{1000};
  MMRESULT Close();

private:
  // CDeliveryThread::IWork, on the delivery thread.
  void OnOpen() override;
  bool DeliverNext(std::unique_lock<std::mutex>& lock) override;
  void ResetHere() override;
  void OnClose() override;

  // IGoneSink, on a back end thread: the delivery thread reports MOM_CLOSE and hands back
  // every queued header unsent.
  void OnGone() noexcept override { MarkGone(); }

  // Guarded by m_mutex.
  MIDIHDR* m_inFlight = nullptr;
};

}  // namespace Platform::Midi::Detail
