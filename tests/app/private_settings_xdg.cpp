/*
 * Points XDG_CONFIG_HOME at a new folder under /tmp; m_ready turns true only when both steps
 * succeed, and the destructor removes the folder.
 */
#include "tests/app/private_settings.h"

#include <cstdlib>

#include <wx/filename.h>

namespace TrelmTest {

CPrivateSettings::CPrivateSettings() {
  char folder[] = "/tmp/trelm-app-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  m_folder = folder;
  m_ready = setenv("XDG_CONFIG_HOME", folder, 1) == 0;
}

CPrivateSettings::~CPrivateSettings() {
  if (!m_folder.empty()) wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
}

}  // namespace TrelmTest
