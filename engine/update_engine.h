#pragma once
// The update engine: client of the control protocol (protocol 7, version 0) and conductor of
// an update. Reads the instrument's OS and boot versions once the ports are open, and on
// StartUpdate checks the update mode (rebooting into it once if needed), checks the protocols,
// hands the image to a fresh image transfer client, restarts the instrument into its OS and
// compares the version and build it reports with the image's.
//
// States (numbers appear in the texts):
//   0 UE_IDLE               no request outstanding
//   1 UE_STOPPED            stopped after an error; final
//   5 UE_READ_BOOT_VERSION  CQryVersionSpec for the boot code sent
//   6 UE_READ_OS_VERSION    CQryVersionSpec for the OS sent
//   7 UE_CHECK_UPDATE_MODE  CQryVersion sent to learn whether the update mode runs
//   8 UE_RECONNECT_UPDATE   the instrument is rebooting into its update mode
//   9 UE_REBOOT_UPDATE      CReqReboot into update mode sent
//  10 UE_QUERY_PROTOCOLS    CQryProtocol sent
//  11 UE_PROTOCOLS_OK       the transfer client is being set up
//  12 UE_TRANSFERRING       the transfer client runs
//  14 UE_VERIFY             CQryVersion sent after the restart into the OS
//  15 UE_RESTART            CReqReboot into the OS sent
//  16 UE_RECONNECT_OS       the instrument is restarting into its OS
//
// Everything runs on the GUI thread. The two 500 ms pauses after a reboot request block it.

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "engine/os_image.h"
#include "hesk/port/port_midi.h"
#include "hesk/port/timeout_handler.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "transfer/it_finish.h"
#include "transfer/it_protocol.h"
#include "transfer/progress.h"
#include "transfer/run_outcome.h"

class IUpdateListener;

class CUpdateEngine : public Quor::Protocol::Ctrl::CCtrlBase,
                      public IITFinish,
                      public Hesk::Port::CTimeoutHandler,
                      public Hesk::Port::IDeviceWatch {
public:
  enum State : int32_t {
    UE_IDLE = 0,
    UE_STOPPED = 1,
    UE_READ_BOOT_VERSION = 5,
    UE_READ_OS_VERSION = 6,
    UE_CHECK_UPDATE_MODE = 7,
    UE_RECONNECT_UPDATE = 8,
    UE_REBOOT_UPDATE = 9,
    UE_QUERY_PROTOCOLS = 10,
    UE_PROTOCOLS_OK = 11,
    UE_TRANSFERRING = 12,
    UE_VERIFY = 14,
    UE_RESTART = 15,
    UE_RECONNECT_OS = 16,
  };
  // The one job an update does: transfer the embedded image.
  static constexpr int32_t kJobTransferImage = 2;
  static constexpr unsigned long kRebootPauseMs = 500;
  static constexpr const char* kProductName = "Trelm Drum";

  // Registers itself with the port (handler slot 7) and watches the port's devices.
  CUpdateEngine(IProgress* progress, Hesk::Port::CPortMIDI* port);
  ~CUpdateEngine() override;
  CUpdateEngine(const CUpdateEngine&) = delete;
  CUpdateEngine& operator=(const CUpdateEngine&) = delete;

  // The front end told when the versions have been read and how each run ends; may be null.
  void SetListener(IUpdateListener* listener) { m_listener = listener; }

  // Called by the window on the GUI thread.
  bool LoadImage(const uint8_t* data, uint32_t size);
  bool StartUpdate(const uint8_t* data, uint32_t size);
  bool IsBusy() const { return m_state != UE_IDLE && m_state != UE_STOPPED; }

  int32_t GetState() const { return m_state; }
  // Whether this update has asked the instrument to reboot into its update mode.
  bool RebootRequested() const { return m_rebootCount != 0; }
  bool GetDisplayFlag() const { return m_display; }
  uint16_t GetOSVersion() const { return m_osVersion; }
  uint16_t GetOSBuild() const { return m_osBuild; }
  uint16_t GetBootVersion() const { return m_bootVersion; }
  uint16_t GetBootBuild() const { return m_bootBuild; }
  // The OS of the image last loaded or started.
  uint16_t GetImageVersion() const { return m_imageVersion; }
  uint16_t GetImageBuild() const { return m_imageBuild; }
  CITProtocol* GetTransferClient() const { return m_transfer.get(); }

  // "v1.08", or "v1.09, build 12" for an odd (test) version.
  static wxString FormatVersion(uint16_t version, uint16_t build);

  // CProtocolBase; OnConnect is called by the window once the stream is attached, and by the
  // engine itself after the pause that follows a reboot request.
  void OnConnect() override;
  void OnDisconnect() override;
  void OnError(int& status) override;

  // Control replies: called on the GUI thread by the port while it dispatches a received frame.
  void OnRpyVersionSpec(Quor::Protocol::Ctrl::CRpyVersionSpec& msg) override;
  void OnRpyProtocol(Quor::Protocol::Ctrl::CRpyProtocol& msg) override;
  void OnRpyVersion(Quor::Protocol::Ctrl::CRpyVersion& msg) override;
  // The instrument's side of the protocol: ignored.
  void OnReqSetSerial(Quor::Protocol::Ctrl::CReqSetSerial&) override {}
  void OnQryVersionSpec(Quor::Protocol::Ctrl::CQryVersionSpec&) override {}
  void OnReqBoot(Quor::Protocol::Ctrl::CReqBoot&) override {}
  void OnReqReboot(Quor::Protocol::Ctrl::CReqReboot&) override {}
  void OnQryProtocol(Quor::Protocol::Ctrl::CQryProtocol&) override {}
  void OnQryVersion(Quor::Protocol::Ctrl::CQryVersion&) override {}
  void OnAckSetSerial(Quor::Protocol::Ctrl::CAckSetSerial&) override {}

  virtual void OnPortConnected();
  virtual void OnPortDisconnected();

  // IITFinish: called on the GUI thread by the transfer client, from inside its own handling.
  void ITProtocolFinished(bool finished) override;
  void ITCodeSectionStarted(uint32_t section) override {}

  // The timer's expiry, on the GUI thread.
  void OnTimeout() override;

  // IDeviceWatch: the MIDI interface has gone away. A run under way stops at once, sends
  // nothing more and ends with kDisconnected and a text for the moment it happened; while idle
  // the text is shown and Update disabled. An engine that has stopped already keeps its text.
  void OnDeviceGone(const wxString& name) override;
  // What the status line says when the interface `name` went away in `state`; rebootSent: the
  // request into the update mode had gone out.
  static wxString DisconnectedText(const wxString& name, int32_t state, bool rebootSent);

private:
  void SetState(int32_t state);
  void ShowError(const wxString& text);
  void ShowStatus(const wxString& text);
  bool CheckIdle();
  void BeginUpdate(int32_t job);
  void StartTransfer();
  void VerifyUpdate(uint16_t version, uint16_t build);
  void ShowValidationError();
  // Tells the listener how the run ended, the first time only: a late reply after the end
  // may change the status text, never the outcome.
  void ReportEnd(EOutcome kind, const wxString& text);
  // The one way a run stops: the text shown (unless the transfer client has shown it already),
  // the state UE_STOPPED, and the listener told.
  enum class EShow { kShow, kShown };
  void Stop(EOutcome kind, const wxString& text, EShow show = EShow::kShow);
  // Encodes into the message buffer, sets the state, arms the timeout when a reply is
  // expected, and sends. False when the message did not fit (the engine has stopped then).
  bool SendRequest(Quor::Port::CMsgBase& msg, int32_t state, bool expectReply);
  void SendVersionQuery(int32_t state);
  void SendVersionSpecQuery(int32_t target, int32_t state);
  void SendReboot(int32_t target, int32_t state);

  int32_t m_job;
  bool m_display;
  uint16_t m_osVersion;
  uint16_t m_osBuild;
  uint16_t m_bootVersion;
  uint16_t m_bootBuild;
  int32_t m_state;
  IProgress* m_progress;
  std::unique_ptr<COSImage> m_image;
  Hesk::Port::CPortMIDI* m_port;
  std::unique_ptr<CITProtocol> m_transfer;
  int32_t m_rebootCount;
  uint16_t m_imageBuild;
  uint16_t m_imageVersion;
  uint32_t m_bufferSize;
  std::unique_ptr<uint8_t[]> m_buffer;
  IUpdateListener* m_listener = nullptr;
  bool m_endReported = false;
  // The reboot into the update mode went out on a connected port in this run: from then on the
  // instrument may wait in its update mode.
  bool m_rebootSent = false;
};
