#pragma once
// The frames between the Wine MIDI driver (a Windows DLL inside every Windows program of a Wine
// prefix) and wine-midi-relay (a Linux process that owns the JACK MIDI connections). They talk
// over TCP on 127.0.0.1, one connection per purpose: a device list, or one open device.
//
// A frame is a 5-byte header and its payload:
//
//   offset  size  field
//   0       4     payload length, little-endian, at most kMaxPayload
//   4       1     kind (EFrame)
//   5       n     payload
//
//   kind         from    payload                                       answer
//   kList        driver  none                                          kDevices, then the relay closes
//   kDevices     relay   per device: direction (0 input, 1 output),
//                        name length (1 byte), name (UTF-8, no zero)
//   kOpenInput   driver  device name (UTF-8)                           kOpened
//   kOpenOutput  driver  device name (UTF-8)                           kOpened
//   kOpened      relay   result (4 bytes LE, 0 = open), longest
//                        message the port carries in one piece (4 bytes LE)
//   kSend        driver  one whole MIDI message (output connections)  kSent
//   kSent        relay   result (4 bytes LE, 0 = the bytes are out)
//   kReceived    relay   bytes from the input port: any piece of the
//                        MIDI byte stream, in order (input connections)
//
// Closing the connection closes the device. A malformed frame ends the connection.

#include <cstddef>
#include <cstdint>

namespace WineMidi {

enum class EFrame : uint8_t {
  kList = 1,
  kDevices = 2,
  kOpenInput = 3,
  kOpenOutput = 4,
  kOpened = 5,
  kSend = 6,
  kSent = 7,
  kReceived = 8,
};

constexpr size_t kHeaderSize = 5;
constexpr uint32_t kMaxPayload = uint32_t(1) << 20;
constexpr uint8_t kDirectionInput = 0;
constexpr uint8_t kDirectionOutput = 1;

// Results carried in kOpened and kSent, the multimedia interface's values.
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultError = 1;      // MMSYSERR_ERROR
constexpr uint32_t kResultAllocated = 4;  // MMSYSERR_ALLOCATED
constexpr uint32_t kResultNoDevice = 68;  // MIDIERR_NODEVICE

inline void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline void PutHeader(uint8_t (&header)[kHeaderSize], EFrame kind, uint32_t length) {
  PutU32(header, length);
  header[4] = static_cast<uint8_t>(kind);
}

// False for a length beyond kMaxPayload or an unknown kind.
inline bool GetHeader(const uint8_t (&header)[kHeaderSize], EFrame& kind, uint32_t& length) {
  length = GetU32(header);
  kind = static_cast<EFrame>(header[4]);
  return length <= kMaxPayload && header[4] >= uint8_t(EFrame::kList) && header[4] <= uint8_t(EFrame::kReceived);
}

}  // namespace WineMidi
