#pragma once
// The frame every message travels in:
//
//   F0 7D 7F dev proto ver msgId  payload...  crc7 F7
//
// crc7 = FrameCheck(bytes 0 .. L-3) (quor/port/checksum.h). Every byte but the first and last is
// below 0x80. A port owns a table of 15 protocol handlers indexed by protocol number.

#include <cstdint>
#include <string>

#include "quor/port/msg_buffer.h"
#include "quor/port/msg_header.h"
#include "quor/port/status.h"

namespace Quor::Port {

class CProtocolBase;

constexpr int kProtocolSlots = 15;
constexpr uint8_t kManufacturerId = 0x7D;
constexpr uint32_t kHeaderSize = 7;
constexpr uint32_t kTrailerSize = 2;
constexpr uint32_t kMinFrameSize = kHeaderSize + kTrailerSize;
// GetPortType of a port that carries 7-bit System Exclusive: messages travel packed, and the
// instrument's reboot goes unnoticed. The system's only port type.
constexpr int kPortTypeMIDI = 1;

class CPortBase {
public:
  virtual ~CPortBase() = default;
  // Puts the handler into the slot of its GetProtocolId(), replacing what was there; returns
  // that number, or -1 (and changes nothing) for a null handler or a number outside 0..14.
  virtual int RegisterProtocol(CProtocolBase* handler);
  // Puts the placeholder back into the handler's slot, but only while the slot still holds this
  // handler: a client replaced by a newer one of the same protocol cannot unhook its successor.
  // Returns the protocol number, or -1 as above.
  virtual int UnregisterProtocol(CProtocolBase* handler);
  virtual int Receive(CMsgBuffer& buffer) = 0;
  virtual void SendSync(CProtocolBase* handler, CMsgBuffer& buffer) = 0;
  virtual int Send(CProtocolBase* handler, CMsgBuffer& buffer) = 0;
  virtual uint32_t GetHeaderSize() const = 0;
  virtual uint32_t GetTrailerSize() const = 0;
  virtual int GetPortType() const = 0;
  virtual uint32_t GetMaxMessageSize() const = 0;
  virtual std::string GetPortErrorText(int status) const = 0;
  virtual void ReadHeader(CProtocolBase* handler, CMsgBuffer& buffer, int msgId, CMsgHeader* header) = 0;
  virtual void WriteHeader(CProtocolBase* handler, CMsgBuffer& buffer, int msgId, bool* packed) = 0;
  virtual void ReadTrailer(CProtocolBase* handler, CMsgBuffer& buffer) = 0;
  virtual void WriteTrailer(CProtocolBase* handler, CMsgBuffer& buffer) = 0;

  // Codes 1..7 are answered here, every other code by GetPortErrorText.
  std::string GetErrorText(int status) const;

protected:
  CPortBase();
  CProtocolBase* m_handlers[kProtocolSlots];
};

// The System Exclusive port: framing, checksum and dispatch.
class CPortMIDIBase : public CPortBase {
public:
  explicit CPortMIDIBase(uint8_t deviceByte);

  // Checks one received frame (a buffer over exactly its bytes) and hands it to the handler
  // of its protocol. Returns 0, or 3 (too short, or fields running past the end: dropped by the
  // protocol base), 47 (manufacturer), 2 (checksum), 4 (protocol).
  // Checks, in order: fewer than 9 bytes -> 3 (nothing is read); byte 1 not 0x7D -> 47;
  // checksum byte L-2 wrong -> 2; protocol byte >= 15 -> 4. Then the last header is set and
  // the result is the OnMessage status of the handler in that slot (0 from the placeholder).
  // Called on the thread that received the frame (the GUI thread in this system); the handler
  // runs inside, so anything it sends goes out before Receive returns.
  int Receive(CMsgBuffer& buffer) override;
  uint32_t GetHeaderSize() const override { return kHeaderSize; }
  uint32_t GetTrailerSize() const override { return kTrailerSize; }
  int GetPortType() const override { return kPortTypeMIDI; }
  uint32_t GetMaxMessageSize() const override { return 0; }
  void ReadHeader(CProtocolBase* handler, CMsgBuffer& buffer, int msgId, CMsgHeader* header) override;
  void WriteHeader(CProtocolBase* handler, CMsgBuffer& buffer, int msgId, bool* packed) override;
  void ReadTrailer(CProtocolBase* handler, CMsgBuffer& buffer) override;
  void WriteTrailer(CProtocolBase* handler, CMsgBuffer& buffer) override;

  const CMsgHeader& GetLastHeader() const { return m_lastHeader; }
  CProtocolBase* GetHandler(int protocol) const { return m_handlers[protocol]; }

protected:
  CMsgHeader m_lastHeader;
  uint8_t m_deviceByte;
};

}  // namespace Quor::Port
