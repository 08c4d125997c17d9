#pragma once
// The kinds of end a run can have. Apart from the outcome (run_outcome.h) so that code without
// the toolkit (the terminal's exit status table) can name them.

enum class EOutcome {
  kVerified,            // the instrument runs the carried OS after the restart
  kNoAnswer,            // no reply while the versions were read
  kTimeout,             // the instrument stopped answering during the update
  kRefused,             // the instrument refused a step (erase, transfer, its flash information)
  kNotInUpdateMode,     // still in its OS after the reboot request
  kNoTransferProtocol,  // the image transfer protocol is not offered
  kVerifyFailed,        // after the restart: another version, or not the OS running
  kImageInvalid,        // the carried image is missing or does not validate
  kCancelled,           // the user stopped the run
  kDisconnected,        // the MIDI interface went away (unplugged, its system port removed)
  kInternal,            // a broken state, a message that does not fit: the tool's own fault
};
