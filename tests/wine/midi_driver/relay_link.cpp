/*
 * Exchanges length-prefixed frames with the relay over one loopback TCP connection. Connect must
 * succeed first; without a socket, Write and Read return false. Both move their bytes in loops,
 * since TCP keeps no frame boundaries and one call may carry just part of a frame. A failed Write
 * or Read leaves the socket open until Close.
 */
#include "tests/wine/midi_driver/relay_link.h"

#include <ws2tcpip.h>

namespace WineMidi {
namespace {

DWORD RelayPort() {
  DWORD port = 0;
  DWORD size = sizeof port;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\MidiRelay", L"Port", RRF_RT_REG_DWORD, nullptr, &port, &size) !=
      ERROR_SUCCESS)
    return 0;
  return port;
}

bool ReadAll(SOCKET s, uint8_t* bytes, size_t length) {
  while (length > 0) {
    int n = recv(s, reinterpret_cast<char*>(bytes), static_cast<int>(length), 0);
    // 0 means the peer closed the connection, a negative value an error or the receive timeout.
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

bool WriteAll(SOCKET s, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    int n = send(s, reinterpret_cast<const char*>(bytes), static_cast<int>(length), 0);
    if (n <= 0) return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

}  // namespace

bool CRelayLink::Connect(DWORD replyMs) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  const DWORD port = RelayPort();
  // 65536 would become 0 in the cast to u_short below; RelayPort gives 0 when the value cannot be
  // read.
  if (!started || port == 0 || port > 65535) return false;
  m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m_socket == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  const BOOL on = TRUE;
  // Write sends header and payload separately; without this a small payload could be held back
  // until the header is acknowledged.
  setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  SetReplyWait(replyMs);
  return true;
}

void CRelayLink::SetReplyWait(DWORD ms) {
  setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

bool CRelayLink::Write(EFrame kind, const void* payload, size_t length) {
  uint8_t header[kHeaderSize];
  PutHeader(header, kind, static_cast<uint32_t>(length));
  return m_socket != INVALID_SOCKET && WriteAll(m_socket, header, sizeof header) &&
         WriteAll(m_socket, static_cast<const uint8_t*>(payload), length);
}

bool CRelayLink::Read(EFrame& kind, std::vector<uint8_t>& payload) {
  uint8_t header[kHeaderSize];
  uint32_t length = 0;
  if (m_socket == INVALID_SOCKET || !ReadAll(m_socket, header, sizeof header) || !GetHeader(header, kind, length))
    return false;
  // GetHeader has already refused a length above kMaxPayload, so this grows to 1 MiB at most.
  payload.resize(length);
  return ReadAll(m_socket, payload.data(), length);
}

void CRelayLink::Shutdown() {
  // The handle stays valid for a Read blocked on another thread; Close belongs after that thread
  // has finished.
  if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
}

void CRelayLink::Close() {
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  m_socket = INVALID_SOCKET;
}

}  // namespace WineMidi
