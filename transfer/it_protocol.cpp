#include "transfer/it_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hesk/port/client_trace.h"
#include "platform/pause/pause.h"
#include "quor/port/checksum.h"
#include "quor/port/msg_buffer.h"
#include "transfer/image_sections.h"

namespace IT = Quor::Protocol::IT;
using Hesk::Protocol::UI::CDisplayEntry;

namespace {

// The instrument's display shows 16 characters; the texts are padded to that width.
const char* const kEraseDisplayText = "Erasing...      ";
const char* const kReceiveDisplayText = "Receiving...    ";

}  // namespace

CITProtocol::CITProtocol(Hesk::Port::CPortMIDI& port, IITFinish& finish, IProgress& progress, uint8_t* msgBuffer,
                         uint32_t msgBufferSize, bool useDisplay)
    : CITBase(&port, kProtocolVersion),
      m_eraseCount(0),
      m_eraseIndex(0),
      m_progress(progress),
      m_finish(finish),
      m_port(port),
      m_state(kCreated),
      m_blockSize(ComputeBlockSize(port, msgBufferSize)),
      m_msgBuffer(msgBuffer),
      m_msgBufferSize(msgBufferSize),
      m_useDisplay(useDisplay),
      m_displayShowsText(false),
      m_eraseUnit(0),
      m_phases(progress),
      m_notified(false) {
  // A block size of 0 does not fail here; the buffer gets one byte and Start reports the problem,
  // when the run can be ended properly.
  m_blockBuffer = std::make_unique<uint8_t[]>(std::max<uint32_t>(m_blockSize, 1));
}

CITProtocol::~CITProtocol() {
  StopTimeout();
  // The display client was given this object for its callbacks, so it goes first, while the other
  // members still exist.
  m_display.reset();
  m_port.UnregisterProtocol(this);
}

// Example: a 120-byte buffer with 15 bytes of header and trailer has an overhead of 20 and room
// for 100. A MIDI port then gets blocks of 100 * 7 / 8 = 87 bytes, another port 100. The 64-bit
// room keeps the multiplication from overflowing.
uint32_t CITProtocol::ComputeBlockSize(const Quor::Port::CPortBase& port, uint32_t msgBufferSize) {
  const uint32_t overhead = port.GetHeaderSize() + kLengthFieldSize + port.GetTrailerSize();
  if (msgBufferSize <= overhead) {
    return 0;
  }
  const uint64_t room = msgBufferSize - overhead;
  // A packed port carries 7 payload bits per byte.
  const uint64_t block = port.GetPortType() == Quor::Port::kPortTypeMIDI ? room * 7 / 8 : room;
  return static_cast<uint32_t>(std::min<uint64_t>(block, kMaxBlockSize));
}

uint32_t CITProtocol::EraseBlockCount(uint32_t address, uint32_t size, uint32_t unit) {
  if (size == 0 || unit == 0) return 0;
  // Example: address 1536, size 1024 and unit 1024 end in block 2559 / 1024 = 2 and start in block
  // 1, which makes 2 blocks although the size is only one unit. The sum is 64-bit so that a
  // section ending at the top of the address space does not wrap.
  const uint64_t last = (static_cast<uint64_t>(address) + size - 1) / unit;
  return static_cast<uint32_t>(last - address / unit + 1);
}

// The count must not be 0; OnAckErase calls this only while index is below count. Block 2 of 3
// gives 66.
int CITProtocol::ErasePercent(uint32_t index, uint32_t count) {
  return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 100.0);
}

// Scales by 3/10 and truncates: 99 percent gives 29, so the erase stays below the 30 at which the
// data part starts.
int CITProtocol::EraseDisplayValue(int p) { return static_cast<int>(p / (10.0 / 3.0)); }

// Scales by 7/10 above the erase part: 25 percent gives 17.5 + 30, truncated to 47.
int CITProtocol::DataDisplayValue(double p) { return static_cast<int>(p / (10.0 / 7.0) + 30); }

void CITProtocol::SetState(int32_t state) { Hesk::Port::SetTracedState("CITProtocol", m_state, state); }

// ShowError carries ordinary status lines too, such as "Freeing space...", so a call to it does
// not imply a failure.
void CITProtocol::Report(const wxString& text) {
  Hesk::Port::TraceText("CITProtocol", text);
  m_progress.ShowError(text);
}

void CITProtocol::NotifyFinished(bool finished) {
  if (m_notified) {
    return;
  }
  // Set before the call, so that anything the engine triggers from inside it cannot report a
  // second end.
  m_notified = true;
  m_finish.ITProtocolFinished(finished);
}

void CITProtocol::Fail(EOutcome kind, const wxString& text) {
  StopTimeout();
  // The first end is the run's: a late reply reported after it changes the text only.
  if (!m_notified) {
    m_outcome.kind = kind;
    m_outcome.text = text;
  }
  if (!text.empty()) {
    Report(text);
  }
  // The outcome, the text and the stopped state are all in place before the engine is told,
  // because it may read them from within the callback.
  SetState(kStopped);
  NotifyFinished(false);
}

void CITProtocol::Unexpected(const char* what) {
  // The state is formatted before Fail changes it, so the text names the state in which the event
  // arrived.
  Fail(EOutcome::kInternal, wxString::Format("Unexpected %s. State seems broken (%d).", what, m_state));
}

bool CITProtocol::Accept(int32_t expectedState, const char* what) {
  if (RunHasEnded()) {
    return false;  // the engine owns the status line now
  }
  StopTimeout();
  // A reply arriving after a failure finds state 2, which no handler expects, and so ends up in
  // Unexpected.
  if (m_state != expectedState) {
    Unexpected(what);
    return false;
  }
  return true;
}

bool CITProtocol::SendRequest(Quor::Port::CMsgBase& msg, int32_t state) {
  // The buffer's capacity is given in bits, hence the factor 8.
  Quor::Port::CMsgBuffer buffer(m_msgBuffer, m_msgBufferSize * 8);
  if (msg.Encode(buffer) == 0) {
    Fail(EOutcome::kInternal, "ERROR: Message does not fit the port's message size.");
    return false;
  }
  // Armed before the send, so that a reply handled during the send finds it running.
  if (!StartTimeout(kReplyTimeoutMs)) {
    Fail(EOutcome::kInternal, kNoTimerText);
    return false;
  }
  // Set before the send, or a reply handled during it would be rejected by Accept. By the time
  // Send returns, the run may already be several steps further or over, so nothing after it may
  // rely on the state.
  SetState(state);
  Send(buffer);
  return true;
}

bool CITProtocol::Start(const IImageSections& image) {
  m_sections = std::make_unique<CSectionList>(image);
  m_phases.Clear();
  for (uint32_t i = 0; i < m_sections->GetCount(); ++i) {
    const uint32_t size = m_sections->GetEntry(i).size;
    m_phases.AddPhase(size / 8);
    m_phases.AddPhase(size);
  }

  // A run needs something to send and a way to send it.
  if (m_sections->GetCount() == 0) {
    Fail(EOutcome::kImageInvalid, "ERROR: Image has no section to send.");
    return false;
  }
  for (uint32_t i = 0; i < m_sections->GetCount(); ++i) {
    if (m_sections->GetEntry(i).size == 0) {
      Fail(EOutcome::kImageInvalid, wxString::Format("ERROR: Image section %u is empty.", i));
      return false;
    }
  }
  if (m_blockSize == 0) {
    Fail(EOutcome::kInternal, "ERROR: Message does not fit the port's message size.");
    return false;
  }

  if (m_useDisplay) {
    SetState(kWaitDisplay);
    CreateDisplayClient();
    // The reply (or the expiry of its timeout) comes back through OnInfoRecevied.
    if (!DisplayRequestSent(m_display->RequestInfo())) {
      if (m_state == kWaitDisplay) SendInfoQuery();
    }
  } else {
    SendInfoQuery();
  }
  return true;
}

bool CITProtocol::DisplayRequestSent(int result) {
  if (result == Hesk::Protocol::UI::CUIProtocol::kSent) return true;
  // Its reply would be waited for without end: the run stops as the engine does without a timer.
  if (result == Hesk::Protocol::UI::CUIProtocol::kNoTimer) Fail(EOutcome::kInternal, kNoTimerText);
  return false;
}

void CITProtocol::CreateDisplayClient() {
  // Destroys the old client before the new one is built; the assignment alone would have both
  // exist on the port for a moment.
  m_display.reset();
  m_display = std::make_unique<Hesk::Protocol::UI::CUIProtocol>(m_port, *this);
}

void CITProtocol::OnInfoRecevied(bool failed, int32_t count, const CDisplayEntry* entries) {
  m_displayShowsText = false;
  for (int32_t i = 0; entries != nullptr && i < count && i < Hesk::Protocol::UI::CUIProtocol::kMaxEntries; ++i) {
    if (entries[i].first == 0) {
      m_displayShowsText = true;
    }
  }
  if (m_state != kWaitDisplay) {
    Unexpected("OnInfoRecevied");
    return;
  }
  if (m_display == nullptr || !DisplayRequestSent(m_display->RequestBegin())) {
    if (m_state == kWaitDisplay) AfterUIBegin();
  }
}

void CITProtocol::OnBeginReceived(bool failed) {
  if (failed) {
    // The instrument kept its display: the run goes on as one without it, and sends no text,
    // progress or end request to a display it does not hold.
    m_useDisplay = false;
    m_displayShowsText = false;
  }
  AfterUIBegin();
}

void CITProtocol::AfterUIBegin() {
  if (m_state != kWaitDisplay) {
    Unexpected("AfterUIBegin");
    return;
  }
  SendInfoQuery();
}

void CITProtocol::SendInfoQuery() {
  IT::CQryInfo msg(this);
  SendRequest(msg, kWaitInfo);
}

void CITProtocol::OnRpyInfo(IT::CRpyInfo& msg) {
  if (!Accept(kWaitInfo, "CRpyInfo message")) {
    return;
  }
  const IT::CRpyInfo::CBlock& block = msg.blocks[0];
  if (block.count == 0) {
    Fail(EOutcome::kRefused, "ERROR: Instrument reported no flash memory.");
    return;
  }
  m_eraseUnit = block.regions[0].word3;
  // The unit divides every section address later, so 0 must be stopped here.
  if (block.count > IT::CRpyInfo::kMaxRegions || m_eraseUnit == 0) {
    Fail(EOutcome::kRefused, "ERROR: Instrument reported unusable flash memory information.");
    return;
  }
  uint32_t first = 0;
  uint32_t second = 0;
  // Sections are erased and sent one after another, so erasing a shared block for the later one
  // would wipe data already written. With a unit of 4096, a section ending at 6143 and one
  // starting at 6144 both lie in block 1.
  if (m_sections->FindSharedEraseBlock(m_eraseUnit, first, second)) {
    Fail(EOutcome::kImageInvalid,
         wxString::Format("ERROR: Image sections %u and %u share an erase block of the instrument (%u bytes).", first,
                          second, m_eraseUnit));
    return;
  }
  if (!m_useDisplay) {
    StartErase();
  } else if (m_displayShowsText) {
    SetState(kEraseTextShown);
    if (m_display) {
      m_display->ShowText(kEraseDisplayText);
    }
    AfterUIText();
  } else {
    SetState(kEraseStartShown);
    if (m_display) {
      m_display->ShowProgress(0);
    }
    AfterUIProgress();
  }
}

// Picks up the run after a display call. The caller sets the state before that call, and the state
// alone decides here which step follows.
void CITProtocol::AfterUIText() {
  switch (m_state) {
    case kEraseTextShown:
      SetState(kEraseStartShown);
      if (m_display) {
        m_display->ShowProgress(0);
      }
      AfterUIProgress();
      break;
    case kReceiveTextShown: ContinueSection(); break;
    default: Unexpected("AfterUIText"); break;
  }
}

void CITProtocol::AfterUIProgress() {
  switch (m_state) {
    case kEraseStartShown: StartErase(); break;
    case kEraseProgressShown: SendNextErase(); break;
    case kDataProgressShown: SendNextData(); break;
    default: Fail(EOutcome::kInternal, "ERROR: Progress sending failed"); break;
  }
}

void CITProtocol::StartErase() {
  const CSectionEntry& section = m_sections->Current();
  m_eraseIndex = 0;
  m_eraseCount = EraseBlockCount(section.address, section.size, m_eraseUnit);
  IT::CReqErase msg(this);
  msg.word1 = 0;
  msg.word2 = 0;
  // Blocks are numbered from address 0, not from the section's start: address 65536 with a unit of
  // 4096 begins at block 16.
  msg.block = section.address / m_eraseUnit + m_eraseIndex;
  Report("Freeing space...");
  m_phases.SetPhaseProgress(0);
  SendRequest(msg, kWaitErase);
}

void CITProtocol::SendNextErase() {
  IT::CReqErase msg(this);
  msg.word1 = 0;
  msg.word2 = 0;
  msg.block = m_sections->Current().address / m_eraseUnit + m_eraseIndex;
  SendRequest(msg, kWaitErase);
}

void CITProtocol::OnAckErase(IT::CAckErase& msg) {
  if (!Accept(kWaitErase, "CAckErase message")) {
    return;
  }
  if (msg.status != 0) {
    Fail(EOutcome::kRefused, wxString::Format("ERROR: Erase failed (status %d).", static_cast<int>(msg.status)));
    return;
  }
  // Counts acknowledged blocks and is also the offset of the next one, so it must advance before
  // SendNextErase.
  ++m_eraseIndex;
  if (m_eraseIndex < m_eraseCount) {
    const int p = ErasePercent(m_eraseIndex, m_eraseCount);
    m_phases.SetPhaseProgress(p);
    if (m_useDisplay) {
      SetState(kEraseProgressShown);
      if (m_display) {
        m_display->ShowProgress(EraseDisplayValue(p));
      }
      AfterUIProgress();
    } else {
      SendNextErase();
    }
    return;
  }
  m_phases.SetPhaseProgress(100);
  m_phases.NextPhase();
  m_sections->Current().erased = true;
  // The instrument finishes its erase before it takes the section's data.
  Platform::PauseMs(kEraseSettleMs);
  if (m_displayShowsText) {
    SetState(kReceiveTextShown);
    if (m_display) {
      m_display->ShowText(kReceiveDisplayText);
    }
    AfterUIText();
  } else {
    ContinueSection();
  }
}

// Reached twice per section: after Advance, with the new section not yet erased, and again after
// its last erase acknowledgement, when the flag sends it on to the transfer.
void CITProtocol::ContinueSection() {
  if (m_sections->Current().erased) {
    SendXfrBegin();
  } else {
    StartErase();
  }
}

void CITProtocol::SendXfrBegin() {
  const CSectionEntry& section = m_sections->Current();
  Report("Sending update...");
  IT::CReqXfrBegin msg(this);
  msg.word1 = 0;
  msg.word2 = 0;
  msg.address = section.address;
  msg.size = section.size;
  SendRequest(msg, kWaitXfrBegin);
}

void CITProtocol::OnAckXfrBegin(IT::CAckXfrBegin& msg) {
  if (!Accept(kWaitXfrBegin, "CAckXfrBegin message")) {
    return;
  }
  if (msg.status != 0) {
    Fail(EOutcome::kRefused, "ERROR: Unable to initiate data transfer.");
    return;
  }
  // OnAckXfrData checks for this state, so it has to be set before the direct call below.
  SetState(kWaitXfrData);
  // The first block goes out as if an acknowledgement of a block before it had arrived.
  IT::CAckXfrData first(this);
  first.status = 0;
  OnAckXfrData(first);
}

void CITProtocol::OnAckXfrData(IT::CAckXfrData& msg) {
  if (!Accept(kWaitXfrData, "CAckXfrData message")) {
    return;
  }
  if (msg.status != 0) {
    Fail(EOutcome::kRefused,
         wxString::Format("ERROR: Data transfer failed (status %d).", static_cast<int>(msg.status)));
    return;
  }
  const CSectionEntry& section = m_sections->Current();
  // Bytes are counted as sent before their request goes out, so on an acknowledgement this covers
  // exactly the acknowledged blocks, and reaches 100 after the last.
  const double p = static_cast<double>(section.sent) / static_cast<double>(section.size) * 100.0;
  m_phases.SetPhaseProgress(p);
  if (m_useDisplay) {
    SetState(kDataProgressShown);
    if (m_display) {
      m_display->ShowProgress(DataDisplayValue(p));
    }
    AfterUIProgress();
  } else {
    SendNextData();
  }
}

void CITProtocol::SendNextData() {
  CSectionEntry& section = m_sections->Current();
  const uint32_t remaining = section.size - section.sent;
  if (remaining > 0) {
    // With 1000 bytes and blocks of 400 this gives 400, 400 and 200; the acknowledgement after
    // that finds nothing remaining and leads to the end request.
    const uint32_t n = std::min(remaining, m_blockSize);
    std::memcpy(m_blockBuffer.get(), section.data + section.sent, n);
    const uint16_t sum = Quor::Port::Sum16(m_blockBuffer.get(), n, 0);
    // Count and checksum are updated before the send, because an acknowledgement handled during it
    // comes straight back here for the next block.
    section.sent += n;
    section.checksum += sum;
    IT::CReqXfrData msg(this);
    msg.length = n;
    msg.data = m_blockBuffer.get();
    SendRequest(msg, kWaitXfrData);
    return;
  }
  m_phases.NextPhase();
  IT::CReqXfrEnd msg(this);
  // Block sums add up to the section's sum with carries beyond 16 bits dropped: 40000 and 30000
  // give 70000, sent as 4464.
  msg.checksum = static_cast<uint16_t>(section.checksum & 0xFFFF);
  SendRequest(msg, kWaitXfrEnd);
}

void CITProtocol::OnAckXfrEnd(IT::CAckXfrEnd& msg) {
  if (!Accept(kWaitXfrEnd, "CAckXfrEnd message")) {
    return;
  }
  if (msg.status != 0) {
    Fail(EOutcome::kRefused,
         wxString::Format("ERROR: Ending the data transfer failed (status %d).", static_cast<int>(msg.status)));
    return;
  }
  // Must come before the check: IsFinished is also what lets OnEndReceived recognise a completed
  // run.
  m_sections->Advance();
  if (!m_sections->IsFinished()) {
    ContinueSection();
  } else if (m_useDisplay) {
    EndDisplay();
  } else {
    NotifyFinished(true);
  }
}

void CITProtocol::EndDisplay() {
  if (m_display == nullptr || !DisplayRequestSent(m_display->RequestEnd())) {
    if (m_state != kStopped) NotifyFinished(true);
  }
}

void CITProtocol::OnEndReceived(bool failed) {
  // Only the end request of a completed run is answered here; the display's outcome does
  // not change the transfer's.
  if (m_state == kWaitXfrEnd && m_sections && m_sections->IsFinished()) {
    NotifyFinished(true);
  }
}

void CITProtocol::OnAckReset(IT::CAckReset& msg) {
  // The client never asks for a reset: a stray acknowledgement leaves the outstanding
  // request's timeout running.
}

void CITProtocol::OnError(int& status) {
  if (RunHasEnded()) {
    return;
  }
  Fail(EOutcome::kInternal,
       wxString::Format("CITProtocol::OnError %d (%s)", status, wxString::FromUTF8(GetErrorText(status))));
}

// Requests are not repeated: the first one left without a reply ends the run.
void CITProtocol::OnTimeout() { Fail(EOutcome::kTimeout, kNoReplyText); }
