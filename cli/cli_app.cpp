#include "cli/cli_app.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <wx/config.h>

#include "engine/image_resource.h"
#include "engine/update_engine.h"
#include "hesk/midi/device_list.h"
#include "hesk/midi/midi_settings.h"
#include "hesk/port/timeout_handler.h"
#include "platform/console/console.h"
#include "platform/settings/settings_store.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "run/midi_trace.h"
#include "run/port.h"
#include "run/product.h"
#include "run/update_run.h"

namespace Cli {

namespace {

// The period of the poll for Ctrl-C and SIGTERM: while the loop is free to run, a signal waits
// about this long at most.
constexpr int kInterruptCheckMs = 50;
constexpr const char* kProgramName = "trelm-os-update-cli";

std::string Utf8(const wxString& text) { return text.utf8_string(); }

// A port's name inside a text for people: its control characters written out.
std::string Shown(const wxString& name) { return Utf8(Hesk::MIDI::ShowableDeviceName(name)); }

constexpr const char* kNoTimerText = Hesk::Port::CTimeoutHandler::kNoTimerText;

// The record of how a command ended; the refusal of a command line names no command.
CJsonLine ResultLine(EExit status, const std::string& text, const char* command = nullptr) {
  CJsonLine result("result");
  if (command != nullptr) result.Add("command", command);
  result.AddInt("exit_status", static_cast<int>(status)).Add("outcome", ExitName(status)).Add("text", text);
  return result;
}

SRecord InstrumentRecord(const SInstrument& one) {
  const std::string text = Utf8(DescribeInstrument(one));
  return {CJsonLine("instrument")
              .Add("in", Utf8(one.inName))
              .Add("out", Utf8(one.outName))
              .Add("software", one.running == Quor::Protocol::Ctrl::kTargetBoot ? "update mode" : "OS")
              .AddInt("version", one.version)
              .AddInt("build", one.build)
              .AddInt("sharing", one.sharing)
              .Add("text", text),
          text};
}

SRecord LoopRecord(const SLoop& loop) {
  const std::string text = Utf8(DescribeLoop(loop));
  return {CJsonLine("loop").Add("in", Utf8(loop.inName)).Add("out", Utf8(loop.outName)).Add("text", text), text};
}

// Words the count for the user: 1 gives "1 reply was not heard again", 3 gives "3 replies were not
// heard again".
std::string DroppedText(size_t dropped) {
  return std::to_string(dropped) + (dropped == 1 ? " reply was" : " replies were") +
         " not heard again when the output was asked alone (late ones among them) and did not count; a longer "
         "--wait gives a slow instrument more time";
}

// "no MIDI input named 'X' (hint)", or, when the name could mean several ports, which they are.
std::string NotFoundText(Hesk::MIDI::EDeviceSide side, const wxString& name, const wxArrayString& choices,
                         const char* hint) {
  const bool input = side == Hesk::MIDI::EDeviceSide::Input;
  if (choices.empty())
    return std::string("no MIDI ") + (input ? "input" : "output") + " named '" + Shown(name) + "'" + hint;
  wxArrayString shown;
  for (const wxString& choice : choices) shown.Add(Hesk::MIDI::ShowableDeviceName(choice));
  return Utf8(Hesk::MIDI::AmbiguousNameText(side, Hesk::MIDI::ShowableDeviceName(name), shown)) + ": name one with " +
         (input ? "--in" : "--out") + " ('list' shows the ports)";
}

}  // namespace

CCliApp::CCliApp() = default;

CCliApp::~CCliApp() = default;

bool CCliApp::OnInit() {
  // The toolkit's own command line parsing is not used: the options are this tool's.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  const SParsed parsed = ParseCommandLine(args);
  m_options = parsed.options;
  if (!parsed.ok) {
    m_exit = EExit::kUsage;
    m_stage = EStage::kFinished;
    // Asked for JSON, a script reads standard output: the refusal is a result there too.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    CTerminalProgress(json ? CTerminalProgress::EMode::kJson : CTerminalProgress::EMode::kPlain, stdout, 0)
        .Write({ResultLine(m_exit, parsed.error),
                std::string(kProgramName) + ": " + parsed.error + "\nTry '" + kProgramName + " --help'.", true});
    return true;
  }
  if (m_options.help) {
    std::fputs(UsageText().c_str(), stdout);
    m_stage = EStage::kFinished;
    return true;
  }
  if (m_options.version) {
    std::fputs(Utf8(DescribeVersion(kProgramName)).c_str(), stdout);
    m_stage = EStage::kFinished;
    return true;
  }

  ApplyTestTimeoutFromEnvironment();
  // The window's names: the same settings store, so the ports chosen in its dialog are found.
  SetVendorName(kVendorName);
  SetAppName(GetApplicationName());

  Platform::Console::PrepareOutput();
  const CTerminalProgress::EMode mode = m_options.json                          ? CTerminalProgress::EMode::kJson
                                        : Platform::Console::IsTerminal(stdout) ? CTerminalProgress::EMode::kTerminal
                                                                                : CTerminalProgress::EMode::kPlain;
  m_progress = std::make_unique<CTerminalProgress>(mode, stdout, Platform::Console::TerminalWidth());
  m_interruptCheck.SetOwner(this);
  Bind(wxEVT_TIMER, &CCliApp::OnInterruptCheck, this);
  Platform::Console::CatchInterrupts();
  // Output gone (a closed pipe) is a failed write, not the end: an update goes on regardless.
  Platform::Console::IgnoreClosedOutput();
  Platform::Console::CatchTerminate();
  CPort::StopSendingWhen(&Platform::Console::StopRequested);
  return true;
}

int CCliApp::OnRun() {
  if (m_stage == EStage::kFinished) return static_cast<int>(m_exit);
  // Queued, not called: Begin reads m_hasTimers, and Finish needs m_loopRunning to end the loop,
  // and both are set further down.
  CallAfter(&CCliApp::Begin);
  // Refused when the system gives the tool no timer (Wine without a display): Begin then ends
  // every command that waits, since no wait of it could ever end.
  m_hasTimers = m_interruptCheck.Start(kInterruptCheckMs) && Platform::Console::TimersArrive();
  m_loopRunning = true;
  // The loop's own return value is dropped, since the command's status is in m_exit.
  wxAppConsole::OnRun();
  return static_cast<int>(m_exit);
}

int CCliApp::OnExit() {
  m_interruptCheck.Stop();
  // Engine, transfer client and port go now: nothing more is sent to the instrument.
  m_run.reset();
  m_detector.reset();
  // Set returns the store it replaces, which then belongs to the caller. It may be null, when no
  // saved ports were needed, and deleting null does nothing.
  delete wxConfigBase::Set(nullptr);
  // Keeps a later wxConfigBase::Get from creating a default store while the tool shuts down.
  wxConfigBase::DontCreateOnDemand();
  return static_cast<int>(m_exit);
}

void CCliApp::Begin() {
  if (!m_hasTimers && m_options.command != ECommand::kList && m_options.command != ECommand::kNone) {
    Fail(EExit::kFailed, kNoTimerText);
    return;
  }
  if (m_options.command != ECommand::kNone) {
    // Every command needs MIDI: without a system to reach, the lists would only be empty.
    const wxString unreachable = Hesk::MIDI::UnreachableText();
    if (!unreachable.empty()) {
      Fail(EExit::kUnreachable, Utf8(unreachable));
      return;
    }
  }
  switch (m_options.command) {
    case ECommand::kList: RunList(); break;
    case ECommand::kDetect: RunDetect(); break;
    case ECommand::kInfo:
    case ECommand::kUpdate: RunWithInstrument(); break;
    case ECommand::kNone: Finish(EExit::kUsage, "no command"); break;
  }
}

void CCliApp::Finish(EExit status, const std::string& text, std::optional<std::string> errorLine) {
  if (m_stage == EStage::kFinished) return;
  m_stage = EStage::kFinished;
  m_exit = status;
  m_progress->EndUpdate();
  CJsonLine result = ResultLine(status, text, CommandName(m_options.command));
  if (m_options.command == ECommand::kUpdate && m_progress->SecondsSinceBegin() > 0)
    result.AddNumber("seconds", m_progress->SecondsSinceBegin());
  m_progress->Write({result, std::move(errorLine), true});
  m_interruptCheck.Stop();
  if (m_loopRunning) ExitMainLoop();
}

void CCliApp::Fail(EExit status, const std::string& text) {
  Finish(status, text, std::string(kProgramName) + ": " + text);
}

void CCliApp::RunList() {
  for (const Hesk::MIDI::EDeviceSide side : {Hesk::MIDI::EDeviceSide::Input, Hesk::MIDI::EDeviceSide::Output}) {
    const bool input = side == Hesk::MIDI::EDeviceSide::Input;
    const wxArrayString names = Hesk::MIDI::ListDeviceNames(side);
    m_progress->Write({std::nullopt, std::string(input ? "MIDI in" : "MIDI out")});
    for (const wxString& name : names)
      m_progress->Write(
          {CJsonLine("port").Add("side", input ? "in" : "out").Add("name", Utf8(name)), "  " + Shown(name)});
    if (names.empty()) m_progress->Write({std::nullopt, std::string("  (none)")});
  }
  Finish(EExit::kOk, "");
}

void CCliApp::RunDetect() { StartDetector(); }

void CCliApp::StartDetector() {
  m_stage = EStage::kDetecting;
  m_detector =
      std::make_unique<CDetector>(Hesk::MIDI::ListDeviceNames(Hesk::MIDI::EDeviceSide::Input),
                                  Hesk::MIDI::ListDeviceNames(Hesk::MIDI::EDeviceSide::Output), m_options.waitMs);
  m_detector->Start([this](const std::vector<SInstrument>& found) { Detected(found); });
}

void CCliApp::Detected(const std::vector<SInstrument>& found) {
  if (m_detector->TimerFailed()) {
    Fail(EExit::kFailed, kNoTimerText);
    return;
  }
  if (m_options.command == ECommand::kDetect)
    ReportDetected(found);
  else
    UseDetected(found);
}

void CCliApp::ReportDetected(const std::vector<SInstrument>& found) {
  for (const SLoop& loop : m_detector->GetLoops()) m_progress->Write(LoopRecord(loop));
  for (const SInstrument& one : found) m_progress->Write(InstrumentRecord(one));
  if (m_detector->GetDroppedReplies() > 0) m_progress->Say("message", DroppedText(m_detector->GetDroppedReplies()));
  if (found.empty()) {
    const std::string none = std::string("No ") + kProductName + " answered.";
    m_progress->Say("message", none);
    Finish(EExit::kNoAnswer, none);
    return;
  }
  Finish(EExit::kOk, std::to_string(found.size()) + " found");
}

void CCliApp::UseDetected(const std::vector<SInstrument>& found) {
  if (found.empty()) {
    Fail(EExit::kNoAnswer, std::string("--auto: no ") + kProductName + " answered");
    return;
  }
  const wxArrayString shared = m_detector->GetSharedInputs();
  if (!shared.empty()) {
    for (const SInstrument& one : found) m_progress->Say("instrument", Utf8(DescribeInstrument(one)));
    // No choice of ports tells them apart: every one of them hears and answers the same.
    Fail(EExit::kUsage, "--auto: several instruments answer on MIDI in '" + Utf8(shared[0]) +
                            "' (their outputs are merged into it): connect each to a MIDI input of its own");
    return;
  }
  if (found.size() > 1) {
    for (const SInstrument& one : found) m_progress->Say("instrument", Utf8(DescribeInstrument(one)));
    Fail(EExit::kUsage,
         "--auto: " + std::to_string(found.size()) + " instruments answered; choose one with --in and --out");
    return;
  }
  m_progress->Say("message", "Using the " + Utf8(DescribeInstrument(found.front())));
  const wxString in = found.front().inName, out = found.front().outName;
  // The detector's ports close once this returns; the run opens its own afterwards.
  CallAfter([this, in, out] {
    m_detector.reset();
    ConnectPorts(in, out);
  });
}

void CCliApp::RunWithInstrument() {
  // The run exists before the ports are chosen, as in the window: the carried image is
  // checked first.
  m_run = std::make_unique<CUpdateRun>(m_progress.get(), this);
  m_run->SetInstallFlags((m_options.reinstall ? CUpdateRun::kInstallReinstall : CUpdateRun::kInstallNone) |
                         (m_options.allowOlder ? CUpdateRun::kInstallAllowOlder : CUpdateRun::kInstallNone));
  if (!m_options.tracePath.empty()) {
    wxString error;
    std::unique_ptr<CMidiTrace> trace = OpenMidiTrace(wxString::FromUTF8(m_options.tracePath), kProgramName, error);
    // Nothing has been sent yet: the user names another file and runs the command again.
    if (!trace) return Fail(EExit::kUsage, Utf8(error));
    m_run->TraceTo(std::move(trace));
  }
  switch (m_run->LoadImage()) {
    case CUpdateRun::EImage::kMissing:
      m_progress->ShowStatus(m_run->GetImageError());
      Stopped({EOutcome::kImageInvalid, m_run->GetImageError()});
      return;
    case CUpdateRun::EImage::kInvalid:
      // The engine has shown why; its last text is the one the status line keeps.
      Stopped({EOutcome::kImageInvalid, wxString::FromUTF8(m_progress->GetLastText())});
      return;
    case CUpdateRun::EImage::kAccepted: break;
  }
  m_progress->SetBytesSource([this](uint64_t& sent, uint64_t& total) {
    sent = total = 0;
    const CITProtocol* transfer = m_run ? m_run->GetEngine()->GetTransferClient() : nullptr;
    const CSectionList* sections = transfer != nullptr ? transfer->GetSections() : nullptr;
    if (sections == nullptr) return;
    for (uint32_t i = 0; i < sections->GetCount(); ++i) {
      sent += sections->GetEntry(i).sent;
      total += sections->GetEntry(i).size;
    }
  });

  if (m_options.autoPorts) {
    StartDetector();
    return;
  }

  wxString in = wxString::FromUTF8(m_options.inName);
  wxString out = wxString::FromUTF8(m_options.outName);
  if (!m_options.hasIn || !m_options.hasOut) {
    // The ports last chosen in the window's dialog, from the window's settings store.
    delete wxConfigBase::Set(CreateSettingsStore(GetVendorName(), GetAppName()));
    Hesk::MIDI::CMIDISettings saved;
    saved.Load();
    if (!m_options.hasIn) in = saved.inName;
    if (!m_options.hasOut) out = saved.outName;
  }
  ConnectPorts(in, out);
}

void CCliApp::ConnectPorts(const wxString& inName, const wxString& outName) {
  // Matched as the dialog matches a saved name: the entry that equals it ignoring letter case,
  // else the device the name meant when it was saved.
  const wxArrayString ins = Hesk::MIDI::ListDeviceNames(Hesk::MIDI::EDeviceSide::Input);
  const wxArrayString outs = Hesk::MIDI::ListDeviceNames(Hesk::MIDI::EDeviceSide::Output);
  wxArrayString inChoices, outChoices;
  const int in = Hesk::MIDI::FindNamedEntry(Hesk::MIDI::EDeviceSide::Input, ins, inName, &inChoices);
  const int out = Hesk::MIDI::FindNamedEntry(Hesk::MIDI::EDeviceSide::Output, outs, outName, &outChoices);
  if ((!m_options.hasIn && inName == Hesk::MIDI::CMIDISettings::kNoName) ||
      (!m_options.hasOut && outName == Hesk::MIDI::CMIDISettings::kNoName)) {
    Fail(EExit::kNoSuchPort,
         "no MIDI ports have been chosen in the window yet: name them with --in and --out, "
         "or use --auto");
    return;
  }
  const char* hint = m_options.hasIn || m_options.hasOut
                         ? " ('list' shows the ports)"
                         : " (the ports last chosen in the window; name them with --in and --out, or use --auto)";
  if (in < 0) {
    Fail(EExit::kNoSuchPort, NotFoundText(Hesk::MIDI::EDeviceSide::Input, inName, inChoices, hint));
    return;
  }
  if (out < 0) {
    Fail(EExit::kNoSuchPort, NotFoundText(Hesk::MIDI::EDeviceSide::Output, outName, outChoices, hint));
    return;
  }
  m_inName = ins[static_cast<size_t>(in)];
  m_outName = outs[static_cast<size_t>(out)];
  Hesk::MIDI::CMIDISettings chosen;
  chosen.inName = m_inName;
  chosen.outName = m_outName;
  std::unique_ptr<Hesk::MIDI::CStream> stream = Hesk::MIDI::CreateStream(chosen, m_run->GetPort(), -1);
  if (stream && !stream->GetInUseText().empty()) {
    Fail(EExit::kPortInUse, Utf8(stream->GetInUseText()));
    return;
  }
  if (!stream || !stream->HasInput() || !stream->HasOutput()) {
    Fail(EExit::kNoSuchPort,
         "the MIDI ports in '" + Shown(m_inName) + "' / out '" + Shown(m_outName) + "' could not be opened");
    return;
  }
  m_stage = EStage::kReadingVersions;
  m_run->Connect(std::move(stream));
}

void CCliApp::OnVersionsRead() {
  if (m_stage != EStage::kReadingVersions) return;
  const CUpdateEngine& engine = *m_run->GetEngine();
  const bool known = engine.GetOSVersion() != Quor::Protocol::Ctrl::kVersionUnknown;
  const std::string os =
      known ? Utf8(CUpdateEngine::FormatVersion(engine.GetOSVersion(), engine.GetOSBuild())) : "unknown";
  const std::string boot = Utf8(CUpdateEngine::FormatVersion(engine.GetBootVersion(), engine.GetBootBuild()));
  const std::string carried = m_progress->GetOSText();
  if (m_options.command == ECommand::kInfo) {
    m_progress->Write({CJsonLine("info")
                           .Add("in", Utf8(m_inName))
                           .Add("out", Utf8(m_outName))
                           .Add("os", os)
                           .Add("boot", boot)
                           .Add("carried", carried),
                       std::string(kProductName) + " on in '" + Shown(m_inName) + "' / out '" + Shown(m_outName) +
                           "'\n  OS:            " + os + "\n  boot:          " + boot + "\n  tool carries:  OS " +
                           carried});
    Finish(EExit::kOk, "");
    return;
  }
  if (!VersionPolicyAllows()) return;
  m_stage = EStage::kConfirming;
  const EAnswer answer = m_options.yes ? EAnswer::kYes : Confirm();
  if (answer == EAnswer::kStopped) {
    ActOnSignals();
    return;
  }
  if (answer == EAnswer::kNo) {
    Fail(EExit::kCancelled, "not updated: the question was not answered yes");
    return;
  }
  StartUpdate();
}

bool CCliApp::VersionPolicyAllows() {
  const CUpdateEngine& engine = *m_run->GetEngine();
  const std::string runs = Utf8(CUpdateEngine::FormatVersion(engine.GetOSVersion(), engine.GetOSBuild()));
  switch (m_run->CheckVersions()) {
    case CUpdateRun::EVersionCheck::kInstall: return true;
    case CUpdateRun::EVersionCheck::kSameOS: {
      const std::string text = std::string("The ") + kProductName + " already runs OS " + runs +
                               ", the OS this tool carries: nothing to do (--reinstall installs it again).";
      m_progress->Say("message", text);
      Finish(EExit::kOk, text);
      return false;
    }
    case CUpdateRun::EVersionCheck::kNewerOS:
      Fail(EExit::kNewerOS, std::string("the ") + kProductName + " runs OS " + runs + ", newer than the OS " +
                                m_progress->GetOSText() +
                                " this tool carries: not updated (--allow-older installs it)");
      return false;
  }
  return false;
}

CCliApp::EAnswer CCliApp::Confirm() {
  const bool json = m_progress->GetMode() == CTerminalProgress::EMode::kJson;
  std::FILE* ask = json ? stderr : stdout;
  std::fprintf(ask, "Install OS %s into the %s on in '%s' / out '%s'? [y/N] ", m_progress->GetOSText().c_str(),
               kProductName, Shown(m_inName).c_str(), Shown(m_outName).c_str());
  std::fflush(ask);
  // While the question waits, Ctrl-C or SIGTERM ends it at once: nothing has been sent yet.
  std::string answer;
  const Platform::Console::EAnswer read = Platform::Console::ReadAnswer(answer);
  // An answer from a pipe is not echoed, nor is a stop: end the question's line.
  if (read != Platform::Console::EAnswer::kLine || !Platform::Console::IsTerminal(stdin)) std::fputc('\n', ask);
  std::fflush(ask);
  if (read == Platform::Console::EAnswer::kStopped) return EAnswer::kStopped;
  const bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
  return read == Platform::Console::EAnswer::kLine && yes ? EAnswer::kYes : EAnswer::kNo;
}

void CCliApp::StartUpdate() {
  // A signal while the versions were read or after the answer: nothing of the update is sent.
  if (ActOnSignals()) return;
  m_stage = EStage::kUpdating;
  // Stopping half-way leaves the instrument in its update mode: a dropped terminal must not.
  Platform::Console::IgnoreHangup();
  Platform::Console::StopOnInterrupts(2);
  Platform::Console::TakeInterrupts();
  m_progress->BeginUpdate();
  // A refused start has stopped nothing: the engine stays idle and has said why (an invalid
  // image has been reported as the run's end already).
  if (!m_run->StartUpdate() && m_stage == EStage::kUpdating)
    Stopped({EOutcome::kInternal, wxString::FromUTF8(m_progress->GetLastText())});
}

void CCliApp::VersionsRead() {
  // Called from inside the engine's reply handling: go on once it has returned.
  if (m_stage == EStage::kReadingVersions) CallAfter(&CCliApp::OnVersionsRead);
}

void CCliApp::RunEnded(const SRunOutcome& outcome) {
  // Other ends are dropped because their caller reports them: an image refused while loading is
  // passed to Stopped by RunWithInstrument. An end while versions are read, before any update,
  // does count.
  if (m_stage != EStage::kReadingVersions && m_stage != EStage::kUpdating) return;
  // The tool ends with the run: nothing to keep the computer awake for.
  if (m_run) m_run->AllowSleep();
  if (outcome.kind == EOutcome::kVerified)
    Verified(outcome);
  else
    Stopped(outcome);
}

void CCliApp::Stopped(const SRunOutcome& outcome) {
  const EExit status = ExitFor(outcome.kind);
  Finish(status, Utf8(outcome.text),
         std::string(kProgramName) + ": " + ExitMeaning(status) + " (exit status " +
             std::to_string(static_cast<int>(status)) + ")");
}

void CCliApp::Verified(const SRunOutcome& outcome) {
  const double seconds = m_progress->SecondsSinceBegin();
  m_progress->EndUpdate();
  char took[96];
  std::snprintf(took, sizeof took, "Verified: the %s runs OS %s (%.1f s).", kProductName,
                m_progress->GetOSText().c_str(), seconds);
  // For a person only: the result carries the run's own text.
  m_progress->Write({std::nullopt, std::string(took)});
  Finish(EExit::kOk, Utf8(outcome.text));
}

void CCliApp::OnInterruptCheck(wxTimerEvent&) { ActOnSignals(); }

bool CCliApp::ActOnSignals() {
  if (m_stage == EStage::kFinished) return true;
  m_terminated = m_terminated || Platform::Console::TakeTerminates() > 0;
  const int interrupts = Platform::Console::TakeInterrupts();
  // The signal handlers decide what stops (Platform::Console::StopRequested), so that the ports
  // send nothing from that moment on; here the command ends and says so.
  if (Platform::Console::StopRequested()) {
    Fail(EExit::kCancelled, StopText(m_terminated ? "SIGTERM" : "Ctrl-C"));
    return true;
  }
  if (interrupts > 0 && m_stage == EStage::kUpdating)
    m_progress->Say("message", std::string("Stopping now leaves the ") + kProductName +
                                   " in its update mode; the next update recovers it. Press Ctrl-C again to stop.");
  return false;
}

std::string CCliApp::StopText(const char* cause) const {
  const std::string stopped = std::string("stopped (") + cause + ")";
  const std::string product = std::string("the ") + kProductName;
  const CUpdateEngine* engine = m_run ? m_run->GetEngine() : nullptr;
  if (m_stage != EStage::kUpdating || engine == nullptr) {
    if (m_stage == EStage::kConfirming)
      return stopped + " at the question: nothing was sent to update it; " + product + " still runs as it did";
    return stopped;
  }
  switch (engine->GetState()) {
    case CUpdateEngine::UE_IDLE:
    case CUpdateEngine::UE_CHECK_UPDATE_MODE:
      if (!engine->RebootRequested())
        return stopped + " before the reboot request: " + product + " was not asked to restart and runs as it did";
      [[fallthrough]];  // asked again after the reboot: its answer has not come
    case CUpdateEngine::UE_REBOOT_UPDATE:
    case CUpdateEngine::UE_RECONNECT_UPDATE:
      return stopped + " after the reboot request: " + product +
             " restarts into its update mode and stays there; the next update recovers it";
    case CUpdateEngine::UE_VERIFY:
    case CUpdateEngine::UE_RESTART:
    case CUpdateEngine::UE_RECONNECT_OS:
      return stopped + " after the restart request: the new OS was written and " + product +
             " restarts into it, but it was not verified ('info' shows what it runs)";
    default: break;
  }
  return stopped + " in the middle of the update: " + product +
         " stays in its update mode; the next update recovers it";
}

}  // namespace Cli
