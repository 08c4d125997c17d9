/*
 * Appends completion callbacks to a calls vector in arrival order, so a test can check both
 * outcome and number. The flags have opposite senses: true means finished for the transfer client
 * but failed for the display client.
 */
#pragma once
// Recorders of the transfer client's and the display client's completion calls.

#include <cstdint>
#include <vector>

#include "hesk/protocol/ui/ui_finish.h"
#include "transfer/it_finish.h"

class CRecordingITFinish : public IITFinish {
public:
  void ITProtocolFinished(bool finished) override { calls.push_back(finished); }
  void ITCodeSectionStarted(uint32_t) override {}
  std::vector<bool> calls;
};

class CRecordingUIFinish : public Hesk::Protocol::UI::IUIFinish {
public:
  struct SCall {
    char kind;  // 'b' begin, 'e' end, 'i' info
    bool failed;
    int32_t count;
  };
  void OnBeginReceived(bool failed) override { calls.push_back({'b', failed, 0}); }
  void OnEndReceived(bool failed) override { calls.push_back({'e', failed, 0}); }
  void OnInfoRecevied(bool failed, int32_t count, const Hesk::Protocol::UI::CDisplayEntry* e) override {
    calls.push_back({'i', failed, count});
    entries = e;
  }
  std::vector<SCall> calls;
  // Borrowed from the latest info call; the entries themselves are not copied.
  const Hesk::Protocol::UI::CDisplayEntry* entries = nullptr;
};
