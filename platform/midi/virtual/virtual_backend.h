#pragma once
// The back end of in-process virtual devices (CVirtualDevice). It needs nothing of the
// system and runs everywhere; tests drive it. It is listed after the system's back ends from
// the first device's registration on.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/layer/backend.h"
#include "platform/midi/virtual/virtual_midi.h"

namespace Platform::Midi::Detail {

// The shared state of one virtual device, kept alive by the device and by every handle open
// on it, so a handle outliving the device touches nothing freed.
class CVirtualCore {
public:
  // Largest piece handed to a host's input at once; longer deliveries are cut, which the
  // host's parser joins again.
  static constexpr size_t kPiece = 16384;

  explicit CVirtualCore(std::string name) : m_name(std::move(name)) {}

  const std::string& GetName() const { return m_name; }
  bool IsAlive() const { return m_alive.load(); }
  void SetInUseElsewhere(bool inUse) { m_inUseElsewhere.store(inUse); }
  bool IsInUseElsewhere() const { return m_inUseElsewhere.load(); }

  // Device side.
  void Deliver(const uint8_t* bytes, size_t length);
  void SetReceiver(CVirtualDevice::Receiver receiver);
  void HoldSends(bool hold);
  // The device goes away: inputs go quiet and every open connection hears that it has gone,
  // sends fail, the receiver is dropped once no call to it runs on another thread.
  void Kill();

  // Host side.
  bool AddSink(IInputSink* sink);
  void RemoveSink(IInputSink* sink);
  // An output connection's watch of the device's loss; false when the device has gone.
  bool AddOutputWatch(IGoneSink* watch);
  void RemoveOutputWatch(IGoneSink* watch);
  // On the host output's delivery thread.
  MMRESULT Receive(const uint8_t* bytes, size_t length);

private:
  const std::string m_name;
  std::atomic<bool> m_alive{true};
  std::atomic<bool> m_inUseElsewhere{false};

  std::mutex m_sinkMutex;
  std::vector<IInputSink*> m_sinks;
  std::vector<IGoneSink*> m_outputWatches;

  std::mutex m_receiverMutex;
  std::condition_variable m_callEnded;
  std::condition_variable m_released;
  bool m_holding = false;
  std::shared_ptr<const CVirtualDevice::Receiver> m_receiver;
  std::vector<std::thread::id> m_calls;  // threads inside the receiver now
};

void RegisterVirtualDevice(const std::shared_ptr<CVirtualCore>& core);
void UnregisterVirtualDevice(const CVirtualCore* core);

class CVirtualBackend final : public CBackend {
public:
  void ListDevices(bool input, std::vector<CDeviceEntry>& out) override;
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) override;
};

}  // namespace Platform::Midi::Detail
