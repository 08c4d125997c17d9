// How the text a run stops with becomes an exit status: every failure text of the engine and
// the transfer client, by table, and the timeout's two meanings.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/exit_status.h"

namespace {

using Cli::EExit;

struct SCase {
  const char* text;
  bool versionsRead;
  EExit status;
};

const SCase kCases[] = {
    {"ERROR: Timeout: No reply from synth", false, EExit::kNoAnswer},
    {"ERROR: Timeout: No reply from synth", true, EExit::kTimeout},
    {"ERROR: Synth is still not in update mode after reboot.", true, EExit::kRefused},
    {"ERROR: Instrument does not support IT-protocol.", true, EExit::kRefused},
    {"ERROR: Erase failed (status 1).", true, EExit::kRefused},
    {"ERROR: Unable to initiate data transfer.", true, EExit::kRefused},
    {"ERROR: Data transfer failed (status 3).", true, EExit::kRefused},
    {"ERROR: Ending the data transfer failed (status 7).", true, EExit::kRefused},
    {"ERROR: Instrument reported no flash memory.", true, EExit::kRefused},
    {"ERROR: Instrument reported unusable flash memory information.", true, EExit::kRefused},
    {"ERROR: Update seems to have failed. Device has version 107, build 170", true, EExit::kVerifyFailed},
    {"ERROR: Instrument did not boot into OS after update.", true, EExit::kVerifyFailed},
    {"ERROR: Resource QRX-file does note validate.", false, EExit::kImageInvalid},
    {"ERROR: Resource QRX-file does not validate.", true, EExit::kImageInvalid},
    {"ERROR: FindResource: Unable to find resource.", false, EExit::kImageInvalid},
    {"ERROR: Image has no section to send.", true, EExit::kImageInvalid},
    {"ERROR: Image section 2 is empty.", true, EExit::kImageInvalid},
    {"Unexpected CRpyVersion message. State seems broken (1).", true, EExit::kFailed},
    {"CtrlProtocol::OnError 3 (bad checksum)", true, EExit::kFailed},
    {"ERROR: Message does not fit the port's message size.", true, EExit::kFailed},
    // A text merely containing a known one is not it.
    {"Note: ERROR: Erase failed", true, EExit::kFailed},
    {"", true, EExit::kFailed},
};

TEST(ExitStatus, StopTextsSortIntoTheirClasses) {
  for (const SCase& c : kCases)
    EXPECT_EQ(Cli::ClassifyStop(c.text, c.versionsRead), c.status) << c.text << " / " << c.versionsRead;
}

TEST(ExitStatus, EveryClassHasItsOwnNumberAndName) {
  std::set<int> numbers;
  std::set<std::string> names;
  const EExit all[] = {EExit::kOk,           EExit::kFailed,    EExit::kUsage,    EExit::kNoSuchPort,
                       EExit::kNoAnswer,     EExit::kRefused,   EExit::kTimeout,  EExit::kVerifyFailed,
                       EExit::kImageInvalid, EExit::kCancelled, EExit::kPortInUse};
  for (EExit status : all) {
    numbers.insert(static_cast<int>(status));
    names.insert(Cli::ExitName(status));
  }
  EXPECT_EQ(numbers.size(), std::size(all));
  EXPECT_EQ(names.size(), std::size(all));
  EXPECT_STREQ(Cli::ExitName(EExit::kVerifyFailed), "verification-failed");
  EXPECT_STREQ(Cli::ExitName(EExit::kNoSuchPort), "no-such-port");
  EXPECT_STREQ(Cli::ExitName(EExit::kPortInUse), "port-in-use");
  EXPECT_STREQ(Cli::ExitMeaning(EExit::kRefused), "the instrument refused a step of the update");
}

}  // namespace
