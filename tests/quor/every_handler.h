#pragma once
// One handler per message for each of the three protocols, all passing the decoded message on
// to the visitor they derive from:
//   template <class Msg> void Visit(const char* handler, Msg& message);
// where handler is the handler's name ("OnRpyVersion"). The tests' recorders and the fuzz
// target's re-encoder are visitors; the lists of handlers exist once, here.

#include <type_traits>
#include <utility>

#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"

namespace QuorTest {

// QUOR_VISIT(Ctrl, RpyVersion) implements OnRpyVersion(Ctrl::CRpyVersion&).
#define QUOR_VISIT(NS, Name) \
  void On##Name(Quor::Protocol::NS::C##Name& m) override { this->Visit("On" #Name, m); }

template <class TVisitor>
class CCtrlHandlers : public Quor::Protocol::Ctrl::CCtrlBase, public TVisitor {
public:
  explicit CCtrlHandlers(Quor::Port::CPortBase* port) : CCtrlBase(port) {}
  QUOR_VISIT(Ctrl, ReqSetSerial)
  QUOR_VISIT(Ctrl, QryVersionSpec)
  QUOR_VISIT(Ctrl, ReqBoot)
  QUOR_VISIT(Ctrl, ReqReboot)
  QUOR_VISIT(Ctrl, QryProtocol)
  QUOR_VISIT(Ctrl, QryVersion)
  QUOR_VISIT(Ctrl, AckSetSerial)
  QUOR_VISIT(Ctrl, RpyVersionSpec)
  QUOR_VISIT(Ctrl, RpyProtocol)
  QUOR_VISIT(Ctrl, RpyVersion)
};

template <class TVisitor>
class CITHandlers : public Quor::Protocol::IT::CITBase, public TVisitor {
public:
  CITHandlers(Quor::Port::CPortBase* port, int version) : CITBase(port, version) {}
  QUOR_VISIT(IT, ReqUpdRefChecksum)
  QUOR_VISIT(IT, ReqChecksum)
  QUOR_VISIT(IT, ReqMemWrite)
  QUOR_VISIT(IT, ReqMemDump)
  QUOR_VISIT(IT, ReqReset)
  QUOR_VISIT(IT, ReqErase)
  QUOR_VISIT(IT, ReqXfrEnd)
  QUOR_VISIT(IT, ReqXfrData)
  QUOR_VISIT(IT, ReqXfrBegin)
  QUOR_VISIT(IT, QryInfo)
  QUOR_VISIT(IT, AckUpdRefChecksum)
  QUOR_VISIT(IT, RpyChecksum)
  QUOR_VISIT(IT, AckMemWrite)
  QUOR_VISIT(IT, AckMemDump)
  QUOR_VISIT(IT, AckReset)
  QUOR_VISIT(IT, AckErase)
  QUOR_VISIT(IT, AckXfrEnd)
  QUOR_VISIT(IT, AckXfrData)
  QUOR_VISIT(IT, AckXfrBegin)
  QUOR_VISIT(IT, RpyInfo)
};

template <class TVisitor>
class CUIHandlers : public Quor::Protocol::UI::CUIBase, public TVisitor {
public:
  explicit CUIHandlers(Quor::Port::CPortBase* port) : CUIBase(port) {}
  QUOR_VISIT(UI, ReqProgress)
  QUOR_VISIT(UI, ReqText)
  QUOR_VISIT(UI, QryInfo)
  QUOR_VISIT(UI, ReqEnd)
  QUOR_VISIT(UI, ReqBegin)
  QUOR_VISIT(UI, RpyInfo)
  QUOR_VISIT(UI, AckEnd)
  QUOR_VISIT(UI, AckBegin)
};

#undef QUOR_VISIT

// Whether a message carries a byte string (`length` bytes at `data`).
template <class Msg, class = void>
struct HasByteString : std::false_type {};
template <class Msg>
struct HasByteString<Msg, std::void_t<decltype(std::declval<Msg>().data)>> : std::true_type {};

}  // namespace QuorTest
