#pragma once
// Splits a received MIDI byte stream into messages, as a MIDI input port sees the wire:
//
//   status   data bytes   message
//   8n..Bn   2            channel voice (running status: later data bytes reuse the status)
//   Cn, Dn   1            channel voice (running status)
//   En       2            channel voice (running status)
//   F0 .. F7 any          System Exclusive, F0 first and F7 last
//   F1, F3   1            system common (ends running status)
//   F2       2            system common
//   F6       0            system common
//   F8..FF   0            real time: goes out at once, even in the middle of another message
//
// A status byte other than real time ends an unfinished System Exclusive (incomplete) and
// drops an unfinished short message (reported as invalid). Data bytes with no status, the
// undefined F4 and F5, and an F7 outside System Exclusive are reported as invalid.
// The bytes may come in any pieces: state carries over from one Feed to the next.

#include <cstddef>
#include <cstdint>

namespace Platform::Midi::Detail {

class CMidiParser {
public:
  // Called from Feed, on the thread that feeds.
  class ISink {
  public:
    // A whole short message; data bytes that the message does not have are 0. more: bytes
    // follow in the same piece.
    virtual void OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool more) = 0;
    virtual void OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    virtual void OnSysExBegin() = 0;
    // Consecutive bytes of the System Exclusive in progress, F0 first, F7 last.
    virtual void OnSysExBytes(const uint8_t* bytes, size_t length) = 0;
    // The System Exclusive ended with F7 (complete) or was cut off by a status byte.
    virtual void OnSysExEnd(bool complete) = 0;

  protected:
    ~ISink() = default;
  };

  void Feed(const uint8_t* bytes, size_t length, ISink& sink);
  // Back to the initial state. Called from inside a sink operation, it also ends the Feed in
  // progress once that operation returns.
  void Reset();
  bool InSysEx() const { return m_inSysEx; }

private:
  static int DataLength(uint8_t status);
  void DropPartial(ISink& sink);

  bool m_inSysEx = false;
  bool m_aborted = false;
  uint8_t m_running = 0;  // running status, 0 if none
  uint8_t m_status = 0;   // status of the short message being collected, 0 if none
  int m_need = 0;
  int m_count = 0;
  uint8_t m_data[2] = {0, 0};
};

}  // namespace Platform::Midi::Detail
