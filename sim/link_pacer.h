#pragma once
// The timing of the MIDI link between host and instrument. On a DIN link at 31,250 baud a
// byte takes 10 bits, 320 us, and each direction is a wire of its own: a frame cannot start
// before the previous frame in that direction has left. An instant link takes no time.

#include <cstddef>
#include <cstdint>

namespace Sim {

class CLinkPacer {
public:
  static constexpr int64_t kDinUsPerByte = 320;

  // usPerByte 0: an instant link.
  explicit CLinkPacer(int64_t usPerByte = 0) : m_usPerByte(usPerByte) {}

  // A frame of `length` bytes handed to the link at `nowUs` by the host: the time its last
  // byte has reached the instrument.
  int64_t Arrive(int64_t nowUs, size_t length) { return Occupy(m_inFree, nowUs, length); }
  // A reply of `length` bytes ready to leave the instrument at `readyUs`: the time its last
  // byte has reached the host.
  int64_t Depart(int64_t readyUs, size_t length) { return Occupy(m_outFree, readyUs, length); }

  int64_t GetUsPerByte() const { return m_usPerByte; }

private:
  int64_t Occupy(int64_t& lineFree, int64_t start, size_t length) {
    if (m_usPerByte == 0) return start;
    if (start < lineFree) start = lineFree;
    lineFree = start + static_cast<int64_t>(length) * m_usPerByte;
    return lineFree;
  }

  int64_t m_usPerByte;
  int64_t m_inFree = 0;
  int64_t m_outFree = 0;
};

}  // namespace Sim
