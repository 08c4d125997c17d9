// The sleep inhibitor where there is no usable system bus: it must give up
// quickly and quietly, since the update goes on without it.
#include "platform/sleep/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct SOutcome {
  bool acquired;
  bool held;
  std::string printed;
  std::chrono::milliseconds took;
};

SOutcome TryAcquire(const char* address, std::chrono::milliseconds timeout) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
  Platform::CSleepInhibitor inhibitor(timeout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const bool acquired = inhibitor.Acquire("Trelm Drum OS Update", "Updating the instrument's OS");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::string printed = testing::internal::GetCapturedStdout();
  printed += testing::internal::GetCapturedStderr();
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  return {acquired, inhibitor.IsHeld(), printed, took};
}

struct SNoBus {
  const char* name;
  const char* address;
};

class SleepInhibitorWithoutBus : public testing::TestWithParam<SNoBus> {};

TEST_P(SleepInhibitorWithoutBus, GivesUpQuietly) {
  const SOutcome outcome = TryAcquire(GetParam().address, 3000ms);
  EXPECT_FALSE(outcome.acquired);
  EXPECT_FALSE(outcome.held);
  EXPECT_EQ(outcome.printed, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SleepInhibitorWithoutBus,
                         testing::Values(SNoBus{"SocketDoesNotExist", "unix:path=/nonexistent/trelm/system_bus_socket"},
                                         SNoBus{"AddressIsGarbage", "this is no address"},
                                         SNoBus{"TransportIsUnknown", "carrier-pigeon:coop=1"},
                                         SNoBus{"TcpPortIsClosed", "tcp:host=127.0.0.1,port=1"}),
                         [](const testing::TestParamInfo<SNoBus>& info) { return std::string(info.param.name); });

// A socket that accepts connections but never speaks: without its own timeout
// the connect would wait for the bus's greeting for ever.
TEST(SleepInhibitor, APeerThatNeverAnswersCostsNoMoreThanTheTimeout) {
  char dir[] = "/tmp/trelm-silent-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  const SOutcome outcome = TryAcquire(("unix:path=" + path).c_str(), 300ms);
  EXPECT_FALSE(outcome.acquired);
  EXPECT_EQ(outcome.printed, "");
  // The connect is cancelled after 300 ms and given as long again to wind down.
  EXPECT_LT(outcome.took, 5000ms);

  close(listener);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
