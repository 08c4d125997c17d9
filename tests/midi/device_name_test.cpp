/*
 * Checks how raw ALSA and JACK port names are turned into stable ones of at most 31 bytes. A table
 * drives MakeDeviceName, which strips the parts that change between connections according to the
 * NameKind, while separate tests cover ClientPart and the shortening done by FitDeviceName. The
 * table sends its expected names through FitDeviceName too, so the shortening itself is proved
 * only by the later tests.
 */
#include "platform/midi/layer/device_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/midi/midi_test_support.h"

namespace {

using Platform::Midi::Detail::ClientPart;
using Platform::Midi::Detail::FitDeviceName;
using Platform::Midi::Detail::MakeDeviceName;
using Platform::Midi::Detail::NameKind;

struct CNameCase {
  const char* behaviour;
  NameKind kind;
  const char* raw;
  const char* shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CNameCase; otherwise a parameter is printed as raw bytes.
void PrintTo(const CNameCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

const CNameCase kNameCases[] = {
    {"ALSA client and port numbers are dropped", NameKind::Alsa, "Synth:Port A 130:1", "Synth:Port A"},
    {"ALSA port named after its client is shown alone", NameKind::Alsa,
     "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0", "USB MIDI Interface MIDI 1"},
    {"ALSA virtual port of the same name as its client", NameKind::Alsa, "Trelm Drum:Trelm Drum 128:0", "Trelm Drum"},
    {"re-plugged ALSA device keeps its name", NameKind::Alsa, "Trelm Drum:Trelm Drum 131:0", "Trelm Drum"},
    {"ALSA name without numbers is kept", NameKind::Alsa, "Synth:Port A", "Synth:Port A"},
    {"JACK second client suffix is dropped", NameKind::Jack, "Trelm Drum-01:Trelm Drum", "Trelm Drum"},
    {"JACK system port keeps client and port", NameKind::Jack, "system:midi_capture_1", "system:midi_capture_1"},
    {"JACK client suffix dropped before client and port", NameKind::Jack, "peer-02:out", "peer:out"},
    {"a2j client numbers are dropped", NameKind::Jack, "a2j:Midi Through [14] (capture): Thru",
     "a2j:Midi Through (capture): Thru"},
    {"plain names stay as they are", NameKind::Plain, "Virtual: one", "Virtual: one"},
};

class DeviceNameTable : public testing::TestWithParam<CNameCase> {};

TEST_P(DeviceNameTable, ShowsTheStableName) {
  const CNameCase& c = GetParam();
  // The a2j row expects 32 bytes, one over the limit, so its expected name has to be fitted before
  // it can equal the result.
  EXPECT_EQ(MakeDeviceName(c.raw, c.kind), FitDeviceName(c.shown)) << c.behaviour;
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTable, testing::ValuesIn(kNameCases));

TEST(DeviceName, ClientPartIgnoresTheChangingNumbers) {
  EXPECT_EQ(ClientPart("tests_midi-01:in", NameKind::Jack), "tests_midi");
  EXPECT_EQ(ClientPart("tests_midi:in 129:0", NameKind::Alsa), "tests_midi");
}

TEST(DeviceName, ShortNamesFitUnchanged) {
  const std::string name31(31, 'x');
  EXPECT_EQ(FitDeviceName(name31), name31);
}

TEST(DeviceName, LongNamesFitInThirtyOneBytesAndStayApart) {
  const std::string a = "Very Long Client Name Of A Device:Port One";
  const std::string b = "Very Long Client Name Of A Device:Port Two";
  const std::string fa = FitDeviceName(a);
  const std::string fb = FitDeviceName(b);
  EXPECT_EQ(fa.size(), 31u);
  EXPECT_EQ(fb.size(), 31u);
  // Both names share their first 26 bytes, so only the four bytes after the tilde can keep them
  // apart.
  EXPECT_NE(fa, fb);
  EXPECT_EQ(fa.substr(0, 26), a.substr(0, 26));
  EXPECT_EQ(fa[26], '~');
  EXPECT_EQ(FitDeviceName(a), fa) << "the same name always fits the same way";
}

TEST(DeviceName, FittingNeverCutsAUtf8Character) {
  // 25 ASCII bytes, then a two-byte character across the cut at byte 26.
  const std::string name = std::string(25, 'a') + "\xC3\xA9" + std::string(10, 'b');
  // Keeping 26 bytes would split the character, so the cut moves back and the tilde lands at index
  // 25 instead of 26.
  const std::string fitted = FitDeviceName(name);
  EXPECT_LE(fitted.size(), 31u);
  EXPECT_EQ(fitted.substr(0, 26), std::string(25, 'a') + "~") << fitted;
}

}  // namespace
