// The command line of trelm-os-update-cli, by table: what is accepted and what each accepted
// line means, and what is refused with which reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace {

using Cli::ECommand;

// Passes argument lists to Cli::ParseCommandLine, without a program name in front, and checks
// either the options it fills in or the reason it gives for refusing. Two tables hold most of the
// cases, each walked by one test, and smaller tests cover help, version, the version-policy flags
// and the usage text. Table rows are filled by position, so a field inserted into a row type
// shifts the values after it in each row.
struct SAccepted {
  std::vector<std::string> args;
  ECommand command;
  // These tell an option that was given from one left out, for which the expected name is just an
  // empty string.
  bool hasIn, hasOut;
  const char* in;
  const char* out;
  bool autoPorts, yes, json;
  // Rows without --wait expect the default of 1000.
  int waitMs;
};

// Options may stand before or after the command, and a value may follow as its own argument or
// after "=". A lone "-" counts as a port name, and "x=y" passed as a separate argument stays
// whole.
const SAccepted kAccepted[] = {
    {{"list"}, ECommand::kList, false, false, "", "", false, false, false, 1000},
    {{"detect", "--wait", "250"}, ECommand::kDetect, false, false, "", "", false, false, false, 250},
    {{"--wait=60000", "detect", "--json"}, ECommand::kDetect, false, false, "", "", false, false, true, 60000},
    {{"info", "--auto"}, ECommand::kInfo, false, false, "", "", true, false, false, 1000},
    {{"update", "--in", "Trelm Drum", "--out", "USB MIDI 1"},
     ECommand::kUpdate,
     true,
     true,
     "Trelm Drum",
     "USB MIDI 1",
     false,
     false,
     false,
     1000},
    {{"--in=Synth:Port A", "update", "-y", "--out=-"},
     ECommand::kUpdate,
     true,
     true,
     "Synth:Port A",
     "-",
     false,
     true,
     false,
     1000},
    {{"--yes", "--json", "update", "--out", "x=y", "--in", "x"},
     ECommand::kUpdate,
     true,
     true,
     "x",
     "x=y",
     false,
     true,
     true,
     1000},
    {{"update"}, ECommand::kUpdate, false, false, "", "", false, false, false, 1000},
    // A repeated option: the last one counts.
    {{"info", "--in", "A", "--out", "B", "--in", "C"},
     ECommand::kInfo,
     true,
     true,
     "C",
     "B",
     false,
     false,
     false,
     1000},
    {{"-y", "update", "--auto"}, ECommand::kUpdate, false, false, "", "", true, true, false, 1000},
};

TEST(CliOptions, AcceptedLinesMeanWhatTheySay) {
  for (const SAccepted& c : kAccepted) {
    // front() needs at least one argument, so a row with an empty list cannot go into this table.
    SCOPED_TRACE(c.args.front());
    const Cli::SParsed p = Cli::ParseCommandLine(c.args);
    // A refused row ends the whole test here, since its options would mean nothing; the checks
    // below let the loop go on.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.command, c.command);
    EXPECT_EQ(p.options.hasIn, c.hasIn);
    EXPECT_EQ(p.options.hasOut, c.hasOut);
    EXPECT_EQ(p.options.inName, c.in);
    EXPECT_EQ(p.options.outName, c.out);
    EXPECT_EQ(p.options.autoPorts, c.autoPorts);
    EXPECT_EQ(p.options.yes, c.yes);
    EXPECT_EQ(p.options.json, c.json);
    EXPECT_EQ(p.options.waitMs, c.waitMs);
    EXPECT_FALSE(p.options.help);
  }
}

TEST(CliOptions, HelpNeedsNoCommandAndWinsOverMissingOnes) {
  // The first list names its type because the loop deduces its element type from it; bare braces
  // give it nothing to deduce from.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"update", "--help"}}) {
    const Cli::SParsed p = Cli::ParseCommandLine(args);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.options.help);
  }
}

struct SRefused {
  std::vector<std::string> args;
  // Only a part of the message, so the wording around it may change.
  const char* reasonContains;
};

// The waits 99 and 60001 lie just outside the limits, and "1e3" must not pass as 1. "-5" is judged
// as a number, whereas "--out" after "--in" is recognised as an option and not taken as a port
// name.
const SRefused kRefused[] = {
    {{}, "a command is needed"},
    {{"--json"}, "a command is needed"},
    {{"frobnicate"}, "unknown command 'frobnicate'"},
    {{"list", "detect"}, "one command at a time"},
    {{"update", "--bogus"}, "unknown option --bogus"},
    {{"update", "--in"}, "--in needs a value"},
    {{"update", "--in="}, "--in needs a port name"},
    {{"update", "--in=", "--out", "Y"}, "--in needs a port name"},
    {{"update", "--bogus=1"}, "unknown option --bogus"},
    {{"update", "--wait"}, "--wait needs a value (MS)"},
    {{"update", "--out", ""}, "--out needs a port name"},
    {{"update", "--yes=1"}, "--yes takes no value"},
    {{"update", "--auto", "--in", "X"}, "--auto chooses the ports itself"},
    {{"detect", "--wait", "99"}, "--wait takes milliseconds from 100 to 60000"},
    {{"detect", "--wait", "60001"}, "--wait takes milliseconds"},
    {{"detect", "--wait", "1e3"}, "--wait takes milliseconds"},
    {{"detect", "--wait", "-5"}, "--wait takes milliseconds"},
    {{"detect", "--in", "X"}, "not detect"},
    {{"list", "--auto"}, "not list"},
    {{"update", "--in", "X"}, "--in needs --out too"},
    {{"info", "--out", "Y"}, "--out needs --in too"},
    {{"update", "--in", "--out", "Y"}, "--in needs a value, not the option --out"},
    {{"update", "--in", "X", "--out", "--yes"}, "--out needs a value, not the option --yes"},
    {{"update", "--json", "--auto"}, "--json never asks: add --yes"},
    {{"info", "--reinstall"}, "not info"},
    {{"detect", "--allow-older"}, "not detect"},
};

TEST(CliOptions, VersionNeedsNoCommand) {
  const Cli::SParsed p = Cli::ParseCommandLine({"--version"});
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.options.version);
}

TEST(CliOptions, VersionPolicyFlagsAreTheUpdates) {
  // The same two flags are refused for info and detect in the table above.
  const Cli::SParsed p = Cli::ParseCommandLine({"update", "--auto", "--reinstall", "--allow-older"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.options.reinstall);
  EXPECT_TRUE(p.options.allowOlder);
}

TEST(CliOptions, RefusedLinesSayWhy) {
  for (const SRefused& c : kRefused) {
    const Cli::SParsed p = Cli::ParseCommandLine(c.args);
    // The first row has no arguments, and back() on an empty vector is undefined.
    EXPECT_FALSE(p.ok) << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_NE(p.error.find(c.reasonContains), std::string::npos) << p.error;
  }
}

TEST(CliOptions, UsageSaysWhatDetectSendsAndListsEveryExitStatus) {
  const std::string usage = Cli::UsageText();
  // The match includes the line break and the indent, so rewrapping the usage text fails this
  // test.
  EXPECT_NE(usage.find("nothing but the\n           control protocol's version query"), std::string::npos);
  EXPECT_NE(usage.find("ignored by that instrument, as the\n           MIDI standard requires"), std::string::npos);
  // The number must start an indented line and be followed by two spaces, so 1 is not found inside
  // 10 or 11.
  for (int status : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
    EXPECT_NE(usage.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
}

}  // namespace
