// The command-line options shared by trelm-drum-sim and the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/sim_config.h"
#include "tests/sim/test_image.h"

namespace {

using Sim::CSimConfig;
using Sim::EParseResult;

// The tests feed argument lists through Parse to the simulator's option parser, then look at the
// resulting CSimConfig or at the error text. Parse puts a program name in front, as a real command
// line has, and passes pointers into its own copy of the arguments, which lives until it returns.
// A config starts with its defaults and the parser writes over them, so each table row takes a
// fresh one. Two tables cover accepted and refused options; the remaining tests cover the
// defaults, the help request and image files, which are written to a temporary folder first.
EParseResult Parse(std::vector<std::string> args, CSimConfig& config, std::string& error) {
  std::vector<const char*> argv = {"trelm-drum-sim"};
  // No null pointer ends this array, unlike the argv of main, so the parser has to go by the count
  // it is given.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return Sim::ParseSimOptions(static_cast<int>(argv.size()), argv.data(), config, error);
}

TEST(SimConfig, DefaultsAreAHealthyInstrumentWithAnOlderOS) {
  CSimConfig c;
  std::string error;
  // An empty argument list is valid and leaves the defaults in place, which the checks below pin
  // down.
  ASSERT_EQ(Parse({}, c, error), EParseResult::kOk) << error;
  EXPECT_EQ(c.startMode, Sim::EMode::kOS);
  // Versions are held in hundredths: 107 is v1.07.
  EXPECT_EQ(c.osVersion, 107);
  EXPECT_EQ(c.osBuild, 170);
  EXPECT_EQ(c.bootVersion, 100);
  EXPECT_EQ(c.bootBuild, 10);
  EXPECT_EQ(c.eraseUnit, 16384u);
  // 256 KiB, which makes 16 erase units of 16384 bytes.
  EXPECT_EQ(c.flashSize, 256u * 1024u);
  EXPECT_EQ(c.rebootDelayMs, 300u);
  EXPECT_EQ(c.eraseTimeMs, 250u);
  EXPECT_FALSE(c.noise);
  ASSERT_EQ(c.displayElements.size(), 1u);
  EXPECT_EQ(c.displayElements[0].second, 2);
  EXPECT_EQ(c.displayElements[0].third, 16);
  EXPECT_EQ(c.displayVersion, 1);
  EXPECT_TRUE(c.faults.empty());
  EXPECT_EQ(c.portName, "Trelm Drum");
}

// One accepted command line: check looks at the parsed config, and what names the row when it
// fails.
struct SGood {
  std::vector<std::string> args;
  std::function<bool(const CSimConfig&)> check;
  const char* what;
};

TEST(SimConfig, EachOptionSetsItsField) {
  // A value may follow as the next argument or after an equals sign, and a version may be written
  // as shown or in hundredths: "1.08" gives 108 and "109" gives 109.
  const std::vector<SGood> cases = {
      {{"--os-version", "1.08"}, [](const CSimConfig& c) { return c.osVersion == 108; }, "version as shown"},
      {{"--os-version=109"}, [](const CSimConfig& c) { return c.osVersion == 109; }, "version in hundredths, = form"},
      {{"--os-build", "176"}, [](const CSimConfig& c) { return c.osBuild == 176; }, "build"},
      {{"--os-address", "0x4000"}, [](const CSimConfig& c) { return c.osAddress == 0x4000; }, "hex address"},
      {{"--erase-unit", "0"},
       [](const CSimConfig& c) { return c.eraseUnit == 0; },
       "an erase unit of 0 is a fault, allowed"},
      {{"--start-mode", "update"},
       [](const CSimConfig& c) { return c.startMode == Sim::EMode::kUpdate; },
       "start mode"},
      {{"--display-elements", "none"}, [](const CSimConfig& c) { return c.displayElements.empty(); }, "no elements"},
      {{"--display-elements", "1,0,0;0,2,16"},
       [](const CSimConfig& c) { return c.displayElements.size() == 2 && c.displayElements[1].third == 16; },
       "two elements"},
      {{"--display-version", "0"}, [](const CSimConfig& c) { return c.displayVersion == 0; }, "display not offered"},
      {{"--erase-time", "5"}, [](const CSimConfig& c) { return c.eraseTimeMs == 5; }, "a short erase"},
      {{"--erase-time=0"}, [](const CSimConfig& c) { return c.eraseTimeMs == 0; }, "an erase that takes no time"},
      {{"--noise"}, [](const CSimConfig& c) { return c.noise; }, "noise along the output"},
      {{"--link", "din", "--processing-delay-us", "1500"},
       [](const CSimConfig& c) { return c.link == Sim::ELink::kDin && c.processingDelayUs == 1500; },
       "pacing"},
      {{"--no-reply", "erase:3"},
       [](const CSimConfig& c) {
         // The size is tested first, so that faults[0] is not read from an empty list. "erase:3"
         // gives nth 3; in the rows below, a missing number gives nth 1 and "all" gives 0, so 0
         // stands for every request and not for the first. A refusal without a status gets 1.
         return c.faults.size() == 1 && c.faults[0].action == Sim::EFaultAction::kNoReply &&
                c.faults[0].kind == Sim::ERequestKind::kErase && c.faults[0].nth == 3;
       },
       "no reply to the third erase"},
      {{"--nak", "xfr-end"},
       [](const CSimConfig& c) { return c.faults.size() == 1 && c.faults[0].nth == 1 && c.faults[0].status == 1; },
       "refusal of the first, status 1"},
      {{"--nak", "xfr-data:all:9"},
       [](const CSimConfig& c) { return c.faults.size() == 1 && c.faults[0].nth == 0 && c.faults[0].status == 9; },
       "every request, status 9"},
      {{"--bad-checksum", "version", "--bad-maker", "it-info:2", "--wrong-reply", "protocol"},
       [](const CSimConfig& c) {
         // Faults keep the order of the command line: index 1 is the bad maker for the second
         // it-info request, index 2 the wrong reply.
         return c.faults.size() == 3 && c.faults[1].action == Sim::EFaultAction::kBadMaker && c.faults[1].nth == 2 &&
                c.faults[2].action == Sim::EFaultAction::kWrongReply;
       },
       "faults add up"},
      {{"--ignore-reboot", "--stay-in-update-mode", "--no-it", "--display-silent", "--info-no-region"},
       [](const CSimConfig& c) {
         // The --no-it switch works the other way round from its neighbours: it clears
         // offerImageTransfer where they set their fields.
         return c.ignoreReboot && c.stayInUpdateMode && !c.offerImageTransfer && c.displaySilent && c.infoNoRegion;
       },
       "switches"},
      {{"--hang-after-reboot", "os"}, [](const CSimConfig& c) { return c.hang == Sim::EHang::kOS; }, "hang"},
      {{"--report-os", "1.09:12"},
       [](const CSimConfig& c) { return c.reportVersion == 109 && c.reportBuild == 12; },
       "reported version"},
      {{"--image-version", "1.08", "--image-build", "176"},
       [](const CSimConfig& c) { return c.declaredVersion == 108 && c.declaredBuild == 176; },
       "declared OS"},
      {{"--api", "jack", "--port-name", "Drum 2", "--exit-after-update", "--quiet"},
       [](const CSimConfig& c) {
         return c.api == Sim::EMidiApi::kJack && c.portName == "Drum 2" && c.exitAfterUpdate && c.quiet;
       },
       "front end"},
      {{"--api", "alsa", "--attach", "f_midi"},
       [](const CSimConfig& c) { return c.attachTo == "f_midi" && c.portName == "Trelm Drum"; },
       "behind an existing port"},
  };
  for (const SGood& row : cases) {
    CSimConfig c;
    std::string error;
    // A refused row ends the whole test here, because its config would mean nothing to the check;
    // a failed check below lets the later rows run.
    ASSERT_EQ(Parse(row.args, c, error), EParseResult::kOk) << row.what << ": " << error;
    EXPECT_TRUE(row.check(c)) << row.what;
  }
}

// One refused command line and a piece of the expected message, so that the wording around that
// piece may change.
struct SBad {
  std::vector<std::string> args;
  const char* errorPart;
};

TEST(SimConfig, BadOptionsAreRefusedWithAReason) {
  // Some rows sit right at a limit: 60001 is one past the longest erase time, and 0x40000 is
  // 262144, the default flash size, hence the first address beyond the flash. "1.8" is refused
  // rather than read as 1.08 or 1.80. A fault must also suit its request: a reboot gets no reply
  // that could be withheld, and a version reply has no status to refuse with. An option's name is
  // not taken as the value of the option before it.
  const std::vector<SBad> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"stray"}, "unexpected argument"},
      {{"--os-build"}, "--os-build needs a value (N)"},
      {{"--os-build", "70000"}, "not a number"},
      {{"--erase-time", "60001"}, "not a number from 0 to 60000"},
      {{"--os-version", "1.8"}, "not a version"},
      {{"--quiet=1"}, "takes no value"},
      {{"--port-name", "--quiet"}, "--port-name needs a value, not the option --quiet"},
      {{"--port-name="}, "--port-name: the port name is empty"},
      {{"--attach="}, "--attach: the port name is empty"},
      {{"--no-reply", "reboot"}, "gets no reply"},
      {{"--no-reply", "ui-text"}, "gets no reply"},
      {{"--nak", "version"}, "carries no status"},
      {{"--nak", "erase:1:0"}, "non-zero status"},
      {{"--nak", "ui-begin:1:200"}, "from 1 to 127"},
      {{"--no-reply", "erase:x"}, "not a request number"},
      {{"--no-reply", "wipe"}, "unknown request kind"},
      {{"--no-reply", "erase:1:2"}, "expected KIND[:N]"},
      {{"--display-elements", "0,2"}, "FIRST,SECOND,THIRD"},
      {{"--display-elements", "0,200,1"}, "0..127"},
      {{"--flash-size", "0"}, "--flash-size"},
      {{"--os-address", "0x40000"}, "outside the flash"},
      {{"--image-version", "108"}, "go together"},
      {{"--report-os", "108"}, "VERSION:BUILD"},
      {{"--api", "coreaudio"}, "alsa or jack"},
      {{"--install-image", "/nonexistent/image.bin"}, "cannot be read"},
  };
  for (const SBad& row : cases) {
    CSimConfig c;
    std::string error;
    EXPECT_EQ(Parse(row.args, c, error), EParseResult::kError) << row.args[0];
    // The reason is checked as well as the result, so a row refused for some other cause does not
    // pass.
    EXPECT_NE(error.find(row.errorPart), std::string::npos) << row.args[0] << ": " << error;
  }
}

TEST(SimConfig, HelpIsAskedForAndListsEveryFault) {
  CSimConfig c;
  std::string error;
  // Help has a result of its own, apart from success and error, and a valid option ahead of it
  // does not hide it.
  EXPECT_EQ(Parse({"--os-build", "1", "--help"}, c, error), EParseResult::kHelp);
  const std::string usage = Sim::SimUsage("trelm-drum-sim");
  for (const char* option :
       {"--no-reply", "--nak", "--bad-checksum", "--bad-maker", "--wrong-reply", "--ignore-reboot",
        "--hang-after-reboot", "--no-it", "--display-version", "--display-silent", "--erase-unit", "--info-no-region",
        "--report-os", "--link", "--expect-image", "--api", "--port-name", "--attach"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(SimConfig, ImageFilesAreReadAndChecked) {
  const std::string good = ::testing::TempDir() + "sim_config_good.bin";
  const std::string bad = ::testing::TempDir() + "sim_config_bad.bin";
  {
    const std::vector<uint8_t> image = SimTest::MakeImage(SimTest::SampleSections());
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the parser opens them.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    // The first 1000 bytes hold the whole 80-byte header but only 920 of the first section's 94456
    // bytes, so the header reads well and the section does not fit.
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 1000);
  }
  CSimConfig c;
  std::string error;
  ASSERT_EQ(Parse({"--expect-image", good}, c, error), EParseResult::kOk) << error;
  ASSERT_EQ(c.expectImage.GetSections().size(), 2u);
  EXPECT_EQ(c.expectImage.GetSections()[0].address, 0x8000u);
  // Sections lie one after another behind the header: 80 + 94456 puts the second at offset 94536
  // of the file.
  EXPECT_EQ(c.expectImage.GetSections()[1].offset, 80u + 94456u);

  CSimConfig d;
  EXPECT_EQ(Parse({"--install-image", bad}, d, error), EParseResult::kError);
  EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;

  CSimConfig small;
  // The flash is cut to 65536 bytes. The OS address 0x1000 still lies inside it, but the image's
  // first section starts at 32768 and is 94456 bytes long, so it would end at 127224. The same
  // file was accepted above, as an image to expect with the default flash.
  EXPECT_EQ(Parse({"--flash-size", "0x10000", "--os-address", "0x1000", "--install-image", good}, small, error),
            EParseResult::kError);
  EXPECT_NE(error.find("outside the flash"), std::string::npos) << error;
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

}  // namespace
