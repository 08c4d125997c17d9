#pragma once
// Names that come from outside (a JACK client's, a USB device's product string) are shown to a
// person as text only: a control character in them must neither act on a terminal (an escape
// sequence, a carriage return that overwrites the line) nor hide or reorder what a window shows
// (the bidirectional overrides). Pure; no system is asked.

#include <string>

namespace Platform::Console {

// The UTF-8 text with every control character written out visibly: bytes below 0x20 and 0x7F as
// "\x1B", the C1 controls and the bidirectional marks, embeddings, overrides and isolates as
// "\u202E", and a byte that is not UTF-8 as "\xFF". A line break stays one when keepLineBreaks
// (the tool's own texts of several lines), and is written "\x0A" otherwise (a name).
std::string ShowableText(const std::string& utf8, bool keepLineBreaks);

}  // namespace Platform::Console
