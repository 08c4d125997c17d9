/*
 * Answers the control protocol's requests for version, protocols, serial number and reboot. Each
 * request handler first calls BeginRequest, which picks the fault for this request, then fills and
 * sends a reply, and logs last so that the line carries the notes gathered on the way. The
 * handlers reach the instrument through m_context, and the only state they set here is m_serial.
 * Messages that only an instrument would send are logged as ignored.
 */
#include "sim/sim_ctrl.h"

#include <string>

#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"
#include "sim/sim_context.h"
#include "sim/sim_core.h"

namespace Sim {

using namespace Quor::Protocol::Ctrl;

bool CSimCtrl::Reply(Quor::Port::CMsgBase& msg) { return m_context.SendReply(*this, msg); }

void CSimCtrl::FillProtocols(CRpyProtocol& reply) const {
  // Cleared first, so that only the protocols set below are listed.
  reply.Clear();
  reply.SetProtocol(kCtrlProtocolId, kCtrlVersion);
  // Its OS speaks only the control protocol; the update mode adds image transfer and display.
  if (m_context.GetMode() == EMode::kUpdate) {
    const CSimConfig& config = m_context.GetConfig();
    if (config.offerImageTransfer) reply.SetProtocol(Quor::Protocol::IT::kITProtocolId, Quor::Protocol::IT::kITVersion);
    // The configured version is listed as it stands, while the core's DisplayOffered holds for
    // version 1 only; another nonzero value announces a display that is not offered.
    if (config.displayVersion != 0) reply.SetProtocol(Quor::Protocol::UI::kUIProtocolId, config.displayVersion);
  }
}

void CSimCtrl::FillVersion(CRpyVersion& reply) const {
  reply.running = m_context.GetMode() == EMode::kOS ? kTargetOS : kTargetBoot;
  reply.version = m_context.GetRunningVersion();
  reply.build = m_context.GetRunningBuild();
}

void CSimCtrl::OnQryVersion(CQryVersion&) {
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kVersion);
  // The wrong reply is well formed but of another type. Returning here skips OnVersionAnswered, so
  // a query answered this way does not complete an update cycle.
  if (action.wrongReply) {
    CRpyProtocol reply(this);
    FillProtocols(reply);
    Reply(reply);
    m_context.LogRequest("ctrl CQryVersion -> CRpyProtocol");
    return;
  }
  CRpyVersion reply(this);
  FillVersion(reply);
  Reply(reply);
  m_context.LogRequest("ctrl CQryVersion -> CRpyVersion running " + std::to_string(reply.running) + ", " +
                       CSimCore::FormatVersion(reply.version, reply.build));
  // Comes after the reply, and lets the core see that the restarted instrument has been asked for
  // its version.
  m_context.OnVersionAnswered();
}

void CSimCtrl::OnQryVersionSpec(CQryVersionSpec& msg) {
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kVersionSpec);
  const std::string request = "ctrl CQryVersionSpec target " + std::to_string(msg.target);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_context.LogRequest(request + " -> CRpyVersion");
    return;
  }
  CRpyVersionSpec reply(this);  // target 3, version and build 0xFFFF: cannot tell
  const CSimConfig& config = m_context.GetConfig();
  // Any other target, or an OS whose version cannot be read, leaves the reply at its defaults, and
  // it is still sent.
  if (msg.target == kTargetOS) {
    uint16_t version = 0, build = 0;
    if (m_context.GetOSVersionForQuery(version, build)) {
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
  m_context.LogRequest(
      request + " -> CRpyVersionSpec target " + std::to_string(reply.target) +
      (reply.target == kTargetUnknown ? " (cannot tell)" : ", " + CSimCore::FormatVersion(reply.version, reply.build)));
}

void CSimCtrl::OnQryProtocol(CQryProtocol&) {
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kProtocol);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_context.LogRequest("ctrl CQryProtocol -> CRpyVersion");
    return;
  }
  CRpyProtocol reply(this);
  FillProtocols(reply);
  Reply(reply);
  std::string listed;
  for (int p = 0; p < CRpyProtocol::kProtocols; ++p)
    if (reply.IsSupported(p)) listed += " " + std::to_string(p) + "v" + std::to_string(reply.GetVersion(p));
  m_context.LogRequest("ctrl CQryProtocol -> CRpyProtocol" + listed);
}

void CSimCtrl::OnReqReboot(CReqReboot& msg) {
  // Called for the count and the notes; the returned action goes unused, as a reboot request has
  // no reply to alter.
  m_context.BeginRequest(ERequestKind::kReboot);
  m_context.LogRequest("ctrl CReqReboot target " + std::to_string(msg.target) + " (no reply)");
  // Last, so that the request's log line comes before the core's line about the reboot.
  m_context.RequestReboot(msg.target);
}

void CSimCtrl::OnReqSetSerial(CReqSetSerial& msg) {
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kSetSerial);
  if (action.wrongReply) {
    CRpyVersion reply(this);
    FillVersion(reply);
    Reply(reply);
    m_context.LogRequest("ctrl CReqSetSerial -> CRpyVersion");
    return;
  }
  CAckSetSerial reply(this);
  // A nonzero fault status goes out as the refusal. The serial is then left as it was and the
  // refusal counted; only status 0 stores the new one.
  reply.status = action.nakStatus;
  if (action.nakStatus == 0)
    m_serial = msg.serial;
  else
    ++m_context.Stats().refusals;
  Reply(reply);
  m_context.LogRequest("ctrl CReqSetSerial " + std::to_string(msg.serial) + " -> CAckSetSerial status " +
                       std::to_string(reply.status));
}

void CSimCtrl::OnReqBoot(CReqBoot& msg) {
  // Changes nothing in the instrument and sends no answer; the frame counts as ignored.
  m_context.LogIgnored("ctrl CReqBoot " + std::to_string(msg.value) + ": the instrument boots only by CReqReboot");
}

// This and the three handlers below take replies that came in the wrong direction. Going through
// LogIgnored counts each once, as ReceiveFrame then finds the frame already logged.
void CSimCtrl::OnAckSetSerial(CAckSetSerial&) {
  m_context.LogIgnored("ctrl CAckSetSerial: a reply sent to the instrument");
}
void CSimCtrl::OnRpyVersionSpec(CRpyVersionSpec&) {
  m_context.LogIgnored("ctrl CRpyVersionSpec: a reply sent to the instrument");
}
void CSimCtrl::OnRpyProtocol(CRpyProtocol&) {
  m_context.LogIgnored("ctrl CRpyProtocol: a reply sent to the instrument");
}
void CSimCtrl::OnRpyVersion(CRpyVersion&) { m_context.LogIgnored("ctrl CRpyVersion: a reply sent to the instrument"); }

}  // namespace Sim
