#include "platform/midi/layer/delivery_thread.h"

#include <system_error>

namespace Platform::Midi::Detail {

CDeliveryThread::CDeliveryThread(std::mutex& lock) : m_lock(lock) {}

CDeliveryThread::~CDeliveryThread() { Stop(); }

bool CDeliveryThread::Start(IWork& work) noexcept {
  try {
    // The thread starts by taking the lock, so it sees m_threadId set.
    std::lock_guard<std::mutex> lock(m_lock);
    m_thread = std::thread(&CDeliveryThread::Run, this, std::ref(work));
    m_threadId = m_thread.get_id();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

uint64_t CDeliveryThread::RequestReset() {
  uint64_t request = ++m_resetRequests;
  m_wake.Notify();
  return request;
}

void CDeliveryThread::AwaitReset(std::unique_lock<std::mutex>& lock) {
  uint64_t request = RequestReset();
  m_resetDone.wait(lock, [&] { return m_resetsDone >= request; });
}

bool CDeliveryThread::AwaitReset(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
  uint64_t request = RequestReset();
  return m_resetDone.wait_for(lock, wait, [&] { return m_resetsDone >= request; });
}

void CDeliveryThread::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_quit = true;
  }
  m_wake.Notify();
  m_thread.join();
}

void CDeliveryThread::Run(IWork& work) {
  { std::lock_guard<std::mutex> wait_for_start(m_lock); }
  work.OnOpen();
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (m_resetsDone != m_resetRequests) {
      uint64_t request = m_resetRequests;
      lock.unlock();
      work.ResetHere();
      lock.lock();
      m_resetsDone = request;
      m_resetDone.notify_all();
      continue;
    }
    if (work.DeliverNext(lock)) continue;
    // A reset may have been asked while the work let the lock go.
    if (m_resetsDone != m_resetRequests) continue;
    if (m_quit) break;
    lock.unlock();
    m_wake.Wait();  // a wake-up given since the work was found missing is kept, not missed
    lock.lock();
  }
  lock.unlock();
  work.OnClose();
}

}  // namespace Platform::Midi::Detail
