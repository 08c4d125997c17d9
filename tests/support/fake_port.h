#pragma once
// A MIDI port without a stream: every frame a client sends is kept, and replies are queued and
// handed to the port's own Receive one at a time, as the stream's events would be.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "hesk/port/port_midi.h"
#include "quor/port/msg_base.h"
#include "run/port.h"

using Frame = std::vector<uint8_t>;

class CFakePort : public Hesk::Port::CPortMIDI {
public:
  // By default the system's port's limit.
  explicit CFakePort(uint32_t maxMessageSize = CPort::kMaxMessageSize) : m_maxMessageSize(maxMessageSize) {}

  // Keeps the frame, then lets the listener (the simulated instrument) see it.
  int Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;
  uint32_t GetMaxMessageSize() const override { return m_maxMessageSize; }
  bool IsConnected() const override { return m_connected; }

  void SetConnected(bool connected) { m_connected = connected; }
  void SetListener(std::function<void(const Frame&)> listener) { m_listener = std::move(listener); }

  // Queues a reply for later delivery.
  void Queue(const Frame& frame) { m_inbox.push_back(frame); }
  // Delivers the oldest queued reply through Receive; false when none is queued.
  bool DeliverOne();
  // Delivers a frame at once; returns Receive's status.
  int Deliver(const Frame& frame);
  void ClearInbox() { m_inbox.clear(); }

  const std::vector<Frame>& GetSent() const { return m_sent; }
  void ClearSent() { m_sent.clear(); }
  // Frames sent for one protocol, or one message of it.
  size_t CountSent(int protocol, int msgId = -1) const;

  // Encodes a message of a protocol object into a frame.
  static Frame Encode(Quor::Port::CMsgBase& msg, uint32_t capacity = 2048);

private:
  uint32_t m_maxMessageSize;
  bool m_connected = true;
  std::function<void(const Frame&)> m_listener;
  std::vector<Frame> m_sent;
  std::deque<Frame> m_inbox;
};
