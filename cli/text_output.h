#pragma once
// Text forms of trelm-os-update-cli's output, pure so that they can be tested by table: the
// progress line of a terminal, durations, and JSON lines with properly escaped strings.

#include <cstdint>
#include <string>

namespace Cli {

struct SProgressView {
  std::string phase;        // the last status text, e.g. "Sending update..."
  int percent = 0;          // the gauge, 0 to 100
  uint64_t bytesSent = 0;   // image bytes sent so far
  uint64_t bytesTotal = 0;  // image bytes to send
  int secondsLeft = -1;     // estimate; negative while unknown
};

// "m:ss" (or "h:mm:ss"); "--:--" for a negative value.
std::string FormatDuration(int seconds);

// One terminal line, at most width columns (counting a phase's UTF-8 characters once):
//   Sending update...  [########------------]  47%  51876/109416 bytes  0:12 left
// The bar shrinks with the width and is left out when there is no room for it; the bytes are
// left out while bytesTotal is 0.
std::string FormatProgressLine(const SProgressView& view, int width);

// Seconds left when percent of the work took elapsedSeconds; -1 before 1 % is done.
int EstimateSecondsLeft(double elapsedSeconds, int percent);

// A JSON string literal (with quotes) for UTF-8 text: quote, backslash and control characters
// escaped; other bytes kept as they are.
std::string JsonString(const std::string& utf8);

// Builds one JSON object, fields in the order added: {"type":"status","text":"..."}.
class CJsonLine {
public:
  explicit CJsonLine(const char* type);
  CJsonLine& Add(const char* key, const std::string& value);
  CJsonLine& Add(const char* key, const char* value);
  CJsonLine& AddInt(const char* key, int64_t value);
  CJsonLine& AddNumber(const char* key, double value);  // one decimal
  CJsonLine& AddBool(const char* key, bool value);
  std::string Str() const { return m_text + "}"; }

private:
  CJsonLine& AddRaw(const char* key, const std::string& raw);
  std::string m_text;
};

}  // namespace Cli
