#pragma once
// What one open input of the Wine MIDI driver does with the bytes the relay receives: the
// multimedia interface's input rules, apart from sockets and threads so that tests drive it.
//
//   - Nothing is delivered before Start or after Stop / Reset.
//   - A short message goes out as MIM_DATA (status | data1 << 8 | data2 << 16, milliseconds
//     since Start); an invalid one as MIM_ERROR.
//   - A System Exclusive fills the added buffers in the order they were added, F0 to F7; a
//     full buffer goes back (MHDR_DONE, MIM_LONGDATA) and the next one takes the rest. The
//     last buffer goes back when F7 arrives, or as MIM_LONGERROR when a status byte cuts the
//     message off. The relay hands over a long SysEx at once, far faster than a MIDI cable
//     would, so bytes that find no buffer wait up to bufferWaitMs for the program to add one
//     (the device's lock released meanwhile); after that they are lost, as with any interface.
//   - Stop hands back a partly filled buffer; Reset hands back every buffer queued when it
//     starts (one added again from the callback meanwhile stays queued).
// The headers are chained through their lpNext field, which belongs to the driver while a
// header is queued: nothing is allocated on the way.
//
// Threads: Deliver runs on the connection's reader thread, the rest on the program's threads.
// Notifications are made with the device's lock held, so that after Reset or Stop returns no
// delivery is under way; the lock is recursive because the program may add a buffer from its
// callback.

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/midi/layer/midi_parser.h"
#include "tests/wine/midi_driver/driver_headers.h"

namespace WineMidi {

// Makes a notification to the program that opened the device.
class INotify {
public:
  virtual void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) = 0;

protected:
  ~INotify() = default;
};

class CInputBuffers final : private Platform::Midi::Detail::CMidiParser::ISink {
public:
  static constexpr DWORD kBufferWaitMs = 1000;

  explicit CInputBuffers(INotify& notify, DWORD bufferWaitMs = kBufferWaitMs)
      : m_notify(notify), m_bufferWaitMs(bufferWaitMs) {}

  DWORD AddBuffer(MIDIHDR* header, DWORD headerSize);
  DWORD Start();
  DWORD Stop();
  DWORD Reset();
  // True while a buffer is queued: the device may not close then.
  bool HasQueued();

  void Deliver(const uint8_t* bytes, size_t length);

private:
  void OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool more) override;
  void OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) override;
  void OnSysExBegin() override {}
  void OnSysExBytes(const uint8_t* bytes, size_t length) override;
  void OnSysExEnd(bool complete) override;

  void Halt();
  bool WaitForBuffer();
  void HandBack(MIDIHDR* header, UINT message);
  DWORD_PTR Milliseconds() const;

  INotify& m_notify;
  const DWORD m_bufferWaitMs;
  std::recursive_mutex m_mutex;
  std::unique_lock<std::recursive_mutex>* m_delivering = nullptr;  // Deliver's lock, while it runs
  std::condition_variable_any m_added;
  unsigned m_generation = 0;  // counts Stop and Reset: a wait that sees it change gives up
  Platform::Midi::Detail::CMidiParser m_parser;
  CHeaderQueue m_queue;
  bool m_started = false;
  std::chrono::steady_clock::time_point m_startTime{};
};

}  // namespace WineMidi
