/*
 * Asks the login manager on the bus at DBUS_SYSTEM_BUS_ADDRESS for its inhibitor locks and copies
 * them into plain strings. The calls block, and each failure path fills error, frees what was
 * acquired so far and returns false with an empty list.
 */
#include "tests/app/logind_mock_client.h"

#include <cstdlib>

#include <gio/gio.h>

namespace TrelmTest {

bool ListInhibitors(std::vector<SInhibitor>& out, std::string& error) {
  out.clear();
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address == nullptr) {
    error = "DBUS_SYSTEM_BUS_ADDRESS is not set: run under with-mock-logind.sh";
    return false;
  }
  GError* failure = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &failure);
  if (bus == nullptr) {
    error = failure != nullptr ? failure->message : "no connection";
    g_clear_error(&failure);
    return false;
  }
  // The expected reply type is given here, so a reply of another shape fails the call and the
  // unpacking below can rely on it. The wait is limited to 5000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors",
      nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
  if (reply == nullptr) {
    error = failure != nullptr ? failure->message : "no reply";
    g_clear_error(&failure);
    g_object_unref(bus);
    return false;
  }
  GVariantIter* items = nullptr;
  g_variant_get(reply, "(a(ssssuu))", &items);
  const gchar *what, *who, *why, *mode;
  guint32 uid, pid;
  // The &s formats borrow pointers into reply, so the strings are copied into out before reply is
  // released.
  while (g_variant_iter_loop(items, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
    out.push_back({what, who, why, mode});
  g_variant_iter_free(items);
  g_variant_unref(reply);
  g_object_unref(bus);
  return true;
}

}  // namespace TrelmTest
