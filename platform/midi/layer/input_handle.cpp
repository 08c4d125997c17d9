#include "platform/midi/layer/input_handle.h"

#include <cstring>

namespace Platform::Midi::Detail {

CInputHandle::CInputHandle(HMIDIIN handle, MIDIINPROC callback, DWORD_PTR instance, DWORD flags)
    : CHandleBase(handle, callback, instance), m_flags(flags), m_ring(kRingBytes) {
  m_chunk.reserve(4096);
}

CInputHandle::~CInputHandle() {
  // The layer closes every handle before it drops it; this only guards a failed open.
  m_connection.reset();
  m_delivery.Stop();
}

MMRESULT CInputHandle::Open(const CDeviceEntry& device) {
  return Started(device.backend->OpenInput(device, *this, m_connection));
}

MMRESULT CInputHandle::AddBuffer(MIDIHDR* header) {
  if (MMRESULT result = CheckHeaderToQueue(header); result != MMSYSERR_NOERROR) return result;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  header->dwBytesRecorded = 0;
  ClearHeaderFlags(header, MHDR_DONE);
  SetHeaderFlags(header, MHDR_INQUEUE);
  m_queue.Push(header);
  return MMSYSERR_NOERROR;
}

MMRESULT CInputHandle::Start() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return MMSYSERR_INVALHANDLE;
  if (!m_started) {
    m_started = true;
    m_startTime = std::chrono::steady_clock::now();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT CInputHandle::Reset() { return AwaitReset(); }

MMRESULT CInputHandle::Close() {
  if (MMRESULT result = BeginClose(m_current); result != MMSYSERR_NOERROR) return result;
  m_connection.reset();  // no more bytes from the back end once this returns
  m_delivery.Stop();
  return MMSYSERR_NOERROR;
}

void CInputHandle::OnBytes(const uint8_t* bytes, size_t length) noexcept {
  if (length == 0) return;
  if (length > m_ring.GetCapacity() / 2 || !m_ring.Push(bytes, static_cast<uint32_t>(length))) {
    m_overflows.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Never the handle's lock here, which this may be a real-time thread's: the signal's own lock
  // (Linux) is held for a few instructions only, and Windows' event takes none.
  m_delivery.Wake();
}

DWORD CInputHandle::Timestamp() const {
  auto elapsed = std::chrono::steady_clock::now() - m_runStart;
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void CInputHandle::OnOpen() { Notify(MIM_OPEN, 0, 0); }

void CInputHandle::OnGone() noexcept { MarkGone(); }

void CInputHandle::OnClose() { NotifyClose(MIM_CLOSE); }

// Bytes not yet delivered when the thread is asked to quit are dropped. Once the device has
// gone its bytes still in the ring are delivered, then MIM_CLOSE is reported.
bool CInputHandle::DeliverNext(std::unique_lock<std::mutex>& lock) {
  if (m_delivery.QuitAsked()) return false;
  if (HasGone() && !CloseReported() && m_ring.Empty()) {
    lock.unlock();
    NotifyClose(MIM_CLOSE);
    lock.lock();
    return true;
  }
  bool started = m_started;
  m_runStart = m_startTime;
  lock.unlock();
  const bool popped = m_ring.Pop(m_chunk);
  if (popped && started) m_parser.Feed(m_chunk.data(), m_chunk.size(), *this);
  lock.lock();
  // Bytes pushed since the ring was found empty have given a wake-up too; they are taken now.
  return popped || !m_ring.Empty();
}

// On the delivery thread: input stops, bytes not yet delivered are dropped, and the buffer
// being filled (with what it holds) and then every queued buffer come back in queue order.
void CInputHandle::ResetHere() {
  MIDIHDR* all;
  MIDIHDR* current;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    current = m_current;
    m_current = nullptr;
    all = m_queue.TakeAll();
  }
  ++m_resets;
  m_parser.Reset();
  m_sysExLost = false;
  // Not into m_chunk: a reset from inside a callback runs while the parser reads that.
  while (m_ring.Pop(m_drain)) {
  }
  if (current) {
    current->lpNext = all;
    all = current;
  }
  while (all) {
    MIDIHDR* header = all;
    all = header->lpNext;  // read before the callback may queue the header again
    header->lpNext = nullptr;
    HandBack(header, MIM_LONGDATA, 0);
  }
}

void CInputHandle::ReturnCurrent(UINT message) {
  MIDIHDR* header;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    header = m_current;
    m_current = nullptr;
  }
  if (header) HandBack(header, message, Timestamp());
}

void CInputHandle::OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool more) {
  bool moreWaiting = more || !m_ring.Empty();
  UINT message = ((m_flags & MIDI_IO_STATUS) && moreWaiting) ? MIM_MOREDATA : MIM_DATA;
  Notify(message, DWORD_PTR(status) | DWORD_PTR(data1) << 8 | DWORD_PTR(data2) << 16, Timestamp());
}

void CInputHandle::OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) {
  Notify(MIM_ERROR, DWORD_PTR(status) | DWORD_PTR(data1) << 8 | DWORD_PTR(data2) << 16, Timestamp());
}

void CInputHandle::OnSysExBegin() { m_sysExLost = false; }

void CInputHandle::OnSysExBytes(const uint8_t* bytes, size_t length) {
  const uint64_t resets = m_resets;
  while (length > 0 && !m_sysExLost && resets == m_resets) {
    MIDIHDR* header;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_current) m_current = m_queue.Pop();
      header = m_current;
    }
    if (!header) {
      // No buffer queued: the rest of this message is lost, as on a real port.
      m_sysExLost = true;
      return;
    }
    size_t room = header->dwBufferLength - header->dwBytesRecorded;
    size_t n = length < room ? length : room;
    std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
    header->dwBytesRecorded += static_cast<DWORD>(n);
    bytes += n;
    length -= n;
    if (header->dwBytesRecorded == header->dwBufferLength) ReturnCurrent(MIM_LONGDATA);
  }
}

void CInputHandle::OnSysExEnd(bool complete) {
  bool hasCurrent;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    hasCurrent = m_current != nullptr;
  }
  if (hasCurrent) ReturnCurrent(complete ? MIM_LONGDATA : MIM_LONGERROR);
  m_sysExLost = false;
}

}  // namespace Platform::Midi::Detail
