/*
 * Answers the tool's image transfer requests in update mode: reports the flash, erases it by
 * blocks and receives one section at a time. A section runs from CReqXfrBegin through CReqXfrData
 * to CReqXfrEnd; m_active, m_address, m_size and m_received carry it between requests, and
 * m_received never passes m_size. A handled request passes Offered, takes its fault action from
 * BeginRequest, does its work, replies and is then logged. A nak fault is tested before any flash
 * work, while a wrong-reply fault spoils the answer but not the work.
 */
#include "sim/sim_it.h"

#include <cstdio>
#include <string>

#include "sim/sim_context.h"
#include "sim/sim_flash.h"

namespace Sim {

using namespace Quor::Protocol::IT;

namespace {
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", v);
  return text;
}
}  // namespace

bool CSimIT::Reply(Quor::Port::CMsgBase& msg) { return m_context.SendReply(*this, msg); }

// Also false in update mode when the configuration withholds image transfer. The caller then
// returns at once, without a reply and without reaching BeginRequest.
bool CSimIT::Offered(const char* request) {
  if (m_context.GetMode() == EMode::kUpdate && m_context.GetConfig().offerImageTransfer) return true;
  m_context.LogIgnored(std::string("it ") + request +
                       (m_context.GetMode() == EMode::kOS ? ": the OS does not speak image transfer"
                                                          : ": image transfer is not offered (--no-it)"));
  return false;
}

void CSimIT::Answer(CAckBase& ack, uint16_t status, bool wrong, int wrongId) {
  if (status != kOk) ++m_context.Stats().refusals;
  if (wrong) {
    // Another acknowledgement of this protocol, with status 0.
    CAckBase* other = nullptr;
    CAckErase erase(this);
    CAckXfrBegin begin(this);
    CAckXfrData data(this);
    CAckXfrEnd end(this);
    // Nothing here compares wrongId with the acknowledgement owed, so the caller must pass a
    // different one. Unlisted ids give CAckXfrEnd, which is why the CReqXfrEnd handler passes a
    // listed id.
    switch (wrongId) {
      case CAckErase::kMsgId: other = &erase; break;
      case CAckXfrBegin::kMsgId: other = &begin; break;
      case CAckXfrData::kMsgId: other = &data; break;
      default: other = &end; break;
    }
    Reply(*other);
    return;
  }
  ack.status = status;
  Reply(ack);
}

void CSimIT::OnQryInfo(CQryInfo&) {
  if (!Offered("CQryInfo")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kItInfo);
  const CSimConfig& config = m_context.GetConfig();
  // This query does not go through Answer, so a nak status in the action has no effect on it.
  if (action.wrongReply) {
    CAckErase wrong(this);
    Reply(wrong);
    m_context.LogRequest("it CQryInfo -> CAckErase");
    return;
  }
  CRpyInfo reply(this);
  // Block 0 is the flash: its base, its size and its erase unit.
  reply.blocks[0].count = config.infoNoRegion ? 0 : 1;
  reply.blocks[0].regions[0].word1 = 0;
  reply.blocks[0].regions[0].word2 = config.flashSize;
  reply.blocks[0].regions[0].word3 = config.eraseUnit;
  Reply(reply);
  m_context.LogRequest("it CQryInfo -> CRpyInfo " +
                       (config.infoNoRegion ? std::string("with no region [fault]")
                                            : "flash " + std::to_string(config.flashSize) + " bytes, erase unit " +
                                                  std::to_string(config.eraseUnit)));
}

void CSimIT::OnReqErase(CReqErase& msg) {
  if (!Offered("CReqErase")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kErase);
  const uint32_t unit = m_context.GetConfig().eraseUnit;
  // Multiplied in 64 bits so that a high block number cannot wrap round into the flash: unit
  // 0x20000 and block 0x8001 give 0x100020000, which 32 bits would cut to block 1.
  const uint64_t address = uint64_t{msg.block} * unit;
  uint16_t status = kOk;
  if (action.nakStatus != 0) {
    status = action.nakStatus;
  } else if (unit == 0 || address + unit > m_context.Flash().GetSize()) {
    // The whole block has to fit: with 4096-byte units and 16384 bytes of flash, block 3 passes
    // and block 4 is refused. Without its own test, unit 0 would pass as an empty erase.
    status = kOutside;
  } else {
    m_context.Flash().Erase(static_cast<uint32_t>(address), unit);
    m_context.OnFlashErased(static_cast<uint32_t>(address), unit);
    ++m_context.Stats().erases;
    m_context.Occupy(int64_t{m_context.GetConfig().eraseTimeMs} * 1000);
    m_context.AddNote(" after " + std::to_string(m_context.GetConfig().eraseTimeMs) + " ms");
  }
  CAckErase ack(this);
  Answer(ack, status, action.wrongReply, CAckXfrBegin::kMsgId);
  m_context.LogRequest("it CReqErase block " + std::to_string(msg.block) + " (" + Hex(static_cast<uint32_t>(address)) +
                       ") -> " + (action.wrongReply ? "CAckXfrBegin" : "CAckErase status " + std::to_string(status)));
}

void CSimIT::OnReqXfrBegin(CReqXfrBegin& msg) {
  if (!Offered("CReqXfrBegin")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kXfrBegin);
  uint16_t status = kOk;
  std::string abandoned;
  // A new begin drops the section in progress before its own checks, so even a refused begin ends
  // the old transfer. This handler does not take back bytes already programmed.
  if (m_active) {
    abandoned = " (abandons the section at " + Hex(m_address) + " after " + std::to_string(m_received) + " of " +
                std::to_string(m_size) + " bytes)";
    ++m_context.Stats().sectionsIncomplete;
    m_active = false;
  }
  if (action.nakStatus != 0) {
    status = action.nakStatus;
  } else if (msg.size == 0 || !m_context.Flash().Contains(msg.address, msg.size)) {
    status = kOutside;
  } else {
    m_active = true;
    m_address = msg.address;
    m_size = msg.size;
    m_received = 0;
    m_context.OnTransferStarted(msg.address);
  }
  CAckXfrBegin ack(this);
  Answer(ack, status, action.wrongReply, CAckErase::kMsgId);
  m_context.LogRequest("it CReqXfrBegin " + Hex(msg.address) + ", " + std::to_string(msg.size) + " bytes -> " +
                       (action.wrongReply ? "CAckErase" : "CAckXfrBegin status " + std::to_string(status)) + abandoned);
}

void CSimIT::OnReqXfrData(CReqXfrData& msg) {
  if (!Offered("CReqXfrData")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kXfrData);
  uint16_t status = kOk;
  const uint32_t offset = m_received;
  if (action.nakStatus != 0) {
    status = action.nakStatus;
  } else if (!m_active) {
    status = kNoTransfer;
  } else if (msg.length > kMaxDataBlock) {
    // Tested before the remaining size: a 120-byte block with 50 bytes left answers kTooLong, not
    // kPastSize.
    status = kTooLong;
  } else if (msg.length > m_size - m_received || (msg.length != 0 && msg.data == nullptr)) {
    // Comparing with the remainder avoids a sum that could overflow: with 198 of 250 bytes
    // received, 52 remain and a block of 53 is refused. An empty block may have null data.
    status = kPastSize;
  } else {
    const CSimFlash::SProgram written = m_context.Flash().Program(m_address + m_received, msg.data, msg.length);
    if (!written.inside) {
      status = kOutside;
    } else {
      // After a refusal the transfer stays open and the next block lands at the same address. A
      // wrong-reply fault does not hold this back, so a block repeated after one lands behind the
      // first copy.
      m_received += msg.length;
      m_context.Stats().flashBytesWritten += msg.length;
      if (written.wrong != 0) {
        // The status stays kOk. Programming 0x3C over 0xF0, for instance, leaves 0x30 and counts
        // as one wrong byte.
        m_context.Stats().flashBytesWrong += written.wrong;
        m_context.AddNote(" [" + std::to_string(written.wrong) + " byte(s) came out wrong: flash not erased]");
      }
    }
  }
  CAckXfrData ack(this);
  Answer(ack, status, action.wrongReply, CAckXfrEnd::kMsgId);
  m_context.LogRequest("it CReqXfrData " + std::to_string(msg.length) + " bytes at " +
                       (m_active ? Hex(m_address) + "+" + std::to_string(offset) : std::string("-")) + " -> " +
                       (action.wrongReply ? "CAckXfrEnd" : "CAckXfrData status " + std::to_string(status)));
}

void CSimIT::OnReqXfrEnd(CReqXfrEnd& msg) {
  if (!Offered("CReqXfrEnd")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kXfrEnd);
  uint16_t status = kOk;
  uint16_t sum = 0;
  if (action.nakStatus != 0) {
    // An end refused by a fault counts as a refusal but enters none of the section counts.
    status = action.nakStatus;
  } else if (!m_active) {
    status = kNoTransfer;
  } else if (m_received != m_size) {
    status = kIncomplete;
    ++m_context.Stats().sectionsIncomplete;
  } else {
    // Summed from the flash, not from the bytes as received, so bits that could not be set show
    // up. The sum keeps 16 bits: 300 bytes of 0xFF make 76500, which leaves 10964 (0x2AD4).
    sum = m_context.Flash().Sum16(m_address, m_size);
    if (sum != msg.checksum) {
      status = kBadChecksum;
      ++m_context.Stats().sectionsBadChecksum;
    } else {
      ++m_context.Stats().sectionsOk;
      m_context.OnSectionWritten(m_address, m_size);
    }
  }
  const bool wasActive = m_active;
  // The section closes whatever the status, so after a failed end the tool has to begin the
  // section again; another end alone finds no transfer.
  m_active = false;
  CAckXfrEnd ack(this);
  Answer(ack, status, action.wrongReply, CAckXfrData::kMsgId);
  char detail[80];
  std::snprintf(detail, sizeof(detail), "checksum 0x%04X, flash sums to 0x%04X", msg.checksum, sum);
  m_context.LogRequest("it CReqXfrEnd " + (wasActive ? std::string(detail) : std::string("without a transfer")) +
                       " -> " + (action.wrongReply ? "CAckXfrData" : "CAckXfrEnd status " + std::to_string(status)));
}

void CSimIT::OnReqReset(CReqReset&) {
  if (!Offered("CReqReset")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kItReset);
  // Drops a section in progress even when the reset is answered with a nak status, and does not
  // count it as incomplete.
  m_active = false;
  CAckReset ack(this);
  Answer(ack, action.nakStatus, action.wrongReply, CAckErase::kMsgId);
  m_context.LogRequest(std::string("it CReqReset -> ") +
                       (action.wrongReply ? "CAckErase" : "CAckReset status " + std::to_string(action.nakStatus)));
}

// The handlers below skip Offered and BeginRequest, so they log the same text in either mode, and
// an unsupported request gets no acknowledgement from them.
void CSimIT::Ignore(const char* what) { m_context.LogIgnored(std::string("it ") + what); }

void CSimIT::OnReqUpdRefChecksum(CReqUpdRefChecksum&) { Ignore("CReqUpdRefChecksum: not supported"); }
void CSimIT::OnReqChecksum(CReqChecksum&) { Ignore("CReqChecksum: not supported"); }
void CSimIT::OnReqMemWrite(CReqMemWrite&) { Ignore("CReqMemWrite: not supported"); }
void CSimIT::OnReqMemDump(CReqMemDump&) { Ignore("CReqMemDump: not supported"); }
void CSimIT::OnAckUpdRefChecksum(CAckUpdRefChecksum&) { Ignore("CAckUpdRefChecksum: a reply sent to the instrument"); }
void CSimIT::OnRpyChecksum(CRpyChecksum&) { Ignore("CRpyChecksum: a reply sent to the instrument"); }
void CSimIT::OnAckMemWrite(CAckMemWrite&) { Ignore("CAckMemWrite: a reply sent to the instrument"); }
void CSimIT::OnAckMemDump(CAckMemDump&) { Ignore("CAckMemDump: a reply sent to the instrument"); }
void CSimIT::OnAckReset(CAckReset&) { Ignore("CAckReset: a reply sent to the instrument"); }
void CSimIT::OnAckErase(CAckErase&) { Ignore("CAckErase: a reply sent to the instrument"); }
void CSimIT::OnAckXfrEnd(CAckXfrEnd&) { Ignore("CAckXfrEnd: a reply sent to the instrument"); }
void CSimIT::OnAckXfrData(CAckXfrData&) { Ignore("CAckXfrData: a reply sent to the instrument"); }
void CSimIT::OnAckXfrBegin(CAckXfrBegin&) { Ignore("CAckXfrBegin: a reply sent to the instrument"); }
void CSimIT::OnRpyInfo(CRpyInfo&) { Ignore("CRpyInfo: a reply sent to the instrument"); }

}  // namespace Sim
