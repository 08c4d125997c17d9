#pragma once
// Every setting and fault of the simulated instrument, and the command-line parser that the
// executable and the tests share. The defaults give a healthy instrument running an older OS.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/request_kind.h"
#include "sim/sim_image.h"

namespace Sim {

// What runs, as CRpyVersion's `running` tells it.
enum class EMode : int { kOS = 0, kUpdate = 4 };

enum class EFaultAction {
  kNoReply,      // the request is carried out, its reply is lost
  kNak,          // the reply carries a non-zero status
  kBadChecksum,  // the reply's checksum byte is wrong
  kBadMaker,     // the reply's manufacturer byte is not 0x7D
  kWrongReply,   // another reply of the same protocol is sent in its place
};

// One fault option: `action` strikes the `nth` request of `kind` counted from the start
// (1 is the first); nth 0 strikes every request of that kind.
struct SFaultRule {
  EFaultAction action = EFaultAction::kNoReply;
  ERequestKind kind = ERequestKind::kVersion;
  uint32_t nth = 1;
  uint16_t status = 1;  // kNak only
};

enum class EHang { kNever, kUpdate, kOS, kAny };  // never comes back after that kind of reboot
enum class ELink { kInstant, kDin };              // kDin: 31,250 baud, 320 us per byte each way
enum class EMidiApi { kAuto, kAlsa, kJack };

struct SDisplayElement {
  uint8_t first = 0;
  uint8_t second = 0;
  uint8_t third = 0;
};

struct CSimConfig {
  // The instrument.
  EMode startMode = EMode::kOS;
  uint16_t osVersion = 107;  // the OS its flash holds at start, in hundredths
  uint16_t osBuild = 170;
  uint16_t bootVersion = 100;
  uint16_t bootBuild = 10;
  uint32_t osAddress = 0x8000;  // where the boot code looks for the OS until an update writes one
  uint32_t flashSize = 256 * 1024;
  uint32_t eraseUnit = 16384;
  uint32_t rebootDelayMs = 300;
  // Time to erase one block before its acknowledgement: the typical erase time of a 16 KiB
  // sector of a microcontroller's internal NOR flash (data sheets give 250 ms typical, up to
  // twice that at worst). Seven blocks of the sample image take 1.75 s.
  uint32_t eraseTimeMs = 250;
  std::vector<SDisplayElement> displayElements = {{0, 2, 16}};
  int displayVersion = 1;  // the display protocol's version it offers; 0: not offered
  bool offerImageTransfer = true;
  // An OS section without a descriptor counts as this version and build once it was written
  // completely with a matching checksum (-1: not declared).
  int declaredVersion = -1;
  int declaredBuild = -1;
  std::string installImagePath;  // the image its flash holds at start instead of the default OS
  CSimImage installImage;

  // The link.
  ELink link = ELink::kInstant;
  uint32_t processingDelayUs = 0;  // per request, before its reply starts
  // Timing clock, active sensing, drum notes and other makers' System Exclusive on the
  // output all along, between the replies, as an instrument played from a sequencer sends.
  bool noise = false;

  // Faults.
  std::vector<SFaultRule> faults;
  bool ignoreReboot = false;      // a reboot into update mode comes back in the OS
  bool stayInUpdateMode = false;  // a reboot into the OS comes back in update mode
  EHang hang = EHang::kNever;
  bool displaySilent = false;  // display requests get no reply
  bool infoNoRegion = false;   // the memory information's block 0 holds no region
  int reportVersion = -1;      // reported by its OS whatever the flash holds (-1: the flash's)
  int reportBuild = -1;

  // The front ends.
  EMidiApi api = EMidiApi::kAuto;
  std::string portName = "Trelm Drum";
  std::string attachTo;  // an existing port to sit behind instead of ports of its own
  std::string expectImagePath;
  CSimImage expectImage;
  bool exitAfterUpdate = false;
  bool quiet = false;
};

enum class EParseResult { kOk, kHelp, kError };

// Parses the options after argv[0] into config (which keeps its values for options not
// given), reading the image files they name. kError comes with a one-line text.
EParseResult ParseSimOptions(int argc, const char* const* argv, CSimConfig& config, std::string& error);

// The --help text.
std::string SimUsage(const std::string& program);

// The manual page: pageTemplate with its marks @VALUES@, @OPTIONS@ and @EXIT_STATUS@ replaced
// by the same texts and options as --help, in roff.
std::string SimManPage(const std::string& pageTemplate);

}  // namespace Sim
