#pragma once
// What an open input (input_handle.h) and an open output (output_handle.h) have in common:
// the caller's callback, the back end's connection, the lock that guards the handle and its
// delivery thread, the queue of the caller's headers, and the rules that opening, resetting
// and closing follow on both sides. Notifications run without the lock.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/midi/api/midi_types.h"
#include "platform/midi/layer/delivery_thread.h"
#include "platform/midi/layer/header_flags.h"

namespace Platform::Midi::Detail {

template <class THandle, class TProc, class TConnection>
class CHandleBase : private CDeliveryThread::IWork {
public:
  using Handle = THandle;
  using Proc = TProc;

  CHandleBase(const CHandleBase&) = delete;
  CHandleBase& operator=(const CHandleBase&) = delete;

protected:
  CHandleBase(THandle handle, TProc callback, DWORD_PTR instance)
      : m_handle(handle), m_callback(callback), m_instance(instance), m_delivery(m_mutex) {}
  ~CHandleBase() = default;

  // The end of an open, given what the back end answered: the delivery thread starts, and its
  // first call is the open notification. Without a thread the connection is dropped again.
  MMRESULT Started(MMRESULT opened) {
    if (opened != MMSYSERR_NOERROR) return opened;
    if (!m_delivery.Start(*this)) {
      m_connection.reset();
      return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
  }

  // Asked from a callback, the reset is made at once; from any other thread the delivery thread
  // makes it and this waits: for ever, or up to `wait`, after which the reset is still made as
  // soon as the thread takes it up (MIDIERR_STILLPLAYING).
  MMRESULT AwaitReset(std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    if (m_delivery.IsCurrent()) {
      ResetHere();
      return MMSYSERR_NOERROR;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    if (!wait) {
      m_delivery.AwaitReset(lock);
      return MMSYSERR_NOERROR;
    }
    return m_delivery.AwaitReset(lock, *wait) ? MMSYSERR_NOERROR : MIDIERR_STILLPLAYING;
  }

  // The first step of a close: refused inside a callback (a handle cannot close itself), on a
  // closed handle, and while the layer still holds a caller's header, queued or `busy` (the one
  // being filled or sent, a member guarded by the lock, so read under it). The side then lets
  // its connection and its thread go, in its own order.
  MMRESULT BeginClose(MIDIHDR* const& busy) {
    if (m_delivery.IsCurrent()) return MMSYSERR_ERROR;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return MMSYSERR_INVALHANDLE;
    if (!m_queue.Empty() || busy) return MIDIERR_STILLPLAYING;
    m_closed = true;
    return MMSYSERR_NOERROR;
  }

  void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) {
    if (m_callback) m_callback(m_handle, message, m_instance, param1, param2);
  }

  // A back end's thread: the device has gone away; the delivery thread reports the close.
  void MarkGone() noexcept {
    m_gone.store(true);
    m_delivery.Wake();
  }
  bool HasGone() const { return m_gone.load(); }
  // The delivery thread: the close notification (MIM_CLOSE / MOM_CLOSE) comes once, at the
  // device's loss or at the close, whichever is first.
  void NotifyClose(UINT message) {
    if (m_closeReported) return;
    m_closeReported = true;
    Notify(message, 0, 0);
  }
  bool CloseReported() const { return m_closeReported; }

  // The header is the caller's again once its done flag is set, and the caller (or a waiting
  // sender) may free it then: nothing of it is touched after that but its address.
  void HandBack(MIDIHDR* header, UINT message, DWORD_PTR param2) {
    ClearHeaderFlags(header, MHDR_INQUEUE);
    SetHeaderFlags(header, MHDR_DONE);
    Notify(message, reinterpret_cast<DWORD_PTR>(header), param2);
  }

  const THandle m_handle;
  const TProc m_callback;
  const DWORD_PTR m_instance;

  std::unique_ptr<TConnection> m_connection;

  std::mutex m_mutex;
  CDeliveryThread m_delivery;
  // Guarded by m_mutex.
  CHeaderQueue m_queue;
  bool m_closed = false;

private:
  std::atomic<bool> m_gone{false};
  bool m_closeReported = false;  // delivery thread only
};

}  // namespace Platform::Midi::Detail
