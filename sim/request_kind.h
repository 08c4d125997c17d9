#pragma once
// The requests the instrument tells apart, by protocol and message id, with the names the
// fault options use ("erase", "xfr-data", ...).

#include <cstdint>

namespace Sim {

enum class ERequestKind : int {
  kVersionSpec,  // control CQryVersionSpec
  kVersion,      // control CQryVersion
  kProtocol,     // control CQryProtocol
  kReboot,       // control CReqReboot (no reply)
  kSetSerial,    // control CReqSetSerial
  kItInfo,       // image transfer CQryInfo
  kErase,        // image transfer CReqErase
  kXfrBegin,     // image transfer CReqXfrBegin
  kXfrData,      // image transfer CReqXfrData
  kXfrEnd,       // image transfer CReqXfrEnd
  kItReset,      // image transfer CReqReset
  kUiInfo,       // display CQryInfo
  kUiBegin,      // display CReqBegin
  kUiEnd,        // display CReqEnd
  kUiText,       // display CReqText (no reply)
  kUiProgress,   // display CReqProgress (no reply)
  kCount
};

constexpr int kRequestKindCount = static_cast<int>(ERequestKind::kCount);

// "version-spec", "erase", ...
const char* RequestKindName(ERequestKind kind);
// False when the name is not one of the kinds.
bool ParseRequestKind(const char* name, ERequestKind& kind);
// The instrument answers this kind of request (reboots, texts and progress values get nothing).
bool HasReply(ERequestKind kind);
// The reply carries a status that a refusal can set: erase, xfr-*, it-reset, ui-info/begin/end.
bool HasStatus(ERequestKind kind);

}  // namespace Sim
