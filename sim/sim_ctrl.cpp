/*
 * Answers the host's control requests from the core's state: mode, versions and configuration are
 * read there, and only the serial number is kept here. A request that gets an answer starts with
 * BeginRequest, which returns the fault action; the handler then fills a reply, sends it and logs
 * the line. LogRequest comes after Reply because a reply that does not encode adds its note to
 * that same line. Messages that get no answer go to LogIgnored instead.
 */
#include "sim/sim_ctrl.h"

#include <string>

#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"
#include "sim/sim_core.h"

namespace Sim {

using namespace Quor::Protocol::Ctrl;

bool CSimCtrl::Reply(Quor::Port::CMsgBase& msg) { return m_core.SendReply(*this, msg); }

// Clear comes first, so a protocol that is not set below stays out of the list.
void CSimCtrl::FillProtocols(CRpyProtocol& reply) const {
  reply.Clear();
  reply.SetProtocol(kCtrlProtocolId, kCtrlVersion);
  // Its OS speaks only the control protocol; the update mode adds image transfer and display.
  if (m_core.GetMode() == EMode::kUpdate) {
    const CSimConfig& config = m_core.GetConfig();
    if (config.offerImageTransfer) reply.SetProtocol(Quor::Protocol::IT::kITProtocolId, Quor::Protocol::IT::kITVersion);
    // Announces the configured version as it stands, while the core's DisplayOffered holds only
    // for version 1. With displayVersion 2 the host is told of version 2 and DisplayOffered is
    // false.
    if (config.displayVersion != 0) reply.SetProtocol(Quor::Protocol::UI::kUIProtocolId, config.displayVersion);
  }
}

// The running target and the version must describe the same program: in the OS the reply carries
// the OS's numbers, in update mode the boot code's.
void CSimCtrl::FillVersion(CRpyVersion& reply) const {
  reply.running = m_core.GetMode() == EMode::kOS ? kTargetOS : kTargetBoot;
  reply.version = m_core.GetRunningVersion();
  reply.build = m_core.GetRunningBuild();
}

void CSimCtrl::OnQryVersion(CQryVersion&) {
  const SFaultAction action = m_core.BeginRequest(ERequestKind::kVersion);
  // The wrong-reply fault sends a properly filled message of another class. It returns before
  // OnVersionAnswered, so such an answer does not count as the version query that completes an
  // update cycle.
  if (action.wrongReply) {
    CRpyProtocol reply(this);
    FillProtocols(reply);
    Reply(reply);
    m_core.LogRequest("ctrl CQryVersion -> CRpyProtocol");
    return;
  }
  CRpyVersion reply(this);
  FillVersion(reply);
  Reply(reply);
  m_core.LogRequest("ctrl CQryVersion -> CRpyVersion running " + std::to_string(reply.running) + ", " +
                    CSimCore::FormatVersion(reply.version, reply.build));
  m_core.OnVersionAnswered();
}

void CSimCtrl::OnQryVersionSpec(CQryVersionSpec& msg) {
  const SFaultAction action = m_core.BeginRequest(ERequestKind::kVersionSpec);
  const std::string request = "ctrl CQryVersionSpec target " + std::to_string(msg.target);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_core.LogRequest(request + " -> CRpyVersion");
    return;
  }
  CRpyVersionSpec reply(this);  // target 3, version and build 0xFFFF: cannot tell
  const CSimConfig& config = m_core.GetConfig();
  if (msg.target == kTargetOS) {
    uint16_t version = 0, build = 0;
    // When the core cannot tell the OS version, the reply keeps its initial values and goes out
    // with target 3, as it does for a target that is neither OS nor boot code.
    if (m_core.GetOSVersionForQuery(version, build)) {
      reply.target = kTargetOS;
      reply.version = version;
      reply.build = build;
    }
  } else if (msg.target == kTargetBoot) {
    reply.target = kTargetBoot;
    reply.version = config.bootVersion;
    reply.build = config.bootBuild;
  }
  Reply(reply);
  m_core.LogRequest(
      request + " -> CRpyVersionSpec target " + std::to_string(reply.target) +
      (reply.target == kTargetUnknown ? " (cannot tell)" : ", " + CSimCore::FormatVersion(reply.version, reply.build)));
}

void CSimCtrl::OnQryProtocol(CQryProtocol&) {
  const SFaultAction action = m_core.BeginRequest(ERequestKind::kProtocol);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_core.LogRequest("ctrl CQryProtocol -> CRpyVersion");
    return;
  }
  CRpyProtocol reply(this);
  FillProtocols(reply);
  Reply(reply);
  // Built from the filled reply rather than the configuration, so the log shows what was listed.
  // Protocol 2 at version 1 would appear as " 2v1".
  std::string listed;
  for (int p = 0; p < CRpyProtocol::kProtocols; ++p)
    if (reply.IsSupported(p)) listed += " " + std::to_string(p) + "v" + std::to_string(reply.GetVersion(p));
  m_core.LogRequest("ctrl CQryProtocol -> CRpyProtocol" + listed);
}

void CSimCtrl::OnReqReboot(CReqReboot& msg) {
  // The returned action is not used, since a reboot request has no reply to replace and no status
  // to refuse with.
  m_core.BeginRequest(ERequestKind::kReboot);
  // Logged before the reboot is requested, so the request's line comes ahead of anything the
  // change of mode logs.
  m_core.LogRequest("ctrl CReqReboot target " + std::to_string(msg.target) + " (no reply)");
  m_core.RequestReboot(msg.target);
}

void CSimCtrl::OnReqSetSerial(CReqSetSerial& msg) {
  const SFaultAction action = m_core.BeginRequest(ERequestKind::kSetSerial);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_core.LogRequest("ctrl CReqSetSerial -> CRpyVersion");
    return;
  }
  CAckSetSerial reply(this);
  reply.status = action.nakStatus;
  // The serial changes only when the request is accepted; a refusal keeps the old one and is
  // counted.
  if (action.nakStatus == 0)
    m_serial = msg.serial;
  else
    ++m_core.Stats().refusals;
  Reply(reply);
  m_core.LogRequest("ctrl CReqSetSerial " + std::to_string(msg.serial) + " -> CAckSetSerial status " +
                    std::to_string(reply.status));
}

void CSimCtrl::OnReqBoot(CReqBoot& msg) {
  m_core.LogIgnored("ctrl CReqBoot " + std::to_string(msg.value) + ": the instrument boots only by CReqReboot");
}

void CSimCtrl::OnAckSetSerial(CAckSetSerial&) {
  m_core.LogIgnored("ctrl CAckSetSerial: a reply sent to the instrument");
}
void CSimCtrl::OnRpyVersionSpec(CRpyVersionSpec&) {
  m_core.LogIgnored("ctrl CRpyVersionSpec: a reply sent to the instrument");
}
void CSimCtrl::OnRpyProtocol(CRpyProtocol&) { m_core.LogIgnored("ctrl CRpyProtocol: a reply sent to the instrument"); }
void CSimCtrl::OnRpyVersion(CRpyVersion&) { m_core.LogIgnored("ctrl CRpyVersion: a reply sent to the instrument"); }

}  // namespace Sim
