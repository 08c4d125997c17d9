#pragma once
// The window's status interface: the one way the update engine and the image transfer client
// report texts, progress and the availability of the Update button. Errors and status texts
// share the one status line.
//
// Called on the GUI thread only (replies, timeouts and window events all arrive there).

#include <wx/string.h>

class IProgress {
public:
  virtual void SetProgress(int percent) = 0;  // gauge, 0 to 100
  virtual void ShowError(const wxString& text) = 0;
  virtual void ShowStatus(const wxString& text) = 0;
  virtual void ShowOSText(const wxString& text) = 0;
  virtual void EnableUpdate(bool enable) = 0;

protected:
  ~IProgress() = default;
};
