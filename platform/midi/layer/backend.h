#pragma once
// The small interface behind which each source of MIDI devices sits (on Linux the ALSA
// sequencer through RtMidi and JACK through libjack, on Windows the Windows multimedia
// interface, and in-process virtual devices where a program adds them).
// The layer in midi_api.cpp turns what a back end delivers into buffers, threads and
// notifications; a back end only lists, connects and moves bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/api/midi_types.h"
#include "platform/midi/layer/distinct_names.h"
#include "platform/midi/layer/midi_reach.h"

namespace Platform::Midi::Detail {

class CBackend;

// Who hears that the device behind an open connection has gone away (unplugged, its system
// port or client removed, its server ended). Called on any thread of the back end's, never on a
// real-time one; it never blocks. May come more than once: the receiver keeps the first.
class IGoneSink {
public:
  virtual void OnGone() noexcept = 0;

protected:
  ~IGoneSink() = default;
};

// Where a back end puts the bytes it receives. Called on the back end's own thread, JACK's
// real-time thread included: it never blocks and never allocates. The bytes are one or more
// whole MIDI messages or any piece of a byte stream; they are copied before the call returns.
// A back end that can tell the device has gone away calls OnGone.
class IInputSink : public IGoneSink {
public:
  virtual void OnBytes(const uint8_t* bytes, size_t length) noexcept = 0;

protected:
  ~IInputSink() = default;
};

// One listed device.
struct CDeviceEntry {
  std::string name;             // as shown and saved: stable, at most 31 bytes
  std::string key;              // the back end's own identification of the device
  std::shared_ptr<void> token;  // the back end's, kept alive with the list
  CBackend* backend = nullptr;
  // What lets a name saved earlier find this device (distinct_names.h); a plain name left
  // empty is the name.
  SDeviceFacts facts;
};

// An open connection to an input device. Once its destructor has returned, the back end
// makes no more calls into the sink.
class CInputConnection {
public:
  virtual ~CInputConnection() = default;
};

// An open connection to an output device. Send is called on the handle's delivery thread
// only, one message at a time.
class COutputConnection {
public:
  virtual ~COutputConnection() = default;
  virtual MMRESULT Send(const uint8_t* bytes, size_t length) = 0;
  // The longest message the device carries in one piece.
  virtual size_t GetMaxMessageSize() const = 0;
  // False once the device has gone away; sends then fail with MIDIERR_NODEVICE.
  virtual bool IsPresent() const { return true; }

  // The handle's, right after the open: told when the back end reports the device gone (at
  // once, should that have happened already).
  void WatchGone(IGoneSink* sink) noexcept {
    m_goneSink.store(sink);
    if (sink && m_gone.load()) sink->OnGone();
  }
  bool HasGone() const { return m_gone.load(); }

protected:
  // The back end, on any thread of its own: the device has gone away.
  void ReportGone() noexcept {
    if (m_gone.exchange(true)) return;
    if (IGoneSink* sink = m_goneSink.load()) sink->OnGone();
  }

private:
  std::atomic<bool> m_gone{false};
  std::atomic<IGoneSink*> m_goneSink{nullptr};
};

class CBackend {
public:
  virtual ~CBackend() = default;
  // Appends the back end's devices in a stable order. Never fails loudly: a back end whose
  // system is absent lists nothing.
  virtual void ListDevices(bool input, std::vector<CDeviceEntry>& out) = 0;
  virtual MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                             std::unique_ptr<CInputConnection>& connection) = 0;
  virtual MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) = 0;
  // The system's own text for a result code that the layer has no text for; false when the
  // back end's system has none either.
  virtual bool GetErrorText(MMRESULT, std::string&) { return false; }
  // Whether the back end's system can be reached now, and if not why. Quiet.
  virtual SReach GetReach() { return {}; }
};

// The system's back ends, in listing order: one list per system, in backends_linux.cpp and
// backends_windows.cpp.
const std::vector<CBackend*>& GetSystemBackends();

// Lists a back end after the system's ones and those added before it, for the rest of the
// process: a program adds the sources of devices that only it has this way (the in-process
// virtual devices join when the first one is created).
void AddBackend(CBackend& backend);

// Every back end, in listing order.
std::vector<CBackend*> GetBackends();

}  // namespace Platform::Midi::Detail
