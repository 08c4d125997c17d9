#include "cli/cli_options.h"

#include <cstdlib>

#include "cli/exit_status.h"

namespace Cli {

namespace {

struct SCommandName {
  ECommand command;
  const char* name;
};

constexpr SCommandName kCommands[] = {
    {ECommand::kList, "list"},
    {ECommand::kDetect, "detect"},
    {ECommand::kInfo, "info"},
    {ECommand::kUpdate, "update"},
};

SParsed Refuse(const std::string& error) {
  SParsed parsed;
  parsed.error = error;
  return parsed;
}

bool ParseWait(const std::string& text, int& ms) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  ms = std::atoi(text.c_str());
  return ms >= kMinWaitMs && ms <= kMaxWaitMs;
}

}  // namespace

const char* CommandName(ECommand command) {
  for (const SCommandName& entry : kCommands) {
    if (entry.command == command) return entry.name;
  }
  return "";
}

SParsed ParseCommandLine(const std::vector<std::string>& args) {
  SParsed parsed;
  SOptions& o = parsed.options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasValue = true;
      }
    }
    const bool takesValue = arg == "--in" || arg == "--out" || arg == "--wait" || arg == "--trace";
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) return Refuse(arg + " needs a value");
      value = args[++i];
      hasValue = true;
      // "--in --out Y" forgot the input's name; it does not name a port "--out".
      if (value.rfind("--", 0) == 0) return Refuse(arg + " needs a value, not the option " + value);
    } else if (!takesValue && hasValue) {
      return Refuse(arg + " takes no value");
    }

    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--reinstall") {
      o.reinstall = true;
    } else if (arg == "--allow-older") {
      o.allowOlder = true;
    } else if (arg == "--in") {
      if (value.empty()) return Refuse("--in needs a port name");
      o.hasIn = true;
      o.inName = value;
    } else if (arg == "--out") {
      if (value.empty()) return Refuse("--out needs a port name");
      o.hasOut = true;
      o.outName = value;
    } else if (arg == "--wait") {
      if (!ParseWait(value, o.waitMs))
        return Refuse("--wait takes milliseconds from " + std::to_string(kMinWaitMs) + " to " +
                      std::to_string(kMaxWaitMs));
    } else if (arg == "--trace") {
      if (value.empty()) return Refuse("--trace needs a file name");
      o.tracePath = value;
    } else if (arg == "--auto") {
      o.autoPorts = true;
    } else if (arg == "--yes" || arg == "-y") {
      o.yes = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Refuse("unknown option " + arg);
    } else {
      ECommand command = ECommand::kNone;
      for (const SCommandName& entry : kCommands) {
        if (arg == entry.name) command = entry.command;
      }
      if (command == ECommand::kNone) return Refuse("unknown command '" + arg + "'");
      if (o.command != ECommand::kNone) return Refuse("one command at a time");
      o.command = command;
    }
  }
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
  if (o.hasOut && !o.hasIn) return Refuse("--out needs --in too: name the MIDI input that leads from the instrument");
  // The search of detect runs on ports of its own, which the trace does not see.
  if (!usesPorts && !o.tracePath.empty())
    return Refuse(std::string("--trace is for info and update, not ") + CommandName(o.command));
  if (o.command != ECommand::kUpdate && (o.reinstall || o.allowOlder))
    return Refuse(std::string("--reinstall and --allow-older are for update, not ") + CommandName(o.command));
  // A script cannot answer a question: with --json the update must be asked for in full.
  if (o.command == ECommand::kUpdate && o.json && !o.yes) return Refuse("--json never asks: add --yes to update");
  parsed.ok = true;
  return parsed;
}

std::string UsageText() {
  return std::string(
             "Usage: trelm-os-update-cli [options] list|detect|info|update\n"
             "\n"
             "Installs the OS this tool carries into a Trelm Drum over MIDI, from a terminal.\n"
             "\n"
             "Commands:\n"
             "  list     the MIDI inputs and outputs, named as the \"MIDI Interfaces\" dialog names them\n"
             "  detect   finds every Trelm Drum that answers: asks for the version on each output,\n"
             "           one output at a time, and listens on every input. It sends nothing but the\n"
             "           control protocol's version query, never a reboot. A SysEx of this maker\n"
             "           sent to another maker's instrument is ignored by that instrument, as the\n"
             "           MIDI standard requires, so asking every output is safe. An input on which\n"
             "           the query itself comes back is named as a MIDI loop.\n"
             "  info     the instrument's OS and boot versions, and the OS version this tool carries\n"
             "  update   the whole update, as the window does it: reboot into update mode, erase,\n"
             "           write, restart and verify. Ctrl-C once says what stopping means; a second\n"
             "           Ctrl-C stops (the instrument stays in its update mode; the next update\n"
             "           recovers it).\n"
             "\n"
             "Options:\n"
             "  --in NAME    MIDI input that leads from the instrument (letter case ignored)\n"
             "  --out NAME   MIDI output that leads to the instrument (letter case ignored);\n"
             "               --in and --out go together\n"
             "  --auto       use the one instrument that detect finds\n"
             "               (default: the ports last chosen in the window's dialog)\n"
             "  --yes, -y    update without asking first\n"
             "  --reinstall  update even when the instrument runs the OS this tool carries already\n"
             "  --allow-older  update even when the instrument runs a newer OS than this tool carries\n"
             "  --json       one JSON object per line: every status text, progress step and the result;\n"
             "               never asks, so update needs --yes; a wrong command line is a JSON result too\n"
             "  --wait MS    how long detect listens after each query (default 1000)\n"
             "  --trace FILE  write every MIDI message of info or update to FILE, one line each:\n"
             "               time, direction, bytes and message name; for support\n"
             "  --version    the tool's version and the OS version it carries\n"
             "  --help, -h   this text\n"
             "\n"
             "Exit status:\n") +
         ExitStatusTable();
}

}  // namespace Cli
