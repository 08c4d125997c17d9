/*
 * Joins the port, the engine and the carried image into one run and decides whether the carried OS
 * should go in. A front end calls LoadImage, then Connect, which starts the reading of the
 * instrument's versions; CheckVersions makes sense only after both, and StartUpdate sends the same
 * image bytes. The engine works through raw pointers to the port and the image data, so the order
 * of creation and destruction matters.
 */
#include "run/update_run.h"

#include <cstdio>

#include <wx/crt.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "engine/image_resource.h"
#include "engine/os_image.h"
#include "engine/update_engine.h"
#include "hesk/port/timeout_handler.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "run/midi_trace.h"
#include "run/port.h"
#include "run/product.h"
#include "run/system_sleep.h"

namespace {

constexpr const char* kTestTimeoutVariable = "TRELM_TEST_TIMEOUT_MS";
constexpr int kReplyTimeoutMs = CUpdateEngine::kReplyTimeoutMs;

}  // namespace

void ApplyTestTimeoutFromEnvironment() {
  // Said once on standard error, so that nobody chases a timeout the environment caused.
  wxString value;
  if (!wxGetEnv(kTestTimeoutVariable, &value)) return;
  long ms = 0;
  wxString note;
  // The whole text must be a number within the range: 20000 is taken, while 0, 20001 and "5s"
  // leave the timeout as it was and only produce the note.
  if (value.ToLong(&ms) && ms > 0 && ms <= kReplyTimeoutMs) {
    Hesk::Port::CTimeoutHandler::SetTestDuration(static_cast<int>(ms));
    note.Printf("%s=%ld: every reply timeout is %ld ms instead of %d ms (a test setting).", kTestTimeoutVariable, ms,
                ms, kReplyTimeoutMs);
  } else {
    note.Printf("%s=\"%s\" ignored: not a whole number from 1 to %d; reply timeouts stay %d ms.", kTestTimeoutVariable,
                value, kReplyTimeoutMs, kReplyTimeoutMs);
  }
  // With --verbose the log is standard error: one line there, not two.
  if (wxLog::GetVerbose())
    wxLogVerbose("%s", note);
  else  // narrow: a wide write would make standard error wide, and every later narrow write fail
    std::fprintf(stderr, "%s\n", note.utf8_string().c_str());
}

wxString DescribeVersion(const wxString& program) {
  // Loads the carried image for itself, so it needs no run, port or engine.
  const CImageResource resource;
  wxString carried;
  if (!resource.IsLoaded()) {
    carried = "carries no readable OS image: " + resource.GetLoadError();
  } else {
    const COSImage image(resource.GetImageData(), resource.GetImageSize());
    carried = image.IsValid() ? wxString::Format("carries %s OS %s", kProductName,
                                                 CUpdateEngine::FormatVersion(image.GetOSVersion(), image.GetOSBuild()))
                              : wxString("carries an OS image that does not validate");
  }
  return wxString::Format("%s %s\n%s\n", program, TRELM_TOOL_VERSION, carried);
}

std::unique_ptr<CMidiTrace> OpenMidiTrace(const wxString& path, const wxString& program, wxString& error) {
  return CMidiTrace::Open(path, program + " " + TRELM_TOOL_VERSION, error);
}

// Members are built in the order of their declaration, not of this list: m_port has to stay
// declared before m_engine, which takes its pointer here.
CUpdateRun::CUpdateRun(IProgress* progress, IUpdateListener* listener)
    : m_port(std::make_unique<CPort>()),
      m_engine(std::make_unique<CUpdateEngine>(progress, m_port.get())),
      m_imageResource(std::make_unique<CImageResource>()) {
  m_engine->SetListener(listener);
}

CUpdateRun::~CUpdateRun() {
  // Without these resets the members would go in reverse order of declaration, and the image
  // before the engine that was given a pointer to its data.
  m_engine.reset();
  m_imageResource.reset();
  m_port.reset();
  m_trace.reset();
}

void CUpdateRun::TraceTo(std::unique_ptr<CMidiTrace> trace) {
  m_port->SetTrace(trace.get());
  // A trace replaced by this one stops after the port has let go of it.
  m_trace = std::move(trace);
}

CUpdateRun::EImage CUpdateRun::LoadImage() {
  if (!m_imageResource->IsLoaded()) return EImage::kMissing;
  if (!m_engine->LoadImage(m_imageResource->GetImageData(), m_imageResource->GetImageSize())) return EImage::kInvalid;
  return EImage::kAccepted;
}

const wxString& CUpdateRun::GetImageError() const { return m_imageResource->GetLoadError(); }

void CUpdateRun::Connect(std::unique_ptr<Hesk::MIDI::CStream> stream) {
  // The stream has to be in place before OnConnect, which makes the engine query the instrument
  // through the port.
  m_port->AttachStream(std::move(stream));
  m_engine->OnConnect();
}

bool CUpdateRun::StartUpdate() {
  AllowSystemSleep(false);
  m_fineTimer.Hold();
  const bool started = m_engine->StartUpdate(m_imageResource->GetImageData(), m_imageResource->GetImageSize());
  // With no update running there is nothing to keep the computer awake for.
  if (!started) AllowSleep();
  return started;
}

void CUpdateRun::AllowSleep() {
  AllowSystemSleep(true);
  m_fineTimer.Release();
}

// reset() clears the pointer before it deletes, so a call made while the engine is being destroyed
// gets false.
bool CUpdateRun::IsBusy() const { return m_engine != nullptr && m_engine->IsBusy(); }

CUpdateRun::EVersionCheck CUpdateRun::CheckVersions(uint16_t runningVersion, uint16_t runningBuild,
                                                    uint16_t carriedVersion, uint16_t carriedBuild, unsigned flags) {
  // Comes before the comparisons, because the unknown value is a marker and has no place in the
  // order of versions.
  if (runningVersion == Quor::Protocol::Ctrl::kVersionUnknown) return EVersionCheck::kInstall;
  if (runningVersion == carriedVersion && runningBuild == carriedBuild)
    return (flags & kInstallReinstall) != 0 ? EVersionCheck::kInstall : EVersionCheck::kSameOS;
  // The build counts only between equal versions: running 108 build 5 is newer than carried 108
  // build 3, but 107 build 9 is older than 108 build 1 and is replaced without any flag.
  const bool newer =
      runningVersion > carriedVersion || (runningVersion == carriedVersion && runningBuild > carriedBuild);
  return newer && (flags & kInstallAllowOlder) == 0 ? EVersionCheck::kNewerOS : EVersionCheck::kInstall;
}

CUpdateRun::EVersionCheck CUpdateRun::CheckVersions() const {
  return CheckVersions(m_engine->GetOSVersion(), m_engine->GetOSBuild(), m_engine->GetImageVersion(),
                       m_engine->GetImageBuild(), m_installFlags);
}
