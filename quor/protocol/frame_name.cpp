/*
 * Takes a raw frame through the checks that receiving it would involve and stops at the first one
 * that fails. Once the frame checks pass, the protocol number selects a table entry, whose
 * functions judge the version and name the message.
 */
#include "quor/protocol/frame_name.h"

#include "quor/port/checksum.h"
#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"

namespace Quor::Protocol {

namespace {

// Each protocol's own rules, from its message header.
struct SProtocolNames {
  int id;
  const char* name;
  bool (*acceptsVersion)(int version);
  const char* (*messageName)(int msgId);
};

constexpr SProtocolNames kProtocols[] = {
    {Ctrl::kCtrlProtocolId, Ctrl::kCtrlProtocolName, Ctrl::AcceptsVersion, Ctrl::MessageName},
    {IT::kITProtocolId, IT::kITProtocolName, IT::AcceptsVersion, IT::MessageName},
    {UI::kUIProtocolId, UI::kUIProtocolName, UI::AcceptsVersion, UI::MessageName},
};

SFrameName NotOurs(ENotOurs why) {
  SFrameName name;
  name.notOurs = why;
  return name;
}

}  // namespace

SFrameName NameFrame(const uint8_t* bytes, uint32_t length) {
  using namespace Quor::Port;
  // The length test must come before any byte is read: it makes bytes[1], the header fields and
  // bytes[length - 2] valid indexes.
  if (bytes == nullptr || length < kMinFrameSize || bytes[1] != kManufacturerId) return NotOurs(ENotOurs::kNotMorvek);
  if (bytes[length - 2] != FrameCheck(bytes, length - 2)) return NotOurs(ENotOurs::kChecksum);
  const int protocol = bytes[4], version = bytes[5], msgId = bytes[6];
  for (const SProtocolNames& p : kProtocols) {
    if (p.id != protocol) continue;
    if (!p.acceptsVersion(version)) return NotOurs(ENotOurs::kUnknownVersion);
    const char* message = p.messageName(msgId);
    if (message == nullptr) return NotOurs(ENotOurs::kUnknownMessage);
    SFrameName name;
    name.protocol = p.name;
    name.message = message;
    name.notOurs = ENotOurs::kNone;
    return name;
  }
  // Reached by numbers of 15 or more, which the port rejects, and also by lower ones that have no
  // entry in the table.
  return NotOurs(ENotOurs::kUnknownProtocol);
}

const char* DescribeNotOurs(ENotOurs why) {
  switch (why) {
    case ENotOurs::kChecksum: return "bad checksum";
    case ENotOurs::kUnknownProtocol: return "unknown protocol";
    case ENotOurs::kUnknownVersion: return "unknown version";
    case ENotOurs::kUnknownMessage: return "unknown message";
    // Listed by name instead of under a default, so a compiler that checks enum switches can
    // report a new reason without a text.
    case ENotOurs::kNone:
    case ENotOurs::kNotMorvek: break;
  }
  return nullptr;
}

}  // namespace Quor::Protocol
