/*
 * Runs CPortBackend against a port system made of plain functions, so its listing rules are
 * checked without real MIDI ports. A test puts port names into g_ports, the backend reaches them
 * through the function pointers of an SSystem, and g_listings and g_lastInput record how it asked.
 * Those functions get no context argument, so this state is global and the fixture resets what the
 * tests rely on. The fixture also sets the client name, because that name decides which ports
 * count as the program's own.
 */
#include "platform/midi/layer/port_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi/api/midi_options.h"

namespace {

using Platform::Midi::Detail::CDeviceEntry;
using Platform::Midi::Detail::CPortBackend;
using Platform::Midi::Detail::NameKind;

// A port system of the test's own: it answers with the ports the test gives it and notes what
// it was asked.
std::vector<std::string> g_ports;
// Tells a system that was asked and had nothing from one that was not asked at all. SetUp puts it
// back to zero.
int g_listings = 0;
bool g_lastInput = false;

bool Present() { return true; }
void ListPorts(bool input, std::vector<std::string>& ports) {
  ++g_listings;
  g_lastInput = input;
  ports.insert(ports.end(), g_ports.begin(), g_ports.end());
}
Platform::Midi::Detail::SReach Reach() { return {}; }

constexpr CPortBackend::SSystem kSystem{NameKind::Jack, &Present, &ListPorts, &Reach, nullptr};

// A system that describes its ports as the sequencer does: here two interfaces of one product.
void DescribeTwoInterfaces(const std::vector<std::string>& ports,
                           std::vector<Platform::Midi::Detail::SDeviceFacts>& facts) {
  // Facts are matched to ports by position, so one entry is added per port, in order. The plain
  // names are equal on purpose: only the serial can tell the two apart.
  for (size_t i = 0; i < ports.size(); ++i) {
    facts.emplace_back();
    facts.back().plainName = "Trelm Drum MIDI 1";
    facts.back().serial = i == 0 ? "0042" : "0043";
  }
}
constexpr CPortBackend::SSystem kDescribing{NameKind::Alsa, &Present, &ListPorts, &Reach, &DescribeTwoInterfaces};

class CTestBackend final : public CPortBackend {
public:
  explicit CTestBackend(const SSystem& system = kSystem) : CPortBackend(system) {}
  // The tests only list devices, so both opens refuse and leave the connection pointer alone.
  Platform::Midi::MMRESULT OpenInput(const CDeviceEntry&, Platform::Midi::Detail::IInputSink&,
                                     std::unique_ptr<Platform::Midi::Detail::CInputConnection>&) override {
    return Platform::Midi::MMSYSERR_NOTSUPPORTED;
  }
  Platform::Midi::MMRESULT OpenOutput(const CDeviceEntry&,
                                      std::unique_ptr<Platform::Midi::Detail::COutputConnection>&) override {
    return Platform::Midi::MMSYSERR_NOTSUPPORTED;
  }
};

class PortBackend : public testing::Test {
protected:
  void SetUp() override {
    // The client name is shared by the whole process, so it is saved before it is replaced and put
    // back in TearDown.
    m_savedName = Platform::Midi::GetClientName();
    Platform::Midi::SetClientName("Trelm Tool");
    Platform::Midi::SetSystemDevicesEnabled(true);
    g_listings = 0;
  }
  void TearDown() override {
    Platform::Midi::SetClientName(m_savedName);
    g_ports.clear();
  }

private:
  std::string m_savedName;
};

// Five ports give two new entries: the empty name and both clients "Trelm Tool" and "Trelm
// Tool-01" are left out. "Trelm Drum-01:Trelm Drum" is shown without its client part, while
// "system:midi_capture_1" keeps it.
TEST_F(PortBackend, ListsEveryPortButThisProgramsOwnUnderTheNameShownKeyedByTheFullName) {
  g_ports = {"Trelm Drum-01:Trelm Drum", "Trelm Tool:in", "", "Trelm Tool-01:out", "system:midi_capture_1"};
  CTestBackend backend;
  std::vector<CDeviceEntry> devices{CDeviceEntry{"earlier", "earlier", nullptr, nullptr, {}}};
  backend.ListDevices(false, devices);
  EXPECT_FALSE(g_lastInput);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "earlier");  // appended, not replaced
  EXPECT_EQ(devices[1].name, "Trelm Drum");
  EXPECT_EQ(devices[1].key, "Trelm Drum-01:Trelm Drum");
  EXPECT_EQ(devices[2].name, "system:midi_capture_1");
  EXPECT_EQ(devices[2].key, "system:midi_capture_1");
  for (size_t i = 1; i < devices.size(); ++i) EXPECT_EQ(devices[i].backend, &backend);
  backend.ListDevices(true, devices);
  EXPECT_TRUE(g_lastInput);
}

// Leaving out the middle port moves "24:0" from index 2 to index 1, so it gets serial 0043. If the
// own port were removed only after describing, the facts would sit beside the wrong ports.
TEST_F(PortBackend, PortsTheSystemDescribesAreToldApartAndKeepTheirFacts) {
  g_ports = {"Trelm Drum:Trelm Drum MIDI 1 20:0", "Trelm Tool:in 128:0", "Trelm Drum:Trelm Drum MIDI 1 24:0"};
  CTestBackend backend(kDescribing);
  std::vector<CDeviceEntry> devices;
  backend.ListDevices(true, devices);
  ASSERT_EQ(devices.size(), 2u);  // this program's own port is left out before the system describes
  EXPECT_EQ(devices[0].name, "Trelm Drum MIDI 1 (SN 0042)");
  EXPECT_EQ(devices[0].key, "Trelm Drum:Trelm Drum MIDI 1 20:0");
  EXPECT_EQ(devices[1].name, "Trelm Drum MIDI 1 (SN 0043)");
  EXPECT_EQ(devices[1].facts.serial, "0043");
  EXPECT_EQ(devices[1].facts.plainName, "Trelm Drum MIDI 1");
}

TEST_F(PortBackend, WithSystemDevicesOffTheSystemIsNotAsked) {
  g_ports = {"Trelm Drum:Trelm Drum"};
  CTestBackend backend;
  std::vector<CDeviceEntry> devices;
  Platform::Midi::SetSystemDevicesEnabled(false);
  backend.ListDevices(true, devices);
  // Switched back on within the test, since TearDown does not restore this setting.
  Platform::Midi::SetSystemDevicesEnabled(true);
  EXPECT_TRUE(devices.empty());
  EXPECT_EQ(g_listings, 0);
}

TEST_F(PortBackend, TheClientNameGivenToTheSystemIsCutTo32Bytes) {
  Platform::Midi::SetClientName(std::string(40, 'x'));
  EXPECT_EQ(Platform::Midi::Detail::SystemClientName(), std::string(32, 'x'));
  Platform::Midi::SetClientName("short");
  EXPECT_EQ(Platform::Midi::Detail::SystemClientName(), "short");
}

}  // namespace
