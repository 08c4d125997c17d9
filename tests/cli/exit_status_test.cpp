// How the kind of a run's end becomes an exit status, and the statuses' numbers and names.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/exit_status.h"

namespace {

using Cli::EExit;

// Every kind of end a run can have, with the status a script sees for it.
const struct {
  EOutcome outcome;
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
  const EExit all[] = {EExit::kOk,           EExit::kFailed,    EExit::kUsage,     EExit::kNoSuchPort,
                       EExit::kNoAnswer,     EExit::kRefused,   EExit::kTimeout,   EExit::kVerifyFailed,
                       EExit::kImageInvalid, EExit::kCancelled, EExit::kPortInUse, EExit::kNewerOS,
                       EExit::kDisconnected};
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

}  // namespace
