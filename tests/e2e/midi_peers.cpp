// e2e-midi-peers: other MIDI devices next to the virtual instrument, for the detection rows.
// On the JACK server of the environment it opens, as its own clients:
//   --silent NAME   an input and an output port NAME that answer nothing (another maker's
//                   instrument, which ignores a SysEx of this maker, as the MIDI standard requires);
//   --echo NAME     an input and an output port NAME; everything that reaches the input goes
//                   straight back out of the output (a MIDI thru box, or a loop cable);
//   --pair NAME A B an input and an output port NAME in front of the instruments whose ports
//                   are named A and B: what reaches NAME goes on to both instruments' inputs
//                   (a MIDI thru box), and both instruments' outputs come out of NAME (a
//                   merger). Its wiring is made through JACK itself, before "ready", so it is in
//                   place before any other program opens NAME: it passes through its own ports
//                   "NAME thru" and "NAME merge".
// Prints "ready" once every port is open, and runs until SIGTERM or SIGINT.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/jack/jack_midi_port.h"

namespace {

using Platform::Midi::CJackMidiPort;

std::atomic<bool> g_stop{false};

extern "C" void OnStop(int) { g_stop.store(true); }

// Time code, clock and active sensing are neither echoed nor forwarded.
bool IsIgnored(uint8_t status) { return status == 0xF1 || status == 0xF8 || status == 0xFE; }

struct SPair {
  CJackMidiPort out;
  CJackMidiPort in;  // closed first: the echo sends through `out`
  std::atomic<unsigned long> echoed{0};
};

// A JACK port carries a limited number of bytes per event (about 8 KB on a dummy server with
// short periods): a long System Exclusive goes back in consecutive pieces, which a receiver
// joins again.
constexpr size_t kEchoPiece = 4096;

// JACK's process thread of the input.
void Echo(const uint8_t* bytes, size_t length, void* user) {
  if (IsIgnored(bytes[0])) return;
  auto* pair = static_cast<SPair*>(user);
  for (size_t at = 0; at < length; at += kEchoPiece) pair->out.Send(bytes + at, std::min(kEchoPiece, length - at));
  pair->echoed.fetch_add(1);
}

// The output first, so that it gets the client name NAME and the input NAME-01.
std::unique_ptr<SPair> Open(const std::string& name, bool echo, std::string& error) {
  auto pair = std::make_unique<SPair>();
  CJackMidiPort::COptions options;
  options.clientName = name;
  options.portName = name;
  options.direction = CJackMidiPort::EDirection::kOutput;
  if (pair->out.Open(options, error) != CJackMidiPort::EOpenResult::kOk) return nullptr;
  options.direction = CJackMidiPort::EDirection::kInput;
  if (echo) {
    options.onInput = &Echo;
    options.inputContext = pair.get();
  }
  if (pair->in.Open(options, error) != CJackMidiPort::EOpenResult::kOk) return nullptr;
  return pair;
}

struct SForward {
  CJackMidiPort out;
  CJackMidiPort in;  // closed first: it sends through `out`
};

// JACK's process thread of the forward's input.
void Forward(const uint8_t* bytes, size_t length, void* user) {
  if (!IsIgnored(bytes[0])) static_cast<SForward*>(user)->out.Send(bytes, length);
}

// Carries what reaches the input port `from` on to the output port `to`.
std::unique_ptr<SForward> OpenForward(const std::string& client, const std::string& from, const std::string& to,
                                      std::string& error) {
  auto forward = std::make_unique<SForward>();
  CJackMidiPort::COptions options;
  options.clientName = client;
  options.portName = to;
  options.direction = CJackMidiPort::EDirection::kOutput;
  if (forward->out.Open(options, error) != CJackMidiPort::EOpenResult::kOk) return nullptr;
  options.portName = from;
  options.direction = CJackMidiPort::EDirection::kInput;
  options.onInput = &Forward;
  options.inputContext = forward.get();
  if (forward->in.Open(options, error) != CJackMidiPort::EOpenResult::kOk) return nullptr;
  return forward;
}

// The full JACK name of the MIDI port whose own name is `name`, on the given side.
std::string FindPort(jack_client_t* client, const std::string& name, unsigned long side) {
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, side);
  std::string found;
  for (size_t i = 0; ports != nullptr && ports[i] != nullptr && found.empty(); ++i) {
    if (name == jack_port_short_name(jack_port_by_name(client, ports[i]))) found = ports[i];
  }
  jack_free(ports);
  return found;
}

// The thru and the merger: NAME's input on to "NAME thru", which feeds both instruments;
// both instruments into "NAME merge", which comes out of NAME's output.
bool WirePair(const std::string& name, const std::string& a, const std::string& b) {
  // Named after this process too: another run's wiring on a server of its own must not meet it.
  jack_client_t* client = Platform::Midi::OpenJackProbe(name + " wiring");
  if (client == nullptr) return false;
  bool ok = true;
  const std::string thru = FindPort(client, name + " thru", JackPortIsOutput);
  const std::string merge = FindPort(client, name + " merge", JackPortIsInput);
  for (const std::string& instrument : {a, b}) {
    const std::string in = FindPort(client, instrument, JackPortIsInput);
    const std::string out = FindPort(client, instrument, JackPortIsOutput);
    ok = ok && !thru.empty() && !merge.empty() && !in.empty() && !out.empty() &&
         jack_connect(client, thru.c_str(), in.c_str()) == 0 && jack_connect(client, out.c_str(), merge.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "e2e-midi-peers: cannot wire '%s' to '%s'\n", name.c_str(), instrument.c_str());
  }
  jack_client_close(client);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<SPair>> pairs;
  std::vector<SPair*> echoes;
  std::vector<std::unique_ptr<SForward>> forwards;
  std::string error;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pair") == 0 && i + 3 < argc) {
      const std::string name = argv[i + 1];
      forwards.push_back(OpenForward(name, name, name + " thru", error));
      if (forwards.back()) forwards.push_back(OpenForward(name, name + " merge", name, error));
      if (!forwards.back()) {
        std::fprintf(stderr, "e2e-midi-peers: %s: %s\n", name.c_str(), error.c_str());
        return 2;
      }
      if (!WirePair(name, argv[i + 2], argv[i + 3])) return 2;
      i += 2;
      continue;
    }
    const bool echo = std::strcmp(argv[i], "--echo") == 0;
    if (!echo && std::strcmp(argv[i], "--silent") != 0) {
      std::fprintf(stderr, "e2e-midi-peers: unknown option %s\n", argv[i]);
      return 2;
    }
    pairs.push_back(Open(argv[i + 1], echo, error));
    if (!pairs.back()) {
      std::fprintf(stderr, "e2e-midi-peers: %s: %s\n", argv[i + 1], error.c_str());
      return 2;
    }
    if (echo) echoes.push_back(pairs.back().get());
  }
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (SPair* pair : echoes) std::printf("echoed %lu messages\n", pair->echoed.load());
  return 0;
}
