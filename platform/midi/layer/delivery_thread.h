#pragma once
// The thread of one open MIDI handle that makes every notification of the handle: it starts
// with the open notification, then, until asked to quit, makes the resets asked of it and
// delivers the handle's work, sleeping on the wake signal when there is none, and ends with the
// close notification.
//
// The handle's own lock guards the thread's requests too, so that a handle checks its state
// and asks for a reset under one lock. The handle is never locked while it notifies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/wake/wake_signal.h"

namespace Platform::Midi::Detail {

class CDeliveryThread final {
public:
  // What the thread does for its handle, on the thread.
  class IWork {
  public:
    virtual void OnOpen() = 0;
    // Called with the lock held, which it may let go while it delivers and holds again when
    // it returns. True to look for work again before sleeping.
    virtual bool DeliverNext(std::unique_lock<std::mutex>& lock) = 0;
    // Without the lock.
    virtual void ResetHere() = 0;
    virtual void OnClose() = 0;

  protected:
    ~IWork() = default;
  };

  explicit CDeliveryThread(std::mutex& lock);
  // The owner stops the thread itself, in its own order of shutdown; this only guards against
  // a thread left running.
  ~CDeliveryThread();
  CDeliveryThread(const CDeliveryThread&) = delete;
  CDeliveryThread& operator=(const CDeliveryThread&) = delete;

  // False when the system has no thread to give.
  bool Start(IWork& work) noexcept;
  bool IsCurrent() const { return std::this_thread::get_id() == m_threadId; }
  // Any thread, with or without the lock: the thread looks for work.
  void Wake() { m_wake.Notify(); }
  // With the lock held: whether the thread has been asked to quit.
  bool QuitAsked() const { return m_quit; }

  // With the lock held, from another thread: asks for a reset and waits until the thread has
  // made it, or (the second) until `wait` has passed; false then, the reset happening later.
  void AwaitReset(std::unique_lock<std::mutex>& lock);
  bool AwaitReset(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait);

  // Without the lock, from another thread: asks the thread to quit and waits for its end.
  void Stop();

private:
  void Run(IWork& work);
  uint64_t RequestReset();

  std::mutex& m_lock;
  // A system event on Windows, where a condition variable's hand-off costs several times as
  // much on every message.
  Platform::CWakeSignal m_wake;
  std::condition_variable m_resetDone;
  // Guarded by m_lock.
  bool m_quit = false;
  uint64_t m_resetRequests = 0;
  uint64_t m_resetsDone = 0;

  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace Platform::Midi::Detail
