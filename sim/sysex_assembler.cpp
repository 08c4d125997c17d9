#include "sim/sysex_assembler.h"

namespace Sim {

void CSysExAssembler::Feed(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0xF0) {
      if (m_inFrame) m_dropped += m_length;
      m_inFrame = true;
      m_overflow = false;
      m_frame[0] = b;
      m_length = 1;
      continue;
    }
    if (!m_inFrame) {
      ++m_dropped;
      continue;
    }
    if (b >= 0xF8) continue;  // real-time bytes may interleave with System Exclusive
    if (b == 0xF7) {
      m_inFrame = false;
      if (m_overflow) {
        ++m_dropped;
        continue;
      }
      m_frame[m_length++] = b;
      m_sink(m_frame, m_length);
      m_length = 0;
      continue;
    }
    if (b & 0x80) {  // another status byte ends the frame unfinished
      m_dropped += m_length + 1;
      m_inFrame = false;
      m_length = 0;
      continue;
    }
    if (m_overflow) {
      ++m_dropped;
      continue;
    }
    if (m_length + 1 >= kMaxFrame) {  // keep one place for the F7
      m_overflow = true;
      m_dropped += m_length + 1;
      m_length = 0;
      continue;
    }
    m_frame[m_length++] = b;
  }
}

}  // namespace Sim
