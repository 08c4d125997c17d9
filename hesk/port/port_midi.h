#pragma once
// The MIDI port: the event handler to which a stream posts, and the framing port with which
// the protocol clients register and through which they send. Everything here runs on the GUI
// thread: received SysEx arrives as a posted CEventSysEx, one input buffer at a time, and goes
// to Receive, which dispatches to the registered handler; frames sent by a client go to the
// stream's queued send.
//
// Short MIDI messages (CEventMsg) reach no handler and are dropped; a trace sees them first.
//
// When a device of the stream goes away (CEventDeviceGone), the port counts as no longer
// connected, sends nothing more, and tells its device watch, once.

#include <cstdint>
#include <string>

#include <wx/event.h>

#include "hesk/midi/midi_events.h"
#include "hesk/midi/stream.h"
#include "hesk/port/device_info.h"
#include "hesk/port/frame_trace.h"
#include "quor/port/port_base.h"

namespace Hesk::Port {

// Told by the port, on the GUI thread from its event handling, that the MIDI interface behind
// it has gone away. name: the device that went, the output's name when both did.
class IDeviceWatch {
public:
  virtual void OnDeviceGone(const wxString& name) = 0;

protected:
  ~IDeviceWatch() = default;
};

class CPortMIDI : public wxEvtHandler, public Quor::Port::CPortMIDIBase {
public:
  static constexpr uint8_t kDeviceByte = 0x7F;

  CPortMIDI();
  ~CPortMIDI() override;

  // Blocking send of the bytes written so far; returns when the output is done with them.
  void SendSync(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;
  // Queued send of the bytes written so far (GetBitPos() / 8). Returns -1. Without a stream,
  // or with nothing written, nothing is sent.
  int Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;
  uint32_t GetMaxMessageSize() const override { return 1024; }
  std::string GetPortErrorText(int status) const override;

  // False once a device of the stream has gone away; until then the instrument's presence is
  // judged from replies and timeouts alone.
  virtual bool IsConnected() const { return !m_stream || !m_stream->IsDeviceGone(); }
  // The name of the device that went away (the output's when both did); empty while connected.
  wxString GetGoneDeviceName() const;
  // Told when the device goes away; not owned; none unsets it.
  void SetDeviceWatch(IDeviceWatch* watch) { m_watch = watch; }
  CDeviceInfo& GetDevice() { return CDeviceInfo::GetInstance(); }

  // The stream to send through; not owned. None detaches.
  void SetStream(Hesk::MIDI::CStream* stream) {
    m_stream = stream;
    m_goneTold = false;
  }
  // Shows the trace every frame sent and every buffer received from now on; not owned, and it
  // must outlive the port or be unset first. None stops tracing.
  void SetTrace(IFrameTrace* trace) { m_trace = trace; }

protected:
  // GUI thread, from the event loop: one received buffer, checked and dispatched in place.
  void OnSysEx(Hesk::MIDI::CEventSysEx& event);
  // GUI thread: shows a short message to the trace and leaves it unhandled.
  void OnShortMessage(Hesk::MIDI::CEventMsg& event);
  // GUI thread: a device of the stream has gone away.
  void OnDeviceGone(Hesk::MIDI::CEventDeviceGone& event);

private:
  Hesk::MIDI::CStream* m_stream = nullptr;
  IDeviceWatch* m_watch = nullptr;
  bool m_goneTold = false;
  IFrameTrace* m_trace = nullptr;
};

}  // namespace Hesk::Port
