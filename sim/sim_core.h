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
#include "sim/sim_context.h"
#include "sim/sim_display.h"
#include "sim/sim_flash.h"
#include "sim/sim_port.h"
#include "sim/sysex_assembler.h"

namespace Sim {

class CSimCtrl;
class CSimIT;
class CSimUI;

// What the boot code finds at the OS address.
struct SOSCheck {
  bool valid = false;
  uint16_t version = 0;
  uint16_t build = 0;
  std::string how;  // where the version came from, or why the OS does not boot
};

// The core gives its protocol handlers the narrow ISimContext (sim/sim_context.h); what is
// public here is for the front ends.
class CSimCore : private ISimContext {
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

  EMode GetMode() const override { return m_mode; }
  bool IsRebooting() const { return m_rebooting; }
  // The version and build that CQryVersion reports now (the OS's or the boot code's).
  uint16_t GetRunningVersion() const override;
  uint16_t GetRunningBuild() const override;
  const CSimFlash& GetFlash() const { return m_flash; }
  const CSimDisplay& GetDisplay() const { return m_display; }
  const SSimStats& GetStats() const { return m_stats; }
  const CSimConfig& GetConfig() const override { return m_config; }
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

  static std::string FormatVersion(uint16_t version, uint16_t build);

private:
  // ISimContext, for the protocol handlers inside ReceiveFrame.
  bool GetOSVersionForQuery(uint16_t& version, uint16_t& build) const override;
  bool DisplayOffered() const override { return m_config.displayVersion == 1; }
  SFaultAction BeginRequest(ERequestKind kind) override;
  void LogRequest(const std::string& text) override;
  void AddNote(const std::string& note) override { m_notes += note; }
  void LogIgnored(const std::string& text) override;
  void Violation(const std::string& what) override;
  void Occupy(int64_t us) override;
  const uint8_t* GetFrame() const override { return m_rx; }
  size_t GetFrameLength() const override { return m_rxLength; }
  bool SendReply(Quor::Port::CProtocolBase& protocol, Quor::Port::CMsgBase& msg) override;
  CSimFlash& Flash() override { return m_flash; }
  CSimDisplay& Display() override { return m_display; }
  SSimStats& Stats() override { return m_stats; }
  void RequestReboot(int target) override;
  void OnFlashErased(uint32_t address, uint32_t length) override;
  void OnTransferStarted(uint32_t address) override;
  void OnSectionWritten(uint32_t address, uint32_t size) override;
  void OnVersionAnswered() override;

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
