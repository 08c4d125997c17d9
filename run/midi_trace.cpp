#include "run/midi_trace.h"

#include <chrono>
#include <cinttypes>
#include <cstring>

#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/log.h>

#include "quor/protocol/frame_name.h"

namespace {

// A record in the ring: kind, microseconds since the opening, the buffer's whole length, then
// at most kMaxTracedBytes of its bytes. A kLost record carries the count in place of the length.
constexpr uint8_t kKindSent = static_cast<uint8_t>(ETraceDirection::kSent);
constexpr uint8_t kKindReceived = static_cast<uint8_t>(ETraceDirection::kReceived);
constexpr uint8_t kKindLost = 2;
constexpr size_t kRecordHeader = 1 + sizeof(uint64_t) + sizeof(uint32_t);
// A few seconds of a whole update's traffic; the writer empties it many times a second.
constexpr size_t kRingBytes = 256 * 1024;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends text without passing the terminating NUL's place; returns the new end.
char* Append(char* at, char* end, const char* text) {
  while (*text != '\0' && at < end) *at++ = *text++;
  return at;
}

}  // namespace

size_t FormatTraceLine(char* out, size_t capacity, uint64_t micros, ETraceDirection direction, const uint8_t* bytes,
                       uint32_t shown, uint32_t total) {
  if (capacity < 2) {
    if (capacity == 1) *out = '\0';
    return 0;
  }
  static const char kHex[] = "0123456789ABCDEF";
  char* at = out;
  char* const end = out + capacity - 2;  // room for '\n' and the NUL
  char number[48];
  std::snprintf(number, sizeof number, "%" PRIu64 ".%06u", micros / 1000000, static_cast<unsigned>(micros % 1000000));
  at = Append(at, end, number);
  at = Append(at, end, direction == ETraceDirection::kSent ? " send" : " recv");
  for (uint32_t i = 0; i < shown && end - at >= 3; ++i) {
    *at++ = ' ';
    *at++ = kHex[bytes[i] >> 4];
    *at++ = kHex[bytes[i] & 0x0F];
  }
  if (total > shown) {
    std::snprintf(number, sizeof number, " ... (%u bytes in all)", static_cast<unsigned>(total));
    at = Append(at, end, number);
  }
  at = Append(at, end, " | ");
  // A cut buffer is named by its first bytes: the whole frame is not there to check.
  const Quor::Protocol::SFrameName name = Quor::Protocol::NameFrame(bytes, total > shown ? 0 : shown);
  if (name.notOurs == Quor::Protocol::ENotOurs::kNone) {
    at = Append(at, end, name.protocol);
    at = Append(at, end, " ");
    at = Append(at, end, name.message);
  } else {
    at = Append(at, end, "not ours");
    if (const char* why = Quor::Protocol::DescribeNotOurs(name.notOurs)) {
      at = Append(at, end, " (");
      at = Append(at, end, why);
      at = Append(at, end, ")");
    }
  }
  *at++ = '\n';
  *at = '\0';
  return static_cast<size_t>(at - out);
}

std::unique_ptr<CMidiTrace> CMidiTrace::Open(const wxString& path, const wxString& heading, wxString& error) {
  wxFFile file;
  {
    // The caller says why in its own words: no log message of the toolkit's.
    const wxLogNull quiet;
    if (!file.Open(path, "wb")) {
      error = wxString::Format("cannot write the MIDI trace to '%s': %s", path, wxSysErrorMsgStr(wxSysErrorCode()));
      return nullptr;
    }
  }
  const wxString note = wxString::Format("# %s, MIDI trace opened %s; times in seconds since then\n", heading,
                                         wxDateTime::Now().FormatISOCombined(' '));
  const wxScopedCharBuffer text = note.utf8_str();
  if (std::fwrite(text.data(), 1, text.length(), file.fp()) != text.length() || std::fflush(file.fp()) != 0) {
    error = wxString::Format("cannot write the MIDI trace to '%s': %s", path, wxSysErrorMsgStr(wxSysErrorCode()));
    return nullptr;
  }
  return std::unique_ptr<CMidiTrace>(new CMidiTrace(file.Detach()));
}

CMidiTrace::CMidiTrace(std::FILE* file)
    : m_file(file),
      m_openedNs(NowNs()),
      m_ring(kRingBytes),
      m_record(new uint8_t[kRecordHeader + kMaxTracedBytes]),
      m_line(new char[kMaxTraceLine]) {
  m_popped.reserve(kRecordHeader + kMaxTracedBytes);
  m_writer = std::thread(&CMidiTrace::WriteLoop, this);
}

CMidiTrace::~CMidiTrace() {
  const uint64_t micros = MicrosSinceOpen();
  m_stop = true;
  m_wake.Notify();
  m_writer.join();
  if (m_lost > 0) std::fprintf(m_file, "# %u more messages not traced: the file could not keep up\n", m_lost);
  std::fprintf(m_file, "# end of trace after %" PRIu64 ".%06u s\n", micros / 1000000,
               static_cast<unsigned>(micros % 1000000));
  std::fclose(m_file);
}

void CMidiTrace::FrameSent(const uint8_t* bytes, uint32_t length) { Record(kKindSent, bytes, length); }

void CMidiTrace::FrameReceived(const uint8_t* bytes, uint32_t length) { Record(kKindReceived, bytes, length); }

uint64_t CMidiTrace::MicrosSinceOpen() const {
  const int64_t ns = NowNs() - m_openedNs;
  return ns > 0 ? static_cast<uint64_t>(ns / 1000) : 0;
}

void CMidiTrace::Record(uint8_t kind, const uint8_t* bytes, uint32_t length) {
  const uint64_t micros = MicrosSinceOpen();
  uint8_t* record = m_record.get();
  if (m_lost > 0) {
    // The writer has room again: say first how many it missed.
    record[0] = kKindLost;
    std::memcpy(record + 1, &micros, sizeof micros);
    std::memcpy(record + 1 + sizeof micros, &m_lost, sizeof m_lost);
    if (!m_ring.Push(record, kRecordHeader)) {
      ++m_lost;
      return;
    }
    m_lost = 0;
  }
  const uint32_t shown = length < kMaxTracedBytes ? length : kMaxTracedBytes;
  record[0] = kind;
  std::memcpy(record + 1, &micros, sizeof micros);
  std::memcpy(record + 1 + sizeof micros, &length, sizeof length);
  if (shown > 0) std::memcpy(record + kRecordHeader, bytes, shown);
  if (!m_ring.Push(record, static_cast<uint32_t>(kRecordHeader + shown))) {
    ++m_lost;
    return;
  }
  m_wake.Notify();
}

void CMidiTrace::WriteRecord() {
  const std::vector<uint8_t>& record = m_popped;
  char* const line = m_line.get();
  if (record.size() < kRecordHeader) return;
  uint64_t micros = 0;
  uint32_t length = 0;
  std::memcpy(&micros, record.data() + 1, sizeof micros);
  std::memcpy(&length, record.data() + 1 + sizeof micros, sizeof length);
  if (record[0] == kKindLost) {
    std::fprintf(m_file, "# %u messages not traced here: the file could not keep up\n", length);
    return;
  }
  const auto direction = static_cast<ETraceDirection>(record[0]);
  const uint32_t shown = static_cast<uint32_t>(record.size() - kRecordHeader);
  const size_t size =
      FormatTraceLine(line, kMaxTraceLine, micros, direction, record.data() + kRecordHeader, shown, length);
  std::fwrite(line, 1, size, m_file);
}

void CMidiTrace::WriteLoop() {
  for (;;) {
    bool wrote = false;
    while (m_ring.Pop(m_popped)) {
      WriteRecord();
      wrote = true;
    }
    // Caught up: what is traced so far is in the file, should the tool end abruptly.
    if (wrote) std::fflush(m_file);
    if (m_stop && m_ring.Empty()) return;
    // A wake-up given while the writer wrote is kept: none is missed.
    m_wake.Wait();
  }
}
