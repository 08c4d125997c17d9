/*
 * Turns a byte stream into sink calls with one state machine, which Feed drives across pieces of
 * any size. Inside a System Exclusive it passes on runs of data bytes straight from the input;
 * outside one it collects a status and its data bytes until the message is whole. The collecting
 * state is settled before the sink is called, because the sink may call Reset from within and that
 * must not be undone afterwards.
 */
#include "platform/midi/layer/midi_parser.h"

namespace Platform::Midi::Detail {

int CMidiParser::DataLength(uint8_t status) {
  if (status < 0xF0) {
    uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  }
  switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
  }
}

void CMidiParser::Reset() {
  m_inSysEx = false;
  m_running = 0;
  m_status = 0;
  m_need = 0;
  m_count = 0;
  // Makes a Feed further up the stack drop the rest of its piece; the next Feed clears it.
  m_aborted = true;
}

void CMidiParser::DropPartial(ISink& sink) {
  if (m_status != 0) {
    uint8_t status = m_status;
    // At most one data byte can be waiting, since a second completes the message: 90 3C cut off by
    // 80 is reported as 90, 3C, 0.
    uint8_t d1 = m_count > 0 ? m_data[0] : 0;
    m_status = 0;
    m_count = 0;
    sink.OnInvalidShort(status, d1, 0);
  }
  m_status = 0;
  m_count = 0;
}

void CMidiParser::Feed(const uint8_t* bytes, size_t length, ISink& sink) {
  m_aborted = false;
  size_t i = 0;
  while (i < length && !m_aborted) {
    uint8_t b = bytes[i];
    bool more = i + 1 < length;

    if (m_inSysEx) {
      // For F0 01 02 F8 03 F7, 01 02 goes out in one call, then F8 as a short message, then 03.
      size_t run = i;
      while (run < length && bytes[run] < 0x80) ++run;
      if (run > i) {
        sink.OnSysExBytes(bytes + i, run - i);
        i = run;
        continue;
      }
      if (b >= 0xF8) {
        ++i;
        sink.OnShortMessage(b, 0, 0, more);
        continue;
      }
      m_inSysEx = false;
      if (b == 0xF7) {
        ++i;
        sink.OnSysExBytes(bytes + i - 1, 1);
        if (!m_aborted) sink.OnSysExEnd(true);
        continue;
      }
      sink.OnSysExEnd(false);  // the status byte itself is read on the next turn
      continue;
    }

    ++i;
    if (b >= 0xF8) {
      sink.OnShortMessage(b, 0, 0, more);
    } else if (b == 0xF0) {
      DropPartial(sink);
      if (m_aborted) break;
      m_running = 0;
      m_inSysEx = true;
      sink.OnSysExBegin();
      if (!m_aborted) sink.OnSysExBytes(bytes + i - 1, 1);
    } else if (b >= 0x80) {
      DropPartial(sink);
      if (m_aborted) break;
      if (b == 0xF7 || b == 0xF4 || b == 0xF5) {
        m_running = 0;
        sink.OnInvalidShort(b, 0, 0);
        continue;
      }
      // Running status: 90 3C 40 3E 40 gives 90 3C 40 and then 90 3E 40.
      m_running = b < 0xF0 ? b : 0;
      m_need = DataLength(b);
      if (m_need == 0) {
        sink.OnShortMessage(b, 0, 0, more);
      } else {
        m_status = b;
        m_count = 0;
      }
    } else {
      if (m_status == 0) {
        if (m_running == 0) {
          sink.OnInvalidShort(b, 0, 0);
          continue;
        }
        m_status = m_running;
        m_need = DataLength(m_running);
        m_count = 0;
      }
      m_data[m_count++] = b;
      if (m_count == m_need) {
        uint8_t status = m_status;
        m_status = 0;
        m_count = 0;
        sink.OnShortMessage(status, m_data[0], m_need > 1 ? m_data[1] : 0, more);
      }
    }
  }
}

}  // namespace Platform::Midi::Detail
