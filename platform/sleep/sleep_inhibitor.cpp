#include "platform/sleep/sleep_inhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kWhat = "sleep:idle";
constexpr const char* kMode = "block";

// Outcome of the asynchronous connect. Lives on the heap: when the connect
// outlasts even its cancellation, the waiter gives up and leaves the state to a
// callback that will never be dispatched, instead of to a dead stack frame.
struct SConnect {
  GDBusConnection* connection = nullptr;
  bool done = false;
};

struct SWait {
  GCancellable* cancellable;
  bool gaveUp = false;
};

// The three callbacks are dispatched by the private main context that Connect
// iterates, on the thread that called Acquire.
void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<SConnect*>(data);
  state->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  state->done = true;
}

gboolean OnConnectTimeout(gpointer data) {
  g_cancellable_cancel(static_cast<SWait*>(data)->cancellable);
  return G_SOURCE_REMOVE;
}

gboolean OnGiveUp(gpointer data) {
  static_cast<SWait*>(data)->gaveUp = true;
  return G_SOURCE_REMOVE;
}

GSource* AddTimer(GMainContext* context, guint ms, GSourceFunc callback, SWait* wait) {
  GSource* timer = g_timeout_source_new(ms);
  g_source_set_callback(timer, callback, wait, nullptr);
  g_source_attach(timer, context);
  return timer;
}

void RemoveTimer(GSource* timer) {
  g_source_destroy(timer);
  g_source_unref(timer);
}

// A private connection to the system bus, or null. Runs inside context, which
// the caller has made the thread's default. g_dbus_connection_new_for_address_sync
// has no timeout, so the asynchronous form is cancelled when timeout passes and,
// should it not wind down, abandoned after as long again.
GDBusConnection* Connect(GMainContext* context, guint timeoutMs) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) return nullptr;

  SWait wait{g_cancellable_new()};
  auto* state = new SConnect;
  g_dbus_connection_new_for_address(address,
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, wait.cancellable, OnConnected, state);
  g_free(address);

  GSource* cancelTimer = AddTimer(context, timeoutMs, OnConnectTimeout, &wait);
  GSource* giveUpTimer = AddTimer(context, 2 * timeoutMs, OnGiveUp, &wait);
  while (!state->done && !wait.gaveUp) g_main_context_iteration(context, TRUE);
  RemoveTimer(cancelTimer);
  RemoveTimer(giveUpTimer);

  GDBusConnection* connection = nullptr;
  if (state->done) {
    connection = state->connection;
    delete state;
  }
  g_object_unref(wait.cancellable);
  return connection;
}

// The descriptor that stands for the lock, or -1.
int Inhibit(GDBusConnection* connection, const std::string& who, const std::string& why, guint timeoutMs) {
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection, kLogindName, kLogindPath, kManagerInterface, "Inhibit",
      g_variant_new("(ssss)", kWhat, who.c_str(), why.c_str(), kMode), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(timeoutMs), nullptr, &fds, nullptr, nullptr);
  int fd = -1;
  if (reply != nullptr) {
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    if (fds != nullptr && index >= 0 && index < g_unix_fd_list_get_length(fds))
      fd = g_unix_fd_list_get(fds, index, nullptr);  // a close-on-exec duplicate
    g_variant_unref(reply);
  }
  if (fds != nullptr) g_object_unref(fds);
  return fd;
}

}  // namespace

CSleepInhibitor::CSleepInhibitor(std::chrono::milliseconds timeout) : m_Timeout(timeout) {}

CSleepInhibitor::~CSleepInhibitor() { Release(); }

bool CSleepInhibitor::Acquire(const std::string& who, const std::string& why) {
  if (IsHeld()) return true;
  // GVariant strings must be UTF-8; anything else would end in a GLib warning.
  if (!g_utf8_validate(who.c_str(), static_cast<gssize>(who.size()), nullptr) ||
      !g_utf8_validate(why.c_str(), static_cast<gssize>(why.size()), nullptr))
    return false;

  const guint timeoutMs = m_Timeout.count() > 0 ? static_cast<guint>(m_Timeout.count()) : 1;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);

  GDBusConnection* connection = Connect(context, timeoutMs);
  if (connection != nullptr) {
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    m_Fd = Inhibit(connection, who, why, timeoutMs);
    // The lock lives in the descriptor, not in the connection.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

  // Let what the connection queued here (its "closed" notice) run before the context goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return IsHeld();
}

bool CSleepInhibitor::Release() {
  if (m_Fd >= 0) {
    close(m_Fd);
    m_Fd = -1;
  }
  return true;
}

}  // namespace Platform
