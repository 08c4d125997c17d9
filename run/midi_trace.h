#pragma once
// The MIDI trace that support asks a user for (--trace FILE of either front end): one line per
// System Exclusive buffer or short message that the run's port sends or receives, in the order
// the port sees them.
//
//   0.004211 send F0 7D 7F 7F 07 00 00 5F F7 | control CQryVersion
//   0.009870 recv F0 7D 7F 7F 07 00 01 ... F7 | control CRpyVersion
//   0.051002 recv F0 43 10 4C 00 00 7E 00 F7 | not ours
//
// Fields: seconds since the trace was opened (microseconds after the point); "send" (tool to
// instrument) or "recv"; every byte in hex; then, after " | ", the protocol and the message's
// class name, or "not ours" with the reason in brackets when the frame is of this maker but no
// handler would take it ("not ours (bad checksum)"). Lines beginning with '#' are notes: what
// wrote the file, messages lost, the end. docs/midi-trace.md describes it for support.
//
// Threads: the port calls FrameSent and FrameReceived on its own thread (the GUI thread); they
// copy the bytes into a lock-free ring and return, without allocating or touching the file. A
// writer thread of the trace formats the lines and writes them, flushing whenever it has caught
// up. When the ring is full the message is counted, not traced, and a note says how many.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "hesk/port/frame_trace.h"
#include "platform/midi/layer/byte_ring.h"
#include "platform/wake/wake_signal.h"

enum class ETraceDirection : uint8_t { kSent, kReceived };

// A buffer longer than this is traced with its first kMaxTracedBytes bytes and a note of its
// length; the stream delivers at most 2048 bytes at a time.
constexpr uint32_t kMaxTracedBytes = 4096;
// Room for the longest line FormatTraceLine writes.
constexpr size_t kMaxTraceLine = 3 * kMaxTracedBytes + 128;

// Writes the line of one buffer, ending in '\n', into out and returns its length. shown bytes
// are given; total is the buffer's whole length (more than shown when it was cut). A capacity
// below kMaxTraceLine may cut the line; the result never exceeds capacity - 1 (the text is
// terminated).
size_t FormatTraceLine(char* out, size_t capacity, uint64_t micros, ETraceDirection direction, const uint8_t* bytes,
                       uint32_t shown, uint32_t total);

class CMidiTrace final : public Hesk::Port::IFrameTrace {
public:
  // Creates or empties the file, writes the heading as its first note and starts the writer.
  // None when the file cannot be opened for writing; error then says why, for the user.
  static std::unique_ptr<CMidiTrace> Open(const wxString& path, const wxString& heading, wxString& error);
  // Writes everything traced so far, a closing note, and closes the file.
  ~CMidiTrace();
  CMidiTrace(const CMidiTrace&) = delete;
  CMidiTrace& operator=(const CMidiTrace&) = delete;

  // The port's thread: copies, never blocks.
  void FrameSent(const uint8_t* bytes, uint32_t length) override;
  void FrameReceived(const uint8_t* bytes, uint32_t length) override;

private:
  explicit CMidiTrace(std::FILE* file);
  void Record(uint8_t kind, const uint8_t* bytes, uint32_t length);
  uint64_t MicrosSinceOpen() const;
  void WriteLoop();
  void WriteRecord();

  std::FILE* m_file;
  const int64_t m_openedNs;
  Platform::Midi::Detail::CByteRing m_ring;
  // The port's thread only: the record being built, and messages the full ring turned away.
  std::unique_ptr<uint8_t[]> m_record;
  uint32_t m_lost = 0;
  // The writer's only: the record taken from the ring and its line, made before it starts so
  // that it allocates nothing.
  std::vector<uint8_t> m_popped;
  std::unique_ptr<char[]> m_line;
  // Not a condition variable: on Windows that wakes through a system object on every message.
  Platform::CWakeSignal m_wake;
  std::atomic<bool> m_stop{false};
  std::thread m_writer;
};
