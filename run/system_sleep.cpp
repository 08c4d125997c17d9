/*
 * Maps AllowSystemSleep onto Acquire and Release of one inhibitor shared by the whole process,
 * whose IsHeld is the only state consulted here. A refusal by the system is just logged: the
 * caller gets no result, and the update carries on either way.
 */
#include "run/system_sleep.h"

#include <wx/log.h>

#include "platform/sleep/sleep_inhibitor.h"
#include "run/product.h"

namespace {

Platform::CSleepInhibitor& Inhibitor() {
  // Alive until the process ends; its destructor gives back a lock still held then.
  static Platform::CSleepInhibitor inhibitor;
  return inhibitor;
}

}  // namespace

void AllowSystemSleep(bool allow) {
  Platform::CSleepInhibitor& inhibitor = Inhibitor();
  if (allow) {
    // Read before Release, so that a successful call with nothing held logs nothing.
    const bool held = inhibitor.IsHeld();
    if (!inhibitor.Release())
      wxLogVerbose(
          "AllowSystemSleep: the system refused to allow sleep again; it may stay held off until the "
          "tool ends");
    else if (held)
      wxLogVerbose("AllowSystemSleep: system sleep allowed again");
    return;
  }
  if (inhibitor.IsHeld()) return;
  const wxString why = wxString::Format("Installing a new OS into the %s", kProductName);
  if (inhibitor.Acquire(GetApplicationName().utf8_string(), why.utf8_string()))
    wxLogVerbose("AllowSystemSleep: system sleep held off until the update is verified");
  else
    wxLogVerbose(
        "AllowSystemSleep: system sleep could not be held off (the system refused, or logind is "
        "not reachable); the update goes on");
}
