#pragma once
// The command line of trelm-os-update-cli: one command (list, detect, info or update) and its
// options, in any order. Commands and options are declared once, in the tables in
// cli_options.cpp, which give their parsing, their lines of --help and those of the manual page
// (written at build time from cli/trelm-os-update-cli.1.in).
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

// The manual page: pageTemplate with its marks @COMMANDS@, @OPTIONS@ and @EXIT_STATUS@ replaced
// by the same commands, options and exit statuses as --help, in roff.
std::string ManPage(const std::string& pageTemplate);

}  // namespace Cli
