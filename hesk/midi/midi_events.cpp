/*
 * Defines the event types and the events that carry MIDI input and device loss to a stream's
 * target.
 */
#include "hesk/midi/midi_events.h"

#include <cstring>

namespace Hesk::MIDI {

// Defined in this order in one file, so EVT_MIDI_MSG is allocated before EVT_MIDI_SYSEX.
wxDEFINE_EVENT(EVT_MIDI_MSG, CEventMsg);
wxDEFINE_EVENT(EVT_MIDI_SYSEX, CEventSysEx);
wxDEFINE_EVENT(EVT_MIDI_GONE, CEventDeviceGone);

CEventMsg::CEventMsg(int id, uint8_t status, uint8_t data1, uint8_t data2)
    : wxEvent(id, EVT_MIDI_MSG), m_status(status), m_data1(data1), m_data2(data2) {}

// A negative length counts as zero, and then no array exists and GetBytes returns null. A positive
// length without bytes gives a zero-filled array.
CEventSysEx::CEventSysEx(const uint8_t* bytes, int length, bool valid, int id)
    : wxEvent(id, EVT_MIDI_SYSEX), m_valid(valid), m_length(length > 0 ? length : 0) {
  if (m_length > 0) {
    m_data.reset(new uint8_t[m_length]);
    if (bytes)
      std::memcpy(m_data.get(), bytes, m_length);
    else
      std::memset(m_data.get(), 0, m_length);
  }
}

// Copies the bytes too, since Clone runs through here and each event must own its array once the
// other is destroyed.
CEventSysEx::CEventSysEx(const CEventSysEx& other) : wxEvent(other), m_valid(other.m_valid), m_length(other.m_length) {
  if (m_length > 0) {
    m_data.reset(new uint8_t[m_length]);
    std::memcpy(m_data.get(), other.m_data.get(), m_length);
  }
}

CEventSysEx::~CEventSysEx() = default;

CEventDeviceGone::CEventDeviceGone(int id, bool input) : wxEvent(id, EVT_MIDI_GONE), m_input(input) {}

}  // namespace Hesk::MIDI
