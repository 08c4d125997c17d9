/*
 * Carries a host frame through the simulated instrument and back out as a timed reply. The
 * assembler cuts incoming bytes into frames for ReceiveFrame, which sets the per-frame state and
 * hands the copy to the port. The protocol handlers then call back through ISimContext:
 * BeginRequest first, then SendReply, then LogRequest. Whatever the port sends arrives in
 * OnPortSend, which applies faults and works out the due time. A reboot is only a flag with an end
 * time, completed by the next frame or Poll. m_booted holds the OS that runs, while CheckOS reads
 * what the flash holds now.
 */
#include "sim/sim_core.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

#include "quor/port/checksum.h"
#include "quor/port/msg_buffer.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "sim/section_descriptor.h"
#include "sim/sim_ctrl.h"
#include "sim/sim_it.h"
#include "sim/sim_ui.h"

namespace Sim {

namespace {

using Quor::Protocol::Ctrl::kTargetBoot;
using Quor::Protocol::Ctrl::kTargetOS;

// As a reboot's end it lies beyond any clock reading, so the reboot never completes;
// GetNextEventUs leaves it out rather than scheduling it.
constexpr int64_t kNever = INT64_MAX;
// The older software the flash holds by default: an OS and a TP section, each filling the
// erase blocks it starts in and ends in (and at least as large as the expected image's
// section), so that every block an update writes holds old bytes until it is erased.
constexpr uint32_t kDefaultOSSize = 90000;
constexpr uint32_t kDefaultTPAddress = 0x4000;
constexpr uint32_t kDefaultTPSize = 14000;
constexpr uint16_t kOldTPVersion = 11;
constexpr uint16_t kOldTPBuild = 60;

// Noise, by kind: timing clock (24 a quarter note at 120 beats a minute), active sensing, a
// drum note on channel 10 (on, then off), and another maker's System Exclusive.
constexpr int64_t kNoisePeriodUs[] = {20833, 270000, 250000, 1000000};
constexpr uint8_t kClock[] = {0xF8};
constexpr uint8_t kActiveSensing[] = {0xFE};
constexpr uint8_t kNoteOn[] = {0x99, 0x24, 0x64};
constexpr uint8_t kNoteOff[] = {0x89, 0x24, 0x40};
constexpr uint8_t kOtherMakerSysEx[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
// An image transfer data acknowledgement in every byte but the manufacturer's: the tool must
// not take it for the instrument's.
const std::vector<uint8_t> kLookAlikeSysEx = [] {
  std::vector<uint8_t> frame = {0xF0, 0x7C, 0x7F, 0x7F, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00};
  // The check covers the ten bytes so far, F0 included, so it has to be taken before F7 is
  // appended.
  frame.push_back(Quor::Port::FrameCheck(frame.data(), static_cast<uint32_t>(frame.size())));
  frame.push_back(0xF7);
  return frame;
}();

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", v);
  return text;
}

}  // namespace

// The assembler and the port call back into this object through captured pointers, which is why
// the class cannot be copied. On any link but DIN the pacer is given 0 microseconds a byte.
CSimCore::CSimCore(const CSimConfig& config, const ISimClock& clock)
    : m_config(config),
      m_clock(clock),
      m_startUs(clock.NowUs()),
      m_assembler([this](const uint8_t* frame, size_t length) { ReceiveFrame(frame, length); }),
      m_pacer(config.link == ELink::kDin ? CLinkPacer::kDinUsPerByte : 0),
      m_faults(config.faults),
      m_flash(config.flashSize),
      m_display(config.displayElements),
      m_port([this](const uint8_t* frame, size_t length) { OnPortSend(frame, length); }),
      m_osAddress(config.osAddress) {
  // The handlers see the instrument through their narrow context only.
  ISimContext& context = *this;
  m_ctrl = std::make_unique<CSimCtrl>(context, &m_port);
  m_it = std::make_unique<CSimIT>(context, &m_port);
  m_ui = std::make_unique<CSimUI>(context, &m_port);
  m_port.RegisterProtocol(m_ctrl.get());
  m_port.RegisterProtocol(m_it.get());
  m_port.RegisterProtocol(m_ui.get());
  InstallInitialFlash();
  // The first message of each kind comes one full period after the start, not at once.
  for (int k = 0; k < kNoiseKinds; ++k) m_noiseDueUs[k] = m_startUs + kNoisePeriodUs[k];
  m_mode = m_config.startMode;
  // Needs the flash filled and m_osAddress settled by InstallInitialFlash. Without a bootable OS
  // the instrument starts in update mode, whatever the configuration asked for.
  if (m_mode == EMode::kOS) {
    m_booted = CheckOS();
    if (!m_booted.valid) m_mode = EMode::kUpdate;
  }
}

CSimCore::~CSimCore() {
  // The port holds plain pointers to the handlers. They are declared after it and so destroyed
  // before it, and must be taken out first.
  m_port.UnregisterProtocol(m_ui.get());
  m_port.UnregisterProtocol(m_it.get());
  m_port.UnregisterProtocol(m_ctrl.get());
}

void CSimCore::InstallInitialFlash() {
  const CSimImage& image = m_config.installImage;
  // An image to install replaces the default old software entirely: no old OS or TP section is
  // added beside it.
  if (!image.IsEmpty()) {
    for (const CSimImage::SSection& s : image.GetSections())
      m_flash.Install(s.address, image.GetSectionData(s), s.size);
    if (const CSimImage::SSection* os = image.FindType(CSimImage::kTypeOS)) {
      // The image's OS section overrides the configured OS address. Marking it as written lets an
      // OS without a descriptor boot under the declared version.
      m_osAddress = os->address;
      m_declaredOSWritten = true;
    }
    return;
  }
  const CSimImage::SSection* os = m_config.expectImage.FindType(CSimImage::kTypeOS);
  const CSimImage::SSection* tp = m_config.expectImage.FindType(CSimImage::kTypeTP);
  // Placing the old OS where the expected image puts its own makes an update overwrite it, not
  // land beside it.
  if (os != nullptr) m_osAddress = os->address;
  // The TP first: where an odd layout lets the two overlap, the OS wins.
  InstallOldSection(tp != nullptr ? tp->address : kDefaultTPAddress,
                    std::max(kDefaultTPSize, tp != nullptr ? tp->size : 0u), CSectionDescriptor::kMagicTP,
                    kOldTPVersion, kOldTPBuild);
  InstallOldSection(m_osAddress, std::max(kDefaultOSSize, os != nullptr ? os->size : 0u), CSectionDescriptor::kMagicOS,
                    m_config.osVersion, m_config.osBuild);
}

// Builds one old section in memory and installs it with its end rounded up to an erase block, then
// cut at the flash's end. With a unit of 4096, 14000 bytes at 0x4000 end at 30384, rounded up to
// 32768, so 16384 bytes are installed. The sum is 64 bits wide so that a high address cannot wrap.
void CSimCore::InstallOldSection(uint32_t address, uint32_t size, const char* magic, uint16_t version, uint16_t build) {
  const uint32_t unit = m_config.eraseUnit;
  uint64_t end = uint64_t{address} + size;
  if (unit != 0) end = (end + unit - 1) / unit * unit;
  end = std::min<uint64_t>(end, m_flash.GetSize());
  // Nothing is installed when the address lies beyond the flash or too little room is left for a
  // descriptor. The first test also keeps the unsigned subtraction from wrapping.
  if (end <= address || end - address < CSectionDescriptor::kSize) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(end - address));
  // A descriptor and pseudo-random content, never a run of erased flash.
  uint32_t x = 0x2545F491u ^ (uint32_t{version} << 16) ^ build;
  for (size_t i = CSectionDescriptor::kSize; i < bytes.size(); ++i) {
    // A xorshift generator: the same version and build give the same bytes on every run, and
    // version and build sit in separate halves of the seed, so different pairs start from
    // different seeds.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x);
  }
  // The loop above starts at kSize to leave the front free for the descriptor, which is written
  // once the content is in place.
  CSectionDescriptor::Write(bytes.data(), static_cast<uint32_t>(bytes.size()), magic, version, build);
  m_flash.Install(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CSimCore::Feed(const uint8_t* bytes, size_t length) {
  // The assembler keeps a running total, so the difference is what this call alone dropped. Frames
  // completed by the same bytes are handled, and logged, before the garbage is reported.
  const uint64_t before = m_assembler.GetDroppedBytes();
  m_assembler.Feed(bytes, length);
  const uint64_t dropped = m_assembler.GetDroppedBytes() - before;
  if (dropped != 0) {
    m_stats.garbageBytes += dropped;
    Log("dropped " + std::to_string(dropped) + " byte(s) outside a System Exclusive frame");
  }
}

// Handles one frame from start to finish, including any replies, before it returns. Frames dropped
// or rejected below still count in framesIn and bytesIn.
void CSimCore::ReceiveFrame(const uint8_t* frame, size_t length) {
  ++m_stats.framesIn;
  m_stats.bytesIn += length;
  const int64_t arrival = m_pacer.Arrive(m_clock.NowUs(), length);
  // Judged by the frame's arrival, not by the last Poll: a frame that arrives at or after the end
  // of the reboot is served by the new mode even if no Poll came between.
  FinishRebootIfDue(arrival);
  m_arrivalUs = arrival;
  if (m_rebooting) {
    ++m_stats.framesDroppedRebooting;
    Log("dropped a frame of " + std::to_string(length) + " bytes: rebooting");
    return;
  }
  // m_rx has a fixed size, so this bound has to hold before the copy.
  if (length > sizeof(m_rx)) {
    ++m_stats.framesRejected;
    Log("dropped a frame of " + std::to_string(length) + " bytes: too long");
    return;
  }
  std::memcpy(m_rx, frame, length);
  m_rxLength = length;
  // Per-frame state is cleared before the port runs, so that a fault or note from the last request
  // cannot reach this one's reply or log line.
  m_action = SFaultAction();
  m_notes.clear();
  m_logged = false;
  // The buffer's size is in bits: a frame of 12 bytes gives 96.
  Quor::Port::CMsgBuffer buffer(m_rx, static_cast<uint32_t>(length * 8));
  const int status = m_port.Receive(buffer);
  if (status != Quor::Port::kStatusOK) {
    ++m_stats.framesRejected;
    Log("dropped a frame of " + std::to_string(length) + " bytes: " + m_port.GetErrorText(status));
  } else if (!m_logged) {
    ++m_stats.framesIgnored;
    char text[96];
    // The length tests print 0 for header bytes that a short frame lacks, instead of leftovers of
    // an earlier frame in m_rx.
    std::snprintf(text, sizeof(text), "ignored a frame: protocol %d, version %d, message %d", length > 4 ? m_rx[4] : 0,
                  length > 5 ? m_rx[5] : 0, length > 6 ? m_rx[6] : 0);
    Log(text);
  }
}

void CSimCore::Poll() {
  const int64_t now = m_clock.NowUs();
  // The reboot goes first, so that noise due at the moment it ends is sent and not swallowed.
  FinishRebootIfDue(now);
  SendNoiseDue(now);
}

// Returns the earliest of the reboot's end and the noise times, with -1 standing for none yet.
// With a reboot ending at 500000 and a noise message due at 20833, the answer is 20833. Noise
// times count during a reboot too, since SendNoiseDue keeps moving them on.
int64_t CSimCore::GetNextEventUs() const {
  int64_t next = m_rebooting && m_rebootEndUs != kNever ? m_rebootEndUs : -1;
  if (m_config.noise)
    for (int64_t due : m_noiseDueUs)
      if (next < 0 || due < next) next = due;
  return next;
}

void CSimCore::SendNoiseDue(int64_t nowUs) {
  static_assert(std::size(kNoisePeriodUs) == kNoiseKinds, "a period for every kind of noise");
  if (!m_config.noise) return;
  for (int k = 0; k < kNoiseKinds; ++k) {
    // Adding the period to the old due time, not to now, keeps the rhythm when a call comes late:
    // due 20833, called at 20900, next 41666. After a jump to 100000 the sum lies in the past, so
    // the next is 100001. Either way the new time is later than now.
    if (m_noiseDueUs[k] > nowUs) continue;
    // A clock that jumped (a test's) gets one message of the kind, not every one it missed.
    m_noiseDueUs[k] = std::max(m_noiseDueUs[k] + kNoisePeriodUs[k], nowUs + 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    switch (k) {
      case 0:
        bytes = kClock;
        length = sizeof(kClock);
        break;
      case 1:
        bytes = kActiveSensing;
        length = sizeof(kActiveSensing);
        break;
      case 2:
        // The note and the System Exclusive alternation advance before the check for a reboot, so
        // they move on even when nothing is sent.
        m_noteOn = !m_noteOn;
        bytes = m_noteOn ? kNoteOn : kNoteOff;
        length = m_noteOn ? sizeof(kNoteOn) : sizeof(kNoteOff);
        break;
      default:
        if (m_noiseSysEx++ % 2 == 0) {
          bytes = kOtherMakerSysEx;
          length = sizeof(kOtherMakerSysEx);
        } else {
          bytes = kLookAlikeSysEx.data();
          length = kLookAlikeSysEx.size();
        }
        break;
    }
    // A rebooting instrument sends nothing.
    if (m_rebooting || !m_replySink) continue;
    ++m_stats.noiseMessages;
    // Noise goes straight to the sink, past OnPortSend: faults do not touch it and framesOut does
    // not count it. It still passes through the same pacer as the replies.
    m_replySink(bytes, length, m_pacer.Depart(nowUs, length));
  }
}

// A negative reportVersion means no override. The override applies to the OS only, and the
// fallback is the version read at boot, so erasing the flash does not change what a running OS
// reports.
uint16_t CSimCore::GetRunningVersion() const {
  if (m_mode == EMode::kUpdate) return m_config.bootVersion;
  return m_config.reportVersion >= 0 ? static_cast<uint16_t>(m_config.reportVersion) : m_booted.version;
}

uint16_t CSimCore::GetRunningBuild() const {
  if (m_mode == EMode::kUpdate) return m_config.bootBuild;
  return m_config.reportBuild >= 0 ? static_cast<uint16_t>(m_config.reportBuild) : m_booted.build;
}

// When it returns false, version and build have still been written, both as 0.
bool CSimCore::GetOSVersionForQuery(uint16_t& version, uint16_t& build) const {
  if (m_mode == EMode::kOS) {
    version = GetRunningVersion();
    build = GetRunningBuild();
    return true;
  }
  // The boot code reads the OS's descriptor from the flash; it cannot tell while none is valid.
  const SOSCheck os = CheckOS();
  version = os.version;
  build = os.build;
  return os.valid;
}

// Tries three sources in order: a valid descriptor, the declared version, then equality with the
// expected image's OS section. The last two are tried only when the magic is absent; a descriptor
// that fails in another way makes the OS invalid at once.
SOSCheck CSimCore::CheckOS() const {
  SOSCheck result;
  const uint32_t address = m_osAddress;
  // Also keeps the remaining size, flash size minus address, from wrapping below.
  if (address >= m_flash.GetSize()) {
    result.how = "the OS address " + Hex(address) + " lies outside the flash";
    return result;
  }
  CSectionDescriptor descriptor;
  const CSectionDescriptor::ECheck check =
      descriptor.Check(m_flash.GetData() + address, m_flash.GetSize() - address, CSectionDescriptor::kMagicOS);
  if (check == CSectionDescriptor::ECheck::kValid) {
    result.valid = true;
    result.version = descriptor.version;
    result.build = descriptor.build;
    result.how = "descriptor at " + Hex(address);
    return result;
  }
  if (check == CSectionDescriptor::ECheck::kNoMagic) {
    // An OS without a descriptor boots only as declared.
    if (m_config.declaredVersion >= 0 && m_declaredOSWritten) {
      result.valid = true;
      result.version = static_cast<uint16_t>(m_config.declaredVersion);
      result.build = static_cast<uint16_t>(m_config.declaredBuild);
      result.how = "declared by --image-version/--image-build";
      return result;
    }
    if (const CSimImage::SSection* os = m_config.expectImage.FindType(CSimImage::kTypeOS)) {
      // Contains has to come before memcmp, since the section's size comes from the image and
      // could run past the flash.
      if (os->address == address && m_flash.Contains(address, os->size) &&
          std::memcmp(m_flash.GetData() + address, m_config.expectImage.GetSectionData(*os), os->size) == 0) {
        result.valid = true;
        result.version = static_cast<uint16_t>(os->version);
        result.build = static_cast<uint16_t>(os->build);
        result.how = "equal to the OS section of --expect-image";
        return result;
      }
    }
  }
  result.how = std::string(CSectionDescriptor::CheckText(check)) + " at " + Hex(address);
  return result;
}

// Handlers call this before replying, because OnPortSend reads the m_action it sets. The status
// and wrong-reply faults are left to the handler to act out; the spoiled bytes and the withheld
// reply are OnPortSend's work. A silent display is turned into a withheld reply for the three
// display requests named here.
SFaultAction CSimCore::BeginRequest(ERequestKind kind) {
  m_action = m_faults.Next(kind);
  if (m_config.displaySilent &&
      (kind == ERequestKind::kUiInfo || kind == ERequestKind::kUiBegin || kind == ERequestKind::kUiEnd))
    m_action.noReply = true;
  if (m_action.nakStatus != 0) m_notes += " [fault: status " + std::to_string(m_action.nakStatus) + "]";
  if (m_action.wrongReply) m_notes += " [fault: wrong reply]";
  return m_action;
}

void CSimCore::LogRequest(const std::string& text) { Log(text + m_notes); }

// Only counts and notes; the request goes on. The note reaches the request's log line only if this
// is called before LogRequest.
void CSimCore::Violation(const std::string& what) {
  ++m_stats.protocolViolations;
  m_notes += " [protocol violation: " + what + "]";
}

// Work queues up without any waiting. For a frame that arrived at 1000 with nothing pending,
// Occupy(500) ends at 1500 and a second Occupy(500) at 2000; OnPortSend then holds the reply back
// until that time.
void CSimCore::Occupy(int64_t us) { m_busyUntilUs = std::max(m_arrivalUs, m_busyUntilUs) + us; }

// Log sets m_logged, which stops ReceiveFrame from counting the same frame as ignored again.
void CSimCore::LogIgnored(const std::string& text) {
  ++m_stats.framesIgnored;
  Log("ignored " + text);
}

void CSimCore::OnPortSend(const uint8_t* frame, size_t length) {
  // The lower bound keeps length - 2 below from wrapping; the upper one protects m_out.
  if (length > sizeof(m_out) || length < 2) return;
  std::memcpy(m_out, frame, length);
  if (m_action.badMaker) {
    m_out[1] = Quor::Port::kManufacturerId ^ 0x01;
    m_notes += " [fault: manufacturer byte spoiled]";
  }
  if (m_action.badChecksum) {
    // The mask keeps the byte a 7-bit data byte, and the result always differs from the original
    // 7-bit value: 0x7F becomes 0x00.
    m_out[length - 2] = static_cast<uint8_t>((m_out[length - 2] + 1) & 0x7F);
    m_notes += " [fault: checksum spoiled]";
  }
  // Returns before the pacer is asked, so a withheld reply takes no time on the link and does not
  // count in framesOut.
  if (m_action.noReply) {
    ++m_stats.repliesWithheld;
    m_notes +=
        m_config.displaySilent && m_out[4] == 6 ? " [display silent: reply withheld]" : " [fault: reply withheld]";
    return;
  }
  // Processing starts once the frame is in and earlier work is done: arrival 1000, busy until 5000
  // and a delay of 200 make the reply ready at 5200. The pacer then adds the link's part.
  const int64_t ready = std::max(m_arrivalUs, m_busyUntilUs) + m_config.processingDelayUs;
  const int64_t due = m_pacer.Depart(ready, length);
  ++m_stats.framesOut;
  m_stats.bytesOut += length;
  if (m_replySink) m_replySink(m_out, length, due);
}

// Encode returning 0 means failure, and then nothing is sent. Handlers log after this call, so
// that notes added by OnPortSend appear in their line.
bool CSimCore::SendReply(Quor::Port::CProtocolBase& protocol, Quor::Port::CMsgBase& msg) {
  Quor::Port::CMsgBuffer buffer(m_tx, sizeof(m_tx) * 8);
  if (msg.Encode(buffer) == 0) {
    AddNote(" [the reply did not encode: not sent]");
    return false;
  }
  protocol.Send(buffer);
  return true;
}

// Only starts the silence. m_mode keeps its old value until FinishRebootIfDue, and ReceiveFrame
// drops frames in between.
void CSimCore::RequestReboot(int target) {
  if (target != kTargetOS && target != kTargetBoot) {
    Log("reboot to target " + std::to_string(target) + " ignored: only 0 (OS) and 4 (update mode) exist");
    return;
  }
  ++m_stats.reboots;
  m_rebooting = true;
  m_rebootTarget = target;
  const bool hang = m_config.hang == EHang::kAny || (m_config.hang == EHang::kUpdate && target == kTargetBoot) ||
                    (m_config.hang == EHang::kOS && target == kTargetOS);
  // Widened to 64 bits before the multiplication: 3000 ms become 3000000 microseconds after the
  // request's arrival.
  m_rebootEndUs = hang ? kNever : m_arrivalUs + int64_t{m_config.rebootDelayMs} * 1000;
  // Only a restart into the OS after a transfer makes the next version answer count as the check
  // of an update.
  if (target == kTargetOS && m_transferSinceBoot) m_awaitingVerify = true;
  m_display.Release();
  m_it->Reset();
  Log(std::string("mode: rebooting into ") + (target == kTargetBoot ? "update mode" : "the OS") +
      (hang ? ", and never coming back" : ", silent for " + std::to_string(m_config.rebootDelayMs) + " ms"));
}

void CSimCore::FinishRebootIfDue(int64_t nowUs) {
  // A reboot that hangs has kNever as its end and so always returns here.
  if (!m_rebooting || nowUs < m_rebootEndUs) return;
  m_rebooting = false;
  const int64_t saved = m_arrivalUs;
  m_arrivalUs = m_rebootEndUs;  // the log line carries the moment the new mode starts
  if (m_rebootTarget == kTargetBoot) {
    // The fault still costs the full silence; only the mode that follows differs, and it needs an
    // OS that can boot.
    if (m_config.ignoreReboot) {
      m_booted = CheckOS();
      if (m_booted.valid)
        EnterMode(EMode::kOS, " [fault: ignored the reboot into update mode]");
      else
        EnterMode(EMode::kUpdate, " (no OS to stay in: " + m_booted.how + ")");
    } else {
      EnterMode(EMode::kUpdate, "");
    }
  } else {
    // Cleared on the way into the OS only, so a transfer followed by another reboot into update
    // mode is still remembered. RequestReboot has already read the flag for this restart.
    m_transferSinceBoot = false;
    m_booted = CheckOS();
    if (m_config.stayInUpdateMode)
      EnterMode(EMode::kUpdate, " [fault: stayed in update mode]");
    else if (!m_booted.valid)
      EnterMode(EMode::kUpdate, " (no valid OS in flash: " + m_booted.how + ")");
    else
      EnterMode(EMode::kOS, " (" + m_booted.how + ")");
  }
  m_arrivalUs = saved;
}

void CSimCore::EnterMode(EMode mode, const std::string& why) {
  // Set before the log line, because GetRunningVersion and GetRunningBuild choose by m_mode. For
  // the OS, m_booted must be up to date as well.
  m_mode = mode;
  if (mode == EMode::kOS) {
    Log("mode: OS " + FormatVersion(GetRunningVersion(), GetRunningBuild()) + " runs" + why);
  } else {
    Log(std::string("mode: update mode runs, boot code ") + FormatVersion(m_config.bootVersion, m_config.bootBuild) +
        why);
  }
}

void CSimCore::OnFlashErased(uint32_t address, uint32_t length) {
  // Tests whether the erased range covers the OS address, without forming an end that could
  // overflow: address 0x10000, length 0x1000 and an OS at 0x10800 give an offset of 0x800, which
  // is inside.
  if (m_osAddress >= address && m_osAddress - address < length) m_declaredOSWritten = false;
}

void CSimCore::OnTransferStarted(uint32_t address) {
  m_transferSinceBoot = true;
  // From here until OnSectionWritten the OS counts as unwritten, so a transfer broken off halfway
  // cannot boot by its declared version.
  if (address == m_osAddress) m_declaredOSWritten = false;
}

// The range must lie inside the flash; it is read here without a check.
void CSimCore::OnSectionWritten(uint32_t address, uint32_t size) {
  // A section that starts with the OS's magic is the OS wherever it was written.
  if (size >= 4 && std::memcmp(m_flash.GetData() + address, CSectionDescriptor::kMagicOS, 4) == 0)
    m_osAddress = address;
  // Compared after the possible move above, so a section that has just become the OS is marked
  // too.
  if (address == m_osAddress) m_declaredOSWritten = true;
}

// A latch: once an answer has followed the restart, m_updateCycleDone stays true through later
// updates.
void CSimCore::OnVersionAnswered() {
  if (m_awaitingVerify) {
    m_awaitingVerify = false;
    m_updateCycleDone = true;
  }
}

// Goes through every section even after a mismatch, but names only the first differing byte of
// each. An empty image gives no match.
CSimCore::SCompare CSimCore::CompareWithImage(const CSimImage& image) const {
  SCompare result;
  if (image.IsEmpty()) {
    result.text = "no image to compare with";
    return result;
  }
  std::ostringstream out;
  uint64_t total = 0;
  result.match = true;
  for (const CSimImage::SSection& s : image.GetSections()) {
    if (!m_flash.Contains(s.address, s.size)) {
      result.match = false;
      out << (out.tellp() > 0 ? "; " : "") << "section of type " << s.type << " at " << Hex(s.address)
          << " lies outside the flash";
      continue;
    }
    const uint8_t* flash = m_flash.GetData() + s.address;
    const uint8_t* want = image.GetSectionData(s);
    for (uint32_t i = 0; i < s.size; ++i) {
      if (flash[i] != want[i]) {
        result.match = false;
        out << (out.tellp() > 0 ? "; " : "") << "section of type " << s.type << " at " << Hex(s.address)
            << " differs from byte " << i << " on (" << Hex(s.address + i) << ")";
        break;
      }
    }
    total += s.size;
  }
  if (result.match)
    result.text =
        "matches (" + std::to_string(image.GetSections().size()) + " sections, " + std::to_string(total) + " bytes)";
  else
    result.text = "differs: " + out.str();
  return result;
}

std::string CSimCore::GetSummary() const {
  const SSimStats& s = m_stats;
  std::ostringstream out;
  out << "Trelm Drum simulator summary\n"
      << "  frames in:  " << s.framesIn << " (" << s.bytesIn << " bytes); rejected " << s.framesRejected << ", ignored "
      << s.framesIgnored << ", dropped while rebooting " << s.framesDroppedRebooting << "; garbage bytes "
      << s.garbageBytes << "\n"
      << "  frames out: " << s.framesOut << " (" << s.bytesOut << " bytes); replies withheld " << s.repliesWithheld
      << "\n"
      << "  requests refused: " << s.refusals << "; reboots: " << s.reboots << "\n"
      << "  flash: " << s.erases << " blocks erased, " << s.flashBytesWritten << " bytes written, " << s.flashBytesWrong
      << " came out wrong (written over flash not erased)\n"
      << "  checksums: " << s.sectionsOk << " sections matched, " << s.sectionsBadChecksum << " did not, "
      << s.sectionsIncomplete << " ended incomplete\n"
      << "  protocol violations: " << s.protocolViolations << "\n";
  if (m_config.noise) out << "  noise: " << s.noiseMessages << " messages sent\n";
  if (m_rebooting)
    out << "  now: rebooting\n";
  else if (m_mode == EMode::kOS)
    out << "  now: OS " << FormatVersion(GetRunningVersion(), GetRunningBuild()) << " runs\n";
  else
    out << "  now: update mode runs\n";
  // Read afresh, so this line can differ from the running version above, for instance after the
  // flash was rewritten without a restart.
  const SOSCheck os = CheckOS();
  out << "  OS in flash: "
      << (os.valid ? FormatVersion(os.version, os.build) + " (" + os.how + ")" : "none (" + os.how + ")") << "\n";
  if (!m_config.expectImage.IsEmpty())
    out << "  flashed OS against " << m_config.expectImagePath << ": " << CompareWithImage(m_config.expectImage).text
        << "\n";
  return out.str();
}

std::string CSimCore::FormatVersion(uint16_t version, uint16_t build) {
  char text[40];
  // The version holds hundredths: 123 prints as v1.23, and 11 as v0.11.
  std::snprintf(text, sizeof(text), "v%u.%02u build %u", version / 100u, version % 100u, build);
  return text;
}

void CSimCore::Log(const std::string& text) {
  // Set even without a sink, since ReceiveFrame takes it as the sign that a handler dealt with the
  // frame.
  m_logged = true;
  if (!m_logSink) return;
  char stamp[24];
  // Seconds since the start, by the frame's arrival and not the present clock: 1234000
  // microseconds print as 1.234.
  std::snprintf(stamp, sizeof(stamp), "[%9.3f] ", static_cast<double>(m_arrivalUs - m_startUs) / 1e6);
  m_logSink(stamp + text);
}

}  // namespace Sim
