// trelm-drum-sim as a newcomer meets it: a JACK server with its dummy driver, the simulator
// started on it with its defaults, and a plain JACK client that asks for the OS version.
// The test brings its own JACK server (scripts/jackd-start, under the one name of these tests: runs
// take turns on it) and stops it afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include "platform/midi/jack/jack_midi_port.h"
#include "quor/port/checksum.h"
#include "tests/sim/test_image.h"
#include "tests/sim/tool_side.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process, stopped (SIGTERM, then SIGKILL) when the object goes.
class CChild {
public:
  // stdout and stderr go to the file at `output`.
  bool Start(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) m_pid = -1;
    return m_pid > 0;
  }
  // The exit status, or -1 when it did not end in time.
  int Stop(int signal, std::chrono::milliseconds patience) {
    if (m_pid <= 0) return m_status;
    kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
      }
      std::this_thread::sleep_for(20ms);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return -1;
  }
  // False once it has ended (and then reaped, with its status kept for Stop).
  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  ~CChild() { Stop(SIGTERM, 5000ms); }
  pid_t Pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
  int m_status = -1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CommandSucceeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct CReceived {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<SimTest::Frame> frames;
};

// JACK's process thread of the peer's input: keeps the message.
void OnMessage(const uint8_t* bytes, size_t length, void* user) {
  auto* received = static_cast<CReceived*>(user);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->frames.emplace_back(bytes, bytes + length);
  received->cv.notify_all();
}

// The full name of the first MIDI port of the simulator that sends (or takes) bytes, or "".
std::string SimPort(jack_client_t* client, unsigned long flags) {
  std::string name;
  if (const char** ports = jack_get_ports(client, "Trelm Drum", JACK_DEFAULT_MIDI_TYPE, flags)) {
    if (ports[0]) name = ports[0];
    jack_free(ports);
  }
  return name;
}

// The tool's end, as a plain JACK client connected to the simulator's ports.
class CPeer {
public:
  // False with a text when the simulator's ports are not found or cannot be connected.
  bool Connect(std::string& problem) {
    using Platform::Midi::CJackMidiPort;
    CJackMidiPort::COptions options;
    options.clientName = "sim test peer";
    options.portName = "to drum";
    options.direction = CJackMidiPort::EDirection::kOutput;
    if (m_out.Open(options, problem) != CJackMidiPort::EOpenResult::kOk) return false;
    options.portName = "from drum";
    options.direction = CJackMidiPort::EDirection::kInput;
    options.onInput = &OnMessage;
    options.inputContext = &m_received;
    if (m_in.Open(options, problem) != CJackMidiPort::EOpenResult::kOk) return false;
    const std::string simIn = SimPort(m_out.GetClient(), JackPortIsInput);
    const std::string simOut = SimPort(m_out.GetClient(), JackPortIsOutput);
    if (simIn.empty() || simOut.empty()) {
      problem = "the simulator's JACK ports are not listed";
      return false;
    }
    if (!m_out.Connect(simIn) || !m_in.Connect(simOut)) {
      problem = "JACK did not connect the simulator's ports";
      return false;
    }
    if (!Carried(m_out) || !Carried(m_in)) {
      problem = "JACK's graph did not carry the connections within 5 s";
      return false;
    }
    return true;
  }
  void Send(const SimTest::Frame& frame) { m_out.Send(frame.data(), frame.size()); }
  // The next reply, or an empty frame after the timeout.
  SimTest::Frame Next(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_received.mutex);
    if (!m_received.cv.wait_for(lock, timeout, [&] { return m_received.frames.size() > m_taken; })) return {};
    return m_received.frames[m_taken++];
  }
  // Leaves before the server goes.
  void Close() {
    m_in.Close();
    m_out.Close();
  }

private:
  static bool Carried(Platform::Midi::CJackMidiPort& port) {
    jack_port_t* own = jack_port_by_name(port.GetClient(), port.GetPortName().c_str());
    return own && Platform::Midi::WaitUntilGraphCarries(port.GetClient(), own, 0, 5s);
  }

  CReceived m_received;  // outlives the input port
  size_t m_taken = 0;
  Platform::Midi::CJackMidiPort m_out;
  Platform::Midi::CJackMidiPort m_in;
};

// One JACK server with the dummy driver for the whole suite, for this process.
class SimOverJack : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!CommandSucceeds("command -v jackd") || !CommandSucceeds("command -v jack_lsp")) return;
    setenv("JACK_DEFAULT_SERVER", kServer, 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    s_stateDir = ::testing::TempDir() + kServer + "-" + std::to_string(getpid());
    const std::string log = s_stateDir + "-start.log";
    // The default period of 21 ms, and the server waits for every client each period: on a
    // busy machine without real-time scheduling clients miss their cycle, and JACK would
    // otherwise drop the MIDI of a missed cycle.
    s_up = std::system((JackdScript("start") + " >" + log + " 2>&1").c_str()) == 0;
    if (s_up) s_jackdPid = std::atoi(ReadFile(s_stateDir + "/jackd.pid").c_str());
    s_tried = true;
    if (!s_up) s_failure = "jackd did not come up: " + ReadFile(log);
  }
  static void TearDownTestSuite() {
    if (s_up) std::system((JackdScript("stop") + " >/dev/null 2>&1").c_str());
  }
  void SetUp() override {
    if (!s_tried) GTEST_SKIP() << "jackd or jack_lsp is not installed (scripts/install-deps installs them)";
    ASSERT_TRUE(s_up) << s_failure;
  }

  // scripts/jackd-start or jackd-stop for this suite's server, on behalf of this process.
  static std::string JackdScript(const std::string& verb) {
    const std::string options = verb == "start" ? " --sync --wait 240" : "";
    return std::string(TRELM_SCRIPTS_DIR) + "/jackd-" + verb + options + " --owner " + std::to_string(getpid()) + " " +
           kServer + " " + s_stateDir;
  }

  // After a test that took the server away: starts it again for the tests after it.
  static void RestartServer() {
    const std::string log = s_stateDir + "-restart.log";
    s_up = std::system((JackdScript("start") + " >" + log + " 2>&1").c_str()) == 0;
    s_jackdPid = s_up ? std::atoi(ReadFile(s_stateDir + "/jackd.pid").c_str()) : -1;
    if (!s_up) s_failure = "jackd did not come up again: " + ReadFile(log);
  }

  // Starts the simulator with these options and waits until it is ready.
  void StartSim(std::vector<std::string> options) {
    m_simLog = s_stateDir + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    options.insert(options.begin(), TRELM_SIM_EXECUTABLE);
    ASSERT_TRUE(m_sim.Start(options, m_simLog));
    // Ready once its ports are listed (with --quiet it says nothing).
    bool ready = false;
    for (int i = 0; i < 100 && !ready && m_sim.Running(); ++i) {
      ready = CommandSucceeds("jack_lsp | grep -c 'Trelm Drum' | grep -qx 2");
      if (!ready) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(ready) << ReadFile(m_simLog);
  }

  static constexpr const char* kServer = "trelm-sim-test";
  static std::string s_stateDir;
  static bool s_tried;
  static bool s_up;
  static pid_t s_jackdPid;
  static std::string s_failure;
  CChild m_sim;
  std::string m_simLog;
};

std::string SimOverJack::s_stateDir;
bool SimOverJack::s_tried = false;
bool SimOverJack::s_up = false;
pid_t SimOverJack::s_jackdPid = -1;
std::string SimOverJack::s_failure;

TEST_F(SimOverJack, ANewcomerStartsItAndAskedForTheOSVersionItAnswers) {
  // As the documentation tells a newcomer: the simulator on JACK, defaults otherwise.
  StartSim({"--api", "jack"});
  CPeer peer;
  std::string problem;
  ASSERT_TRUE(peer.Connect(problem)) << problem;

  // The control protocol's OS version query, as the tool sends it.
  peer.Send({0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x06, 0x00, 0x08, 0xF7});
  const SimTest::Frame answer = peer.Next(10s);
  ASSERT_FALSE(answer.empty()) << ReadFile(m_simLog);
  SimTest::CToolSide tool;
  SimTest::SReply reply;
  ASSERT_EQ(tool.Take(answer, reply), 0);
  EXPECT_EQ(reply.protocol, 7);
  EXPECT_EQ(reply.msgId, 7);  // CRpyVersionSpec
  EXPECT_EQ(reply.target, 0);
  EXPECT_EQ(reply.version, 107);
  EXPECT_EQ(reply.build, 170);

  peer.Close();
  EXPECT_EQ(m_sim.Stop(SIGTERM, 10000ms), 0);
  const std::string log = ReadFile(m_simLog);
  EXPECT_NE(log.find("ctrl CQryVersionSpec target 0 -> CRpyVersionSpec target 0, v1.07 build 170"), std::string::npos)
      << log;
  EXPECT_NE(log.find("stopping on SIGTERM"), std::string::npos) << log;
  EXPECT_NE(log.find("frames in:  1 (10 bytes)"), std::string::npos) << log;
  EXPECT_EQ(log.find("Cannot connect"), std::string::npos) << "libjack spoke on its own: " << log;
}

TEST_F(SimOverJack, ItEndsByItselfAfterAnUpdateAndSaysWhetherTheFlashHoldsTheImage) {
  // A small image: an OS of 40 bytes at 0x8000.
  SimTest::STestSection os;
  os.version = 201;
  os.build = 5;
  os.address = 0x8000;
  os.size = 40;
  const std::vector<uint8_t> bytes = SimTest::MakeImage({os});
  const std::string imagePath = s_stateDir + "-small.bin";
  std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  StartSim({"--api", "jack", "--start-mode", "update", "--exit-after-update", "--expect-image", imagePath});
  CPeer peer;
  std::string problem;
  ASSERT_TRUE(peer.Connect(problem)) << problem;

  SimTest::CToolSide tool;
  SimTest::SReply reply;
  const uint8_t* section = bytes.data() + 80;
  const std::vector<SimTest::Frame> steps = {tool.ReqErase(2), tool.ReqXfrBegin(0x8000, 40),
                                             tool.ReqXfrData(section, 40),
                                             tool.ReqXfrEnd(Quor::Port::Sum16(section, 40, 0))};
  for (const SimTest::Frame& step : steps) {
    peer.Send(step);
    const SimTest::Frame answer = peer.Next(10s);
    ASSERT_EQ(tool.Take(answer, reply), 0) << ReadFile(m_simLog);
    EXPECT_EQ(reply.status, 0) << SimTest::ReplyName(reply.protocol, reply.msgId);
  }
  peer.Send(tool.ReqReboot(0));
  std::this_thread::sleep_for(500ms);
  peer.Send(tool.QryVersion());
  const SimTest::Frame answer = peer.Next(10s);
  ASSERT_EQ(tool.Take(answer, reply), 0) << ReadFile(m_simLog);
  EXPECT_EQ(reply.running, 0);
  EXPECT_EQ(reply.version, 201);
  EXPECT_EQ(reply.build, 5);

  // It has had the verification answer: it ends without a signal.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (m_sim.Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(m_sim.Running());
  peer.Close();
  EXPECT_EQ(m_sim.Stop(SIGTERM, 1000ms), 0);
  const std::string log = ReadFile(m_simLog);
  EXPECT_NE(log.find("the update has had its verification answer"), std::string::npos) << log;
  EXPECT_NE(log.find(": matches (1 sections, 40 bytes)"), std::string::npos) << log;
  std::remove(imagePath.c_str());
}

TEST_F(SimOverJack, AFlashThatDiffersFromTheExpectedImageEndsWithStatus3) {
  const std::vector<uint8_t> bytes = SimTest::MakeImage(SimTest::SampleSections());
  const std::string imagePath = s_stateDir + "-sample.bin";
  std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  StartSim({"--api", "jack", "--quiet", "--expect-image", imagePath});
  EXPECT_EQ(m_sim.Stop(SIGINT, 10000ms), 3);
  const std::string log = ReadFile(m_simLog);
  EXPECT_NE(log.find("differs: section of type 0 at 0x8000"), std::string::npos) << log;
  EXPECT_EQ(log.find("mode:"), std::string::npos) << "--quiet logs nothing: " << log;
  std::remove(imagePath.c_str());
}

TEST_F(SimOverJack, AStopRequestEndsItEvenWhenTheServerNoLongerAnswers) {
  StartSim({"--api", "jack"});
  ASSERT_GT(s_jackdPid, 0);
  // A frozen server: closing a JACK client waits for its answer.
  ASSERT_EQ(kill(s_jackdPid, SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  const int status = m_sim.Stop(SIGTERM, 15000ms);
  const auto took = std::chrono::steady_clock::now() - start;
  kill(s_jackdPid, SIGCONT);
  const std::string log = ReadFile(m_simLog);
  EXPECT_EQ(status, 1) << log;
  EXPECT_LT(took, 10s);
  EXPECT_NE(log.find("Trelm Drum simulator summary"), std::string::npos)
      << "the summary comes before the ports close: " << log;
  EXPECT_NE(log.find("closing the MIDI ports did not finish within 5 s"), std::string::npos) << log;
}

// An instrument whose run was killed is left behind; it must not outlive its server.
TEST_F(SimOverJack, ItEndsByItselfWhenItsServerQuitsOrIsKilled) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "the server quits" : "the server is killed");
    ASSERT_TRUE(s_up) << s_failure;
    StartSim({"--api", "jack", "--quiet"});
    ASSERT_GT(s_jackdPid, 0);
    ASSERT_EQ(kill(s_jackdPid, signal), 0);
    const auto start = std::chrono::steady_clock::now();
    while (m_sim.Running() && std::chrono::steady_clock::now() - start < 8s) std::this_thread::sleep_for(20ms);
    const auto took = std::chrono::steady_clock::now() - start;
    const bool ended = !m_sim.Running();
    const int status = m_sim.Stop(SIGKILL, 1000ms);
    RestartServer();
    const std::string log = ReadFile(m_simLog);
    EXPECT_TRUE(ended) << log;
    EXPECT_LT(took, 5s);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("trelm-drum-sim: the JACK server has gone away"), std::string::npos) << log;
    EXPECT_NE(log.find("Trelm Drum simulator summary"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not finish within"), std::string::npos) << "its ports closed at once: " << log;
  }
}

}  // namespace
