// The system MIDI interface over in-process virtual devices: buffers, threads, notifications
// and result codes as the stream relies on them.

#include "platform/midi/api/midi_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/api/midi_options.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "tests/midi/midi_test_support.h"

namespace {

using namespace Platform::Midi;
using TestSupport::UniqueName;
using TestSupport::WaitUntil;

// Opens in-process virtual devices through the MIDI API and checks what the API hands back:
// buffers, notifications and result codes. A fixture looks its device up by name and opens it with
// InProc or OutProc, passing a CLog as the instance value. The callbacks run on a thread of the
// layer, copy what they are told into a note and append it under the log's mutex. The test thread
// feeds or sends bytes, waits until the log counts the expected message, then compares the notes.
// Teardown has to reset a handle before closing it, since close is refused while headers are
// queued.
constexpr UINT kHdr = sizeof(MIDIHDR);

// A snapshot taken inside the callback. Flags and bytes are copied there because the header may be
// requeued or reset before the test gets to look at it.
struct CNote {
  UINT message;
  // Depends on the message: the header's address for a returned buffer, the packed bytes for a
  // short message.
  DWORD_PTR param1;
  DWORD_PTR param2;
  std::thread::id thread;
  DWORD flags;                 // of the header, as the callback saw them
  std::vector<uint8_t> bytes;  // recorded bytes of a returned input buffer
};

// Everything a handle's callback is told, in order.
class CLog {
public:
  // Returns a copy, so a test can walk the notes while the layer's thread goes on adding to the
  // log.
  std::vector<CNote> Notes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
  }
  size_t Count(UINT message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& note : m_notes) n += note.message == message;
    return n;
  }
  // Succeeds on n or more, so it can't show that a message came too often; tests that need an
  // exact number call Count afterwards.
  bool WaitCount(UINT message, size_t n, int ms = 5000) {
    return WaitUntil([&] { return Count(message) >= n; }, ms);
  }
  void Add(CNote note) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(std::move(note));
  }

  // Optional work done inside the callback, on the layer's thread.
  void SetInside(std::function<void(UINT, DWORD_PTR)> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inside = std::move(work);
  }
  // Copies the work out under the lock and runs it without. It may sleep or call back into the
  // API, and holding the mutex meanwhile would block the test's Count and deadlock if that call
  // logged a note on this same thread.
  void RunInside(UINT message, DWORD_PTR p1) {
    std::function<void(UINT, DWORD_PTR)> work;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      work = m_inside;
    }
    if (work) work(message, p1);
  }

private:
  std::mutex m_mutex;
  std::vector<CNote> m_notes;
  std::function<void(UINT, DWORD_PTR)> m_inside;
};

// The instance value must point to a live CLog whenever this runs. The note is added before the
// inside work starts, so a test that sees the note can't take the work as finished.
void InProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
  CLog* log = reinterpret_cast<CLog*>(instance);
  CNote note{message, p1, p2, std::this_thread::get_id(), 0, {}};
  // Only these two messages carry a header address in p1. For MIM_DATA it holds packed MIDI bytes,
  // which must not be followed as a pointer.
  if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
    const MIDIHDR* h = reinterpret_cast<const MIDIHDR*>(p1);
    note.flags = LoadHeaderFlags(*h);
    // Copies the recorded length, not the buffer's capacity; a buffer handed back unused gives an
    // empty vector.
    note.bytes.assign(h->lpData, h->lpData + h->dwBytesRecorded);
  }
  log->Add(std::move(note));
  log->RunInside(message, p1);
}

void OutProc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
  CLog* log = reinterpret_cast<CLog*>(instance);
  CNote note{message, p1, p2, std::this_thread::get_id(), 0, {}};
  // MOM_DONE is the one output message whose p1 is read as a header; for open and close the flags
  // stay 0.
  if (message == MOM_DONE) note.flags = LoadHeaderFlags(*reinterpret_cast<const MIDIHDR*>(p1));
  log->Add(std::move(note));
  log->RunInside(message, p1);
}

// Asking for the count also fixes the list that indexes refer to, so the result holds until the
// next count. Gives the first match, or -1 if the name is not listed.
int FindIn(const std::string& name) {
  UINT n = midiInGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) return int(i);
  }
  return -1;
}

// Searches the output list, whose indexes are separate from those of the inputs; -1 if the name is
// absent.
int FindOut(const std::string& name) {
  UINT n = midiOutGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) return int(i);
  }
  return -1;
}

// The header points into the vector's own storage, so the data must not be resized, nor the object
// copied, while the header is in use. The fixtures keep each one behind a unique_ptr, so header
// addresses stay put as their list grows.
struct CBuffer {
  explicit CBuffer(size_t n) : data(n), header{} {
    header.lpData = reinterpret_cast<char*>(data.data());
    header.dwBufferLength = static_cast<DWORD>(n);
  }
  std::vector<uint8_t> data;
  MIDIHDR header;
};

// Needs a length of at least 2 to hold both the start and end bytes. SysEx(3000) is 0xF0, then
// 2998 fill bytes, then 0xF7.
std::vector<uint8_t> SysEx(size_t length, uint8_t fill = 0x11) {
  std::vector<uint8_t> bytes(length, fill);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

// Fixture with one open but not yet started input on a virtual device of its own. Tests that close
// the handle themselves set it to null, so that TearDown leaves it alone.
class MidiApiIn : public testing::Test {
protected:
  void SetUp() override {
    SetSystemDevicesEnabled(false);
    device = std::make_unique<CVirtualDevice>(UniqueName("api in"));
    int index = FindIn(device->GetName());
    ASSERT_GE(index, 0);
    // MIDI_IO_STATUS asks for MIM_MOREDATA; without it the test of several waiting short messages
    // could not tell them apart.
    ASSERT_EQ(midiInOpen(&handle, UINT(index), &InProc, reinterpret_cast<DWORD_PTR>(&log),
                         CALLBACK_FUNCTION | MIDI_IO_STATUS),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    if (handle) {
      // Reset first: it takes back the queued buffers, without which neither unprepare nor close
      // would be accepted.
      midiInReset(handle);
      for (auto& b : buffers) midiInUnprepareHeader(handle, &b->header, kHdr);
      EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    }
  }
  // The returned header stays valid until the fixture ends. EXPECT is used because gtest's ASSERT
  // macros can't be used in a function that returns a value.
  MIDIHDR* Queue(size_t size) {
    buffers.push_back(std::make_unique<CBuffer>(size));
    MIDIHDR* h = &buffers.back()->header;
    EXPECT_EQ(midiInPrepareHeader(handle, h, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInAddBuffer(handle, h, kHdr), MMSYSERR_NOERROR);
    return h;
  }
  void Deliver(const std::vector<uint8_t>& bytes) { device->Deliver(bytes.data(), bytes.size()); }

  // Declared first and so destroyed last, after the device and the buffers whose callbacks write
  // to it.
  CLog log;
  std::unique_ptr<CVirtualDevice> device;
  HMIDIIN handle = nullptr;
  std::vector<std::unique_ptr<CBuffer>> buffers;
};

// Each three-byte SysEx completes a buffer, though 13 of its 16 bytes are free. The middle byte
// carries the sending order, so k checks both which header came back and what it holds.
TEST_F(MidiApiIn, BuffersComeBackInQueueOrderOnTheLayersThread) {
  MIDIHDR* h[3] = {Queue(16), Queue(16), Queue(16)};
  ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
  for (uint8_t i = 0; i < 3; ++i) Deliver({0xF0, i, 0xF7});
  ASSERT_TRUE(log.WaitCount(MIM_LONGDATA, 3));
  auto notes = log.Notes();
  size_t k = 0;
  for (const auto& note : notes) {
    if (note.message != MIM_LONGDATA) continue;
    EXPECT_EQ(note.param1, reinterpret_cast<DWORD_PTR>(h[k]));
    EXPECT_EQ(note.bytes, (std::vector<uint8_t>{0xF0, uint8_t(k), 0xF7}));
    EXPECT_TRUE(note.flags & MHDR_DONE);
    EXPECT_FALSE(note.flags & MHDR_INQUEUE);
    EXPECT_NE(note.thread, std::this_thread::get_id());
    ++k;
  }
  EXPECT_EQ(notes.front().message, MIM_OPEN);
}

// 3000 bytes over buffers of 2048 gives 2048 + 952. The first comes back because it is full,
// without an end byte; the 0xF7 is the last byte of the second.
TEST_F(MidiApiIn, SysExLongerThanABufferIsSpreadOverSeveral) {
  Queue(2048);
  Queue(2048);
  midiInStart(handle);
  Deliver(SysEx(3000));
  ASSERT_TRUE(log.WaitCount(MIM_LONGDATA, 2));
  auto notes = log.Notes();
  std::vector<CNote> returned;
  for (auto& n : notes)
    if (n.message == MIM_LONGDATA) returned.push_back(n);
  ASSERT_EQ(returned[0].bytes.size(), 2048u);
  EXPECT_EQ(returned[0].bytes.front(), 0xF0);
  ASSERT_EQ(returned[1].bytes.size(), 952u);
  EXPECT_EQ(returned[1].bytes.back(), 0xF7);
}

// The 0x90 ends the SysEx without an 0xF7. The wait is for the note-on that follows, so by then
// the MIM_LONGERROR must already be in the log.
TEST_F(MidiApiIn, SysExCutOffByAStatusComesBackAsLongError) {
  Queue(64);
  midiInStart(handle);
  Deliver({0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64});
  ASSERT_TRUE(log.WaitCount(MIM_DATA, 1));
  auto notes = log.Notes();
  ASSERT_EQ(log.Count(MIM_LONGERROR), 1u);
  for (auto& n : notes) {
    if (n.message == MIM_LONGERROR) {
      EXPECT_EQ(n.bytes, (std::vector<uint8_t>{0xF0, 0x01, 0x02}));
    }
    if (n.message == MIM_DATA) {
      // Short messages are packed with the status lowest: 0x90 | 0x3C << 8 | 0x64 << 16 =
      // 0x643C90.
      EXPECT_EQ(n.param1, DWORD_PTR(0x643C90));
    }
  }
}

// Both messages arrive in one delivery. While the note-on is reported the note-off is still
// waiting, so the first is MIM_MOREDATA and only the last is MIM_DATA.
TEST_F(MidiApiIn, ShortMessagesWithMoreWaitingAreReportedAsMoreData) {
  midiInStart(handle);
  Deliver({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00});
  ASSERT_TRUE(log.WaitCount(MIM_DATA, 1));
  auto notes = log.Notes();
  std::vector<std::pair<UINT, DWORD_PTR>> shorts;
  for (auto& n : notes)
    if (n.message == MIM_DATA || n.message == MIM_MOREDATA) shorts.emplace_back(n.message, n.param1);
  EXPECT_EQ(shorts, (std::vector<std::pair<UINT, DWORD_PTR>>{{MIM_MOREDATA, 0x643C90}, {MIM_DATA, 0x3C80}}));
}

// Input before the start is dropped, not kept for later: the one buffer is still free afterwards
// and takes the second frame.
TEST_F(MidiApiIn, NothingIsDeliveredBeforeStart) {
  Queue(16);
  Deliver({0xF0, 0x01, 0xF7});
  Deliver({0xF8});
  // An absence can't be waited for, so this gives a wrong delivery time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Count(MIM_LONGDATA) + log.Count(MIM_DATA), 0u);
  midiInStart(handle);
  Deliver({0xF0, 0x02, 0xF7});
  ASSERT_TRUE(log.WaitCount(MIM_LONGDATA, 1));
  EXPECT_EQ(log.Notes().back().bytes, (std::vector<uint8_t>{0xF0, 0x02, 0xF7}));
}

TEST_F(MidiApiIn, ResetHandsBackEveryBufferBeforeItReturnsAndStopsInput) {
  MIDIHDR* first = Queue(16);
  Queue(16);
  Queue(16);
  midiInStart(handle);
  Deliver({0xF0, 0x01, 0x02, 0xF8});  // the real-time byte shows the SysEx bytes were placed
  ASSERT_TRUE(log.WaitCount(MIM_DATA, 1));
  ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
  auto notes = log.Notes();
  std::vector<CNote> returned;
  for (auto& n : notes)
    if (n.message == MIM_LONGDATA) returned.push_back(n);
  // The partly filled buffer comes first with its three bytes, the untouched ones follow empty.
  // The 0xF8 inside the SysEx was reported on its own and is not among the bytes.
  ASSERT_EQ(returned.size(), 3u);
  EXPECT_EQ(returned[0].param1, reinterpret_cast<DWORD_PTR>(first));
  EXPECT_EQ(returned[0].bytes, (std::vector<uint8_t>{0xF0, 0x01, 0x02}));
  EXPECT_TRUE(returned[2].bytes.empty());
  for (auto& b : buffers) EXPECT_TRUE(LoadHeaderFlags(b->header) & MHDR_DONE);

  Queue(16);
  Deliver({0xF0, 0x03, 0xF7});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Count(MIM_LONGDATA), 3u) << "input stays stopped after a reset";
}

// A queued buffer blocks the close even though input was never started. The order that works is
// reset, unprepare, close, and MIM_CLOSE is logged by the time close returns.
TEST_F(MidiApiIn, CloseIsRefusedWhileBuffersAreQueuedAndEndsAllNotifications) {
  Queue(16);
  EXPECT_EQ(midiInClose(handle), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInUnprepareHeader(handle, &buffers[0]->header, kHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(log.Notes().back().message, MIM_CLOSE);
  EXPECT_EQ(midiInStart(handle), MMSYSERR_INVALHANDLE);
  // Keeps TearDown from closing the handle a second time, which would fail its check.
  handle = nullptr;
}

TEST_F(MidiApiIn, ACallbackStillRunningNeitherBlocksNorOutlivesTheClose) {
  // The callback requeues its buffer, as the stream does, and takes its time about it; a
  // close from another thread meanwhile must neither deadlock nor return before it ends.
  std::atomic<bool> inCallback{false}, callbackDone{false};
  log.SetInside([&](UINT message, DWORD_PTR p1) {
    // Only the first returned buffer does the slow work; if reset hands the requeued one back,
    // that call returns here at once.
    if (message != MIM_LONGDATA || callbackDone) return;
    inCallback = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    midiInAddBuffer(handle, reinterpret_cast<MIDIHDR*>(p1), kHdr);
    callbackDone = true;
  });
  Queue(16);
  midiInStart(handle);
  Deliver({0xF0, 0x01, 0xF7});
  // Makes sure the reset below overlaps the callback, which is still in its 100 ms sleep.
  ASSERT_TRUE(WaitUntil([&] { return inCallback.load(); }));
  ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
  EXPECT_TRUE(callbackDone) << "reset returned while the callback still ran";
  for (auto& b : buffers) midiInUnprepareHeader(handle, &b->header, kHdr);
  ASSERT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
  handle = nullptr;
}

TEST_F(MidiApiIn, ACallbackCannotCloseItsOwnHandle) {
  // A marker for "not called yet", different from the code expected from the close.
  std::atomic<MMRESULT> result{12345};
  log.SetInside([&](UINT message, DWORD_PTR) {
    // The message check matters after the test body too: TearDown's close sends MIM_CLOSE through
    // this lambda, when `result` no longer exists.
    if (message == MIM_DATA) result = midiInClose(handle);
  });
  midiInStart(handle);
  Deliver({0xF8});
  ASSERT_TRUE(WaitUntil([&] { return result.load() != 12345; }));
  EXPECT_EQ(result.load(), MMSYSERR_ERROR);
}

// Losing the device reports MIM_CLOSE but leaves the partly filled buffer with the layer. The
// handle stays valid for reset, which returns the buffer, and for the close.
TEST_F(MidiApiIn, AVanishedDeviceIsReportedClosedOnceAndKeepsItsBuffersUntilReset) {
  Queue(16);
  midiInStart(handle);
  Deliver({0xF0, 0x01});  // a SysEx under way when the interface goes
  device.reset();
  ASSERT_TRUE(log.WaitCount(MIM_CLOSE, 1));
  EXPECT_EQ(log.Count(MIM_LONGDATA), 0u);
  EXPECT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(log.Count(MIM_LONGDATA), 1u);
  for (auto& b : buffers) midiInUnprepareHeader(handle, &b->header, kHdr);
  EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
  handle = nullptr;
  // The close made after the loss reports nothing more: one MIM_CLOSE in all, after MIM_OPEN.
  const std::vector<CNote> notes = log.Notes();
  EXPECT_EQ(log.Count(MIM_CLOSE), 1u);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front().message, MIM_OPEN);
}

TEST_F(MidiApiIn, CloseWithTheDevicePresentReportsMimCloseOnce) {
  EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
  handle = nullptr;
  device.reset();
  // Time for a second MIM_CLOSE to appear, should the device's going be reported to a closed
  // handle.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(log.Count(MIM_CLOSE), 1u);
}

// Fixture with one open output whose receiver can be held, to keep a send under way for as long as
// a test needs. `mutex` guards `received`, `receiverThread` and `hold` between the test and the
// receiving thread.
class MidiApiOut : public testing::Test {
protected:
  void SetUp() override {
    SetSystemDevicesEnabled(false);
    device = std::make_unique<CVirtualDevice>(UniqueName("api out"));
    device->SetReceiver([this](const uint8_t* b, size_t n) {
      std::unique_lock<std::mutex> lock(mutex);
      // Recorded before the wait, so ReceivedCount() == 1 while held means that a send has reached
      // the receiver and is stuck there.
      received.emplace_back(b, b + n);
      receiverThread = std::this_thread::get_id();
      cv.notify_all();
      // The wait gives up the mutex, which lets ReceivedCount and Release take it while the
      // receiver is held.
      cv.wait(lock, [&] { return !hold; });
    });
    int index = FindOut(device->GetName());
    ASSERT_GE(index, 0);
    ASSERT_EQ(midiOutOpen(&handle, UINT(index), &OutProc, reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // Must come first: with the receiver still held, reset would give up with MIDIERR_STILLPLAYING
    // and the close would be refused.
    Release();
    if (handle) {
      midiOutReset(handle);
      EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    }
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cv.notify_all();
  }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return received.size();
  }
  // Copies the bytes into a buffer the fixture owns, since the layer reads them after this has
  // returned.
  MIDIHDR* Send(const std::vector<uint8_t>& bytes) {
    buffers.push_back(std::make_unique<CBuffer>(bytes.size()));
    std::memcpy(buffers.back()->data.data(), bytes.data(), bytes.size());
    MIDIHDR* h = &buffers.back()->header;
    EXPECT_EQ(midiOutPrepareHeader(handle, h, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(handle, h, kHdr), MMSYSERR_NOERROR);
    return h;
  }

  CLog log;
  std::unique_ptr<CVirtualDevice> device;
  HMIDIOUT handle = nullptr;
  std::vector<std::unique_ptr<CBuffer>> buffers;
  std::mutex mutex;
  std::condition_variable cv;
  // Tests set this before their first Send, when no receiver call can be running; clearing it goes
  // through Release, which also wakes the receiver.
  bool hold = false;
  std::vector<std::vector<uint8_t>> received;
  std::thread::id receiverThread;
};

// Follows one header through its states: with the receiver held it is neither done nor reported;
// once released, the flag is set first and MOM_DONE comes after.
TEST_F(MidiApiOut, LongMessageIsSentAsynchronouslyThenMarkedDoneThenReported) {
  hold = true;
  MIDIHDR* h = Send({0xF0, 0x7D, 0x01, 0xF7});
  // midiOutLongMsg has returned while the receiver still holds the message.
  ASSERT_TRUE(WaitUntil([&] { return ReceivedCount() == 1; }));
  EXPECT_FALSE(LoadHeaderFlags(*h) & MHDR_DONE);
  EXPECT_EQ(log.Count(MOM_DONE), 0u);
  Release();
  ASSERT_TRUE(log.WaitCount(MOM_DONE, 1));
  auto notes = log.Notes();
  EXPECT_EQ(notes.front().message, MOM_OPEN);
  const CNote& done = notes.back();
  EXPECT_EQ(done.param1, reinterpret_cast<DWORD_PTR>(h));
  EXPECT_TRUE(done.flags & MHDR_DONE) << "the done flag is set before MOM_DONE";
  EXPECT_FALSE(done.flags & MHDR_INQUEUE);
  EXPECT_NE(done.thread, std::this_thread::get_id());
  EXPECT_EQ(received[0], (std::vector<uint8_t>{0xF0, 0x7D, 0x01, 0xF7}));
  EXPECT_NE(receiverThread, std::this_thread::get_id());
}

TEST_F(MidiApiOut, ResetHandsBackTheHeadersNotYetSent) {
  hold = true;
  Send({0xF0, 0x01, 0xF7});
  ASSERT_TRUE(WaitUntil([&] { return ReceivedCount() == 1; }));
  Send({0xF0, 0x02, 0xF7});
  Send({0xF0, 0x03, 0xF7});
  // Releasing needs another thread, because this one is inside reset, waiting for the held send.
  // The delay lets reset begin while the send is still stuck.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Release();
  });
  ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
  releaser.join();
  EXPECT_EQ(log.Count(MOM_DONE), 3u) << "every header is reported before reset returns";
  EXPECT_EQ(ReceivedCount(), 1u) << "queued headers are handed back unsent";
  for (auto& b : buffers) {
    EXPECT_TRUE(LoadHeaderFlags(b->header) & MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(handle, &b->header, kHdr), MMSYSERR_NOERROR);
  }
}

// Nobody releases the receiver here, so reset has to stop waiting by itself. Both headers stay
// queued until the send ends; then the first comes back sent and the second unsent.
TEST_F(MidiApiOut, ResetGivesUpOnASendThatDoesNotEndAndHandsEverythingBackWhenItDoes) {
  hold = true;
  Send({0xF0, 0x01, 0xF7});
  ASSERT_TRUE(WaitUntil([&] { return ReceivedCount() == 1; }));
  Send({0xF0, 0x02, 0xF7});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(midiOutReset(handle), MIDIERR_STILLPLAYING);
  // Checks only that reset really waited before giving up; there is no upper limit.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(log.Count(MOM_DONE), 0u) << "the headers stay the layer's while the send is under way";
  Release();
  ASSERT_TRUE(log.WaitCount(MOM_DONE, 2));
  EXPECT_EQ(ReceivedCount(), 1u) << "the header queued behind it is handed back unsent";
}

// HoldSends stops a send before the receiver sees any byte, unlike `hold`, which blocks the
// receiver once it has them. Hence the count is 0 during the first hold and stays 1 when the
// second send fails.
TEST_F(MidiApiOut, AHeldSendReadsNoByteUntilReleasedAndFailsWhenTheDeviceGoes) {
  device->HoldSends(true);
  Send({0xF0, 0x01, 0xF7});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReceivedCount(), 0u);
  device->HoldSends(false);
  ASSERT_TRUE(log.WaitCount(MOM_DONE, 1));
  EXPECT_EQ(ReceivedCount(), 1u);
  device->HoldSends(true);
  Send({0xF0, 0x02, 0xF7});
  device.reset();  // returns although a send is held: the held send ends, unsent
  ASSERT_TRUE(log.WaitCount(MOM_DONE, 2));
  EXPECT_EQ(ReceivedCount(), 1u);
}

// The header is prepared while the device exists, so the refusal is due to the loss alone. It must
// not be left marked as queued, as no MOM_DONE would follow to give it back.
TEST_F(MidiApiOut, SendsToAVanishedDeviceFail) {
  buffers.push_back(std::make_unique<CBuffer>(3));
  MIDIHDR* h = &buffers.back()->header;
  midiOutPrepareHeader(handle, h, kHdr);
  device.reset();
  EXPECT_EQ(midiOutLongMsg(handle, h, kHdr), MIDIERR_NODEVICE);
  EXPECT_FALSE(LoadHeaderFlags(*h) & MHDR_INQUEUE);
}

TEST_F(MidiApiOut, AVanishedDeviceIsReportedClosedAndItsQueueComesBackUnsent) {
  device->HoldSends(true);
  Send({0xF0, 0x01, 0xF7});  // the send under way, held before a byte is read
  MIDIHDR* queued = Send({0xF0, 0x02, 0xF7});
  device.reset();  // the held send fails; the queued one is never tried
  ASSERT_TRUE(log.WaitCount(MOM_CLOSE, 1));
  ASSERT_TRUE(log.WaitCount(MOM_DONE, 2));
  EXPECT_EQ(ReceivedCount(), 0u);
  EXPECT_TRUE(LoadHeaderFlags(*queued) & MHDR_DONE);
  // The handle outlives its device: a send gets MIDIERR_NODEVICE rather than MMSYSERR_INVALHANDLE,
  // and the handle must still be closed.
  EXPECT_EQ(midiOutLongMsg(handle, queued, kHdr), MIDIERR_NODEVICE);
  EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
  handle = nullptr;
  EXPECT_EQ(log.Count(MOM_CLOSE), 1u);
}

TEST_F(MidiApiOut, HeadersMustBePreparedAndNotQueuedTwice) {
  CBuffer unprepared(3);
  EXPECT_EQ(midiOutLongMsg(handle, &unprepared.header, kHdr), MIDIERR_UNPREPARED);
  // Without the hold the send could finish before the next calls, and the header would no longer
  // be queued when they are tried.
  hold = true;
  MIDIHDR* h = Send({0xF0, 0x01, 0xF7});
  EXPECT_EQ(midiOutLongMsg(handle, h, kHdr), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutUnprepareHeader(handle, h, kHdr), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutClose(handle), MIDIERR_STILLPLAYING);
}

// Bad arguments must come back as codes and leave the handle variable null. The refused opens pass
// 0 as instance, which InProc would follow as a pointer if one of them succeeded.
TEST(MidiApi, RefusalsAreResultCodes) {
  SetSystemDevicesEnabled(false);
  CVirtualDevice device(UniqueName("api codes"));
  int index = FindIn(device.GetName());
  ASSERT_GE(index, 0);
  HMIDIIN in = nullptr;
  EXPECT_EQ(midiInOpen(&in, 100000, &InProc, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midiInOpen(&in, UINT(index), &InProc, 0, 0x00010000 /* window */), MMSYSERR_INVALFLAG);
  EXPECT_EQ(midiInOpen(&in, UINT(index), nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(in, nullptr);
  // A made-up handle has to be recognised as unknown, not followed as a pointer.
  EXPECT_EQ(midiInStart(reinterpret_cast<HMIDIIN>(uintptr_t(0xDEAD))), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiOutReset(nullptr), MMSYSERR_INVALHANDLE);
  MIDIINCAPSA caps{};
  EXPECT_EQ(midiInGetDevCapsA(100000, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(caps.szPname[0], '\0');

  // With CALLBACK_NULL a missing callback is accepted; the same null was refused above under
  // CALLBACK_FUNCTION.
  ASSERT_EQ(midiInOpen(&in, UINT(index), nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  CBuffer empty(0);
  EXPECT_EQ(midiInPrepareHeader(in, &empty.header, kHdr), MMSYSERR_INVALPARAM);
  CBuffer b(8);
  EXPECT_EQ(midiInAddBuffer(in, &b.header, kHdr), MIDIERR_UNPREPARED);
  // A size one byte short of the structure is refused, although the header itself is usable.
  EXPECT_EQ(midiInPrepareHeader(in, &b.header, kHdr - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
}

TEST(MidiApi, EveryCodeHasAText) {
  const MMRESULT codes[] = {MMSYSERR_NOERROR,     MMSYSERR_ERROR,     MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                            MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,  MMSYSERR_NOMEM,       MMSYSERR_INVALFLAG,
                            MMSYSERR_INVALPARAM,  MIDIERR_UNPREPARED, MIDIERR_STILLPLAYING, MIDIERR_NODEVICE,
                            MIDIERR_MSGTOOLONG};
  for (MMRESULT code : codes) {
    char in[MAXERRORLENGTH] = {}, out[MAXERRORLENGTH] = {};
    EXPECT_EQ(midiInGetErrorTextA(code, in, sizeof in), MMSYSERR_NOERROR) << code;
    EXPECT_EQ(midiOutGetErrorTextA(code, out, sizeof out), MMSYSERR_NOERROR) << code;
    EXPECT_GT(std::strlen(in), 0u) << code;
    EXPECT_STREQ(in, out);
  }
  // Starts non-empty, so the empty string checked below proves that the call cleared it.
  char text[MAXERRORLENGTH] = "x";
  EXPECT_EQ(midiInGetErrorTextA(9999, text, sizeof text), MMSYSERR_BADERRNUM);
  EXPECT_STREQ(text, "");
  char small[8];
  EXPECT_EQ(midiOutGetErrorTextA(MMSYSERR_NOMEM, small, sizeof small), MMSYSERR_NOERROR);
  // Eight bytes hold seven characters and the terminator: a long text is cut short and still
  // reported as success.
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_EQ(midiOutGetErrorTextA(MMSYSERR_NOMEM, nullptr, 8), MMSYSERR_INVALPARAM);
}

// The shared name is unique to this test, so exactly two matches means neither twin was merged or
// hidden.
TEST(MidiApi, DevicesOfTheSameNameAreBothListed) {
  SetSystemDevicesEnabled(false);
  const std::string name = UniqueName("twin");
  CVirtualDevice a(name), b(name);
  UINT count = midiOutGetNumDevs();
  int seen = 0;
  for (UINT i = 0; i < count; ++i) {
    MIDIOUTCAPSA caps{};
    midiOutGetDevCapsA(i, &caps, sizeof caps);
    seen += name == caps.szPname;
  }
  EXPECT_EQ(seen, 2);
}

TEST(MidiApi, IndexesKeepToTheListOfTheLastCount) {
  SetSystemDevicesEnabled(false);
  auto first = std::make_unique<CVirtualDevice>(UniqueName("listed"));
  // The count inside FindIn fixes the list used by the calls below, so this index goes on meaning
  // `first` whatever is created or removed later.
  int index = FindIn(first->GetName());
  ASSERT_GE(index, 0);
  CVirtualDevice later(UniqueName("later"));  // not in the list until the next count
  MIDIINCAPSA caps{};
  ASSERT_EQ(midiInGetDevCapsA(UINT(index), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(first->GetName(), caps.szPname);
  first.reset();  // gone before the open: the open fails instead of opening another device
  HMIDIIN in = nullptr;
  EXPECT_EQ(midiInOpen(&in, UINT(index), nullptr, 0, CALLBACK_NULL), MIDIERR_NODEVICE);
}

}  // namespace
