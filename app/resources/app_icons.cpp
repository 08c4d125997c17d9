/*
 * Decodes each embedded PNG size from memory into an icon and collects those that succeed, so one
 * bad size costs only itself.
 */
#include "app/resources/app_icons.h"

#include "app/resources/resource_ids.h"
#include "platform/resources/resources.h"

#include <wx/icon.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

wxIconBundle LoadAppIcons() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxIconBundle bundle;
  for (std::uint16_t size : AppResources::kIconSizes) {
    const Platform::HResource res = Platform::FindResource(size, AppResources::kIconType);
    const void* bytes = Platform::LockResource(Platform::LoadResource(res));
    if (bytes == nullptr) continue;
    // The stream reads the resource bytes in place, so they must stay valid until LoadFile has
    // decoded them.
    wxMemoryInputStream stream(bytes, Platform::SizeofResource(res));
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}
