#pragma once
// The events a stream posts to its target from the MIDI layer's delivery thread (through the
// thread-safe pending-event queue): a short message, one returned SysEx buffer, or the news that
// a device of the stream has gone away. The types are allocated at start-up, EVT_MIDI_MSG first,
// then EVT_MIDI_SYSEX, then EVT_MIDI_GONE.

#include <cstdint>
#include <memory>

#include <wx/event.h>

namespace Hesk::MIDI {

class CEventMsg : public wxEvent {
public:
  explicit CEventMsg(int id = 0, uint8_t status = 0, uint8_t data1 = 0, uint8_t data2 = 0);
  wxEvent* Clone() const override { return new CEventMsg(*this); }

  uint8_t GetStatus() const { return m_status; }
  uint8_t GetData1() const { return m_data1; }
  uint8_t GetData2() const { return m_data2; }

private:
  uint8_t m_status;
  uint8_t m_data1;
  uint8_t m_data2;
};

// valid: true for a buffer the system returned complete (MIM_LONGDATA), false for one it
// reported as invalid or incomplete (MIM_LONGERROR). The event owns a copy of the bytes.
class CEventSysEx : public wxEvent {
public:
  CEventSysEx(const uint8_t* bytes = nullptr, int length = 0, bool valid = true, int id = 0);
  CEventSysEx(const CEventSysEx& other);
  CEventSysEx& operator=(const CEventSysEx&) = delete;
  ~CEventSysEx() override;
  wxEvent* Clone() const override { return new CEventSysEx(*this); }

  bool IsValid() const { return m_valid; }
  int GetLength() const { return m_length; }
  uint8_t* GetBytes(int* length = nullptr) {
    if (length) *length = m_length;
    return m_data.get();
  }
  const uint8_t* GetBytes(int* length = nullptr) const {
    if (length) *length = m_length;
    return m_data.get();
  }

private:
  bool m_valid;
  int m_length;
  std::unique_ptr<uint8_t[]> m_data;
};

// A device of the stream has gone away while open (unplugged, or its system port removed): the
// system closed it unasked. Posted once per device; input tells which side it was. The names
// are the stream's, read on the GUI thread.
class CEventDeviceGone : public wxEvent {
public:
  explicit CEventDeviceGone(int id = 0, bool input = false);
  wxEvent* Clone() const override { return new CEventDeviceGone(*this); }

  bool IsInput() const { return m_input; }

private:
  bool m_input;
};

wxDECLARE_EVENT(EVT_MIDI_MSG, CEventMsg);
wxDECLARE_EVENT(EVT_MIDI_SYSEX, CEventSysEx);
wxDECLARE_EVENT(EVT_MIDI_GONE, CEventDeviceGone);

}  // namespace Hesk::MIDI
