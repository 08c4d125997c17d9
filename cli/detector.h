#pragma once
// Finds every Trelm Drum that answers: asks for the version on each MIDI output in turn (the
// control protocol's CQryVersion, nothing else) while listening on every MIDI input, and pairs
// each reply with the input it came in on and the output being asked at the time. Each output
// gets waitMs to answer, so a search takes at most outputs x waitMs.
//
// A frame of this maker that reaches another maker's instrument is ignored by it, as the MIDI
// standard requires; a device that echoes what it gets sends back a query, which is no reply:
// that input and the output asked are named as a MIDI loop.
//
// Runs on the thread of the toolkit's event loop; the result comes from a timer event.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

namespace Cli {

struct SInstrument {
  wxString inName;
  wxString outName;
  int32_t running = 0;  // the software that answered: 0 the OS, 4 the update mode
  uint16_t version = 0;
  uint16_t build = 0;
};

// "Trelm Drum on in 'X' / out 'Y': OS v1.07, build 170" (or "update mode v1.00").
wxString DescribeInstrument(const SInstrument& found);

// An input on which the query sent to an output came back as it was.
struct SLoop {
  wxString inName;
  wxString outName;
};

// "MIDI in 'X' returns what is sent to 'Y': a MIDI loop, not an instrument".
wxString DescribeLoop(const SLoop& loop);

class CDetector : public wxEvtHandler {
public:
  using Done = std::function<void(const std::vector<SInstrument>&)>;

  CDetector(const wxArrayString& inputs, const wxArrayString& outputs, int waitMs);
  ~CDetector() override;
  CDetector(const CDetector&) = delete;
  CDetector& operator=(const CDetector&) = delete;

  // Opens every input and asks the first output; done runs once, after the last output's wait,
  // or at once when the system refuses the wait's timer (TimerFailed then tells).
  void Start(Done done);
  bool TimerFailed() const { return m_timerFailed; }
  // Called by an input's listener with a version reply.
  void OnReply(size_t input, int32_t running, uint16_t version, uint16_t build);
  // Called by an input's listener with a version query: this tool's own, come back.
  void OnOwnQuery(size_t input);
  // The loops found, once done has run.
  const std::vector<SLoop>& GetLoops() const { return m_loops; }

private:
  struct SEnd;
  void AskNext();
  void OnTimer(wxTimerEvent& event);

  wxArrayString m_inputNames;
  wxArrayString m_outputNames;
  int m_waitMs;
  std::vector<std::unique_ptr<SEnd>> m_inputs;
  std::unique_ptr<SEnd> m_output;
  size_t m_nextOutput = 0;
  size_t m_askedOutput = 0;
  bool m_timerFailed = false;
  bool m_asking = false;
  std::vector<SInstrument> m_found;
  std::vector<SLoop> m_loops;
  Done m_done;
  wxTimer m_timer;
};

}  // namespace Cli
