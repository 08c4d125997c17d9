/*
 * Counts requests per kind and folds all matching rules into one action, so several faults can
 * strike the same reply. A later kNak rule replaces an earlier one's status.
 */
#include "sim/fault_plan.h"

namespace Sim {

SFaultAction CFaultPlan::Next(ERequestKind kind) {
  SFaultAction action;
  const int k = static_cast<int>(kind);
  if (k < 0 || k >= kRequestKindCount) return action;
  const uint32_t n = ++m_counts[k];
  for (const SFaultRule& rule : m_rules) {
    // The count starts at 1, and nth 0 matches every request: with nth 2, only the second one is
    // struck.
    if (rule.kind != kind || (rule.nth != 0 && rule.nth != n)) continue;
    switch (rule.action) {
      case EFaultAction::kNoReply: action.noReply = true; break;
      case EFaultAction::kNak: action.nakStatus = rule.status; break;
      case EFaultAction::kBadChecksum: action.badChecksum = true; break;
      case EFaultAction::kBadMaker: action.badMaker = true; break;
      case EFaultAction::kWrongReply: action.wrongReply = true; break;
    }
  }
  return action;
}

uint32_t CFaultPlan::GetCount(ERequestKind kind) const {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kRequestKindCount ? m_counts[k] : 0;
}

}  // namespace Sim
