#pragma once
// The port selection: loads the last MIDI device choice from the user's settings, offers it in
// the modal "MIDI Interfaces" dialog, and on OK creates the MIDI stream from the new choice and
// saves that choice. One instance for the whole process.
//
// GUI thread only; SelectPorts runs a nested event loop while the dialog is open.

#include <memory>

#include <wx/event.h>

#include "hesk/midi/stream.h"

class CMIDISetup {
public:
  static constexpr int kDialogWidth = 400;
  static constexpr int kDialogHeight = 200;

  static CMIDISetup& GetInstance();

  // Shows the dialog over the application's top window. Returns the new stream, owned by the
  // caller, whose events go to target under eventId; none when the user cancels (nothing is
  // saved then) or the stream cannot be created. A device that is missing, "<Disabled>" or
  // refuses to open still gives a stream with that side closed.
  std::unique_ptr<Hesk::MIDI::CStream> SelectPorts(wxEvtHandler* target, int eventId);

  CMIDISetup(const CMIDISetup&) = delete;
  CMIDISetup& operator=(const CMIDISetup&) = delete;

private:
  CMIDISetup() = default;
};
