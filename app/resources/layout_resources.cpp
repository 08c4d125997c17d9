#include "app/resources/layout_resources.h"

#include "app/resources/resource_ids.h"
#include "platform/resources/resources.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace {

const char kDummyName[] = "XRC_resource/dummy_file";
const char kMemoryPrefix[] = "memory:";

bool MemoryFileExists(const wxString& name) {
  wxFileSystem fs;
  std::unique_ptr<wxFSFile> file(fs.OpenFile(kMemoryPrefix + name));
  return file != nullptr;
}

// wxMemoryFSHandler refuses (with an error message) a name it already holds,
// so a repeated registration replaces the file instead.
void PutMemoryFile(const wxString& name, std::uint16_t id, const char* type) {
  const Platform::HResource res = Platform::FindResource(id, type);
  const void* bytes = Platform::LockResource(Platform::LoadResource(res));
  if (bytes == nullptr) return;  // the later load of "ID_PANEL" fails and the window reports it
  if (MemoryFileExists(name)) wxMemoryFSHandler::RemoveFile(name);
  wxMemoryFSHandler::AddFile(name, bytes, Platform::SizeofResource(res));
}

}  // namespace

void InitLayoutResources() {
  // 1. Install a memory file system handler unless one can already open memory files.
  wxMemoryFSHandler::AddFile(kDummyName, wxString("dummy one"));
  bool reachable = false;
  {
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(wxString(kMemoryPrefix) + kDummyName));
    reachable = file != nullptr;
  }  // closed before its bytes are removed
  wxMemoryFSHandler::RemoveFile(kDummyName);
  if (!reachable) wxFileSystem::AddHandler(new wxMemoryFSHandler);

  // 2. and 3. The logo first: the document refers to it as "gui$logo.png" and "gui$logo@2x.png".
  PutMemoryFile(AppResources::kLogoMemoryName, AppResources::kLogoId, AppResources::kLogoType);
  PutMemoryFile(AppResources::kLogo2xMemoryName, AppResources::kLogo2xId, AppResources::kLogoType);
  PutMemoryFile(AppResources::kLayoutMemoryName, AppResources::kLayoutId, AppResources::kLayoutType);

  // 4. Unloading first keeps a single copy of the document when called again.
  wxXmlResource::Get()->Unload(AppResources::kLayoutUrl);
  wxXmlResource::Get()->Load(AppResources::kLayoutUrl);
}
