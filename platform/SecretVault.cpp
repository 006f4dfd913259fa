// The desktop secret service through libsecret (see SecretVault.h).
#include "platform/SecretVault.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

// Stores, finds and removes secrets in the desktop's secret service, each under its section and
// name attributes. Store, Lookup and Remove first go through Available, which tests the
// environment for a bus, then asks that bus about the service, and keeps the answer for the life
// of the object. The calls are synchronous and block the caller. GLib errors are cleared on the
// spot, so a failure shows only in the return value, and in Remove not at all.
constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
// Counts for each CallBus call alone: SecretServiceOnBus makes up to two, so they can take about 6
// seconds together.
constexpr int kBusCallTimeoutMs = 3000;

// The items of this program: one per setting, by section and value name.
const SecretSchema* SettingSchema() {
  static const SecretSchema schema = [] {
    // Zeroing leaves the attribute after "name" without a name, which ends the list for libsecret.
    SecretSchema s{};
    s.name = "org.quillora.Setting";
    // Without flags the schema name takes part in the match, so another program's item with equal
    // attributes is not found.
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"section", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// TRUE when the environment names a session bus; GDBus would otherwise try to launch one.
bool SessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  const std::string socket = std::string(runtime) + "/bus";
  // Only a socket counts; a plain file or folder called "bus" does not.
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Calls a method of the bus itself; null on failure.
GVariant* CallBus(GDBusConnection* bus, const char* method, GVariant* args, const char* replyType) {
  // The reply belongs to the caller, who must unref it. A reply of another type than replyType
  // counts as a failure.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(replyType),
                                                G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

bool SecretServiceOnBus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (!bus) return false;
  bool found = false;
  if (GVariant* r = CallBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), "(b)")) {
    gboolean owned = FALSE;
    g_variant_get(r, "(b)", &owned);
    found = owned;
    g_variant_unref(r);
  }
  if (!found) {
    if (GVariant* r = CallBus(bus, "ListActivatableNames", nullptr, "(as)")) {
      GVariantIter* names = nullptr;
      // The "&s" format lends pointers into the reply: name is not freed and must not be used
      // after r is released.
      const gchar* name = nullptr;
      g_variant_get(r, "(as)", &names);
      while (g_variant_iter_loop(names, "&s", &name)) found = found || g_strcmp0(name, kSecretsBusName) == 0;
      g_variant_iter_free(names);
      g_variant_unref(r);
    }
  }
  // Drops only the reference taken here; GDBus shares the session connection within the process.
  g_object_unref(bus);
  return found;
}

}  // namespace

bool CSecretServiceVault::Available() {
  // Goes from -1 to 0 or 1 on the first call and stays there, so a service that appears later is
  // not noticed.
  if (m_nAvailable < 0) m_nAvailable = SessionBusNamed() && SecretServiceOnBus() ? 1 : 0;
  return m_nAvailable == 1;
}

bool CSecretServiceVault::Store(std::string_view section, std::string_view name, std::string_view secret) {
  if (!Available()) return false;
  // A string_view need not end in a null character, which the C calls require, hence the copies.
  const std::string s(section), n(name), value(secret), label = "Quillora: " + n;
  GError* error = nullptr;
  // An item with the same attributes is updated, so storing a setting again does not add a second
  // one.
  const gboolean ok = secret_password_store_sync(SettingSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 value.c_str(), nullptr, &error, "section", s.c_str(), "name",
                                                 n.c_str(), nullptr);
  g_clear_error(&error);
  return ok;
}

bool CSecretServiceVault::Lookup(std::string_view section, std::string_view name, std::string& secret) {
  if (!Available()) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  g_clear_error(&error);
  if (!service) return false;
  const std::string s(section), n(name);
  // The table has no free functions and borrows its strings, so s and n must outlive it.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("section"), const_cast<char*>(s.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("name"), const_cast<char*>(n.c_str()));
  // No SECRET_SEARCH_UNLOCK: a locked item stays locked and reads as missing.
  GList* items = secret_service_search_sync(service, SettingSchema(), attributes, SECRET_SEARCH_LOAD_SECRETS,
                                            nullptr, &error);
  g_clear_error(&error);
  bool found = false;
  for (GList* i = items; i && !found; i = i->next) {
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(i->data));
    // A locked item has no loaded secret; the search goes on to the next match.
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copied by length before the unref, since bytes belongs to value.
    secret.assign(bytes, length);
    secret_value_unref(value);
    found = true;
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  // When nothing was found, secret still holds what the caller put in it.
  return found;
}

void CSecretServiceVault::Remove(std::string_view section, std::string_view name) {
  if (!Available()) return;
  const std::string s(section), n(name);
  GError* error = nullptr;
  secret_password_clear_sync(SettingSchema(), nullptr, &error, "section", s.c_str(), "name", n.c_str(), nullptr);
  g_clear_error(&error);
}

ISecretVault& DesktopSecretVault() {
  static CSecretServiceVault vault;
  return vault;
}
