#pragma once
// One open MIDI output: the back end's connection, the queue of headers handed to
// midiOutLongMsg, and the delivery thread that sends them one at a time and reports each as
// done (MHDR_DONE set first, then MOM_DONE). Callbacks run without any lock of the handle.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/midi/backend.h"
#include "platform/midi/header_flags.h"
#include "platform/midi/midi_types.h"
#include "platform/wake/wake_signal.h"

namespace Platform::Midi::Detail {

class COutputHandle final {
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
  void Run();
  bool OnDeliveryThread() const { return std::this_thread::get_id() == m_threadId; }
  void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2);
  void Complete(MIDIHDR* header);
  void ResetHere();

  const HMIDIOUT m_handle;
  const MIDIOUTPROC m_callback;
  const DWORD_PTR m_instance;

  std::unique_ptr<COutputConnection> m_connection;

  std::mutex m_mutex;
  // Wakes the delivery thread: a system event on Windows, where a condition variable's hand-off
  // costs several times as much on every message sent.
  Platform::CWakeSignal m_wake;
  std::condition_variable m_resetDone;
  // Guarded by m_mutex.
  CHeaderQueue m_queue;
  MIDIHDR* m_inFlight = nullptr;
  bool m_closed = false;
  bool m_quit = false;
  uint64_t m_resetRequests = 0;
  uint64_t m_resetsDone = 0;

  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace Platform::Midi::Detail
