// The WinMM back end against drivers of the tests' own, behind its table of winmm calls: one
// that keeps handing input buffers back on its own thread while the port closes (and hands the
// reset's buffers back late), one that never hands an output header back, and device names as
// drivers give them.

#include "platform/midi/winmm/winmm_backend.h"

#include "platform/midi/winmm/winmm_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/api/midi_options.h"

namespace {

using namespace Platform::Midi::Detail;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs CWinMmBackend against a simulated driver: kFakeCalls routes winmm's calls to the
// CFakeDriver that s_driver points to, which the fixture installs for the length of one test.
// Opening an input stores the back end's callback, and starting it launches RunIn, which takes
// buffers from inQueue and returns them through that callback, ending in the sink's counters.
// Output calls are answered on the caller's thread, by signalling the event given at opening or by
// holding the header for good. Tests set the driver's switches, open, use and close ports, then
// judge by its flags and counters and by the number of problems reported.
const ::HMIDIIN kInHandle = reinterpret_cast<::HMIDIIN>(0x1001);
const ::HMIDIOUT kOutHandle = reinterpret_cast<::HMIDIOUT>(0x2002);
// The system's codes, typed as its calls return them.
constexpr ::MMRESULT kNoError = MMSYSERR_NOERROR;
// MMRESULT is unsigned while the macros are plain int expressions, so typed constants keep
// EXPECT_EQ from comparing signed with unsigned.
constexpr ::MMRESULT kAllocated = MMSYSERR_ALLOCATED;
constexpr ::MMRESULT kStillPlaying = MIDIERR_STILLPLAYING;
constexpr uint8_t kSysEx[] = {0xF0, 0x7D, 0x01, 0x02, 0xF7};

// Set per thread, so a buffer queued by another thread while the callback runs is not counted as
// queued from inside it.
thread_local bool t_inDriverCallback = false;

// dwFlags is a plain field that the driver's thread and the back end both touch. The release here
// pairs with the acquire in Flags(): a thread that sees MHDR_DONE also sees the bytes and the
// length written before it. The read-modify-write leaves the other flags as they were.
void SetFlags(::MIDIHDR* header, ::DWORD flags) { __atomic_fetch_or(&header->dwFlags, flags, __ATOMIC_RELEASE); }
void ClearFlags(::MIDIHDR* header, ::DWORD flags) { __atomic_fetch_and(&header->dwFlags, ~flags, __ATOMIC_RELEASE); }
::DWORD Flags(const ::MIDIHDR* header) { return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE); }

// The driver behind the table. One at a time: the table's functions find it through s_driver.
struct CFakeDriver {
  // Devices, as szPname would hold them (not necessarily zero-terminated).
  std::vector<std::wstring> inNames{L"Fake In"};
  std::vector<std::wstring> outNames{L"Fake Out"};
  ::MMRESULT openResult = MMSYSERR_NOERROR;
  // The reset's buffers come back on the driver's thread this long after midiInReset returned.
  std::chrono::milliseconds inHandBackDelay{30};
  // When false, RunIn leaves the buffers in inQueue after a reset, so midiInClose keeps answering
  // MIDIERR_STILLPLAYING.
  bool inHandsBackAtReset = true;
  bool outReturnsHeaders = true;
  ::MMRESULT outLongMsgResult = MMSYSERR_NOERROR;  // what midiOutLongMsg answers, once set

  // Guards inQueue, which RunIn and the back end's calls share; the output calls hold it while
  // they change sent and outHeld.
  std::mutex mutex;
  std::deque<::MIDIHDR*> inQueue;
  ::DWORD_PTR inCallback = 0;
  ::DWORD_PTR inInstance = 0;
  std::thread inThread;
  std::atomic<bool> inRunning{false};
  // Nothing sets this back to false, so one driver serves a single input session: once reset,
  // RunIn sends no more messages.
  std::atomic<bool> inResetBegun{false};
  std::atomic<bool> inClosed{false};
  std::atomic<int> inReturned{0};
  std::atomic<int> addedInCallback{0};
  std::atomic<int> addedAfterReset{0};

  // Belongs to the back end, which passes it to midiOutOpen; the driver only signals it.
  HANDLE outEvent = nullptr;
  // Headers stay here for the rest of the test, and while there is one, midiOutClose is refused.
  std::vector<::MIDIHDR*> outHeld;
  std::vector<std::vector<uint8_t>> sent;
  std::atomic<bool> outClosed{false};

  // RunIn uses the mutex and the queue, so it has to end before the members go; destroying a
  // std::thread that is still joinable would also terminate the program.
  ~CFakeDriver() {
    inRunning = false;
    if (inThread.joinable()) inThread.join();
  }

  // The driver's MIM_CLOSE: inside midiInClose, or on its own when its device is unplugged.
  void CloseInUnasked() {
    // winmm passes the callback as an integer, hence the cast back to a function. It runs on the
    // caller's thread, so its effects are complete when this returns.
    reinterpret_cast<::MIDICALLBACK*>(inCallback)(reinterpret_cast<::HDRVR>(kInHandle), MIM_CLOSE, inInstance, 0, 0);
  }

  // Gives one buffer back the way a driver does: data first, then flags, then the callback.
  // Without bytes, as after a reset, dwBytesRecorded keeps whatever value it had.
  void ReturnIn(::MIDIHDR* header, bool withBytes) {
    if (withBytes) {
      std::memcpy(header->lpData, kSysEx, sizeof kSysEx);
      header->dwBytesRecorded = sizeof kSysEx;
    }
    // MHDR_INQUEUE has to be gone before the callback, since Unprepare refuses a header that still
    // carries it.
    ClearFlags(header, MHDR_INQUEUE);
    SetFlags(header, MHDR_DONE);
    ++inReturned;
    t_inDriverCallback = true;
    reinterpret_cast<::MIDICALLBACK*>(inCallback)(reinterpret_cast<::HDRVR>(kInHandle), MIM_LONGDATA, inInstance,
                                                  reinterpret_cast<::DWORD_PTR>(header), 0);
    t_inDriverCallback = false;
  }

  // The driver's thread: fills queued buffers with SysEx as fast as they come back; after a
  // reset it hands back what is queued, late.
  void RunIn() {
    while (inRunning) {
      ::MIDIHDR* header = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // One buffer at a time out of the driver's hands, so that the others are queued
        // whenever the port closes.
        if (!inResetBegun && inQueue.size() >= CWinMmBackend::kInputBuffers) {
          // Taking one leaves fewer than kInputBuffers in the queue, so with just that many in use
          // the next message waits until the back end has queued this buffer again.
          header = inQueue.front();
          inQueue.pop_front();
        }
      }
      if (header) {
        // Called with the mutex released: midiInAddBuffer locks the same non-recursive mutex, and
        // a callback that queued a buffer would otherwise deadlock instead of being counted.
        ReturnIn(header, true);
        continue;
      }
      if (inResetBegun && inHandsBackAtReset) {
        // The buffers stay in inQueue during this wait, so a midiInClose that comes too early is
        // answered with MIDIERR_STILLPLAYING.
        std::this_thread::sleep_for(inHandBackDelay);
        std::deque<::MIDIHDR*> all;
        {
          std::lock_guard<std::mutex> lock(mutex);
          all.swap(inQueue);
        }
        for (::MIDIHDR* returned : all) ReturnIn(returned, false);
        if (all.empty()) std::this_thread::sleep_for(1ms);
        continue;
      }
      // Reached while a buffer is still with the back end, or after a reset with
      // inHandsBackAtReset off; the short sleep keeps the loop from spinning.
      std::this_thread::sleep_for(200us);
    }
  }
};

// Null outside SetUp and TearDown, so ports must be closed before the test body ends; the tests'
// local connections see to that.
CFakeDriver* s_driver = nullptr;

CFakeDriver& Driver() { return *s_driver; }

::MMRESULT Prepare(::MIDIHDR* header) {
  if (Flags(header) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  SetFlags(header, MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

::MMRESULT Unprepare(::MIDIHDR* header) {
  // As in winmm, a header the driver still holds cannot be unprepared: its owner must first get it
  // back.
  if (Flags(header) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  ClearFlags(header, MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// One template serves inputs and outputs, as both caps structures have an szPname field.
template <class TCaps>
::MMRESULT Caps(const std::vector<std::wstring>& names, ::UINT_PTR id, TCaps* caps) {
  if (id >= names.size()) return MMSYSERR_BADDEVICEID;
  const std::wstring& name = names[id];
  // Copies no terminating zero. The field holds 32 characters, so a name of 32 fills it
  // completely, and a longer one is cut there; after a shorter name the rest stays as the caller
  // left it.
  std::memcpy(caps->szPname, name.data(), std::min(sizeof caps->szPname, name.size() * sizeof(::WCHAR)));
  return MMSYSERR_NOERROR;
}

::MMRESULT ErrorText(::MMRESULT result, ::WCHAR* text, ::UINT size) {
  // 200 is the one number this driver has a text for; others, such as 201, are unknown to it.
  if (result != 200) return MMSYSERR_BADERRNUM;
  wcsncpy(text, L"The fake driver's own words.", size);
  return MMSYSERR_NOERROR;
}

// The entries are matched to the fields of SWinMmCalls by position: inputs, error text, then
// outputs and error text. Neighbours such as prepare and unprepare have the same signature, so
// swapping them would still compile.
const SWinMmCalls kFakeCalls{
    [](void) -> ::UINT { return static_cast<::UINT>(Driver().inNames.size()); },
    [](::UINT_PTR id, ::MIDIINCAPSW* caps, ::UINT) { return Caps(Driver().inNames, id, caps); },
    [](::HMIDIIN* handle, ::UINT, ::DWORD_PTR callback, ::DWORD_PTR instance, ::DWORD flags) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      if (d.openResult) return d.openResult;
      // Inputs must ask for a function callback and outputs for an event; the mask leaves other
      // flag bits out of the comparison.
      if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
      d.inCallback = callback;
      d.inInstance = instance;
      *handle = kInHandle;
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIIN, ::MIDIHDR* header, ::UINT) { return Prepare(header); },
    [](::HMIDIIN, ::MIDIHDR* header, ::UINT) { return Unprepare(header); },
    [](::HMIDIIN, ::MIDIHDR* header, ::UINT) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      // Counted before the header is checked, so even a refused attempt shows up in the counters.
      if (t_inDriverCallback) ++d.addedInCallback;
      if (d.inResetBegun) ++d.addedAfterReset;
      if (!(Flags(header) & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
      ClearFlags(header, MHDR_DONE);
      // Set before the header enters the queue: from then on RunIn may take it and clear the flag,
      // and setting it afterwards could mark a returned buffer as queued.
      SetFlags(header, MHDR_INQUEUE);
      std::lock_guard<std::mutex> lock(d.mutex);
      d.inQueue.push_back(header);
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIIN) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      // Has to precede the thread's start, or RunIn could find it false and end at once.
      d.inRunning = true;
      d.inThread = std::thread(&CFakeDriver::RunIn, &d);
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIIN) -> ::MMRESULT {
      // Returns without handing anything back; RunIn does that later on its own thread, so the
      // back end has to wait for its buffers.
      Driver().inResetBegun = true;
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIIN) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      {
        std::lock_guard<std::mutex> lock(d.mutex);
        // The port closes only once the queue is empty, which makes inClosed proof that closing
        // was tried after the buffers had left it.
        if (!d.inQueue.empty()) return MIDIERR_STILLPLAYING;
        d.inClosed = true;
      }
      d.CloseInUnasked();  // as winmm does: MIM_CLOSE before midiInClose returns
      return MMSYSERR_NOERROR;
    },
    &ErrorText,
    [](void) -> ::UINT { return static_cast<::UINT>(Driver().outNames.size()); },
    [](::UINT_PTR id, ::MIDIOUTCAPSW* caps, ::UINT) { return Caps(Driver().outNames, id, caps); },
    [](::HMIDIOUT* handle, ::UINT, ::DWORD_PTR callback, ::DWORD_PTR, ::DWORD flags) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      if (d.openResult) return d.openResult;
      if ((flags & CALLBACK_TYPEMASK) != CALLBACK_EVENT) return MMSYSERR_INVALFLAG;
      // With CALLBACK_EVENT the callback argument carries the event's handle.
      d.outEvent = reinterpret_cast<HANDLE>(callback);
      *handle = kOutHandle;
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIOUT, ::MIDIHDR* header, ::UINT) { return Prepare(header); },
    [](::HMIDIOUT, ::MIDIHDR* header, ::UINT) { return Unprepare(header); },
    [](::HMIDIOUT, ::MIDIHDR* header, ::UINT) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      if (!(Flags(header) & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
      // A refused message is not recorded in sent, its header is not marked done and the event is
      // not signalled.
      if (d.outLongMsgResult) return d.outLongMsgResult;
      std::lock_guard<std::mutex> lock(d.mutex);
      const auto* bytes = reinterpret_cast<const uint8_t*>(header->lpData);
      d.sent.emplace_back(bytes, bytes + header->dwBufferLength);
      if (!d.outReturnsHeaders) {  // a USB interface pulled out mid-send
        // From here on Unprepare and midiOutClose both answer MIDIERR_STILLPLAYING, and the event
        // stays unsignalled.
        SetFlags(header, MHDR_INQUEUE);
        d.outHeld.push_back(header);
        return MMSYSERR_NOERROR;
      }
      // Done comes before the event, so that a thread woken by it finds the flag set.
      SetFlags(header, MHDR_DONE);
      SetEvent(d.outEvent);
      return MMSYSERR_NOERROR;
    },
    [](::HMIDIOUT) -> ::MMRESULT { return MMSYSERR_NOERROR; },  // hands nothing back it still holds
    [](::HMIDIOUT) -> ::MMRESULT {
      CFakeDriver& d = Driver();
      std::lock_guard<std::mutex> lock(d.mutex);
      if (!d.outHeld.empty()) return MIDIERR_STILLPLAYING;
      d.outClosed = true;
      return MMSYSERR_NOERROR;
    },
    &ErrorText,
};

// Counts what the back end delivers.
class CCountingSink final : public IInputSink {
public:
  void OnBytes(const uint8_t* bytes, size_t length) noexcept override {
    // Counts only a complete, unchanged kSysEx, so empty or damaged buffers do not help a test
    // reach its number of messages.
    if (length == sizeof kSysEx && std::memcmp(bytes, kSysEx, length) == 0) ++messages;
  }
  void OnGone() noexcept override { ++gone; }
  // Atomic because the callback arrives on the driver's thread while the test polls.
  std::atomic<int> messages{0};
  std::atomic<int> gone{0};
};

// Global, so it outlives each test; SetUp empties it to let every test count from zero. The mutex
// is there because closes run on RunBounded's thread.
std::vector<std::string> g_problems;
std::mutex g_problemsMutex;

class WinMmBackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_driver = &m_driver;
    Platform::Midi::SetProblemReporter([](const std::string& text) {
      std::lock_guard<std::mutex> lock(g_problemsMutex);
      g_problems.push_back(text);
    });
    g_problems.clear();
  }
  void TearDown() override {
    Platform::Midi::SetProblemReporter(nullptr);
    s_driver = nullptr;
  }

  size_t Problems() {
    std::lock_guard<std::mutex> lock(g_problemsMutex);
    return g_problems.size();
  }

  // Gets the entry by listing, as a caller of the back end would; an index past the end gives a
  // default entry, which a test sees as a failed open.
  CDeviceEntry Entry(bool input, size_t index = 0) {
    std::vector<CDeviceEntry> devices;
    m_backend.ListDevices(input, devices);
    return index < devices.size() ? devices[index] : CDeviceEntry{};
  }

  // Runs work on a thread of its own; a run that outlasts the bound ends the test program, since
  // a hung call cannot be taken back.
  template <class TWork>
  static std::chrono::milliseconds RunBounded(std::chrono::milliseconds bound, TWork work) {
    const auto start = Clock::now();
    // Shared with the detached thread, which may still be letting go of its copy after this
    // function has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([work, done]() mutable {
      work();
      done->store(true);
    }).detach();
    while (!done->load()) {
      if (Clock::now() - start > bound) {
        ADD_FAILURE() << "still running after " << bound.count() << " ms";
        std::fflush(stdout);
        // Leaves without running destructors, which would destroy objects the hung call still
        // uses. It does not flush either, hence the fflush before it.
        std::_Exit(1);
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }

  CFakeDriver m_driver;
  // Short bounds keep the failure tests quick: together 500 ms, the sum behind the output test's
  // lower limit of 450 ms. Declared after m_driver, so destroyed before it.
  CWinMmBackend m_backend{kFakeCalls, CWinMmBackend::STimes{200ms, 300ms}};
};

TEST_F(WinMmBackendTest, ClosingWhileTheDriverReturnsBuffersLeavesNothingQueuedAndTheDeviceClosed) {
  CCountingSink sink;
  std::unique_ptr<CInputConnection> input;
  ASSERT_EQ(m_backend.OpenInput(Entry(true), sink, input), kNoError);
  // Many more messages than buffers: returned buffers are queued again all along.
  const auto deadline = Clock::now() + 5s;
  while (sink.messages < 200 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GE(sink.messages, 200);

  // The buffers come back about 30 ms after the reset, well inside the back end's bound, so this
  // close has to succeed without a reported problem.
  RunBounded(3s, [&] { input.reset(); });

  EXPECT_EQ(m_driver.addedInCallback, 0) << "a buffer was queued from inside winmm's callback";
  EXPECT_EQ(m_driver.addedAfterReset, 0) << "a buffer was queued again after the reset";
  EXPECT_TRUE(m_driver.inClosed) << "the device was left open";
  EXPECT_EQ(Problems(), 0u);
}

TEST_F(WinMmBackendTest, InputWhoseBuffersNeverComeBackIsKeptAndReportedWithinTheBound) {
  m_driver.inHandsBackAtReset = false;
  CCountingSink sink;
  std::unique_ptr<CInputConnection> input;
  ASSERT_EQ(m_backend.OpenInput(Entry(true), sink, input), kNoError);

  const auto took = RunBounded(3s, [&] { input.reset(); });

  // 250 ms lies between the two bounds of 200 and 300 ms, so a close that waited only the shorter
  // one fails here.
  EXPECT_GE(took, 250ms) << "gave up before the reset's bound";
  EXPECT_FALSE(m_driver.inClosed);
  EXPECT_EQ(Problems(), 1u);
  // The driver still owns the buffers; the kept memory stays writable for it.
  m_driver.inHandsBackAtReset = true;
  // With hand-back on again, RunIn returns the queue after its 30 ms delay, inside the 100 ms
  // allowed below; each return calls into the connection that was kept.
  m_driver.inResetBegun = true;
  std::this_thread::sleep_for(100ms);
  m_driver.inRunning = false;
  // Joined here rather than in the driver's destructor, because sink is a local and would be gone
  // before the last callbacks.
  m_driver.inThread.join();
}

TEST_F(WinMmBackendTest, SendCopiesTheBytesToTheHeapAndReturnsWhenTheHeaderIsDone) {
  std::unique_ptr<COutputConnection> output;
  ASSERT_EQ(m_backend.OpenOutput(Entry(false), output), kNoError);
  const std::vector<uint8_t> message(kSysEx, kSysEx + sizeof kSysEx);
  EXPECT_EQ(output->Send(message.data(), message.size()), kNoError);
  EXPECT_EQ(output->Send(message.data(), message.size()), kNoError);
  ASSERT_EQ(m_driver.sent.size(), 2u);
  EXPECT_EQ(m_driver.sent[1], message);
  output.reset();
  EXPECT_TRUE(m_driver.outClosed);
  EXPECT_EQ(Problems(), 0u);
}

TEST_F(WinMmBackendTest, SendToADeviceThatNeverReturnsTheHeaderFailsWithinItsBound) {
  m_driver.outReturnsHeaders = false;
  std::unique_ptr<COutputConnection> output;
  ASSERT_EQ(m_backend.OpenOutput(Entry(false), output), kNoError);
  const std::vector<uint8_t> message(kSysEx, kSysEx + sizeof kSysEx);

  ::MMRESULT result = MMSYSERR_NOERROR;
  const auto took = RunBounded(3s, [&] { result = output->Send(message.data(), message.size()); });
  EXPECT_EQ(result, kStillPlaying);
  // The send's wait and the reset's wait add up to 500 ms; 50 ms are left as slack.
  EXPECT_GE(took, 450ms) << "gave up before the send's bound and the reset's";
  EXPECT_FALSE(output->IsPresent());

  // The device still holds the first header: later sends fail at once, and leave it alone.
  const std::vector<uint8_t> other = {0xF0, 0x11, 0xF7};
  // 100 ms is less than either bound, so this passes only if the send does not wait again.
  RunBounded(100ms, [&] { result = output->Send(other.data(), other.size()); });
  EXPECT_EQ(result, kStillPlaying);
  // A single held header shows that the second send never reached midiOutLongMsg.
  ASSERT_EQ(m_driver.outHeld.size(), 1u);
  const ::MIDIHDR* held = m_driver.outHeld.front();
  // Reads through the driver's pointer: the buffer must still exist and hold the first message,
  // not the bytes of the later one.
  EXPECT_EQ(std::vector<uint8_t>(held->lpData, held->lpData + held->dwBufferLength), message);

  RunBounded(3s, [&] { output.reset(); });
  EXPECT_FALSE(m_driver.outClosed);
  EXPECT_EQ(Problems(), 1u);
}

TEST_F(WinMmBackendTest, APortInUseByAnotherProgramIsRefusedWithItsOwnCode) {
  // Applies to both directions, as either open call checks it before storing anything.
  m_driver.openResult = MMSYSERR_ALLOCATED;
  CCountingSink sink;
  std::unique_ptr<CInputConnection> input;
  std::unique_ptr<COutputConnection> output;
  EXPECT_EQ(m_backend.OpenInput(Entry(true), sink, input), kAllocated);
  EXPECT_EQ(m_backend.OpenOutput(Entry(false), output), kAllocated);
  EXPECT_FALSE(input);
  EXPECT_FALSE(output);
  EXPECT_EQ(Problems(), 0u);
}

TEST_F(WinMmBackendTest, ErrorTextsTheLayerLacksComeFromWinmm) {
  std::string text;
  ASSERT_TRUE(m_backend.GetErrorText(200, text));
  EXPECT_EQ(text, "The fake driver's own words.");
  // Unknown to winmm too: no text rather than another table's text for the same number.
  EXPECT_FALSE(m_backend.GetErrorText(201, text));
}

bool IsUtf8(const std::string& text) {
  // The conversion fails on a length of zero, so empty text is accepted first. Otherwise a null
  // output buffer only asks for the size, and MB_ERR_INVALID_CHARS turns malformed bytes into a
  // result of 0.
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

struct SNameCase {
  const char* what;
  std::wstring name;
  std::string beginning;  // the listed name begins with it
  bool fitted;            // shortened, with a mark of the whole name
};

TEST_F(WinMmBackendTest, DeviceNamesAreReadWithinTheirFieldAndFittedByWholeCharacters) {
  const std::wstring japanese31 =
      L"\u30c8\u30ec\u30eb\u30e0\u30c9\u30e9\u30e0 USB MIDI \u30a4\u30f3"
      L"\u30bf\u30fc\u30d5\u30a7\u30fc\u30b9 \u30dd\u30fc\u30c8 1";
  // 31 characters are the most that fit the field with a terminating zero. In UTF-8 the 18
  // katakana take 54 bytes and the other 13 characters one each: 67 bytes, far over the 31 allowed
  // below.
  ASSERT_EQ(japanese31.size(), 31u);
  std::wstring otherPort = japanese31;
  otherPort.back() = L'2';
  const SNameCase cases[] = {
      {"plain", L"USB MIDI 1", "USB MIDI 1", false},
      {"31 Japanese characters", japanese31, "\xe3\x83\x88\xe3\x83\xac\xe3\x83\xab", true},
      {"the same but for its last character", otherPort, "\xe3\x83\x88\xe3\x83\xac\xe3\x83\xab", true},
      {"32 characters, no terminating zero", std::wstring(32, L'A'), std::string(26, 'A'), true},
      {"a surrogate pair cut at the end", std::wstring(30, L'B') + L"\xd83c", std::string(26, 'B'), false},
  };
  for (const SNameCase& c : cases) m_driver.outNames.push_back(c.name);
  std::vector<CDeviceEntry> devices;
  m_backend.ListDevices(false, devices);
  // The driver starts with "Fake Out", so case i is listed at i + 1.
  ASSERT_EQ(devices.size(), 1 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SNameCase& c = cases[i];
    const std::string& name = devices[i + 1].name;
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(IsUtf8(name)) << name;
    EXPECT_LE(name.size(), 31u);
    EXPECT_EQ(name.rfind(c.beginning, 0), 0u) << name;
    // None of the drivers' names contains a '~', so one in the listed name can only come from
    // shortening.
    EXPECT_EQ(name.find('~') != std::string::npos, c.fitted) << name;
  }
  // These two differ only in their final 1 and 2, which shortening cuts off, so the mark has to
  // tell them apart.
  EXPECT_NE(devices[2].name, devices[3].name) << "two names that share their beginning";
  // Half a surrogate pair has no UTF-8 form and is dropped; the 30 letters left fit into 31 bytes,
  // so no mark is added.
  EXPECT_EQ(devices[5].name, std::string(30, 'B'));

  // A fitted name opens its device.
  std::unique_ptr<COutputConnection> output;
  EXPECT_EQ(m_backend.OpenOutput(devices[3], output), kNoError);
}

}  // namespace

namespace {

TEST_F(WinMmBackendTest, AnInputTheDriverClosesUnaskedHasGoneAndItsOwnCloseIsNoLoss) {
  CCountingSink sink;
  std::unique_ptr<CInputConnection> input;
  ASSERT_EQ(m_backend.OpenInput(Entry(true), sink, input), kNoError);
  m_driver.CloseInUnasked();
  // Checked without waiting, so OnGone has to be called inside the callback itself.
  EXPECT_EQ(sink.gone, 1);
  RunBounded(3s, [&] { input.reset(); });
  // The driver sends MIM_CLOSE again from midiInClose; the loss must still be counted once.
  EXPECT_EQ(sink.gone, 1);
}

TEST_F(WinMmBackendTest, TheCloseThePortAsksForIsNoLoss) {
  CCountingSink sink;
  std::unique_ptr<CInputConnection> input;
  ASSERT_EQ(m_backend.OpenInput(Entry(true), sink, input), kNoError);
  RunBounded(3s, [&] { input.reset(); });  // the driver reports MIM_CLOSE inside midiInClose
  EXPECT_TRUE(m_driver.inClosed);
  // The callback does receive MIM_CLOSE here, so the back end must tell a close of its own from a
  // lost device.
  EXPECT_EQ(sink.gone, 0);
}

TEST_F(WinMmBackendTest, SendsTheDriverRefusesForAGoneDeviceMarkTheOutputGone) {
  for (const ::MMRESULT refusal : {::MMRESULT(MIDIERR_NODEVICE), ::MMRESULT(MMSYSERR_NODRIVER),
                                   ::MMRESULT(MMSYSERR_INVALHANDLE), ::MMRESULT(MIDIERR_NOTREADY)}) {
    m_driver.outLongMsgResult = MMSYSERR_NOERROR;
    // A new output for each code, so that one already marked gone cannot decide the next case.
    std::unique_ptr<COutputConnection> output;
    ASSERT_EQ(m_backend.OpenOutput(Entry(false), output), kNoError);
    EXPECT_EQ(output->Send(kSysEx, sizeof kSysEx), kNoError);
    EXPECT_FALSE(output->HasGone());
    m_driver.outLongMsgResult = refusal;
    EXPECT_EQ(output->Send(kSysEx, sizeof kSysEx), refusal);
    // Of the four codes only MIDIERR_NOTREADY leaves the output present, though its send fails
    // with the driver's code like the others.
    EXPECT_EQ(output->HasGone(), refusal != MIDIERR_NOTREADY) << refusal;  // a busy device is still there
    m_driver.outLongMsgResult = MMSYSERR_NOERROR;
    output.reset();
  }
}

}  // namespace
