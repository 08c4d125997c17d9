/*
 * Turns what the file system and an open result say into facts and advice for the user. One path
 * climbs the sysfs tree from a sound card to the USB device that carries it; the other sorts a
 * failed open into absent or denied and words the reason and the remedy. Nothing is kept between
 * calls, and a missing path gives empty strings rather than an error.
 */
#include "platform/midi/alsa/alsa_system.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace Platform::Midi::Detail {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string AccessFix(const std::string& devicePath) {
  struct stat st {};
  // Group 0 is excluded, so the advice is never to join root's own group.
  if (stat(devicePath.c_str(), &st) == 0 && st.st_gid != 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP)) {
    const struct group* owner = getgrgid(st.st_gid);
    // A group id without an entry in the group database is shown as its number.
    const std::string name = owner ? owner->gr_name : std::to_string(st.st_gid);
    return "Add your user to the group '" + name + "' and log in again";
  }
  // Without udev the device stays root's alone (udev gives it to the group 'audio').
  return "Only root may open it on this system: install udev, which gives it to the group 'audio', then add "
         "your user to that group and log in again";
}

}  // namespace

SCardFacts ReadCardFacts(const std::string& sysfsRoot, int card) {
  SCardFacts facts;
  if (card < 0) return facts;
  const std::string root = RealPath(sysfsRoot);
  // Symbolic links are resolved first, so that cutting the path at its last slash leads to the
  // real parent device.
  std::string dir = RealPath(sysfsRoot + "/class/sound/card" + std::to_string(card) + "/device");
  if (root.empty() || dir.empty()) return facts;
  // The card's device is a USB interface ("1-2:1.0"); the USB device is the first folder above
  // it that carries a bus number.
  while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) {
    // The interface folder "1-2:1.0" lacks these files, so the walk goes up to "1-2", which
    // becomes the socket. A device without a serial file still gets its socket, with an empty
    // serial.
    if (Exists(dir + "/busnum") && Exists(dir + "/devpath")) {
      facts.socket = dir.substr(dir.rfind('/') + 1);
      facts.serial = FirstLine(dir + "/serial");
      return facts;
    }
    dir.resize(dir.rfind('/'));
  }
  return facts;
}

SReach SequencerReach(int openResult, const std::string& devicePath) {
  SReach reach;
  if (openResult >= 0) {
    reach.state = SReach::EState::kPresent;
    return reach;
  }
  const int error = -openResult;
  const bool exists = Exists(devicePath);
  // A missing device file counts as absent whatever the error was, even a refusal of permission.
  if (error == ENOENT || error == ENODEV || error == ENXIO || !exists) {
    reach.state = SReach::EState::kAbsent;
    reach.why = "there is no ALSA sequencer (" + devicePath + (exists ? " has no driver)" : " does not exist)");
    reach.fix = "Load the sequencer with 'sudo modprobe snd-seq'";
    return reach;
  }
  reach.state = SReach::EState::kDenied;
  if (error == EACCES || error == EPERM) {
    reach.why = devicePath + " cannot be opened (permission denied)";
    reach.fix = AccessFix(devicePath);
  } else {
    std::string reason = std::strerror(error);
    // The reason stands inside a sentence, so "Device or resource busy" becomes "device or
    // resource busy".
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    reach.why = devicePath + " cannot be opened (" + reason + ")";
  }
  return reach;
}

}  // namespace Platform::Midi::Detail
