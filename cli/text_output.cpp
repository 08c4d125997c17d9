/*
 * Turns progress values into a terminal line and builds JSON objects, working on its arguments
 * alone without writing any output. An estimate of -1 from EstimateSecondsLeft passes through
 * SProgressView to FormatDuration, which shows it as dashes. CJsonLine keeps its object open while
 * fields are appended, and Str adds the closing brace to a copy.
 */
#include "cli/text_output.h"

#include <cstdio>

namespace Cli {

namespace {

// Columns a UTF-8 text takes: one per character (continuation bytes do not count).
size_t Columns(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Limits for the cells between the brackets; the brackets themselves are not counted.
constexpr int kMinBar = 10;
constexpr int kMaxBar = 40;

}  // namespace

std::string FormatDuration(int seconds) {
  if (seconds < 0) return "--:--";
  char text[32];
  // Hours appear only from 3600 on: 3725 gives "1:02:05", while 3599 gives "59:59".
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

int EstimateSecondsLeft(double elapsedSeconds, int percent) {
  // Also keeps the division below away from a percent of 0.
  if (percent < 1 || elapsedSeconds < 0) return -1;
  if (percent >= 100) return 0;
  // Assumes a steady pace and rounds to the nearest second: 20 s for 30 % gives 20 * 70 / 30 =
  // 46.67, so 47.
  return static_cast<int>(elapsedSeconds * (100 - percent) / percent + 0.5);
}

std::string FormatProgressLine(const SProgressView& view, int width) {
  const int percent = view.percent < 0 ? 0 : (view.percent > 100 ? 100 : view.percent);
  char numbers[128];
  // Before the transfer has begun the image's sections are not counted yet: no bytes shown.
  if (view.bytesTotal > 0)
    std::snprintf(numbers, sizeof numbers, "%3d%%  %llu/%llu bytes  %s left", percent,
                  static_cast<unsigned long long>(view.bytesSent), static_cast<unsigned long long>(view.bytesTotal),
                  FormatDuration(view.secondsLeft).c_str());
  else
    std::snprintf(numbers, sizeof numbers, "%3d%%  %s left", percent, FormatDuration(view.secondsLeft).c_str());
  const std::string tail = numbers;
  // phase, two spaces, [bar], two spaces, numbers
  const int fixed = static_cast<int>(Columns(view.phase) + 2 + Columns(tail));
  // The 4 stands for the two brackets and the two spaces after them. With width 79, a phase of 17
  // columns and numbers of 35, fixed is 54 and the bar gets 21 cells.
  int bar = width - fixed - 4;
  if (bar > kMaxBar) bar = kMaxBar;
  std::string line = view.phase + "  ";
  if (bar >= kMinBar) {
    // Rounds down, so the bar is full only at 100 %: 21 cells at 47 % give 9 filled.
    const int filled = bar * percent / 100;
    line += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '-') +
            "]  ";
  }
  line += tail;
  // Too narrow even without the bar: cut at a character boundary, never in the middle of one.
  if (width > 0 && static_cast<int>(Columns(line)) > width) {
    std::string cut;
    size_t n = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // Stops at the first byte of character width + 1, so the last kept character still gets all
      // its continuation bytes. A width of 0 or less never comes here and leaves the line uncut.
      if ((c & 0xC0) != 0x80 && ++n > static_cast<size_t>(width)) break;
      cut += line[i];
    }
    line = cut;
  }
  return line;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  // The bytes must be unsigned: as negative chars, those of multi-byte characters would pass the c
  // < 0x20 test and be escaped.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

CJsonLine::CJsonLine(const char* type) : m_text("{\"type\":" + JsonString(type)) {}

// raw goes in unescaped, so it must already be valid JSON. The comma can always come first because
// the constructor has written the "type" field.
CJsonLine& CJsonLine::AddRaw(const char* key, const std::string& raw) {
  m_text += "," + JsonString(key) + ":" + raw;
  return *this;
}

CJsonLine& CJsonLine::Add(const char* key, const std::string& value) { return AddRaw(key, JsonString(value)); }

CJsonLine& CJsonLine::Add(const char* key, const char* value) { return AddRaw(key, JsonString(value)); }

CJsonLine& CJsonLine::AddInt(const char* key, int64_t value) { return AddRaw(key, std::to_string(value)); }

CJsonLine& CJsonLine::AddNumber(const char* key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return AddRaw(key, text);
}

CJsonLine& CJsonLine::AddBool(const char* key, bool value) { return AddRaw(key, value ? "true" : "false"); }

}  // namespace Cli
