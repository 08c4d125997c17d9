/*
 * Stands in for the MIDI transport in memory: sent frames are recorded and shown to a listener,
 * and queued replies are passed to Receive() one by one.
 */
#include "tests/support/fake_port.h"

int CFakePort::Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) {
  const uint8_t* data = buffer.GetData();
  Frame frame(data, data + buffer.GetBitPos() / 8);
  m_sent.push_back(frame);
  if (m_listener) {
    m_listener(frame);
  }
  return -1;
}

bool CFakePort::DeliverOne() {
  if (m_inbox.empty()) {
    return false;
  }
  // Taken off the queue before delivery, so that handling it may queue or clear replies.
  Frame frame = m_inbox.front();
  m_inbox.pop_front();
  Deliver(frame);
  return true;
}

int CFakePort::Deliver(const Frame& frame) {
  Frame copy = frame;
  Quor::Port::CMsgBuffer buffer(copy.data(), static_cast<uint32_t>(copy.size() * 8));
  return Receive(buffer);
}

size_t CFakePort::CountSent(int protocol, int msgId) const {
  size_t n = 0;
  for (const Frame& f : m_sent) {
    // Byte 4 is compared with the protocol and byte 6 with the message id; a negative msgId
    // matches every message.
    if (f.size() >= 9 && f[4] == protocol && (msgId < 0 || f[6] == msgId)) {
      ++n;
    }
  }
  return n;
}

Frame CFakePort::Encode(Quor::Port::CMsgBase& msg, uint32_t capacity) {
  Frame frame(capacity);
  Quor::Port::CMsgBuffer buffer(frame.data(), capacity * 8);
  frame.resize(msg.Encode(buffer));
  return frame;
}
