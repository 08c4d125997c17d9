/*
 * Keeps the in-process devices in a registry, lists them, and moves bytes between a device and the
 * connections open on it. A listed entry carries the device's shared core as its token; an open
 * casts that back and attaches to the core. Device bytes go through Deliver to the attached sinks,
 * host bytes through Send and Receive to the receiver, on the sending thread. One mutex guards
 * sinks and watches, another the receiver, the hold and the running calls; Kill takes them one
 * after the other.
 */
#include "platform/midi/virtual/virtual_backend.h"

#include <algorithm>

#include "platform/midi/layer/device_name.h"

namespace Platform::Midi::Detail {
namespace {

struct CRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<CVirtualCore>> devices;  // in registration order
};

// Never freed, so a device destroyed during static destruction can still unregister.
CRegistry& Registry() {
  static CRegistry* registry = new CRegistry;
  return *registry;
}

// The back end joins the layer's list with the first device, so only a program that creates
// virtual devices lists them. Never destroyed: handles may still use it while the process exits.
void JoinLayer() {
  static CVirtualBackend* backend = [] {
    auto* b = new CVirtualBackend;
    AddBackend(*b);
    return b;
  }();
  (void)backend;
}

class CVirtualInput final : public CInputConnection {
public:
  CVirtualInput(std::shared_ptr<CVirtualCore> core, IInputSink& sink) : m_core(std::move(core)), m_sink(sink) {}
  // Waits for a delivery in progress, since Deliver holds the same mutex around OnBytes;
  // afterwards the core does not call the sink again. So a sink must not destroy its connection
  // from inside OnBytes or OnGone.
  ~CVirtualInput() override { m_core->RemoveSink(&m_sink); }

private:
  std::shared_ptr<CVirtualCore> m_core;
  IInputSink& m_sink;
};

class CVirtualOutput final : public COutputConnection, private IGoneSink {
public:
  explicit CVirtualOutput(std::shared_ptr<CVirtualCore> core) : m_core(std::move(core)) {}
  ~CVirtualOutput() override { m_core->RemoveOutputWatch(this); }
  bool Watch() { return m_core->AddOutputWatch(this); }
  MMRESULT Send(const uint8_t* bytes, size_t length) override { return m_core->Receive(bytes, length); }
  size_t GetMaxMessageSize() const override { return size_t(1) << 20; }
  bool IsPresent() const override { return m_core->IsAlive(); }

private:
  void OnGone() noexcept override { ReportGone(); }

  std::shared_ptr<CVirtualCore> m_core;
};

}  // namespace

void CVirtualCore::Deliver(const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  if (!m_alive.load()) return;
  // 40000 bytes go out as 16384, 16384 and 7232; every sink gets one piece before any gets the
  // next.
  for (size_t done = 0; done < length; done += kPiece) {
    size_t n = std::min(kPiece, length - done);
    for (IInputSink* sink : m_sinks) sink->OnBytes(bytes + done, n);
  }
}

void CVirtualCore::SetReceiver(CVirtualDevice::Receiver receiver) {
  auto shared = receiver ? std::make_shared<const CVirtualDevice::Receiver>(std::move(receiver)) : nullptr;
  std::lock_guard<std::mutex> lock(m_receiverMutex);
  // Kill clears m_alive before it takes this mutex, so a receiver set meanwhile is either refused
  // here or dropped by its reset.
  if (m_alive.load()) m_receiver = std::move(shared);
}

void CVirtualCore::HoldSends(bool hold) {
  {
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_holding = hold;
  }
  m_released.notify_all();
}

void CVirtualCore::Kill() {
  {
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_alive.store(false);
    // As a system tells of an interface unplugged: at once, to every connection open on it.
    for (IInputSink* sink : m_sinks) sink->OnGone();
    for (IGoneSink* watch : m_outputWatches) watch->OnGone();
    m_sinks.clear();
    m_outputWatches.clear();
  }
  // m_alive changed without this mutex, so it is taken before the notify: a held sender that has
  // just found the device alive is then already waiting and cannot miss the wake-up.
  std::unique_lock<std::mutex> lock(m_receiverMutex);
  m_released.notify_all();  // held sends end, and fail
  const auto self = std::this_thread::get_id();
  // Calls on this very thread are left out, as waiting for them would never end: with calls on A
  // and B and Kill on A, the wait ends once B has left.
  m_callEnded.wait(
      lock, [&] { return std::all_of(m_calls.begin(), m_calls.end(), [&](std::thread::id t) { return t == self; }); });
  m_receiver.reset();
}

bool CVirtualCore::AddSink(IInputSink* sink) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  if (!m_alive.load()) return false;
  m_sinks.push_back(sink);
  return true;
}

void CVirtualCore::RemoveSink(IInputSink* sink) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

bool CVirtualCore::AddOutputWatch(IGoneSink* watch) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  if (!m_alive.load()) return false;
  m_outputWatches.push_back(watch);
  return true;
}

void CVirtualCore::RemoveOutputWatch(IGoneSink* watch) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_outputWatches.erase(std::remove(m_outputWatches.begin(), m_outputWatches.end(), watch), m_outputWatches.end());
}

MMRESULT CVirtualCore::Receive(const uint8_t* bytes, size_t length) {
  std::shared_ptr<const CVirtualDevice::Receiver> receiver;
  const auto self = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lock(m_receiverMutex);
    m_released.wait(lock, [&] { return !m_holding || !m_alive.load(); });
    if (!m_alive.load()) return MIDIERR_NODEVICE;
    if (!m_receiver) return MMSYSERR_NOERROR;  // nobody listens: the bytes are gone, as on a wire
    receiver = m_receiver;
    // Noted under the same lock as the m_alive test, so Kill either sees this call or makes it
    // fail. The call itself runs unlocked on the copied pointer, so the receiver may call
    // SetReceiver.
    m_calls.push_back(self);
  }
  (*receiver)(bytes, length);
  {
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_calls.erase(std::find(m_calls.begin(), m_calls.end(), self));
  }
  m_callEnded.notify_all();
  return MMSYSERR_NOERROR;
}

void RegisterVirtualDevice(const std::shared_ptr<CVirtualCore>& core) {
  JoinLayer();
  CRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.devices.push_back(core);
}

void UnregisterVirtualDevice(const CVirtualCore* core) {
  CRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& d = registry.devices;
  d.erase(std::remove_if(d.begin(), d.end(), [&](const auto& c) { return c.get() == core; }), d.end());
}

void CVirtualBackend::ListDevices(bool, std::vector<CDeviceEntry>& out) {
  CRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& core : registry.devices) {
    CDeviceEntry entry;
    entry.name = FitDeviceName(core->GetName());
    entry.key = core->GetName();
    // The token, not the name, picks the device at the open, so two devices of one name stay
    // distinct.
    entry.token = core;
    entry.backend = this;
    out.push_back(std::move(entry));
  }
}

MMRESULT CVirtualBackend::OpenInput(const CDeviceEntry& device, IInputSink& sink,
                                    std::unique_ptr<CInputConnection>& connection) {
  auto core = std::static_pointer_cast<CVirtualCore>(device.token);
  if (core && core->IsInUseElsewhere()) return MMSYSERR_ALLOCATED;
  // An entry may outlive its device; AddSink then refuses. Once added, the sink may get bytes
  // before this function returns.
  if (!core || !core->AddSink(&sink)) return MIDIERR_NODEVICE;
  connection = std::make_unique<CVirtualInput>(core, sink);
  return MMSYSERR_NOERROR;
}

MMRESULT CVirtualBackend::OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) {
  auto core = std::static_pointer_cast<CVirtualCore>(device.token);
  if (core && core->IsInUseElsewhere()) return MMSYSERR_ALLOCATED;
  if (!core || !core->IsAlive()) return MIDIERR_NODEVICE;
  auto output = std::make_unique<CVirtualOutput>(core);
  // The device may have gone since the test above; Watch tests again under the mutex Kill uses, so
  // a loss is either returned here or told through OnGone.
  if (!output->Watch()) return MIDIERR_NODEVICE;
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

}  // namespace Platform::Midi::Detail
