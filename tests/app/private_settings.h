#pragma once
// A settings store of the test process's own, so the user's real settings are never touched:
// on Linux a fresh folder named by XDG_CONFIG_HOME, on Windows the vendor's key under
// HKEY_CURRENT_USER emptied before and after. One per process, made before the toolkit starts.

#include <string>

#include <gtest/gtest.h>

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

// The part of main() every test program of the application shares: GoogleTest takes its
// arguments; listing the tests (CTest's discovery) runs nothing else; otherwise run() runs
// with a private settings store, or the program ends with 2 when none could be made.
template <typename Run>
int RunWithPrivateSettings(int& argc, char** argv, Run run) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const CPrivateSettings settings;
  if (!settings.IsReady()) return 2;
  return run();
}

}  // namespace TrelmTest
