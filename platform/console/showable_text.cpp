/*
 * Walks a string one code point at a time, copying through what can be shown as it is and writing
 * the rest as printable escapes. The decoder decides how far each step goes. Its 0 for malformed
 * input makes the loop escape a single byte and try again at the next one, so every turn moves
 * forward.
 */
#include "platform/console/showable_text.h"

#include <cstdint>
#include <cstdio>

namespace Platform::Console {

namespace {

// The length of the UTF-8 sequence that starts at text[at] and its code point; 0 when the
// bytes there are not one (a stray continuation byte, a cut or overlong sequence, a surrogate).
size_t DecodeOne(const std::string& text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length: the smallest code point that needs that many bytes. E0 80 AF decodes to
  // 0x2F, below 0x800, and is refused.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsFormatControl(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string ShowableText(const std::string& utf8, bool keepLineBreaks) {
  std::string shown;
  shown.reserve(utf8.size());
  char escape[12];
  for (size_t at = 0; at < utf8.size();) {
    uint32_t code = 0;
    const size_t length = DecodeOne(utf8, at, code);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(utf8[at])));
      shown += escape;
      // Only the bad byte is skipped: in E2 41 the first becomes "\xE2" and the 'A' is still
      // decoded normally.
      ++at;
      continue;
    }
    if ((code < 0x20 && !(code == '\n' && keepLineBreaks)) || code == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
      shown += escape;
    } else if (IsFormatControl(code)) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      shown += escape;
    } else {
      shown.append(utf8, at, length);
    }
    at += length;
  }
  return shown;
}

}  // namespace Platform::Console
