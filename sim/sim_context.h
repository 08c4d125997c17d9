#pragma once
// What the instrument's protocol handlers (control, image transfer, display) may ask of the
// simulated instrument while they handle one received frame: the request's fault and log line,
// the frame itself and the reply, the flash, display and counters they change, and the events
// that change what runs. The core gives it to its handlers alone; its front ends see none of it
// (sim/sim_core.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "quor/port/msg_base.h"
#include "sim/fault_plan.h"
#include "sim/sim_config.h"
#include "sim/sim_stats.h"

namespace Sim {

class CSimDisplay;
class CSimFlash;

class ISimContext {
public:
  virtual const CSimConfig& GetConfig() const = 0;
  virtual EMode GetMode() const = 0;
  // The version and build that CQryVersion reports now (the OS's or the boot code's).
  virtual uint16_t GetRunningVersion() const = 0;
  virtual uint16_t GetRunningBuild() const = 0;
  // The OS version a CQryVersionSpec for the OS reports; false when it cannot tell.
  virtual bool GetOSVersionForQuery(uint16_t& version, uint16_t& build) const = 0;
  virtual bool DisplayOffered() const = 0;

  // The request being handled: its fault, and its line in the log.
  virtual SFaultAction BeginRequest(ERequestKind kind) = 0;
  virtual void LogRequest(const std::string& text) = 0;
  // Appended to the line of the request being handled.
  virtual void AddNote(const std::string& note) = 0;
  virtual void LogIgnored(const std::string& text) = 0;
  // Counts a protocol violation of the request being handled and notes it on its line.
  virtual void Violation(const std::string& what) = 0;
  // The instrument is busy for that long from the request being handled (or from the end of
  // the work before it) before it answers anything.
  virtual void Occupy(int64_t us) = 0;

  // The frame being handled, as received.
  virtual const uint8_t* GetFrame() const = 0;
  virtual size_t GetFrameLength() const = 0;
  // Encodes a reply of one of the protocol objects and sends it; false (with a note in the log
  // line) when it did not encode.
  virtual bool SendReply(Quor::Port::CProtocolBase& protocol, Quor::Port::CMsgBase& msg) = 0;

  virtual CSimFlash& Flash() = 0;
  virtual CSimDisplay& Display() = 0;
  virtual SSimStats& Stats() = 0;

  virtual void RequestReboot(int target) = 0;
  virtual void OnFlashErased(uint32_t address, uint32_t length) = 0;
  virtual void OnTransferStarted(uint32_t address) = 0;
  virtual void OnSectionWritten(uint32_t address, uint32_t size) = 0;
  virtual void OnVersionAnswered() = 0;

protected:
  ~ISimContext() = default;
};

}  // namespace Sim
