// trelm-drum-sim: a Trelm Drum in software on the system's MIDI interface. See
// docs/simulator.md, or run it with --help.

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "sim/sim_config.h"
#include "sim/sim_midi.h"
#include "sim/sim_runner.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitPorts = 1;
constexpr int kExitUsage = 2;
constexpr int kExitImageDiffers = 3;
constexpr std::chrono::seconds kCloseLimit{5};

std::string ProgramName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "trelm-drum-sim";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramName(argv[0]);
  Sim::CSimConfig config;
  std::string error;
  switch (Sim::ParseSimOptions(argc, argv, config, error)) {
    case Sim::EParseResult::kHelp: std::fputs(Sim::SimUsage(program).c_str(), stdout); return kExitOk;
    case Sim::EParseResult::kError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), error.c_str(), program.c_str());
      return kExitUsage;
    case Sim::EParseResult::kOk: break;
  }

  // SIGINT and SIGTERM are taken by sigtimedwait below; blocked before any thread exists so
  // that RtMidi's, JACK's and the runner's threads inherit the mask and never receive them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const Sim::EMidiApi api = Sim::CSimMidi::ChooseApi(config.api);
  if (api == Sim::EMidiApi::kJack && !Sim::CSimMidi::CheckJackServer(error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return kExitPorts;
  }

  const bool quiet = config.quiet;
  // Called on the runner's worker: one line to stderr.
  auto log = [quiet](const std::string& line) {
    if (!quiet) std::fprintf(stderr, "%s\n", line.c_str());
  };

  Sim::CSimMidi midi;
  const bool attached = !config.attachTo.empty();
  if (!attached && !midi.OpenOutput(api, config.portName, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return kExitPorts;
  }
  Sim::CSimRunner runner(
      config, [&midi](const uint8_t* frame, size_t length) { midi.Send(frame, length); }, log);
  auto feed = [&runner](const uint8_t* bytes, size_t length) { runner.Feed(bytes, length); };
  if (attached ? !midi.Attach(api, program, config.attachTo, feed, error)
               : !midi.OpenInput(api, config.portName, feed, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return kExitPorts;
  }
  const std::string state = runner.WithCore([](Sim::CSimCore& core) {
    return core.GetMode() == Sim::EMode::kOS
               ? "OS " + Sim::CSimCore::FormatVersion(core.GetRunningVersion(), core.GetRunningBuild()) + " runs"
               : std::string("update mode runs") +
                     (core.CheckOS().valid ? "" : " (no OS to boot: " + core.CheckOS().how + ")");
  });
  const std::string where = attached ? "behind the port '" + midi.GetAttachedName() + "'"
                                     : "input and output port \"" + config.portName + "\"";
  if (!quiet)
    std::fprintf(stderr, "%s: ready on %s, %s; %s; an erase takes %u ms a block%s\n", program.c_str(),
                 Sim::CSimMidi::ApiName(api), where.c_str(), state.c_str(), config.eraseTimeMs,
                 config.noise ? "; noise on its output" : "");

  int signal = 0;
  bool serverGone = false;
  int seenDepartures = 0, seenReturns = 0;
  for (;;) {
    const timespec tick{0, 100 * 1000 * 1000};
    const int got = sigtimedwait(&stopSignals, nullptr, &tick);
    if (got > 0) {
      signal = got;
      break;
    }
    // The attached port's departures and returns: an interface unplugged and plugged back.
    const int departures = midi.GetDepartures(), returns = midi.GetReturns();
    if (!quiet && departures > seenDepartures)
      std::fprintf(stderr, "%s: the port '%s' has gone; waiting for it to come back\n", program.c_str(),
                   config.attachTo.c_str());
    if (!quiet && returns > seenReturns)
      std::fprintf(stderr, "%s: attached to '%s' again\n", program.c_str(), config.attachTo.c_str());
    seenDepartures = departures;
    seenReturns = returns;
    // Left behind by a run that was killed, it would otherwise wait for ever.
    if (midi.HasServerGone()) {
      serverGone = true;
      break;
    }
    if (config.exitAfterUpdate && runner.WithCore([](Sim::CSimCore& core) { return core.IsUpdateCycleDone(); })) {
      runner.WaitUntilIdle(std::chrono::milliseconds(2000));
      break;
    }
  }
  if (serverGone) {
    // Said even when quiet: the instrument ends without being asked to.
    std::string reason = midi.GetServerGoneReason();
    if (!reason.empty()) reason = " (" + reason + ")";
    std::fprintf(stderr, "%s: the JACK server has gone away%s; stopping\n", program.c_str(), reason.c_str());
  } else if (!quiet) {
    if (signal != 0)
      std::fprintf(stderr, "%s: stopping on %s\n", program.c_str(), signal == SIGINT ? "SIGINT" : "SIGTERM");
    else
      std::fprintf(stderr, "%s: the update has had its verification answer; stopping\n", program.c_str());
  }

  // The summary comes first: closing the ports talks to the MIDI server, which may be stuck.
  runner.Stop();
  const bool imageDiffers = runner.WithCore([](Sim::CSimCore& core) {
    std::fputs(core.GetSummary().c_str(), stdout);
    const Sim::CSimConfig& c = core.GetConfig();
    return !c.expectImage.IsEmpty() && !core.CompareWithImage(c.expectImage).match;
  });
  std::fflush(stdout);

  // A stop request ends the process, even when a stuck server never lets the ports close.
  std::thread([program] {
    std::this_thread::sleep_for(kCloseLimit);
    std::fprintf(stderr, "%s: closing the MIDI ports did not finish within %lld s; leaving without them\n",
                 program.c_str(), static_cast<long long>(kCloseLimit.count()));
    std::_Exit(kExitPorts);
  }).detach();
  midi.CloseInput();
  midi.CloseOutput();
  if (midi.GetLateErrors() != 0) std::printf("  MIDI errors while running: %d\n", midi.GetLateErrors());
  std::fflush(stdout);
  if (serverGone) return kExitPorts;
  return imageDiffers ? kExitImageDiffers : kExitOk;
}
