#pragma once
// Reads the inhibitor locks that the mock logind (tests/app/with-mock-logind.sh) holds, over
// the private bus named by DBUS_SYSTEM_BUS_ADDRESS. On Windows (execution_state_probe.cpp) the
// list holds the calling thread's sleep requirement instead, with an empty who.

#include <string>
#include <vector>

namespace TrelmTest {

struct SInhibitor {
  std::string what;
  std::string who;
  std::string why;
  std::string mode;
};

// The locks held now; false (and a reason in error) when the mock cannot be asked.
bool ListInhibitors(std::vector<SInhibitor>& out, std::string& error);

}  // namespace TrelmTest
