#pragma once
// Completion interface of the display client, implemented by the image transfer client.
// Every operation is called on the GUI thread, from the display client's reply handling or from
// its timeout; the implementation may call the display client again but must not destroy it.

#include <cstdint>

namespace Hesk::Protocol::UI {

// One display element of the instrument as its information reply describes it: first == 0 is
// an element that can show text; second > 1 sets the flag byte of every progress request.
struct CDisplayEntry {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t third = 0;
};

class IUIFinish {
public:
  // failed: the instrument refused the begin request, or it went unanswered.
  virtual void OnBeginReceived(bool failed) = 0;
  // failed: the instrument refused the end request, or it went unanswered.
  virtual void OnEndReceived(bool failed) = 0;
  // failed: the information query was refused or went unanswered; count is then 0. The
  // entries stay valid as long as the display client lives.
  virtual void OnInfoRecevied(bool failed, int32_t count, const CDisplayEntry* entries) = 0;

protected:
  ~IUIFinish() = default;
};

}  // namespace Hesk::Protocol::UI
