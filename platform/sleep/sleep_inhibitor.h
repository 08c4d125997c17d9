// Holds off system sleep while an update runs: through systemd-logind on Linux, through the
// thread's execution state (SetThreadExecutionState) on Windows, where the who and why are not
// used, no call waits and Release always clears the requirement.
//
// Linux:
// Acquire asks logind on the system bus for a "sleep:idle" inhibitor lock in
// "block" mode and keeps the file descriptor that stands for the lock; logind
// keeps the system awake until that descriptor is closed, by Release, by the
// destructor, or by the process ending. The system bus address comes from
// DBUS_SYSTEM_BUS_ADDRESS when it is set.
//
// Without a system bus, without logind, or when logind refuses, Acquire returns
// false and prints nothing: the update goes on and the caller decides whether to
// mention it. No call waits longer than the timeout given to the constructor.
//
// The lock travels over a connection of its own, closed again right after the
// call, so losing the bus can never end the process (as it would through the
// shared bus connection).
//
// Threads: one thread at a time; the GUI thread in the application. Acquire
// runs a private GLib main context of its own and leaves the thread's default
// context (the toolkit's) alone.
#pragma once

#include <chrono>
#include <string>

namespace Platform {

class CSleepInhibitor {
public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

  // timeout bounds each of the two bus steps: connecting and the Inhibit call.
  explicit CSleepInhibitor(std::chrono::milliseconds timeout = kDefaultTimeout);
  ~CSleepInhibitor();

  CSleepInhibitor(const CSleepInhibitor&) = delete;
  CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

  // Takes the lock for who (the application's name) with why (the reason the
  // system shows to the user). Returns true when the lock is held afterwards;
  // holding it already returns true without a second lock.
  bool Acquire(const std::string& who, const std::string& why);

  // Gives the lock back; nothing happens when none is held. False when the system refused to
  // take it back (Windows' execution state call failed; the requirement may then stay until
  // the process ends).
  bool Release();

  bool IsHeld() const { return m_Fd >= 0; }

private:
  std::chrono::milliseconds m_Timeout;
  int m_Fd = -1;  // logind's lock descriptor; on Windows 0 while the state is held
};

}  // namespace Platform
