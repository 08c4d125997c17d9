/*
 * Turns the argument strings into an SOptions with one command, or into the text of a refusal, and
 * writes the help and manual page from the same tables. The shared parser applies each option's
 * setter first, then the leftover words are matched against the command table, and last come the
 * rules that span several options. Those rules must run after the whole line is read, since an
 * option may depend on one given later. Nothing here opens a port or a file, so a refusal has no
 * side effects.
 */
#include "cli/cli_options.h"

#include <cstdlib>

#include "cli/exit_status.h"
#include "cmdline/command_line.h"
#include "cmdline/named_value.h"

namespace Cli {

namespace {

using COption = CommandLine::SOption<SOptions>;

using SCommandName = CommandLine::SNamedValue<ECommand>;  // the word and its --help text

// Parsing, usage text and manual page all loop over this table, so a new row shows up in each, in
// this order. ECommand::kNone has no row, which lets it stand for "no match" in ParseCommandLine.
constexpr SCommandName kCommands[] = {
    {ECommand::kList, "list", "the MIDI inputs and outputs, named as the \"MIDI Interfaces\" dialog names them"},
    {ECommand::kDetect, "detect",
     "finds every Trelm Drum that answers: asks for the version on each output,\n"
     "one output at a time, and listens on every input. It sends nothing but the\n"
     "control protocol's version query, never a reboot. A SysEx of this maker\n"
     "sent to another maker's instrument is ignored by that instrument, as the\n"
     "MIDI standard requires, so asking every output is safe. An input on which\n"
     "the query itself comes back is named as a MIDI loop; an input on which\n"
     "several instruments answer one query is named with all of them."},
    {ECommand::kInfo, "info", "the instrument's OS and boot versions, and the OS version this tool carries"},
    {ECommand::kUpdate, "update",
     "the whole update, as the window does it: reboot into update mode, erase,\n"
     "write, restart and verify. Ctrl-C once says what stopping means; a second\n"
     "Ctrl-C stops (the instrument stays in its update mode; the next update\n"
     "recovers it)."},
};

// Used for the option rows; UsageText gives the command rows a width of their own, 11.
constexpr size_t kHelpColumn = 15;

COption::Setter Switch(bool SOptions::*field) { return CommandLine::Switch(field); }

// A port name: named at all, and not empty.
COption::Setter Port(std::string SOptions::*name, bool SOptions::*given, const char* option) {
  // The option name is captured as a pointer, so it must outlive the table; the string literals
  // passed in do. The name and its flag are set together, so the checks in ParseCommandLine can go
  // by the flag alone.
  return [name, given, option](const std::string& value, SOptions& o, std::string& error) {
    if (value.empty()) {
      error = std::string(option) + " needs a port name";
      return false;
    }
    o.*name = value;
    o.*given = true;
    return true;
  };
}

bool ParseWait(const std::string& text, SOptions& o, std::string& error) {
  // Six digits at most keep atoi within int: the largest value is 999999. Anything else, such as
  // "", "-5" or "1000000", becomes 0 and fails the range check below, so one message covers bad
  // text and bad range.
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const int ms = digits ? std::atoi(text.c_str()) : 0;
  if (ms < kMinWaitMs || ms > kMaxWaitMs) {
    error = "--wait takes milliseconds from " + std::to_string(kMinWaitMs) + " to " + std::to_string(kMaxWaitMs);
    return false;
  }
  o.waitMs = ms;
  return true;
}

// An empty path means "no trace" to the rest of the tool, so an empty name has to be refused here.
// The file itself is opened later, by the run.
bool ParseTrace(const std::string& path, SOptions& o, std::string& error) {
  if (path.empty()) {
    error = "--trace needs a file name";
    return false;
  }
  o.tracePath = path;
  return true;
}

// Every option of the tool, in the order --help shows them.
const std::vector<COption>& Options() {
  // Built on the first call and kept, so the returned reference stays valid. The setters hold
  // member pointers, not an SOptions, so the table is independent of any one parse. The --wait
  // limits and default are spelled out in its help text and must be changed along with the
  // constants.
  static const std::vector<COption> options = {
      {"Options", "--in", "NAME", "MIDI input that leads from the instrument (letter case ignored)",
       Port(&SOptions::inName, &SOptions::hasIn, "--in")},
      {nullptr, "--out", "NAME",
       "MIDI output that leads to the instrument (letter case ignored);\n--in and --out go together",
       Port(&SOptions::outName, &SOptions::hasOut, "--out")},
      {nullptr, "--auto", nullptr,
       "use the one instrument that detect finds\n(default: the ports last chosen in the window's dialog)",
       Switch(&SOptions::autoPorts)},
      {nullptr, "--yes,-y", nullptr, "update without asking first", Switch(&SOptions::yes)},
      {nullptr, "--reinstall", nullptr, "update even when the instrument runs the OS this tool carries already",
       Switch(&SOptions::reinstall)},
      {nullptr, "--allow-older", nullptr, "update even when the instrument runs a newer OS than this tool carries",
       Switch(&SOptions::allowOlder)},
      {nullptr, "--json", nullptr,
       "one JSON object per line: every status text, progress step and the result;\n"
       "never asks, so update needs --yes; a wrong command line is a JSON result too",
       Switch(&SOptions::json)},
      {nullptr, "--wait", "MS", "how long detect listens after each query: 100 to 60000 (default 1000)", ParseWait},
      {nullptr, "--trace", "FILE",
       "write every MIDI message of info or update to FILE, one line each: time,\n"
       "direction, bytes and message name; for support",
       ParseTrace},
      {nullptr, "--version", nullptr, "the tool's version and the OS version it carries", Switch(&SOptions::version)},
      {nullptr, "--help,-h", nullptr, "this usage text", Switch(&SOptions::help)},
  };
  return options;
}

// Starts from a fresh SParsed, so options already read are dropped. That is why CCliApp::OnInit
// looks for --json in the raw arguments when a line is refused.
SParsed Refuse(const std::string& error) {
  SParsed parsed;
  parsed.error = error;
  return parsed;
}

}  // namespace

// Returns an empty string, not null, for a value without a row such as kNone: callers append the
// result to a std::string.
const char* CommandName(ECommand command) {
  const SCommandName* entry = CommandLine::FindNamed(kCommands, command);
  return entry ? entry->name : "";
}

SParsed ParseCommandLine(const std::vector<std::string>& args) {
  SParsed parsed;
  SOptions& o = parsed.options;
  // The setters write straight into o during this call; what remains in scan.words is taken as
  // commands.
  const CommandLine::SScan scan = CommandLine::Parse(Options(), args, o);
  if (!scan.ok) return Refuse(scan.error);
  for (const std::string& word : scan.words) {
    ECommand command = ECommand::kNone;
    for (const SCommandName& entry : kCommands) {
      // An exact match, letter case included: "List" is refused as unknown.
      if (word == entry.name) command = entry.value;
    }
    if (command == ECommand::kNone) return Refuse("unknown command '" + word + "'");
    // A repeated word counts too: "list list" ends here.
    if (o.command != ECommand::kNone) return Refuse("one command at a time");
    o.command = command;
  }
  // Accepted before the cross-option rules, so "--help --in X" still shows the help. The command
  // may be kNone here, so the caller must act on help and version first.
  if (o.help || o.version) {
    parsed.ok = true;
    return parsed;
  }
  if (o.command == ECommand::kNone) return Refuse("a command is needed: list, detect, info or update");
  if (o.autoPorts && (o.hasIn || o.hasOut)) return Refuse("--auto chooses the ports itself: leave out --in and --out");
  const bool usesPorts = o.command == ECommand::kInfo || o.command == ECommand::kUpdate;
  if (!usesPorts && (o.autoPorts || o.hasIn || o.hasOut))
    return Refuse(std::string("--in, --out and --auto are for info and update, not ") + CommandName(o.command));
  // One side named and the other taken from the window's settings would pair ports that were
  // never chosen together.
  if (o.hasIn && !o.hasOut) return Refuse("--in needs --out too: name the MIDI output that leads to the instrument");
  // Past this line hasIn equals hasOut: both ports are named, or neither is.
  if (o.hasOut && !o.hasIn) return Refuse("--out needs --in too: name the MIDI input that leads from the instrument");
  // The search of detect runs on ports of its own, which the trace does not see.
  if (!usesPorts && !o.tracePath.empty())
    return Refuse(std::string("--trace is for info and update, not ") + CommandName(o.command));
  // --yes and --wait have no such rule: "list --wait 500" is accepted.
  if (o.command != ECommand::kUpdate && (o.reinstall || o.allowOlder))
    return Refuse(std::string("--reinstall and --allow-older are for update, not ") + CommandName(o.command));
  // A script cannot answer a question: with --json the update must be asked for in full.
  if (o.command == ECommand::kUpdate && o.json && !o.yes) return Refuse("--json never asks: add --yes to update");
  parsed.ok = true;
  return parsed;
}

std::string UsageText() {
  std::string commands;
  for (const SCommandName& entry : kCommands)
    commands += CommandLine::HelpRow(std::string("  ") + entry.name, entry.text, 11);
  return "Usage: trelm-os-update-cli [options] list|detect|info|update\n"
         "\n"
         "Installs the OS this tool carries into a Trelm Drum over MIDI, from a terminal.\n"
         "\n"
         "Commands:\n" +
         commands + "\n" + CommandLine::OptionsHelp(Options(), kHelpColumn) + "\nExit status:\n" + ExitStatusTable();
}

// The marks are replaced one after another in the same page, so text inserted for one must not
// contain a later mark.
std::string ManPage(const std::string& pageTemplate) {
  using CommandLine::ManSentence;
  std::string commands;
  // A man macro counts only at the start of a line, so each entry has to end with a newline before
  // the next .TP.
  for (const SCommandName& entry : kCommands)
    commands += std::string(".TP\n.B ") + entry.name + "\n" + ManSentence(entry.text) + "\n";
  std::string exits;
  for (const EExit status : EveryExit())
    exits += ".TP\n.B " + std::to_string(static_cast<int>(status)) + "\n" + ManSentence(ExitMeaning(status)) + "\n";
  std::string page = pageTemplate;
  CommandLine::ReplaceMark(page, "@COMMANDS@", commands);
  CommandLine::ReplaceMark(page, "@OPTIONS@", CommandLine::OptionsManPage(Options(), false));
  CommandLine::ReplaceMark(page, "@EXIT_STATUS@", exits);
  return page;
}

}  // namespace Cli
