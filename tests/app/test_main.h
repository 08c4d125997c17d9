#pragma once
// For the main() of the application's test programs, which link GoogleTest.

#include <gtest/gtest.h>

#include "tests/app/private_settings.h"

namespace TrelmTest {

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
