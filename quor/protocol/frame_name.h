#pragma once
// Names a System Exclusive buffer as the port would take it: the protocol and message it
// reaches ("control" "CRpyVersion"), or why no handler of this system would see it. The checks
// are those of the port's Receive, in its order, followed by the protocol base's version and
// message id checks. The payload is not decoded. Reads nothing outside bytes[0 .. length-1];
// allocates nothing.

#include <cstdint>

namespace Quor::Protocol {

enum class ENotOurs {
  kNone,             // the frame is ours: protocol and message are set
  kNotMorvek,        // shorter than a frame, or not of this maker
  kChecksum,         // of this maker, but its checksum byte does not match
  kUnknownProtocol,  // a protocol number this system does not speak
  kUnknownVersion,   // a version the protocol's handler ignores
  kUnknownMessage,   // a message id the protocol does not have
};

struct SFrameName {
  const char* protocol = nullptr;  // "control", "transfer" or "display"
  const char* message = nullptr;   // the message's class name
  ENotOurs notOurs = ENotOurs::kNotMorvek;
};

SFrameName NameFrame(const uint8_t* bytes, uint32_t length);

// Why a frame is not ours, in a few words ("bad checksum"); nullptr for kNone and kNotMorvek,
// which need no words beside the bytes.
const char* DescribeNotOurs(ENotOurs why);

}  // namespace Quor::Protocol
