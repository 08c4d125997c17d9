#include "hesk/midi/stream.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "hesk/midi/device_list.h"
#include "hesk/midi/midi_devices.h"
#include "hesk/midi/midi_events.h"

namespace Hesk::MIDI {

namespace mm = Platform::Midi;

namespace {

constexpr mm::UINT kHeaderSize = sizeof(mm::MIDIHDR);

}  // namespace

CStream::CStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId)
    : m_inName(settings.inName), m_outName(settings.outName), m_target(target), m_eventId(eventId) {
  try {
    mm::MMRESULT refused = mm::MMSYSERR_NOERROR;
    if (!settings.inName.empty()) m_in = OpenIn(settings.inName, this, &refused);
    if (refused == mm::MMSYSERR_ALLOCATED) m_inInUse = settings.inName;
    refused = mm::MMSYSERR_NOERROR;
    if (!settings.outName.empty()) m_out = OpenOut(settings.outName, this, &refused);
    if (refused == mm::MMSYSERR_ALLOCATED) m_outInUse = settings.outName;
    if (m_in) {
      const mm::HMIDIIN handle = m_in->GetHandle();
      for (auto& slot : m_ring) {
        slot = std::make_unique<CMIDIHeader>(kBufferSize);
        mm::midiInPrepareHeader(handle, slot.get(), kHeaderSize);
        mm::midiInAddBuffer(handle, slot.get(), kHeaderSize);
      }
      mm::midiInStart(handle);
    }
  } catch (...) {
    Close();  // no device may keep calling into a stream that never was
    throw;
  }
}

CStream::~CStream() { Close(); }

wxString CStream::GetInUseText() const {
  if (!m_inInUse.empty()) return PortInUseText(EDeviceSide::Input, m_inInUse);
  if (!m_outInUse.empty()) return PortInUseText(EDeviceSide::Output, m_outInUse);
  return wxString();
}

void CStream::Close() {
  m_closing.store(true);
  if (m_in) {
    const mm::HMIDIIN handle = m_in->GetHandle();
    // Returns every queued buffer; the notifications see closing and leave them alone.
    mm::midiInReset(handle);
    for (auto& slot : m_ring) {
      if (!slot) continue;
      mm::midiInUnprepareHeader(handle, slot.get(), kHeaderSize);
      slot.reset();
    }
    while (m_in->Close() == mm::MIDIERR_STILLPLAYING) mm::midiInReset(handle);
    m_in.reset();
  }
  if (m_out) {
    const mm::HMIDIOUT handle = m_out->GetHandle();
    // Queued sends still outstanding are reported done, and OnMomDone frees them.
    mm::midiOutReset(handle);
    while (m_out->Close() == mm::MIDIERR_STILLPLAYING) mm::midiOutReset(handle);
    m_out.reset();
  }
}

void CStream::PostMessage(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2) {
  CEventMsg event(m_eventId, static_cast<uint8_t>(status & 0xFF), static_cast<uint8_t>(data1 & 0xFF),
                  static_cast<uint8_t>(data2 & 0xFF));
  m_target->AddPendingEvent(event);
}

void CStream::DeviceClosed(std::atomic<bool>& gone, bool input) {
  // The close that the stream itself asks for comes while closing: that is no loss.
  if (m_closing.load() || gone.exchange(true)) return;
  CEventDeviceGone event(m_eventId, input);
  m_target->AddPendingEvent(event);
}

void CStream::OnMimClose() { DeviceClosed(m_inGone, true); }

void CStream::OnMomClose() { DeviceClosed(m_outGone, false); }

void CStream::OnMimData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR) {
  PostMessage(status, data1, data2);
}

void CStream::OnMimMoreData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR) {
  PostMessage(status, data1, data2);
}

void CStream::OnMimLongData(MIDIHDR* header, DWORD_PTR) { ReturnedBuffer(header, true); }

void CStream::OnMimLongError(MIDIHDR* header, DWORD_PTR) { ReturnedBuffer(header, false); }

void CStream::ReturnedBuffer(MIDIHDR* header, bool valid) {
  if (m_closing.load()) return;
  try {
    CEventSysEx event(reinterpret_cast<const uint8_t*>(header->lpData), static_cast<int>(header->dwBytesRecorded),
                      valid, m_eventId);
    m_target->AddPendingEvent(event);  // queues a clone with its own copy
  } catch (const std::bad_alloc&) {
    // Out of memory: this buffer's bytes are lost; the ring must still go on.
  }
  RequeueInputBuffer();
}

void CStream::RequeueInputBuffer() {
  const mm::HMIDIIN handle = m_in->GetHandle();
  const int index = m_ringIndex.load();
  std::unique_ptr<CMIDIHeader>& slot = m_ring[index];
  if (slot) mm::midiInUnprepareHeader(handle, slot.get(), kHeaderSize);
  CMIDIHeader* fresh = new (std::nothrow) CMIDIHeader(kBufferSize);
  if (fresh) {
    slot.reset(fresh);
  } else if (slot) {
    slot->dwBytesRecorded = 0;  // no memory for a new one: queue the old one again
  }
  if (slot) {
    mm::midiInPrepareHeader(handle, slot.get(), kHeaderSize);
    mm::midiInAddBuffer(handle, slot.get(), kHeaderSize);
  }
  m_ringIndex.store((index + 1) % kRingSize);
}

std::unique_ptr<CMIDIHeader> CStream::CopyForSending(const CSysExMessage& message) const {
  if (!m_out || m_outGone.load() || !message.GetData() || message.GetLength() == 0) return nullptr;
  try {
    std::unique_ptr<CMIDIHeader> copy = std::make_unique<CMIDIHeader>(message.GetLength());
    std::memcpy(copy->lpData, message.GetData(), message.GetLength());
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CStream::MarkQueued(CMIDIHeader& header) {
  // The queued path's mark: the user-data word holds the header's own address. The system
  // never writes that word, and a blocking send's header holds 0 there while it owns it.
  header.dwUser = reinterpret_cast<DWORD_PTR>(static_cast<MIDIHDR*>(&header));
}

void CStream::SendSysEx(const CSysExMessage& message) {
  std::unique_ptr<CMIDIHeader> header = CopyForSending(message);
  if (!header) return;
  MarkQueued(*header);
  const mm::HMIDIOUT handle = m_out->GetHandle();
  mm::midiOutPrepareHeader(handle, header.get(), kHeaderSize);
  if (mm::midiOutLongMsg(handle, header.get(), kHeaderSize) != mm::MMSYSERR_NOERROR) {
    // Refused: no done notification will come, so the copy goes now.
    mm::midiOutUnprepareHeader(handle, header.get(), kHeaderSize);
    return;
  }
  header.release();  // OnMomDone frees it
}

void CStream::OnMomDone(MIDIHDR* header) {
  m_doneCount.fetch_add(1);
  const MIDIHDR* sync = header;
  if (m_syncHeader.compare_exchange_strong(sync, nullptr)) {
    m_syncDone.store(true);  // the blocking send owns this header and may now let it go
    return;
  }
  if (header->dwUser != reinterpret_cast<DWORD_PTR>(header)) return;  // not the queued path's
  mm::midiOutUnprepareHeader(m_out->GetHandle(), header, kHeaderSize);
  delete static_cast<CMIDIHeader*>(header);
}

bool CStream::WaitForSyncDone(uint32_t length) {
  // The bound counts from the last sign of life of the output: sends queued ahead that finish
  // move it on, so only an output that has stopped altogether is given up.
  using Clock = std::chrono::steady_clock;
  const auto bound = std::chrono::milliseconds(2000 + length / 3);
  auto deadline = Clock::now() + bound;
  const auto spinUntil = Clock::now() + std::chrono::milliseconds(1);
  unsigned progress = m_doneCount.load();
  while (!m_syncDone.load()) {
    const auto now = Clock::now();
    if (m_doneCount.load() != progress) {
      progress = m_doneCount.load();
      deadline = now + bound;
    }
    if (now >= deadline) return false;
    if (now < spinUntil)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void CStream::SendSysExSync(const CSysExMessage& message) {
  // The header and its copy of the bytes live on the heap, not in this call: should the output
  // keep them beyond every bound, the queued path takes them over and this call still returns.
  std::unique_ptr<CMIDIHeader> header = CopyForSending(message);
  if (!header) return;
  const mm::HMIDIOUT handle = m_out->GetHandle();

  m_syncDone.store(false);
  m_syncHeader.store(header.get());
  mm::midiOutPrepareHeader(handle, header.get(), kHeaderSize);
  if (mm::midiOutLongMsg(handle, header.get(), kHeaderSize) == mm::MMSYSERR_NOERROR &&
      !WaitForSyncDone(message.GetLength())) {
    // Hands back the queued headers and, within its own bound, the one being sent.
    mm::midiOutReset(handle);
    if (!m_syncDone.load()) {
      // The output still holds the header: from now on it is the queued path's, and the done
      // notification frees it whenever it comes. Marked before it is let go, so that the
      // notification, once it finds the header no longer claimed here, sees the mark.
      MarkQueued(*header);
      const MIDIHDR* sync = header.get();
      if (m_syncHeader.compare_exchange_strong(sync, nullptr)) {
        header.release();
        return;
      }
      // The notification came in between: the header is back in this call's hands.
      while (!m_syncDone.load()) std::this_thread::yield();
    }
  }
  m_syncHeader.store(nullptr);
  mm::midiOutUnprepareHeader(handle, header.get(), kHeaderSize);
}

std::unique_ptr<CStream> CreateStream(const CMIDISettings& settings, wxEvtHandler* target, int eventId) {
  try {
    return std::make_unique<CStream>(settings, target, eventId);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace Hesk::MIDI
