#include "cli/exit_status.h"

#include <iterator>

namespace Cli {

namespace {

struct SExitInfo {
  EExit status;
  const char* name;
  const char* meaning;
};

constexpr SExitInfo kExits[] = {
    {EExit::kOk, "ok", "the update was verified, or the command succeeded"},
    {EExit::kFailed, "failed", "any other failure"},
    {EExit::kUsage, "usage", "the command line is wrong, or --auto found several instruments"},
    {EExit::kNoSuchPort, "no-such-port", "a named or saved MIDI port does not exist"},
    {EExit::kNoAnswer, "no-answer", "no Trelm Drum answered"},
    {EExit::kRefused, "refused", "the instrument refused a step of the update"},
    {EExit::kTimeout, "timeout", "the instrument stopped answering during the update"},
    {EExit::kVerifyFailed, "verification-failed", "after the restart the instrument does not run the new OS"},
    {EExit::kImageInvalid, "image-invalid", "the carried OS image is missing or does not validate"},
    {EExit::kCancelled, "cancelled", "the update was declined or stopped with Ctrl-C"},
    {EExit::kPortInUse, "port-in-use", "a chosen MIDI port is in use by another program"},
};

struct SStopText {
  const char* beginning;
  EExit status;
};

// The beginnings of the texts a run can stop with. The timeout is handled apart: it means
// "no answer" before the versions were read and "timeout" after.
constexpr SStopText kStopTexts[] = {
    {"ERROR: Update seems to have failed.", EExit::kVerifyFailed},
    {"ERROR: Instrument did not boot into OS after update.", EExit::kVerifyFailed},
    {"ERROR: Resource QRX-file does not", EExit::kImageInvalid},
    {"ERROR: FindResource:", EExit::kImageInvalid},
    {"ERROR: LoadResource:", EExit::kImageInvalid},
    {"ERROR: LockResource:", EExit::kImageInvalid},
    {"ERROR: Image has no section", EExit::kImageInvalid},
    {"ERROR: Image section ", EExit::kImageInvalid},
    {"ERROR: Synth is still not in update mode", EExit::kRefused},
    {"ERROR: Instrument does not support IT-protocol.", EExit::kRefused},
    {"ERROR: Instrument reported ", EExit::kRefused},
    {"ERROR: Erase failed", EExit::kRefused},
    {"ERROR: Unable to initiate data transfer.", EExit::kRefused},
    {"ERROR: Data transfer failed", EExit::kRefused},
    {"ERROR: Ending the data transfer failed", EExit::kRefused},
};

constexpr const char* kTimeoutText = "ERROR: Timeout: No reply from synth";

bool BeginsWith(const std::string& text, const char* beginning) { return text.rfind(beginning, 0) == 0; }

}  // namespace

const char* ExitName(EExit status) {
  for (const SExitInfo& info : kExits) {
    if (info.status == status) return info.name;
  }
  return "failed";
}

const char* ExitMeaning(EExit status) {
  for (const SExitInfo& info : kExits) {
    if (info.status == status) return info.meaning;
  }
  return "any other failure";
}

EExit ClassifyStop(const std::string& lastText, bool versionsRead) {
  if (lastText == kTimeoutText) return versionsRead ? EExit::kTimeout : EExit::kNoAnswer;
  for (const SStopText& entry : kStopTexts) {
    if (BeginsWith(lastText, entry.beginning)) return entry.status;
  }
  return EExit::kFailed;
}

std::string ExitStatusTable() {
  std::string table;
  for (const SExitInfo& info : kExits) {
    table += "  " + std::to_string(static_cast<int>(info.status)) + "  " + info.meaning + "\n";
  }
  return table;
}

}  // namespace Cli
