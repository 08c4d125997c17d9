// The Wine MIDI driver's buffer handling (input_buffers.h, output_queue.h), run under Wine.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/midi_driver/input_buffers.h"
#include "tests/wine/midi_driver/output_queue.h"

namespace WineMidi {
namespace {

using Bytes = std::vector<uint8_t>;
// Typed as DWORD so that EXPECT_EQ compares the driver's results with a value of the same type.
constexpr DWORD kOk = MMSYSERR_NOERROR;

// What param1 holds depends on the message: the packed bytes for MIM_DATA, the MIDIHDR's address
// for the long messages and MOM_DONE.
struct SNotice {
  UINT message;
  DWORD_PTR param1;
  Bytes bytes;  // a returned buffer's recorded bytes
};

// Records every notification; a returned input buffer's bytes are copied at once, as the
// program would read them before adding the buffer again.
class CRecorder final : public INotify {
public:
  // Runs on whichever thread the driver code notifies from, hence the lock. A MOM_DONE also
  // carries a header, but its bytes are not copied, so `bytes` stays empty for output.
  void Notify(UINT message, DWORD_PTR param1, DWORD_PTR) override {
    SNotice notice{message, param1, {}};
    if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
      auto* header = reinterpret_cast<MIDIHDR*>(param1);
      // The length is dwBytesRecorded, not dwBufferLength: a 16-byte buffer returned after 3 bytes
      // gives 3 bytes, and one returned unused gives an empty vector.
      notice.bytes.assign(header->lpData, header->lpData + header->dwBytesRecorded);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      notices.push_back(notice);
    }
    // Called after the lock is released, because the callback may re-enter the driver and cause
    // another Notify, or take the recorder's lock itself; std::mutex is not recursive. The notice
    // is already stored, so Count() can include it while `then` is still running.
    if (then) then(notice);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return notices.size();
  }
  std::vector<SNotice> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Moving out of the member leaves it empty, so a second Take() returns only what came since
    // the first. Some tests rely on that to show that nothing more arrived.
    return std::move(notices);
  }

  std::mutex mutex;
  std::vector<SNotice> notices;
  // Read without the lock, so a test sets it before anything can notify.
  std::function<void(const SNotice&)> then;
};

// A prepared buffer: empty, or holding a message to send.
struct SBuffer {
  explicit SBuffer(size_t size) : data(size) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(size);
    // Set by hand, as there is no device handle here to prepare the header with; without this flag
    // the driver code refuses the buffer.
    header.dwFlags = MHDR_PREPARED;
  }
  // dwBufferLength becomes exactly the message's length, so the whole buffer is the message to
  // send.
  explicit SBuffer(const std::vector<uint8_t>& message) : SBuffer(message.size()) {
    std::copy(message.begin(), message.end(), data.begin());
  }
  // A copy's lpData would still point into the original's data, and a queue that was given the
  // header's address would not know the copy.
  SBuffer(const SBuffer&) = delete;
  SBuffer& operator=(const SBuffer&) = delete;

  std::vector<char> data;
  MIDIHDR header{};
};

// Needs a length of at least 2, to hold both F0 and F7. The filler runs from 0 to 0x7E and so
// cannot be taken for a status byte: SysEx(5) is F0 01 02 03 F7. Its period of 127 does not divide
// the buffer sizes used here, so lost or swapped pieces show up in a comparison.
Bytes SysEx(size_t length) {
  Bytes bytes(length);
  bytes.front() = 0xF0;
  for (size_t i = 1; i + 1 < length; ++i) bytes[i] = static_cast<uint8_t>(i % 0x7F);
  bytes.back() = 0xF7;
  return bytes;
}

struct SInputCase {
  const char* name;
  Bytes stream;
  std::vector<size_t> buffers;  // sizes of the buffers added before the bytes come
  std::vector<UINT> messages;   // the notifications, in order
  std::vector<Bytes> returned;  // bytes of each returned buffer, in order
  // Buffers that must still carry MHDR_INQUEUE once the whole stream is delivered.
  size_t stillQueued;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The range is half-open: Slice(kLong, 32, 40) is the last 8 bytes, with the closing F7. `to` must
// not exceed the size.
Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + long(from), bytes.begin() + long(to));
}

// 40 bytes fill two 16-byte buffers and put 8 bytes in a third. Defined before the table because
// the table's initialiser reads it.
const Bytes kLong = SysEx(40);

// Each row is run with two piece sizes, so its expectations must hold however the stream is cut
// up.
const SInputCase kInputCases[] = {
    {"A short message arrives as MIM_DATA", {0x90, 0x3C, 0x64}, {16}, {MIM_DATA}, {}, 1},
    {"A SysEx shorter than the buffer comes back whole", SysEx(10), {16}, {MIM_LONGDATA}, {SysEx(10)}, 0},
    {"A SysEx that fills the buffer exactly leaves the next buffer queued",
     SysEx(16),
     {16, 16},
     {MIM_LONGDATA},
     {SysEx(16)},
     1},
    {"A SysEx longer than one buffer is spread over the buffers in order",
     kLong,
     {16, 16, 16},
     {MIM_LONGDATA, MIM_LONGDATA, MIM_LONGDATA},
     {Slice(kLong, 0, 16), Slice(kLong, 16, 32), Slice(kLong, 32, 40)},
     0},
    {"Bytes of a SysEx that find no buffer in time are lost", kLong, {16}, {MIM_LONGDATA}, {Slice(kLong, 0, 16)}, 0},
    {"A status byte cuts a SysEx off: its buffer comes back as an error, then the message",
     {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64},
     {16},
     {MIM_LONGERROR, MIM_DATA},
     {{0xF0, 0x01, 0x02}},
     0},
    {"A real-time byte inside a SysEx arrives at once and leaves the SysEx whole",
     {0xF0, 0x01, 0xF8, 0x02, 0xF7},
     {16},
     {MIM_DATA, MIM_LONGDATA},
     {{0xF0, 0x01, 0x02, 0xF7}},
     0},
    {"Two SysEx in one piece each get their own buffer",
     Join({SysEx(5), SysEx(6)}),
     {16, 16},
     {MIM_LONGDATA, MIM_LONGDATA},
     {SysEx(5), SysEx(6)},
     0},
    {"A data byte without a status is reported as an error", {0x3C}, {16}, {MIM_ERROR}, {}, 1},
};

class InputBuffersCase : public ::testing::TestWithParam<SInputCase> {};

TEST_P(InputBuffersCase, DeliversAsTheMultimediaInterfaceSays) {
  const SInputCase& c = GetParam();
  // The second pass splits messages across Deliver calls, so it checks the state kept from one
  // call to the next. A one-byte stream makes both passes alike.
  for (size_t pieceSize : {c.stream.size(), size_t(1)}) {
    SCOPED_TRACE(pieceSize == 1 ? "one byte at a time" : "in one piece");
    CRecorder recorder;
    // Nothing adds buffers during delivery, so a wait could only delay the row whose bytes find no
    // buffer.
    CInputBuffers input(recorder, 0);  // no wait for a buffer
    // Held by pointer so that each header keeps its address while the vector grows; the input was
    // given that address.
    std::vector<std::unique_ptr<SBuffer>> buffers;
    for (size_t size : c.buffers) {
      buffers.push_back(std::make_unique<SBuffer>(size));
      ASSERT_EQ(input.AddBuffer(&buffers.back()->header, sizeof(MIDIHDR)), kOk);
    }
    input.Start();
    for (size_t at = 0; at < c.stream.size(); at += pieceSize)
      input.Deliver(c.stream.data() + at, std::min(pieceSize, c.stream.size() - at));

    std::vector<UINT> messages;
    std::vector<Bytes> returned;
    for (const SNotice& notice : recorder.Take()) {
      messages.push_back(notice.message);
      if (notice.message == MIM_LONGDATA || notice.message == MIM_LONGERROR) {
        returned.push_back(notice.bytes);
        auto* header = reinterpret_cast<MIDIHDR*>(notice.param1);
        // The mask leaves out MHDR_PREPARED, which may stay set. A returned buffer must be done
        // and no longer queued.
        EXPECT_EQ(header->dwFlags & (MHDR_DONE | MHDR_INQUEUE), DWORD(MHDR_DONE));
      }
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(returned, c.returned);
    // Counted from the headers' own flags, then compared with what the input itself reports, so
    // the two cannot drift apart unnoticed.
    size_t queued = 0;
    for (auto& buffer : buffers) queued += (buffer->header.dwFlags & MHDR_INQUEUE) ? 1 : 0;
    EXPECT_EQ(queued, c.stillQueued);
    EXPECT_EQ(input.HasQueued(), c.stillQueued > 0);
  }
}

// GoogleTest takes only letters, digits and underscores in these names and needs each to be
// unique, so two rows must not differ in punctuation alone. "A short message arrives as MIM_DATA"
// becomes AShortMessageArrivesAsMIMDATA.
INSTANTIATE_TEST_SUITE_P(Table, InputBuffersCase, ::testing::ValuesIn(kInputCases), [](const auto& info) {
  std::string name;  // the sentence in CamelCase
  bool upper = true;
  for (const char* c = info.param.name; *c; ++c) {
    // The cast matters because isalnum and toupper are undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(*c))) {
      upper = true;
    } else {
      name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    }
  }
  return name;
});

// An open input with its recorder, and the buffers a test adds.
class InputBuffers : public ::testing::Test {
protected:
  // Adds `count` prepared buffers of `size` bytes each, in order.
  void AddBuffers(int count, size_t size) {
    for (int i = 0; i < count; ++i) {
      buffers.push_back(std::make_unique<SBuffer>(size));
      input.AddBuffer(&buffers.back()->header, sizeof(MIDIHDR));
    }
  }
  MIDIHDR& Header(size_t index) { return buffers.at(index)->header; }

  // Declared before `input`, which is constructed with it; members are destroyed in reverse order,
  // so the recorder outlives the input.
  CRecorder recorder;
  // Uses the default wait for a buffer, unlike the table's cases, so delivering a SysEx with no
  // buffer queued can block.
  CInputBuffers input{recorder};
  std::vector<std::unique_ptr<SBuffer>> buffers;
};

// The status is the lowest byte: 0x90 | 0x3C << 8 | 0x64 << 16 is 0x643C90. 0xC5 takes a single
// data byte, which gives 0x07C5. Both messages come in one Deliver call.
TEST_F(InputBuffers, ShortMessagePacksStatusAndDataBytes) {
  input.Start();
  const Bytes bytes = {0x90, 0x3C, 0x64, 0xC5, 0x07};
  input.Deliver(bytes.data(), bytes.size());
  std::vector<SNotice> notices = recorder.Take();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].param1, DWORD_PTR(0x643C90));
  EXPECT_EQ(notices[1].param1, DWORD_PTR(0x07C5));
}

TEST_F(InputBuffers, NothingArrivesBeforeStartOrAfterStop) {
  const Bytes note = {0x90, 0x3C, 0x64};
  input.Deliver(note.data(), note.size());
  input.Start();
  input.Stop();
  input.Deliver(note.data(), note.size());
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(InputBuffers, StopHandsBackAPartlyFilledBufferAndKeepsTheEmptyOnes) {
  AddBuffers(2, 16);
  input.Start();
  const Bytes part = {0xF0, 0x01, 0x02};
  input.Deliver(part.data(), part.size());
  input.Stop();
  std::vector<SNotice> notices = recorder.Take();
  // One notice only: the second buffer has received nothing, so Stop must not return it.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].bytes, part);
  EXPECT_TRUE(Header(1).dwFlags & MHDR_INQUEUE);
}

TEST_F(InputBuffers, ResetHandsBackEveryBufferAndDeliversNothingAfterwards) {
  AddBuffers(2, 16);
  input.Start();
  const Bytes part = {0xF0, 0x01};
  input.Deliver(part.data(), part.size());
  EXPECT_EQ(input.Reset(), kOk);
  std::vector<SNotice> notices = recorder.Take();
  ASSERT_EQ(notices.size(), 2u);
  // The partly filled buffer comes back first, then the unused one with no bytes recorded.
  EXPECT_EQ(notices[0].bytes, part);
  EXPECT_TRUE(notices[1].bytes.empty());
  for (const auto& buffer : buffers) EXPECT_EQ(buffer->header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), DWORD(MHDR_DONE));
  EXPECT_FALSE(input.HasQueued());
  // The input is stopped and has no buffers, so these bytes must be dropped without a notice.
  input.Deliver(part.data(), part.size());
  EXPECT_TRUE(recorder.Take().empty());
}

// A program that adds every returned buffer again from its callback, also during the reset:
// the reset ends, and the buffer added meanwhile stays queued (so the device cannot close yet).
TEST_F(InputBuffers, ResetEndsWhenTheCallbackAddsTheBufferAgain) {
  recorder.then = [&](const SNotice& notice) {
    input.AddBuffer(reinterpret_cast<MIDIHDR*>(notice.param1), sizeof(MIDIHDR));
  };
  AddBuffers(1, 16);
  input.Start();
  EXPECT_EQ(input.Reset(), kOk);
  // Exactly one notice: the buffer added again during the reset must not be handed back by that
  // same reset, or the two would go round without end.
  EXPECT_EQ(recorder.Take().size(), 1u);
  EXPECT_TRUE(input.HasQueued());
}

TEST_F(InputBuffers, RefusesAnUnpreparedBufferAndOneAlreadyQueued) {
  SBuffer buffer(16);
  buffer.header.dwFlags = 0;
  EXPECT_EQ(input.AddBuffer(&buffer.header, sizeof(MIDIHDR)), DWORD(MIDIERR_UNPREPARED));
  buffer.header.dwFlags = MHDR_PREPARED;
  // The earlier refusal must leave the header usable: the same one is accepted as soon as its flag
  // is set.
  EXPECT_EQ(input.AddBuffer(&buffer.header, sizeof(MIDIHDR)), kOk);
  EXPECT_EQ(input.AddBuffer(&buffer.header, sizeof(MIDIHDR)), DWORD(MIDIERR_STILLPLAYING));
}

// A program that adds each returned buffer again from its callback (as many do) receives a
// SysEx much longer than all its buffers together, byte-exact.
TEST_F(InputBuffers, BuffersAddedAgainFromTheCallbackCarryALongSysEx) {
  Bytes received;
  recorder.then = [&](const SNotice& notice) {
    received.insert(received.end(), notice.bytes.begin(), notice.bytes.end());
    input.AddBuffer(reinterpret_cast<MIDIHDR*>(notice.param1), sizeof(MIDIHDR));
  };
  AddBuffers(4, 4096);
  input.Start();
  // 65536 bytes are 16 buffers of 4096, so each of the four has to go round four times. The pieces
  // of 1000 bytes do not line up with 4096, so buffers fill up in the middle of a Deliver call.
  const Bytes big = SysEx(65536);
  for (size_t at = 0; at < big.size(); at += 1000)
    input.Deliver(big.data() + at, std::min<size_t>(1000, big.size() - at));
  EXPECT_EQ(received, big);
}

// The relay hands over a long SysEx at once: the delivery waits for the program to add its
// buffers again from a thread of its own.
TEST_F(InputBuffers, ALongSysExWaitsForBuffersAddedFromAnotherThread) {
  std::mutex mutex;
  std::condition_variable returned;
  std::vector<MIDIHDR*> toAdd;
  Bytes received;
  // Only notes the header for the other thread. It runs during the delivery, which then has to
  // wait until that thread has added a buffer.
  recorder.then = [&](const SNotice& notice) {
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(received.end(), notice.bytes.begin(), notice.bytes.end());
    toAdd.push_back(reinterpret_cast<MIDIHDR*>(notice.param1));
    returned.notify_all();
  };
  AddBuffers(2, 1024);
  input.Start();
  // 20000 bytes need 19 full buffers of 1024 and 544 bytes of another, while only two are queued
  // at the start.
  const Bytes big = SysEx(20000);
  std::atomic<bool> done{false};
  std::thread adder([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      // The timeout lets the loop notice `done`, which is set without a notify. A wake-up with
      // nothing to add is harmless, as the swapped list is then empty.
      returned.wait_for(lock, std::chrono::milliseconds(10));
      std::vector<MIDIHDR*> adding;
      adding.swap(toAdd);
      lock.unlock();  // the callback takes this lock: adding while holding it could deadlock
      for (MIDIHDR* header : adding) input.AddBuffer(header, sizeof(MIDIHDR));
      lock.lock();
    }
  });
  input.Deliver(big.data(), big.size());
  // Set only after Deliver has returned, since the delivery depends on the adder until then. The
  // join comes before the locals used by the thread go away.
  done = true;
  adder.join();
  EXPECT_EQ(received, big);
}

TEST_F(InputBuffers, ResetEndsTheWaitForABuffer) {
  input.Start();
  // Started first because Deliver blocks this thread: no buffer was added, so it waits until the
  // reset ends the wait.
  std::thread reset([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.Reset();
  });
  const auto t0 = std::chrono::steady_clock::now();
  const Bytes bytes = SysEx(100);
  input.Deliver(bytes.data(), bytes.size());
  reset.join();
  // Tells a wait cut short at about 100 ms from one that ran its course, provided the default wait
  // is longer than this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_TRUE(recorder.Take().empty());
}

// Output ------------------------------------------------------------------------------------

// Records what reaches the device; while held, a send waits until it is let go.
class CSender final : public ISender {
public:
  DWORD Send(const uint8_t* bytes, size_t length) override {
    std::unique_lock<std::mutex> lock(mutex);
    // Set before the wait on `hold`, so WaitEntered() can see a send that is stuck. The bytes go
    // into `sent` only once the send is let go.
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !hold; });
    sent.emplace_back(bytes, bytes + length);
    return MMSYSERR_NOERROR;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    // Gives up after 5 seconds, so a send that does not start fails the test instead of hanging
    // it.
    return changed.wait_for(lock, std::chrono::seconds(5), [this] { return entered; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  // Not cleared again, so WaitEntered() tells only that a first send has begun.
  bool entered = false;
  std::vector<Bytes> sent;
};

// Polls every millisecond for up to 5 seconds and returns at once if the condition already holds.
// The condition has to do its own locking, as WaitFor takes no lock.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A recorder for the notifications and a sender for the device; each test opens its queue.
class OutputQueue : public ::testing::Test {
protected:
  CRecorder recorder;
  CSender sender;
};

TEST_F(OutputQueue, SendsEachHeaderByteExactThenReportsItDone) {
  COutputQueue queue(recorder, sender);
  SBuffer first(SysEx(120)), second(SysEx(3000));
  ASSERT_EQ(queue.LongData(&first.header, sizeof(MIDIHDR)), kOk);
  ASSERT_EQ(queue.LongData(&second.header, sizeof(MIDIHDR)), kOk);
  // LongData only queues, so the test waits for both reports before it reads what was sent.
  ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 2; }));
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{SysEx(120), SysEx(3000)}));
  std::vector<SNotice> notices = recorder.Take();
  EXPECT_EQ(notices[0].message, UINT(MOM_DONE));
  EXPECT_EQ(notices[0].param1, reinterpret_cast<DWORD_PTR>(&first.header));
  EXPECT_EQ(notices[1].param1, reinterpret_cast<DWORD_PTR>(&second.header));
  EXPECT_EQ(second.header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), DWORD(MHDR_DONE));
  EXPECT_FALSE(queue.HasQueued());
}

TEST_F(OutputQueue, RefusesAnUnpreparedHeader) {
  COutputQueue queue(recorder, sender);
  SBuffer buffer(SysEx(4));
  buffer.header.dwFlags = 0;
  EXPECT_EQ(queue.LongData(&buffer.header, sizeof(MIDIHDR)), DWORD(MIDIERR_UNPREPARED));
}

TEST_F(OutputQueue, ResetHandsBackQueuedHeadersUnsentAndWaitsForTheOneBeingSent) {
  sender.hold = true;
  COutputQueue queue(recorder, sender);
  SBuffer sending(SysEx(10)), waiting(SysEx(11));
  queue.LongData(&sending.header, sizeof(MIDIHDR));
  // Without this wait the first header might still be queued when Reset runs, and would then be
  // handed back unsent as well.
  ASSERT_TRUE(sender.WaitEntered());
  queue.LongData(&waiting.header, sizeof(MIDIHDR));
  // Reset blocks this thread until the held send ends, so the release has to come from another
  // one.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sender.Release();
  });
  EXPECT_EQ(queue.Reset(), kOk);
  release.join();
  // Both are back and reported before Reset returned; only the one under way was sent.
  std::vector<SNotice> notices = recorder.Take();
  ASSERT_EQ(notices.size(), 2u);
  // The order is the reverse of queueing: the waiting header is handed back while the first is
  // still held in Send.
  EXPECT_EQ(notices[0].param1, reinterpret_cast<DWORD_PTR>(&waiting.header));
  EXPECT_EQ(notices[1].param1, reinterpret_cast<DWORD_PTR>(&sending.header));
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{SysEx(10)}));
  EXPECT_FALSE(queue.HasQueued());
}

TEST_F(OutputQueue, ResetGivesUpOnASendThatNeverEnds) {
  sender.hold = true;
  COutputQueue queue(recorder, sender, 100);
  SBuffer stuck(SysEx(10));
  queue.LongData(&stuck.header, sizeof(MIDIHDR));
  ASSERT_TRUE(sender.WaitEntered());
  // Here Reset must return while the send is still held. The header stays marked as queued,
  // because the sender has yet to read its bytes.
  EXPECT_EQ(queue.Reset(), DWORD(MIDIERR_STILLPLAYING));
  EXPECT_TRUE(queue.HasQueued());
  EXPECT_TRUE(stuck.header.dwFlags & MHDR_INQUEUE);
  // Lets the send finish, and the next line waits for it, so that the queue is done with `stuck`
  // before the buffer is destroyed.
  sender.Release();
  ASSERT_TRUE(WaitFor([&] { return !queue.HasQueued(); }));
}

TEST_F(OutputQueue, ResetFromTheDoneCallbackDoesNotWaitForItself) {
  COutputQueue queue(recorder, sender);
  std::atomic<int> resets{0};
  // Reset is called from within the notification itself. If it waited for that header's report to
  // finish, it would wait on its own caller and not return kOk.
  recorder.then = [&](const SNotice&) {
    if (queue.Reset() == kOk) ++resets;
  };
  SBuffer buffer(SysEx(10));
  queue.LongData(&buffer.header, sizeof(MIDIHDR));
  ASSERT_TRUE(WaitFor([&] { return resets.load() == 1; }));
}

struct SShortCase {
  DWORD packed;
  Bytes sent;
};

// The cases share one queue and their order matters: 0x00403E starts with a data byte, so its
// length of two comes from the 0x90 before it, and 0x000009 is one byte because of the 0xC5. The
// packed value alone cannot tell, since its unused upper bytes are just zero.
TEST_F(OutputQueue, ShortMessagesCarryTheirStatusBytesLength) {
  const SShortCase cases[] = {
      {0x643C90, {0x90, 0x3C, 0x64}},  // note on
      {0x00403E, {0x3E, 0x40}},        // running status: the note on's
      {0x0007C5, {0xC5, 0x07}},        // program change
      {0x000009, {0x09}},              // running status: the program change's
      {0x0000F8, {0xF8}},              // clock
      {0x0001F3, {0xF3, 0x01}},        // song select
  };
  COutputQueue queue(recorder, sender);
  std::vector<Bytes> expected;
  for (const SShortCase& c : cases) {
    EXPECT_EQ(queue.ShortData(c.packed), kOk);
    expected.push_back(c.sent);
  }
  // Compared without waiting, so ShortData is expected to have sent the bytes by the time it
  // returns.
  EXPECT_EQ(sender.sent, expected);
}

}  // namespace
}  // namespace WineMidi
