// The layer's entry points: device lists, handle table and error texts. The work of an open
// handle is done by CInputHandle / COutputHandle; the devices come from the back ends.

#include "platform/midi/midi_api.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/midi/backend.h"
#include "platform/midi/input_handle.h"
#include "platform/midi/output_handle.h"

namespace Platform::Midi {
namespace {

using Detail::CDeviceEntry;
using Detail::CInputHandle;
using Detail::COutputHandle;

// The devices of one direction as last listed. A device id is a position in this vector, so it
// holds only until the next listing replaces it.
struct CDeviceList {
  std::vector<CDeviceEntry> devices;
  // Tells "not listed yet" from "listed, and no device found"; an empty list that was taken is not
  // taken again by GetDevice.
  bool taken = false;
};

// The state shared by all entry points, guarded by its one mutex. The mutex is not recursive, so
// it is released before a back end lists devices and before a handle is opened or closed.
struct CLayer {
  std::mutex mutex;
  CDeviceList inputs;
  CDeviceList outputs;
  // Shared ownership lets an entry point go on using its object while another thread's close
  // removes it from the table.
  std::map<uintptr_t, std::shared_ptr<CInputHandle>> inHandles;
  std::map<uintptr_t, std::shared_ptr<COutputHandle>> outHandles;
  // Starts at 1 so that a handle is not null. Inputs and outputs draw from the same counter, so an
  // input's handle is not found among the outputs. A closed handle's number is not given out
  // again, short of the counter wrapping.
  uintptr_t nextHandle = 1;
};

// Never destroyed: a handle left open at exit must not meet a destroyed table.
CLayer& Layer() {
  static CLayer* layer = new CLayer;
  return *layer;
}

// The back ends fill one vector in the order of GetBackends: if the first adds 2 devices, those of
// the second start at id 2.
std::vector<CDeviceEntry> ListDevices(bool input) {
  std::vector<CDeviceEntry> devices;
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
  // Ids given out before this now refer to the new list. If two threads list at once, the one that
  // locks last decides.
  list.devices = std::move(devices);
  list.taken = true;
  return static_cast<UINT>(list.devices.size());
}

// A copy of entry deviceId of the current list; the list is taken first if there is none yet.
bool GetDevice(bool input, UINT deviceId, CDeviceEntry& out) {
  CLayer& layer = Layer();
  // The first turn may find no list and take one; the second then finds it, as taken does not go
  // back to false.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(layer.mutex);
      const CDeviceList& list = input ? layer.inputs : layer.outputs;
      if (list.taken) {
        // The id is unsigned, so -1 passed by a caller arrives as the largest value and is refused
        // here too.
        if (deviceId >= list.devices.size()) return false;
        // Copied under the lock, since another thread may replace the vector as soon as it is
        // released.
        out = list.devices[deviceId];
        return true;
      }
    }
    TakeList(input);
  }
  return false;
}

// Cuts a long name to leave room for the terminator: with a MAXPNAMELEN of 32, a 40-byte name
// keeps its first 31 bytes.
void CopyName(const std::string& name, char (&target)[MAXPNAMELEN]) {
  size_t n = name.size() < MAXPNAMELEN - 1 ? name.size() : MAXPNAMELEN - 1;
  std::memcpy(target, name.data(), n);
  target[n] = '\0';
}

// Accepts no callback or a callback function; the other callback types are refused. The flags are
// judged before the pointer, so a bad flag is reported even when the callback is missing too.
MMRESULT CheckOpenFlags(DWORD flags, bool hasCallback, DWORD allowed) {
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  // Input allows MIDI_IO_STATUS and output allows nothing more, so the same flag is valid for
  // midiInOpen and refused by midiOutOpen.
  if (flags & ~(CALLBACK_TYPEMASK | allowed)) return MMSYSERR_INVALFLAG;
  if (type == CALLBACK_FUNCTION && !hasCallback) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// Returns a shared pointer of the caller's own, which keeps the object alive after the lock is
// released. The handle is a number used as a key and is not dereferenced, so a stale or made-up
// one gives null.
template <class THandle, class TMap>
std::shared_ptr<THandle> Find(TMap& map, const void* handle) {
  CLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  auto it = map.find(reinterpret_cast<uintptr_t>(handle));
  return it == map.end() ? nullptr : it->second;
}

// Only names the map here, without the lock; Find locks before it searches.
std::shared_ptr<CInputHandle> FindIn(HMIDIIN handle) {
  return Find<CInputHandle>(Layer().inHandles, handle);
}

std::shared_ptr<COutputHandle> FindOut(HMIDIOUT handle) {
  return Find<COutputHandle>(Layer().outHandles, handle);
}

// Returns null for an unknown code, which GetErrorText turns into MMSYSERR_BADERRNUM.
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
  // A size of 0 must be refused first: the unsigned textSize - 1 below would wrap to a huge
  // length.
  if (!text || textSize == 0) return MMSYSERR_INVALPARAM;
  const char* message = ErrorText(result);
  if (!message) {
    text[0] = '\0';
    return MMSYSERR_BADERRNUM;
  }
  size_t n = std::strlen(message);
  // A text that does not fit is cut and still counts as success: a size of 10 gives "The opera"
  // and the terminator for MMSYSERR_NOERROR.
  if (n > textSize - 1) n = textSize - 1;
  std::memcpy(text, message, n);
  text[n] = '\0';
  return MMSYSERR_NOERROR;
}

// A larger size passes, so a caller may have a longer structure; a smaller one would lack fields
// the layer reads and writes.
bool HeaderSizeOk(UINT headerSize) { return headerSize >= sizeof(MIDIHDR); }

}  // namespace

// ---- input ----

UINT midiInGetNumDevs() { return TakeList(true); }

MMRESULT midiInGetDevCapsA(UINT deviceId, MIDIINCAPSA* caps, UINT capsSize) {
  if (!caps || capsSize == 0) return MMSYSERR_INVALPARAM;
  CDeviceEntry device;
  if (!GetDevice(true, deviceId, device)) return MMSYSERR_BADDEVICEID;
  MIDIINCAPSA full{};
  full.wMid = 0xFFFF;
  full.wPid = 0xFFFF;
  full.vDriverVersion = 0x0100;
  CopyName(device.name, full.szPname);
  // The structure is filled in full and then copied as far as the caller's size goes, so a shorter
  // buffer gets the leading fields and nothing is written past it.
  std::memcpy(caps, &full, capsSize < sizeof full ? capsSize : sizeof full);
  return MMSYSERR_NOERROR;
}

// Checks the arguments, enters a new object in the table, then opens the device. The caller's
// handle is null from the start and set only on success, so a failure after that leaves null in
// it.
MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, MIDIINPROC callback, DWORD_PTR instance,
                    DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  if (MMRESULT r = CheckOpenFlags(flags, callback != nullptr, MIDI_IO_STATUS)) return r;
  CDeviceEntry device;
  if (!GetDevice(true, deviceId, device)) return MMSYSERR_BADDEVICEID;

  CLayer& layer = Layer();
  std::shared_ptr<CInputHandle> object;
  uintptr_t id;
  // Covers the object and its table entry, which both allocate. If the entry fails, the object is
  // released on return and its number is simply skipped.
  try {
    std::lock_guard<std::mutex> lock(layer.mutex);
    id = layer.nextHandle++;
    object = std::make_shared<CInputHandle>(reinterpret_cast<HMIDIIN>(id),
                                            (flags & CALLBACK_TYPEMASK) ? callback : nullptr,
                                            instance, flags);
    layer.inHandles[id] = object;  // before the first callback, which may use the handle
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  // Opened without the table's lock: a callback during the open may call back into this API, which
  // takes that lock.
  MMRESULT result = object->Open(device);
  if (result != MMSYSERR_NOERROR) {
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Drops the table's share. The local pointer still holds the object until the function
    // returns, so its destructor, which stops the delivery thread, runs after the lock is
    // released.
    layer.inHandles.erase(id);
    return result;
  }
  *handle = reinterpret_cast<HMIDIIN>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize) {
  // The size is judged before the handle, so a wrong size gives MMSYSERR_INVALPARAM even for an
  // unknown handle.
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindIn(handle);
  return object ? object->Prepare(header) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindIn(handle);
  return object ? object->Unprepare(header) : MMSYSERR_INVALHANDLE;
}

// The header must be prepared and not already queued. From success until it is handed back, the
// delivery thread may write to its buffer.
MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindIn(handle);
  return object ? object->AddBuffer(header) : MMSYSERR_INVALHANDLE;
}

// Starting an input that already runs succeeds and keeps the first start time, so timestamps go on
// counting from there.
MMRESULT midiInStart(HMIDIIN handle) {
  auto object = FindIn(handle);
  return object ? object->Start() : MMSYSERR_INVALHANDLE;
}

// Input is stopped afterwards, and midiInStart is needed before more messages are delivered.
MMRESULT midiInReset(HMIDIIN handle) {
  auto object = FindIn(handle);
  return object ? object->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiInClose(HMIDIIN handle) {
  auto object = FindIn(handle);
  if (!object) return MMSYSERR_INVALHANDLE;
  // The handle stays in the table during the close, so a callback made meanwhile can still look it
  // up. A refused close leaves it there and the caller can try again.
  MMRESULT result = object->Close();
  if (result == MMSYSERR_NOERROR) {
    CLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    layer.inHandles.erase(reinterpret_cast<uintptr_t>(handle));
  }
  return result;
}

MMRESULT midiInGetErrorTextA(MMRESULT result, char* text, UINT textSize) {
  return GetErrorText(result, text, textSize);
}

// ---- output ----

UINT midiOutGetNumDevs() { return TakeList(false); }

// Works as midiInGetDevCapsA does, on the output list. Fields not set here are 0 from the
// initialiser.
MMRESULT midiOutGetDevCapsA(UINT deviceId, MIDIOUTCAPSA* caps, UINT capsSize) {
  if (!caps || capsSize == 0) return MMSYSERR_INVALPARAM;
  CDeviceEntry device;
  if (!GetDevice(false, deviceId, device)) return MMSYSERR_BADDEVICEID;
  MIDIOUTCAPSA full{};
  full.wMid = 0xFFFF;
  full.wPid = 0xFFFF;
  full.vDriverVersion = 0x0100;
  CopyName(device.name, full.szPname);
  full.wTechnology = MOD_MIDIPORT;
  // One bit for each channel, so all 16 are reported.
  full.wChannelMask = 0xFFFF;
  std::memcpy(caps, &full, capsSize < sizeof full ? capsSize : sizeof full);
  return MMSYSERR_NOERROR;
}

// Takes the same steps in the same order as midiInOpen, with no flags allowed beyond the callback
// type.
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, MIDIOUTPROC callback, DWORD_PTR instance,
                     DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  if (MMRESULT r = CheckOpenFlags(flags, callback != nullptr, 0)) return r;
  CDeviceEntry device;
  if (!GetDevice(false, deviceId, device)) return MMSYSERR_BADDEVICEID;

  CLayer& layer = Layer();
  std::shared_ptr<COutputHandle> object;
  uintptr_t id;
  try {
    std::lock_guard<std::mutex> lock(layer.mutex);
    id = layer.nextHandle++;
    // With CALLBACK_NULL a pointer the caller passed all the same is dropped, so the object gets
    // no callback.
    object = std::make_shared<COutputHandle>(reinterpret_cast<HMIDIOUT>(id),
                                             (flags & CALLBACK_TYPEMASK) ? callback : nullptr,
                                             instance);
    layer.outHandles[id] = object;
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  MMRESULT result = object->Open(device);
  if (result != MMSYSERR_NOERROR) {
    std::lock_guard<std::mutex> lock(layer.mutex);
    layer.outHandles.erase(id);
    return result;
  }
  *handle = reinterpret_cast<HMIDIOUT>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindOut(handle);
  return object ? object->Prepare(header) : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindOut(handle);
  return object ? object->Unprepare(header) : MMSYSERR_INVALHANDLE;
}

// Success means queued, not sent: the caller must leave the buffer alone until MHDR_DONE is set or
// MOM_DONE arrives.
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize) {
  if (!HeaderSizeOk(headerSize)) return MMSYSERR_INVALPARAM;
  auto object = FindOut(handle);
  return object ? object->LongMsg(header) : MMSYSERR_INVALHANDLE;
}

// May return MIDIERR_STILLPLAYING when a send under way outlasts the wait; the reset still happens
// once that send ends.
MMRESULT midiOutReset(HMIDIOUT handle) {
  auto object = FindOut(handle);
  return object ? object->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
  auto object = FindOut(handle);
  if (!object) return MMSYSERR_INVALHANDLE;
  MMRESULT result = object->Close();
  if (result == MMSYSERR_NOERROR) {
    CLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Reached only after a successful close. The object itself goes with the last shared pointer,
    // here no sooner than the return, outside the lock.
    layer.outHandles.erase(reinterpret_cast<uintptr_t>(handle));
  }
  return result;
}

// Both directions share one set of texts.
MMRESULT midiOutGetErrorTextA(MMRESULT result, char* text, UINT textSize) {
  return GetErrorText(result, text, textSize);
}

}  // namespace Platform::Midi
