#include "platform/midi/layer/output_handle.h"

namespace Platform::Midi::Detail {

COutputHandle::COutputHandle(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance)
    : m_handle(handle), m_callback(callback), m_instance(instance), m_delivery(m_mutex) {}

COutputHandle::~COutputHandle() {
  m_delivery.Stop();
  m_connection.reset();
}

MMRESULT COutputHandle::Open(const CDeviceEntry& device) {
  MMRESULT result = device.backend->OpenOutput(device, m_connection);
  if (result != MMSYSERR_NOERROR) return result;
  if (!m_delivery.Start(*this)) {
    m_connection.reset();
    return MMSYSERR_NOMEM;
  }
  m_connection->WatchGone(this);
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::LongMsg(MIDIHDR* header) {
  if (MMRESULT result = CheckHeaderToQueue(header); result != MMSYSERR_NOERROR) return result;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  if (m_gone.load() || !m_connection->IsPresent()) return MIDIERR_NODEVICE;
  if (header->dwBufferLength > m_connection->GetMaxMessageSize()) return MIDIERR_MSGTOOLONG;
  ClearHeaderFlags(header, MHDR_DONE);
  SetHeaderFlags(header, MHDR_INQUEUE);
  m_queue.Push(header);
  m_delivery.Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::Reset() {
  if (m_delivery.IsCurrent()) {
    ResetHere();
    return MMSYSERR_NOERROR;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  // The delivery thread takes the request up only between two sends.
  if (!m_delivery.AwaitReset(lock, kResetWait)) return MIDIERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

MMRESULT COutputHandle::Close() {
  if (m_delivery.IsCurrent()) return MMSYSERR_ERROR;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    if (!m_queue.Empty() || m_inFlight) return MIDIERR_STILLPLAYING;
    m_closed = true;
  }
  m_delivery.Stop();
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
    all = m_queue.TakeAll();
  }
  while (all) {
    MIDIHDR* header = all;
    all = header->lpNext;
    header->lpNext = nullptr;
    Complete(header);
  }
}

void COutputHandle::OnGone() noexcept {
  m_gone.store(true);
  m_delivery.Wake();
}

void COutputHandle::OnOpen() { Notify(MOM_OPEN, 0, 0); }

void COutputHandle::OnClose() {
  if (!m_closeReported) Notify(MOM_CLOSE, 0, 0);
}

// Headers still queued when the thread is asked to quit are sent first. Once the device has
// gone, MOM_CLOSE is reported and the queued headers come back unsent.
bool COutputHandle::DeliverNext(std::unique_lock<std::mutex>& lock) {
  if (m_gone.load()) {
    if (m_queue.Empty() && m_closeReported) return false;
    const bool report = !m_closeReported;
    m_closeReported = true;
    lock.unlock();
    if (report) Notify(MOM_CLOSE, 0, 0);
    ResetHere();
    lock.lock();
    return true;
  }
  MIDIHDR* header = m_queue.Pop();
  if (!header) return false;
  m_inFlight = header;
  lock.unlock();
  m_connection->Send(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength);
  lock.lock();
  m_inFlight = nullptr;
  lock.unlock();
  Complete(header);
  lock.lock();
  return true;
}

}  // namespace Platform::Midi::Detail
