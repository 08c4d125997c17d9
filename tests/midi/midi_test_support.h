#pragma once
// Small helpers for the MIDI tests that need no event loop.

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

namespace TestSupport {

// A device name no other test of the process uses.
inline std::string UniqueName(const std::string& base) {
  static std::atomic<int> counter{0};
  return base + " " + std::to_string(++counter);
}

// A table case's behaviour as a test name: letters, digits and underscores.
inline std::string CaseName(const char* behaviour) {
  std::string name;
  for (const char* c = behaviour; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// Polls pred until it holds or timeoutMs passed; returns pred().
template <class TPred>
bool WaitUntil(TPred pred, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace TestSupport
