/*
 * Runs a dbus-daemon, and on request a logind mock, as child processes and talks to the daemon
 * over a GDBus connection of its own. Start() must succeed first: it makes the socket directory,
 * reads the daemon's address from a pipe and publishes it in the environment for the mock and the
 * code under test. StartLogind() and ListInhibitors() go through the connection that Start()
 * opened. The destructor undoes whichever of these steps were reached.
 */
#include "tests/sleep/private_bus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs args with stdout into outFd (or inherited when -1); the child dies with us.
// The child only calls async-signal-safe functions: the test process has threads.
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  // The argument array is built before the fork, because allocating memory in the child of a
  // threaded process could deadlock.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl() ran, no death signal would come; the changed parent id
  // reveals that case.
  if (getppid() != parent) _exit(127);
  // dup2() leaves close-on-exec off on the copy, so stdout survives execvp() while the pipe's own
  // descriptors close.
  if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Asks with SIGTERM, then looks every 10 ms up to 200 times, so a child has about 2 s before
// SIGKILL. Setting pid to -1 makes a second call do nothing, which lets the destructor follow
// StopDaemon().
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace

CPrivateBus::~CPrivateBus() {
  if (m_Connection != nullptr) {
    g_dbus_connection_close_sync(m_Connection, nullptr, nullptr);
    g_object_unref(m_Connection);
  }
  Stop(m_Logind);
  Stop(m_Daemon);
  if (!m_Dir.empty()) {
    unlink((m_Dir + "/system_bus_socket").c_str());
    rmdir(m_Dir.c_str());
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::string CPrivateBus::Start() {
  char dir[] = "/tmp/trelm-bus-XXXXXX";
  if (mkdtemp(dir) == nullptr) return std::string("mkdtemp: ") + strerror(errno);
  m_Dir = dir;

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::string("pipe: ") + strerror(errno);
  m_Daemon = Spawn({TRELM_DBUS_DAEMON, "--session", "--nofork", "--nopidfile", "--nosyslog",
                    "--address=unix:path=" + m_Dir + "/system_bus_socket", "--print-address=1"},
                   out[1]);
  // With the parent's write end closed, read() returns 0 if the daemon exits without printing, so
  // the loop below ends early.
  close(out[1]);

  // The daemon prints its address once it listens.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The address may come in pieces, so reading goes on to the newline. The 10 s limit holds for
  // each wait, not for the whole loop.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (line.find('\n') == std::string::npos) return "dbus-daemon printed no address";
  m_Address = line.substr(0, line.find('\n'));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", m_Address.c_str(), 1);

  GError* error = nullptr;
  m_Connection = g_dbus_connection_new_for_address_sync(
      m_Address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (m_Connection == nullptr) {
    std::string text = std::string("connecting the test: ") + error->message;
    g_error_free(error);
    return text;
  }
  g_dbus_connection_set_exit_on_close(m_Connection, FALSE);
  return {};
}

std::string CPrivateBus::StartLogind() {
  if (std::strlen(TRELM_DBUSMOCK_PYTHON) == 0)
    return "no python3 with the dbusmock module was found when the build was configured "
           "(install python3-dbusmock)";
  // The mock reads DBUS_SYSTEM_BUS_ADDRESS, which Start() has set.
  m_Logind = Spawn({TRELM_DBUSMOCK_PYTHON, "-m", "dbusmock", "--system", "--template", "logind"}, -1);

  for (int i = 0; i < 300; ++i) {
    GVariant* reply = g_dbus_connection_call_sync(m_Connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.login1"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (owned) return {};
    int status = 0;
    if (waitpid(m_Logind, &status, WNOHANG) == m_Logind) {
      // waitpid() has already reaped the mock, so Stop() must not signal this id again: the system
      // may have given it to another process.
      m_Logind = -1;
      return "the logind mock ended before it took its name";
    }
    usleep(50000);
  }
  return "the logind mock did not appear on the bus within 15 s";
}

void CPrivateBus::StopDaemon() {
  Stop(m_Logind);
  Stop(m_Daemon);
}

bool CPrivateBus::ListInhibitors(std::vector<SInhibitor>& out) const {
  out.clear();
  GVariant* reply = g_dbus_connection_call_sync(
      m_Connection, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "ListInhibitors", nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(ssssuu))", &iter);
  const gchar *what, *who, *why, *mode;
  guint32 uid, pid;
  // The "&s" formats yield pointers into reply, so the texts are copied into strings before reply
  // is released.
  while (g_variant_iter_next(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
    out.push_back({what, who, why, mode});
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return true;
}
