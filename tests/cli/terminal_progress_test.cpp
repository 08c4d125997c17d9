// The progress line on a terminal, read back as a terminal shows it: carriage returns and blanks
// redraw it (no escape sequences, which not every console understands), a shorter redraw leaves
// nothing of the longer one, and the texts stay on lines of their own once it is gone.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/terminal_progress.h"

namespace {

// What the tool wrote, on a screen that knows carriage return and line feed only; each line
// without its trailing blanks, and the line under the cursor at every carriage return.
struct SScreen {
  std::vector<std::string> lines{""};
  std::vector<std::string> frames;
  size_t widest = 0;

  explicit SScreen(const std::string& bytes) {
    size_t column = 0;
    for (char c : bytes) {
      std::string& line = lines.back();
      if (c == '\r') {
        frames.push_back(Trimmed(line));
        column = 0;
      } else if (c == '\n') {
        lines.push_back("");
        column = 0;
      } else {
        if (column < line.size()) {
          line[column] = c;
        } else {
          line += c;
        }
        widest = std::max(widest, ++column);
      }
    }
    for (std::string& line : lines) line = Trimmed(line);
  }
  static std::string Trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }
};

std::string Written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

TEST(TerminalProgress, RedrawsWithCarriageReturnsAndBlanksOnly) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // 121 columns: the bar stays at its widest, so the line's length follows its texts.
    Cli::CTerminalProgress progress(Cli::CTerminalProgress::EMode::kTerminal, out, 121);
    progress.BeginUpdate();
    progress.ShowStatus("Rebooting to update mode...");
    progress.SetProgress(0);                   // no estimate yet: "--:-- left"
    progress.SetProgress(50);                  // "0:00 left", a column shorter
    progress.ShowStatus("Sending update...");  // a shorter phase
    progress.SetProgress(100);
    progress.EndUpdate();
    progress.ShowStatus("Update completed successfully.");
  }
  const std::string bytes = Written(out);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  const SScreen screen(bytes);
  const std::vector<std::string> shown{"Rebooting to update mode...", "Sending update...",
                                       "Update completed successfully.", ""};
  EXPECT_EQ(screen.lines, shown) << bytes;
  EXPECT_LE(screen.widest, 120u);
  const std::vector<std::string> bars{
      "Rebooting to update mode...  [----------------------------------------]    0%  --:-- left",
      "Rebooting to update mode...  [####################--------------------]   50%  0:00 left",
      "Sending update...  [####################--------------------]   50%  0:00 left",
      "Sending update...  [########################################]  100%  0:00 left"};
  std::vector<std::string> drawn;
  for (const std::string& frame : screen.frames) {
    if (frame.find('%') != std::string::npos && (drawn.empty() || drawn.back() != frame)) drawn.push_back(frame);
  }
  EXPECT_EQ(drawn, bars) << bytes;
}

TEST(TerminalProgress, PlainFormDrawsNothing) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Cli::CTerminalProgress progress(Cli::CTerminalProgress::EMode::kPlain, out, 121);
    progress.BeginUpdate();
    progress.ShowStatus("Sending update...");
    progress.SetProgress(50);
    progress.EndUpdate();
    progress.ShowStatus("Update completed successfully.");
  }
  EXPECT_EQ(Written(out), "Sending update...\nUpdate completed successfully.\n");
}

// Every record goes out in the one form chosen: the JSON object alone, or the text alone; a
// record without that form writes nothing, and a text for standard error nothing here.
TEST(TerminalProgress, WritesEachRecordInTheChosenFormOnly) {
  using Cli::SRecord;
  const std::vector<SRecord> records{
      {Cli::CJsonLine("port").Add("side", "in").Add("name", "Trelm Drum"), std::string("  Trelm Drum")},
      {std::nullopt, std::string("MIDI out")},
      {Cli::CJsonLine("result").AddInt("exit_status", 0), std::nullopt},
      {Cli::CJsonLine("status").Add("text", ""), std::string()},
      {Cli::CJsonLine("result").AddInt("exit_status", 4), std::string("trelm-os-update-cli: failed"), true},
  };
  const struct {
    Cli::CTerminalProgress::EMode mode;
    const char* written;
  } cases[] = {
      {Cli::CTerminalProgress::EMode::kPlain, "  Trelm Drum\nMIDI out\n\n"},
      {Cli::CTerminalProgress::EMode::kJson,
       "{\"type\":\"port\",\"side\":\"in\",\"name\":\"Trelm Drum\"}\n{\"type\":\"result\",\"exit_status\":0}\n"
       "{\"type\":\"status\",\"text\":\"\"}\n{\"type\":\"result\",\"exit_status\":4}\n"},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
      Cli::CTerminalProgress progress(c.mode, out, 121);
      for (const SRecord& record : records) progress.Write(record);
    }
    EXPECT_EQ(Written(out), c.written);
  }
}

}  // namespace
