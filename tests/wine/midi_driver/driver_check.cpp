// wine-midi-driver-check: the Wine MIDI driver through Windows' own MIDI functions, against a
// device that echoes everything back (e2e-midi-peers --echo NAME on the JACK server):
//
//   wine-midi-driver-check NAME
//
// Opens the output and the input named NAME, sends a note on and System Exclusive messages of
// several lengths (one longer than every input buffer together, one longer than JACK carries in
// one event) and checks that each comes back byte-exact, the SysEx spread over the input buffers;
// that every output header is reported done; that a second open is refused as the port being in
// use (Windows' MIDI ports are exclusive); that midiInReset hands back every queued buffer;
// and that unprepare and close succeed. The program adds returned buffers again from a thread of
// its own, never from the callback. Prints one line per check; exit status 0 when all pass.

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kBuffers = 4;
constexpr DWORD kBufferSize = 1024;

struct SState {
  std::mutex mutex;
  std::condition_variable changed;
  Bytes sysex;                    // bytes of the SysEx being received
  std::vector<Bytes> messages;    // whole SysEx and short messages, in arrival order
  std::deque<MIDIHDR*> returned;  // input buffers to add again
  int outputDone = 0;
  int inputErrors = 0;
  bool resetting = false;
};

SState g_state;

void CALLBACK OnInput(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
  std::lock_guard<std::mutex> lock(g_state.mutex);
  if (message == MIM_DATA) {
    const Bytes bytes = {Bytes::value_type(param1), Bytes::value_type(param1 >> 8), Bytes::value_type(param1 >> 16)};
    g_state.messages.push_back(Bytes(bytes.begin(), bytes.begin() + ((bytes[0] & 0xF0) == 0xC0 ? 2 : 3)));
  } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
    auto* header = reinterpret_cast<MIDIHDR*>(param1);
    if (message == MIM_LONGERROR) ++g_state.inputErrors;
    g_state.sysex.insert(g_state.sysex.end(), header->lpData, header->lpData + header->dwBytesRecorded);
    if (!g_state.sysex.empty() && g_state.sysex.back() == 0xF7) {
      g_state.messages.push_back(g_state.sysex);
      g_state.sysex.clear();
    }
    if (!g_state.resetting) g_state.returned.push_back(header);
  } else if (message == MIM_ERROR) {
    ++g_state.inputErrors;
  }
  g_state.changed.notify_all();
}

void CALLBACK OnOutput(HMIDIOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (message != MOM_DONE) return;
  std::lock_guard<std::mutex> lock(g_state.mutex);
  ++g_state.outputDone;
  g_state.changed.notify_all();
}

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

template <class TCaps, class TGet>
UINT FindDevice(UINT count, TGet get, const std::string& name) {
  for (UINT id = 0; id < count; ++id) {
    TCaps caps{};
    if (get(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) return id;
  }
  return UINT(-1);
}

Bytes SysEx(size_t length) {
  Bytes bytes(length);
  bytes.front() = 0xF0;
  for (size_t i = 1; i + 1 < length; ++i) bytes[i] = Bytes::value_type((i * 7) % 0x80);
  bytes.back() = 0xF7;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wine-midi-driver-check NAME\n");
    return 2;
  }
  const std::string name = argv[1];
  const UINT outId = FindDevice<MIDIOUTCAPSA>(midiOutGetNumDevs(), midiOutGetDevCapsA, name);
  const UINT inId = FindDevice<MIDIINCAPSA>(midiInGetNumDevs(), midiInGetDevCapsA, name);
  Check(outId != UINT(-1) && inId != UINT(-1), "output and input '" + name + "' are listed");
  if (g_failures) return 1;

  HMIDIOUT out = nullptr;
  HMIDIIN in = nullptr;
  Check(midiOutOpen(&out, outId, DWORD_PTR(&OnOutput), 0, CALLBACK_FUNCTION) == MMSYSERR_NOERROR &&
            midiInOpen(&in, inId, DWORD_PTR(&OnInput), 0, CALLBACK_FUNCTION) == MMSYSERR_NOERROR,
        "both open");
  if (g_failures) return 1;
  HMIDIOUT second = nullptr;
  Check(midiOutOpen(&second, outId, 0, 0, CALLBACK_NULL) == MMSYSERR_ALLOCATED,
        "a second open of the output is refused: the port is in use");
  std::vector<char> memory(kBuffers * kBufferSize);
  MIDIHDR headers[kBuffers] = {};
  for (int i = 0; i < kBuffers; ++i) {
    headers[i].lpData = memory.data() + i * kBufferSize;
    headers[i].dwBufferLength = kBufferSize;
    midiInPrepareHeader(in, &headers[i], sizeof(MIDIHDR));
    midiInAddBuffer(in, &headers[i], sizeof(MIDIHDR));
  }
  Check(midiInStart(in) == MMSYSERR_NOERROR, "input started");
  bool stop = false;
  std::thread adder([&] {  // adds returned buffers again, outside the callback
    std::unique_lock<std::mutex> lock(g_state.mutex);
    while (!stop) {
      g_state.changed.wait(lock, [&] { return stop || !g_state.returned.empty(); });
      while (!g_state.returned.empty()) {
        MIDIHDR* header = g_state.returned.front();
        g_state.returned.pop_front();
        lock.unlock();
        midiInAddBuffer(in, header, sizeof(MIDIHDR));
        lock.lock();
      }
    }
  });

  const Bytes note = {0x90, 0x3C, 0x64};
  Check(midiOutShortMsg(out, note[0] | note[1] << 8 | note[2] << 16) == MMSYSERR_NOERROR, "note on sent");
  std::vector<Bytes> sent = {note};
  for (size_t length : {size_t(6), size_t(120), size_t(3000), size_t(20000)}) {
    Bytes message = SysEx(length);
    MIDIHDR header{};
    header.lpData = reinterpret_cast<char*>(message.data());
    header.dwBufferLength = DWORD(message.size());
    midiOutPrepareHeader(out, &header, sizeof header);
    int before;
    {
      std::lock_guard<std::mutex> lock(g_state.mutex);
      before = g_state.outputDone;
    }
    const auto t0 = std::chrono::steady_clock::now();
    Check(midiOutLongMsg(out, &header, sizeof header) == MMSYSERR_NOERROR,
          "SysEx of " + std::to_string(length) + " bytes queued");
    std::unique_lock<std::mutex> lock(g_state.mutex);
    const bool done = g_state.changed.wait_for(
        lock, std::chrono::seconds(10), [&] { return g_state.outputDone > before && (header.dwFlags & MHDR_DONE); });
    lock.unlock();
    Check(done, "  its header came back done (MOM_DONE)");
    Check(midiOutUnprepareHeader(out, &header, sizeof header) == MMSYSERR_NOERROR, "  unprepared");
    sent.push_back(message);
    lock.lock();
    const bool echoed = g_state.changed.wait_for(lock, std::chrono::seconds(10),
                                                 [&] { return g_state.messages.size() >= sent.size(); });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    Check(echoed, "  echoed within 10 s (" + std::to_string(int(ms)) + " ms)");
  }
  {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    Check(g_state.messages == sent, "every message came back byte-exact, in order (" +
                                        std::to_string(g_state.messages.size()) + " of " + std::to_string(sent.size()) +
                                        ")");
    Check(g_state.inputErrors == 0, "no input errors");
    stop = true;
    g_state.resetting = true;
    g_state.changed.notify_all();
  }
  adder.join();
  Check(midiInReset(in) == MMSYSERR_NOERROR, "midiInReset");
  bool allBack = true;
  for (MIDIHDR& header : headers) allBack = allBack && (header.dwFlags & MHDR_DONE) && !(header.dwFlags & MHDR_INQUEUE);
  Check(allBack, "  every input buffer came back");
  bool unprepared = true;
  for (MIDIHDR& header : headers)
    unprepared = unprepared && midiInUnprepareHeader(in, &header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
  Check(unprepared, "  input buffers unprepared");
  Check(midiOutReset(out) == MMSYSERR_NOERROR, "midiOutReset");
  Check(midiInClose(in) == MMSYSERR_NOERROR && midiOutClose(out) == MMSYSERR_NOERROR, "both closed");
  std::printf("%s\n", g_failures ? "FAILED" : "PASSED");
  return g_failures ? 1 : 0;
}
