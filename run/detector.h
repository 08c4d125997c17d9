#pragma once
// Finds every Trelm Drum that answers: asks for the version on each MIDI output in turn (the
// control protocol's CQryVersion, nothing else) while listening on every MIDI input.
//
// A version reply carries nothing that ties it to its query, so a reply is paired with the
// output asked while it arrived, and that pairing is then checked:
//   sweep    each output is asked once and gets waitMs; the replies heard meanwhile, per input,
//            are that output's candidates;
//   confirm  each output with candidates is asked again on its own, after waitMs in which
//            nothing is asked (replies then are late ones, and dropped); a candidate counts only
//            when the same reply (software, version, build) comes back on the same input again.
// So a reply that comes after its output's wait is dropped and never credited to the next
// output: that output, asked alone, does not bring it again. Several replies to one query on
// one input are several instruments (their outputs merged into that input): each is named,
// with how many share the input. A search takes (outputs + 2 x outputs that answered) x waitMs.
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

struct SInstrument {
  wxString inName;
  wxString outName;
  int32_t running = 0;  // the software that answered: 0 the OS, 4 the update mode
  uint16_t version = 0;
  uint16_t build = 0;
  int sharing = 1;  // the instruments that answer one query on this input, this one included
};

// "Trelm Drum on in 'X' / out 'Y': OS v1.07, build 170" (or "update mode v1.00"); one that
// shares its input adds " (one of 2 instruments that answer on this input)".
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
  // The replies that were not confirmed (late ones among them), once done has run.
  size_t GetDroppedReplies() const { return m_dropped; }
  // The inputs on which several instruments answer one query, once done has run.
  wxArrayString GetSharedInputs() const;

private:
  struct SEnd;
  struct SReply {
    size_t input = 0;
    int32_t running = 0;
    uint16_t version = 0;
    uint16_t build = 0;
    bool SameAnswer(const SReply& other) const {
      return input == other.input && running == other.running && version == other.version && build == other.build;
    }
  };
  enum class EPhase { kSweep, kSettle, kConfirm };

  void AskNext();
  void Ask(size_t output, EPhase phase);
  // Listens for waitMs; false when the system gives no timer (the search then ends).
  bool Listen(EPhase phase);
  void SettleBeforeNextCandidate();
  // Keeps the replies heard in both of the output's windows, counted per input.
  void Confirm(size_t output, const std::vector<SReply>& again);
  void Finish();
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
  EPhase m_phase = EPhase::kSweep;
  std::vector<SReply> m_window;              // the replies heard since the last ask
  std::vector<std::vector<SReply>> m_heard;  // per output, the replies of the sweep
  std::vector<size_t> m_candidates;          // the outputs to confirm, in order
  size_t m_nextCandidate = 0;
  size_t m_dropped = 0;
  std::vector<SInstrument> m_found;
  std::vector<SLoop> m_loops;
  Done m_done;
  wxTimer m_timer;
};
