#pragma once
// Status codes of the port layer. Texts: CPortBase::GetErrorText.

namespace Quor::Port {

enum Status : int {
  kStatusOK = 0,
  kStatusPortFailure = 1,
  kStatusCrcError = 2,
  kStatusBufferSize = 3,   // also: a frame too short to hold header and trailer
  kStatusUnknownProtocol = 4,
  kStatusUnregisteredProtocol = 5,
  kStatusSendFailed = 6,
  kStatusUnknownMessage = 7,
  kStatusMidiError = 46,
  kStatusNotMorvek = 47,
  kStatusUnknownMidiMessage = 48,
};

}  // namespace Quor::Port
