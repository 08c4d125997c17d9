/*
 * Turns exit statuses into words, meanings and help text, and engine outcomes into exit statuses.
 * The lookups and listings all read kExits, so a status is described in one place. ExitFor stands
 * apart as a switch, because several outcomes share one status and some statuses have no outcome.
 */
#include "cli/exit_status.h"

#include <iterator>

#include "cmdline/named_value.h"

namespace Cli {

namespace {

using SExitInfo = CommandLine::SNamedValue<EExit>;  // the JSON word and the meaning

// The row order is the order of --help and EveryExit; lookups go by value and do not depend on it.
// The compiler does not demand a row for a new EExit value: without one it would be reported as
// "failed" and be absent from the help.
constexpr SExitInfo kExits[] = {
    {EExit::kOk, "ok", "the update was verified, or the command succeeded"},
    {EExit::kFailed, "failed", "any other failure"},
    {EExit::kUsage, "usage",
     "the command line is wrong, the --trace file cannot be written, or --auto found several instruments"},
    {EExit::kNoSuchPort, "no-such-port", "a named or saved MIDI port does not exist"},
    {EExit::kNoAnswer, "no-answer", "no Trelm Drum answered"},
    {EExit::kRefused, "refused", "the instrument refused a step of the update"},
    {EExit::kTimeout, "timeout", "the instrument stopped answering during the update"},
    {EExit::kVerifyFailed, "verification-failed", "after the restart the instrument does not run the new OS"},
    {EExit::kImageInvalid, "image-invalid",
     "the carried OS image is missing, does not validate, or does not fit the instrument's flash"},
    {EExit::kCancelled, "cancelled", "the update was declined, or stopped with Ctrl-C or SIGTERM"},
    {EExit::kPortInUse, "port-in-use", "a chosen MIDI port is in use by another program"},
    {EExit::kNewerOS, "newer-os", "the instrument runs a newer OS than this tool carries (see --allow-older)"},
    {EExit::kUnreachable, "midi-unreachable",
     "no MIDI device can be reached: there is no MIDI system, or no permission to open it"},
    {EExit::kDisconnected, "disconnected", "the MIDI interface was disconnected (unplugged, or its port removed)"},
};

}  // namespace

const char* ExitName(EExit status) {
  const SExitInfo* info = CommandLine::FindNamed(kExits, status);
  // The fallback repeats the word of the kFailed row, so a change there belongs here too.
  return info ? info->name : "failed";
}

const char* ExitMeaning(EExit status) {
  const SExitInfo* info = CommandLine::FindNamed(kExits, status);
  return info ? info->text : "any other failure";
}

// Covers only runs that reached an engine outcome. Statuses such as kUsage, kPortInUse and
// kNewerOS are never returned from here.
EExit ExitFor(EOutcome outcome) {
  // A switch without a default: a new kind of end does not compile until it has its status.
  switch (outcome) {
    case EOutcome::kVerified: return EExit::kOk;
    case EOutcome::kNoAnswer: return EExit::kNoAnswer;
    case EOutcome::kTimeout: return EExit::kTimeout;
    // Three outcomes share this status: an instrument that refuses, one that is not in update mode
    // and one without a transfer protocol all end as 5.
    case EOutcome::kRefused:
    case EOutcome::kNotInUpdateMode:
    case EOutcome::kNoTransferProtocol: return EExit::kRefused;
    case EOutcome::kVerifyFailed: return EExit::kVerifyFailed;
    case EOutcome::kImageInvalid: return EExit::kImageInvalid;
    case EOutcome::kCancelled: return EExit::kCancelled;
    case EOutcome::kDisconnected: return EExit::kDisconnected;
    case EOutcome::kInternal: return EExit::kFailed;
  }
  // Reached only by a value outside the enumerators listed above.
  return EExit::kFailed;
}

std::vector<EExit> EveryExit() {
  std::vector<EExit> every;
  for (const SExitInfo& info : kExits) every.push_back(info.value);
  return every;
}

std::string ExitStatusTable() {
  std::string table;
  for (const SExitInfo& info : kExits) {
    // The cast is needed because a scoped enum does not convert to int by itself. kNoAnswer gives
    // "  4  no Trelm Drum answered".
    table += "  " + std::to_string(static_cast<int>(info.value)) + "  " + info.text + "\n";
  }
  return table;
}

}  // namespace Cli
