// The MIDI trace when the file cannot keep up: the writer is held in its write by a pipe that
// nobody reads yet, the ring fills, and every message the ring turned away is counted in a note,
// so that the lines and the notes together account for every message. POSIX pipes: Linux only.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run/midi_trace.h"

namespace {

// A full data request: the frame a trace sees most often.
std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(128, 0x11);
  frame.front() = 0xF0;
  frame.back() = 0xF7;
  return frame;
}

struct SFull {
  const char* what;
  // One more message once the file keeps up again, before the trace is closed.
  bool oneMoreAfter;
  // The note that says how many were lost last: the line before the last message, or the end.
  const char* lastNote;
};

const SFull kCases[] = {
    {"the next message brings the count", true, "messages not traced here"},
    {"the end brings the count", false, "more messages not traced"},
};

TEST(TraceRing, MessagesTheFullRingTurnsAwayAreCountedInANote) {
  // More than the ring (256 KiB) and the pipe hold together, in records of 141 bytes.
  constexpr int kMessages = 4000;
  const std::vector<uint8_t> frame = Frame();
  for (const SFull& c : kCases) {
    SCOPED_TRACE(c.what);
    char folder[] = "/tmp/trace-ring-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/trace";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opened first without waiting, so that the trace's open finds a reader and does not block.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The smallest pipe, a page: systems differ in what they give by default (up to a megabyte).
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    wxString error;
    std::unique_ptr<CMidiTrace> trace = CMidiTrace::Open(path, "midi_trace_ring_test", error);
    ASSERT_NE(trace, nullptr) << error;
    for (int i = 0; i < kMessages; ++i) trace->FrameSent(frame.data(), static_cast<uint32_t>(frame.size()));
    // The writer is held in a write by now and takes nothing more from the ring: of a few more
    // messages the first may find the room of the record it took last, the last is turned away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    constexpr int kMore = 20;
    for (int i = 0; i < kMore; ++i) trace->FrameSent(frame.data(), static_cast<uint32_t>(frame.size()));
    int messages = kMessages + kMore;

    // Now the file keeps up: everything is read to the end.
    fcntl(reader, F_SETFL, 0);
    std::string text;
    std::thread drain([&] {
      char chunk[65536];
      ssize_t got;
      while ((got = read(reader, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    });
    if (c.oneMoreAfter) {
      // The writer needs a moment to empty the ring before the next message finds room.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      trace->FrameSent(frame.data(), static_cast<uint32_t>(frame.size()));
      ++messages;
    }
    trace.reset();
    drain.join();
    close(reader);
    unlink(path.c_str());
    rmdir(folder);

    // Every message is either on a line of its own or counted in a note, of either form.
    const std::regex noteForm(R"(^# (\d+) (?:messages not traced here|more messages not traced): the file could )"
                              R"(not keep up$)");
    std::istringstream lines(text);
    std::vector<std::string> all;
    int traced = 0, lost = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (line.find(" send F0 11 ") != std::string::npos) {
        ++traced;
      } else if (std::regex_match(line, m, noteForm)) {
        lost += std::stoi(m[1]);
      } else {
        EXPECT_EQ(line[0], '#') << line;
      }
      all.push_back(line);
    }
    EXPECT_GE(lost, 2);
    EXPECT_EQ(traced + lost, messages) << traced << " traced, " << lost << " counted as lost";
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.back().rfind("# end of trace after ", 0), 0u) << all.back();
    if (c.oneMoreAfter) {
      // The message that found room again is traced, right after the note of those before it.
      EXPECT_NE(all[all.size() - 2].find(" send F0 11 "), std::string::npos) << all[all.size() - 2];
      EXPECT_NE(all[all.size() - 3].find(c.lastNote), std::string::npos) << all[all.size() - 3];
    } else {
      EXPECT_NE(all[all.size() - 2].find(c.lastNote), std::string::npos) << all[all.size() - 2];
    }
  }
}

}  // namespace
