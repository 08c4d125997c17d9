// What the sequencer's device and sysfs tell: why no MIDI device can be reached, and which USB
// interface, in which socket, a sound card is. Fixtures: device files with their owners and
// modes, and sysfs trees as the kernel lays them out.

#include "platform/midi/alsa/alsa_system.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/midi/layer/midi_reach.h"

namespace {

namespace fs = std::filesystem;
using Platform::Midi::Detail::ReadCardFacts;
using Platform::Midi::Detail::SequencerReach;
using Platform::Midi::Detail::SReach;
using Platform::Midi::Detail::UnreachableText;
using EState = SReach::EState;

// Checks how the program explains which MIDI devices it can reach: ReadCardFacts finds a sound
// card's serial number and USB socket in a sysfs tree, SequencerReach turns the result of opening
// the sequencer into a state, a reason and a fix, and UnreachableText joins several such results
// into one message. The first two take their root or device path as an argument, so their tests
// run on files in a temporary directory, which this base class creates before each test and
// removes after it. The message tests use constants and need no files.
class TempTree : public testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/alsa_system_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
  }
  // Removes symbolic links themselves and does not follow them, so the links made by Link need no
  // special order.
  void TearDown() override { fs::remove_all(m_root); }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(m_root + "/" + path).parent_path());
    std::ofstream(m_root + "/" + path) << text;
  }
  // The target is stored as given. Card passes an absolute path, since a relative one would be
  // resolved from the link's own directory.
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(m_root + "/" + path).parent_path());
    fs::create_directory_symlink(target, m_root + "/" + path);
  }
  std::string m_root;
};

// A USB interface's card as the kernel shows it: the card's device is the interface, below
// the USB device (bus number, device path, serial) behind a root hub.
class CardFacts : public TempTree {
protected:
  void Card(int card, const std::string& deviceDir) {
    Link("class/sound/card" + std::to_string(card) + "/device", m_root + "/" + deviceDir);
  }
  // The device path is what follows the last hyphen of the directory: ".../1-2/1-2.3" gives "2.3",
  // which with bus 1 makes the socket "1-2.3". A null serial writes no file at all, as for a
  // device that reports none.
  void UsbDevice(const std::string& dir, const char* serial) {
    Write(dir + "/busnum", "1\n");
    Write(dir + "/devpath", dir.substr(dir.rfind('-') + 1) + "\n");
    if (serial) Write(dir + "/serial", std::string(serial) + "\n");
  }
  void SetUp() override {
    // Has to run first, as everything below is built under m_root.
    TempTree::SetUp();
    const std::string hub = "devices/platform/dummy_hcd.0/usb1";
    Write(hub + "/busnum", "1\n");
    Write(hub + "/devpath", "0\n");
    UsbDevice(hub + "/1-1", "0042");
    fs::create_directories(m_root + "/" + hub + "/1-1/1-1:1.0");
    Card(1, hub + "/1-1/1-1:1.0");
    UsbDevice(hub + "/1-2", nullptr);
    // The device sits below another USB device, so the lookup must stop at the nearest one:
    // "1-2.3" is right and "1-2" would be the hub.
    UsbDevice(hub + "/1-2/1-2.3", nullptr);
    fs::create_directories(m_root + "/" + hub + "/1-2/1-2.3/1-2.3:1.1");
    Card(2, hub + "/1-2/1-2.3/1-2.3:1.1");
    // No directory above this card has a bus number, so it is not taken for USB.
    fs::create_directories(m_root + "/devices/platform/snd_virmidi.0");
    Card(3, "devices/platform/snd_virmidi.0");
  }
};

TEST_F(CardFacts, AUsbInterfaceHasItsSerialNumberAndSocket) {
  const auto facts = ReadCardFacts(m_root, 1);
  // The value is text: the leading zeros stay and the file's line end is gone.
  EXPECT_EQ(facts.serial, "0042");
  EXPECT_EQ(facts.socket, "1-1");
}

TEST_F(CardFacts, BehindAHubWithoutSerialNumberOnlyItsSocket) {
  const auto facts = ReadCardFacts(m_root, 2);
  EXPECT_EQ(facts.serial, "");
  EXPECT_EQ(facts.socket, "1-2.3");
}

TEST_F(CardFacts, AVirtualCardAndAMissingCardHaveNeither) {
  // Card 3 exists but is not on USB; 7 and -1 have no entry in the tree.
  for (int card : {3, 7, -1}) {
    const auto facts = ReadCardFacts(m_root, card);
    EXPECT_EQ(facts.serial + facts.socket, "") << "card " << card;
  }
}

class SequencerDevice : public TempTree {
protected:
  // Returns an empty path if the group may not be given away, which depends on who runs the tests;
  // callers then skip. The owner stays, as -1 leaves it unchanged. chmod sets the mode exactly,
  // whereas a mode given at creation would be cut by the umask.
  std::string Device(gid_t gid, mode_t mode) {
    const std::string path = m_root + "/seq";
    Write("seq", "");
    if (chown(path.c_str(), static_cast<uid_t>(-1), gid) != 0) return "";
    chmod(path.c_str(), mode);
    return path;
  }
};

// No file is created here: result 0 is enough for kPresent.
TEST_F(SequencerDevice, OpenedIsPresent) { EXPECT_EQ(SequencerReach(0, m_root + "/seq").state, EState::kPresent); }

TEST_F(SequencerDevice, MissingSaysSoAndHowToLoadIt) {
  // Results are negative errno values, as ALSA returns them.
  const SReach reach = SequencerReach(-ENOENT, m_root + "/seq");
  EXPECT_EQ(reach.state, EState::kAbsent);
  EXPECT_EQ(reach.why, "there is no ALSA sequencer (" + m_root + "/seq does not exist)");
  EXPECT_EQ(reach.fix, "Load the sequencer with 'sudo modprobe snd-seq'");
}

TEST_F(SequencerDevice, DeniedToAGroupNamesTheGroup) {
  // The group that a desktop's udev gives the device to, or this process's own.
  const struct group* audio = getgrnam("audio");
  const gid_t gid = audio ? audio->gr_gid : getegid();
  // Group 0 would get the advice for root instead of a group's name.
  if (gid == 0) GTEST_SKIP() << "no group other than root to give the device to";
  const std::string path = Device(gid, 0660);
  if (path.empty()) GTEST_SKIP() << "the device cannot be given to that group here";
  const SReach reach = SequencerReach(-EACCES, path);
  EXPECT_EQ(reach.state, EState::kDenied);
  EXPECT_EQ(reach.why, path + " cannot be opened (permission denied)");
  EXPECT_EQ(reach.fix, std::string("Add your user to the group '") + getgrgid(gid)->gr_name + "' and log in again");
}

TEST_F(SequencerDevice, DeniedWhereOnlyRootMayOpenItSaysSo) {
  // With 0600 the group has no access, so joining it would not help and the advice must differ
  // from the 0660 case.
  const std::string path = Device(0, 0600);
  if (path.empty()) GTEST_SKIP() << "the device cannot be given to root here";
  const SReach reach = SequencerReach(-EACCES, path);
  EXPECT_EQ(reach.state, EState::kDenied);
  // rfind from position 0 tests only how the text begins; the rest may vary.
  EXPECT_EQ(reach.fix.rfind("Only root may open it on this system", 0), 0u) << reach.fix;
}

TEST_F(SequencerDevice, AnyOtherRefusalGivesTheSystemsReason) {
  Write("seq", "");  // there, but busy
  const SReach reach = SequencerReach(-EBUSY, m_root + "/seq");
  EXPECT_EQ(reach.state, EState::kDenied);
  EXPECT_EQ(reach.why, m_root + "/seq cannot be opened (device or resource busy)");
  EXPECT_EQ(reach.fix, "");
}

const SReach kAlsaAbsent{EState::kAbsent, "there is no ALSA sequencer (/dev/snd/seq does not exist)",
                         "Load the sequencer with 'sudo modprobe snd-seq'"};
const SReach kAlsaDenied{EState::kDenied, "/dev/snd/seq cannot be opened (permission denied)",
                         "Add your user to the group 'audio' and log in again"};
const SReach kJackAbsent{EState::kAbsent, "no JACK server is running", "start a JACK server"};
const SReach kPresent{EState::kPresent, "", ""};
// Default values. In the table it adds no reason and does not count as a reachable device, but
// alone it gives no message.
const SReach kInProcess{};

struct SReachCase {
  const char* behaviour;
  std::vector<SReach> reaches;
  const char* text;
};

// One present entry empties the message, and a denied one hides the absent ones. Otherwise reasons
// are joined by "and" and fixes by ", or". The first fix gets a capital letter, so "start a JACK
// server" becomes "Start" when it stands alone but stays lower case as the second.
const SReachCase kReachCases[] = {
    {"no sequencer and no JACK server",
     {kAlsaAbsent, kJackAbsent, kInProcess},
     "No MIDI devices can be reached: there is no ALSA sequencer (/dev/snd/seq does not exist) and no JACK server is "
     "running. Load the sequencer with 'sudo modprobe snd-seq', or start a JACK server."},
    {"no permission on the sequencer and no JACK server: the permission alone",
     {kAlsaDenied, kJackAbsent},
     "No MIDI devices can be reached: /dev/snd/seq cannot be opened (permission denied). Add your user to the group "
     "'audio' and log in again."},
    {"a JACK server reaches devices though the sequencer is denied", {kAlsaDenied, kPresent}, ""},
    {"the sequencer alone is enough", {kPresent, kJackAbsent}, ""},
    {"a system without a notion of reach (in-process devices only)", {kInProcess}, ""},
    {"only JACK, absent: its fix begins the sentence",
     {kJackAbsent},
     "No MIDI devices can be reached: no JACK server is running. Start a JACK server."},
};

TEST(UnreachableText, SaysWhichAndHowToFixIt) {
  for (const SReachCase& c : kReachCases) EXPECT_EQ(UnreachableText(c.reaches), c.text) << c.behaviour;
}

}  // namespace
