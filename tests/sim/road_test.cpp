// The road of one update, as the tool walks it, against the simulated instrument.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_core.h"
#include "tests/sim/scripted_tool.h"
#include "tests/sim/test_image.h"

namespace {

using SimTest::CScriptedTool;
using SimTest::Frame;
using SimTest::SReply;

using SimTest::SampleImage;

using Road = SimTest::CCoreFixture;

// The counts follow from the sample image. The OS section has 94,456 bytes: 954 full blocks of 99
// bytes make 94,446, and a last block of 10 bytes makes it 955. The TP section has 14,960 bytes:
// 151 full blocks and one of 11, so 152. With an erase unit of 16,384 bytes the OS needs 6 blocks
// and the TP 1. Other section sizes in the sample need other numbers here.
TEST_F(Road, AWholeUpdateLeavesTheImageInFlashAndTheNewOSRunning) {
  Start();
  const Sim::CSimImage image = SampleImage();
  const SimTest::SRoadResult r = tool->RunUpdate(image);
  ASSERT_EQ(r.outcome, "ok");
  EXPECT_EQ(r.osVersion, 107);  // before: the older OS
  EXPECT_EQ(r.osBuild, 170);
  EXPECT_EQ(r.bootVersion, 100);
  EXPECT_EQ(r.bootBuild, 10);
  EXPECT_TRUE(r.rebootedIntoUpdate);
  EXPECT_TRUE(r.usedDisplay);
  EXPECT_EQ(r.erases, 6 + 1);  // blocks 2..7 for the OS, block 1 for the TP
  EXPECT_EQ(r.dataBlocks, 955 + 152);
  EXPECT_EQ(r.finalVersion, 108);
  EXPECT_EQ(r.finalBuild, 176);

  // The flash holds every section byte for byte.
  for (const Sim::CSimImage::SSection& s : image.GetSections())
    EXPECT_EQ(std::memcmp(core->GetFlash().GetData() + s.address, image.GetSectionData(s), s.size), 0) << s.address;
  EXPECT_TRUE(core->CompareWithImage(image).match) << core->CompareWithImage(image).text;
  EXPECT_EQ(core->GetMode(), Sim::EMode::kOS);
  EXPECT_TRUE(core->IsUpdateCycleDone());

  const Sim::SSimStats& s = core->GetStats();
  EXPECT_EQ(s.sectionsOk, 2u);
  EXPECT_EQ(s.sectionsBadChecksum, 0u);
  EXPECT_EQ(s.flashBytesWritten, 94456u + 14960u);
  EXPECT_EQ(s.erases, 7u);
  EXPECT_EQ(s.reboots, 2u);
  // The three counters are unsigned, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(s.framesRejected + s.framesIgnored + s.framesDroppedRebooting, 0u);
  EXPECT_EQ(core->GetRequestCount(Sim::ERequestKind::kXfrData), 1107u);

  // The display was taken over, shown texts and progress, and handed back.
  const Sim::CSimDisplay& d = core->GetDisplay();
  EXPECT_FALSE(d.IsTaken());
  EXPECT_EQ(d.GetText(0), "Receiving...    ");
  // RunUpdate sends sent * 70 / size + 30 after each block, which reaches 100 with the last block
  // of a section.
  EXPECT_EQ(d.GetProgress(0), 100);
  ASSERT_FALSE(d.GetHistory().empty());
  EXPECT_EQ(d.GetHistory().front().type, Sim::CSimDisplay::SEvent::EType::kBegin);
  // Index 1, because RunUpdate takes the display over first, then sends this text, and only then
  // the first progress value.
  EXPECT_EQ(d.GetHistory()[1].text, "Erasing...      ");
  EXPECT_EQ(d.GetHistory().back().type, Sim::CSimDisplay::SEvent::EType::kEnd);

  // One line per request and per change of mode.
  EXPECT_TRUE(Logged("mode: rebooting into update mode, silent for 300 ms"));
  EXPECT_TRUE(Logged("mode: update mode runs, boot code v1.00 build 10"));
  EXPECT_TRUE(Logged("mode: OS v1.08 build 176 runs (descriptor at 0x8000)"));
  EXPECT_TRUE(Logged("it CReqXfrEnd checksum"));
  EXPECT_GE(log.size(), 1107u + 7u);
}

// The first CQryVersion already reports 4 here, so RunUpdate skips its CReqReboot.
TEST_F(Road, AnInstrumentLeftInUpdateModeNeedsNoReboot) {
  Sim::CSimConfig config;
  config.startMode = Sim::EMode::kUpdate;
  Start(config);
  const SimTest::SRoadResult r = tool->RunUpdate(SampleImage());
  EXPECT_EQ(r.outcome, "ok");
  EXPECT_FALSE(r.rebootedIntoUpdate);
  EXPECT_EQ(r.osVersion, 107);  // the boot code still reads the OS's descriptor from flash
}

// The default reboot takes 300 ms, and the test looks at both sides of its end: 1 us before it and
// exactly on it. Start sets the clock to 1,000,000 us and an exchange without a reply does not
// move it, so the end stands at 1,300,000 us.
TEST_F(Road, RequestsDuringARebootAreDroppedAndTheNewModeAnswersAfterTheDelay) {
  Start();
  SimTest::CToolSide& t = tool->Tool();
  EXPECT_TRUE(tool->Exchange(t.ReqReboot(4)).empty());
  EXPECT_TRUE(core->IsRebooting());
  EXPECT_EQ(core->GetNextEventUs(), clock.NowUs() + 300000);

  clock.Advance(299999);
  EXPECT_TRUE(tool->Exchange(t.QryVersion()).empty()) << "still rebooting";
  EXPECT_EQ(core->GetStats().framesDroppedRebooting, 1u);

  clock.Advance(1);
  // Poll lets the core act on the passed time without any input, so the new mode can be read
  // before a frame is fed.
  core->Poll();
  EXPECT_FALSE(core->IsRebooting());
  EXPECT_EQ(core->GetMode(), Sim::EMode::kUpdate);
  SReply reply;
  ASSERT_EQ(tool->Ask(t.QryVersion(), "CQryVersion", 7, 1, reply), "");
  EXPECT_EQ(reply.running, 4);
  EXPECT_EQ(reply.version, 100);
  EXPECT_EQ(reply.build, 10);
  EXPECT_EQ(core->GetNextEventUs(), -1);
}

// In reply.protocolVersion, -1 stands for a protocol that is not offered, while 0 is a version
// like any other. Protocol 7 reports version 0 in both modes, so a check for an offered protocol
// must compare with < 0, as RunUpdate does for image transfer.
TEST_F(Road, TheOSOffersOnlyTheControlProtocolAndTheUpdateModeAllThree) {
  Start();
  SimTest::CToolSide& t = tool->Tool();
  SReply reply;
  ASSERT_EQ(tool->Ask(t.QryProtocol(), "CQryProtocol", 7, 3, reply), "");
  EXPECT_EQ(reply.protocolVersion[7], 0);
  EXPECT_EQ(reply.protocolVersion[2], -1);
  EXPECT_EQ(reply.protocolVersion[6], -1);
  // The OS does not answer image transfer or display requests at all.
  EXPECT_TRUE(tool->Exchange(t.ItQryInfo()).empty());
  EXPECT_TRUE(tool->Exchange(t.UiQryInfo()).empty());
  EXPECT_TRUE(Logged("ignored it CQryInfo: the OS does not speak image transfer"));

  tool->Exchange(t.ReqReboot(4));
  // 500 ms is longer than the 300 ms reboot, so the next query finds update mode running; feeding
  // it is enough, no Poll is needed.
  clock.Advance(500000);
  ASSERT_EQ(tool->Ask(t.QryProtocol(), "CQryProtocol", 7, 3, reply), "");
  EXPECT_EQ(reply.protocolVersion[2], 1);
  EXPECT_EQ(reply.protocolVersion[6], 1);
  EXPECT_EQ(reply.protocolVersion[7], 0);
  ASSERT_EQ(tool->Ask(t.ItQryInfo(), "it CQryInfo", 2, 1, reply), "");
  EXPECT_EQ(reply.infoCount, 1);
  EXPECT_EQ(reply.infoWord1, 0u);
  // 262,144 bytes of flash with an erase unit of 16,384 bytes (the next word) give 16 erase
  // blocks, numbered 0 to 15. RunUpdate divides addresses by that unit to get block numbers.
  EXPECT_EQ(reply.infoWord2, 262144u);
  EXPECT_EQ(reply.infoWord3, 16384u);
  ASSERT_EQ(tool->Ask(t.UiQryInfo(), "ui CQryInfo", 6, 5, reply), "");
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.uiCount, 1);
  EXPECT_EQ(reply.uiFirst, 0);
  EXPECT_EQ(reply.uiSecond, 2);
  EXPECT_EQ(reply.uiThird, 16);
}

// Erasing comes first, so the old OS is gone before the new one is complete. Of the new OS, 100
// blocks of 99 bytes arrive, 9,900 of 94,456. They include the 16-byte descriptor at the start of
// the section, so the boot code finds a magic and a length, but the CRC-32 over the content, most
// of it still erased, does not match.
TEST_F(Road, AnInterruptedTransferLeavesNoOSToBootSoTheInstrumentStaysInUpdateMode) {
  Start();
  SimTest::CToolSide& t = tool->Tool();
  const Sim::CSimImage image = SampleImage();
  const Sim::CSimImage::SSection& os = *image.FindType(0);
  tool->Exchange(t.ReqReboot(4));
  clock.Advance(500000);
  SReply reply;
  for (uint32_t block = 2; block <= 7; ++block) ASSERT_EQ(tool->Ask(t.ReqErase(block), "erase", 2, 9, reply), "");
  ASSERT_EQ(tool->Ask(t.ReqXfrBegin(os.address, os.size), "begin", 2, 3, reply), "");
  for (uint32_t sent = 0; sent < 99 * 100; sent += 99)
    ASSERT_EQ(tool->Ask(t.ReqXfrData(image.GetSectionData(os) + sent, 99), "data", 2, 5, reply), "");

  // The cable is pulled; later the instrument is told to restart into its OS.
  tool->Exchange(t.ReqReboot(0));
  clock.Advance(500000);
  ASSERT_EQ(tool->Ask(t.QryVersion(), "CQryVersion", 7, 1, reply), "");
  EXPECT_EQ(reply.running, 4);
  EXPECT_TRUE(Logged("no valid OS in flash: CRC-32 mismatch at 0x8000"));
  ASSERT_EQ(tool->Ask(t.QryVersionSpec(0), "CQryVersionSpec", 7, 7, reply), "");
  // Asked for target 0, the reply names target 3 instead; RunUpdate records this as version and
  // build 0xFFFF.
  EXPECT_EQ(reply.target, 3) << "the boot code cannot tell an OS version";

  // The next run of the tool finds it in update mode and completes the update.
  EXPECT_EQ(tool->RunUpdate(image).outcome, "ok");
  EXPECT_EQ(core->GetMode(), Sim::EMode::kOS);
}

TEST_F(Road, ACorruptedOSInFlashDoesNotBoot) {
  Start();
  const Sim::CSimImage image = SampleImage();
  std::vector<uint8_t> bytes = image.GetBytes();
  // The OS section starts at offset 80, right behind the container's header, so this is byte 5,000
  // of the section. Parse still accepts the image, since it does not check the CRC-32 of a
  // section.
  bytes[80 + 5000] ^= 0x01;  // inside the OS section, after its descriptor
  Sim::CSimImage corrupted;
  std::string error;
  ASSERT_TRUE(corrupted.Parse(bytes, error));
  // The section checksum matches what was sent, so the transfer succeeds; the boot code's
  // CRC-32 check finds the damage.
  EXPECT_EQ(tool->RunUpdate(corrupted).outcome, "running 4 after the restart into the OS");
  EXPECT_TRUE(Logged("no valid OS in flash: CRC-32 mismatch at 0x8000"));
}

// Three runs with the same image, whose OS section carries no descriptor. It boots only with a
// declared version or with an expected image that has the same OS section. Start builds a new core
// and tool each time but does not clear the log, so each run looks for a text of its own.
TEST_F(Road, AnOSWithoutDescriptorBootsAsDeclared) {
  std::vector<SimTest::STestSection> sections = SimTest::SampleSections();
  sections[0].magic = nullptr;
  Sim::CSimImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(SimTest::MakeImage(sections), error));

  Sim::CSimConfig undeclared;
  Start(undeclared);
  EXPECT_EQ(tool->RunUpdate(image).outcome, "running 4 after the restart into the OS");

  Sim::CSimConfig declared;
  // These must equal the version and build in the image header, because RunUpdate compares what
  // the OS reports with that header at its end.
  declared.declaredVersion = 108;
  declared.declaredBuild = 176;
  Start(declared);
  EXPECT_EQ(tool->RunUpdate(image).outcome, "ok");
  EXPECT_TRUE(Logged("declared by --image-version/--image-build"));

  Sim::CSimConfig expected;
  expected.expectImage = image;
  Start(expected);
  EXPECT_EQ(tool->RunUpdate(image).outcome, "ok");
  EXPECT_TRUE(Logged("equal to the OS section of --expect-image"));
}

TEST_F(Road, TheReportedVersionComesFromTheFlashNotFromTheImageHeader) {
  // An image whose OS section carries another version than its header claims.
  std::vector<SimTest::STestSection> sections = SimTest::SampleSections();
  // Only the descriptor changes; the container's header keeps v1.08 build 176. The OS still boots,
  // so RunUpdate gets as far as its last comparison and stops there.
  sections[0].descriptorVersion = 107;
  sections[0].descriptorBuild = 171;
  Sim::CSimImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(SimTest::MakeImage(sections), error));
  Start();
  EXPECT_EQ(tool->RunUpdate(image).outcome, "version after the update v1.07 build 171, image v1.08 build 176");
}

TEST_F(Road, TheInstrumentRefusesWhatItCannotCarryOut) {
  Start();
  SimTest::CToolSide& t = tool->Tool();
  tool->Exchange(t.ReqReboot(4));
  clock.Advance(500000);
  const uint8_t block[99] = {1, 2, 3};
  SReply reply;
  struct SStep {
    Frame request;
    int msgId;
    int status;
    const char* name;
  };
  // The steps run in order against one core, so moving or removing one can change the status of
  // later ones. The flash ends at 0x40000: 0x3F000 + 0x2000 = 0x41000 runs past it, and erase
  // block 16 would start there. The transfer of 150 bytes takes one block of 99; a second would
  // make 198 and gets status 4. The transfer stays open after that, so the next end gets 6 and not
  // 3.
  const std::vector<SStep> steps = {
      {t.ReqXfrData(block, 99), 5, 3, "data without a transfer"},
      {t.ReqXfrEnd(0), 7, 3, "end without a transfer"},
      {t.ReqXfrBegin(0x3F000, 0x2000), 3, 2, "a section past the end of the flash"},
      {t.ReqXfrBegin(0x8000, 0), 3, 2, "a section of size 0"},
      {t.ReqErase(16), 9, 2, "an erase block past the end of the flash"},
      {t.ReqXfrBegin(0x8000, 150), 3, 0, "a section onto the old OS, not erased"},
      {t.ReqXfrData(block, 99), 5, 0, "data onto flash not erased: taken, and comes out wrong"},
      {t.ReqErase(2), 9, 0, "erasing block 2"},
      {t.ReqXfrBegin(0x8000, 150), 3, 0, "the section again"},
      {t.ReqXfrData(block, 99), 5, 0, "data onto erased flash"},
      {t.ReqXfrData(block, 99), 5, 4, "data past the announced size"},
      {t.ReqXfrEnd(0), 7, 6, "end before all bytes arrived"},
      {t.ReqXfrBegin(0x8000 + 200, 99), 3, 0, "a fresh section"},
      {t.ReqXfrData(block, 99), 5, 0, "its data"},
      {t.ReqXfrEnd(7), 7, 7, "a checksum that does not match (1+2+3 = 6)"},
      {t.ReqXfrBegin(0x8000 + 300, 99), 3, 0, "another section"},
      {t.ReqXfrData(block, 99), 5, 0, "its data"},
      {t.ReqXfrEnd(6), 7, 0, "its matching checksum"},
  };
  for (const SStep& step : steps) {
    // A refused request is still acknowledged, with the refusal in its status, so Ask must succeed
    // for each step.
    ASSERT_EQ(tool->Ask(step.request, step.name, 2, step.msgId, reply), "") << step.name;
    EXPECT_EQ(reply.status, step.status) << step.name;
  }
  EXPECT_EQ(core->GetStats().sectionsOk, 1u);
  EXPECT_EQ(core->GetStats().sectionsBadChecksum, 1u);
  EXPECT_EQ(core->GetStats().sectionsIncomplete, 2u);  // abandoned by a new begin, ended early
  EXPECT_EQ(core->GetFlash().GetData()[0x8000 + 300], 1);
  // The section was 99 bytes long and filled offsets 300 to 398. Offset 399 is the first byte
  // after it and must still be erased.
  EXPECT_EQ(core->GetFlash().GetData()[0x8000 + 399], 0xFF);
}

TEST_F(Road, GarbageAndDamagedFramesAreDroppedWithoutAnAnswer) {
  Start();
  SimTest::CToolSide& t = tool->Tool();
  Frame badChecksum = t.QryVersion();
  // Flipping bit 0 keeps the byte below 0x80, so the frame still reads as one SysEx message and
  // fails only on its checksum.
  badChecksum[7] ^= 0x01;
  Frame otherMaker = t.QryVersion();
  otherMaker[1] = 0x41;
  const Frame tooShort = {0xF0, 0x7D, 0x7F, 0xF7};
  // A note on and a note off, without a 0xF0: no frame starts, so these 6 bytes count as garbage.
  // The other three inputs are complete frames and count as rejected.
  const Frame noise = {0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00};
  for (const Frame& f : {badChecksum, otherMaker, tooShort, noise}) EXPECT_TRUE(tool->Exchange(f).empty());
  EXPECT_EQ(core->GetStats().framesRejected, 3u);
  EXPECT_EQ(core->GetStats().garbageBytes, 6u);
  EXPECT_TRUE(Logged("Message CRC error"));
  EXPECT_TRUE(Logged("Not a Morvek MIDI Message"));
  // A well-formed query is still answered.
  EXPECT_EQ(tool->Exchange(t.QryVersion()).size(), 1u);
}

TEST_F(Road, TheSummaryReportsTrafficChecksumsAndTheImageComparison) {
  Sim::CSimConfig config;
  config.expectImage = SampleImage();
  config.expectImagePath = "sample.bin";
  Start(config);
  const std::string before = core->GetSummary();
  EXPECT_NE(before.find("now: OS v1.07 build 170 runs"), std::string::npos) << before;
  EXPECT_NE(before.find("flashed OS against sample.bin: differs: section of type 0 at 0x8000 differs from byte"),
            std::string::npos)
      << before;
  ASSERT_EQ(tool->RunUpdate(config.expectImage).outcome, "ok");
  const std::string after = core->GetSummary();
  EXPECT_NE(after.find("checksums: 2 sections matched, 0 did not, 0 ended incomplete"), std::string::npos) << after;
  // 94,456 + 14,960 bytes; the 80-byte header of the container is not written to flash.
  EXPECT_NE(after.find("109416 bytes written"), std::string::npos) << after;
  EXPECT_NE(after.find("flashed OS against sample.bin: matches (2 sections, 109416 bytes)"), std::string::npos)
      << after;
  EXPECT_NE(after.find("OS in flash: v1.08 build 176"), std::string::npos) << after;
}

}  // namespace
