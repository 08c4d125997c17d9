/*
 * Builds and takes down a simulated instrument, the port with its stream and the update engine,
 * and drives the engine by pumping the event loop until it is idle. The device is registered
 * first, because the stream finds it by name. Connect and Update start work on the engine and then
 * share RunUntilIdle.
 */
#include "tests/support/sim_rig.h"

#include "hesk/midi/midi_settings.h"
#include "hesk/midi/stream.h"
#include "platform/midi/api/midi_options.h"
#include "tests/support/event_pump.h"

CSimRig::CSimRig(const Sim::CSimConfig& config, const std::string& name) {
  Platform::Midi::SetSystemDevicesEnabled(false);
  m_sim = std::make_unique<Sim::CSimVirtual>(name, config);
  Hesk::MIDI::CMIDISettings settings;
  settings.inName = wxString::FromUTF8(name);
  settings.outName = wxString::FromUTF8(name);
  std::unique_ptr<Hesk::MIDI::CStream> stream = Hesk::MIDI::CreateStream(settings, &m_port, -1);
  // Both directions are needed: requests go out and replies come in.
  m_hasStream = stream && stream->HasInput() && stream->HasOutput();
  if (stream) {
    m_port.AttachStream(std::move(stream));
  }
  m_engine = std::make_unique<CUpdateEngine>(&m_progress, &m_port);
}

CSimRig::~CSimRig() {
  // The engine unregisters from the port before the port closes its stream; the device goes
  // last, once nothing is open on it.
  m_engine.reset();
  m_port.AttachStream(nullptr);
  m_sim.reset();
}

bool CSimRig::RunUntilIdle(int maxMs) {
  return RunUntil([this] { return !m_engine->IsBusy(); }, maxMs);
}

bool CSimRig::Connect(int maxMs) {
  m_engine->OnConnect();
  return RunUntilIdle(maxMs);
}

bool CSimRig::Update(int maxMs) {
  if (!m_engine->StartUpdate(m_image.GetImageData(), m_image.GetImageSize())) {
    return false;
  }
  return RunUntilIdle(maxMs);
}
