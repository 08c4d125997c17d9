#pragma once
#include <cstdint>
#include <string>

#include "quor/port/msg_buffer.h"
#include "quor/port/msg_header.h"

namespace Quor::Port {

class CPortBase;

// Base of every protocol handler. Handlers register with a port under GetProtocolId().
class CProtocolBase {
public:
  CProtocolBase(CPortBase* port, int version) : m_version(version), m_port(port) {}
  virtual ~CProtocolBase() = default;

  // The buffer stands at the payload of a frame that passed the port's checks. Returns 0 when
  // the frame was handled or ignored, kStatusBufferSize when it was dropped because its fields
  // ran past its end (no handler operation is called then).
  virtual int OnMessage(CMsgBuffer& buffer, const CMsgHeader& header) = 0;
  virtual void OnConnect() {}
  virtual void OnDisconnect() {}
  virtual void OnError(int& /*status*/) {}
  virtual int GetProtocolId() const = 0;

  int Send(CMsgBuffer& buffer);
  void WriteHeader(CMsgBuffer& buffer, int msgId, bool* packed);
  void WriteTrailer(CMsgBuffer& buffer);
  void ReadHeader(CMsgBuffer& buffer, int msgId, CMsgHeader* header);
  void ReadTrailer(CMsgBuffer& buffer);
  std::string GetErrorText(int status) const;

  int GetVersion() const { return m_version; }
  CPortBase* GetPort() const { return m_port; }

private:
  int m_version;
  CPortBase* m_port;
};

// Placeholder that fills every free slot of a port's handler table.
class CProtocolDummy : public CProtocolBase {
public:
  CProtocolDummy() : CProtocolBase(nullptr, 0) {}
  int OnMessage(CMsgBuffer&, const CMsgHeader&) override { return 0; }
  int GetProtocolId() const override { return 0; }

  static CProtocolDummy* Instance();
};

}  // namespace Quor::Port
