#pragma once
// One open MIDI input: the back end's connection, the ring its bytes land in, the queue of
// caller buffers, and the delivery thread that fills the buffers and makes every
// notification of the handle.
//
// The back end's thread only copies bytes into the ring (lock-free). The delivery thread
// parses them and, for System Exclusive, fills the queued buffers in queue order; it calls the
// caller's callback without holding any lock of the handle, so the callback may queue buffers
// and a closing thread never waits on a lock the callback holds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/midi/api/midi_types.h"
#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/byte_ring.h"
#include "platform/midi/layer/handle_base.h"
#include "platform/midi/layer/midi_parser.h"

namespace Platform::Midi::Detail {

class CInputHandle final : public CHandleBase<HMIDIIN, MIDIINPROC, CInputConnection>,
                           public IInputSink,
                           private CMidiParser::ISink {
public:
  static constexpr size_t kRingBytes = size_t(1) << 18;

  CInputHandle(HMIDIIN handle, MIDIINPROC callback, DWORD_PTR instance, DWORD flags);
  ~CInputHandle();

  MMRESULT Open(const CDeviceEntry& device);
  MMRESULT AddBuffer(MIDIHDR* header);
  MMRESULT Start();
  // Stops input and hands back every queued buffer; returns once they all have been reported.
  MMRESULT Reset();
  MMRESULT Close();

  // Back end thread: copies the bytes into the ring and wakes the delivery thread.
  void OnBytes(const uint8_t* bytes, size_t length) noexcept override;
  // Back end thread: the device has gone; the delivery thread reports MIM_CLOSE.
  void OnGone() noexcept override;

private:
  // CDeliveryThread::IWork, on the delivery thread.
  void OnOpen() override;
  bool DeliverNext(std::unique_lock<std::mutex>& lock) override;
  void ResetHere() override;
  void OnClose() override;

  DWORD Timestamp() const;
  void ReturnCurrent(UINT message);

  // CMidiParser::ISink, on the delivery thread.
  void OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool more) override;
  void OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) override;
  void OnSysExBegin() override;
  void OnSysExBytes(const uint8_t* bytes, size_t length) override;
  void OnSysExEnd(bool complete) override;

  const DWORD m_flags;

  CByteRing m_ring;
  std::atomic<uint64_t> m_overflows{0};

  // Guarded by m_mutex.
  MIDIHDR* m_current = nullptr;  // being filled by the delivery thread; still counts as queued
  bool m_started = false;
  std::chrono::steady_clock::time_point m_startTime;

  // Delivery thread only.
  CMidiParser m_parser;
  std::vector<uint8_t> m_chunk;
  std::vector<uint8_t> m_drain;
  uint64_t m_resets = 0;
  std::chrono::steady_clock::time_point m_runStart;
  bool m_sysExLost = false;
};

}  // namespace Platform::Midi::Detail
