// bench-midi-floor: the floor under an update's data blocks on an ALSA sequencer path: an update's
// own data blocks and acknowledgements (from a --trace of it), sent as a bare request/reply loop,
// with nothing of the tool or the instrument in between. Two halves:
//
//   bench-midi-floor echo --trace FILE (--attach PORT | --port-name NAME)
//       the instrument's side: answers every whole SysEx it receives that was a data block in
//       the trace with that block's acknowledgement, at once. --attach sits behind an existing port (a USB gadget's
//       f_midi),
//       --port-name opens a port of its own. Prints "ready", runs until SIGTERM, prints "echoed N".
//   bench-midi-floor replay --trace FILE (--attach PORT | --port-name NAME)
//       the instrument played back for the tool itself: the k-th message that arrives is answered
//       with what the instrument answered to the tool's k-th message in the trace, at once.
//   bench-midi-floor ask --trace FILE --port PORT [--via rtmidi]
//       the computer's side: sends the trace's data blocks to PORT one at a time, each after the
//       previous one's reply, with the display messages the update sent between them, and prints the time per block:
//       "floor: N blocks, mean M ms, median D ms, p95 P ms per block" (from one send to the next, as in the tool's
//       trace). With
//       --via rtmidi through RtMidi (PORT: a part of its port name), as the tool's ALSA back end.
//
// The sequencer API itself, without RtMidi: the plainest path a program can take. PORT is a
// sequencer port's client name, its own name, "client:port" or "C:P" (the first that matches).

#include <alsa/asoundlib.h>
#include <poll.h>
#include <signal.h>

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// One message the update sent during its transfer: a data block and its acknowledgement, or a
// display message (progress, text) that gets no reply.
struct SStep {
  Frame frame;
  bool block = false;
  Frame reply;  // empty: none
};
using STrace = std::vector<SStep>;

// The whole update: every message the tool sent, each with what came back before its next one.
struct SWholeStep {
  Frame frame;
  std::vector<Frame> replies;
  enum { kBlock, kDisplay, kOther } kind;
};

Frame ParseBytes(const std::string& hex) {
  Frame bytes;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) bytes.push_back(static_cast<unsigned char>(std::strtoul(byte.c_str(), nullptr, 16)));
  return bytes;
}

// "0.501499 send F0 .. F7 | transfer CReqXfrData" (docs/midi-trace.md).
bool ReadTrace(const std::string& path, STrace& trace) {
  std::ifstream in(path);
  std::string line;
  bool seenBlock = false;  // display messages before the first data block belong to the set-up
  while (std::getline(in, line)) {
    const size_t bar = line.find(" | ");
    if (bar == std::string::npos) continue;
    const std::string what = line.substr(bar + 3);
    std::istringstream head(line.substr(0, bar));
    std::string time, direction;
    head >> time >> direction;
    std::string rest;
    std::getline(head, rest);
    const bool block = direction == "send" && what == "transfer CReqXfrData";
    if (block || (direction == "send" && what.rfind("display ", 0) == 0 && seenBlock)) {
      trace.push_back({ParseBytes(rest), block, {}});
      seenBlock = seenBlock || block;
    } else if (direction == "recv" && what == "transfer CAckXfrData" && !trace.empty() && trace.back().block) {
      trace.back().reply = ParseBytes(rest);
    }
  }
  for (const SStep& step : trace)
    if (step.block && step.reply.empty()) return false;
  return !trace.empty();
}

bool ReadWholeTrace(const std::string& path, std::vector<SWholeStep>& steps) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t bar = line.find(" | ");
    if (bar == std::string::npos) continue;
    std::istringstream head(line.substr(0, bar));
    std::string time, direction, rest;
    head >> time >> direction;
    std::getline(head, rest);
    const std::string what = line.substr(bar + 3);
    if (direction == "send")
      steps.push_back({ParseBytes(rest),
                       {},
                       what == "transfer CReqXfrData"   ? SWholeStep::kBlock
                       : what.rfind("display ", 0) == 0 ? SWholeStep::kDisplay
                                                        : SWholeStep::kOther});
    else if (direction == "recv" && !steps.empty())
      steps.back().replies.push_back(ParseBytes(rest));
  }
  return !steps.empty();
}

bool Matches(const std::string& target, const char* client, const char* port, int c, int p) {
  const std::string cs = client, ps = port;
  return target == cs || target == ps || target == cs + ":" + ps ||
         target == std::to_string(c) + ":" + std::to_string(p);
}

bool FindPort(snd_seq_t* seq, const std::string& target, int& client, int& port) {
  snd_seq_client_info_t* ci;
  snd_seq_port_info_t* pi;
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  snd_seq_client_info_set_client(ci, -1);
  while (snd_seq_query_next_client(seq, ci) >= 0) {
    const int c = snd_seq_client_info_get_client(ci);
    if (c == snd_seq_client_id(seq)) continue;
    snd_seq_port_info_set_client(pi, c);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(seq, pi) >= 0) {
      if (Matches(target, snd_seq_client_info_get_name(ci), snd_seq_port_info_get_name(pi), c,
                  snd_seq_port_info_get_port(pi))) {
        client = c;
        port = snd_seq_port_info_get_port(pi);
        return true;
      }
    }
  }
  return false;
}

class CSeq {
public:
  ~CSeq() {
    if (m_seq != nullptr) snd_seq_close(m_seq);
  }
  bool Open(const char* name, unsigned caps) {
    if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_set_client_name(m_seq, name);
    m_port =
        snd_seq_create_simple_port(m_seq, name, caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return m_port >= 0;
  }
  bool Connect(const std::string& target) {
    int c = 0, p = 0;
    if (!FindPort(m_seq, target, c, p)) {
      std::fprintf(stderr, "bench-midi-floor: no sequencer port named '%s'\n", target.c_str());
      return false;
    }
    return snd_seq_connect_from(m_seq, m_port, c, p) >= 0 && snd_seq_connect_to(m_seq, m_port, c, p) >= 0;
  }
  void Send(const Frame& frame) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(frame.size()), const_cast<unsigned char*>(frame.data()));
    snd_seq_ev_set_source(&ev, m_port);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    snd_seq_event_output_direct(m_seq, &ev);
  }
  // Waits until at least one whole SysEx has arrived (they may come in pieces); the number that
  // ended, 0 on a stop signal or after `limitMs` without one.
  int ReceiveSysEx(int limitMs) {
    int ended = 0;
    while (ended == 0) {
      pollfd fd{};
      snd_seq_poll_descriptors(m_seq, &fd, 1, POLLIN);
      const int ready = poll(&fd, 1, limitMs);
      if (ready <= 0) return 0;
      snd_seq_event_t* ev = nullptr;
      do {
        if (snd_seq_event_input(m_seq, &ev) < 0 || ev == nullptr) break;
        if (ev->type == SND_SEQ_EVENT_SYSEX && ev->data.ext.len > 0 &&
            static_cast<const unsigned char*>(ev->data.ext.ptr)[ev->data.ext.len - 1] == 0xF7)
          ++ended;
      } while (snd_seq_event_input_pending(m_seq, 0) > 0);
    }
    return ended;
  }

private:
  snd_seq_t* m_seq = nullptr;
  int m_port = -1;
};

volatile sig_atomic_t g_stop = 0;
extern "C" void OnStop(int) { g_stop = 1; }

int Echo(const STrace& trace, const std::string& attach, const std::string& name) {
  CSeq seq;
  // Behind a port: one nobody else can subscribe to, as trelm-drum-sim --attach has.
  const unsigned caps = attach.empty() ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                                             SND_SEQ_PORT_CAP_SUBS_WRITE
                                       : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT;
  if (!seq.Open(attach.empty() ? name.c_str() : "bench-midi-floor", caps) || (!attach.empty() && !seq.Connect(attach)))
    return 1;
  signal(SIGTERM, OnStop);
  signal(SIGINT, OnStop);
  std::printf("ready\n");
  std::fflush(stdout);
  // The asker sends the steps in order over a path that loses nothing: the k-th message that
  // arrives is the k-th step.
  size_t received = 0, echoed = 0;
  while (!g_stop) {
    for (int ended = seq.ReceiveSysEx(100); ended > 0; --ended) {
      const SStep& step = trace[received++ % trace.size()];
      if (step.reply.empty()) continue;
      seq.Send(step.reply);
      ++echoed;
    }
  }
  std::printf("echoed %zu\n", echoed);
  return 0;
}

// The instrument played back: the k-th message that arrives is answered with what the instrument
// answered to the k-th in the trace, at once (no erase time, no reboot).
int Replay(const std::vector<SWholeStep>& steps, const std::string& attach, const std::string& name) {
  CSeq seq;
  const unsigned caps = attach.empty() ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                                             SND_SEQ_PORT_CAP_SUBS_WRITE
                                       : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT;
  if (!seq.Open(attach.empty() ? name.c_str() : "bench-midi-floor", caps) || (!attach.empty() && !seq.Connect(attach)))
    return 1;
  signal(SIGTERM, OnStop);
  signal(SIGINT, OnStop);
  std::printf("ready\n");
  std::fflush(stdout);
  // The tool's time per data block as the instrument sees it: from one block's arrival to the
  // next one's, where only display messages came between (no erase, section end or reboot).
  size_t received = 0, blocks = 0;
  bool clean = false;
  double sum = 0;
  Clock::time_point lastBlock{};
  while (!g_stop) {
    for (int ended = seq.ReceiveSysEx(100); ended > 0; --ended, ++received) {
      if (received >= steps.size()) continue;
      const SWholeStep& step = steps[received];
      if (step.kind == SWholeStep::kBlock) {
        const Clock::time_point now = Clock::now();
        if (clean) {
          sum += std::chrono::duration<double, std::milli>(now - lastBlock).count();
          ++blocks;
        }
        lastBlock = now;
        clean = true;
      } else if (step.kind == SWholeStep::kOther) {
        clean = false;
      }
      for (const Frame& reply : step.replies) seq.Send(reply);
    }
  }
  std::printf("received %zu of %zu\n", received, steps.size());
  if (blocks > 0)
    std::printf("replayed: %zu blocks, mean %.3f ms per block\n", blocks, sum / static_cast<double>(blocks));
  return 0;
}

// The same loop through RtMidi, which the tool's ALSA back end uses: its input thread hands each
// reply to the asking thread, as in any RtMidi program.
class CRtMidiPath {
public:
  bool Open(const std::string& target) {
    try {
      for (unsigned i = 0; i < m_in.getPortCount(); ++i)
        if (m_in.getPortName(i).find(target) != std::string::npos) {
          m_in.ignoreTypes(false, true, true);
          m_in.setCallback(&CRtMidiPath::OnInput, this);
          m_in.openPort(i, "floor in");
          break;
        }
      for (unsigned i = 0; i < m_out.getPortCount(); ++i)
        if (m_out.getPortName(i).find(target) != std::string::npos) {
          m_out.openPort(i, "floor out");
          break;
        }
    } catch (const RtMidiError& e) {
      std::fprintf(stderr, "bench-midi-floor: %s\n", e.getMessage().c_str());
      return false;
    }
    return m_in.isPortOpen() && m_out.isPortOpen();
  }
  void Send(const Frame& frame) { m_out.sendMessage(frame.data(), frame.size()); }
  int ReceiveSysEx(int limitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_count > 0; })) return 0;
    const int count = m_count;
    m_count = 0;
    return count;
  }

private:
  static void OnInput(double, std::vector<unsigned char>* message, void* self) {
    auto* path = static_cast<CRtMidiPath*>(self);
    if (message->empty() || message->back() != 0xF7) return;
    std::lock_guard<std::mutex> lock(path->m_mutex);
    ++path->m_count;
    path->m_arrived.notify_one();
  }
  RtMidiIn m_in{RtMidi::LINUX_ALSA, "bench-midi-floor rtmidi"};
  RtMidiOut m_out{RtMidi::LINUX_ALSA, "bench-midi-floor rtmidi"};
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  int m_count = 0;
};

template <typename Path>
int AskThrough(Path& seq, const STrace& trace) {
  std::vector<double> intervals;
  Clock::time_point last{};
  size_t blocks = 0;
  for (const SStep& step : trace) {
    if (step.block) {
      const Clock::time_point sent = Clock::now();
      if (blocks++ > 0) intervals.push_back(std::chrono::duration<double, std::milli>(sent - last).count());
      last = sent;
    }
    seq.Send(step.frame);
    if (!step.reply.empty() && seq.ReceiveSysEx(2000) == 0) {
      std::fprintf(stderr, "bench-midi-floor: no reply to block %zu within 2 s\n", blocks);
      return 1;
    }
  }
  std::sort(intervals.begin(), intervals.end());
  double sum = 0;
  for (double v : intervals) sum += v;
  std::printf("floor: %zu blocks, mean %.3f ms, median %.3f ms, p95 %.3f ms per block\n", blocks,
              sum / static_cast<double>(intervals.size()), intervals[intervals.size() / 2],
              intervals[intervals.size() * 95 / 100]);
  return 0;
}

int Ask(const STrace& trace, const std::string& target, bool viaRtMidi) {
  if (viaRtMidi) {
    CRtMidiPath path;
    return path.Open(target) ? AskThrough(path, trace) : 1;
  }
  CSeq seq;
  if (!seq.Open("bench-midi-floor ask", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE) || !seq.Connect(target))
    return 1;
  return AskThrough(seq, trace);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "", tracePath, attach, portName = "Floor Echo", port;
  bool viaRtMidi = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--trace")
      tracePath = value;
    else if (option == "--attach")
      attach = value;
    else if (option == "--port-name")
      portName = value;
    else if (option == "--port")
      port = value;
    else if (option == "--via")
      viaRtMidi = value == "rtmidi";
    else {
      std::fprintf(stderr, "bench-midi-floor: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (mode == "replay") {
    std::vector<SWholeStep> steps;
    if (!ReadWholeTrace(tracePath, steps)) {
      std::fprintf(stderr, "bench-midi-floor: %s holds no messages\n", tracePath.c_str());
      return 2;
    }
    return Replay(steps, attach, portName);
  }
  STrace trace;
  if (!ReadTrace(tracePath, trace)) {
    std::fprintf(stderr, "bench-midi-floor: %s holds no data blocks with their acknowledgements\n", tracePath.c_str());
    return 2;
  }
  if (mode == "echo") return Echo(trace, attach, portName);
  if (mode == "ask" && !port.empty()) return Ask(trace, port, viaRtMidi);
  std::fprintf(stderr,
               "usage: bench-midi-floor echo|ask --trace FILE [--attach PORT | --port-name NAME | --port PORT]\n");
  return 2;
}
