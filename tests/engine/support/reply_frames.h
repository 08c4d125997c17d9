#pragma once
// Instrument replies built by hand, for the tests that deliver them themselves: a reply out of
// its turn, late, unasked for, or one the simulated instrument never sends (an unknown boot
// version, more than 16 flash regions, a display offered at version 0). Everything an
// instrument does in its turn comes from the simulator (sim_instrument.h).

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/fake_port.h"

namespace Replies {

Frame RpyVersion(int32_t running, uint16_t version, uint16_t build);
Frame RpyVersionSpec(int32_t target, uint16_t version, uint16_t build);
// (protocol, version) pairs.
Frame RpyProtocol(const std::vector<std::pair<int, int>>& list);
// Block 0 with `count` regions of that erase unit; more than 16 are written past the codec.
Frame RpyInfo(uint16_t count, uint32_t eraseUnit);
// The image transfer acknowledgement of that message id.
Frame ITAck(int msgId, uint16_t status);
// Each element as up to three values.
Frame UIRpyInfo(int32_t status, const std::vector<std::vector<int32_t>>& elements);
// The display's begin or end acknowledgement.
Frame UIAck(int msgId, int32_t status);

}  // namespace Replies
