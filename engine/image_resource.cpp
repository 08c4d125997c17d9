/*
 * Runs the find, load, lock and size steps through a table of function pointers, once, during
 * construction. The first step that returns null ends the run and leaves its text as the error.
 */
#include "engine/image_resource.h"

const CImageResource::SResourceSteps CImageResource::kPlatformSteps = {
    &Platform::FindResource,
    &Platform::LoadResource,
    &Platform::LockResource,
    &Platform::SizeofResource,
};

CImageResource::CImageResource() : CImageResource(kPlatformSteps) {}

CImageResource::CImageResource(const SResourceSteps& steps)
    : m_loaded(false), m_error("Unknown error"), m_size(0), m_data(nullptr) {
  Load(steps);
}

void CImageResource::Load(const SResourceSteps& steps) {
  const Platform::HResource found = steps.find(TRELM_OS_IMAGE_RESOURCE_ID, TRELM_OS_IMAGE_RESOURCE_TYPE);
  if (found == nullptr) {
    m_error = "ERROR: FindResource: Unable to find resource.";
    return;
  }
  const Platform::HResourceData loaded = steps.load(found);
  if (loaded == nullptr) {
    m_error = "ERROR: LoadResource: Unable to load bin file resource.";
    return;
  }
  const void* locked = steps.lock(loaded);
  if (locked == nullptr) {
    m_error = "ERROR: LockResource: Unable to lock bin file resource.";
    return;
  }
  // Set only after all three checks, so a failed load keeps a null address and size 0.
  m_data = static_cast<const uint8_t*>(locked);
  // The size is asked of the found handle, not the loaded one.
  m_size = steps.size(found);
  m_loaded = true;
}
