#pragma once
// Status codes of the port layer. Texts: CPortBase::GetErrorText.

namespace Quor::Port {

enum Status : int {
  kStatusOK = 0,
  kStatusPortFailure = 1,
  kStatusCrcError = 2,
  kStatusBufferSize = 3,  // also: a frame too short to hold header and trailer
  kStatusUnknownProtocol = 4,
  kStatusUnregisteredProtocol = 5,
  kStatusSendFailed = 6,
  kStatusUnknownMessage = 7,
  // Produced by no layer of this system and of no fixed meaning; the control client lets
  // them pass while it awaits no reply or the instrument reboots.
  kStatusReserved19 = 19,
  kStatusReserved21 = 21,
  kStatusMidiError = 46,
  kStatusNotMorvek = 47,
  kStatusUnknownMidiMessage = 48,
};

// The text of codes 1 to 7, which are the same for every port; nullptr for any other code.
const char* GetLayerStatusText(int status);
// The text a System Exclusive port gives its own codes (0, 46, 47, 48): "Unknown MIDI Error"
// for any other.
const char* GetMIDIPortStatusText(int status);

}  // namespace Quor::Port
