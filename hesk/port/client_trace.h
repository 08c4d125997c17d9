#pragma once
// The verbose trace of a protocol client (update engine, transfer client, display client):
// every change of its numbered state, "<client>: state <from> -> <to>", and every text it
// shows, "<client>: <text>". Nothing is formatted unless verbose logging is on.

#include <cstdint>

#include <wx/log.h>
#include <wx/string.h>

namespace Hesk::Port {

// Sets state to next, tracing the change.
inline void SetTracedState(const char* client, int32_t& state, int32_t next) {
  if (wxLog::GetVerbose() && next != state) {
    wxLogVerbose("%s: state %d -> %d", client, state, next);
  }
  state = next;
}

inline void TraceText(const char* client, const wxString& text) {
  if (wxLog::GetVerbose()) {
    wxLogVerbose("%s: %s", client, text);
  }
}

}  // namespace Hesk::Port
