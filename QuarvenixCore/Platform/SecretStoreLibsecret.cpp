#include "Platform/SecretStoreLibsecret.h"

#include <libsecret/secret.h>

#include <string_view>
#include <vector>

namespace qx {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.quarvenix.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

/// The attribute table of a query; its strings point into the query, which outlives it.
struct Attributes {
  GHashTable* table;
  explicit Attributes(const SecretQuery& query) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
    if (query.group) g_hash_table_insert(table, const_cast<char*>("group"), const_cast<char*>(query.group->c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

/// Owns what a GLib call handed over.
template <class T, void (*Free)(T*)>
struct Owned {
  T* pointer = nullptr;
  Owned() = default;
  explicit Owned(T* p) : pointer(p) {}
  ~Owned() {
    if (pointer != nullptr) Free(pointer);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};
void freeError(GError* error) { g_error_free(error); }
void unrefValue(SecretValue* value) { secret_value_unref(value); }
void unrefObject(GObject* object) { g_object_unref(object); }
void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }
void unrefTable(GHashTable* table) { g_hash_table_unref(table); }

/// Whether the item's attributes are exactly the query's. The service matches items whose
/// attributes merely include the asked ones, which would make an account's plain item and
/// its grouped items one; attributes the library keeps for itself ("xdg:schema") are not
/// the address.
bool addressedBy(SecretItem* item, const SecretQuery& query) {
  Owned<GHashTable, unrefTable> attributes(secret_item_get_attributes(item));
  if (attributes.pointer == nullptr) return false;
  std::size_t matched = 0;
  GHashTableIter next;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&next, attributes.pointer);
  while (g_hash_table_iter_next(&next, &key, &value)) {
    const std::string_view name(static_cast<const char*>(key));
    const std::string_view text(static_cast<const char*>(value));
    if (name.starts_with("xdg:")) continue;
    if (name == "service" && text == query.service) {
      ++matched;
    } else if (name == "account" && text == query.account) {
      ++matched;
    } else if (name == "group" && query.group && text == *query.group) {
      ++matched;
    } else {
      return false;
    }
  }
  return matched == (query.group ? 3u : 2u);
}

/// The items at exactly this address, unlocked where the session allows; none when the
/// service could not be asked.
std::optional<std::vector<SecretItem*>> itemsAt(const SecretQuery& query, int flags, Owned<GList, freeItems>& found) {
  Attributes attributes(query);
  GError* raw = nullptr;
  found.pointer = secret_service_search_sync(nullptr, schema(), attributes.table,
                                             static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | flags),
                                             nullptr, &raw);
  Owned<GError, freeError> error(raw);
  if (error.pointer != nullptr) return std::nullopt;
  std::vector<SecretItem*> exact;
  for (GList* entry = found.pointer; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    if (addressedBy(item, query)) exact.push_back(item);
  }
  return exact;
}

/// The collection new items go into, made when the default one does not exist yet.
SecretCollection* collectionFor(SecretStoreLibsecret::Collection which) {
  const char* alias = which == SecretStoreLibsecret::Collection::session ? SECRET_COLLECTION_SESSION
                                                                         : SECRET_COLLECTION_DEFAULT;
  GError* raw = nullptr;
  // The library's shared connection to the service, with a session for sending secrets.
  Owned<GObject, unrefObject> service(G_OBJECT(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw)));
  Owned<GError, freeError> serviceError(raw);
  if (service.pointer == nullptr || serviceError.pointer != nullptr) return nullptr;
  auto* secretService = SECRET_SERVICE(service.pointer);
  raw = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(secretService, alias, SECRET_COLLECTION_NONE, nullptr, &raw);
  Owned<GError, freeError> error(raw);
  if (error.pointer != nullptr) return nullptr;
  if (collection == nullptr && which == SecretStoreLibsecret::Collection::standard) {
    raw = nullptr;
    collection = secret_collection_create_sync(secretService, "Default keyring", SECRET_COLLECTION_DEFAULT,
                                               SECRET_COLLECTION_CREATE_NONE, nullptr, &raw);
    Owned<GError, freeError> createError(raw);
    if (createError.pointer != nullptr) {
      if (collection != nullptr) g_object_unref(collection);
      return nullptr;
    }
  }
  if (collection != nullptr && secret_collection_get_locked(collection)) {
    GList single{collection, nullptr, nullptr};
    raw = nullptr;
    secret_service_unlock_sync(secretService, &single, nullptr, nullptr, &raw);
    Owned<GError, freeError> unlockError(raw);
  }
  return collection;
}

bool removeAll(const std::vector<SecretItem*>& items) {
  bool removed = true;
  for (SecretItem* item : items) {
    GError* raw = nullptr;
    secret_item_delete_sync(item, nullptr, &raw);
    Owned<GError, freeError> error(raw);
    if (error.pointer != nullptr) removed = false;
  }
  return removed;
}

}  // namespace

SecretLookup SecretStoreLibsecret::lookup(const SecretQuery& query) {
  if (!canAddress(query)) return {std::nullopt, false};
  Owned<GList, freeItems> found;
  const auto items = itemsAt(query, SECRET_SEARCH_LOAD_SECRETS, found);
  if (!items) return {std::nullopt, false};
  if (items->empty()) return {std::nullopt, true};
  // An item that stayed locked has no secret loaded: the store refused the read.
  Owned<SecretValue, unrefValue> value(secret_item_get_secret(items->front()));
  if (value.pointer == nullptr) return {std::nullopt, false};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.pointer, &length);
  return {std::string(bytes, length), true};
}

bool SecretStoreLibsecret::replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility) {
  if (!canAddress(query)) return false;
  Owned<GList, freeItems> found;
  const auto items = itemsAt(query, 0, found);
  if (!items) return false;
  Owned<SecretValue, unrefValue> value(
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
  GError* raw = nullptr;
  if (!items->empty()) {
    // The secret is changed in place, so a failed store leaves the previous one.
    const bool stored = secret_item_set_secret_sync(items->front(), value.pointer, nullptr, &raw) != FALSE;
    Owned<GError, freeError> error(raw);
    if (!stored || error.pointer != nullptr) return false;
    // Copies at the same address would make later reads ambiguous.
    return removeAll({items->begin() + 1, items->end()});
  }
  Owned<GObject, unrefObject> collection(G_OBJECT(collectionFor(collection_)));
  if (collection.pointer == nullptr) return false;
  const std::string label = query.service + " " + query.account;
  Attributes attributes(query);
  // Never "replace" here: the service would take over any item whose attributes include
  // these, such as a grouped item of the same account.
  Owned<GObject, unrefObject> created(G_OBJECT(secret_item_create_sync(SECRET_COLLECTION(collection.pointer), schema(),
                                                                       attributes.table, label.c_str(), value.pointer,
                                                                       SECRET_ITEM_CREATE_NONE, nullptr, &raw)));
  Owned<GError, freeError> error(raw);
  return created.pointer != nullptr && error.pointer == nullptr;
}

bool SecretStoreLibsecret::remove(const SecretQuery& query) {
  if (!canAddress(query)) return false;
  Owned<GList, freeItems> found;
  const auto items = itemsAt(query, 0, found);
  return items && removeAll(*items);
}

SecretStore& SecretStore::system() {
  static SecretStoreLibsecret store(SecretStoreLibsecret::Collection::standard);
  return store;
}

}  // namespace qx
