/*
 * Turns received MIDI bytes into notifications: Deliver feeds the parser, which calls the On
 * methods on the same thread, and these notify the program or fill the queue's front header. One
 * recursive mutex covers the queue, the parser and the started state; within a delivery it is let
 * go just in WaitForBuffer. Stop and Reset run Halt first, which makes such a wait fail, and then
 * hand buffers back.
 */
#include "tests/wine/midi_driver/input_buffers.h"

#include <algorithm>
#include <cstring>

namespace WineMidi {

DWORD CInputBuffers::AddBuffer(MIDIHDR* header, DWORD headerSize) {
  if (const DWORD refused = CheckHeader(header, headerSize)) return refused;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (const DWORD refused = Enqueue(m_queue, header)) return refused;
  // Cleared once Enqueue has accepted the header: a refused one may be in the middle of filling,
  // and this count is its write position.
  header->dwBytesRecorded = 0;
  m_added.notify_all();
  return MMSYSERR_NOERROR;
}

DWORD CInputBuffers::Start() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_started) {
    m_started = true;
    m_startTime = std::chrono::steady_clock::now();
    m_parser.Reset();
  }
  return MMSYSERR_NOERROR;
}

// With the lock held: nothing more is delivered, and a delivery waiting for a buffer gives up.
void CInputBuffers::Halt() {
  m_started = false;
  // Unlike m_started, the count still tells a waiting delivery of a Stop when a Start has followed
  // before it wakes.
  ++m_generation;
  m_added.notify_all();
  m_parser.Reset();
}

DWORD CInputBuffers::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Halt();
  // Just the front header can be partly filled, since OnSysExBytes pops a full one at once;
  // untouched ones stay queued. Halt has cleared m_started, so the notification carries time 0.
  if (!m_queue.Empty() && m_queue.head->dwBytesRecorded > 0) HandBack(m_queue.Pop(), MIM_LONGDATA);
  return MMSYSERR_NOERROR;
}

DWORD CInputBuffers::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Halt();
  // The buffers queued now go back; one the program adds from its callback meanwhile stays
  // queued, as with Windows' own drivers.
  MIDIHDR* returning = m_queue.TakeAll();
  while (returning) {
    MIDIHDR* header = returning;
    // Read before HandBack, because the callback may queue this header again and so change its
    // lpNext.
    returning = header->lpNext;
    header->lpNext = nullptr;
    HandBack(header, MIM_LONGDATA);
  }
  return MMSYSERR_NOERROR;
}

bool CInputBuffers::HasQueued() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return !m_queue.Empty();
}

void CInputBuffers::Deliver(const uint8_t* bytes, size_t length) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  if (!m_started) return;
  m_delivering = &lock;
  m_parser.Feed(bytes, length, *this);
  m_delivering = nullptr;
}

// On the reader thread inside Deliver, its lock held once: the wait releases it so that the
// program can add a buffer (or stop or reset the device).
bool CInputBuffers::WaitForBuffer() {
  if (!m_delivering || m_bufferWaitMs == 0) return false;
  std::unique_lock<std::recursive_mutex>* lock = m_delivering;
  const unsigned generation = m_generation;
  const bool added = m_added.wait_for(*lock, std::chrono::milliseconds(m_bufferWaitMs),
                                      [&] { return !m_queue.Empty() || m_generation != generation; });
  // A Deliver that ran during the wait would have left this null.
  m_delivering = lock;
  return added && m_generation == generation && !m_queue.Empty();
}

void CInputBuffers::OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool) {
  m_notify.Notify(MIM_DATA, DWORD_PTR(status) | DWORD_PTR(data1) << 8 | DWORD_PTR(data2) << 16, Milliseconds());
}

void CInputBuffers::OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) {
  m_notify.Notify(MIM_ERROR, DWORD_PTR(status) | DWORD_PTR(data1) << 8 | DWORD_PTR(data2) << 16, Milliseconds());
}

void CInputBuffers::OnSysExBytes(const uint8_t* bytes, size_t length) {
  // With 4-byte buffers, 10 bytes go back as 4 and 4, and the last 2 stay in the third header
  // until OnSysExEnd.
  while (length > 0 && (!m_queue.Empty() || WaitForBuffer())) {
    MIDIHDR* header = m_queue.head;
    const size_t room = header->dwBufferLength - header->dwBytesRecorded;
    const size_t n = std::min(room, length);
    std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
    header->dwBytesRecorded += static_cast<DWORD>(n);
    bytes += n;
    length -= n;
    if (header->dwBytesRecorded == header->dwBufferLength) HandBack(m_queue.Pop(), MIM_LONGDATA);
  }
}

void CInputBuffers::OnSysExEnd(bool complete) {
  if (!m_queue.Empty() && m_queue.head->dwBytesRecorded > 0)
    HandBack(m_queue.Pop(), complete ? MIM_LONGDATA : MIM_LONGERROR);
}

void CInputBuffers::HandBack(MIDIHDR* header, UINT message) {
  // Must come before the notification: the callback may add the header again, and Enqueue refuses
  // one still flagged MHDR_INQUEUE.
  MarkDone(header);
  m_notify.Notify(message, reinterpret_cast<DWORD_PTR>(header), Milliseconds());
}

DWORD_PTR CInputBuffers::Milliseconds() const {
  if (!m_started) return 0;
  return static_cast<DWORD_PTR>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startTime).count());
}

}  // namespace WineMidi
