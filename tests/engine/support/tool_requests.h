#pragma once
// The requests the tool sent through a CFakePort, decoded with the protocol library's own
// codecs: what the tests read back whichever instrument answered them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "tests/support/fake_port.h"

// One request the tool sent, decoded. value: target (control), block (erase), length (data),
// checksum (end), element (display text), progress value (display); address and size:
// transfer begin; param1: the display's second byte.
struct SRequest {
  int protocol = 0;
  int msgId = 0;
  uint32_t value = 0;
  uint32_t address = 0;
  uint32_t size = 0;
  int32_t param1 = 0;
  std::string text;
};

// Every frame the tool sent, in order; frames the codecs refuse are left out.
std::vector<SRequest> SentRequests(const CFakePort& port);
// Those of one protocol and message.
std::vector<SRequest> SentRequests(const CFakePort& port, int protocol, int msgId);

// The protocol a request message belongs to.
template <class TRequest>
constexpr int ProtocolOf() {
  if constexpr (std::is_constructible_v<TRequest, Quor::Protocol::Ctrl::CCtrlBase*>)
    return Quor::Protocol::Ctrl::kCtrlProtocolId;
  else if constexpr (std::is_constructible_v<TRequest, Quor::Protocol::IT::CITBase*>)
    return Quor::Protocol::IT::kITProtocolId;
  else
    return Quor::Protocol::UI::kUIProtocolId;
}

// Requests of this message the tool sent.
template <class TMsg>
std::vector<SRequest> SentRequests(const CFakePort& port) {
  return SentRequests(port, ProtocolOf<TMsg>(), TMsg::kMsgId);
}

// How many messages of this kind the tool has sent through the port.
template <class TMsg>
size_t CountSent(const CFakePort& port) {
  return port.CountSent(ProtocolOf<TMsg>(), TMsg::kMsgId);
}
