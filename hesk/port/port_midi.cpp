#include "hesk/port/port_midi.h"

#include "platform/midi/api/midi_types.h"
#include "quor/port/status.h"

namespace Hesk::Port {

CPortMIDI::CPortMIDI() : Quor::Port::CPortMIDIBase(kDeviceByte) {
  Bind(Hesk::MIDI::EVT_MIDI_SYSEX, &CPortMIDI::OnSysEx, this);
  Bind(Hesk::MIDI::EVT_MIDI_MSG, &CPortMIDI::OnShortMessage, this);
  Bind(Hesk::MIDI::EVT_MIDI_GONE, &CPortMIDI::OnDeviceGone, this);
}

CPortMIDI::~CPortMIDI() = default;

void CPortMIDI::OnSysEx(Hesk::MIDI::CEventSysEx& event) {
  // The valid flag is not looked at: a buffer the system called incomplete is dispatched if
  // it holds a well-formed frame, like any other.
  int length = 0;
  uint8_t* bytes = event.GetBytes(&length);
  if (!bytes || length <= 0) return;
  if (m_trace) m_trace->FrameReceived(bytes, static_cast<uint32_t>(length));
  Quor::Port::CMsgBuffer buffer(bytes, static_cast<uint32_t>(length) * 8);
  Receive(buffer);  // a rejected frame is dropped without notice
}

void CPortMIDI::OnShortMessage(Hesk::MIDI::CEventMsg& event) {
  event.Skip();  // no part of the system acts on it
  const uint8_t bytes[] = {event.GetStatus(), event.GetData1(), event.GetData2()};
  const size_t length = Platform::Midi::ShortMessageLength(bytes[0]);
  if (m_trace && length > 0) m_trace->FrameReceived(bytes, static_cast<uint32_t>(length));
}

wxString CPortMIDI::GetGoneDeviceName() const {
  if (!m_stream) return wxString();
  if (m_stream->IsOutputGone()) return m_stream->GetOutName();
  if (m_stream->IsInputGone()) return m_stream->GetInName();
  return wxString();
}

void CPortMIDI::OnDeviceGone(Hesk::MIDI::CEventDeviceGone&) {
  // Both sides of one interface usually go together: the watch hears of it once. An event of a
  // stream detached since finds no device gone and is dropped.
  if (m_goneTold || IsConnected()) return;
  m_goneTold = true;
  if (m_watch) m_watch->OnDeviceGone(GetGoneDeviceName());
}

int CPortMIDI::Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) {
  const uint32_t length = buffer.GetBitPos() / 8;
  if (!m_stream || length == 0 || !IsConnected()) return -1;
  if (m_trace) m_trace->FrameSent(buffer.GetData(), length);
  m_stream->SendSysEx(Hesk::MIDI::CSysExMessage(buffer.GetData(), length));
  return -1;
}

void CPortMIDI::SendSync(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) {
  const uint32_t length = buffer.GetBitPos() / 8;
  if (!m_stream || length == 0 || !IsConnected()) return;
  if (m_trace) m_trace->FrameSent(buffer.GetData(), length);
  m_stream->SendSysExSync(Hesk::MIDI::CSysExMessage(buffer.GetData(), length));
}

std::string CPortMIDI::GetPortErrorText(int status) const { return Quor::Port::GetMIDIPortStatusText(status); }

}  // namespace Hesk::Port
