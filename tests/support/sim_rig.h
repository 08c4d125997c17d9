#pragma once
// A whole tool below the window: the system's port with a real MIDI stream, opened on the
// in-process virtual device of a simulated instrument, and an update engine with a recording
// status interface. Runs in the caller's console event loop.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/image_resource.h"
#include "engine/update_engine.h"
#include "run/port.h"
#include "sim/sim_config.h"
#include "sim/sim_virtual.h"
#include "tests/support/recording_progress.h"

class CSimRig {
public:
  // Registers the simulator's virtual device under the name, opens a stream on it for the
  // port, and creates the engine. System MIDI devices are left out of the device lists.
  CSimRig(const Sim::CSimConfig& config, const std::string& name);
  ~CSimRig();
  CSimRig(const CSimRig&) = delete;
  CSimRig& operator=(const CSimRig&) = delete;

  bool HasStream() const { return m_hasStream; }
  // Tells the engine the ports are open and runs the loop until it has read the versions (or
  // stopped); false on the deadline.
  bool Connect(int maxMs);
  // Starts an update of the carried image and runs the loop until the engine is no longer
  // busy; false on the deadline or when the engine refused to start.
  bool Update(int maxMs);
  // Runs the loop until done() holds; false on the deadline.
  bool RunUntilIdle(int maxMs);

  CUpdateEngine& Engine() { return *m_engine; }
  CRecordingProgress& Progress() { return m_progress; }
  Sim::CSimRunner& Runner() { return m_sim->GetRunner(); }
  const CImageResource& Image() const { return m_image; }
  CPort& Port() { return m_port; }

private:
  CRecordingProgress m_progress;
  CImageResource m_image;
  std::unique_ptr<Sim::CSimVirtual> m_sim;
  CPort m_port;
  std::unique_ptr<CUpdateEngine> m_engine;
  bool m_hasStream = false;
};
