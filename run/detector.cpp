/*
 * Steps a search through one-shot timer waits, keeping its place in m_phase between them. Start
 * opens the inputs and asks the first output; while a wait runs, the input probes' callbacks put
 * replies into m_window and returned queries into m_loops. OnTimer ends the wait, uses what was
 * heard and starts the next step: first the outputs one by one, then a silent wait and a second
 * query for each output that had replies. Finish closes the ports and hands m_found to the caller.
 */
#include "run/detector.h"

#include "hesk/midi/device_list.h"

#include <algorithm>

#include "engine/update_engine.h"
#include "hesk/midi/midi_settings.h"
#include "quor/port/msg_buffer.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "run/port.h"
#include "run/product.h"

namespace Ctrl = Quor::Protocol::Ctrl;

namespace {

// A control protocol client that only asks for the version and hears version replies.
class CVersionProbe : public Ctrl::CCtrlBase {
public:
  CVersionProbe(CPort* port, std::function<void(const Ctrl::CRpyVersion&)> onReply,
                std::function<void()> onQuery = nullptr)
      : CCtrlBase(port), m_port(port), m_onReply(std::move(onReply)), m_onQuery(std::move(onQuery)) {
    m_port->RegisterProtocol(this);
  }
  ~CVersionProbe() override { m_port->UnregisterProtocol(this); }

  void AskVersion() {
    Ctrl::CQryVersion query(this);
    // The capacity is given in bits: 128 bytes make 1024.
    Quor::Port::CMsgBuffer buffer(m_buffer, sizeof m_buffer * 8);
    if (query.Encode(buffer) != 0) Send(buffer);
  }

  void OnRpyVersion(Ctrl::CRpyVersion& msg) override {
    if (m_onReply) m_onReply(msg);
  }
  // Queries (an echo of this tool's own, say) and the other replies: not asked for here.
  void OnRpyVersionSpec(Ctrl::CRpyVersionSpec&) override {}
  void OnRpyProtocol(Ctrl::CRpyProtocol&) override {}
  void OnReqSetSerial(Ctrl::CReqSetSerial&) override {}
  void OnQryVersionSpec(Ctrl::CQryVersionSpec&) override {}
  void OnReqBoot(Ctrl::CReqBoot&) override {}
  void OnReqReboot(Ctrl::CReqReboot&) override {}
  void OnQryProtocol(Ctrl::CQryProtocol&) override {}
  void OnQryVersion(Ctrl::CQryVersion&) override {
    if (m_onQuery) m_onQuery();
  }
  void OnAckSetSerial(Ctrl::CAckSetSerial&) override {}

private:
  CPort* m_port;
  std::function<void(const Ctrl::CRpyVersion&)> m_onReply;
  std::function<void()> m_onQuery;
  uint8_t m_buffer[128];
};

}  // namespace

// One opened side: its port (which owns the stream) and the probe registered on it.
struct CDetector::SEnd {
  CPort port;
  // Declared after port so that it is destroyed first: its destructor still calls the port to
  // unregister.
  std::unique_ptr<CVersionProbe> probe;
};

wxString DescribeInstrument(const SInstrument& found) {
  // Any value other than kTargetBoot reads as the OS.
  const wxString software = found.running == Quor::Protocol::Ctrl::kTargetBoot ? "update mode" : "OS";
  wxString text =
      wxString::Format("%s on in '%s' / out '%s': %s %s", kProductName, Hesk::MIDI::ShowableDeviceName(found.inName),
                       Hesk::MIDI::ShowableDeviceName(found.outName), software,
                       CUpdateEngine::FormatVersion(found.version, found.build));
  if (found.sharing > 1) text += wxString::Format(" (one of %d instruments that answer on this input)", found.sharing);
  return text;
}

wxString DescribeLoop(const SLoop& loop) {
  return wxString::Format("MIDI in '%s' returns what is sent to '%s': a MIDI loop, not an instrument",
                          Hesk::MIDI::ShowableDeviceName(loop.inName), Hesk::MIDI::ShowableDeviceName(loop.outName));
}

CDetector::CDetector(const wxArrayString& inputs, const wxArrayString& outputs, int waitMs)
    : m_inputNames(inputs), m_outputNames(outputs), m_waitMs(waitMs) {
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, &CDetector::OnTimer, this);
}

CDetector::~CDetector() {
  m_timer.Stop();
  // Probes unregister before their ports go.
  m_output.reset();
  m_inputs.clear();
}

// One search per object: m_nextOutput, m_candidates and m_found are not reset here. With no
// outputs the search ends at once, and done runs before Start returns.
void CDetector::Start(Done done) {
  m_done = std::move(done);
  m_heard.resize(m_outputNames.size());
  for (size_t i = 0; i < m_inputNames.size(); ++i) {
    // On the heap because the probe keeps a pointer to the port, which must not move when m_inputs
    // grows.
    auto end = std::make_unique<SEnd>();
    Hesk::MIDI::CMIDISettings settings;
    settings.inName = m_inputNames[i];
    end->port.AttachStream(Hesk::MIDI::CreateStream(settings, &end->port, -1));
    end->probe = std::make_unique<CVersionProbe>(
        &end->port, [this, i](const Ctrl::CRpyVersion& msg) { OnReply(i, msg.running, msg.version, msg.build); },
        [this, i] { OnOwnQuery(i); });
    m_inputs.push_back(std::move(end));
  }
  AskNext();
}

void CDetector::AskNext() {
  if (m_nextOutput < m_outputNames.size()) {
    Ask(m_nextOutput++, EPhase::kSweep);
    return;
  }
  // The sweep is over: only outputs that had a reply are asked again, so a silent one costs a
  // single wait.
  for (size_t output = 0; output < m_heard.size(); ++output) {
    if (!m_heard[output].empty()) m_candidates.push_back(output);
  }
  SettleBeforeNextCandidate();
}

void CDetector::Ask(size_t output, EPhase phase) {
  m_askedOutput = output;
  m_output = std::make_unique<SEnd>();
  Hesk::MIDI::CMIDISettings settings;
  settings.outName = m_outputNames[output];
  m_output->port.AttachStream(Hesk::MIDI::CreateStream(settings, &m_output->port, -1));
  m_output->probe = std::make_unique<CVersionProbe>(&m_output->port, nullptr);
  m_window.clear();
  m_output->probe->AskVersion();
  Listen(phase);
}

// Callers make this their last step: when the timer fails, Finish and the caller's done have
// already run on return.
bool CDetector::Listen(EPhase phase) {
  m_phase = phase;
  m_asking = true;
  if (m_timer.StartOnce(m_waitMs)) return true;
  // No timer (Wine without a display has no window for it): no wait would ever end.
  m_timerFailed = true;
  Finish();
  return false;
}

void CDetector::SettleBeforeNextCandidate() {
  m_output.reset();
  if (m_nextCandidate >= m_candidates.size()) {
    Finish();
    return;
  }
  // Confirm leaves its replies in the window; uncleared, they would be counted as dropped when the
  // silent wait ends.
  m_window.clear();
  Listen(EPhase::kSettle);
}

// Pairs the replies one to one, so two equal instruments on one input need two equal replies
// again. If the sweep heard A, A, B and the second query brings A, C, one A is kept and m_dropped
// grows by 3: the other A, B and C.
void CDetector::Confirm(size_t output, const std::vector<SReply>& again) {
  std::vector<SReply> left = again;
  std::vector<SReply> kept;
  for (const SReply& first : m_heard[output]) {
    const auto match = std::find_if(left.begin(), left.end(), [&](const SReply& r) { return r.SameAnswer(first); });
    if (match == left.end()) {
      ++m_dropped;
      continue;
    }
    left.erase(match);
    kept.push_back(first);
  }
  m_dropped += left.size();
  for (const SReply& reply : kept) {
    SInstrument found;
    found.inName = m_inputNames[reply.input];
    found.outName = m_outputNames[output];
    found.running = reply.running;
    found.version = reply.version;
    found.build = reply.build;
    // Counted among the confirmed replies to this output only: kept replies on inputs 0, 0 and 2
    // give 2, 2 and 1.
    found.sharing = static_cast<int>(
        std::count_if(kept.begin(), kept.end(), [&](const SReply& r) { return r.input == reply.input; }));
    m_found.push_back(found);
  }
}

// Reached from Start or OnTimer, not from a probe's callback, so no port is destroyed while it is
// delivering a frame. The ports are gone before done runs.
void CDetector::Finish() {
  m_timer.Stop();
  m_asking = false;
  m_output.reset();
  m_inputs.clear();
  if (m_done) m_done(m_found);
}

wxArrayString CDetector::GetSharedInputs() const {
  wxArrayString shared;
  for (const SInstrument& one : m_found) {
    if (one.sharing > 1 && shared.Index(one.inName) == wxNOT_FOUND) shared.Add(one.inName);
  }
  return shared;
}

void CDetector::OnReply(size_t input, int32_t running, uint16_t version, uint16_t build) {
  // Replies outside a wait are ignored and not counted as dropped; those in the silent wait are
  // stored, so that OnTimer can count them.
  if (!m_asking || input >= m_inputNames.size()) return;
  m_window.push_back({input, running, version, build});
}

void CDetector::OnOwnQuery(size_t input) {
  // In the silent wait no output is open and m_askedOutput still names the previous one, so a
  // returned query is not credited to it.
  if (!m_asking || m_phase == EPhase::kSettle || input >= m_inputNames.size()) return;
  const SLoop loop{m_inputNames[input], m_outputNames[m_askedOutput]};
  // An output asked in both the sweep and the confirmation can echo twice; the pair is listed
  // once.
  for (const SLoop& known : m_loops) {
    if (known.inName == loop.inName && known.outName == loop.outName) return;
  }
  m_loops.push_back(loop);
}

void CDetector::OnTimer(wxTimerEvent&) {
  m_asking = false;
  switch (m_phase) {
    case EPhase::kSweep:
      m_heard[m_askedOutput] = std::move(m_window);
      // A moved-from vector has no guaranteed content, so it is emptied explicitly.
      m_window.clear();
      m_output.reset();
      AskNext();
      break;
    case EPhase::kSettle:
      // Whatever came while nothing was asked answers an earlier query, too late.
      m_dropped += m_window.size();
      Ask(m_candidates[m_nextCandidate], EPhase::kConfirm);
      break;
    case EPhase::kConfirm:
      Confirm(m_askedOutput, m_window);
      // Advanced only after the confirmation, since the silent wait before it reads the same
      // index.
      ++m_nextCandidate;
      SettleBeforeNextCandidate();
      break;
  }
}
