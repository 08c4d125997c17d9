#pragma once
// Locates the OS image among the executable's resources (under the type and number the build
// gives it, TRELM_OS_IMAGE_RESOURCE_*) and keeps its address, its size and the text of the step
// that failed. The bytes belong to the executable:
// nothing is copied and nothing needs freeing.

#include <cstdint>

#include <wx/string.h>

#include "platform/resources/resources.h"

class CImageResource {
public:
  // The four resource steps, so that a test can make any one of them fail.
  struct SResourceSteps {
    Platform::HResource (*find)(uint16_t id, const char* type);
    Platform::HResourceData (*load)(Platform::HResource res);
    const void* (*lock)(Platform::HResourceData data);
    uint32_t (*size)(Platform::HResource res);
  };
  static const SResourceSteps kPlatformSteps;

  // Runs the loading steps at once.
  CImageResource();
  explicit CImageResource(const SResourceSteps& steps);

  bool IsLoaded() const { return m_loaded; }
  // The failed step's text, or "Unknown error".
  const wxString& GetLoadError() const { return m_error; }
  const uint8_t* GetImageData() const { return m_data; }
  uint32_t GetImageSize() const { return m_size; }

private:
  void Load(const SResourceSteps& steps);

  bool m_loaded;
  wxString m_error;
  uint32_t m_size;
  const uint8_t* m_data;
};
