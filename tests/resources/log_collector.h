#pragma once
// Collects every message wx would show (warnings and errors), so a test can require that none
// came.

#include <wx/log.h>

#include <string>
#include <vector>

class CLogCollector : public wxLog {
public:
  std::vector<std::string> messages;

protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override {
    if (level <= wxLOG_Warning) messages.push_back(msg.ToStdString());
  }
};
