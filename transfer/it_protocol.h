#pragma once
// The image transfer client (protocol 2, version 1): asks the instrument for its memory
// information, then section by section erases the flash blocks the section covers, announces
// the section, sends its bytes in blocks, one acknowledged request at a time, and closes it
// with its 16-bit byte sum. Drives the window's gauge and, when asked to, the instrument's
// display through a display client of its own.
//
// States (numbers appear in the texts):
//   0 Created             construction; waits for Start
//  11 WaitDisplay         display information, then display begin outstanding
//   9 WaitInfo            CQryInfo sent
//   5 EraseTextShown      "Erasing..." handed to the display
//   6 EraseStartShown     progress 0 handed to the display
//  10 WaitErase           CReqErase sent
//   7 EraseProgressShown  erase progress handed to the display
//   8 ReceiveTextShown    "Receiving..." handed to the display
//  12 WaitXfrBegin        CReqXfrBegin sent
//  14 WaitXfrData         CReqXfrData sent
//  16 DataProgressShown   data progress handed to the display
//  15 WaitXfrEnd          CReqXfrEnd sent; stays 15 after the successful end
//   2 Stopped             after any failure; final
//
// Every run ends in exactly one ITProtocolFinished: true after the last section's end was
// acknowledged, false after a failure, whose text the client shows first. After that the
// client sends nothing more.

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/string.h>

#include "hesk/port/port_midi.h"
#include "hesk/port/timeout_handler.h"
#include "hesk/protocol/ui/ui_finish.h"
#include "hesk/protocol/ui/ui_protocol.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/it/it_messages.h"
#include "transfer/it_finish.h"
#include "transfer/phase_progress.h"
#include "transfer/progress.h"
#include "transfer/run_outcome.h"
#include "transfer/section_list.h"

class IImageSections;

class CITProtocol : public Quor::Protocol::IT::CITBase,
                    public Hesk::Protocol::UI::IUIFinish,
                    public Hesk::Port::CTimeoutHandler {
public:
  enum State : int32_t {
    kCreated = 0,
    kStopped = 2,
    kEraseTextShown = 5,
    kEraseStartShown = 6,
    kEraseProgressShown = 7,
    kReceiveTextShown = 8,
    kWaitInfo = 9,
    kWaitErase = 10,
    kWaitDisplay = 11,
    kWaitXfrBegin = 12,
    kWaitXfrData = 14,
    kWaitXfrEnd = 15,
    kDataProgressShown = 16,
  };
  static constexpr int kProtocolVersion = 1;
  static constexpr unsigned long kEraseSettleMs = 50;
  static constexpr uint32_t kMaxBlockSize = 65536;
  // Bytes of the packed32 length field of a data request.
  static constexpr uint32_t kLengthFieldSize = 5;

  // The engine registers the client with the port right after construction. The message
  // buffer is the engine's, lent for the client's lifetime.
  CITProtocol(Hesk::Port::CPortMIDI& port, IITFinish& finish, IProgress& progress, uint8_t* msgBuffer,
              uint32_t msgBufferSize, bool useDisplay);
  ~CITProtocol() override;
  CITProtocol(const CITProtocol&) = delete;
  CITProtocol& operator=(const CITProtocol&) = delete;

  // Called by the engine once, on the GUI thread. Returns false when the image gives the run
  // nothing sound to do; the failure has then been shown and reported as finished(false).
  bool Start(const IImageSections& image);

  int32_t GetState() const { return m_state; }
  uint32_t GetBlockSize() const { return m_blockSize; }
  uint32_t GetEraseUnit() const { return m_eraseUnit; }
  const CSectionList* GetSections() const { return m_sections.get(); }
  // How the run ended, once finished(false) has been reported: the failure's kind and text.
  const SRunOutcome& GetOutcome() const { return m_outcome; }
  Hesk::Protocol::UI::CUIProtocol* GetDisplayClient() const { return m_display.get(); }

  // Block size for a message buffer: the largest data block whose request fits it.
  static uint32_t ComputeBlockSize(const Quor::Port::CPortBase& port, uint32_t msgBufferSize);
  // Erase blocks that a section touches: from the one holding its first byte to the one holding
  // its last. For a section that starts on a block boundary this is ceil(size / unit); one that
  // does not would otherwise leave its last block unerased and be written over old bytes.
  static uint32_t EraseBlockCount(uint32_t address, uint32_t size, uint32_t unit);
  // Percent of a section's erase done after `index` of `count` blocks, truncated.
  static int ErasePercent(uint32_t index, uint32_t count);
  // The instrument's display value for an erase percent (0 to 29) and a data percent (30 to 100).
  static int EraseDisplayValue(int p);
  static int DataDisplayValue(double p);

  // CProtocolBase; the port layer calls it nowhere today.
  void OnError(int& status) override;

  // Reply handlers: called on the GUI thread by the port while it dispatches a received frame.
  // They may send the next request and may end the run.
  void OnAckReset(Quor::Protocol::IT::CAckReset& msg) override;
  void OnAckErase(Quor::Protocol::IT::CAckErase& msg) override;
  void OnAckXfrEnd(Quor::Protocol::IT::CAckXfrEnd& msg) override;
  void OnAckXfrData(Quor::Protocol::IT::CAckXfrData& msg) override;
  void OnAckXfrBegin(Quor::Protocol::IT::CAckXfrBegin& msg) override;
  void OnRpyInfo(Quor::Protocol::IT::CRpyInfo& msg) override;
  // The instrument's side of the protocol and replies this client never asks for: ignored.
  void OnReqUpdRefChecksum(Quor::Protocol::IT::CReqUpdRefChecksum&) override {}
  void OnReqChecksum(Quor::Protocol::IT::CReqChecksum&) override {}
  void OnReqMemWrite(Quor::Protocol::IT::CReqMemWrite&) override {}
  void OnReqMemDump(Quor::Protocol::IT::CReqMemDump&) override {}
  void OnReqReset(Quor::Protocol::IT::CReqReset&) override {}
  void OnReqErase(Quor::Protocol::IT::CReqErase&) override {}
  void OnReqXfrEnd(Quor::Protocol::IT::CReqXfrEnd&) override {}
  void OnReqXfrData(Quor::Protocol::IT::CReqXfrData&) override {}
  void OnReqXfrBegin(Quor::Protocol::IT::CReqXfrBegin&) override {}
  void OnQryInfo(Quor::Protocol::IT::CQryInfo&) override {}
  void OnAckUpdRefChecksum(Quor::Protocol::IT::CAckUpdRefChecksum&) override {}
  void OnRpyChecksum(Quor::Protocol::IT::CRpyChecksum&) override {}
  void OnAckMemWrite(Quor::Protocol::IT::CAckMemWrite&) override {}
  void OnAckMemDump(Quor::Protocol::IT::CAckMemDump&) override {}

  // IUIFinish: called on the GUI thread by the display client, from its reply handling or its
  // timeout.
  void OnBeginReceived(bool failed) override;
  void OnEndReceived(bool failed) override;
  void OnInfoRecevied(bool failed, int32_t count, const Hesk::Protocol::UI::CDisplayEntry* entries) override;

  // The timer's expiry, on the GUI thread.
  void OnTimeout() override;

private:
  void SetState(int32_t state);
  void Report(const wxString& text);
  // Reports the text (when given), stops in state 2 and ends the run with finished(false),
  // whose outcome is the kind with the text.
  void Fail(EOutcome kind, const wxString& text);
  void Unexpected(const char* what);
  // The run has ended with success (finished(true) is out): replies and errors that still
  // arrive are ignored, the engine owns the status line. After a failure (state 2) they are
  // still reported as unexpected.
  bool RunHasEnded() const { return m_notified && m_state != kStopped; }
  // Opens a reply handler: false when the run has ended, or (after stopping the timeout and
  // reporting "Unexpected <what>") when the client is not in expectedState.
  bool Accept(int32_t expectedState, const char* what);
  // Encodes the request into the message buffer, sets the state, sends it and arms the
  // timeout. False when the request did not fit (the run has failed then).
  bool SendRequest(Quor::Port::CMsgBase& msg, int32_t state);

  void CreateDisplayClient();
  // Whether a display request with a reply went out; one refused for want of a timer stops the
  // run (its outcome kInternal, the engine's text for it).
  bool DisplayRequestSent(int result);
  void AfterUIBegin();
  void AfterUIText();
  void AfterUIProgress();
  void SendInfoQuery();
  void StartErase();
  void SendNextErase();
  void ContinueSection();
  void SendXfrBegin();
  void SendNextData();
  void EndDisplay();
  void NotifyFinished(bool finished);

  uint32_t m_eraseCount;
  uint32_t m_eraseIndex;
  IProgress& m_progress;
  IITFinish& m_finish;
  Hesk::Port::CPortMIDI& m_port;
  int32_t m_state;
  std::unique_ptr<Hesk::Protocol::UI::CUIProtocol> m_display;
  std::unique_ptr<uint8_t[]> m_blockBuffer;
  uint32_t m_blockSize;
  uint8_t* m_msgBuffer;
  uint32_t m_msgBufferSize;
  bool m_useDisplay;
  bool m_displayShowsText;
  uint32_t m_eraseUnit;
  std::unique_ptr<CSectionList> m_sections;
  CPhaseProgress m_phases;
  bool m_notified;
  SRunOutcome m_outcome;
};
