#pragma once
// The exit statuses of trelm-os-update-cli, one per class of failure, and the one table from the
// kind of a run's end (the engine's outcome) to its exit status.

#include <string>
#include <vector>

#include "transfer/outcome_kind.h"

namespace Cli {

enum class EExit : int {
  kOk = 0,             // verified update, or the command succeeded
  kFailed = 1,         // any other failure (a broken state, a message that does not fit)
  kUsage = 2,          // the command line is wrong, or --auto found several instruments
  kNoSuchPort = 3,     // a named or saved port is not among the system's MIDI ports
  kNoAnswer = 4,       // no instrument answered (detect found none, or no version reply)
  kRefused = 5,        // the instrument refused a step of the update
  kTimeout = 6,        // the instrument stopped answering during the update
  kVerifyFailed = 7,   // after the restart the instrument does not run the image's OS
  kImageInvalid = 8,   // the carried image is missing, does not validate, or does not fit the flash
  kCancelled = 9,      // the user said no, or pressed Ctrl-C
  kPortInUse = 10,     // another program holds a chosen port
  kNewerOS = 11,       // the instrument runs a newer OS than the carried one (no --allow-older)
  kUnreachable = 12,   // no MIDI device can be reached: no MIDI system, or no permission on it
  kDisconnected = 13,  // the MIDI interface went away during the command
};

// "ok", "failed", "usage", "no-such-port", "no-answer", "refused", "timeout",
// "verification-failed", "image-invalid", "cancelled", "port-in-use", "newer-os", "midi-unreachable",
// "disconnected": the result's name in JSON.
const char* ExitName(EExit status);

// What the status means, for people: "the instrument refused a step of the update".
const char* ExitMeaning(EExit status);

// The exit status of a run that ended so.
EExit ExitFor(EOutcome outcome);

// Every exit status, in the order --help and the manual page list them.
std::vector<EExit> EveryExit();

// The exit statuses and their meaning, one line each, for --help.
std::string ExitStatusTable();

}  // namespace Cli
