// Puts the embedded window layout and logo into wxWidgets' in-memory file system
// and loads the layout into the layout loader.
#pragma once

namespace AppResources {

// Names of the in-memory files; the document refers to the logo as "gui$logo.png" and to its
// version for displays scaled to 200 % as "gui$logo@2x.png".
constexpr const char* kLayoutMemoryName = "XRC_resource/gui$._gui.xrc";
constexpr const char* kLogoMemoryName = "XRC_resource/gui$logo.png";
constexpr const char* kLogo2xMemoryName = "XRC_resource/gui$logo@2x.png";
// The URL the layout loader reads the document from.
constexpr const char* kLayoutUrl = "memory:XRC_resource/gui$._gui.xrc";

}  // namespace AppResources

// Makes "memory:XRC_resource/gui$._gui.xrc" and the two logo files readable through wxFileSystem (installing the memory
// file system handler only when none can open memory files yet) and loads the document into wxXmlResource::Get().
// Called once by the main window's constructor, before it loads "ID_PANEL"; the caller registers the loader's handlers
// and the PNG image handler. A second call replaces the files and the document with the same ones and installs no
// second handler. GUI thread only.
void InitLayoutResources();
