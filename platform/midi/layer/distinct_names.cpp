#include "platform/midi/layer/distinct_names.h"

#include <algorithm>
#include <cstdio>

#include "platform/midi/layer/device_name.h"

namespace Platform::Midi::Detail {
namespace {

constexpr const char* kSerialOpen = " (SN ";
constexpr const char* kSocketOpen = " (USB ";
constexpr size_t kMaxSerialBytes = 8;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What may stand in a tag: printable ASCII without the brackets that end it.
std::string TagText(const std::string& text, bool keepEnd) {
  std::string out;
  for (char c : text)
    if (c > ' ' && c < 0x7F && c != '(' && c != ')') out += c;
  // Serial numbers of one batch differ at their end: that part is kept.
  if (out.size() > kMaxSerialBytes)
    out = keepEnd ? out.substr(out.size() - kMaxSerialBytes) : out.substr(0, kMaxSerialBytes);
  return out;
}

std::string SerialTag(const std::string& serial) { return kSerialOpen + TagText(serial, true) + ")"; }
std::string SocketTag(const std::string& socket) { return kSocketOpen + TagText(socket, false) + ")"; }
std::string OrdinalTag(size_t n) { return " #" + std::to_string(n); }

// plainName and tag in kMaxNameBytes: the plain name gives way, by whole characters.
std::string WithTag(const std::string& plainName, const std::string& tag) {
  if (plainName.size() + tag.size() <= kMaxNameBytes) return plainName + tag;
  size_t keep = kMaxNameBytes - tag.size() - 1;  // and "~"
  while (keep > 0 && (static_cast<unsigned char>(plainName[keep]) & 0xC0) == 0x80) --keep;
  return plainName.substr(0, keep) + "~" + tag;
}

enum class ETag { kNone, kSerial, kSocket, kOrdinal };

struct STagged {
  ETag kind = ETag::kNone;
  std::string base;   // the name before the tag
  std::string tag;    // the tag as written, with its leading space
  std::string value;  // the serial number or socket
};

STagged SplitTag(const std::string& name) {
  STagged split;
  split.base = name;
  if (EndsWith(name, ")")) {
    for (ETag kind : {ETag::kSerial, ETag::kSocket}) {
      const std::string open = kind == ETag::kSerial ? kSerialOpen : kSocketOpen;
      const size_t at = name.rfind(open);
      if (at == std::string::npos) continue;
      split.kind = kind;
      split.base = name.substr(0, at);
      split.tag = name.substr(at);
      split.value = name.substr(at + open.size(), name.size() - at - open.size() - 1);
      return split;
    }
  }
  size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i < name.size() && i >= 2 && name[i - 1] == '#' && name[i - 2] == ' ') {
    split.kind = ETag::kOrdinal;
    split.base = name.substr(0, i - 2);
    split.tag = name.substr(i - 2);
  }
  return split;
}

template <class TKey>
bool UniqueIn(const std::vector<size_t>& group, const std::vector<SDeviceFacts>& devices, size_t self, TKey key) {
  if (key(devices[self]).empty()) return false;
  for (size_t other : group)
    if (other != self && key(devices[other]) == key(devices[self])) return false;
  return true;
}

}  // namespace

std::vector<std::string> MakeDistinctNames(const std::vector<SDeviceFacts>& devices) {
  std::vector<std::string> names(devices.size());
  std::vector<bool> done(devices.size(), false);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (done[i]) continue;
    std::vector<size_t> group;
    for (size_t j = i; j < devices.size(); ++j)
      if (!done[j] && SameIgnoringCase(devices[j].plainName, devices[i].plainName)) group.push_back(j);
    for (size_t j : group) done[j] = true;
    if (group.size() == 1) {
      names[i] = devices[i].plainName;
      continue;
    }
    size_t ordinal = 0;
    for (size_t j : group) {
      const SDeviceFacts& d = devices[j];
      std::string tag;
      // Compared as they would be written: serial numbers that differ only where the tag has
      // left them out do not tell the devices apart.
      if (UniqueIn(group, devices, j, [](const SDeviceFacts& f) { return TagText(f.serial, true); }))
        tag = SerialTag(d.serial);
      else if (UniqueIn(group, devices, j, [](const SDeviceFacts& f) { return TagText(f.socket, false); }))
        tag = SocketTag(d.socket);
      else
        tag = OrdinalTag(++ordinal);
      names[j] = WithTag(d.plainName, tag);
    }
  }
  // A tagged name can still meet another device's plain name, or two shortened ones can meet:
  // the later one is numbered.
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t n = 2;; ++n) {
      bool taken = false;
      for (size_t j = 0; j < i && !taken; ++j) taken = SameIgnoringCase(names[j], names[i]);
      if (!taken) break;
      names[i] = WithTag(devices[i].plainName, OrdinalTag(n));
    }
  }
  return names;
}

ESavedMatch MatchSavedName(const std::vector<SListedDevice>& devices, const std::string& saved,
                           std::vector<size_t>& found) {
  found.clear();
  // A sequencer port name as RtMidi-based programs list it becomes the name shown here.
  const std::string name = MakeDeviceName(saved, NameKind::Alsa);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (SameIgnoringCase(devices[i].name, name)) {
      found.push_back(i);
      return ESavedMatch::kFound;
    }
  }
  const STagged split = SplitTag(name);
  std::vector<size_t> sameSocket;
  for (size_t i = 0; i < devices.size(); ++i) {
    const SDeviceFacts& facts = devices[i].facts;
    const bool plain = SameIgnoringCase(facts.plainName, split.base) ||
                       (split.kind != ETag::kNone && SameIgnoringCase(WithTag(facts.plainName, split.tag), name)) ||
                       (!facts.formerName.empty() && SameIgnoringCase(facts.formerName, name));
    if (!plain) continue;
    // A serial number that differs: another interface of the same product.
    if (split.kind == ETag::kSerial && !facts.serial.empty() && TagText(facts.serial, true) != split.value) continue;
    found.push_back(i);
    if (split.kind == ETag::kSocket && !facts.socket.empty() && TagText(facts.socket, false) == split.value)
      sameSocket.push_back(i);
  }
  // Of several, the one still in the socket that the name was saved with.
  if (found.size() > 1 && sameSocket.size() == 1) found = sameSocket;
  if (found.empty()) return ESavedMatch::kAbsent;
  return found.size() == 1 ? ESavedMatch::kFound : ESavedMatch::kAmbiguous;
}

}  // namespace Platform::Midi::Detail
