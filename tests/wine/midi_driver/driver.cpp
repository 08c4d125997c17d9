// winemidirelay.drv: a Wine MIDI driver that shows the MIDI devices of wine-midi-relay (the
// ports of a JACK server, named as the project's Linux "MIDI Interfaces" dialog names them) to
// every Windows program of a Wine prefix. Wine's multimedia layer loads one driver, the one
// named in HKCU\Software\Wine\Drivers, value Audio ("midirelay" loads this file); scripts/wine-midi
// registers it and starts the relay.
//
// Exports: the four that Wine's audio device layer requires of every driver (this one offers
// no audio endpoints), DriverProc, and the classic MIDI driver entry points modMessage and
// midMessage. Notifications reach the program through winmm's DriverCallback with the callback
// it passed to its open: MIM_DATA, MIM_LONGDATA and MOM_DONE on the driver's threads, the open
// and close notices on the caller's thread.
//
// The device list is taken once, when winmm loads the driver (a program sees the ports as they
// were at its start, as winmm counts its devices only once per process), with a bounded wait.

#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>
#include <mmreg.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/midi_driver/input_buffers.h"
#include "tests/wine/midi_driver/output_queue.h"
#include "tests/wine/midi_driver/relay_link.h"

extern "C" BOOL WINAPI DriverCallback(DWORD_PTR callback, DWORD flags, HDRVR device, DWORD message, DWORD_PTR instance,
                                      DWORD_PTR param1, DWORD_PTR param2);

namespace WineMidi {
namespace {

constexpr DWORD kListWaitMs = 3000;
constexpr DWORD kOpenWaitMs = 10000;  // the relay's open waits for JACK's graph (bounded at 2 s)
constexpr DWORD kSendWaitMs = 5000;

struct SDevices {
  std::vector<std::wstring> inputs;
  std::vector<std::wstring> outputs;
  std::vector<std::string> inputNames;  // UTF-8, as the relay knows them
  std::vector<std::string> outputNames;
};

std::wstring Widen(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size);
  return out;
}

SDevices TakeList() {
  SDevices devices;
  CRelayLink link;
  EFrame kind;
  std::vector<uint8_t> payload;
  if (!link.Connect(kListWaitMs) || !link.Write(EFrame::kList, nullptr, 0) || !link.Read(kind, payload) ||
      kind != EFrame::kDevices)
    return devices;
  for (size_t at = 0; at + 2 <= payload.size();) {
    const bool input = payload[at] == kDirectionInput;
    const size_t length = payload[at + 1];
    if (at + 2 + length > payload.size()) break;
    std::string name(payload.begin() + long(at + 2), payload.begin() + long(at + 2 + length));
    (input ? devices.inputs : devices.outputs).push_back(Widen(name));
    (input ? devices.inputNames : devices.outputNames).push_back(std::move(name));
    at += 2 + length;
  }
  return devices;
}

const SDevices& Devices() {
  static const SDevices devices = TakeList();
  return devices;
}

// Reaches the program through the callback it gave at its open.
class CNotifier : public INotify {
public:
  CNotifier(const MIDIOPENDESC& desc, DWORD flags) : m_desc(desc), m_flags(flags) {}
  void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) override {
    DriverCallback(m_desc.dwCallback, HIWORD(m_flags & CALLBACK_TYPEMASK), reinterpret_cast<HDRVR>(m_desc.hMidi),
                   message, m_desc.dwInstance, param1, param2);
  }

private:
  MIDIOPENDESC m_desc;
  DWORD m_flags;
};

// Opens the device on a new connection; the relay's result, or MIDIERR_NODEVICE when the relay
// is gone.
DWORD OpenOnRelay(CRelayLink& link, EFrame open, const std::string& name, DWORD& longest) {
  EFrame kind;
  std::vector<uint8_t> reply;
  if (!link.Connect(kOpenWaitMs) || !link.Write(open, name.data(), name.size()) || !link.Read(kind, reply) ||
      kind != EFrame::kOpened || reply.size() < 8)
    return MIDIERR_NODEVICE;
  longest = GetU32(reply.data() + 4);
  return GetU32(reply.data());
}

class CInput final : public CNotifier {
public:
  using CNotifier::CNotifier;
  ~CInput() { StopReading(); }

  // Once this returns no delivery runs, and closeReported is final.
  void StopReading() {
    m_closing.store(true);
    m_link.Shutdown();
    if (m_reader.joinable()) m_reader.join();
  }

  DWORD Open(const std::string& name) {
    DWORD longest = 0;
    const DWORD result = OpenOnRelay(m_link, EFrame::kOpenInput, name, longest);
    if (result != MMSYSERR_NOERROR) return result;
    m_link.SetReplyWait(0);
    m_reader = std::thread([this] { Read(); });
    return MMSYSERR_NOERROR;
  }

  CInputBuffers buffers{*this};

private:
  void Read() {
    EFrame kind;
    std::vector<uint8_t> bytes;
    while (m_link.Read(kind, bytes))
      if (kind == EFrame::kReceived) buffers.Deliver(bytes.data(), bytes.size());
    // The relay ended the connection: the device's port went away (or the relay did). Windows
    // drivers close a device that is unplugged and say so; the program's own close then adds
    // nothing.
    if (!m_closing.load() && !closeReported.exchange(true)) Notify(MIM_CLOSE, 0, 0);
  }

public:
  std::atomic<bool> closeReported{false};

private:
  CRelayLink m_link;
  std::thread m_reader;
  std::atomic<bool> m_closing{false};
};

class COutput final : public CNotifier, public ISender {
public:
  using CNotifier::CNotifier;

  DWORD Open(const std::string& name) {
    DWORD longest = 0;
    return OpenOnRelay(m_link, EFrame::kOpenOutput, name, longest);
  }

  // Called by the queue, one message at a time.
  DWORD Send(const uint8_t* bytes, size_t length) override {
    EFrame kind;
    if (m_broken || !m_link.Write(EFrame::kSend, bytes, length) || !m_link.Read(kind, m_reply) ||
        kind != EFrame::kSent || m_reply.size() < 4) {
      m_broken = true;  // the relay is gone: later sends fail at once
      Gone();
      return MIDIERR_NODEVICE;
    }
    const DWORD result = GetU32(m_reply.data());
    if (result == MIDIERR_NODEVICE) Gone();  // the device's port went away
    return result;
  }

  std::atomic<bool> closeReported{false};

  std::unique_ptr<COutputQueue> queue = std::make_unique<COutputQueue>(*this, *this);

private:
  void Gone() {
    if (!closeReported.exchange(true)) Notify(MOM_CLOSE, 0, 0);
  }

  CRelayLink m_link;
  std::vector<uint8_t> m_reply;
  bool m_broken = false;
};

DWORD Prepare(DWORD_PTR headerParam, DWORD_PTR size) {
  auto* header = reinterpret_cast<MIDIHDR*>(headerParam);
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= MHDR_PREPARED;
  header->dwFlags &= ~(MHDR_DONE | MHDR_INQUEUE);
  return MMSYSERR_NOERROR;
}

DWORD Unprepare(DWORD_PTR headerParam, DWORD_PTR size) {
  auto* header = reinterpret_cast<MIDIHDR*>(headerParam);
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

template <class TCaps>
void FillCaps(TCaps& caps, const std::wstring& name) {
  caps.wMid = MM_UNMAPPED;
  caps.wPid = MM_PID_UNMAPPED;
  caps.vDriverVersion = 0x0100;
  const size_t n = name.size() < MAXPNAMELEN - 1 ? name.size() : MAXPNAMELEN - 1;
  name.copy(caps.szPname, n);
  caps.szPname[n] = L'\0';
}

DWORD GetCaps(bool input, UINT id, DWORD_PTR capsParam, DWORD_PTR size) {
  const std::vector<std::wstring>& names = input ? Devices().inputs : Devices().outputs;
  if (id >= names.size()) return MMSYSERR_BADDEVICEID;
  if (!capsParam) return MMSYSERR_INVALPARAM;
  if (input) {
    MIDIINCAPSW caps{};
    FillCaps(caps, names[id]);
    memcpy(reinterpret_cast<void*>(capsParam), &caps, size < sizeof caps ? size : sizeof caps);
  } else {
    MIDIOUTCAPSW caps{};
    FillCaps(caps, names[id]);
    caps.wTechnology = MOD_MIDIPORT;
    caps.wChannelMask = 0xFFFF;
    memcpy(reinterpret_cast<void*>(capsParam), &caps, size < sizeof caps ? size : sizeof caps);
  }
  return MMSYSERR_NOERROR;
}

template <class TDevice>
DWORD OpenDevice(const std::vector<std::string>& names, UINT id, DWORD_PTR user, DWORD_PTR descParam, DWORD_PTR flags,
                 UINT openMessage) {
  if (id >= names.size()) return MMSYSERR_BADDEVICEID;
  const auto* desc = reinterpret_cast<const MIDIOPENDESC*>(descParam);
  if (!desc || !user) return MMSYSERR_INVALPARAM;
  auto device = std::make_unique<TDevice>(*desc, DWORD(flags));
  const DWORD result = device->Open(names[id]);
  if (result != MMSYSERR_NOERROR) return result;
  // winmm hands back whatever is written here with every later message of this handle.
  *reinterpret_cast<DWORD_PTR*>(user) = reinterpret_cast<DWORD_PTR>(device.get());
  device.release()->Notify(openMessage, 0, 0);
  return MMSYSERR_NOERROR;
}

// The messages that need no open device, alike for both directions: false for any other. The
// first six messages of either direction (count, capabilities, open, close, prepare, unprepare)
// come in the same order, so an input's is answered by its output counterpart's number.
bool AnswerWithoutDevice(bool input, UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2,
                         DWORD& result) {
  if (input && message >= MIDM_GETNUMDEVS && message <= MIDM_UNPREPARE)
    message = message - MIDM_GETNUMDEVS + MODM_GETNUMDEVS;
  switch (message) {
    case DRVM_INIT:
    case DRVM_EXIT:
    case DRVM_ENABLE:
    case DRVM_DISABLE: result = MMSYSERR_NOERROR; return true;
    case MODM_GETNUMDEVS: result = DWORD((input ? Devices().inputs : Devices().outputs).size()); return true;
    case MODM_GETDEVCAPS: result = GetCaps(input, id, param1, param2); return true;
    case MODM_OPEN:
      result = input ? OpenDevice<CInput>(Devices().inputNames, id, user, param1, param2, MIM_OPEN)
                     : OpenDevice<COutput>(Devices().outputNames, id, user, param1, param2, MOM_OPEN);
      return true;
    case MODM_PREPARE: result = Prepare(param1, param2); return true;
    case MODM_UNPREPARE: result = Unprepare(param1, param2); return true;
    default: return false;
  }
}

}  // namespace
}  // namespace WineMidi

using namespace WineMidi;

extern "C" {

__declspec(dllexport) LRESULT CALLBACK
    DriverProc(DWORD_PTR id, HDRVR driver, UINT message, LPARAM param1, LPARAM param2) {
  switch (message) {
    case DRV_LOAD:
      Devices();  // the one listing, here and not in DllMain
      return 1;
    case DRV_FREE:
    case DRV_OPEN:
    case DRV_CLOSE:
    case DRV_ENABLE:
    case DRV_DISABLE: return 1;
    case DRV_QUERYCONFIGURE: return 0;
    case DRV_INSTALL:
    case DRV_REMOVE: return DRVCNF_OK;
    default: return DefDriverProc(id, driver, message, param1, param2);
  }
}

__declspec(dllexport) DWORD WINAPI
    midMessage(UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
  DWORD result = 0;
  if (AnswerWithoutDevice(true, id, message, user, param1, param2, result)) return result;
  auto* input = reinterpret_cast<CInput*>(user);
  if (!input) return MMSYSERR_INVALHANDLE;
  switch (message) {
    case MIDM_ADDBUFFER: return input->buffers.AddBuffer(reinterpret_cast<MIDIHDR*>(param1), DWORD(param2));
    case MIDM_START: return input->buffers.Start();
    case MIDM_STOP: return input->buffers.Stop();
    case MIDM_RESET: return input->buffers.Reset();
    case MIDM_CLOSE: {
      if (input->buffers.HasQueued()) return MIDIERR_STILLPLAYING;
      std::unique_ptr<CInput> closing(input);
      closing->StopReading();  // no delivery runs after this
      const bool reported = closing->closeReported.load();
      CNotifier notifier = *closing;
      closing.reset();
      if (!reported) notifier.Notify(MIM_CLOSE, 0, 0);
      return MMSYSERR_NOERROR;
    }
    default: return MMSYSERR_NOTSUPPORTED;
  }
}

__declspec(dllexport) DWORD WINAPI
    modMessage(UINT id, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
  DWORD result = 0;
  if (AnswerWithoutDevice(false, id, message, user, param1, param2, result)) return result;
  auto* output = reinterpret_cast<COutput*>(user);
  if (!output) return MMSYSERR_INVALHANDLE;
  switch (message) {
    case MODM_DATA: return output->queue->ShortData(DWORD(param1));
    case MODM_LONGDATA: return output->queue->LongData(reinterpret_cast<MIDIHDR*>(param1), DWORD(param2));
    case MODM_RESET:
      // No note-offs: the devices here are SysEx peers, and a note-off is a message they
      // would receive that the program never sent.
      return output->queue->Reset();
    case MODM_CLOSE: {
      if (output->queue->HasQueued()) return MIDIERR_STILLPLAYING;
      std::unique_ptr<COutput> closing(output);
      closing->queue.reset();  // its thread has made its last report
      CNotifier notifier = *closing;
      const bool reported = closing->closeReported.load();
      closing.reset();
      if (!reported) notifier.Notify(MOM_CLOSE, 0, 0);
      return MMSYSERR_NOERROR;
    }
    default: return MMSYSERR_NOTSUPPORTED;
  }
}

// Wine's audio device layer requires these of every driver it may load. This one has no audio
// endpoints, and a priority above Wine's own drivers so that it wins wherever it is listed.
__declspec(dllexport) int WINAPI GetPriority() { return 3; }

__declspec(dllexport) HRESULT WINAPI GetEndpointIDs(int, WCHAR*** ids, GUID** guids, UINT* count, UINT* defaultIndex) {
  *ids = nullptr;
  *guids = nullptr;
  *count = 0;
  *defaultIndex = 0;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI GetAudioEndpoint(void*, void*, void** client) {
  *client = nullptr;
  return E_NOTIMPL;
}

__declspec(dllexport) HRESULT WINAPI GetAudioSessionManager(void*, void** manager) {
  *manager = nullptr;
  return E_NOTIMPL;
}

}  // extern "C"
