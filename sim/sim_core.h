#pragma once
// The simulated Trelm Drum without any MIDI: bytes in, reply frames out.
//
// Feed it what the host sends (whole System Exclusive frames or pieces of them); it answers
// through the reply sink, as the instrument would, on the protocol layer's own message classes.
// It models what runs (its OS or its update mode) and the silence of a reboot, its versions,
// the protocols it offers, its flash with erase and section transfer, its display, the link's
// timing, and the faults its configuration asks for. Each reply carries the clock time at
// which it is due at the host; front ends deliver it then.
//
// Not thread-safe: one thread at a time (the front ends hold a lock around every call).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "quor/port/msg_base.h"
#include "sim/fault_plan.h"
#include "sim/link_pacer.h"
#include "sim/sim_clock.h"
#include "sim/sim_config.h"
#include "sim/sim_display.h"
#include "sim/sim_flash.h"
#include "sim/sim_port.h"
#include "sim/sysex_assembler.h"

namespace Sim {

class CSimCtrl;
class CSimIT;
class CSimUI;

struct SSimStats {
  uint64_t framesIn = 0;                // complete frames received
  uint64_t bytesIn = 0;                 // their bytes
  uint64_t garbageBytes = 0;            // bytes outside frames or of abandoned frames
  uint64_t framesRejected = 0;          // failed the port's checks (manufacturer, checksum, length)
  uint64_t framesIgnored = 0;           // passed the checks but nothing answers them
  uint64_t framesDroppedRebooting = 0;  // arrived while rebooting
  uint64_t framesOut = 0;
  uint64_t bytesOut = 0;
  uint64_t repliesWithheld = 0;  // lost by a no-reply fault or a silent display
  uint64_t erases = 0;           // erase blocks erased
  uint64_t flashBytesWritten = 0;
  uint64_t flashBytesWrong = 0;  // programmed over flash not erased: came out other than sent
  uint64_t sectionsOk = 0;       // transfer ends whose checksum matched
  uint64_t sectionsBadChecksum = 0;
  uint64_t sectionsIncomplete = 0;  // ended before all announced bytes arrived
  uint64_t refusals = 0;            // requests answered with a non-zero status
  uint64_t reboots = 0;
  // Display texts or progress values outside a take-over, texts longer than 33 characters,
  // values above 100, elements it does not have.
  uint64_t protocolViolations = 0;
  uint64_t noiseMessages = 0;  // sent by --noise
};

// What the boot code finds at the OS address.
struct SOSCheck {
  bool valid = false;
  uint16_t version = 0;
  uint16_t build = 0;
  std::string how;  // where the version came from, or why the OS does not boot
};

class CSimCore {
public:
  // Called inside Feed, ReceiveFrame or Poll with one reply frame (valid only during the call)
  // and the clock time, in microseconds, at which its last byte has reached the host.
  using ReplySink = std::function<void(const uint8_t* frame, size_t length, int64_t dueUs)>;
  // Called inside the same calls with one line: a request and the answer, or a change of mode.
  using LogSink = std::function<void(const std::string& line)>;

  CSimCore(const CSimConfig& config, const ISimClock& clock);
  ~CSimCore();
  CSimCore(const CSimCore&) = delete;
  CSimCore& operator=(const CSimCore&) = delete;

  void SetReplySink(ReplySink sink) { m_replySink = std::move(sink); }
  void SetLogSink(LogSink sink) { m_logSink = std::move(sink); }

  // Received bytes, whole frames or pieces; garbage between frames is dropped.
  void Feed(const uint8_t* bytes, size_t length);
  // One whole frame, F0 to F7.
  void ReceiveFrame(const uint8_t* frame, size_t length);
  // Completes a reboot and sends the noise whose time has come; front ends call it at
  // GetNextEventUs.
  void Poll();
  // When the reboot in progress completes or the next noise message is due, or -1.
  int64_t GetNextEventUs() const;

  EMode GetMode() const { return m_mode; }
  bool IsRebooting() const { return m_rebooting; }
  // The version and build that CQryVersion reports now (the OS's or the boot code's).
  uint16_t GetRunningVersion() const;
  uint16_t GetRunningBuild() const;
  const CSimFlash& GetFlash() const { return m_flash; }
  const CSimDisplay& GetDisplay() const { return m_display; }
  const SSimStats& GetStats() const { return m_stats; }
  const CSimConfig& GetConfig() const { return m_config; }
  uint32_t GetRequestCount(ERequestKind kind) const { return m_faults.GetCount(kind); }
  // The OS that a restart would boot, read from the flash now.
  SOSCheck CheckOS() const;
  uint32_t GetOSAddress() const { return m_osAddress; }

  struct SCompare {
    bool match = false;
    std::string text;
  };
  // Compares the flash with every section of the image, byte for byte.
  SCompare CompareWithImage(const CSimImage& image) const;
  // True once a version query was answered after the restart that followed a transfer: the
  // tool's verification of an update has had its answer.
  bool IsUpdateCycleDone() const { return m_updateCycleDone; }
  std::string GetSummary() const;

  // For the protocol handlers, inside ReceiveFrame.
  SFaultAction BeginRequest(ERequestKind kind);
  void LogRequest(const std::string& text);
  // Appended to the line of the request being handled.
  void AddNote(const std::string& note) { m_notes += note; }
  void LogIgnored(const std::string& text);
  // Counts a protocol violation of the request being handled and notes it on its line.
  void Violation(const std::string& what);
  // The instrument is busy for that long from the request being handled (or from the end of
  // the work before it) before it answers anything.
  void Occupy(int64_t us);
  // The frame being handled, as received.
  const uint8_t* GetFrame() const { return m_rx; }
  size_t GetFrameLength() const { return m_rxLength; }
  uint8_t* GetTxArray() { return m_tx; }
  // Encodes a reply of one of the protocol objects into the transmit array and sends it; false
  // (with a note in the log line) when it did not encode.
  bool SendReply(Quor::Port::CProtocolBase& protocol, Quor::Port::CMsgBase& msg);
  uint32_t GetTxSize() const { return sizeof(m_tx); }
  CSimFlash& Flash() { return m_flash; }
  CSimDisplay& Display() { return m_display; }
  SSimStats& Stats() { return m_stats; }
  void RequestReboot(int target);
  void OnFlashErased(uint32_t address, uint32_t length);
  void OnTransferStarted(uint32_t address);
  void OnSectionWritten(uint32_t address, uint32_t size);
  void OnVersionAnswered();
  // The OS version a CQryVersionSpec for the OS reports; false when it cannot tell.
  bool GetOSVersionForQuery(uint16_t& version, uint16_t& build) const;
  bool DisplayOffered() const { return m_config.displayVersion == 1; }

  static std::string FormatVersion(uint16_t version, uint16_t build);

private:
  void OnPortSend(const uint8_t* frame, size_t length);
  void FinishRebootIfDue(int64_t nowUs);
  void EnterMode(EMode mode, const std::string& why);
  void InstallInitialFlash();
  void InstallOldSection(uint32_t address, uint32_t size, const char* magic, uint16_t version, uint16_t build);
  void SendNoiseDue(int64_t nowUs);
  void Log(const std::string& text);

  CSimConfig m_config;
  const ISimClock& m_clock;
  int64_t m_startUs;
  ReplySink m_replySink;
  LogSink m_logSink;
  CSysExAssembler m_assembler;
  CLinkPacer m_pacer;
  CFaultPlan m_faults;
  CSimFlash m_flash;
  CSimDisplay m_display;
  CSimPort m_port;
  std::unique_ptr<CSimCtrl> m_ctrl;
  std::unique_ptr<CSimIT> m_it;
  std::unique_ptr<CSimUI> m_ui;

  EMode m_mode = EMode::kOS;
  SOSCheck m_booted;  // the OS that runs, read from the flash when it booted
  bool m_rebooting = false;
  int m_rebootTarget = 0;
  int64_t m_rebootEndUs = 0;  // INT64_MAX: never comes back

  uint32_t m_osAddress;
  bool m_declaredOSWritten = false;  // the OS address holds a section written with a good checksum
  bool m_transferSinceBoot = false;
  bool m_awaitingVerify = false;
  bool m_updateCycleDone = false;

  // The frame being handled.
  int64_t m_arrivalUs = 0;
  int64_t m_busyUntilUs = 0;  // the end of the work it is doing (an erase)
  SFaultAction m_action;
  std::string m_notes;
  bool m_logged = false;

  SSimStats m_stats;
  // Noise: when each kind is due next (kNoiseKinds entries), and whether the drum note sounds.
  static constexpr int kNoiseKinds = 4;
  int64_t m_noiseDueUs[kNoiseKinds] = {};
  bool m_noteOn = false;
  uint32_t m_noiseSysEx = 0;

  uint8_t m_rx[CSysExAssembler::kMaxFrame];
  size_t m_rxLength = 0;
  uint8_t m_tx[CSimPort::kMaxMessageSize];
  uint8_t m_out[CSimPort::kMaxMessageSize];
};

}  // namespace Sim
