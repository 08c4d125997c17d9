#pragma once
// The command line of trelm-os-update-cli: one command and its options, in any order.
//
//   list | detect | info | update
//   --in NAME, --out NAME   the ports, named as the "MIDI Interfaces" dialog names them (both)
//   --auto                  the one instrument that detect finds
//   --yes, -y               update without asking
//   --reinstall             update even when the instrument runs the carried OS already
//   --allow-older           update even when the instrument runs a newer OS
//   --json                  one JSON object per line; never asks, so update needs --yes
//   --wait MS               how long detect listens after each query (100 to 60000)
//   --trace FILE            every MIDI message of info or update, one line each (run/midi_trace.h)
//   --version               the tool's version and the OS it carries
//   --help, -h              the usage text
//
// Parsing is pure (no toolkit, no I/O), so that it can be tested by table.

#include <string>
#include <vector>

namespace Cli {

enum class ECommand { kNone, kList, kDetect, kInfo, kUpdate };

struct SOptions {
  ECommand command = ECommand::kNone;
  bool help = false;
  bool version = false;
  bool hasIn = false;
  bool hasOut = false;
  std::string inName;
  std::string outName;
  bool autoPorts = false;
  bool yes = false;
  bool reinstall = false;
  bool allowOlder = false;
  bool json = false;
  int waitMs = 1000;
  std::string tracePath;  // empty: no trace
};

struct SParsed {
  bool ok = false;
  SOptions options;
  std::string error;  // why the command line was refused, for the user
};

constexpr int kMinWaitMs = 100;
constexpr int kMaxWaitMs = 60000;

// args: the arguments after the program name.
SParsed ParseCommandLine(const std::vector<std::string>& args);

const char* CommandName(ECommand command);

// The --help text; names the exit statuses and says what detect sends.
std::string UsageText();

}  // namespace Cli
