// The system back end where there is no MIDI system: no JACK server running under the name
// asked for, and (on this machine, often) no ALSA sequencer. It lists nothing, prints nothing,
// starts no server and does not crash.

#include "platform/midi/jack/jack_backend.h"
#include "platform/midi/alsa/rtmidi_backend.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/midi/api/midi_options.h"

namespace {

using Platform::Midi::Detail::CDeviceEntry;
using Platform::Midi::Detail::CJackBackend;
using Platform::Midi::Detail::CRtMidiBackend;

// Sends what is written to stderr into a file for as long as it lives.
class CStderrCapture {
public:
  CStderrCapture() {
    std::fflush(stderr);
    m_path = "/tmp/rtmidi_backend_test_" + std::to_string(getpid()) + ".err";
    m_saved = dup(2);
    FILE* f = std::fopen(m_path.c_str(), "w");
    dup2(fileno(f), 2);
    std::fclose(f);
  }
  ~CStderrCapture() {
    Restore();
    std::remove(m_path.c_str());
  }
  std::string Text() {
    Restore();
    std::ifstream in(m_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    m_saved = -1;
  }
  std::string m_path;
  int m_saved = -1;
};

class NoMidiSystem : public testing::Test {
protected:
  void SetUp() override {
    Platform::Midi::SetSystemDevicesEnabled(true);
    server = "trelm-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("JACK_DEFAULT_SERVER");
    Platform::Midi::SetSystemDevicesEnabled(false);
  }
  std::string server;
};

TEST_F(NoMidiSystem, JackListsNothingSaysNothingAndStartsNoServer) {
  CJackBackend jack;
  std::vector<CDeviceEntry> devices;
  std::string printed;
  {
    CStderrCapture capture;
    EXPECT_FALSE(jack.IsSystemPresent());
    jack.ListDevices(true, devices);
    jack.ListDevices(false, devices);
    CDeviceEntry absent{"nothing", "nothing:out", nullptr, &jack, {}};
    std::unique_ptr<Platform::Midi::Detail::COutputConnection> out;
    EXPECT_NE(jack.OpenOutput(absent, out), Platform::Midi::MMSYSERR_NOERROR);
    EXPECT_EQ(out, nullptr);
    printed = capture.Text();
  }
  EXPECT_TRUE(devices.empty());
  EXPECT_EQ(printed, "");
  jack_status_t status;
  jack_client_t* client = jack_client_open("trelm-check", JackNoStartServer, &status);
  EXPECT_EQ(client, nullptr) << "a JACK server was started behind the user's back";
  if (client) jack_client_close(client);
}

TEST_F(NoMidiSystem, AlsaWithoutSequencerListsNothingAndSaysNothing) {
  CRtMidiBackend alsa;
  std::vector<CDeviceEntry> devices;
  std::string printed;
  {
    CStderrCapture capture;
    alsa.ListDevices(true, devices);
    alsa.ListDevices(false, devices);
    printed = capture.Text();
  }
  EXPECT_EQ(printed, "");
  if (access("/dev/snd/seq", F_OK) != 0) {
    EXPECT_FALSE(alsa.IsSystemPresent());
    EXPECT_TRUE(devices.empty());
  }
}

TEST_F(NoMidiSystem, OurOwnPortsAreNotListed) {
  // Whatever the system has, no listed device belongs to this program's client.
  for (bool input : {true, false}) {
    std::vector<CDeviceEntry> devices;
    CRtMidiBackend().ListDevices(input, devices);
    for (const auto& d : devices) EXPECT_NE(d.name.rfind(Platform::Midi::GetClientName(), 0), 0u) << d.name;
  }
}

}  // namespace
