#pragma once
// What one open output of the Wine MIDI driver does with the program's messages: the
// multimedia interface's output rules, apart from the socket so that tests drive it.
//
//   - LongData queues a prepared header and returns; the queue's own thread sends the headers
//     one after the other, each once the previous one is out, then sets MHDR_DONE and reports
//     MOM_DONE (on that thread).
//   - ShortData sends one short message at once (running status allowed).
//   - Reset hands back every queued header unsent (MHDR_DONE, MOM_DONE on the caller's thread)
//     and waits until the header being sent, if any, is out and reported: at most resetWaitMs,
//     else MIDIERR_STILLPLAYING. Called from a MOM_DONE callback it does not wait for itself.
//   - While a header is queued the device may not close (HasQueued).
// Headers are chained through lpNext while queued; nothing is allocated on the way.

#include <windows.h>
#include <mmsystem.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/wine/midi_driver/input_buffers.h"

namespace WineMidi {

// Carries one whole message to the device and returns once it is out.
class ISender {
public:
  virtual DWORD Send(const uint8_t* bytes, size_t length) = 0;

protected:
  ~ISender() = default;
};

class COutputQueue {
public:
  static constexpr DWORD kResetWaitMs = 5000;

  COutputQueue(INotify& notify, ISender& sender, DWORD resetWaitMs = kResetWaitMs);
  // Ends the thread; the queue must be empty (the device closes only then).
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  DWORD LongData(MIDIHDR* header, DWORD headerSize);
  DWORD ShortData(DWORD packed);
  DWORD Reset();
  bool HasQueued();

private:
  void Run();

  INotify& m_notify;
  ISender& m_sender;
  std::mutex m_sendMutex;  // one message at a time through the sender
  std::mutex m_mutex;      // the queue
  std::condition_variable m_work;
  std::condition_variable m_idle;
  CHeaderQueue m_queue;
  MIDIHDR* m_sending = nullptr;  // from the start of its send until MOM_DONE has returned
  bool m_stop = false;
  DWORD m_resetWaitMs;
  uint8_t m_runningStatus = 0;
  std::thread m_thread;
};

}  // namespace WineMidi
