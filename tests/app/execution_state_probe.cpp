// Windows: the system's sleep requirement as a lock list, for the tests that the Linux build
// runs against the mock logind (logind_mock_client.h). The thread's execution state is read
// by a call that sets nothing continuous (flags 0) and returns the state before it; the
// requirement shows as one entry, without a name (Windows keeps none).
#include "tests/app/logind_mock_client.h"

#include <windows.h>

namespace TrelmTest {

bool ListInhibitors(std::vector<SInhibitor>& out, std::string&) {
  out.clear();
  const EXECUTION_STATE state = SetThreadExecutionState(0);
  const EXECUTION_STATE held = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
  if ((state & held) == held) out.push_back({"sleep", "", "", "execution state"});
  return true;
}

}  // namespace TrelmTest
