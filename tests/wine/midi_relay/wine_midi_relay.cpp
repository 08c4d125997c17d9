// wine-midi-relay: the Linux side of the Wine MIDI driver. It lists the MIDI devices exactly as
// the project's MIDI layer lists them on Linux (the names of the "MIDI Interfaces" dialog) and
// opens them through that layer (the layer's own JACK client, on the JACK server of
// JACK_DEFAULT_SERVER) for the driver inside Windows programs, which reaches it over TCP on
// 127.0.0.1 (relay_frames.h).
//
//   wine-midi-relay --port-file FILE [--client-name NAME]
//
// Listens on a free port of 127.0.0.1 only, writes its number into FILE once it accepts
// connections, prints the devices it sees and "ready <port>", and runs until SIGTERM or SIGINT. Its own JACK clients
// are named NAME (default "wine-midi-relay") and left out of the lists it gives.
//
// A device is open for one connection at a time, as Windows' MIDI ports are: a second open
// gets MMSYSERR_ALLOCATED ("in use by another program") until the first connection ends.
//
// A message longer than the port carries in one piece (JACK's largest MIDI event) goes out as
// consecutive pieces of at most that size; receivers join a System Exclusive from its pieces.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/byte_ring.h"
#include "platform/midi/api/midi_options.h"
#include "tests/wine/midi_relay/relay_frames.h"

namespace Detail = Platform::Midi::Detail;
using WineMidi::EFrame;

namespace {

std::atomic<bool> g_stop{false};
int g_stopFd = -1;  // written on SIGTERM / SIGINT to wake the accept loop

extern "C" void OnStop(int) {
  g_stop.store(true);
  const uint64_t one = 1;
  if (write(g_stopFd, &one, sizeof one) < 0) {
  }
}

bool ReadAll(int fd, uint8_t* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = recv(fd, bytes, length, 0);
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

bool ReadFrame(int fd, EFrame& kind, std::vector<uint8_t>& payload) {
  uint8_t header[WineMidi::kHeaderSize];
  uint32_t length = 0;
  if (!ReadAll(fd, header, sizeof header) || !WineMidi::GetHeader(header, kind, length)) return false;
  payload.resize(length);
  return ReadAll(fd, payload.data(), length);
}

bool WriteFrame(int fd, EFrame kind, const uint8_t* payload, size_t length) {
  uint8_t header[WineMidi::kHeaderSize];
  WineMidi::PutHeader(header, kind, static_cast<uint32_t>(length));
  return WriteAll(fd, header, sizeof header) && WriteAll(fd, payload, length);
}

bool WriteResult(int fd, EFrame kind, uint32_t result, uint32_t extra = 0, bool withExtra = false) {
  uint8_t payload[8];
  WineMidi::PutU32(payload, result);
  WineMidi::PutU32(payload + 4, extra);
  return WriteFrame(fd, kind, payload, withExtra ? 8 : 4);
}

std::vector<Detail::CDeviceEntry> ListDevices(bool input) {
  std::vector<Detail::CDeviceEntry> devices;
  for (Detail::CBackend* backend : Detail::GetBackends()) backend->ListDevices(input, devices);
  return devices;
}

void AnswerList(int fd) {
  std::vector<uint8_t> payload;
  for (bool input : {true, false}) {
    for (const Detail::CDeviceEntry& device : ListDevices(input)) {
      const size_t length = std::min<size_t>(device.name.size(), 255);
      payload.push_back(input ? WineMidi::kDirectionInput : WineMidi::kDirectionOutput);
      payload.push_back(static_cast<uint8_t>(length));
      payload.insert(payload.end(), device.name.begin(), device.name.begin() + long(length));
    }
  }
  WriteFrame(fd, EFrame::kDevices, payload.data(), payload.size());
}

bool FindDevice(bool input, const std::string& name, Detail::CDeviceEntry& found) {
  for (Detail::CDeviceEntry& device : ListDevices(input)) {
    if (device.name == name) {
      found = std::move(device);
      return true;
    }
  }
  return false;
}

// Marks a device as open for as long as it lives; Claim is false when it was open already.
class COpenClaim {
public:
  bool Claim(bool input, const std::string& name) {
    std::lock_guard<std::mutex> lock(Mutex());
    m_key = std::make_pair(input, name);
    m_claimed = Open().insert(m_key).second;
    return m_claimed;
  }
  ~COpenClaim() {
    std::lock_guard<std::mutex> lock(Mutex());
    if (m_claimed) Open().erase(m_key);
  }

private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<std::pair<bool, std::string>>& Open() {
    static std::set<std::pair<bool, std::string>> open;
    return open;
  }

  std::pair<bool, std::string> m_key;
  bool m_claimed = false;
};

// Received bytes go from the back end's thread (JACK's real-time thread) through a lock-free
// ring to this connection's thread, which writes them to the socket; an eventfd wakes it.
class CInputRelay final : public Detail::IInputSink {
public:
  CInputRelay() : m_ring(1 << 20), m_wake(eventfd(0, EFD_NONBLOCK)) {}
  ~CInputRelay() { close(m_wake); }

  void OnBytes(const uint8_t* bytes, size_t length) noexcept override {
    if (!m_ring.Push(bytes, static_cast<uint32_t>(length))) m_lost.fetch_add(length);
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
    }
  }

  // The port has gone: the connection ends once what came before is written, and the driver,
  // seeing it end, tells its program that the device was closed.
  void OnGone() noexcept override {
    m_gone.store(true);
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
    }
  }

  // Until the driver closes the connection, the port goes (or the relay stops).
  void Run(int fd) {
    std::vector<uint8_t> bytes;
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {fd, POLLIN, 0}};
    while (!g_stop.load()) {
      if (poll(fds, 2, 500) < 0) continue;
      if (fds[1].revents) {
        uint8_t ignored[256];
        if (recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) <= 0) return;
      }
      uint64_t count;
      if (read(m_wake, &count, sizeof count) < 0) {
      }
      while (m_ring.Pop(bytes))
        if (!WriteFrame(fd, EFrame::kReceived, bytes.data(), bytes.size())) return;
      if (m_gone.load()) return;
    }
  }

  size_t GetLost() const { return m_lost.load(); }

private:
  Detail::CByteRing m_ring;
  int m_wake;
  std::atomic<size_t> m_lost{0};
  std::atomic<bool> m_gone{false};
};

void ServeInput(int fd, const std::string& name) {
  Detail::CDeviceEntry device;
  COpenClaim claim;
  if (!FindDevice(true, name, device) || !claim.Claim(true, name)) {
    WriteResult(fd, EFrame::kOpened, device.backend ? WineMidi::kResultAllocated : WineMidi::kResultNoDevice, 0, true);
    return;
  }
  CInputRelay relay;
  std::unique_ptr<Detail::CInputConnection> connection;
  const Platform::Midi::MMRESULT result = device.backend->OpenInput(device, relay, connection);
  if (!WriteResult(fd, EFrame::kOpened, result, 0, true) || result != 0) return;
  std::printf("input '%s' open\n", name.c_str());
  std::fflush(stdout);
  relay.Run(fd);
  connection.reset();  // no more calls into the relay after this
  std::printf("input '%s' closed%s\n", name.c_str(),
              relay.GetLost() ? (", " + std::to_string(relay.GetLost()) + " bytes lost").c_str() : "");
  std::fflush(stdout);
}

void ServeOutput(int fd, const std::string& name) {
  Detail::CDeviceEntry device;
  COpenClaim claim;
  if (!FindDevice(false, name, device) || !claim.Claim(false, name)) {
    WriteResult(fd, EFrame::kOpened, device.backend ? WineMidi::kResultAllocated : WineMidi::kResultNoDevice, 0, true);
    return;
  }
  std::unique_ptr<Detail::COutputConnection> connection;
  const Platform::Midi::MMRESULT result = device.backend->OpenOutput(device, connection);
  const size_t piece = result == 0 ? connection->GetMaxMessageSize() : 0;
  if (!WriteResult(fd, EFrame::kOpened, result, static_cast<uint32_t>(piece), true) || result != 0) return;
  std::printf("output '%s' open, at most %zu bytes an event\n", name.c_str(), piece);
  std::fflush(stdout);
  EFrame kind;
  std::vector<uint8_t> message;
  while (!g_stop.load() && ReadFrame(fd, kind, message) && kind == EFrame::kSend) {
    uint32_t sent = WineMidi::kResultOk;
    for (size_t at = 0; at < message.size() && sent == WineMidi::kResultOk; at += piece)
      sent = connection->Send(message.data() + at, std::min(piece, message.size() - at));
    if (!WriteResult(fd, EFrame::kSent, sent)) break;
  }
  std::printf("output '%s' closed\n", name.c_str());
  std::fflush(stdout);
}

void Serve(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  EFrame kind;
  std::vector<uint8_t> payload;
  if (!ReadFrame(fd, kind, payload)) return;
  const std::string name(payload.begin(), payload.end());
  switch (kind) {
    case EFrame::kList: AnswerList(fd); break;
    case EFrame::kOpenInput: ServeInput(fd, name); break;
    case EFrame::kOpenOutput: ServeOutput(fd, name); break;
    default: break;
  }
}

int Listen(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine's programs only
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, 16) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0)
    return -1;
  port = ntohs(address.sin_port);
  return fd;
}

struct SConnection {
  int fd = -1;
  std::atomic<bool> done{false};
  std::thread thread;
};

// Joins the threads of connections that have ended and closes their sockets.
void Reap(std::list<SConnection>& connections, bool all) {
  for (auto it = connections.begin(); it != connections.end();) {
    if (!all && !it->done.load()) {
      ++it;
      continue;
    }
    it->thread.join();
    close(it->fd);
    it = connections.erase(it);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string portFile;
  std::string clientName = "wine-midi-relay";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port-file") == 0)
      portFile = argv[i + 1];
    else if (std::strcmp(argv[i], "--client-name") == 0)
      clientName = argv[i + 1];
  }
  if (portFile.empty()) {
    std::fprintf(stderr, "usage: wine-midi-relay --port-file FILE [--client-name NAME]\n");
    return 2;
  }
  Platform::Midi::SetClientName(clientName);
  g_stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::signal(SIGPIPE, SIG_IGN);

  uint16_t port = 0;
  const int listener = Listen(port);
  if (listener < 0) {
    std::perror("wine-midi-relay: cannot listen on 127.0.0.1");
    return 1;
  }
  // What a program would see now, for the log.
  for (bool input : {true, false})
    for (const Detail::CDeviceEntry& device : ListDevices(input))
      std::printf("device %s: %s\n", input ? "input" : "output", device.name.c_str());
  const std::string partial = portFile + ".partial";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fprintf(file, "%u\n", port);
    std::fclose(file);
  }
  if (std::rename(partial.c_str(), portFile.c_str()) != 0) {
    std::perror("wine-midi-relay: cannot write the port file");
    return 1;
  }
  std::printf("ready %u\n", port);
  std::fflush(stdout);

  std::list<SConnection> connections;
  while (!g_stop.load()) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {g_stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || !(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Reap(connections, false);
    SConnection& connection = connections.emplace_back();
    connection.fd = fd;
    connection.thread = std::thread([&connection] {
      Serve(connection.fd);
      shutdown(connection.fd, SHUT_RDWR);
      connection.done.store(true);
    });
  }
  close(listener);
  // Wake every connection still open, then let each close its device.
  for (SConnection& connection : connections) shutdown(connection.fd, SHUT_RDWR);
  Reap(connections, true);
  std::remove(portFile.c_str());
  return 0;
}
