/*
 * Keeps the layer's process-wide settings, which any thread may set or read: the client name
 * behind a mutex, the device switch and the problem reporter as atomics.
 */
#include "platform/midi/api/midi_options.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace Platform::Midi {
namespace {

std::mutex& NameMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold NameMutex. Until set, it is the program's short name on glibc, or "midi-host" where
// that is missing or empty.
std::string& ClientName() {
  static std::string name = [] {
#if defined(__GLIBC__)
    std::string n = program_invocation_short_name;
#else
    std::string n;
#endif
    return n.empty() ? std::string("midi-host") : n;
  }();
  return name;
}

std::atomic<bool> g_systemDevices{true};

void PrintProblem(const std::string& text) {
  std::fprintf(stderr, "MIDI: %s\n", text.c_str());
  std::fflush(stderr);
}

std::atomic<ProblemReporter> g_reporter{&PrintProblem};

}  // namespace

void SetClientName(const std::string& name) {
  std::lock_guard<std::mutex> lock(NameMutex());
  ClientName() = name;
}

std::string GetClientName() {
  std::lock_guard<std::mutex> lock(NameMutex());
  // Returns a copy, made before the lock ends.
  return ClientName();
}

void SetSystemDevicesEnabled(bool enabled) { g_systemDevices.store(enabled); }
bool GetSystemDevicesEnabled() { return g_systemDevices.load(); }

// Null restores PrintProblem, so ReportMidiProblem can call without a test.
void SetProblemReporter(ProblemReporter reporter) { g_reporter.store(reporter ? reporter : &PrintProblem); }
void ReportMidiProblem(const std::string& text) { g_reporter.load()(text); }

}  // namespace Platform::Midi
