/*
 * Translates request kinds to and from their option names by position in one table, and tells
 * which kinds can suffer a faulty reply or a refusal.
 */
#include "sim/request_kind.h"

#include <cstring>

namespace Sim {

namespace {
// In the order of ERequestKind, whose value is the index. A missing entry would be a null pointer,
// which strcmp cannot take.
constexpr const char* kNames[kRequestKindCount] = {
    "version-spec", "version", "protocol", "reboot",  "set-serial", "it-info", "erase",   "xfr-begin",
    "xfr-data",     "xfr-end", "it-reset", "ui-info", "ui-begin",   "ui-end",  "ui-text", "ui-progress",
};
}  // namespace

const char* RequestKindName(ERequestKind kind) {
  const int i = static_cast<int>(kind);
  return i >= 0 && i < kRequestKindCount ? kNames[i] : "?";
}

bool ParseRequestKind(const char* name, ERequestKind& kind) {
  for (int i = 0; i < kRequestKindCount; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      kind = static_cast<ERequestKind>(i);
      return true;
    }
  }
  return false;
}

// A new kind counts as answered here, but as carrying no status in HasStatus, until it is listed.
bool HasReply(ERequestKind kind) {
  return kind != ERequestKind::kReboot && kind != ERequestKind::kUiText && kind != ERequestKind::kUiProgress &&
         kind != ERequestKind::kCount;
}

bool HasStatus(ERequestKind kind) {
  switch (kind) {
    case ERequestKind::kErase:
    case ERequestKind::kXfrBegin:
    case ERequestKind::kXfrData:
    case ERequestKind::kXfrEnd:
    case ERequestKind::kItReset:
    case ERequestKind::kUiInfo:
    case ERequestKind::kUiBegin:
    case ERequestKind::kUiEnd:
    case ERequestKind::kSetSerial: return true;
    default: return false;
  }
}

}  // namespace Sim
