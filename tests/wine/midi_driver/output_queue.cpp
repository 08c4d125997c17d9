/*
 * Passes long messages through a queue to one worker thread, Run, while short ones go straight
 * from the caller to the sender. m_mutex guards the queue and m_sending, m_sendMutex the sender
 * and the running status, and notifications are made with neither held, so a callback may call in
 * again. Run signals m_idle after each header, which is what Reset waits for.
 */
#include "tests/wine/midi_driver/output_queue.h"

#include <chrono>

namespace WineMidi {
namespace {

// Data bytes that follow a status byte in a short message.
size_t DataBytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
    default: return 2;
  }
}

}  // namespace

// m_thread is declared last, so the other members are ready before Run starts using them.
COutputQueue::COutputQueue(INotify& notify, ISender& sender, DWORD resetWaitMs)
    : m_notify(notify), m_sender(sender), m_resetWaitMs(resetWaitMs), m_thread([this] { Run(); }) {}

COutputQueue::~COutputQueue() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_work.notify_all();
  m_thread.join();
}

DWORD COutputQueue::LongData(MIDIHDR* header, DWORD headerSize) {
  if (const DWORD refused = CheckHeader(header, headerSize)) return refused;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const DWORD refused = Enqueue(m_queue, header)) return refused;
  }
  m_work.notify_one();
  return MMSYSERR_NOERROR;
}

DWORD COutputQueue::ShortData(DWORD packed) {
  uint8_t bytes[3] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16)};
  std::lock_guard<std::mutex> lock(m_sendMutex);
  if (bytes[0] >= 0x80) {
    // Channel statuses are remembered, 0xF0 to 0xF7 clear the memory, and real-time bytes from
    // 0xF8 leave it alone. After a packed 0x643C90, a packed 0x643C sends just 3C 64 under status
    // 90.
    if (bytes[0] < 0xF0)
      m_runningStatus = bytes[0];
    else if (bytes[0] < 0xF8)
      m_runningStatus = 0;
    return m_sender.Send(bytes, 1 + DataBytes(bytes[0]));
  }
  if (m_runningStatus == 0) return MMSYSERR_INVALPARAM;
  return m_sender.Send(bytes, DataBytes(m_runningStatus));
}

DWORD COutputQueue::Reset() {
  MIDIHDR* unsent = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The header being sent stays queued until it is out.
    unsent = m_queue.TakeAll();
    if (unsent && unsent == m_sending) {
      MIDIHDR* keep = unsent;
      unsent = keep->lpNext;
      m_queue.Push(keep);
    }
  }
  while (unsent) {
    MIDIHDR* header = unsent;
    unsent = header->lpNext;
    header->lpNext = nullptr;
    MarkDone(header);
    m_notify.Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
  }
  // On the queue's own thread this is a MOM_DONE callback: m_sending is still set, so the wait
  // below could end only by running out.
  if (std::this_thread::get_id() == m_thread.get_id()) return MMSYSERR_NOERROR;
  std::unique_lock<std::mutex> lock(m_mutex);
  const bool idle =
      m_idle.wait_for(lock, std::chrono::milliseconds(m_resetWaitMs), [this] { return m_queue.Empty() && !m_sending; });
  return idle ? MMSYSERR_NOERROR : MIDIERR_STILLPLAYING;
}

bool COutputQueue::HasQueued() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_queue.Empty();
}

void COutputQueue::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_stop || !m_queue.Empty(); });
    if (m_queue.Empty()) return;  // stopping with nothing queued
    MIDIHDR* header = m_sending = m_queue.head;
    // Headers can be queued or reset during a slow send; this one stays at the front.
    lock.unlock();
    {
      std::lock_guard<std::mutex> send(m_sendMutex);
      m_sender.Send(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength);
    }
    lock.lock();
    m_queue.Pop();  // the header sent: a reset meanwhile kept it at the front
    MarkDone(header);
    // Released for the callback, which may queue headers: m_mutex is not recursive.
    lock.unlock();
    m_notify.Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
    lock.lock();
    m_sending = nullptr;
    m_idle.notify_all();
  }
}

}  // namespace WineMidi
