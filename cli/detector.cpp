/*
 * Searches for instruments as a chain of one-shot timer waits. Start opens a listening probe on
 * each input, then AskNext opens one output, sends the version query and arms the timer, whose
 * event calls AskNext again. Answers come back through the input probes into OnReply and
 * OnOwnQuery, which pair them with m_askedOutput while m_asking is set. When the outputs run out,
 * the inputs are closed and the callback gets the list.
 */
#include "cli/detector.h"

#include "engine/update_engine.h"
#include "hesk/midi/midi_settings.h"
#include "quor/port/msg_buffer.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "run/port.h"
#include "run/product.h"

namespace Cli {

namespace Ctrl = Quor::Protocol::Ctrl;

namespace {

// A control protocol client that only asks for the version and hears version replies.
class CVersionProbe : public Ctrl::CCtrlBase {
public:
  CVersionProbe(CPort* port, std::function<void(const Ctrl::CRpyVersion&)> onReply,
                std::function<void()> onQuery = nullptr)
      : CCtrlBase(port), m_port(port), m_onReply(std::move(onReply)), m_onQuery(std::move(onQuery)) {
    // The port knows the probe by address until the destructor unregisters it, so the port has to
    // outlive the probe.
    m_port->RegisterProtocol(this);
  }
  ~CVersionProbe() override { m_port->UnregisterProtocol(this); }

  void AskVersion() {
    Ctrl::CQryVersion query(this);
    // The size is given in bits: 128 bytes make 1024.
    Quor::Port::CMsgBuffer buffer(m_buffer, sizeof m_buffer * 8);
    // When nothing was encoded nothing is sent, and the output's wait simply runs out.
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
  // Declared after port so that it is destroyed first, while the port it unregisters from still
  // exists.
  std::unique_ptr<CVersionProbe> probe;
};

wxString DescribeInstrument(const SInstrument& found) {
  // Any value other than kTargetBoot reads as "OS", not just 0.
  const wxString software = found.running == Quor::Protocol::Ctrl::kTargetBoot ? "update mode" : "OS";
  return wxString::Format("%s on in '%s' / out '%s': %s %s", kProductName, found.inName, found.outName, software,
                          CUpdateEngine::FormatVersion(found.version, found.build));
}

wxString DescribeLoop(const SLoop& loop) {
  return wxString::Format("MIDI in '%s' returns what is sent to '%s': a MIDI loop, not an instrument", loop.inName,
                          loop.outName);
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

// Good for one search per detector: m_nextOutput, m_found and m_loops are not reset here.
void CDetector::Start(Done done) {
  m_done = std::move(done);
  for (size_t i = 0; i < m_inputNames.size(); ++i) {
    auto end = std::make_unique<SEnd>();
    Hesk::MIDI::CMIDISettings settings;
    settings.inName = m_inputNames[i];
    end->port.AttachStream(Hesk::MIDI::CreateStream(settings, &end->port, -1));
    // The callbacks capture the input's index, which OnReply and OnOwnQuery turn back into a name.
    end->probe = std::make_unique<CVersionProbe>(
        &end->port, [this, i](const Ctrl::CRpyVersion& msg) { OnReply(i, msg.running, msg.version, msg.build); },
        [this, i] { OnOwnQuery(i); });
    m_inputs.push_back(std::move(end));
  }
  AskNext();
}

// Ends the turn of the output asked before and begins the next. With two outputs and a wait of
// 1000 ms, Start asks output 0, the first timer event asks output 1, and the second finds
// m_nextOutput at 2 and finishes. Without outputs, done runs inside Start.
void CDetector::AskNext() {
  m_output.reset();
  m_asking = false;
  if (m_nextOutput >= m_outputNames.size()) {
    m_inputs.clear();
    // The list is passed by reference to a member, so a receiver that needs it beyond the
    // detector's life must copy it.
    if (m_done) m_done(m_found);
    return;
  }
  m_askedOutput = m_nextOutput++;
  m_output = std::make_unique<SEnd>();
  Hesk::MIDI::CMIDISettings settings;
  settings.outName = m_outputNames[m_askedOutput];
  m_output->port.AttachStream(Hesk::MIDI::CreateStream(settings, &m_output->port, -1));
  // No reply handler here: replies are taken from the inputs only.
  m_output->probe = std::make_unique<CVersionProbe>(&m_output->port, nullptr);
  // Set before the query goes out, so that an answer arriving during the send is counted.
  m_asking = true;
  m_output->probe->AskVersion();
  if (!m_timer.StartOnce(m_waitMs)) {
    // No timer (Wine without a display has no window for it): no wait would ever end.
    m_timerFailed = true;
    // Skips the outputs not yet asked, so the nested call takes the finishing branch and goes no
    // deeper.
    m_nextOutput = m_outputNames.size();
    AskNext();
  }
}

void CDetector::OnReply(size_t input, int32_t running, uint16_t version, uint16_t build) {
  if (!m_asking || input >= m_inputNames.size()) return;
  SInstrument found;
  found.inName = m_inputNames[input];
  found.outName = m_outputNames[m_askedOutput];
  found.running = running;
  found.version = version;
  found.build = build;
  // One entry per pair of names: the first reply wins and repeats are dropped. An instrument heard
  // on two inputs is listed twice.
  for (const SInstrument& known : m_found) {
    if (known.inName == found.inName && known.outName == found.outName) return;
  }
  m_found.push_back(found);
}

void CDetector::OnOwnQuery(size_t input) {
  if (!m_asking || input >= m_inputNames.size()) return;
  const SLoop loop{m_inputNames[input], m_outputNames[m_askedOutput]};
  for (const SLoop& known : m_loops) {
    if (known.inName == loop.inName && known.outName == loop.outName) return;
  }
  m_loops.push_back(loop);
}

void CDetector::OnTimer(wxTimerEvent&) { AskNext(); }

}  // namespace Cli
