/*
 * Turns a raw port name into a stable one to show: Split drops the changing numbers of its kind
 * and cuts at the first colon, MakeDeviceName joins or merges the two halves, and FitDeviceName
 * bounds the length. ClientPart goes through Split too, so both drop the same numbers.
 */
#include "platform/midi/layer/device_name.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace Platform::Midi::Detail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// RtMidi's ALSA names end in " <client>:<port>", both decimal.
std::string StripAlsaNumbers(const std::string& raw) {
  size_t end = raw.size();
  size_t i = end;
  while (i > 0 && IsDigit(raw[i - 1])) --i;
  // Without digits at the end, or without a colon before them, the name is returned whole: "Port
  // 2" keeps its 2.
  if (i == end || i == 0 || raw[i - 1] != ':') return raw;
  size_t colon = i - 1;
  i = colon;
  while (i > 0 && IsDigit(raw[i - 1])) --i;
  if (i == colon || i == 0 || raw[i - 1] != ' ') return raw;
  return raw.substr(0, i - 1);
}

// JACK makes a second client of a name unique with "-01" .. "-99".
std::string StripJackSuffix(const std::string& client) {
  size_t n = client.size();
  // The test n > 3 leaves at least one character, so a client called just "-01" is kept.
  if (n > 3 && client[n - 3] == '-' && IsDigit(client[n - 2]) && IsDigit(client[n - 1])) return client.substr(0, n - 3);
  return client;
}

// a2j and similar bridges put the ALSA client number into the name as " [20]".
std::string StripBracketNumbers(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' && i + 2 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && IsDigit(s[j])) ++j;
      // Only digits closed by a bracket go, with the space before them: "a2j [20] x" becomes "a2j
      // x", while " []" and " [A]" stay.
      if (j > i + 2 && j < s.size() && s[j] == ']') {
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

struct CSplit {
  std::string client;
  std::string port;
  bool hasPort = false;
};

CSplit Split(const std::string& rawName, NameKind kind) {
  std::string s = rawName;
  // Before the search for a colon, since the numbers hold one too: "Synth 20:0" would otherwise
  // split into "Synth 20" and "0".
  if (kind == NameKind::Alsa) s = StripAlsaNumbers(s);
  if (kind == NameKind::Jack) s = StripBracketNumbers(s);
  CSplit split;
  size_t colon = s.find(':');
  if (kind == NameKind::Plain || colon == std::string::npos) {
    split.client = s;
    return split;
  }
  split.client = s.substr(0, colon);
  split.port = s.substr(colon + 1);
  split.hasPort = true;
  if (kind == NameKind::Jack) split.client = StripJackSuffix(split.client);
  return split;
}

uint16_t Hash16(const std::string& s) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  // Folds the upper half in so that all 32 bits count. Saved names can hold this value, so another
  // hash would change them.
  return static_cast<uint16_t>(h ^ (h >> 16));
}

}  // namespace

std::string ClientPart(const std::string& rawName, NameKind kind) { return Trim(Split(rawName, kind).client); }

std::string MakeDeviceName(const std::string& rawName, NameKind kind) {
  CSplit split = Split(rawName, kind);
  std::string client = Trim(split.client);
  std::string port = Trim(split.port);
  std::string name;
  if (!split.hasPort || port.empty())
    name = client;
  else if (!client.empty() && port.compare(0, client.size(), client) == 0)
    name = port;
  else
    name = client + ":" + port;
  // Stripping can leave nothing, as with a JACK name of " [20]", which is then shown as "[20]".
  if (name.empty()) name = Trim(rawName);
  return FitDeviceName(name);
}

std::string FitDeviceName(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  constexpr size_t kKeep = kMaxNameBytes - 5;  // "~" and four hex digits follow
  // 26 bytes and the 5 of the tail make 31. If the byte at 26 continues a character, the cut moves
  // back to that character's first byte and drops it whole.
  size_t keep = kKeep;
  // Never cut a UTF-8 character: back up over continuation bytes.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  char tail[8];
  std::snprintf(tail, sizeof tail, "~%04x", static_cast<unsigned>(Hash16(name)));
  return name.substr(0, keep) + tail;
}

}  // namespace Platform::Midi::Detail
