// How the kind of a run's end becomes an exit status, and the statuses' numbers and names.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"

namespace {

using Cli::EExit;

// Every kind of end a run can have, with the status a script sees for it.
const struct {
  EOutcome outcome;
  // Not one to one: three outcomes, kRefused, kNotInUpdateMode and kNoTransferProtocol, share the
  // status kRefused.
  EExit status;
} kCases[] = {
    {EOutcome::kVerified, EExit::kOk},
    {EOutcome::kNoAnswer, EExit::kNoAnswer},
    {EOutcome::kTimeout, EExit::kTimeout},
    {EOutcome::kRefused, EExit::kRefused},
    {EOutcome::kNotInUpdateMode, EExit::kRefused},
    {EOutcome::kNoTransferProtocol, EExit::kRefused},
    {EOutcome::kVerifyFailed, EExit::kVerifyFailed},
    {EOutcome::kImageInvalid, EExit::kImageInvalid},
    {EOutcome::kCancelled, EExit::kCancelled},
    {EOutcome::kDisconnected, EExit::kDisconnected},
    {EOutcome::kInternal, EExit::kFailed},
};

TEST(ExitStatus, EachKindOfEndHasItsStatus) {
  for (const auto& c : kCases) EXPECT_EQ(Cli::ExitFor(c.outcome), c.status) << static_cast<int>(c.outcome);
}

TEST(ExitStatus, EveryClassHasItsOwnNumberAndName) {
  std::set<int> numbers;
  std::set<std::string> names;
  const EExit all[] = {EExit::kOk,           EExit::kFailed,      EExit::kUsage,     EExit::kNoSuchPort,
                       EExit::kNoAnswer,     EExit::kRefused,     EExit::kTimeout,   EExit::kVerifyFailed,
                       EExit::kImageInvalid, EExit::kCancelled,   EExit::kPortInUse, EExit::kNewerOS,
                       EExit::kUnreachable,  EExit::kDisconnected};
  for (EExit status : all) {
    numbers.insert(static_cast<int>(status));
    names.insert(Cli::ExitName(status));
  }
  EXPECT_EQ(numbers.size(), std::size(all));
  EXPECT_EQ(names.size(), std::size(all));
  EXPECT_STREQ(Cli::ExitName(EExit::kVerifyFailed), "verification-failed");
  EXPECT_STREQ(Cli::ExitName(EExit::kNoSuchPort), "no-such-port");
  EXPECT_STREQ(Cli::ExitName(EExit::kPortInUse), "port-in-use");
  EXPECT_STREQ(Cli::ExitName(EExit::kDisconnected), "disconnected");
  EXPECT_STREQ(Cli::ExitMeaning(EExit::kRefused), "the instrument refused a step of the update");
}

// The contract with scripts, written out: each number with its meaning. --help and the manual
// page print the tool's own table; this one is typed by hand, so that renumbering a status, or
// giving a number another meaning, fails here and not in somebody's script.
const struct {
  int number;
  EExit status;
  const char* name;
  const char* meaning;
} kPinned[] = {
    {0, EExit::kOk, "ok", "the update was verified, or the command succeeded"},
    {1, EExit::kFailed, "failed", "any other failure"},
    {2, EExit::kUsage, "usage",
     "the command line is wrong, the --trace file cannot be written, or --auto found several instruments"},
    {3, EExit::kNoSuchPort, "no-such-port", "a named or saved MIDI port does not exist"},
    {4, EExit::kNoAnswer, "no-answer", "no Trelm Drum answered"},
    {5, EExit::kRefused, "refused", "the instrument refused a step of the update"},
    {6, EExit::kTimeout, "timeout", "the instrument stopped answering during the update"},
    {7, EExit::kVerifyFailed, "verification-failed", "after the restart the instrument does not run the new OS"},
    {8, EExit::kImageInvalid, "image-invalid",
     "the carried OS image is missing, does not validate, or does not fit the instrument's flash"},
    {9, EExit::kCancelled, "cancelled", "the update was declined, or stopped with Ctrl-C or SIGTERM"},
    {10, EExit::kPortInUse, "port-in-use", "a chosen MIDI port is in use by another program"},
    {11, EExit::kNewerOS, "newer-os", "the instrument runs a newer OS than this tool carries (see --allow-older)"},
    {12, EExit::kUnreachable, "midi-unreachable",
     "no MIDI device can be reached: there is no MIDI system, or no permission to open it"},
    {13, EExit::kDisconnected, "disconnected", "the MIDI interface was disconnected (unplugged, or its port removed)"},
};

TEST(ExitStatus, EveryNumberKeepsItsMeaning) {
  const std::vector<EExit> every = Cli::EveryExit();
  ASSERT_EQ(every.size(), std::size(kPinned)) << "a status was added or removed: pin it here and in the scripts";
  std::istringstream table(Cli::ExitStatusTable());
  for (size_t i = 0; i < every.size(); ++i) {
    const auto& pinned = kPinned[i];
    SCOPED_TRACE(pinned.name);
    EXPECT_EQ(static_cast<int>(pinned.status), pinned.number);
    EXPECT_EQ(static_cast<int>(every[i]), pinned.number);
    EXPECT_STREQ(Cli::ExitName(every[i]), pinned.name);
    // The line of --help and of the manual page: the number, then the meaning of that status.
    std::string line;
    std::getline(table, line);
    EXPECT_STREQ(Cli::ExitMeaning(every[i]), pinned.meaning);
    EXPECT_EQ(line, "  " + std::to_string(pinned.number) + "  " + pinned.meaning);
  }
}

}  // namespace
