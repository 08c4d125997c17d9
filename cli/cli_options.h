#pragma once
// The command line of trelm-os-update-cli: one command (list, detect, info or update) and its
// options, in any order. The options are declared once, in the table in cli_options.cpp, which
// gives their parsing and their lines of --help; the manual page is held against --help by the
// test cli_man_page_matches_help.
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
