/*
 * Drives the instrument from reading its versions to a verified new OS, as a state machine in
 * which each step sends one request and the next event moves it on. A connect, a reply, a finished
 * transfer, a timeout or a lost device arrives as a callback, and m_state decides what it means.
 * SendRequest is the way out for the engine's own messages, and Stop ends a run that fails once it
 * is under way. Callbacks can nest: on a MIDI port a reboot request runs on through the pause and
 * the next version query before it returns, so the state must be right before each outgoing call.
 */
#include "engine/update_engine.h"

#include "engine/update_listener.h"
#include "hesk/port/client_trace.h"
#include "platform/pause/pause.h"
#include "quor/port/msg_buffer.h"
#include "quor/port/status.h"
#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"

namespace Ctrl = Quor::Protocol::Ctrl;
namespace UI = Quor::Protocol::UI;

// m_state is UE_STOPPED until both registrations are made, so a connect reported in between would
// fall through OnPortConnected without sending. Only then does it become UE_IDLE.
CUpdateEngine::CUpdateEngine(IProgress* progress, Hesk::Port::CPortMIDI* port)
    : CCtrlBase(port),
      m_job(kJobTransferImage),
      m_display(false),
      m_osVersion(0),
      m_osBuild(0),
      m_bootVersion(0),
      m_bootBuild(0),
      m_state(UE_STOPPED),
      m_progress(progress),
      m_port(port),
      m_rebootCount(0),
      m_imageBuild(0),
      m_imageVersion(0),
      m_bufferSize(0) {
  m_port->RegisterProtocol(this);
  m_port->SetDeviceWatch(this);
  m_state = UE_IDLE;
}

// The transfer client is released by hand because members are destroyed in reverse order of
// declaration: m_buffer, which the client borrows, would otherwise go before it.
CUpdateEngine::~CUpdateEngine() {
  StopTimeout();
  // The transfer client unregisters itself (and its display client) before the engine goes.
  m_transfer.reset();
  m_port->SetDeviceWatch(nullptr);
  m_port->UnregisterProtocol(this);
}

// Dividing by 100.0 keeps the fraction: 108 gives 1.08 and, being even, no suffix; 109 leaves a
// remainder of 1 and gets its build appended.
wxString CUpdateEngine::FormatVersion(uint16_t version, uint16_t build) {
  const wxString suffix = (version % 2) != 0 ? wxString::Format(", build %d", static_cast<int>(build)) : wxString();
  return wxString::Format("v%.2f%s", version / 100.0, suffix);
}

// Apart from the constructor, every change of m_state goes through here, so the trace shows each
// transition.
void CUpdateEngine::SetState(int32_t state) { Hesk::Port::SetTracedState("CUpdateEngine", m_state, state); }

// Also carries progress and success texts, such as "Restarting...", so a call does not by itself
// mean that the run failed.
void CUpdateEngine::ShowError(const wxString& text) {
  Hesk::Port::TraceText("CUpdateEngine", text);
  m_progress->ShowError(text);
}

void CUpdateEngine::ShowStatus(const wxString& text) {
  Hesk::Port::TraceText("CUpdateEngine", text);
  m_progress->ShowStatus(text);
}

void CUpdateEngine::ReportEnd(EOutcome kind, const wxString& text) {
  if (m_endReported) {
    return;
  }
  // Set before the listener is called, so that a second end reported from inside RunEnded is
  // dropped.
  m_endReported = true;
  if (m_listener != nullptr) {
    m_listener->RunEnded(SRunOutcome{kind, text});
  }
}

// The state changes before the listener is told, so a listener that asks IsBusy from RunEnded gets
// false.
void CUpdateEngine::Stop(EOutcome kind, const wxString& text, EShow show) {
  if (show == EShow::kShow) {
    ShowError(text);
  }
  SetState(UE_STOPPED);
  ReportEnd(kind, text);
}

void CUpdateEngine::ShowValidationError() {
  // Both land in the one status line; the second stays visible.
  ShowStatus("ERROR: Resource QRX-file does not validate.");
  ShowError("ERROR: Resource QRX-file does note validate.");
}

// The buffer is allocated in bytes and its capacity is handed over in bits, so 64 bytes become
// 512. With no buffer the capacity is 0. On failure the run has already been stopped and reported,
// which is why the callers that only send can ignore the result.
bool CUpdateEngine::SendRequest(Quor::Port::CMsgBase& msg, int32_t state, bool expectReply) {
  Quor::Port::CMsgBuffer buffer(m_buffer.get(), m_buffer ? m_bufferSize * 8 : 0);
  if (msg.Encode(buffer) == 0) {
    StopTimeout();
    Stop(EOutcome::kInternal, "ERROR: Message does not fit the port's message size.");
    return false;
  }
  // Armed before the send, so that a reply handled during the send finds it running.
  if (expectReply && !StartTimeout(kReplyTimeoutMs)) {
    Stop(EOutcome::kInternal, kNoTimerText);
    return false;
  }
  // The state must be set before Send: a reply handled during the send is judged by m_state and
  // would otherwise be taken for an unexpected one.
  SetState(state);
  Send(buffer);
  return true;
}

void CUpdateEngine::SendVersionQuery(int32_t state) {
  Ctrl::CQryVersion msg(this);
  SendRequest(msg, state, true);
}

void CUpdateEngine::SendVersionSpecQuery(int32_t target, int32_t state) {
  Ctrl::CQryVersionSpec msg(this);
  msg.target = target;
  SendRequest(msg, state, true);
}

void CUpdateEngine::SendReboot(int32_t target, int32_t state) {
  Ctrl::CReqReboot msg(this);
  msg.target = target;
  // Set ahead of the send because on a MIDI port the call below does not return until the pause is
  // over and the next query has gone out. DisconnectedText uses the flag to tell a loss before the
  // update from one during it.
  if (target == Ctrl::kTargetBoot && m_port->IsConnected()) m_rebootSent = true;
  // A reboot request has no reply; the query after the pause carries the timeout.
  if (SendRequest(msg, state, false) && m_port->GetPortType() == Quor::Port::kPortTypeMIDI) {
    // A MIDI port does not notice the instrument going away: act as if it had.
    OnDisconnect();
  }
}

// Checks the image and shows its version only. The COSImage is local, so no pointer to the bytes
// is kept; StartUpdate validates again and builds the one that is transferred.
bool CUpdateEngine::LoadImage(const uint8_t* data, uint32_t size) {
  const COSImage image(data, size);
  if (!image.IsValid()) {
    ShowValidationError();
    return false;
  }
  m_imageVersion = image.GetOSVersion();
  m_imageBuild = image.GetOSBuild();
  m_progress->ShowOSText(FormatVersion(m_imageVersion, m_imageBuild));
  return true;
}

// More than a test: on success it discards the previous transfer client and allocates a new
// message buffer at the port's current message size. It must therefore pass before the first
// request of a run, and it refuses in UE_STOPPED as well as while a run is under way.
bool CUpdateEngine::CheckIdle() {
  if (m_state != UE_IDLE) {
    ShowError("Cannot process files if not idle.");
    return false;
  }
  if (!m_port->IsConnected()) {
    const wxString gone = m_port->GetGoneDeviceName();
    ShowError(gone.empty() ? wxString::Format("ERROR: No %s connected.", kProductName)
                           : DisconnectedText(gone, UE_IDLE, false));
    return false;
  }
  // The finished transfer client borrows the old buffer: it goes first.
  if (m_transfer) {
    m_transfer.reset();
  }
  m_bufferSize = m_port->GetMaxMessageSize();
  m_buffer = m_bufferSize > 0 ? std::make_unique<uint8_t[]>(m_bufferSize) : nullptr;
  return true;
}

void CUpdateEngine::OnConnect() { OnPortConnected(); }

void CUpdateEngine::OnDisconnect() { OnPortDisconnected(); }

// Only three states react. In the two reconnect states the connection continues a run, so
// CheckIdle is not called and the run's buffer is kept.
void CUpdateEngine::OnPortConnected() {
  switch (m_state) {
    case UE_IDLE:
      // The version reading is a run of its own: it ends with the versions, or stops.
      m_endReported = false;
      if (CheckIdle()) {
        SendVersionSpecQuery(Ctrl::kTargetOS, UE_READ_OS_VERSION);
      }
      break;
    case UE_RECONNECT_UPDATE: SendVersionQuery(UE_CHECK_UPDATE_MODE); break;
    case UE_RECONNECT_OS: SendVersionQuery(UE_VERIFY); break;
    default: break;
  }
}

// The move to a reconnect state must come before OnConnect, because OnPortConnected picks the next
// query from it. A port of another type returns from here and waits for its own connect event.
void CUpdateEngine::OnPortDisconnected() {
  switch (m_state) {
    case UE_REBOOT_UPDATE:
      ShowError("Rebooting to update mode...");
      SetState(UE_RECONNECT_UPDATE);
      break;
    case UE_RESTART:
      ShowError("Waiting for reboot to complete...");
      SetState(UE_RECONNECT_OS);
      break;
    default:
      // No reboot is under way: nothing to wait for.
      return;
  }
  if (m_port->GetPortType() == Quor::Port::kPortTypeMIDI) {
    // Gives the instrument time to restart before it is asked again.
    Platform::PauseMs(kRebootPauseMs);
    OnConnect();
  }
}

// Handles two replies in turn: the OS reply stores its values and sends the boot query, and the
// boot reply ends the reading and enables Update. An instrument that cannot name a version does
// not stop the sequence.
void CUpdateEngine::OnRpyVersionSpec(Ctrl::CRpyVersionSpec& msg) {
  // A version reply that nobody asked for leaves the outstanding request's timeout running.
  if (m_state != UE_READ_OS_VERSION && m_state != UE_READ_BOOT_VERSION) {
    return;
  }
  StopTimeout();
  if (m_state == UE_READ_OS_VERSION) {
    if (msg.target == Ctrl::kTargetUnknown) {
      ShowStatus("Connected, but unable to get OS version and build.");
      m_osVersion = Ctrl::kVersionUnknown;
      m_osBuild = Ctrl::kVersionUnknown;
    } else {
      m_osVersion = msg.GetVersion();
      m_osBuild = msg.GetBuild();
    }
    SendVersionSpecQuery(Ctrl::kTargetBoot, UE_READ_BOOT_VERSION);
    return;
  }
  if (msg.target == Ctrl::kTargetUnknown) {
    ShowStatus("Connected, but unable to get boot version and build.");
  } else {
    m_bootVersion = msg.GetVersion();
    m_bootBuild = msg.GetBuild();
  }
  SetState(UE_IDLE);
  m_progress->EnableUpdate(true);
  // Skipped when either OS value is unknown, so the "unable to get" text stays in view.
  if (m_osVersion != Ctrl::kVersionUnknown && m_osBuild != Ctrl::kVersionUnknown) {
    ShowStatus(wxString::Format("Your current OS is %s.", FormatVersion(m_osVersion, m_osBuild)));
  }
  if (m_listener != nullptr) {
    m_listener->VersionsRead();
  }
}

// The image borrows the bytes, so data must stay valid until the transfer is over. True means that
// the run was begun, not that it succeeded or even that its first request went out; the listener
// learns the end. An invalid image leaves the state at UE_IDLE, so another call can follow.
bool CUpdateEngine::StartUpdate(const uint8_t* data, uint32_t size) {
  if (!CheckIdle()) {
    if (m_state == UE_IDLE && !m_port->GetGoneDeviceName().empty()) {
      // A run that could not begin: the front ends learn why as from any other end.
      m_endReported = false;
      ReportEnd(EOutcome::kDisconnected, DisconnectedText(m_port->GetGoneDeviceName(), UE_IDLE, false));
    }
    return false;
  }
  m_endReported = false;
  m_rebootSent = false;
  m_image = std::make_unique<COSImage>(data, size);
  if (!m_image->IsValid()) {
    ShowValidationError();
    ReportEnd(EOutcome::kImageInvalid, "ERROR: Resource QRX-file does note validate.");
    return false;
  }
  // The update is verified against the image it installs.
  m_imageVersion = m_image->GetOSVersion();
  m_imageBuild = m_image->GetOSBuild();
  BeginUpdate(kJobTransferImage);
  return true;
}

void CUpdateEngine::BeginUpdate(int32_t job) {
  m_job = job;
  // Must be 0 here: OnRpyVersion allows a reboot into the update mode only while the count is 0.
  m_rebootCount = 0;
  SendVersionQuery(UE_CHECK_UPDATE_MODE);
}

// While the update mode is checked, a first reply from outside the boot code raises m_rebootCount
// from 0 to 1 and reboots; a second such reply finds 1 and stops the run, so the engine cannot
// reboot the instrument in a loop.
void CUpdateEngine::OnRpyVersion(Ctrl::CRpyVersion& msg) {
  StopTimeout();
  switch (m_state) {
    case UE_CHECK_UPDATE_MODE:
      if (msg.running == Ctrl::kTargetBoot) {
        Ctrl::CQryProtocol query(this);
        SendRequest(query, UE_QUERY_PROTOCOLS, true);
      } else if (m_rebootCount != 0) {
        Stop(EOutcome::kNotInUpdateMode, "ERROR: Synth is still not in update mode after reboot.");
      } else {
        ++m_rebootCount;
        SendReboot(Ctrl::kTargetBoot, UE_REBOOT_UPDATE);
      }
      break;
    case UE_VERIFY:
      if (msg.running != Ctrl::kTargetOS) {
        Stop(EOutcome::kVerifyFailed, "ERROR: Instrument did not boot into OS after update.");
      } else {
        VerifyUpdate(msg.version, msg.build);
      }
      break;
    default: {
      Stop(EOutcome::kInternal, wxString::Format("Unexpected CRpyVersion message. State seems broken (%d).", m_state));
      break;
    }
  }
}

void CUpdateEngine::OnRpyProtocol(Ctrl::CRpyProtocol& msg) {
  StopTimeout();
  if (m_state != UE_QUERY_PROTOCOLS) {
    Stop(EOutcome::kInternal, wxString::Format("Unexpected CRpyProtocol message. State seems broken (%d).", m_state));
    return;
  }
  if (!msg.IsSupported(Quor::Protocol::IT::kITProtocolId)) {
    Stop(EOutcome::kNoTransferProtocol, "ERROR: Instrument does not support IT-protocol.");
    return;
  }
  // Display support is optional: without the UI protocol in exactly this version the transfer
  // still runs, with the flag false.
  m_display = msg.IsSupported(UI::kUIProtocolId) && msg.GetVersion(UI::kUIProtocolId) == UI::kUIVersion;
  SetState(UE_PROTOCOLS_OK);
  StartTransfer();
}

void CUpdateEngine::StartTransfer() {
  m_rebootCount = 0;
  // Released before the new client is built, since the assignment alone would construct the new
  // one while the old still existed.
  m_transfer.reset();
  m_transfer = std::make_unique<CITProtocol>(*m_port, *this, *m_progress, m_buffer.get(), m_bufferSize, m_display);
  m_port->RegisterProtocol(m_transfer.get());
  // Must precede Start: a failure inside it calls ITProtocolFinished at once, which accepts the
  // call only in UE_TRANSFERRING.
  SetState(UE_TRANSFERRING);
  if (m_job == kJobTransferImage) {
    // A run that cannot start reports ITProtocolFinished(false) from inside Start.
    m_transfer->Start(*m_image);
  }
}

// Runs inside a call from the transfer client, so m_transfer is not released here; the next
// CheckIdle does that.
void CUpdateEngine::ITProtocolFinished(bool finished) {
  if (m_state != UE_TRANSFERRING) {
    Stop(EOutcome::kInternal, wxString::Format("Unexpected ITProtocolFinished. State seems broken (%d).", m_state));
    return;
  }
  if (!finished) {
    // The transfer client has shown why, and knows what kind of end it was.
    const SRunOutcome& outcome = m_transfer->GetOutcome();
    Stop(outcome.kind, outcome.text, EShow::kShown);
    return;
  }
  ShowError("Restarting...");
  SendReboot(Ctrl::kTargetOS, UE_RESTART);
}

// Version and build must both match: an image of version 108, build 12 is not verified by a reply
// of 108, build 11.
void CUpdateEngine::VerifyUpdate(uint16_t version, uint16_t build) {
  if (version == m_imageVersion && build == m_imageBuild) {
    const wxString text = "Update completed successfully.";
    ShowError(text);
    SetState(UE_IDLE);
    ReportEnd(EOutcome::kVerified, text);
    return;
  }
  wxString name;
  m_port->GetDevice().GetName(name);
  Stop(EOutcome::kVerifyFailed, wxString::Format("ERROR: Update seems to have failed. %s has version %d, build %d",
                                                 name, static_cast<int>(version), static_cast<int>(build)));
}

// The kind of end is worked out from the old state before UE_STOPPED overwrites it.
void CUpdateEngine::OnTimeout() {
  // Silence while the versions are read means nobody answers; later, it means the instrument
  // went away in the middle of the update.
  const bool readingVersions = m_state == UE_READ_OS_VERSION || m_state == UE_READ_BOOT_VERSION;
  // Stopped before the text is shown.
  SetState(UE_STOPPED);
  Stop(readingVersions ? EOutcome::kNoAnswer : EOutcome::kTimeout, kNoReplyText);
}

// The state decides first and rebootSent only splits the rest: a loss in UE_RESTART gives the
// restart text whatever the flag says, while one in UE_CHECK_UPDATE_MODE reads "before the update
// began" or "during the update" depending on it.
wxString CUpdateEngine::DisconnectedText(const wxString& name, int32_t state, bool rebootSent) {
  const wxString gone = wxString::Format("ERROR: The MIDI interface '%s' was disconnected", name);
  switch (state) {
    case UE_RESTART:
    case UE_RECONNECT_OS:
    case UE_VERIFY:
      return gone + wxString::Format(
                        " while the %s restarted into its new OS, before its version could be checked. Reconnect it "
                        "and run the update again if the %s does not start its new OS.",
                        kProductName, kProductName);
    case UE_IDLE:
    case UE_STOPPED:
    case UE_READ_OS_VERSION:
    case UE_READ_BOOT_VERSION:
      return gone +
             wxString::Format(". The %s was not changed. Reconnect the interface and start again.", kProductName);
    default: break;
  }
  if (!rebootSent) {
    return gone + wxString::Format(
                      " before the update began. The %s still runs its OS, unchanged. Reconnect the interface and run "
                      "the update again.",
                      kProductName);
  }
  return gone + wxString::Format(
                    " during the update. Reconnect it and run the update again; the %s stays in its update mode "
                    "until then.",
                    kProductName);
}

void CUpdateEngine::OnDeviceGone(const wxString& name) {
  if (m_state == UE_STOPPED || (m_state == UE_IDLE && m_endReported)) {
    return;  // the run has ended already (stopped, or verified) and says so
  }
  // The text depends on the state at the moment of the loss, so both are taken before anything
  // below changes the engine.
  const int32_t state = m_state;
  const wxString text = DisconnectedText(name, state, m_rebootSent);
  StopTimeout();
  // The transfer client and its display client stop where they are: nothing more is sent, and
  // no timeout of theirs runs on.
  m_transfer.reset();
  m_progress->EnableUpdate(false);
  if (state == UE_IDLE) {
    ShowError(text);
    return;  // no run to end; Update says it again
  }
  Stop(EOutcome::kDisconnected, text);
}

// The two listed statuses are ignored only while the engine is idle, stopped or has just sent a
// reboot request, when it awaits no reply. In any other state, or with any other status, the error
// ends the run.
void CUpdateEngine::OnError(int& status) {
  const bool quietState =
      m_state == UE_IDLE || m_state == UE_STOPPED || m_state == UE_REBOOT_UPDATE || m_state == UE_RESTART;
  if (quietState && (status == Quor::Port::kStatusReserved19 || status == Quor::Port::kStatusReserved21)) {
    return;
  }
  StopTimeout();
  Stop(EOutcome::kInternal,
       wxString::Format("CtrlProtocol::OnError %d (%s)", status, wxString::FromUTF8(GetErrorText(status))));
}
