#pragma once
// One open MIDI output: the back end's connection, the queue of headers handed to
// midiOutLongMsg, and the delivery thread that sends them one at a time and reports each as
// done (MHDR_DONE set first, then MOM_DONE). Callbacks run without any lock of the handle.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/delivery_thread.h"
#include "platform/midi/layer/header_flags.h"
#include "platform/midi/api/midi_types.h"

namespace Platform::Midi::Detail {

class COutputHandle final : private CDeliveryThread::IWork, private IGoneSink {
public:
  COutputHandle(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance);
  ~COutputHandle();
  COutputHandle(const COutputHandle&) = delete;
  COutputHandle& operator=(const COutputHandle&) = delete;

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
  void OnGone() noexcept override;

  void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2);
  void Complete(MIDIHDR* header);

  const HMIDIOUT m_handle;
  const MIDIOUTPROC m_callback;
  const DWORD_PTR m_instance;

  std::unique_ptr<COutputConnection> m_connection;

  std::mutex m_mutex;
  CDeliveryThread m_delivery;
  // Guarded by m_mutex.
  CHeaderQueue m_queue;
  MIDIHDR* m_inFlight = nullptr;
  bool m_closed = false;
  std::atomic<bool> m_gone{false};
  // Delivery thread only.
  bool m_closeReported = false;  // MOM_CLOSE comes once: at the device's loss or at the close
};

}  // namespace Platform::Midi::Detail
