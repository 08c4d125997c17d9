/*
 * Turns the simulator's command line into a CSimConfig and produces the help text and manual page
 * from the same option table. Each row of that table carries a setter that parses one value and
 * writes it into the config, or explains in an error text why it refuses. ParseSimOptions wraps
 * those setters so that their errors name the option, runs the scan, and then checks the rules
 * that span several options, which cannot be judged until all values are in. The small parsers at
 * the top leave their output untouched when they fail, so a refused value does not disturb a
 * default.
 */
#include "sim/sim_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "cmdline/command_line.h"

namespace Sim {

namespace {

using SOption = CommandLine::SOption<CSimConfig>;
using Setter = SOption::Setter;

// Base 0 lets strtoull read the prefix: "0x8000" is 32768, "32768" is the same number, and a
// leading 0 means octal, so "010" is 8. The empty text is refused up front because strtoull would
// return 0 with nothing left over, which looks like success. A minus sign is refused because
// strtoull accepts it and returns the negated value as an unsigned number.
bool ParseU32(const std::string& text, uint32_t& out) {
  if (text.empty() || text[0] == '-') return false;
  // strtoull sets errno on overflow but does not clear it on success, so a stale value from an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // Text after the number ends up at *end, so "12x" and "0x" fail here. The parse is done in 64
  // bits so that 4294967296 is seen as too large instead of wrapping to 0.
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// A version in hundredths ("107") or as the tool shows it ("1.07").
bool ParseVersion(const std::string& text, uint16_t& out) {
  const size_t dot = text.find('.');
  uint32_t v = 0;
  if (dot == std::string::npos) {
    if (!ParseU32(text, v) || v > 0xFFFF) return false;
  } else {
    uint32_t major = 0, minor = 0;
    const std::string fraction = text.substr(dot + 1);
    const std::string whole = text.substr(0, dot);
    // Exactly two decimals are required, since "1.7" could be read as 1.07 or 1.70. At most three
    // digits before the dot keep the arithmetic below small: 999.99 gives 99999, which the range
    // check then refuses.
    if (fraction.size() != 2 || whole.empty() || whole.size() > 3) return false;
    // This has to come before std::stoul, which throws on text without digits and would accept a
    // sign or leading blanks.
    for (char ch : whole + fraction)
      if (ch < '0' || ch > '9') return false;
    // std::stoul reads decimal here, so the "08" of "1.08" is 8, where ParseU32 would take the
    // leading 0 for octal and fail. "1.08" becomes 1 * 100 + 8 = 108; the largest version accepted
    // is "655.35", 65535.
    major = static_cast<uint32_t>(std::stoul(whole));
    minor = static_cast<uint32_t>(std::stoul(fraction));
    v = major * 100 + minor;
    if (v > 0xFFFF) return false;
  }
  out = static_cast<uint16_t>(v);
  return true;
}

// Parses in 32 bits first so that 65536 is refused and not cut down to 0.
bool ParseU16(const std::string& text, uint16_t& out) {
  uint32_t v = 0;
  if (!ParseU32(text, v) || v > 0xFFFF) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

// Keeps empty pieces, so callers can refuse them: "1,,2" gives "1", "" and "2". An empty text
// gives no pieces at all, not one empty piece.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // std::getline yields no piece after a final separator. Adding it here makes "erase:" two
  // pieces, so ParseFault refuses the missing number instead of taking the text for plain "erase".
  if (!text.empty() && text.back() == sep) parts.push_back("");
  return parts;
}

// KIND[:N] or, for kNak, KIND[:N[:STATUS]]; N is a number from 1 or "all" (also 0).
bool ParseFault(const std::string& value, EFaultAction action, CSimConfig& c, std::string& error) {
  const std::vector<std::string> parts = Split(value, ':');
  // Only kNak has a status to choose, so a third piece is an error for the other actions, and the
  // status branch below is reached for kNak alone.
  const size_t maxParts = action == EFaultAction::kNak ? 3 : 2;
  if (parts.empty() || parts.size() > maxParts) {
    error = "expected KIND[:N" + std::string(action == EFaultAction::kNak ? "[:STATUS]]" : "]");
    return false;
  }
  // Pieces that are left out keep the rule's defaults: "erase" strikes the first erase request,
  // "erase:3" the third, and "erase:all" or "erase:0" sets nth to 0, which strikes each of them.
  SFaultRule rule;
  rule.action = action;
  if (!ParseRequestKind(parts[0].c_str(), rule.kind)) {
    error = "unknown request kind '" + parts[0] + "'";
    return false;
  }
  // Refused at parsing because such a rule could never show an effect, and a test relying on it
  // would seem to pass.
  if (!HasReply(rule.kind)) {
    error = "'" + parts[0] + "' gets no reply to strike";
    return false;
  }
  if (action == EFaultAction::kNak && !HasStatus(rule.kind)) {
    error = "the reply to '" + parts[0] + "' carries no status";
    return false;
  }
  if (parts.size() >= 2) {
    if (parts[1] == "all") {
      rule.nth = 0;
    } else if (!ParseU32(parts[1], rule.nth)) {
      error = "'" + parts[1] + "' is not a request number (1, 2, ... or all)";
      return false;
    }
  }
  if (parts.size() == 3) {
    // Zero is the status of a good reply, so a kNak rule carrying it would not be a fault.
    if (!ParseU16(parts[2], rule.status) || rule.status == 0) {
      error = "'" + parts[2] + "' is not a non-zero status";
      return false;
    }
    // The display's and the serial number's statuses travel as plain bytes below 0x80.
    const bool plain = rule.kind == ERequestKind::kUiInfo || rule.kind == ERequestKind::kUiBegin ||
                       rule.kind == ERequestKind::kUiEnd || rule.kind == ERequestKind::kSetSerial;
    // The check is needed only when a status was given, as the default of 1 lies within the limit.
    if (plain && rule.status > 0x7F) {
      error = "the reply to '" + parts[0] + "' carries a status from 1 to 127";
      return false;
    }
  }
  // Rules add up in the order given, so repeating an option or combining several strikes several
  // requests in one run.
  c.faults.push_back(rule);
  return true;
}

// The list given replaces the default one and is not added to it. It is built in a local vector
// and assigned at the end, so a bad item late in the list leaves the config as it was.
// "0,2,16;1,2,3" gives two elements, while a trailing ';' leaves an empty item that is refused.
bool ParseElements(const std::string& value, CSimConfig& c, std::string& error) {
  std::vector<SDisplayElement> elements;
  if (value != "none") {
    for (const std::string& item : Split(value, ';')) {
      const std::vector<std::string> bytes = Split(item, ',');
      uint32_t v[3] = {0, 0, 0};
      if (bytes.size() != 3 || !ParseU32(bytes[0], v[0]) || !ParseU32(bytes[1], v[1]) || !ParseU32(bytes[2], v[2]) ||
          v[0] > 0x7F || v[1] > 0x7F || v[2] > 0x7F) {
        error = "expected FIRST,SECOND,THIRD[;...] with values 0..127, or none";
        return false;
      }
      elements.push_back({static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])});
    }
    if (elements.size() > 8) {
      error = "at most 8 display elements";
      return false;
    }
  }
  c.displayElements = elements;
  return true;
}

// Makes the setter for a numeric field of type T. The value is cast to T after the check against
// max, so max must fit the field: without the 0xFFFF given for a uint16_t field, 65536 would be
// stored as 0. Zero passes here; where it makes no sense, Validate has to refuse it.
template <typename T>
Setter Number(T CSimConfig::*field, uint32_t max = 0xFFFFFFFFu) {
  return [field, max](const std::string& v, CSimConfig& c, std::string& error) {
    uint32_t n = 0;
    if (!ParseU32(v, n) || n > max) {
      error = "'" + v + "' is not a number from 0 to " + std::to_string(max);
      return false;
    }
    c.*field = static_cast<T>(n);
    return true;
  };
}

// ParseVersion can write straight into the field because it assigns only once the whole text has
// been accepted.
Setter Version(uint16_t CSimConfig::*field) {
  return [field](const std::string& v, CSimConfig& c, std::string& error) {
    if (!ParseVersion(v, c.*field)) {
      error = "'" + v + "' is not a version (hundredths such as 108, or 1.08)";
      return false;
    }
    return true;
  };
}

Setter Switch(bool CSimConfig::*field) { return CommandLine::Switch(field); }

// Binds the action that the option's name stands for; the kind, count and status come from its
// value. The five fault options thereby share ParseFault.
Setter Fault(EFaultAction action) {
  return [action](const std::string& v, CSimConfig& c, std::string& error) { return ParseFault(v, action, c, error); };
}

// Shared by --help and the manual page.
constexpr const char* kValuesText = "Values: --opt VALUE or --opt=VALUE; numbers may be hex (0x8000).";
constexpr const char* kExitStatusText =
    "0, or 1 when the MIDI ports cannot be opened (or do not close within 5 s\n"
    "of the stop), 2 for a usage error, 3 when --expect-image was given and the flash does\n"
    "not hold that image.";

// The single table behind parsing, --help and the manual page, built on the first call. Only the
// first row of a group carries the group's heading; the rows after it have nullptr there. The
// defaults in parentheses are plain text, so a default changed in CSimConfig must be changed here
// too. The row without a setter is how ParseSimOptions recognises --help.
const std::vector<SOption>& Options() {
  static const std::vector<SOption> options = {
      {"The instrument", "--start-mode", "os|update", "what runs at start (os)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         if (v == "os")
           c.startMode = EMode::kOS;
         else if (v == "update")
           c.startMode = EMode::kUpdate;
         else {
           e = "expected os or update";
           return false;
         }
         return true;
       }},
      {nullptr, "--os-version", "V", "version of the OS in flash at start, 107 or 1.07 (1.07)",
       Version(&CSimConfig::osVersion)},
      {nullptr, "--os-build", "N", "build of the OS in flash at start (170)", Number(&CSimConfig::osBuild, 0xFFFF)},
      {nullptr, "--boot-version", "V", "version of the boot code (1.00)", Version(&CSimConfig::bootVersion)},
      {nullptr, "--boot-build", "N", "build of the boot code (10)", Number(&CSimConfig::bootBuild, 0xFFFF)},
      {nullptr, "--os-address", "ADDR", "where the boot code looks for the OS until an update writes one (0x8000)",
       Number(&CSimConfig::osAddress)},
      {nullptr, "--flash-size", "BYTES", "flash size (262144)", Number(&CSimConfig::flashSize)},
      {nullptr, "--erase-unit", "BYTES", "flash erase unit reported in the memory information (16384; 0 is a fault)",
       Number(&CSimConfig::eraseUnit)},
      {nullptr, "--reboot-delay", "MS", "silence after a reboot request before the new mode answers (300)",
       Number(&CSimConfig::rebootDelayMs)},
      {nullptr, "--erase-time", "MS", "time to erase one flash block before its acknowledgement (250)",
       Number(&CSimConfig::eraseTimeMs, 60000)},
      {nullptr, "--display-elements", "LIST", "display elements FIRST,SECOND,THIRD[;...] or none (0,2,16)",
       [](const std::string& v, CSimConfig& c, std::string& e) { return ParseElements(v, c, e); }},
      {nullptr, "--display-version", "N", "version in which the display protocol is offered; 0: not offered (1)",
       Number(&CSimConfig::displayVersion, 0x7F)},
      {nullptr, "--install-image", "FILE", "start with this OS image's sections in flash instead of the default OS",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         // The file is read during parsing, so an unreadable image ends as a usage error, and
         // Validate can compare its sections with the flash size.
         c.installImagePath = v;
         return c.installImage.Load(v, e);
       }},
      {nullptr, "--image-version", "V", "an OS written without a descriptor boots as this version (with --image-build)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         uint16_t n = 0;
         if (!ParseVersion(v, n)) {
           e = "'" + v + "' is not a version";
           return false;
         }
         // The field is an int, so the parsed range 0 to 65535 never meets the -1 that means not
         // declared. Version 0 therefore counts as declared.
         c.declaredVersion = n;
         return true;
       }},
      {nullptr, "--image-build", "N", "an OS written without a descriptor boots as this build (with --image-version)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         uint16_t n = 0;
         if (!ParseU16(v, n)) {
           e = "'" + v + "' is not a build number";
           return false;
         }
         c.declaredBuild = n;
         return true;
       }},

      {"The link", "--link", "instant|din", "instant, or a 31,250-baud DIN link: 320 us per byte each way (instant)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         if (v == "instant")
           c.link = ELink::kInstant;
         else if (v == "din")
           c.link = ELink::kDin;
         else {
           e = "expected instant or din";
           return false;
         }
         return true;
       }},
      {nullptr, "--processing-delay-us", "US", "time to handle each request before its reply starts (0)",
       Number(&CSimConfig::processingDelayUs)},
      {nullptr, "--noise", nullptr,
       "send timing clock, active sensing, drum notes and other makers' System Exclusive all along",
       Switch(&CSimConfig::noise)},

      {"Faults (KIND: version-spec version protocol set-serial it-info erase xfr-begin xfr-data xfr-end it-reset "
       "ui-info ui-begin ui-end; N: 1 for the first request of that kind, or all)",
       "--no-reply", "KIND[:N]", "carry out the Nth such request but send no reply", Fault(EFaultAction::kNoReply)},
      {nullptr, "--nak", "KIND[:N[:STATUS]]", "answer the Nth such request with STATUS (1) instead of 0",
       Fault(EFaultAction::kNak)},
      {nullptr, "--bad-checksum", "KIND[:N]", "send the reply to the Nth such request with a wrong checksum",
       Fault(EFaultAction::kBadChecksum)},
      {nullptr, "--bad-maker", "KIND[:N]", "send the reply to the Nth such request with a wrong manufacturer byte",
       Fault(EFaultAction::kBadMaker)},
      {nullptr, "--wrong-reply", "KIND[:N]", "answer the Nth such request with another reply of its protocol",
       Fault(EFaultAction::kWrongReply)},
      {nullptr, "--ignore-reboot", nullptr, "a reboot into update mode comes back in the OS",
       Switch(&CSimConfig::ignoreReboot)},
      {nullptr, "--stay-in-update-mode", nullptr, "a reboot into the OS comes back in update mode",
       Switch(&CSimConfig::stayInUpdateMode)},
      {nullptr, "--hang-after-reboot", "update|os|any", "never answer again after that kind of reboot request",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         if (v == "update")
           c.hang = EHang::kUpdate;
         else if (v == "os")
           c.hang = EHang::kOS;
         else if (v == "any")
           c.hang = EHang::kAny;
         else {
           e = "expected update, os or any";
           return false;
         }
         return true;
       }},
      {nullptr, "--no-it", nullptr, "do not offer the image transfer protocol",
       [](const std::string&, CSimConfig& c, std::string&) {
         // The field is true by default and the option turns it off, hence a setter of its own
         // that ignores the value.
         c.offerImageTransfer = false;
         return true;
       }},
      {nullptr, "--display-silent", nullptr, "leave every display request unanswered",
       Switch(&CSimConfig::displaySilent)},
      {nullptr, "--info-no-region", nullptr, "the memory information's block 0 holds no region",
       Switch(&CSimConfig::infoNoRegion)},
      {nullptr, "--report-os", "V:BUILD", "the OS reports this version and build whatever its flash holds",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         // Both halves are parsed into locals first, so the version is never set without its
         // build. "1.08:176" and "108:176" both give version 108 and build 176.
         const std::vector<std::string> parts = Split(v, ':');
         uint16_t version = 0, build = 0;
         if (parts.size() != 2 || !ParseVersion(parts[0], version) || !ParseU16(parts[1], build)) {
           e = "expected VERSION:BUILD such as 108:176";
           return false;
         }
         c.reportVersion = version;
         c.reportBuild = build;
         return true;
       }},

      {"The executable", "--api", "alsa|jack", "MIDI back end (ALSA when /dev/snd/seq opens, else JACK)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         // EMidiApi::kAuto has no word of its own: it stays in force only when the option is not
         // given.
         if (v == "alsa")
           c.api = EMidiApi::kAlsa;
         else if (v == "jack")
           c.api = EMidiApi::kJack;
         else {
           e = "expected alsa or jack";
           return false;
         }
         return true;
       }},
      {nullptr, "--port-name", "NAME", "name of its MIDI ports (Trelm Drum)",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         if (v.empty()) {
           e = "the port name is empty";
           return false;
         }
         c.portName = v;
         return true;
       }},
      {nullptr, "--attach", "PORT",
       "sit behind the existing port PORT, as behind a USB MIDI interface (its gadget side f_midi), "
       "instead of opening ports of its own",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         if (v.empty()) {
           e = "the port name is empty";
           return false;
         }
         c.attachTo = v;
         return true;
       }},
      {nullptr, "--expect-image", "FILE", "at the end, compare the flash with this image's sections byte for byte",
       [](const std::string& v, CSimConfig& c, std::string& e) {
         // Loading the image now reports a wrong file name at once, not after a whole update has
         // run.
         c.expectImagePath = v;
         return c.expectImage.Load(v, e);
       }},
      {nullptr, "--exit-after-update", nullptr, "end once the version query after an update's restart is answered",
       Switch(&CSimConfig::exitAfterUpdate)},
      {nullptr, "--quiet", nullptr, "log nothing but the summary", Switch(&CSimConfig::quiet)},
      {nullptr, "--help", nullptr, "show this text", nullptr},
  };
  return options;
}

// Runs after all options are in, so their order on the command line does not matter:
// --install-image may come before the --flash-size that makes room for it.
bool Validate(const CSimConfig& c, std::string& error) {
  // Checked before the OS address, because with a size of 0 every address would lie outside and
  // the message would blame the wrong option.
  if (c.flashSize == 0) {
    error = "--flash-size must not be 0";
    return false;
  }
  if (c.osAddress >= c.flashSize) {
    error = "--os-address lies outside the flash";
    return false;
  }
  // Both fields are -1 until given, so the two comparisons differ exactly when one option came
  // without the other.
  if ((c.declaredVersion < 0) != (c.declaredBuild < 0)) {
    error = "--image-version and --image-build go together";
    return false;
  }
  for (const CSimImage::SSection& s : c.installImage.GetSections()) {
    // The sum is taken in 64 bits: in 32 bits an address of 0xFFFFFFF0 with a size of 0x20 would
    // wrap to 0x10 and pass. A section that ends exactly at the end of the flash is accepted.
    if (uint64_t{s.address} + s.size > c.flashSize) {
      error = "--install-image: a section lies outside the flash";
      return false;
    }
  }
  return true;
}

}  // namespace

// argc must be at least 1, as argv[0] is skipped. A scan error comes first, then --help, then
// stray words, then Validate, so --help still works beside settings that contradict each other.
// When Validate refuses, config already holds the parsed values, so the caller must not go on with
// it.
EParseResult ParseSimOptions(int argc, const char* const* argv, CSimConfig& config, std::string& error) {
  // The setters say why a value is refused; the user reads it after the option's name.
  static const std::vector<SOption> options = [] {
    // Works on a copy, which leaves the table used for the help texts unwrapped. The wrappers
    // receive the config as an argument and hold none, so this one static list serves repeated
    // calls with different configs.
    std::vector<SOption> named = Options();
    for (SOption& o : named) {
      // A row without a setter must stay that way: wrapping it would give it one, and --help would
      // no longer be reported in `asked`.
      if (!o.set) continue;
      // Name and setter are captured by value, since `o` is only a loop reference. A refused
      // --os-build then reads "--os-build: 'x' is not a number from 0 to 65535".
      o.set = [name = CommandLine::LongName(o.names), set = o.set](const std::string& v, CSimConfig& c,
                                                                   std::string& e) {
        if (set(v, c, e)) return true;
        e = name + ": " + e;
        return false;
      };
    }
    return named;
  }();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<size_t> asked;  // the rows without a setter: --help
  const CommandLine::SScan scan = CommandLine::Parse(options, args, config, &asked);
  if (!scan.ok) {
    error = scan.error;
    return EParseResult::kError;
  }
  if (!asked.empty()) return EParseResult::kHelp;
  if (!scan.words.empty()) {
    error = "unexpected argument '" + scan.words.front() + "'";
    return EParseResult::kError;
  }
  return Validate(config, error) ? EParseResult::kOk : EParseResult::kError;
}

// Uses the plain Options() table, since the help needs the rows' texts and not the setters that
// name their option.
std::string SimUsage(const std::string& program) {
  std::ostringstream out;
  out << "Usage: " << program << " [OPTION]...\n"
      << "A Trelm Drum in software: answers the OS update tool over MIDI System Exclusive.\n"
      << kValuesText << "\n\n"
      << CommandLine::OptionsHelp(Options(), 34) << "\nExit status: " << kExitStatusText << "\n";
  return out.str();
}

// Changes only its own copy of the template. An option added to the table reaches the page through
// @OPTIONS@ without an edit to the template.
std::string SimManPage(const std::string& pageTemplate) {
  std::string page = pageTemplate;
  CommandLine::ReplaceMark(page, "@VALUES@", CommandLine::ManSentence(kValuesText) + "\n");
  CommandLine::ReplaceMark(page, "@OPTIONS@", CommandLine::OptionsManPage(Options(), true));
  CommandLine::ReplaceMark(page, "@EXIT_STATUS@", CommandLine::ManSentence(kExitStatusText) + "\n");
  return page;
}

}  // namespace Sim
