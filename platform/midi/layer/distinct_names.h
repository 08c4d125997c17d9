#pragma once
// Telling apart devices that a back end lists under one name (two USB interfaces of one
// product), and finding the device that a name saved earlier means.
//
// A device alone under its name keeps that name, its plain name. Devices that share a plain name
// (letter case ignored, as the dialog's search ignores it) each get a tag after it, the first of
// these that sets it apart from the others of its name:
//
//   "Trelm Drum MIDI 1 (SN 0042)"    its USB serial number (its last 8 characters): the same in
//                                    every USB socket
//   "Trelm Drum MIDI 1 (USB 1-2)"    its USB socket (bus 1, port 2; "1-2.3" behind a hub)
//   "Trelm Drum MIDI 1 #2"           neither known: its place among them in the system's order
//
// so a name is the same after an unplug and replug, and a serial number keeps it the same in
// another socket. A tagged name still fits the 31 bytes of a capability record: the plain name
// is shortened to make room (by whole characters, ending in "~"), never the tag.
//
// A saved name that no device is listed under exactly (a plain name saved while its device was
// alone, a tagged name saved while there were two, or a raw sequencer port name typed from
// another program's list, "Trelm Drum:Trelm Drum MIDI 1 20:0", or the name an earlier version
// listed the device under) means the one device whose plain (or former) name it has after its
// tag is taken off, unless that device's serial number says it is another one. When several devices remain, the name
// does not say which: nothing is chosen.

#include <cstddef>
#include <string>
#include <vector>

namespace Platform::Midi::Detail {

// What a back end knows of one listed device.
struct SDeviceFacts {
  std::string plainName;   // the name it has when alone, at most 31 bytes
  std::string serial;      // its USB serial number; empty: none known
  std::string socket;      // its USB socket ("1-2.3"); empty: not a USB device, or not known
  std::string formerName;  // the plain name that earlier versions listed it under, if another
};

// The names of one back end's devices, in its order: each unique ignoring letter case.
std::vector<std::string> MakeDistinctNames(const std::vector<SDeviceFacts>& devices);

// A name as the user sees it, with the device's facts.
struct SListedDevice {
  std::string name;
  SDeviceFacts facts;
};

enum class ESavedMatch { kFound, kAmbiguous, kAbsent };

// Which of devices a saved name means when no device is listed under exactly that name (see
// above). found receives the index of the device (kFound) or of every device it could mean
// (kAmbiguous).
ESavedMatch MatchSavedName(const std::vector<SListedDevice>& devices, const std::string& saved,
                           std::vector<size_t>& found);

}  // namespace Platform::Midi::Detail
