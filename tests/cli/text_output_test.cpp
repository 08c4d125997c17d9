// The terminal's progress line, durations, the time-left estimate and JSON strings, by table.

#include <gtest/gtest.h>

#include <string>

#include "cli/text_output.h"

namespace {

TEST(TextOutput, Durations) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{-1, "--:--"},   {0, "0:00"},       {9, "0:09"},      {61, "1:01"},
               {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
  for (const auto& c : cases) EXPECT_EQ(Cli::FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(TextOutput, SecondsLeftScaleWithWhatIsDone) {
  const struct {
    double elapsed;
    int percent;
    int left;
  } cases[] = {{5.0, 0, -1}, {1.0, 1, 99}, {10.0, 50, 10}, {9.0, 75, 3}, {8.0, 99, 0}, {8.0, 100, 0}, {-1.0, 50, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(Cli::EstimateSecondsLeft(c.elapsed, c.percent), c.left) << c.elapsed << " " << c.percent;
}

struct SLine {
  Cli::SProgressView view;
  int width;
  const char* line;
};

TEST(TextOutput, ProgressLines) {
  const SLine cases[] = {
      // A wide terminal: the bar is at most 40 wide.
      {{"Sending update...", 47, 51876, 109416, 12},
       120,
       "Sending update...  [##################----------------------]   47%  51876/109416 bytes  0:12 left"},
      // 80 columns: the bar takes what is left, and the line fills the width exactly.
      {{"Sending update...", 47, 51876, 109416, 12},
       80,
       "Sending update...  [##########------------]   47%  51876/109416 bytes  0:12 left"},
      {{"Sending update...", 100, 109416, 109416, 0},
       70,
       "Sending update...  [###########]  100%  109416/109416 bytes  0:00 left"},
      // No room for a bar of 10: left out.
      {{"Sending update...", 100, 109416, 109416, 0}, 64, "Sending update...  100%  109416/109416 bytes  0:00 left"},
      // Before the transfer counts bytes, and before there is an estimate.
      {{"Rebooting to update mode...", 0, 0, 0, -1},
       60,
       "Rebooting to update mode...  [-----------]    0%  --:-- left"},
      // Out-of-range percentages are held to 0..100.
      {{"Freeing space...", 130, 0, 0, -1}, 40, "Freeing space...  100%  --:-- left"},
      // Narrower than the text: cut at the width, never inside a UTF-8 character.
      {{"\xc3\x9c"
        "ber",
        5, 0, 0, -1},
       8,
       "\xc3\x9c"
       "ber    "},
  };
  for (const SLine& c : cases) EXPECT_EQ(Cli::FormatProgressLine(c.view, c.width), c.line) << c.width;
}

TEST(TextOutput, JsonStringsEscapeWhatJsonRequires) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"Update completed successfully.", "\"Update completed successfully.\""},
      {"in 'X' / out \"Y\"", "\"in 'X' / out \\\"Y\\\"\""},
      {"C:\\MIDI\\port", "\"C:\\\\MIDI\\\\port\""},
      {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"Trelm Drum \xe2\x80\x93 \xc3\xbc", "\"Trelm Drum \xe2\x80\x93 \xc3\xbc\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Cli::JsonString(c.in), c.out);
}

TEST(TextOutput, JsonLinesKeepTheirFieldOrder) {
  const std::string line = Cli::CJsonLine("progress")
                               .Add("phase", "Sending update...")
                               .AddInt("percent", 47)
                               .AddInt("bytes_sent", 51876)
                               .AddNumber("seconds", 14.25)
                               .AddBool("done", false)
                               .Str();
  EXPECT_EQ(line,
            "{\"type\":\"progress\",\"phase\":\"Sending update...\",\"percent\":47,\"bytes_sent\":51876,"
            "\"seconds\":14.2,\"done\":false}");
}

}  // namespace
