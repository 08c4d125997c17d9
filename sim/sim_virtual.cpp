#include "sim/sim_virtual.h"

namespace Sim {

CSimVirtual::CSimVirtual(const std::string& name, const CSimConfig& config, CSimCore::LogSink log)
    : m_device(name),
      m_runner(
          config, [this](const uint8_t* frame, size_t length) { m_device.Deliver(frame, length); }, std::move(log)) {
  // Called on the virtual layer's delivery thread: hands the bytes over and returns at once.
  m_device.SetReceiver([this](const uint8_t* bytes, size_t length) { m_runner.Feed(bytes, length); });
}

CSimVirtual::~CSimVirtual() {
  m_runner.Stop();
  m_device.SetReceiver(nullptr);
}

}  // namespace Sim
