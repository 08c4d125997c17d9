// Names from outside shown harmlessly: a table of hostile names, each with what a person sees.

#include <gtest/gtest.h>

#include <string>

#include "platform/console/showable_text.h"

namespace {

// Each row pairs a raw name with the exact text ShowableText must return for it; the one test
// below walks the rows and also checks every returned byte by itself.
struct SNameCase {
  const char* what;
  // A std::string, not a C string, so that a row can hold a NUL: "Dr\0um" is built with its
  // length, 5.
  std::string name;
  bool keepLineBreaks;
  std::string shown;
};

// Some literals are split because a hex escape takes in every hex digit after it: "\x07" joined to
// "Drum" would swallow the D.
const SNameCase kCases[] = {
    {"a plain name", "Trelm Drum", false, "Trelm Drum"},
    {"letters beyond ASCII stay", "Tr\xC3\xA9lm \xE2\x80\x93 Drum \xF0\x9F\xA5\x81", false,
     "Tr\xC3\xA9lm \xE2\x80\x93 Drum \xF0\x9F\xA5\x81"},
    {"the terminal's title set, the screen cleared",
     "\x1B]0;owned\x07"
     "Drum\x1B[2J",
     false, "\\x1B]0;owned\\x07Drum\\x1B[2J"},
    {"a carriage return that would overwrite the line", "Drum\rTrelm Drum", false, "Drum\\x0DTrelm Drum"},
    {"a line break forging a line of its own", "Drum\nTrelm Drum on in", false, "Drum\\x0ATrelm Drum on in"},
    {"the tool's own lines keep theirs", "OS:  v1.07\nboot:  v1.00", true, "OS:  v1.07\nboot:  v1.00"},
    {"a tab, a backspace, a bell and DEL", "a\tb\bc\ad\x7F", false, "a\\x09b\\x08c\\x07d\\x7F"},
    {"a NUL inside", std::string("Dr\0um", 5), false, "Dr\\x00um"},
    {"the C1 control sequence introducer",
     "\xC2\x9B"
     "31mDrum",
     false, "\\u009B31mDrum"},
    {"a right-to-left override that reverses what follows", "Drum\xE2\x80\xAEgnp.exe", false, "Drum\\u202Egnp.exe"},
    {"a bidirectional isolate", "\xE2\x81\xA6x\xE2\x81\xA9", false, "\\u2066x\\u2069"},
    {"bytes that are not UTF-8", "Dr\xFFum\xC3", false, "Dr\\xFFum\\xC3"},
    {"an overlong encoding of ESC", "\xC0\x9B", false, "\\xC0\\x9B"},
    {"a backslash stays as it is", "C:\\midi", false, "C:\\midi"},
};

TEST(ShowableText, EveryControlCharacterIsWrittenOutVisibly) {
  for (const SNameCase& c : kCases) {
    const std::string shown = Platform::Console::ShowableText(c.name, c.keepLineBreaks);
    EXPECT_EQ(shown, c.shown) << c.what;
    for (const char byte : shown) {
      // Where char is signed, 0xC3 would be negative and fail the range check below.
      const auto value = static_cast<unsigned char>(byte);
      // Bytes from 0x80 up pass here, so C1 controls and bidirectional marks are caught only by
      // the comparison with the row.
      EXPECT_TRUE((value >= 0x20 && value != 0x7F) || (value == '\n' && c.keepLineBreaks)) << c.what;
    }
  }
}

}  // namespace
