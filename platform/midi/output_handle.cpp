/*
 * Sends MIDI messages for one open output on a thread of its own, so that callers only queue
 * headers and return. LongMsg, Reset and Close leave their wishes in state guarded by m_mutex and
 * wake that thread; Run acts on them and calls back with the mutex released. Open must succeed
 * before the other calls, because they rely on the connection and the running thread.
 */
#include "platform/midi/output_handle.h"

#include <system_error>

namespace Platform::Midi::Detail {

COutputHandle::COutputHandle(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance)
    : m_handle(handle), m_callback(callback), m_instance(instance) {}

COutputHandle::~COutputHandle() {
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_wake.Notify();
    m_thread.join();
  }
  // Released only after the join, since Run sends through the connection until it ends.
  m_connection.reset();
}

MMRESULT COutputHandle::Open(const CDeviceEntry& device) {
  MMRESULT result = device.backend->OpenOutput(device, m_connection);
  if (result != MMSYSERR_NOERROR) return result;
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread(&COutputHandle::Run, this);
    m_threadId = m_thread.get_id();
  } catch (const std::system_error&) {
    m_connection.reset();
    return MMSYSERR_NOMEM;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::LongMsg(MIDIHDR* header) {
  if (!header || !header->lpData || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  DWORD flags = LoadHeaderFlags(*header);
  if (!(flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  if (!m_connection->IsPresent()) return MIDIERR_NODEVICE;
  if (header->dwBufferLength > m_connection->GetMaxMessageSize()) return MIDIERR_MSGTOOLONG;
  ClearHeaderFlags(header, MHDR_DONE);
  // Both flags are settled before the push, so Complete cannot run first and have its MHDR_DONE
  // wiped.
  SetHeaderFlags(header, MHDR_INQUEUE);
  m_queue.Push(header);
  m_wake.Notify();
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::Reset() {
  // Waiting here would block the very thread that has to serve the request, so a callback empties
  // the queue itself.
  if (OnDeliveryThread()) {
    ResetHere();
    return MMSYSERR_NOERROR;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  // Requests are numbered so that each caller waits for its own: with 2 done, a caller given 3
  // waits until m_resetsDone reaches 3. A timed-out request stays counted and is still served.
  uint64_t request = ++m_resetRequests;
  m_wake.Notify();
  // The delivery thread takes the request up only between two sends.
  if (!m_resetDone.wait_for(lock, kResetWait, [&] { return m_resetsDone >= request; })) return MIDIERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::Close() {
  // A thread cannot join itself.
  if (OnDeliveryThread()) return MMSYSERR_ERROR;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    if (!m_queue.Empty() || m_inFlight) return MIDIERR_STILLPLAYING;
    m_closed = true;
    m_quit = true;
  }
  m_wake.Notify();
  m_thread.join();
  m_connection.reset();
  return MMSYSERR_NOERROR;
}

void COutputHandle::Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  if (m_callback) m_callback(m_handle, message, m_instance, param1, param2);
}

// The header may be freed by the callback, or by a waiting sender as soon as MHDR_DONE is
// set: nothing of it is touched after that but its address.
void COutputHandle::Complete(MIDIHDR* header) {
  ClearHeaderFlags(header, MHDR_INQUEUE);
  SetHeaderFlags(header, MHDR_DONE);
  Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
}

void COutputHandle::ResetHere() {
  MIDIHDR* all;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Headers queued again by callbacks land in the emptied m_queue, so this loop cannot chase
    // them endlessly.
    all = m_queue.TakeAll();
  }
  while (all) {
    MIDIHDR* header = all;
    all = header->lpNext;
    header->lpNext = nullptr;
    Complete(header);
  }
}

// Open holds the mutex until m_threadId is set, so a callback as early as MOM_OPEN is recognised
// as being on this thread.
void COutputHandle::Run() {
  { std::lock_guard<std::mutex> wait_for_open(m_mutex); }
  Notify(MOM_OPEN, 0, 0);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_resetsDone != m_resetRequests) {
      // Noted before unlocking: a request arriving meanwhile keeps the counters unequal and gets
      // another pass.
      uint64_t request = m_resetRequests;
      lock.unlock();
      ResetHere();
      lock.lock();
      m_resetsDone = request;
      m_resetDone.notify_all();
      continue;
    }
    if (MIDIHDR* header = m_queue.Pop()) {
      m_inFlight = header;
      lock.unlock();
      m_connection->Send(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength);
      lock.lock();
      // Cleared before Complete, so a caller that sees MHDR_DONE can close at once.
      m_inFlight = nullptr;
      lock.unlock();
      Complete(header);
      lock.lock();
      continue;
    }
    // Tested only once resets and queue are exhausted, so quitting drops no header.
    if (m_quit) break;
    lock.unlock();
    m_wake.Wait();  // a wake-up given since the lock was let go is kept, not missed
    lock.lock();
  }
  lock.unlock();
  Notify(MOM_CLOSE, 0, 0);
}

}  // namespace Platform::Midi::Detail
