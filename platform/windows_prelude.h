// Read first by every source of the Windows build that uses the toolkit (the build adds it with
// -include to the toolkit's compile flags).
//
// windows.h turns some plain names into macros: LoadImage becomes LoadImageW, FindResource
// FindResourceA or W. Which sources see those macros would otherwise depend on which toolkit
// header happens to include windows.h, so one name could mean two functions in two files (the
// update engine's LoadImage, the resource layer's FindResource). Here windows.h comes first in
// every such source, without the parts the project does not use (the multimedia header among them:
// its macros share the MIDI layer's names, and only the Windows MIDI back end includes it), and
// the clashing macros are removed once; a later include of windows.h changes nothing.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT 1
#endif
#include <windows.h>

#undef LoadImage
#undef FindResource
