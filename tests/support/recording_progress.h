#pragma once
// The window's status interface as a recorder: the status line (ShowError and ShowStatus write
// the same line), every text in order, every gauge value, the OS text and the button.

#include <string>
#include <vector>

#include <wx/string.h>

#include "transfer/progress.h"

class CRecordingProgress : public IProgress {
public:
  void SetProgress(int percent) override {
    gauge.push_back(percent);
    log.push_back("g:" + std::to_string(percent));
  }
  void ShowError(const wxString& text) override {
    status = text.ToStdString();
    texts.push_back(status);
    log.push_back("t:" + status);
  }
  void ShowStatus(const wxString& text) override {
    status = text.ToStdString();
    texts.push_back(status);
    log.push_back("t:" + status);
  }
  void ShowOSText(const wxString& text) override { osText = text.ToStdString(); }
  void EnableUpdate(bool enable) override { enabled.push_back(enable); }

  bool Saw(const std::string& text) const {
    for (const std::string& t : texts) {
      if (t == text) {
        return true;
      }
    }
    return false;
  }

  // The last gauge value set before the n-th (1-based) occurrence of the text; -1 if none.
  int GaugeBefore(const std::string& text, int n) const {
    int last = -1;
    for (const std::string& e : log) {
      if (e.rfind("g:", 0) == 0) {
        last = std::stoi(e.substr(2));
      } else if (e == "t:" + text && --n == 0) {
        return last;
      }
    }
    return -1;
  }

  std::string status;
  std::vector<std::string> texts;
  std::vector<int> gauge;
  // Texts ("t:...") and gauge values ("g:...") in the order they came.
  std::vector<std::string> log;
  std::string osText;
  std::vector<bool> enabled;
};
