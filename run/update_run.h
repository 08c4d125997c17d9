#pragma once
// What holds one run of the tool together below its front ends (the window and the terminal):
// the MIDI port, the update engine and the carried OS image, created and destroyed in the
// window's order. A front end makes the run, checks the image, connects the ports it chose
// and starts the update; the engine shows its texts through the front end's IProgress and
// tells its IUpdateListener when the versions are read and how the run ended. wx base only.
//
// Everything runs on the thread of the toolkit's event loop.

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "hesk/midi/stream.h"
#include "platform/wake/fine_timer.h"
#include "transfer/progress.h"

class CImageResource;
class CMidiTrace;
class CPort;
class CUpdateEngine;
class IUpdateListener;

// The end-to-end tests shorten the instrument's 20 s reply timeout through the environment
// variable TRELM_TEST_TIMEOUT_MS (1 to 20000); a user never sets it.
void ApplyTestTimeoutFromEnvironment();

// What --version prints, for either front end: "trelm-os-update-cli 1.0.0" and, on a line of its
// own, "carries Trelm Drum OS v1.08" (or why the carried image cannot be read).
wxString DescribeVersion(const wxString& program);

// The MIDI trace of --trace FILE (run/midi_trace.h), its first note naming the program and its
// version; none when the file cannot be written, and error then says why.
std::unique_ptr<CMidiTrace> OpenMidiTrace(const wxString& path, const wxString& program, wxString& error);

class CUpdateRun {
public:
  enum class EImage { kAccepted, kMissing, kInvalid };
  // Flags of the run: what it installs beside an OS older than the carried one (the terminal's
  // --reinstall and --allow-older). The window offers neither and asks CheckVersions nothing:
  // its user sees both versions before pressing Update.
  enum EInstallFlag : unsigned {
    kInstallNone = 0,
    kInstallReinstall = 1u << 0,   // the carried OS again over the same one
    kInstallAllowOlder = 1u << 1,  // the carried OS over a newer one
  };
  enum class EVersionCheck {
    kInstall,  // the carried OS goes in
    kSameOS,   // the instrument runs it already: nothing to do
    kNewerOS,  // the instrument runs a newer OS: not installed
  };

  // The decision, by the versions alone: an OS the instrument cannot tell (none valid in its
  // flash, kVersionUnknown) is always replaced.
  static EVersionCheck CheckVersions(uint16_t runningVersion, uint16_t runningBuild, uint16_t carriedVersion,
                                     uint16_t carriedBuild, unsigned flags);

  // Creates the port, then the engine on it (which registers itself), then the image resource
  // (which locates the carried image at once).
  CUpdateRun(IProgress* progress, IUpdateListener* listener);
  // Deletes the engine first (it and its transfer client unregister from the port), then the
  // image resource, then the port with its stream.
  ~CUpdateRun();
  CUpdateRun(const CUpdateRun&) = delete;
  CUpdateRun& operator=(const CUpdateRun&) = delete;

  // Hands the carried image to the engine, which shows its OS version. kMissing: the image
  // resource was not found; GetImageError holds its text and nothing has been shown. kInvalid:
  // the engine has shown why.
  EImage LoadImage();
  const wxString& GetImageError() const;

  // From now on every MIDI message of the port goes into the trace (OpenMidiTrace).
  void TraceTo(std::unique_ptr<CMidiTrace> trace);

  // The port takes the stream over and the engine reads the instrument's versions.
  void Connect(std::unique_ptr<Hesk::MIDI::CStream> stream);
  // Holds system sleep off (run/system_sleep.h) and the system's timer at its finest tick
  // (platform/wake/fine_timer.h), then the engine's StartUpdate with the carried image; false
  // when it refused (it has said why), and both are let go again at once.
  bool StartUpdate();
  // The system may sleep again and its timer tick coarsely: after a verified update, or when a
  // front end ends anyway.
  void AllowSleep();
  bool IsBusy() const;

  void SetInstallFlags(unsigned flags) { m_installFlags = flags; }
  // Once the versions are read: the instrument's OS against the carried one, by the run's flags.
  EVersionCheck CheckVersions() const;

  CPort* GetPort() const { return m_port.get(); }
  CUpdateEngine* GetEngine() const { return m_engine.get(); }
  const CImageResource& GetImage() const { return *m_imageResource; }

private:
  // Outlives the port, which shows it every message until the port is gone.
  std::unique_ptr<CMidiTrace> m_trace;
  std::unique_ptr<CPort> m_port;
  std::unique_ptr<CUpdateEngine> m_engine;
  std::unique_ptr<CImageResource> m_imageResource;
  Platform::CFineTimer m_fineTimer;
  unsigned m_installFlags = kInstallNone;
};
