#pragma once
// In-process virtual MIDI devices: a test, or the instrument simulator, registers a device by
// name; the host then finds it in the device lists and opens it like any other, and its bytes
// travel through the same buffers, threads and notifications as a real device's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform::Midi {

namespace Detail {
class CVirtualCore;
}

class CVirtualDevice {
public:
  // Called on the layer's delivery thread of the host's output, once for each message the
  // host sends. It must not destroy this device (that would wait for the call to end).
  using Receiver = std::function<void(const uint8_t* bytes, size_t length)>;

  // Registers an input and an output device, both listed under `name` (names longer than 31
  // bytes are listed shortened, see device_name.h).
  explicit CVirtualDevice(std::string name);
  // Unregisters, as an interface that is unplugged: open handles on the device report MIM_CLOSE
  // and MOM_CLOSE unasked, the host's input receives nothing more and its sends fail with
  // MIDIERR_NODEVICE; nothing dangles. Returns once no receiver call is running any more.
  ~CVirtualDevice();
  CVirtualDevice(const CVirtualDevice&) = delete;
  CVirtualDevice& operator=(const CVirtualDevice&) = delete;

  // Any thread. What the host's input of this name receives, asynchronously: the bytes are a
  // piece of a MIDI byte stream (whole messages, or parts of one across calls).
  void Deliver(const uint8_t* bytes, size_t length);
  // Replaces the receiver; a call already running may still be in the old one.
  void SetReceiver(Receiver r);
  // Any thread. While sends are held, the host's output stays inside its send of the next
  // message, before a byte of it is read, as with a device that has stopped taking bytes;
  // releasing lets it go on. Unregistering releases every held send (it then fails).
  void HoldSends(bool hold);
  // Any thread. While set, opening the device fails with MMSYSERR_ALLOCATED, as a system port
  // that another program holds; handles already open go on.
  void SetInUseElsewhere(bool inUse);
  const std::string& GetName() const;

private:
  std::shared_ptr<Detail::CVirtualCore> m_core;
};

}  // namespace Platform::Midi
