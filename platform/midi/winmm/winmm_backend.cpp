#include "platform/midi/winmm/winmm_backend.h"

#include "platform/midi/winmm/winmm_calls.h"

#include <array>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/midi/layer/device_name.h"
#include "platform/midi/api/midi_options.h"
#include "platform/midi/winmm/wine_driver_release.h"

namespace Platform::Midi::Detail {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// UTF-16 as winmm gives it, at most `length` characters; the layer's texts are UTF-8.
std::string ToUtf8(const ::WCHAR* text, size_t length) {
  if (length == 0) return std::string();
  const int n = static_cast<int>(length);
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, n, &out[0], size, nullptr, nullptr);
  return out;
}

// szPname holds at most 31 characters and a zero, but nothing makes a driver write the zero;
// half of a character (a surrogate pair's first unit) at the end is dropped.
template <size_t N>
std::string ReadDeviceName(const ::WCHAR (&pname)[N]) {
  size_t length = wcsnlen(pname, N);
  if (length > 0 && IS_HIGH_SURROGATE(pname[length - 1])) --length;
  return FitDeviceName(ToUtf8(pname, length));
}

// The names of the devices Windows lists now, in its order, as the layer shows them.
std::vector<std::string> SystemNames(const SWinMmCalls& calls, bool input) {
  std::vector<std::string> names;
  const ::UINT count = input ? calls.inGetNumDevs() : calls.outGetNumDevs();
  for (::UINT id = 0; id < count; ++id) {
    std::string name;
    if (input) {
      ::MIDIINCAPSW caps{};
      if (calls.inGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR) name = ReadDeviceName(caps.szPname);
    } else {
      ::MIDIOUTCAPSW caps{};
      if (calls.outGetDevCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR) name = ReadDeviceName(caps.szPname);
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Windows numbers its devices afresh when one comes or goes, so a listed device is found again
// by its name at the open; the key counts earlier devices of the same name.
bool FindSystemDevice(const SWinMmCalls& calls, bool input, const CDeviceEntry& device, ::UINT& id) {
  const std::vector<std::string> names = SystemNames(calls, input);
  size_t seen = 0;
  for (::UINT i = 0; i < names.size(); ++i) {
    if (names[i] != device.name) continue;
    if (std::to_string(seen++) == device.key) {
      id = i;
      return true;
    }
  }
  return false;
}

// winmm writes a header's flags from its own thread.
::DWORD LoadFlags(const ::MIDIHDR& header) { return __atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE); }

std::string Failed(const char* call, ::MMRESULT result) {
  return std::string(call) + " failed (" + std::to_string(result) + ")";
}

// Waits on an auto-reset event that the device sets, until done() or the deadline.
template <class TDone>
bool WaitUntil(HANDLE event, Clock::time_point deadline, TDone done) {
  while (!done()) {
    const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return done();
    WaitForSingleObject(event, static_cast<::DWORD>(left.count()));
  }
  return true;
}

// Everything of one open input that winmm's callback and the device may reach. Kept for the
// rest of the process when its close cannot complete.
class CInputState {
public:
  CInputState(const SWinMmCalls& calls, CWinMmBackend::STimes times, IInputSink& sink)
      : m_calls(calls), m_times(times), m_sink(sink) {}
  ~CInputState() {
    if (m_returned) CloseHandle(m_returned);
  }

  ::MMRESULT Open(::UINT id) {
    m_returned = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_returned) return MMSYSERR_NOMEM;
    ::MMRESULT result = m_calls.inOpen(&m_handle, id, reinterpret_cast<::DWORD_PTR>(&OnInput),
                                       reinterpret_cast<::DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
      m_handle = nullptr;
      return result;
    }
    for (size_t i = 0; i < m_buffers.size(); ++i) {
      ::MIDIHDR& header = m_buffers[i].header;
      header.lpData = m_buffers[i].bytes.data();
      header.dwBufferLength = static_cast<::DWORD>(m_buffers[i].bytes.size());
      header.dwUser = i;
      result = m_calls.inPrepareHeader(m_handle, &header, sizeof header);
      if (result == MMSYSERR_NOERROR) result = AddBuffer(m_buffers[i]);
      if (result != MMSYSERR_NOERROR) return result;  // Close cleans up
    }
    try {
      m_worker = std::thread(&CInputState::RequeueReturned, this);
    } catch (const std::system_error&) {
      return MMSYSERR_NOMEM;
    }
    return m_calls.inStart(m_handle);
  }

  // True when the device is closed and nothing of this state is in its hands any more.
  bool Close(std::string& problems) {
    // No call into the sink once this returns: the sink may go away after the close.
    m_closing.store(true);
    while (m_inSink.load() != 0) std::this_thread::yield();
    // The worker goes before the reset, so that no buffer is queued again behind it.
    if (m_worker.joinable()) {
      m_stopWorker.store(true);
      SetEvent(m_returned);
      m_worker.join();
    }
    if (!m_handle) return true;
    if (::MMRESULT r = m_calls.inReset(m_handle)) problems += Failed("midiInReset", r) + "; ";
    // Counted by the callback itself: once it is 0, no callback is about to touch a buffer.
    const auto deadline = Clock::now() + m_times.handBack;
    if (!WaitUntil(m_returned, deadline, [this] { return m_queued.load() == 0; }))
      problems += std::to_string(m_queued.load()) + " buffer(s) still queued after the reset; ";
    bool clean = true;
    for (SBuffer& buffer : m_buffers) {
      if (!(LoadFlags(buffer.header) & MHDR_PREPARED)) continue;
      if (::MMRESULT r = m_calls.inUnprepareHeader(m_handle, &buffer.header, sizeof buffer.header)) {
        problems += Failed("midiInUnprepareHeader", r) + "; ";
        clean = false;
      }
    }
    if (::MMRESULT r = m_calls.inClose(m_handle)) {
      problems += Failed("midiInClose", r) + "; ";
      clean = false;
    }
    // A callback still on its way out (a short message's) is let finish first.
    while (clean && m_inCallback.load() != 0) std::this_thread::yield();
    return clean;
  }

private:
  struct SBuffer {
    ::MIDIHDR header{};
    std::array<char, CWinMmBackend::kInputBufferSize> bytes{};
    std::atomic<bool> returned{false};
  };

  ::MMRESULT AddBuffer(SBuffer& buffer) {
    buffer.header.dwBytesRecorded = 0;
    m_queued.fetch_add(1);  // before the call: the buffer may come back before it returns
    ::MMRESULT result = m_calls.inAddBuffer(m_handle, &buffer.header, sizeof buffer.header);
    if (result != MMSYSERR_NOERROR) m_queued.fetch_sub(1);
    return result;
  }

  void Deliver(const uint8_t* bytes, size_t length) {
    m_inSink.fetch_add(1);
    if (!m_closing.load()) m_sink.OnBytes(bytes, length);
    m_inSink.fetch_sub(1);
  }

  // winmm's callback thread. Only the sink's copy, a flag and SetEvent: the multimedia rules
  // allow no multimedia call here (midiInAddBuffer can deadlock against a midiInReset).
  static void CALLBACK OnInput(::HMIDIIN, ::UINT message, ::DWORD_PTR instance, ::DWORD_PTR param1, ::DWORD_PTR) {
    auto* self = reinterpret_cast<CInputState*>(instance);
    self->m_inCallback.fetch_add(1);
    if (message == MIM_DATA || message == MIM_MOREDATA) {
      const uint8_t bytes[3] = {uint8_t(param1), uint8_t(param1 >> 8), uint8_t(param1 >> 16)};
      if (size_t length = ShortMessageLength(bytes[0])) self->Deliver(bytes, length);
    } else if (message == MIM_CLOSE) {
      // Unasked (the close below sets closing first): the driver has closed the device because
      // it went away, as a USB interface unplugged.
      self->m_inSink.fetch_add(1);
      if (!self->m_closing.load()) self->m_sink.OnGone();
      self->m_inSink.fetch_sub(1);
    } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
      // An incomplete SysEx (MIM_LONGERROR) goes on as bytes too: the layer's parser reports
      // a SysEx that the next status byte cuts short as incomplete.
      auto* header = reinterpret_cast<::MIDIHDR*>(param1);
      const size_t index = header->dwUser;
      if (index < self->m_buffers.size() && header == &self->m_buffers[index].header) {
        if (header->dwBytesRecorded > 0)
          self->Deliver(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBytesRecorded);
        self->m_buffers[index].returned.store(true);
        self->m_queued.fetch_sub(1);
        SetEvent(self->m_returned);
      }
    }
    self->m_inCallback.fetch_sub(1);  // nothing of the state is touched after this
  }

  // The worker: queues every returned buffer again, until the close stops it.
  void RequeueReturned() {
    for (;;) {
      WaitForSingleObject(m_returned, INFINITE);
      if (m_stopWorker.load()) return;
      for (SBuffer& buffer : m_buffers) {
        // A refused buffer leaves the device one buffer short; the close still unprepares it.
        if (buffer.returned.exchange(false)) AddBuffer(buffer);
      }
    }
  }

  const SWinMmCalls& m_calls;
  const CWinMmBackend::STimes m_times;
  IInputSink& m_sink;
  ::HMIDIIN m_handle = nullptr;
  HANDLE m_returned = nullptr;  // set by the callback for each returned buffer
  std::atomic<bool> m_closing{false};
  std::atomic<int> m_inSink{0};      // callbacks inside the sink right now
  std::atomic<int> m_inCallback{0};  // callbacks running right now
  std::atomic<int> m_queued{0};      // buffers in the device's hands
  std::atomic<bool> m_stopWorker{false};
  std::thread m_worker;
  std::array<SBuffer, CWinMmBackend::kInputBuffers> m_buffers{};
};

class CWinMmInput final : public CInputConnection {
public:
  explicit CWinMmInput(CInputState* state) : m_state(state) {}
  ~CWinMmInput() override {
    std::string problems;
    if (m_state->Close(problems)) {
      delete m_state;
    } else {
      // The device may still write into the buffers: they stay, and so does the device.
      ReportMidiProblem("a MIDI input could not be closed (" + problems + "its buffers are kept)");
    }
  }
  ::MMRESULT Open(::UINT id) { return m_state->Open(id); }

private:
  CInputState* m_state;
};

// A header and its bytes, on the heap: should the device keep it beyond every bound, it stays.
struct SOutBuffer {
  ::MIDIHDR header{};
  std::unique_ptr<char[]> bytes{new char[CWinMmBackend::kMaxMessage]};
};

class COutputState {
public:
  COutputState(const SWinMmCalls& calls, CWinMmBackend::STimes times) : m_calls(calls), m_times(times) {}
  ~COutputState() {
    for (SOutBuffer* buffer : m_held) delete buffer;
    if (m_done) CloseHandle(m_done);
  }

  ::MMRESULT Open(::UINT id) {
    m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_done) return MMSYSERR_NOMEM;
    m_ready.reset(new (std::nothrow) SOutBuffer);
    if (!m_ready) return MMSYSERR_NOMEM;
    // The done notice comes as the event: no callback of ours runs on winmm's thread.
    ::MMRESULT result = m_calls.outOpen(&m_handle, id, reinterpret_cast<::DWORD_PTR>(m_done), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) m_handle = nullptr;
    return result;
  }

  // The connection's delivery thread, one send at a time.
  ::MMRESULT Send(const uint8_t* bytes, size_t length) {
    if (length > CWinMmBackend::kMaxMessage) return MIDIERR_MSGTOOLONG;
    ReclaimHeld();
    if (!m_held.empty()) return MIDIERR_STILLPLAYING;  // the device still holds an earlier message
    if (!m_ready) m_ready.reset(new (std::nothrow) SOutBuffer);
    if (!m_ready) return MMSYSERR_NOMEM;
    ::MIDIHDR& header = m_ready->header;
    std::memcpy(m_ready->bytes.get(), bytes, length);
    header = ::MIDIHDR{};
    header.lpData = m_ready->bytes.get();
    header.dwBufferLength = static_cast<::DWORD>(length);
    header.dwBytesRecorded = static_cast<::DWORD>(length);
    ::MMRESULT result = m_calls.outPrepareHeader(m_handle, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) return result;
    ResetEvent(m_done);
    result = m_calls.outLongMsg(m_handle, &header, sizeof header);
    if (result == MMSYSERR_NOERROR) {
      // 3125 bytes a second on the wire, and the margin.
      const auto bound = Milliseconds(length / 3) + m_times.sendMargin;
      if (!WaitUntil(m_done, Clock::now() + bound, [&] { return LoadFlags(header) & MHDR_DONE; })) {
        // A stalled device: the reset hands the header back, within its own bound.
        m_calls.outReset(m_handle);
        WaitUntil(m_done, Clock::now() + m_times.handBack, [&] { return LoadFlags(header) & MHDR_DONE; });
        result = MIDIERR_NOTREADY;
      }
    }
    const ::MMRESULT unprepared = m_calls.outUnprepareHeader(m_handle, &header, sizeof header);
    if (unprepared != MMSYSERR_NOERROR) {
      // The device keeps the header: it stays the device's, and this output is stalled.
      m_held.push_back(m_ready.release());
      m_stalled.store(true);
      return unprepared;
    }
    return result;
  }

  bool IsStalled() const { return m_stalled.load(); }

  bool Close(std::string& problems) {
    if (!m_handle) return true;
    if (::MMRESULT r = m_calls.outReset(m_handle)) problems += Failed("midiOutReset", r) + "; ";
    const auto deadline = Clock::now() + m_times.handBack;
    WaitUntil(m_done, deadline, [this] {
      for (SOutBuffer* buffer : m_held)
        if (!(LoadFlags(buffer->header) & MHDR_DONE)) return false;
      return true;
    });
    ReclaimHeld();
    if (!m_held.empty()) problems += std::to_string(m_held.size()) + " message(s) still held by the device; ";
    if (::MMRESULT r = m_calls.outClose(m_handle)) {
      problems += Failed("midiOutClose", r) + "; ";
      return false;
    }
    return m_held.empty();
  }

private:
  // Takes back the headers the device has let go of since.
  void ReclaimHeld() {
    for (auto it = m_held.begin(); it != m_held.end();) {
      ::MIDIHDR& header = (*it)->header;
      if ((LoadFlags(header) & MHDR_DONE) &&
          m_calls.outUnprepareHeader(m_handle, &header, sizeof header) == MMSYSERR_NOERROR) {
        delete *it;
        it = m_held.erase(it);
      } else {
        ++it;
      }
    }
    if (m_held.empty()) m_stalled.store(false);
  }

  const SWinMmCalls& m_calls;
  const CWinMmBackend::STimes m_times;
  ::HMIDIOUT m_handle = nullptr;
  HANDLE m_done = nullptr;              // winmm sets it when it has marked a header done
  std::unique_ptr<SOutBuffer> m_ready;  // the next send's header, reused: no allocation per send
  std::vector<SOutBuffer*> m_held;      // headers the device has not let go of
  std::atomic<bool> m_stalled{false};
};

class CWinMmOutput final : public COutputConnection {
public:
  explicit CWinMmOutput(COutputState* state) : m_state(state) {}
  ~CWinMmOutput() override {
    std::string problems;
    if (m_state->Close(problems)) {
      delete m_state;
    } else {
      ReportMidiProblem("a MIDI output could not be closed (" + problems + "its buffers are kept)");
    }
  }
  ::MMRESULT Open(::UINT id) { return m_state->Open(id); }

  ::MMRESULT Send(const uint8_t* bytes, size_t length) override {
    const ::MMRESULT result = m_state->Send(bytes, length);
    // What a driver answers once its device has gone: no device, no driver, or a handle the
    // system has closed under the program.
    if (result == MIDIERR_NODEVICE || result == MMSYSERR_NODRIVER || result == MMSYSERR_INVALHANDLE) ReportGone();
    return result;
  }
  size_t GetMaxMessageSize() const override { return CWinMmBackend::kMaxMessage; }
  bool IsPresent() const override { return !m_state->IsStalled(); }

private:
  COutputState* m_state;
};

}  // namespace

CWinMmBackend::CWinMmBackend() : CWinMmBackend(SystemWinMmCalls(), STimes{}) {
  // The system's winmm may load Wine's own driver, whose thread must not be killed at the end.
  ReleaseWineAlsaDriverAtExit();
}

CWinMmBackend::CWinMmBackend(const SWinMmCalls& calls, STimes times) : m_calls(calls), m_times(times) {}

void CWinMmBackend::ListDevices(bool input, std::vector<CDeviceEntry>& out) {
  if (!GetSystemDevicesEnabled()) return;
  const std::vector<std::string> names = SystemNames(m_calls, input);
  for (size_t i = 0; i < names.size(); ++i) {
    size_t earlier = 0;
    for (size_t j = 0; j < i; ++j) earlier += names[j] == names[i];
    CDeviceEntry entry;
    entry.name = names[i];
    entry.key = std::to_string(earlier);
    entry.backend = this;
    out.push_back(std::move(entry));
  }
}

MMRESULT CWinMmBackend::OpenInput(const CDeviceEntry& device, IInputSink& sink,
                                  std::unique_ptr<CInputConnection>& connection) {
  ::UINT id = 0;
  if (!FindSystemDevice(m_calls, true, device, id)) return MIDIERR_NODEVICE;
  auto* state = new (std::nothrow) CInputState(m_calls, m_times, sink);
  if (!state) return MMSYSERR_NOMEM;
  auto input = std::make_unique<CWinMmInput>(state);
  if (::MMRESULT result = input->Open(id)) return result;  // the destructor closes what opened
  connection = std::move(input);
  return MMSYSERR_NOERROR;
}

MMRESULT CWinMmBackend::OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) {
  ::UINT id = 0;
  if (!FindSystemDevice(m_calls, false, device, id)) return MIDIERR_NODEVICE;
  auto* state = new (std::nothrow) COutputState(m_calls, m_times);
  if (!state) return MMSYSERR_NOMEM;
  auto output = std::make_unique<CWinMmOutput>(state);
  if (::MMRESULT result = output->Open(id)) return result;
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

// winmm's own texts only: a result code of the multimedia interface is no Win32 error code, so
// the system's message table (FormatMessage) would give an unrelated text for it (under Wine
// MIDIERR_BADOPENMODE, 70, would read "Sharing paused.").
bool CWinMmBackend::GetErrorText(MMRESULT result, std::string& text) {
  ::WCHAR buffer[MAXERRORLENGTH] = {};
  if (m_calls.outGetErrorText(result, buffer, MAXERRORLENGTH) != MMSYSERR_NOERROR || buffer[0] == 0) {
    buffer[0] = 0;
    if (m_calls.inGetErrorText(result, buffer, MAXERRORLENGTH) != MMSYSERR_NOERROR) return false;
  }
  size_t length = wcsnlen(buffer, MAXERRORLENGTH);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
    --length;
  text = ToUtf8(buffer, length);
  return !text.empty();
}

}  // namespace Platform::Midi::Detail
