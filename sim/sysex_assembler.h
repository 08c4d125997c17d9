#pragma once
// Gathers System Exclusive frames from received bytes that may come whole or in pieces.
//
// A frame runs from F0 to F7. Bytes outside a frame are dropped; real-time bytes (F8..FF)
// inside a frame are skipped as MIDI allows them there; any other status byte inside a frame
// abandons it (and an F0 starts the next one); a frame longer than kMaxFrame is abandoned and
// the rest up to its F7 dropped.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Sim {

class CSysExAssembler {
public:
  static constexpr size_t kMaxFrame = 2048;
  // Called inside Feed with each complete frame, F0 and F7 included; the bytes are valid
  // only during the call.
  using FrameSink = std::function<void(const uint8_t* frame, size_t length)>;

  explicit CSysExAssembler(FrameSink sink) : m_sink(std::move(sink)) {}

  void Feed(const uint8_t* bytes, size_t length);
  void Reset() {
    m_length = 0;
    m_inFrame = false;
    m_overflow = false;
  }

  // Bytes dropped outside frames and bytes of abandoned frames.
  uint64_t GetDroppedBytes() const { return m_dropped; }

private:
  FrameSink m_sink;
  uint8_t m_frame[kMaxFrame];
  size_t m_length = 0;
  bool m_inFrame = false;
  bool m_overflow = false;
  uint64_t m_dropped = 0;
};

}  // namespace Sim
