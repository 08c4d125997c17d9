/*
 * Sends queued headers from a delivery thread, so that LongMsg returns without waiting for the
 * device. LongMsg marks and queues a header under m_mutex; DeliverNext pops it, sends it and hands
 * it back with the lock released. Reset and loss of the device both return the unsent headers
 * through ResetHere.
 */
#include "platform/midi/layer/output_handle.h"

namespace Platform::Midi::Detail {

COutputHandle::COutputHandle(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance)
    : CHandleBase(handle, callback, instance) {}

COutputHandle::~COutputHandle() {
  // The thread sends through the connection, so it must end before the connection is dropped.
  m_delivery.Stop();
  m_connection.reset();
}

MMRESULT COutputHandle::Open(const CDeviceEntry& device) {
  const MMRESULT result = Started(device.backend->OpenOutput(device, m_connection));
  if (result == MMSYSERR_NOERROR) m_connection->WatchGone(this);
  return result;
}

MMRESULT COutputHandle::LongMsg(MIDIHDR* header) {
  if (MMRESULT result = CheckHeaderToQueue(header); result != MMSYSERR_NOERROR) return result;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  if (HasGone() || !m_connection->IsPresent()) return MIDIERR_NODEVICE;
  // Every refusal comes before the flags change, so a refused header can be handed in again as it
  // is.
  if (header->dwBufferLength > m_connection->GetMaxMessageSize()) return MIDIERR_MSGTOOLONG;
  ClearHeaderFlags(header, MHDR_DONE);
  SetHeaderFlags(header, MHDR_INQUEUE);
  m_queue.Push(header);
  m_delivery.Wake();
  return MMSYSERR_NOERROR;
}

// The delivery thread takes the request up only between two sends.
MMRESULT COutputHandle::Reset() { return AwaitReset(kResetWait); }

MMRESULT COutputHandle::Close() {
  if (MMRESULT result = BeginClose(m_inFlight); result != MMSYSERR_NOERROR) return result;
  // Headers still queued are sent during this call, which needs the connection alive.
  m_delivery.Stop();
  m_connection.reset();
  return MMSYSERR_NOERROR;
}

void COutputHandle::ResetHere() {
  MIDIHDR* all;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The list is detached under the lock, so a header queued again by a callback joins the new
    // queue, not this list.
    all = m_queue.TakeAll();
  }
  while (all) {
    MIDIHDR* header = all;
    all = header->lpNext;
    header->lpNext = nullptr;
    HandBack(header, MOM_DONE, 0);
  }
}

void COutputHandle::OnOpen() { Notify(MOM_OPEN, 0, 0); }

void COutputHandle::OnClose() { NotifyClose(MOM_CLOSE); }

// Headers still queued when the thread is asked to quit are sent first. Once the device has
// gone, MOM_CLOSE is reported and the queued headers come back unsent.
bool COutputHandle::DeliverNext(std::unique_lock<std::mutex>& lock) {
  if (HasGone()) {
    if (m_queue.Empty() && CloseReported()) return false;
    lock.unlock();
    NotifyClose(MOM_CLOSE);
    ResetHere();
    lock.lock();
    return true;
  }
  MIDIHDR* header = m_queue.Pop();
  if (!header) return false;
  // The header has left the queue but its buffer is still being read; Close passes this field to
  // BeginClose.
  m_inFlight = header;
  lock.unlock();
  m_connection->Send(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength);
  lock.lock();
  m_inFlight = nullptr;
  lock.unlock();
  HandBack(header, MOM_DONE, 0);
  lock.lock();
  return true;
}

}  // namespace Platform::Midi::Detail
