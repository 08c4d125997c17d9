// The layer's entry points: device lists, handle table and error texts. The work of an open
// handle is done by CInputHandle / COutputHandle; the devices come from the back ends.

#include "platform/midi/api/midi_api.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/midi/api/midi_options.h"
#include "platform/midi/api/midi_reach.h"
#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/header_flags.h"
#include "platform/midi/layer/input_handle.h"
#include "platform/midi/layer/output_handle.h"

namespace Platform::Midi {
namespace {

using Detail::CDeviceEntry;
using Detail::CInputHandle;
using Detail::COutputHandle;

// One side's devices as last listed. The flag tells a list that was taken and came out empty from
// one never taken, so a system without devices is not listed again at each lookup.
struct CDeviceList {
  std::vector<CDeviceEntry> devices;
  bool taken = false;
};

// The one state behind all entry points; its mutex guards both lists, both tables and the counter.
// Both sides draw from the same counter, so an input and an output never share a number, and a
// closed handle's number is not given out again. Counting from 1 keeps the null handle from ever
// naming an object. The tables hold shared pointers so that a call under way keeps its object when
// another thread removes the entry.
struct CLayer {
  std::mutex mutex;
  CDeviceList inputs;
  CDeviceList outputs;
  std::map<uintptr_t, std::shared_ptr<CInputHandle>> inHandles;
  std::map<uintptr_t, std::shared_ptr<COutputHandle>> outHandles;
  uintptr_t nextHandle = 1;
};

// Never destroyed: a handle left open at exit must not meet a destroyed table.
CLayer& Layer() {
  static CLayer* layer = new CLayer;
  return *layer;
}

std::vector<CDeviceEntry> ListDevices(bool input) {
  std::vector<CDeviceEntry> devices;
  // Each back end in turn gets the same vector, so the order of GetBackends has a part in which
  // index a device gets.
  for (Detail::CBackend* backend : Detail::GetBackends()) backend->ListDevices(input, devices);
  return devices;
}

// Takes a fresh list (without holding the table's lock: a back end may be slow) and makes it
// the one that indexes refer to.
UINT TakeList(bool input) {
  std::vector<CDeviceEntry> devices = ListDevices(input);
  CLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  CDeviceList& list = input ? layer.inputs : layer.outputs;
  list.devices = std::move(devices);
  list.taken = true;
  // Counted while the lock is still held, so the number belongs to the list just stored even if
  // another thread takes a new one right after.
  return static_cast<UINT>(list.devices.size());
}

// A copy of entry deviceId of the current list; the list is taken first if there is none yet.
bool GetDevice(bool input, UINT deviceId, CDeviceEntry& out) {
  CLayer& layer = Layer();
  // The first pass may find no list yet and take one; the second then reads it. The inner block
  // ends the lock before TakeList, which locks the same non-recursive mutex and would otherwise
  // deadlock. Nothing clears the taken flag, so the second pass returns from inside the loop.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(layer.mutex);
      const CDeviceList& list = input ? layer.inputs : layer.outputs;
      if (list.taken) {
        if (deviceId >= list.devices.size()) return false;
        // Copied, not referenced: the caller goes on without the lock, and a new count may replace
        // the list meanwhile.
        out = list.devices[deviceId];
        return true;
      }
    }
    TakeList(input);
  }
  return false;
}

void CopyName(const std::string& name, char (&target)[MAXPNAMELEN]) {
  // At most MAXPNAMELEN - 1 bytes are copied, which leaves the last place for the terminator.
  size_t n = name.size() < MAXPNAMELEN - 1 ? name.size() : MAXPNAMELEN - 1;
  std::memcpy(target, name.data(), n);
  target[n] = '\0';
}

// Accepts no callback or a callback function, plus the extra flags that the side allows.
// MIDI_IO_STATUS therefore passes for an input and is MMSYSERR_INVALFLAG for an output, whose
// allowed set is 0. A function type without a function is MMSYSERR_INVALPARAM; a function given
// with CALLBACK_NULL is no error, and Open drops it.
MMRESULT CheckOpenFlags(DWORD flags, bool hasCallback, DWORD allowed) {
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  if (flags & ~(CALLBACK_TYPEMASK | allowed)) return MMSYSERR_INVALFLAG;
  if (type == CALLBACK_FUNCTION && !hasCallback) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// Null for a code outside the table, which makes GetErrorText ask the back ends.
const char* ErrorText(MMRESULT result) {
  switch (result) {
    case MMSYSERR_NOERROR: return "The operation completed successfully.";
    case MMSYSERR_ERROR: return "An unspecified error occurred.";
    case MMSYSERR_BADDEVICEID: return "The device number is out of range.";
    case MMSYSERR_NOTENABLED: return "The driver could not be enabled.";
    case MMSYSERR_ALLOCATED: return "The device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The device handle is not valid.";
    case MMSYSERR_NODRIVER: return "The MIDI system is not available.";
    case MMSYSERR_NOMEM: return "There is not enough memory for the operation.";
    case MMSYSERR_NOTSUPPORTED: return "The operation is not supported.";
    case MMSYSERR_BADERRNUM: return "The error number is out of range.";
    case MMSYSERR_INVALFLAG: return "An invalid flag was passed.";
    case MMSYSERR_INVALPARAM: return "An invalid parameter was passed.";
    case MIDIERR_UNPREPARED: return "The buffer header has not been prepared.";
    case MIDIERR_STILLPLAYING: return "Buffers are still queued on the device.";
    case MIDIERR_NOTREADY: return "The device is busy.";
    case MIDIERR_NODEVICE: return "The MIDI device is not present.";
    case MIDIERR_MSGTOOLONG: return "The message is too long for the device.";
    default: return nullptr;
  }
}

MMRESULT GetErrorText(MMRESULT result, char* text, UINT textSize) {
  if (!text || textSize == 0) return MMSYSERR_INVALPARAM;
  const char* message = ErrorText(result);
  // Declared out here because message may point into it until the copy at the end.
  std::string system;
  if (!message) {
    // A code of the system's own that this table lacks: the system's text.
    for (Detail::CBackend* backend : Detail::GetBackends()) {
      // The first back end that knows the code wins.
      if (backend->GetErrorText(result, system)) {
        message = system.c_str();
        break;
      }
    }
  }
  // An unknown code still leaves a terminated, empty text in the caller's buffer.
  if (!message) {
    text[0] = '\0';
    return MMSYSERR_BADERRNUM;
  }
  size_t n = std::strlen(message);
  // A text too long is cut before the first character that does not fit whole. With textSize 3,
  // "aé" (3 bytes) starts at n = 2; byte 2 is the second half of "é", so n drops to 1 and the
  // result is "a".
  if (n > textSize - 1) {
    n = textSize - 1;
    while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;  // whole characters
  }
  std::memcpy(text, message, n);
  text[n] = '\0';
  return MMSYSERR_NOERROR;
}

// A larger size is accepted, a smaller one is not: the layer works with a whole MIDIHDR.
bool HeaderSizeOk(UINT headerSize) { return headerSize >= sizeof(MIDIHDR); }

// What differs between the input and the output side of the layer beyond the handle and
// callback types, which each handle class names; everything else is one template for both.
template <class THandle>
struct SSide;

template <>
struct SSide<CInputHandle> {
  using Caps = MIDIINCAPSA;
  static constexpr bool kInput = true;
  static constexpr DWORD kOpenFlags = MIDI_IO_STATUS;
  static auto& Handles(CLayer& layer) { return layer.inHandles; }
  // Unlike the output side, this passes the flags on, since MIDI_IO_STATUS changes how an input
  // reports its messages.
  static std::shared_ptr<CInputHandle> Make(HMIDIIN handle, MIDIINPROC callback, DWORD_PTR instance, DWORD flags) {
    return std::make_shared<CInputHandle>(handle, callback, instance, flags);
  }
  static void FillCaps(Caps&) {}
};

template <>
struct SSide<COutputHandle> {
  using Caps = MIDIOUTCAPSA;
  static constexpr bool kInput = false;
  static constexpr DWORD kOpenFlags = 0;
  static auto& Handles(CLayer& layer) { return layer.outHandles; }
  static std::shared_ptr<COutputHandle> Make(HMIDIOUT handle, MIDIOUTPROC callback, DWORD_PTR instance, DWORD) {
    return std::make_shared<COutputHandle>(handle, callback, instance);
  }
  static void FillCaps(Caps& caps) {
    // These fields exist for outputs only. The mask has one bit for each of the 16 MIDI channels,
    // so the port takes them all.
    caps.wTechnology = MOD_MIDIPORT;
    caps.wChannelMask = 0xFFFF;
  }
};

// Looks the handle up under the lock and returns a shared owner, or null for an unknown handle.
// The lock is gone by the time the caller uses the object, so a callback made meanwhile can enter
// the layer again, and a close on another thread cannot destroy the object under the call.
template <class THandle>
std::shared_ptr<THandle> Find(typename THandle::Handle handle) {
  CLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto& handles = SSide<THandle>::Handles(layer);
  auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles.end() ? nullptr : it->second;
}

template <class THandle>
MMRESULT GetDevCaps(UINT deviceId, typename SSide<THandle>::Caps* caps, UINT capsSize) {
  using Side = SSide<THandle>;
  if (!caps || capsSize == 0) return MMSYSERR_INVALPARAM;
  CDeviceEntry device;
  if (!GetDevice(Side::kInput, deviceId, device)) return MMSYSERR_BADDEVICEID;
  // Zeroed first, so a field that is not set below reaches the caller as 0.
  typename Side::Caps full{};
  full.wMid = 0xFFFF;
  full.wPid = 0xFFFF;
  full.vDriverVersion = 0x0100;
  CopyName(device.name, full.szPname);
  Side::FillCaps(full);
  // A caller with a smaller structure gets just its front part; with a larger one, the bytes past
  // the full structure stay untouched.
  std::memcpy(caps, &full, capsSize < sizeof full ? capsSize : sizeof full);
  return MMSYSERR_NOERROR;
}

// Registers the object before opening it, so that callbacks made during the open can already use
// the handle. The caller's variable is null from the start and gets the handle only on success;
// until then a callback has to take it from the object, which is given its number when made.
template <class THandle>
MMRESULT Open(typename THandle::Handle* handle, UINT deviceId, typename THandle::Proc callback, DWORD_PTR instance,
              DWORD flags) {
  using Side = SSide<THandle>;
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  if (MMRESULT r = CheckOpenFlags(flags, callback != nullptr, Side::kOpenFlags)) return r;
  CDeviceEntry device;
  if (!GetDevice(Side::kInput, deviceId, device)) return MMSYSERR_BADDEVICEID;

  CLayer& layer = Layer();
  auto& handles = Side::Handles(layer);
  std::shared_ptr<THandle> object;
  uintptr_t id;
  try {
    std::lock_guard<std::mutex> lock(layer.mutex);
    // A number is used up even when the open then fails, so a failed handle cannot later name
    // another object.
    id = layer.nextHandle++;
    // After the flag check, type bits can only mean CALLBACK_FUNCTION; without them the callback
    // is dropped here.
    object = Side::Make(reinterpret_cast<typename THandle::Handle>(id),
                        (flags & CALLBACK_TYPEMASK) ? callback : nullptr, instance, flags);
    handles[id] = object;  // before the first callback, which may use the handle
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  // Called without the table's lock: the device may be slow to open, and a callback that looks up
  // its handle would otherwise wait for this thread.
  MMRESULT result = object->Open(device);
  if (result != MMSYSERR_NOERROR) {
    // Takes back the early registration. The local pointer still owns the object, so it is
    // destroyed on return and not under the lock.
    std::lock_guard<std::mutex> lock(layer.mutex);
    handles.erase(id);
    return result;
  }
  *handle = reinterpret_cast<typename THandle::Handle>(id);
  return MMSYSERR_NOERROR;
}

// Calls a member of the handle's object; an unknown handle is MMSYSERR_INVALHANDLE.
template <class THandle, class... TArgs>
MMRESULT Call(typename THandle::Handle handle, MMRESULT (THandle::*member)(TArgs...), TArgs... args) {
  // THandle is deduced from the member pointer, as the handle's type alone cannot tell it. The
  // local owner keeps the object alive until the member returns.
  auto object = Find<THandle>(handle);
  return object ? ((*object).*member)(args...) : MMSYSERR_INVALHANDLE;
}

// The same for the calls that take a buffer header and its size.
template <class THandle>
MMRESULT CallWithHeader(typename THandle::Handle handle, MMRESULT (THandle::*member)(MIDIHDR*), MIDIHDR* header,
                        UINT headerSize) {
  // The size is checked before the handle, so a call with both wrong gets MMSYSERR_INVALPARAM.
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  return Call<THandle, MIDIHDR*>(handle, member, header);
}

// Preparing and unpreparing on a handle: the handle must be open; the step is the same for both
// sides (header_flags.h).
template <class THandle>
MMRESULT OnHeader(typename THandle::Handle handle, MMRESULT (*step)(MIDIHDR*), MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  // The lookup is just a test that the handle is open; the step works on the header alone and
  // never sees the object.
  return Find<THandle>(handle) ? step(header) : MMSYSERR_INVALHANDLE;
}

template <class THandle>
MMRESULT Close(typename THandle::Handle handle) {
  auto object = Find<THandle>(handle);
  if (!object) return MMSYSERR_INVALHANDLE;
  // Closed outside the lock, because callbacks that use the handle may still run while it closes.
  MMRESULT result = object->Close();
  // A refused close, such as one from the handle's own callback, keeps the entry, so the handle
  // stays valid and can be closed later. Erasing by number does no harm if another thread has
  // already removed it.
  if (result == MMSYSERR_NOERROR) {
    CLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    SSide<THandle>::Handles(layer).erase(reinterpret_cast<uintptr_t>(handle));
  }
  return result;
}

// The entry points that both sides have, defined once for a side; each side's names are
// spelled out where it is expanded, so that a search for an entry point finds its side.
#define TRELM_MIDI_SIDE_ENTRY_POINTS(THandle, NumDevs, DevCaps, OpenHandle, Prepare, Unprepare, ResetHandle, \
                                     CloseHandle, ErrorText)                                                 \
  UINT NumDevs() { return TakeList(SSide<THandle>::kInput); }                                                \
  MMRESULT DevCaps(UINT deviceId, SSide<THandle>::Caps* caps, UINT capsSize) {                               \
    return GetDevCaps<THandle>(deviceId, caps, capsSize);                                                    \
  }                                                                                                          \
  MMRESULT OpenHandle(THandle::Handle* handle, UINT deviceId, THandle::Proc callback, DWORD_PTR instance,    \
                      DWORD flags) {                                                                         \
    return Open<THandle>(handle, deviceId, callback, instance, flags);                                       \
  }                                                                                                          \
  MMRESULT Prepare(THandle::Handle handle, MIDIHDR* header, UINT headerSize) {                               \
    return OnHeader<THandle>(handle, &Detail::PrepareHeader, header, headerSize);                            \
  }                                                                                                          \
  MMRESULT Unprepare(THandle::Handle handle, MIDIHDR* header, UINT headerSize) {                             \
    return OnHeader<THandle>(handle, &Detail::UnprepareHeader, header, headerSize);                          \
  }                                                                                                          \
  MMRESULT ResetHandle(THandle::Handle handle) { return Call(handle, &THandle::Reset); }                     \
  MMRESULT CloseHandle(THandle::Handle handle) { return Close<THandle>(handle); }                            \
  MMRESULT ErrorText(MMRESULT result, char* text, UINT textSize) { return GetErrorText(result, text, textSize); }

}  // namespace

// ---- beyond the multimedia interface ----

std::string GetUnreachableText() {
  // With system devices switched off, the back ends are not asked at all.
  if (!GetSystemDevicesEnabled()) return "";
  std::vector<Detail::SReach> reaches;
  for (Detail::CBackend* backend : Detail::GetBackends()) reaches.push_back(backend->GetReach());
  return Detail::UnreachableText(reaches);
}

// Matches a saved name against the list that indexes currently refer to. It takes no list itself:
// before the first count there is nothing to match against. The entries are copied out so that the
// matching runs without the lock.
ESavedDevice FindSavedDevice(bool input, const std::string& saved, std::vector<UINT>& devices) {
  devices.clear();
  std::vector<Detail::SListedDevice> listed;
  {
    CLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    for (const CDeviceEntry& device : (input ? layer.inputs : layer.outputs).devices) {
      listed.push_back({device.name, device.facts});
      // A device without a plain name of its own is matched by its listed name.
      if (listed.back().facts.plainName.empty()) listed.back().facts.plainName = device.name;
    }
  }
  std::vector<size_t> found;
  const Detail::ESavedMatch match = Detail::MatchSavedName(listed, saved, found);
  // Entries were copied one for one and in order, so a position in the copy is the device's index.
  for (size_t i : found) devices.push_back(static_cast<UINT>(i));
  switch (match) {
    case Detail::ESavedMatch::kFound: return ESavedDevice::kFound;
    case Detail::ESavedMatch::kAmbiguous: return ESavedDevice::kAmbiguous;
    case Detail::ESavedMatch::kAbsent: break;
  }
  return ESavedDevice::kAbsent;
}

// ---- input ----

TRELM_MIDI_SIDE_ENTRY_POINTS(CInputHandle, midiInGetNumDevs, midiInGetDevCapsA, midiInOpen, midiInPrepareHeader,
                             midiInUnprepareHeader, midiInReset, midiInClose, midiInGetErrorTextA)

MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, UINT headerSize) {
  // Returns AddBuffer's own result once the size and the handle have passed; the header pointer
  // goes on unchecked.
  return CallWithHeader(handle, &CInputHandle::AddBuffer, header, headerSize);
}

MMRESULT midiInStart(HMIDIIN handle) { return Call(handle, &CInputHandle::Start); }

// ---- output ----

TRELM_MIDI_SIDE_ENTRY_POINTS(COutputHandle, midiOutGetNumDevs, midiOutGetDevCapsA, midiOutOpen, midiOutPrepareHeader,
                             midiOutUnprepareHeader, midiOutReset, midiOutClose, midiOutGetErrorTextA)

MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize) {
  // The same path as midiInAddBuffer: size, then handle, then the object's own answer.
  return CallWithHeader(handle, &COutputHandle::LongMsg, header, headerSize);
}

#undef TRELM_MIDI_SIDE_ENTRY_POINTS

}  // namespace Platform::Midi
