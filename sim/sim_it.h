#pragma once
// The instrument's side of the image transfer protocol, answered in update mode only: memory
// information, erase, and the transfer of one section at a time into the flash.
//
// Statuses it answers with (0 is success):
//   1  refused by a --nak fault        5  a data block longer than the 99-byte receive buffer
//   2  outside the flash, size 0, or erase unit 0
//   3  no transfer begun               6  transfer ended before all announced bytes arrived
//   4  data past the announced size    7  section checksum (Sum16) does not match
//
// Data written over flash that was not erased is taken (status 0) and comes out wrong, as on a
// real NOR flash; the section's checksum at its end finds it.

#include <cstdint>

#include "quor/protocol/it/it_base.h"

namespace Sim {

class ISimContext;

class CSimIT : public Quor::Protocol::IT::CITBase {
public:
  // The instrument's receive buffer for one data block.
  static constexpr uint32_t kMaxDataBlock = 99;

  enum EStatus : uint16_t {
    kOk = 0,
    kRefused = 1,
    kOutside = 2,
    kNoTransfer = 3,
    kPastSize = 4,
    kTooLong = 5,
    kIncomplete = 6,
    kBadChecksum = 7,
  };

  CSimIT(ISimContext& context, Quor::Port::CPortBase* port) : CITBase(port, 1), m_context(context) {}

  // A reboot abandons the section being received.
  void Reset() { m_active = false; }

  // Requests, called inside the instrument's ReceiveFrame.
  void OnReqUpdRefChecksum(Quor::Protocol::IT::CReqUpdRefChecksum& msg) override;
  void OnReqChecksum(Quor::Protocol::IT::CReqChecksum& msg) override;
  void OnReqMemWrite(Quor::Protocol::IT::CReqMemWrite& msg) override;
  void OnReqMemDump(Quor::Protocol::IT::CReqMemDump& msg) override;
  void OnReqReset(Quor::Protocol::IT::CReqReset& msg) override;
  void OnReqErase(Quor::Protocol::IT::CReqErase& msg) override;
  void OnReqXfrEnd(Quor::Protocol::IT::CReqXfrEnd& msg) override;
  void OnReqXfrData(Quor::Protocol::IT::CReqXfrData& msg) override;
  void OnReqXfrBegin(Quor::Protocol::IT::CReqXfrBegin& msg) override;
  void OnQryInfo(Quor::Protocol::IT::CQryInfo& msg) override;
  // Replies: the instrument sends these, so one arriving is logged and ignored.
  void OnAckUpdRefChecksum(Quor::Protocol::IT::CAckUpdRefChecksum& msg) override;
  void OnRpyChecksum(Quor::Protocol::IT::CRpyChecksum& msg) override;
  void OnAckMemWrite(Quor::Protocol::IT::CAckMemWrite& msg) override;
  void OnAckMemDump(Quor::Protocol::IT::CAckMemDump& msg) override;
  void OnAckReset(Quor::Protocol::IT::CAckReset& msg) override;
  void OnAckErase(Quor::Protocol::IT::CAckErase& msg) override;
  void OnAckXfrEnd(Quor::Protocol::IT::CAckXfrEnd& msg) override;
  void OnAckXfrData(Quor::Protocol::IT::CAckXfrData& msg) override;
  void OnAckXfrBegin(Quor::Protocol::IT::CAckXfrBegin& msg) override;
  void OnRpyInfo(Quor::Protocol::IT::CRpyInfo& msg) override;

private:
  // False (and logged) when the OS runs, which does not speak this protocol.
  bool Offered(const char* request);
  // Sends an acknowledgement with the status, or the wrong reply the fault asks for.
  void Answer(Quor::Protocol::IT::CAckBase& ack, uint16_t status, bool wrong, int wrongId);
  bool Reply(Quor::Port::CMsgBase& msg);
  void Ignore(const char* what);

  ISimContext& m_context;
  bool m_active = false;  // a section is being received
  uint32_t m_address = 0;
  uint32_t m_size = 0;
  uint32_t m_received = 0;
};

}  // namespace Sim
