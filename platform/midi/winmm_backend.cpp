/*
 * Lists winmm's MIDI devices and opens them as input or output connections. A listed entry carries
 * the UTF-8 name and a key that counts earlier devices of the same name; opening reads the
 * system's list again and matches both to get the current device id. An input connection keeps
 * buffers queued and passes received bytes to its sink from winmm's callback. An output connection
 * blocks in each send until winmm marks the message done or the time limit passes. Both
 * connections release in their destructors whatever their Open acquired, even when it stopped
 * partway.
 */
#include "platform/midi/winmm_backend.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>

#include "platform/midi/midi_options.h"

namespace Platform::Midi::Detail {
namespace {

// Device names come as UTF-16; the layer's names are UTF-8.
std::string ToUtf8(const wchar_t* text) {
  // With length -1 the count includes the terminating null, so 1 means an empty name and 0 a
  // failed conversion; both come back as an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  // Drops the null that the call wrote at the end; left in, it would count in size() and spoil
  // comparisons with ==.
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

// The names of the devices Windows lists now, in its order.
std::vector<std::string> SystemNames(bool input) {
  std::vector<std::string> names;
  const UINT count = input ? ::midiInGetNumDevs() : ::midiOutGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    std::wstring name;
    if (input) {
      MIDIINCAPSW caps{};
      if (::midiInGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR) name = caps.szPname;
    } else {
      MIDIOUTCAPSW caps{};
      if (::midiOutGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR) name = caps.szPname;
    }
    // A device whose caps cannot be read still gets an entry, with an empty name, because
    // FindSystemDevice takes the index in this list as the winmm device id.
    names.push_back(ToUtf8(name.c_str()));
  }
  return names;
}

// Windows numbers its devices afresh when one comes or goes, so a listed device is found again
// by its name at the open; the key counts earlier devices of the same name.
UINT FindSystemDevice(bool input, const CDeviceEntry& device, bool& found) {
  const std::vector<std::string> names = SystemNames(input);
  size_t seen = 0;
  for (UINT id = 0; id < names.size(); ++id) {
    if (names[id] != device.name) continue;
    // With the names A, B, A, looking for A with key 1 passes over id 0 and returns id 2.
    // ListDevices has to count duplicates the same way.
    if (std::to_string(seen++) == device.key) {
      found = true;
      return id;
    }
  }
  found = false;
  return 0;
}

// Bytes of a short message by its status byte.
size_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status >= 0xF8 || status == 0xF6) return 1;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  // 0xF0, 0xF4, 0xF5 and 0xF7 end here. Below are only channel messages, whose low four bits are
  // the channel: 0xC5 gives kind 0xC0 and 2 bytes, 0x93 gives 0x90 and 3.
  if (status >= 0xF0) return 1;
  const uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

class CWinMmInput final : public CInputConnection {
public:
  explicit CWinMmInput(IInputSink& sink) : m_sink(sink) {}

  ~CWinMmInput() override {
    if (!m_handle) return;
    m_closing = true;  // buffers coming back from the reset are not queued again
    ::midiInReset(m_handle);
    // Open may have stopped partway, so only headers that were really prepared are unprepared.
    for (Buffer& buffer : m_buffers)
      if (buffer.header.dwFlags & MHDR_PREPARED)
        ::midiInUnprepareHeader(m_handle, &buffer.header, sizeof buffer.header);
    ::midiInClose(m_handle);  // after it returns, no callback runs any more
  }

  MMRESULT Open(UINT id) {
    MMRESULT result = ::midiInOpen(&m_handle, id, reinterpret_cast<::DWORD_PTR>(&OnInput),
                                   reinterpret_cast<::DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
      // A null handle tells the destructor that there is nothing to reset or close.
      m_handle = nullptr;
      return result;
    }
    for (Buffer& buffer : m_buffers) {
      buffer.header.lpData = buffer.bytes.data();
      buffer.header.dwBufferLength = static_cast<::DWORD>(buffer.bytes.size());
      result = ::midiInPrepareHeader(m_handle, &buffer.header, sizeof buffer.header);
      if (result == MMSYSERR_NOERROR)
        result = ::midiInAddBuffer(m_handle, &buffer.header, sizeof buffer.header);
      if (result != MMSYSERR_NOERROR) return result;  // the destructor cleans up
    }
    return ::midiInStart(m_handle);
  }

private:
  struct Buffer {
    ::MIDIHDR header{};
    std::array<char, CWinMmBackend::kInputBufferSize> bytes{};
  };

  // winmm's callback thread.
  static void CALLBACK OnInput(::HMIDIIN handle, UINT message, ::DWORD_PTR instance,
                               ::DWORD_PTR param1, ::DWORD_PTR) {
    auto* self = reinterpret_cast<CWinMmInput*>(instance);
    if (message == MIM_DATA || message == MIM_MOREDATA) {
      // The status is in the low byte, the data bytes follow above it: 0x643C90 becomes 90 3C 64.
      const uint8_t bytes[3] = {uint8_t(param1), uint8_t(param1 >> 8), uint8_t(param1 >> 16)};
      if (size_t length = ShortMessageLength(bytes[0])) self->m_sink.OnBytes(bytes, length);
    } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
      // An incomplete SysEx (MIM_LONGERROR) goes on as bytes too: the layer's parser reports
      // a SysEx that the next status byte cuts short as incomplete.
      auto* header = reinterpret_cast<::MIDIHDR*>(param1);
      if (self->m_closing) return;
      if (header->dwBytesRecorded > 0)
        self->m_sink.OnBytes(reinterpret_cast<const uint8_t*>(header->lpData),
                             header->dwBytesRecorded);
      header->dwBytesRecorded = 0;
      ::midiInAddBuffer(handle, header, sizeof *header);
    }
  }

  // Held by reference, so the sink must outlive the connection.
  IInputSink& m_sink;
  ::HMIDIIN m_handle = nullptr;
  // Atomic because the closing thread sets it while winmm's callback thread reads it.
  std::atomic<bool> m_closing{false};
  std::array<Buffer, CWinMmBackend::kInputBuffers> m_buffers{};
};

class CWinMmOutput final : public COutputConnection {
public:
  ~CWinMmOutput() override {
    if (m_handle) {
      ::midiOutReset(m_handle);
      ::midiOutClose(m_handle);
    }
    if (m_done) CloseHandle(m_done);
  }

  MMRESULT Open(UINT id) {
    m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_done) return MMSYSERR_NOMEM;
    MMRESULT result = ::midiOutOpen(&m_handle, id, reinterpret_cast<::DWORD_PTR>(m_done), 0,
                                    CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) m_handle = nullptr;
    return result;
  }

  MMRESULT Send(const uint8_t* bytes, size_t length) override {
    ::MIDIHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(bytes));  // only read
    header.dwBufferLength = static_cast<::DWORD>(length);
    header.dwBytesRecorded = static_cast<::DWORD>(length);
    MMRESULT result = ::midiOutPrepareHeader(m_handle, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) return result;
    ResetEvent(m_done);
    result = ::midiOutLongMsg(m_handle, &header, sizeof header);
    // At 3 bytes a millisecond, the longest message of 65536 bytes gets 21845 + 5000 = 26845 ms.
    if (result == MMSYSERR_NOERROR) {
      // 3125 bytes a second on the wire, and five seconds to spare.
      const ::DWORD limit = static_cast<::DWORD>(length / 3 + 5000);
      const ::DWORD started = GetTickCount();
      // The header's flag decides, not the event: a wake-up that comes early just goes round again
      // with the time that is left.
      while (!(header.dwFlags & MHDR_DONE)) {
        // The unsigned subtraction stays right when the tick count wraps to zero between the two
        // readings.
        const ::DWORD spent = GetTickCount() - started;
        if (spent >= limit) {
          ::midiOutReset(m_handle);  // hands the header back
          result = MMSYSERR_ERROR;
          break;
        }
        WaitForSingleObject(m_done, limit - spent);
      }
    }
    // The header is a local and points at the caller's bytes, so winmm must be finished with both
    // before this returns. A refused midiOutLongMsg comes through here too, since the header was
    // prepared by then; its error stays in result.
    while (::midiOutUnprepareHeader(m_handle, &header, sizeof header) == MIDIERR_STILLPLAYING)
      Sleep(1);
    return result;
  }

  size_t GetMaxMessageSize() const override { return CWinMmBackend::kMaxMessage; }

private:
  ::HMIDIOUT m_handle = nullptr;
  HANDLE m_done = nullptr;
};

}  // namespace

void CWinMmBackend::ListDevices(bool input, std::vector<CDeviceEntry>& out) {
  if (!GetSystemDevicesEnabled()) return;
  std::vector<std::string> names = SystemNames(input);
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
  bool found = false;
  const UINT id = FindSystemDevice(true, device, found);
  if (!found) return MIDIERR_NODEVICE;
  auto input = std::make_unique<CWinMmInput>(sink);
  // On failure the local input is destroyed, which closes whatever Open got done, and connection
  // stays as it was.
  if (MMRESULT result = input->Open(id)) return result;
  connection = std::move(input);
  return MMSYSERR_NOERROR;
}

MMRESULT CWinMmBackend::OpenOutput(const CDeviceEntry& device,
                                   std::unique_ptr<COutputConnection>& connection) {
  bool found = false;
  const UINT id = FindSystemDevice(false, device, found);
  if (!found) return MIDIERR_NODEVICE;
  auto output = std::make_unique<CWinMmOutput>();
  if (MMRESULT result = output->Open(id)) return result;
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

}  // namespace Platform::Midi::Detail
