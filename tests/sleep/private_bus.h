// A private D-Bus daemon standing in for the system bus, optionally with
// python3-dbusmock's logind template on it, for tests of the sleep inhibitor.
// The daemon and the mock are children of the test process and end with the
// object (or with the test process: both die when their parent does).
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>
#include <sys/types.h>

class CPrivateBus {
public:
  CPrivateBus() = default;
  ~CPrivateBus();

  CPrivateBus(const CPrivateBus&) = delete;
  CPrivateBus& operator=(const CPrivateBus&) = delete;

  // Starts the daemon and points DBUS_SYSTEM_BUS_ADDRESS at it. Returns an
  // empty text on success, otherwise what went wrong.
  std::string Start();
  // Starts the logind mock and waits until it owns org.freedesktop.login1.
  std::string StartLogind();
  // Ends the daemon (and with it every connection to it).
  void StopDaemon();

  const std::string& Address() const { return m_Address; }
  // A connection of the test's own, for asking the mock what it holds.
  GDBusConnection* Connection() const { return m_Connection; }

  // (what, who, why, mode) of each inhibitor the mock holds.
  struct SInhibitor {
    std::string what, who, why, mode;
  };
  bool ListInhibitors(std::vector<SInhibitor>& out) const;

private:
  std::string m_Dir;
  std::string m_Address;
  pid_t m_Daemon = -1;
  pid_t m_Logind = -1;
  GDBusConnection* m_Connection = nullptr;
};
