#pragma once
// The terminal's IProgress: what the window shows in its status line and gauge, written to
// standard output in one of three forms:
//   kTerminal  every status text on a line of its own, and while an update runs a progress
//              line (phase, bar, percent, bytes sent, time left) redrawn in place below them,
//              with carriage returns and blanks only (no console needs escape sequences);
//   kPlain     one plain line per status text (output to a pipe or a file);
//   kJson      one JSON object per line: {"type":"status","text":...} for every status text,
//              {"type":"progress",...} for every change of the percentage.
// Every record of the tool (status text, progress, port, instrument, result...) goes out through
// Write, which renders it in the form chosen. Runs on the thread of the toolkit's event loop.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/text_output.h"
#include "transfer/progress.h"

namespace Cli {

// One record of the tool's output: the JSON object a script reads (kJson) and the text a person
// reads (the other forms). Either may be missing: a heading of the port list is text only, the
// result of a command is JSON only unless the tool has something to say on standard error.
struct SRecord {
  std::optional<CJsonLine> json;
  std::optional<std::string> text;  // one line or several, without the last newline
  bool toError = false;             // the text goes to standard error, after what standard output holds
};

class CTerminalProgress : public IProgress {
public:
  enum class EMode { kTerminal, kPlain, kJson };
  // Image bytes sent so far and in all, read when the gauge moves.
  using BytesSource = std::function<void(uint64_t& sent, uint64_t& total)>;

  CTerminalProgress(EMode mode, std::FILE* out, int width);

  void SetBytesSource(BytesSource source) { m_bytes = std::move(source); }

  // The progress line appears from here on; the time left counts from here.
  void BeginUpdate();
  // Removes the progress line (the last state stays in the text above it).
  void EndUpdate();
  // Writes the record in the form chosen; text on standard output is kept clear of the
  // progress line.
  void Write(const SRecord& record);
  // A line of the tool's own (not a status text): the record {"type":kind, "text":...}.
  void Say(const char* kind, const std::string& text);

  EMode GetMode() const { return m_mode; }
  const std::string& GetLastText() const { return m_lastText; }
  double SecondsSinceBegin() const;

  // IProgress.
  void SetProgress(int percent) override;
  void ShowError(const wxString& text) override;
  void ShowStatus(const wxString& text) override;
  void ShowOSText(const wxString& text) override;
  void EnableUpdate(bool enable) override;

  const std::string& GetOSText() const { return m_osText; }

private:
  void ClearLine();
  void DrawLine();
  void Emit(const std::string& line);

  EMode m_mode;
  std::FILE* m_out;
  int m_width;
  bool m_updating = false;
  bool m_lineShown = false;
  int m_shownColumns = 0;  // the widest progress line drawn since the line was last cleared
  int m_percent = -1;
  std::string m_lastText;
  std::string m_osText;
  BytesSource m_bytes;
  std::chrono::steady_clock::time_point m_begin{};
  std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace Cli
