// Names of devices that share a product name, and how a saved name finds its device again:
// fixtures of sequencer port lists as a user's machine has them.

#include "platform/midi/layer/distinct_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/midi/midi_test_support.h"

namespace {

using Platform::Midi::Detail::ESavedMatch;
using Platform::Midi::Detail::MakeDistinctNames;
using Platform::Midi::Detail::MatchSavedName;
using Platform::Midi::Detail::SDeviceFacts;
using Platform::Midi::Detail::SListedDevice;

// Builds the facts of one device for a table row; a fact the row leaves out is stored as an empty
// string.
SDeviceFacts F(const std::string& plain, const char* serial = "", const char* socket = "", const char* former = "") {
  SDeviceFacts facts;
  facts.plainName = plain;
  facts.serial = serial;
  facts.socket = socket;
  // The VirMIDI row of kSavedCases depends on this one: its saved name equals the former name and
  // not the plain name.
  facts.formerName = former;
  return facts;
}

// These constants, and k31 below, are built at run time in the order they are written and copied
// into the tables, so they must stay above them.
const SDeviceFacts kThrough = F("Midi Through Port-0");
const SDeviceFacts kVirtual = F("Synth:Port A");
// Every drum gets the same plain name, so two in one list always clash and only serial number or
// socket can set them apart.
SDeviceFacts Drum(const char* serial, const char* socket) { return F("Trelm Drum MIDI 1", serial, socket); }

struct SNamesCase {
  const char* behaviour;
  std::vector<SDeviceFacts> devices;
  std::vector<std::string> names;
};

void PrintTo(const SNamesCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

// Fills the length limit exactly, so adding any tag forces the name to be shortened.
const std::string k31 = "Morvek Trelm Drum Interface MI1";  // 31 bytes

// The rows fix an order of preference for names that clash: serial number, then USB socket, then a
// number by position. A serial number counts only if its last eight characters differ from the
// other's. Numbering skips a name already taken: beside a device plainly called Trelm Drum #1, the
// two called Trelm Drum become #2 and #3.
const SNamesCase kNamesCases[] = {
    {"a device alone keeps its plain name, next to Midi Through and a virtual port",
     {kThrough, Drum("0042", "1-1"), kVirtual},
     {"Midi Through Port-0", "Trelm Drum MIDI 1", "Synth:Port A"}},
    {"two interfaces of one product are told apart by serial number",
     {kThrough, Drum("0042", "1-1"), Drum("0043", "1-2")},
     {"Midi Through Port-0", "Trelm Drum MIDI 1 (SN 0042)", "Trelm Drum MIDI 1 (SN 0043)"}},
    {"without serial numbers by USB socket",
     {Drum("", "1-1"), Drum("", "1-2.3")},
     {"Trelm Drum MIDI 1 (USB 1-1)", "Trelm Drum MIDI 1 (USB 1-2.3)"}},
    {"one serial number shared by both counts as none",
     {Drum("ABC", "1-1"), Drum("ABC", "1-2")},
     {"Trelm Drum MIDI 1 (USB 1-1)", "Trelm Drum MIDI 1 (USB 1-2)"}},
    {"each takes what sets it apart: a serial number here, a socket there",
     {Drum("0042", "1-1"), Drum("", "1-2")},
     {"Trelm Drum MIDI 1 (SN 0042)", "Trelm Drum MIDI 1 (USB 1-2)"}},
    {"two programs' virtual ports of one name are numbered in system order",
     {kVirtual, F("Trelm Drum"), F("Trelm Drum")},
     {"Synth:Port A", "Trelm Drum #1", "Trelm Drum #2"}},
    {"names that differ only in letter case are told apart too",
     {F("Trelm Drum"), F("TRELM DRUM")},
     {"Trelm Drum #1", "TRELM DRUM #2"}},
    {"a long serial number keeps its last eight characters",
     {Drum("MV-2026-000000017", "1-1"), Drum("MV-2026-000000018", "1-2")},
     {"Trelm Drum MIDI 1 (SN 00000017)", "Trelm Drum MIDI 1 (SN 00000018)"}},
    {"serial numbers that differ only before their last eight characters count as none",
     {Drum("A-00000017", "1-1"), Drum("B-00000017", "1-2")},
     {"Trelm Drum MIDI 1 (USB 1-1)", "Trelm Drum MIDI 1 (USB 1-2)"}},
    {"a tagged name that meets another device's plain name is numbered",
     {F("Trelm Drum #1"), F("Trelm Drum"), F("Trelm Drum")},
     {"Trelm Drum #1", "Trelm Drum #2", "Trelm Drum #3"}},
};

class DistinctNamesTable : public testing::TestWithParam<SNamesCase> {};

TEST_P(DistinctNamesTable, NamesEachDevice) {
  const SNamesCase& c = GetParam();
  // Comparing whole vectors also checks the count and that names keep the order of the devices.
  EXPECT_EQ(MakeDistinctNames(c.devices), c.names) << c.behaviour;
}

INSTANTIATE_TEST_SUITE_P(Lists, DistinctNamesTable, testing::ValuesIn(kNamesCases));

TEST(DistinctNames, ALongPlainNameGivesWayToTheTagAndStaysWithinThirtyOneBytes) {
  // The tag takes ten bytes with its leading space, which leaves 21 of 31: twenty bytes of the
  // name and the tilde.
  const std::vector<std::string> names = MakeDistinctNames({F(k31, "0042", ""), F(k31, "0043", "")});
  EXPECT_EQ(names[0], "Morvek Trelm Drum In~ (SN 0042)");
  EXPECT_EQ(names[1], "Morvek Trelm Drum In~ (SN 0043)");
  for (const std::string& n : names) EXPECT_LE(n.size(), 31u);
}

TEST(DistinctNames, AShortenedNameCutsWholeCharacters) {
  const std::string name = "Trelm Drum Interfac\u00fce MIDI";  // the cut falls inside the two bytes of ü
  // The ten-byte tag leaves room for twenty bytes and a tilde, but the twentieth byte is the first
  // half of ü, so only nineteen are kept and the result is 30 bytes long.
  const std::vector<std::string> names = MakeDistinctNames({F(name, "", "1-1"), F(name, "", "1-2")});
  EXPECT_EQ(names[0], "Trelm Drum Interfac~ (USB 1-1)");
  EXPECT_LE(names[0].size(), 31u);
}

// What a saved name finds in a list of devices, named as they are listed.
struct SSavedCase {
  const char* behaviour;
  std::vector<SDeviceFacts> devices;
  const char* saved;
  ESavedMatch match;
  // Indices into devices: one for kFound, every candidate for kAmbiguous, none for kAbsent.
  std::vector<size_t> found;
};

void PrintTo(const SSavedCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

// How strictly a tag binds depends on its kind. A serial number belongs to the interface, so SN
// 0042 is absent when the only drum is 0099. A socket or a number can change, so USB 1-1 still
// finds a lone drum in 1-3, and with two drums it picks the one in 1-1 or, if neither is there,
// reports both.
const SSavedCase kSavedCases[] = {
    {"a name saved before names were told apart, its interface alone",
     {kThrough, Drum("0042", "1-1")},
     "Trelm Drum MIDI 1",
     ESavedMatch::kFound,
     {1}},
    {"that name with a second interface of the product plugged in names neither",
     {kThrough, Drum("0042", "1-1"), Drum("0043", "1-2")},
     "Trelm Drum MIDI 1",
     ESavedMatch::kAmbiguous,
     {1, 2}},
    {"the port name RtMidi-based programs list, with its changing numbers",
     {kThrough, Drum("", "1-1")},
     "Trelm Drum:Trelm Drum MIDI 1 20:0",
     ESavedMatch::kFound,
     {1}},
    {"a virtual port's sequencer name", {kThrough, kVirtual}, "Synth:Port A 130:1", ESavedMatch::kFound, {1}},
    {"in another letter case", {Drum("", "1-1")}, "trelm drum midi 1", ESavedMatch::kFound, {0}},
    {"saved by serial number, now alone in another socket",
     {Drum("0042", "1-4")},
     "Trelm Drum MIDI 1 (SN 0042)",
     ESavedMatch::kFound,
     {0}},
    {"saved by serial number, only another interface of the product there",
     {Drum("0099", "1-1")},
     "Trelm Drum MIDI 1 (SN 0042)",
     ESavedMatch::kAbsent,
     {}},
    {"saved by socket, now alone in another socket: the only one it can be",
     {Drum("", "1-3")},
     "Trelm Drum MIDI 1 (USB 1-1)",
     ESavedMatch::kFound,
     {0}},
    {"saved by socket, two there now: the one still in that socket",
     {Drum("0042", "1-2"), Drum("0043", "1-1")},
     "Trelm Drum MIDI 1 (USB 1-1)",
     ESavedMatch::kFound,
     {1}},
    {"saved by socket, both moved: it cannot be known which",
     {Drum("", "1-2"), Drum("", "1-3")},
     "Trelm Drum MIDI 1 (USB 1-1)",
     ESavedMatch::kAmbiguous,
     {0, 1}},
    {"a numbered virtual port, now alone", {kThrough, F("Trelm Drum")}, "Trelm Drum #2", ESavedMatch::kFound, {1}},
    {"a shortened tagged name, its device now alone",
     {F(k31, "0042", "")},
     "Morvek Trelm Drum In~ (SN 0042)",
     ESavedMatch::kFound,
     {0}},
    {"the name an earlier version listed a virtual rawmidi port under",
     {kThrough, F("VirMIDI 0-0", "", "", "Virtual Raw MIDI 0-0:VirMI~fc48")},
     "Virtual Raw MIDI 0-0:VirMI~fc48",
     ESavedMatch::kFound,
     {1}},
    {"a name of no device", {kThrough, Drum("", "1-1")}, "USB MIDI Interface", ESavedMatch::kAbsent, {}},
    {"the dialog's own entries match no device", {kThrough, Drum("", "1-1")}, "<Disabled>", ESavedMatch::kAbsent, {}},
};

class SavedNameTable : public testing::TestWithParam<SSavedCase> {};

TEST_P(SavedNameTable, FindsItsDevice) {
  const SSavedCase& c = GetParam();
  const std::vector<std::string> names = MakeDistinctNames(c.devices);
  std::vector<SListedDevice> listed;
  // The facts travel with the listed name because a saved tag may not be on show: drums listed by
  // serial number are still matched against USB 1-1 by their socket.
  for (size_t i = 0; i < c.devices.size(); ++i) listed.push_back({names[i], c.devices[i]});
  std::vector<size_t> found;
  // The verdict and the indices are checked apart, since kFound could still come with the wrong
  // index.
  EXPECT_EQ(MatchSavedName(listed, c.saved, found), c.match) << c.behaviour;
  EXPECT_EQ(found, c.found) << c.behaviour;
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedNameTable, testing::ValuesIn(kSavedCases));

TEST(SavedName, ANameKeepsFindingItsInterfaceAcrossUnplugAndReplugAndASecondOne) {
  // Saved alone; a second of the product arrives; the first is re-plugged into another socket.
  std::vector<SDeviceFacts> devices = {Drum("0042", "1-1"), Drum("0043", "1-2")};
  std::vector<std::string> names = MakeDistinctNames(devices);
  const std::string chosen = names[0];
  // The interface changes both its place in the list and its socket, so the name can stay the same
  // only if it comes from the serial number, here Trelm Drum MIDI 1 (SN 0042).
  devices = {Drum("0043", "1-2"), Drum("0042", "1-3")};
  names = MakeDistinctNames(devices);
  EXPECT_EQ(names[1], chosen);
}

}  // namespace
