#pragma once
// The simulated instrument's counters: what it received and sent, and what it did with it.

#include <cstdint>

namespace Sim {

struct SSimStats {
  uint64_t framesIn = 0;                // complete frames received
  uint64_t bytesIn = 0;                 // their bytes
  uint64_t garbageBytes = 0;            // bytes outside frames or of abandoned frames
  uint64_t framesRejected = 0;          // failed the port's checks (manufacturer, checksum, length)
  uint64_t framesIgnored = 0;           // passed the checks but nothing answers them
  uint64_t framesDroppedRebooting = 0;  // arrived while rebooting
  uint64_t framesOut = 0;
  uint64_t bytesOut = 0;
  uint64_t repliesWithheld = 0;  // lost by a no-reply fault or a silent display
  uint64_t erases = 0;           // erase blocks erased
  uint64_t flashBytesWritten = 0;
  uint64_t flashBytesWrong = 0;  // programmed over flash not erased: came out other than sent
  uint64_t sectionsOk = 0;       // transfer ends whose checksum matched
  uint64_t sectionsBadChecksum = 0;
  uint64_t sectionsIncomplete = 0;  // ended before all announced bytes arrived
  uint64_t refusals = 0;            // requests answered with a non-zero status
  uint64_t reboots = 0;
  // Display texts or progress values outside a take-over, texts longer than 33 characters,
  // values above 100, elements it does not have.
  uint64_t protocolViolations = 0;
  uint64_t noiseMessages = 0;  // sent by --noise
};

}  // namespace Sim
