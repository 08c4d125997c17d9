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

#include <RtMidi.h>

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStop(int) { g_stop.store(true); }

struct SPair {
  std::unique_ptr<RtMidiIn> in;
  std::unique_ptr<RtMidiOut> out;
  std::atomic<unsigned long> echoed{0};
};

// A JACK port carries a limited number of bytes per event (about 8 KB on a dummy server with
// short periods) and RtMidi drops a longer message silently: a long System Exclusive goes back
// in consecutive pieces, which a receiver joins again.
constexpr size_t kEchoPiece = 4096;

void Echo(double, std::vector<unsigned char>* message, void* user) {
  auto* pair = static_cast<SPair*>(user);
  if (message != nullptr && !message->empty()) {
    for (size_t at = 0; at < message->size(); at += kEchoPiece)
      pair->out->sendMessage(message->data() + at, std::min(kEchoPiece, message->size() - at));
    pair->echoed.fetch_add(1);
  }
}

std::unique_ptr<SPair> Open(const std::string& name, bool echo) {
  auto pair = std::make_unique<SPair>();
  pair->out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, name);
  pair->out->openVirtualPort(name);
  pair->in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name);
  pair->in->ignoreTypes(false, true, true);  // SysEx passes
  if (echo) pair->in->setCallback(Echo, pair.get());
  pair->in->openVirtualPort(name);
  return pair;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<SPair>> pairs;
  std::vector<SPair*> echoes;
  try {
    for (int i = 1; i + 1 < argc; i += 2) {
      const bool echo = std::strcmp(argv[i], "--echo") == 0;
      if (!echo && std::strcmp(argv[i], "--silent") != 0) {
        std::fprintf(stderr, "e2e-midi-peers: unknown option %s\n", argv[i]);
        return 2;
      }
      pairs.push_back(Open(argv[i + 1], echo));
      if (echo) echoes.push_back(pairs.back().get());
    }
  } catch (const RtMidiError& error) {
    std::fprintf(stderr, "e2e-midi-peers: %s\n", error.getMessage().c_str());
    return 2;
  }
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (SPair* pair : echoes) std::printf("echoed %lu messages\n", pair->echoed.load());
  return 0;
}
