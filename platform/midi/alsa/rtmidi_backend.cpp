#include "platform/midi/alsa/rtmidi_backend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/midi/alsa/alsa_system.h"
#include "platform/midi/alsa/announce_watch.h"

namespace Platform::Midi::Detail {
namespace {

// RtMidi reports through this instead of printing (or throwing, once it is set). Called on the
// thread of the failing RtMidi call (the caller's, or RtMidi's input thread): it only marks the
// operation under way as failed, for a failure other than a warning.
void OnRtMidiError(RtMidiError::Type type, const std::string&, void* failed) {
  if (failed && type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
    static_cast<std::atomic<bool>*>(failed)->store(true);
}

// ALSA's message printer: it drops the message.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own errors (a missing sequencer device) unless told otherwise; this layer
// reports through result codes only.
void SilenceAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsa); });
}

// A sequencer handle of this program's own for what RtMidi does not tell; none, with snd_seq_open's
// result in *result, when the sequencer cannot be opened.
snd_seq_t* OpenSequencer(int* result = nullptr) {
  SilenceAlsa();
  snd_seq_t* seq = nullptr;
  const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
  if (result) *result = opened;
  return opened < 0 ? nullptr : seq;
}

bool AlsaPresent() {
  snd_seq_t* seq = OpenSequencer();
  if (!seq) return false;
  snd_seq_close(seq);
  return true;
}

SReach AlsaReach() {
  int result = 0;
  if (snd_seq_t* seq = OpenSequencer(&result)) snd_seq_close(seq);
  return SequencerReach(result, kSequencerDevice);
}

// The " <client>:<port>" numbers that RtMidi ends a port's name with; false when there are none.
bool SequencerAddress(const std::string& raw, int& client, int& port) {
  const size_t space = raw.rfind(' ');
  const size_t colon = raw.rfind(':');
  if (space == std::string::npos || colon == std::string::npos || colon < space + 2 || colon + 1 == raw.size())
    return false;
  client = port = 0;
  for (size_t i = space + 1; i < raw.size(); ++i) {
    if (i == colon) continue;
    if (raw[i] < '0' || raw[i] > '9') return false;
    int& number = i < colon ? client : port;
    number = number * 10 + (raw[i] - '0');
  }
  return true;
}

// A sound card's client: its card's USB serial number and socket (none for a card not on USB).
struct SCardClient {
  bool isCard = false;
  SCardFacts facts;
};

SCardClient CardClient(snd_seq_t* seq, int client) {
  snd_seq_client_info_t* info = nullptr;
  snd_seq_client_info_alloca(&info);
  SCardClient card;
  if (snd_seq_get_any_client_info(seq, client, info) < 0 || snd_seq_client_info_get_card(info) < 0) return card;
  card.isCard = true;
  card.facts = ReadCardFacts("/sys", snd_seq_client_info_get_card(info));
  return card;
}

std::string PortName(snd_seq_t* seq, int client, int port) {
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  if (snd_seq_get_any_port_info(seq, client, port, info) < 0) return "";
  return snd_seq_port_info_get_name(info);
}

// What the device list says of one sequencer port. A sound card's driver names each port so
// that it stands alone ("Trelm Drum MIDI 1", "VirMIDI 0-0"), and that is the name amidi -l
// shows: the port name alone. A program's port is shown by its port name when that begins
// with the client's name, else as "client:port" (device_name.h), as before.
SDeviceFacts PortFacts(snd_seq_t* seq, const std::string& raw, std::map<int, SCardClient>& cards) {
  SDeviceFacts facts;
  facts.plainName = MakeDeviceName(raw, NameKind::Alsa);
  int client = -1, port = -1;
  if (!SequencerAddress(raw, client, port)) return facts;
  auto card = cards.find(client);
  if (card == cards.end()) card = cards.emplace(client, CardClient(seq, client)).first;
  if (!card->second.isCard) return facts;
  const std::string name = PortName(seq, client, port);
  if (name.empty()) return facts;
  facts.serial = card->second.facts.serial;
  facts.socket = card->second.facts.socket;
  const std::string alone = FitDeviceName(name);
  if (alone != facts.plainName) facts.formerName = facts.plainName;
  facts.plainName = alone;
  return facts;
}

void DescribeAlsaPorts(const std::vector<std::string>& ports, std::vector<SDeviceFacts>& facts) {
  snd_seq_t* seq = OpenSequencer();
  if (!seq) return;                  // gone since the listing: each port is named by its full name alone
  std::map<int, SCardClient> cards;  // by client number: a card's ports share its facts
  for (const std::string& raw : ports) facts.push_back(PortFacts(seq, raw, cards));
  snd_seq_close(seq);
}

void ListAlsaPorts(bool input, std::vector<std::string>& ports) {
  if (!AlsaPresent()) return;
  auto list = [&](auto& midi) {
    std::atomic<bool> failed{false};
    midi.setErrorCallback(&OnRtMidiError, &failed);
    unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) ports.push_back(midi.getPortName(i));
    midi.setErrorCallback(nullptr, nullptr);
  };
  try {
    if (input) {
      RtMidiIn midi(RtMidi::LINUX_ALSA, SystemClientName());
      list(midi);
    } else {
      RtMidiOut midi(RtMidi::LINUX_ALSA, SystemClientName());
      list(midi);
    }
  } catch (const std::exception&) {
    // The sequencer went away between the probe and the listing: nothing more to list.
  }
}

constexpr CPortBackend::SSystem kAlsa{NameKind::Alsa, &AlsaPresent, &ListAlsaPorts, &AlsaReach, &DescribeAlsaPorts};

// RtMidi's input thread: hand the bytes on, nothing else.
void OnRtMidiInput(double, std::vector<unsigned char>* message, void* sink) {
  if (message && !message->empty()) static_cast<IInputSink*>(sink)->OnBytes(message->data(), message->size());
}

template <class TMidi>
int FindPort(TMidi& midi, const std::string& rawName) {
  unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i)
    if (midi.getPortName(i) == rawName) return static_cast<int>(i);
  return -1;
}

// RtMidi tells nothing of a port that goes away: the sequencer's announcements do.
void WatchDevice(const CDeviceEntry& device, IGoneSink* sink) {
  SAlsaAddress address;
  if (SequencerAddress(device.key, address.client, address.port)) WatchAlsaPort(address, sink);
}

class CRtMidiInput final : public CInputConnection {
public:
  ~CRtMidiInput() override {
    if (watched) UnwatchAlsaPort(watched);
  }
  std::atomic<bool> failed{false};
  std::unique_ptr<RtMidiIn> midi;  // destroying it ends RtMidi's input thread
  IGoneSink* watched = nullptr;
};

class CRtMidiOutput final : public COutputConnection, private IGoneSink {
public:
  ~CRtMidiOutput() override { UnwatchAlsaPort(this); }
  void Watch(const CDeviceEntry& device) { WatchDevice(device, this); }

  std::atomic<bool> failed{false};
  std::unique_ptr<RtMidiOut> midi;

  MMRESULT Send(const uint8_t* bytes, size_t length) override {
    if (HasGone()) return MIDIERR_NODEVICE;
    failed.store(false);
    try {
      midi->sendMessage(bytes, length);
    } catch (const std::exception&) {
      return MMSYSERR_ERROR;
    }
    return failed.load() ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
  }
  size_t GetMaxMessageSize() const override { return CRtMidiBackend::kMaxMessage; }

private:
  void OnGone() noexcept override { ReportGone(); }
};

}  // namespace

CRtMidiBackend::CRtMidiBackend() : CPortBackend(kAlsa) {}

MMRESULT CRtMidiBackend::OpenInput(const CDeviceEntry& device, IInputSink& sink,
                                   std::unique_ptr<CInputConnection>& connection) {
  if (!IsSystemPresent()) return MMSYSERR_NODRIVER;
  auto input = std::make_unique<CRtMidiInput>();
  try {
    input->midi = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, SystemClientName());
    input->midi->setErrorCallback(&OnRtMidiError, &input->failed);
    // Every message, timing clock, time code and active sensing included, as the virtual back
    // end delivers them: the stream passes each on, and what to ignore is the receiver's choice.
    // A SysEx longer than 256 bytes comes in chunks, and RtMidi appends a real-time event that
    // arrives between two of them to the unfinished SysEx and hands the rest on without its F0.
    // The bytes still form the wire's stream, in which a real-time byte may sit inside a SysEx:
    // the stream's parser puts it out on its own and goes on with the SysEx.
    input->midi->ignoreTypes(false, false, false);
    int index = FindPort(*input->midi, device.key);
    if (index < 0) return MIDIERR_NODEVICE;
    input->midi->setCallback(&OnRtMidiInput, &sink);
    input->midi->openPort(static_cast<unsigned>(index), "in");
  } catch (const std::exception&) {
    return MMSYSERR_ERROR;
  }
  if (input->failed.load() || !input->midi->isPortOpen()) return MMSYSERR_ALLOCATED;
  WatchDevice(device, &sink);
  input->watched = &sink;
  connection = std::move(input);
  return MMSYSERR_NOERROR;
}

MMRESULT CRtMidiBackend::OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) {
  if (!AlsaPresent()) return MMSYSERR_NODRIVER;
  auto output = std::make_unique<CRtMidiOutput>();
  try {
    output->midi = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, SystemClientName());
    output->midi->setErrorCallback(&OnRtMidiError, &output->failed);
    int index = FindPort(*output->midi, device.key);
    if (index < 0) return MIDIERR_NODEVICE;
    output->midi->openPort(static_cast<unsigned>(index), "out");
  } catch (const std::exception&) {
    return MMSYSERR_ERROR;
  }
  if (output->failed.load() || !output->midi->isPortOpen()) return MMSYSERR_ALLOCATED;
  output->Watch(device);
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

}  // namespace Platform::Midi::Detail
