#pragma once
// One outgoing SysEx message on its way to a stream's send: a handle to a shared record of an
// owned copy of the bytes. Only a message framed by 0xF0 ... 0xF7 holds bytes; any other holds
// none (GetData() is null) and is sent by no one. The length is the given one in every case.
// Copies share the record; the last one to go frees it. Never throws: when memory runs out the
// message simply holds no bytes.

#include <atomic>
#include <cstdint>

namespace Hesk::MIDI {

class CSysExMessage {
public:
  CSysExMessage(const uint8_t* bytes, uint32_t length);
  CSysExMessage(const CSysExMessage& other);
  CSysExMessage& operator=(const CSysExMessage& other);
  ~CSysExMessage();

  uint32_t GetLength() const { return m_length; }
  const uint8_t* GetData() const { return m_record ? m_record->data : nullptr; }

private:
  struct CRecord {
    uint8_t* data;
    uint32_t length;
    std::atomic<int> references;
  };
  void Release();

  uint32_t m_length;
  CRecord* m_record;
};

}  // namespace Hesk::MIDI
