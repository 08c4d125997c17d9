// e2e-midi-peers: other MIDI devices next to the virtual instrument, for the detection rows.
// On the JACK server of the environment it opens, as its own clients:
//   --silent NAME   an input and an output port NAME that answer nothing (another maker's
//                   instrument, which ignores a SysEx of this maker, as the MIDI standard requires);
//   --echo NAME     an input and an output port NAME; everything that reaches the input goes
//                   straight back out of the output (a MIDI thru box, or a loop cable).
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

#include "platform/midi/jack_midi_port.h"

namespace {

using Platform::Midi::CJackMidiPort;

std::atomic<bool> g_stop{false};

extern "C" void OnStop(int) { g_stop.store(true); }

struct SPair {
  CJackMidiPort out;
  CJackMidiPort in;  // closed first: the echo sends through `out`
  std::atomic<unsigned long> echoed{0};
};

// A JACK port carries a limited number of bytes per event (about 8 KB on a dummy server with
// short periods): a long System Exclusive goes back in consecutive pieces, which a receiver
// joins again.
constexpr size_t kEchoPiece = 4096;

// JACK's process thread of the input. Time code, clock and active sensing are not echoed.
void Echo(const uint8_t* bytes, size_t length, void* user) {
  if (bytes[0] == 0xF1 || bytes[0] == 0xF8 || bytes[0] == 0xFE) return;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<SPair>> pairs;
  std::vector<SPair*> echoes;
  for (int i = 1; i + 1 < argc; i += 2) {
    const bool echo = std::strcmp(argv[i], "--echo") == 0;
    if (!echo && std::strcmp(argv[i], "--silent") != 0) {
      std::fprintf(stderr, "e2e-midi-peers: unknown option %s\n", argv[i]);
      return 2;
    }
    std::string error;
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
