#pragma once
// A settings store of the test process's own, so the user's real settings are never touched:
// on Linux a fresh folder named by XDG_CONFIG_HOME, on Windows the vendor's key under
// HKEY_CURRENT_USER emptied before and after. One per process, made before the toolkit starts.

#include <string>

namespace TrelmTest {

class CPrivateSettings {
public:
  CPrivateSettings();
  ~CPrivateSettings();
  CPrivateSettings(const CPrivateSettings&) = delete;
  CPrivateSettings& operator=(const CPrivateSettings&) = delete;

  bool IsReady() const { return m_ready; }

private:
  bool m_ready = false;
  std::string m_folder;
};

}  // namespace TrelmTest
