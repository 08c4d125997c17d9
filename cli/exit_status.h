#pragma once
// The exit statuses of trelm-os-update-cli, one per class of failure, and how the text that an
// update or a version reading ends with is sorted into them. The texts themselves are the
// engine's and the transfer client's; they are matched here by their fixed beginnings.

#include <string>

namespace Cli {

enum class EExit : int {
  kOk = 0,            // verified update, or the command succeeded
  kFailed = 1,        // any other failure (a broken state, a message that does not fit)
  kUsage = 2,         // the command line is wrong, or --auto found several instruments
  kNoSuchPort = 3,    // a named or saved port is not among the system's MIDI ports
  kNoAnswer = 4,      // no instrument answered (detect found none, or no version reply)
  kRefused = 5,       // the instrument refused a step of the update
  kTimeout = 6,       // the instrument stopped answering during the update
  kVerifyFailed = 7,  // after the restart the instrument does not run the image's OS
  kImageInvalid = 8,  // the carried image is missing or does not validate
  kCancelled = 9,     // the user said no, or pressed Ctrl-C
  kPortInUse = 10,    // another program holds a chosen port
};

// "ok", "failed", "usage", "no-such-port", "no-answer", "refused", "timeout",
// "verification-failed", "image-invalid", "cancelled", "port-in-use": the result's name in JSON.
const char* ExitName(EExit status);

// What the status means, for people: "the instrument refused a step of the update".
const char* ExitMeaning(EExit status);

// The status for the last text of a run that stopped. versionsRead: the instrument had
// answered the version reading before (a timeout then is one during the update).
EExit ClassifyStop(const std::string& lastText, bool versionsRead);

// The exit statuses and their meaning, one line each, for --help and the man page.
std::string ExitStatusTable();

}  // namespace Cli
