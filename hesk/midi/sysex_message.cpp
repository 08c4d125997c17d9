/*
 * Copies a framed message into one counted record that handles share; the handle that drops the
 * count to zero frees it.
 */
#include "hesk/midi/sysex_message.h"

#include <cstring>
#include <new>

namespace Hesk::MIDI {

CSysExMessage::CSysExMessage(const uint8_t* bytes, uint32_t length) : m_length(length), m_record(nullptr) {
  // The shortest message that passes is the two bytes F0 F7, and the length test keeps the last
  // index in range.
  bool framed = bytes && length >= 2 && bytes[0] == 0xF0 && bytes[length - 1] == 0xF7;
  if (!framed) return;
  uint8_t* copy = new (std::nothrow) uint8_t[length];
  if (!copy) return;
  std::memcpy(copy, bytes, length);
  m_record = new (std::nothrow) CRecord{copy, length, {1}};
  if (!m_record) delete[] copy;
}

CSysExMessage::CSysExMessage(const CSysExMessage& other) : m_length(other.m_length), m_record(other.m_record) {
  if (m_record) m_record->references.fetch_add(1);
}

CSysExMessage& CSysExMessage::operator=(const CSysExMessage& other) {
  if (this != &other) {
    if (other.m_record) other.m_record->references.fetch_add(1);
    Release();
    m_record = other.m_record;
    m_length = other.m_length;
  }
  return *this;
}

CSysExMessage::~CSysExMessage() { Release(); }

void CSysExMessage::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means the last handle.
  if (m_record && m_record->references.fetch_sub(1) <= 1) {
    delete[] m_record->data;
    delete m_record;
  }
  m_record = nullptr;
}

}  // namespace Hesk::MIDI
