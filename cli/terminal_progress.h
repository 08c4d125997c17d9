#pragma once
// The terminal's IProgress: what the window shows in its status line and gauge, written to
// standard output in one of three forms:
//   kTerminal  every status text on a line of its own, and while an update runs a progress
//              line (phase, bar, percent, bytes sent, time left) redrawn in place below them,
//              with carriage returns and blanks only (no console needs escape sequences);
//   kPlain     one plain line per status text (output to a pipe or a file);
//   kJson      one JSON object per line: {"type":"status","text":...} for every status text,
//              {"type":"progress",...} for every change of the percentage.
// Runs on the thread of the toolkit's event loop.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/text_output.h"
#include "transfer/progress.h"

namespace Cli {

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
  // A line of the tool's own (not a status text), kept clear of the progress line. In JSON
  // form it goes out as {"type":kind, "text":...}.
  void Say(const char* kind, const std::string& text);
  // Writes a JSON line (kJson) as it is.
  void WriteJson(const CJsonLine& line);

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
