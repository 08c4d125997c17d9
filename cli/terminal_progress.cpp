#include "cli/terminal_progress.h"

#include <algorithm>

#include "platform/console/showable_text.h"

namespace Cli {

namespace {

using Clock = std::chrono::steady_clock;
// The progress line is redrawn at most this often between changes of the percentage.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Columns a UTF-8 text takes: one per character (the tool's texts hold no wide characters).
int Columns(const std::string& text) {
  int columns = 0;
  for (unsigned char byte : text) columns += (byte & 0xC0) != 0x80;
  return columns;
}

}  // namespace

CTerminalProgress::CTerminalProgress(EMode mode, std::FILE* out, int width)
    : m_mode(mode), m_out(out), m_width(width) {}

void CTerminalProgress::Emit(const std::string& line) {
  std::fputs(line.c_str(), m_out);
  std::fputc('\n', m_out);
  std::fflush(m_out);
}

void CTerminalProgress::Write(const SRecord& record) {
  if (m_mode == EMode::kJson) {
    if (record.json) Emit(record.json->Str());
    return;
  }
  if (!record.text) return;
  // Texts carry names from outside (ports, devices): nothing in them acts on the terminal.
  const std::string text = Platform::Console::ShowableText(*record.text, true);
  ClearLine();
  if (record.toError) {
    std::fflush(m_out);
    std::fprintf(stderr, "%s\n", text.c_str());
  } else {
    Emit(text);
  }
  DrawLine();
}

double CTerminalProgress::SecondsSinceBegin() const {
  if (m_begin == Clock::time_point{}) return 0.0;
  return std::chrono::duration<double>(Clock::now() - m_begin).count();
}

void CTerminalProgress::BeginUpdate() {
  m_updating = true;
  m_percent = -1;
  m_begin = Clock::now();
}

void CTerminalProgress::EndUpdate() {
  ClearLine();
  m_updating = false;
}

void CTerminalProgress::ClearLine() {
  if (!m_lineShown) return;
  // Blanks over the line, then back to its start, so that a text written next starts clean.
  std::fprintf(m_out, "\r%*s\r", m_shownColumns, "");
  m_lineShown = false;
  m_shownColumns = 0;
}

void CTerminalProgress::DrawLine() {
  if (m_mode != EMode::kTerminal || !m_updating) return;
  SProgressView view;
  view.phase = Platform::Console::ShowableText(m_lastText, false);
  view.percent = m_percent < 0 ? 0 : m_percent;
  if (m_bytes) m_bytes(view.bytesSent, view.bytesTotal);
  view.secondsLeft = EstimateSecondsLeft(SecondsSinceBegin(), view.percent);
  std::string line = FormatProgressLine(view, m_width - 1);
  // Blanks cover what a longer line drawn before left to its right.
  const int columns = Columns(line);
  if (columns < m_shownColumns) line.append(static_cast<size_t>(m_shownColumns - columns), ' ');
  std::fputc('\r', m_out);
  std::fputs(line.c_str(), m_out);
  std::fflush(m_out);
  m_lineShown = true;
  m_shownColumns = std::max(columns, m_shownColumns);
  m_lastDraw = Clock::now();
}

void CTerminalProgress::Say(const char* kind, const std::string& text) {
  Write({CJsonLine(kind).Add("text", text), text});
}

void CTerminalProgress::SetProgress(int percent) {
  const bool changed = percent != m_percent;
  m_percent = percent;
  // The text forms draw the progress line in place instead (and again as time passes).
  if (m_mode == EMode::kJson) {
    if (!changed) return;
    uint64_t sent = 0, total = 0;
    if (m_bytes) m_bytes(sent, total);
    Write({CJsonLine("progress")
               .Add("phase", m_lastText)
               .AddInt("percent", percent)
               .AddInt("bytes_sent", static_cast<int64_t>(sent))
               .AddInt("bytes_total", static_cast<int64_t>(total))
               .AddInt("seconds_left", EstimateSecondsLeft(SecondsSinceBegin(), percent)),
           std::nullopt});
    return;
  }
  if (changed || Clock::now() - m_lastDraw >= kRedrawInterval) DrawLine();
}

void CTerminalProgress::ShowError(const wxString& text) { ShowStatus(text); }

void CTerminalProgress::ShowStatus(const wxString& text) {
  m_lastText = text.utf8_string();
  Say("status", m_lastText);
}

void CTerminalProgress::ShowOSText(const wxString& text) { m_osText = text.utf8_string(); }

// The terminal has no button; the engine tells the application when the versions are read.
void CTerminalProgress::EnableUpdate(bool) {}

}  // namespace Cli
