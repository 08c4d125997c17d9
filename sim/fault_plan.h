#pragma once
// Counts the requests of each kind and tells, for each, which of the configured faults
// strike it.

#include <cstdint>
#include <vector>

#include "sim/request_kind.h"
#include "sim/sim_config.h"

namespace Sim {

struct SFaultAction {
  bool noReply = false;
  bool badChecksum = false;
  bool badMaker = false;
  bool wrongReply = false;
  uint16_t nakStatus = 0;  // 0: no refusal
  bool Any() const { return noReply || badChecksum || badMaker || wrongReply || nakStatus != 0; }
};

class CFaultPlan {
public:
  explicit CFaultPlan(std::vector<SFaultRule> rules) : m_rules(std::move(rules)) {}

  // Counts one more request of this kind and returns the faults that strike it.
  SFaultAction Next(ERequestKind kind);
  // Requests of this kind counted so far.
  uint32_t GetCount(ERequestKind kind) const;

private:
  std::vector<SFaultRule> m_rules;
  uint32_t m_counts[kRequestKindCount] = {};
};

}  // namespace Sim
