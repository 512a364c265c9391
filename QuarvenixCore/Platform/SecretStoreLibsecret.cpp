#include "Platform/SecretStoreLibsecret.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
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

/// Cancels the calls made under it once `limit` has passed, so that a service that never
/// answers costs at most the limit.
class CallTimeout {
 public:
  explicit CallTimeout(std::chrono::milliseconds limit)
      : cancellable_(g_cancellable_new()), watcher_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        }) {}
  ~CallTimeout() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  CallTimeout(const CallTimeout&) = delete;
  CallTimeout& operator=(const CallTimeout&) = delete;
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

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
std::optional<std::vector<SecretItem*>> itemsAt(SecretService* service, const SecretQuery& query, int flags,
                                                Owned<GList, freeItems>& found, GCancellable* cancellable) {
  Attributes attributes(query);
  GError* raw = nullptr;
  found.pointer = secret_service_search_sync(service, schema(), attributes.table,
                                             static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | flags),
                                             cancellable, &raw);
  Owned<GError, freeError> error(raw);
  if (error.pointer != nullptr) return std::nullopt;
  std::vector<SecretItem*> exact;
  for (GList* entry = found.pointer; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    if (addressedBy(item, query)) exact.push_back(item);
  }
  return exact;
}

void unrefCollection(SecretCollection* collection) { g_object_unref(collection); }

/// The label of the co-signer's own collection, by which it is found again.
constexpr std::string_view kCosignerLabel = "Vornacle co-signer";

std::string_view pathOf(SecretCollection* collection) {
  const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
  return path ? std::string_view(path) : std::string_view();
}

/// The co-signer's own collection: the one labelled "Vornacle co-signer", made when there is
/// none. It is made without an alias, since services such as gnome-keyring refuse every
/// alias but "default", and the service asks the trader for its password. A service that
/// answers with its default collection has no place apart: none.
SecretCollection* cosignerCollection(Owned<GObject, unrefObject>& fresh, GCancellable* cancellable) {
  // A connection of its own (which the caller keeps while it uses the collection): the
  // library's shared one learns of collections that another program made only through
  // signals, which no main loop of ours delivers, and a stale list would make a second
  // keyring of the same name.
  GError* raw = nullptr;
  fresh.pointer = G_OBJECT(secret_service_open_sync(
      SECRET_TYPE_SERVICE, nullptr,
      static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), cancellable, &raw));
  Owned<GError, freeError> openError(raw);
  if (openError.pointer != nullptr || fresh.pointer == nullptr) return nullptr;
  auto* secretService = SECRET_SERVICE(fresh.pointer);
  Owned<SecretCollection, unrefCollection> chosen;
  {
    Owned<GList, freeItems> all(secret_service_get_collections(secretService));
    for (GList* entry = all.pointer; entry != nullptr && chosen.pointer == nullptr; entry = entry->next) {
      auto* collection = SECRET_COLLECTION(entry->data);
      gchar* label = secret_collection_get_label(collection);
      if (label != nullptr && std::string_view(label) == kCosignerLabel)
        chosen.pointer = SECRET_COLLECTION(g_object_ref(collection));
      g_free(label);
    }
  }
  if (chosen.pointer == nullptr) {
    raw = nullptr;
    const std::string label(kCosignerLabel);
    chosen.pointer =
        secret_collection_create_sync(secretService, label.c_str(), nullptr, SECRET_COLLECTION_CREATE_NONE, cancellable, &raw);
    Owned<GError, freeError> createError(raw);
    if (createError.pointer != nullptr || chosen.pointer == nullptr) return nullptr;
  }
  raw = nullptr;
  Owned<SecretCollection, unrefCollection> standard(
      secret_collection_for_alias_sync(secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &raw));
  Owned<GError, freeError> aliasError(raw);
  if (aliasError.pointer != nullptr || (standard.pointer != nullptr && pathOf(standard.pointer) == pathOf(chosen.pointer)))
    return nullptr;
  SecretCollection* out = chosen.pointer;
  chosen.pointer = nullptr;
  return out;
}

/// The collection new items go into: the default one (made when it does not exist yet), the
/// session's, or the co-signer's own (over a connection of its own, kept in `connection`).
SecretCollection* collectionFor(SecretService* secretService, SecretStoreLibsecret::Collection which,
                                Owned<GObject, unrefObject>& connection, GCancellable* cancellable) {
  SecretCollection* collection = nullptr;
  if (which == SecretStoreLibsecret::Collection::cosigner) {
    collection = cosignerCollection(connection, cancellable);
    if (connection.pointer != nullptr) secretService = SECRET_SERVICE(connection.pointer);
  } else {
    const char* alias =
        which == SecretStoreLibsecret::Collection::session ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT;
    GError* raw = nullptr;
    collection = secret_collection_for_alias_sync(secretService, alias, SECRET_COLLECTION_NONE, cancellable, &raw);
    Owned<GError, freeError> error(raw);
    if (error.pointer != nullptr) return nullptr;
    if (collection == nullptr && which == SecretStoreLibsecret::Collection::standard) {
      raw = nullptr;
      // The desktop's keyring asks the trader for the new collection's password.
      collection = secret_collection_create_sync(secretService, "Default keyring", SECRET_COLLECTION_DEFAULT,
                                                 SECRET_COLLECTION_CREATE_NONE, cancellable, &raw);
      Owned<GError, freeError> createError(raw);
      if (createError.pointer != nullptr) {
        if (collection != nullptr) g_object_unref(collection);
        return nullptr;
      }
    }
  }
  if (collection != nullptr && secret_collection_get_locked(collection)) {
    GList single{collection, nullptr, nullptr};
    GError* raw = nullptr;
    secret_service_unlock_sync(secretService, &single, cancellable, nullptr, &raw);
    Owned<GError, freeError> unlockError(raw);
  }
  return collection;
}

bool removeAll(const std::vector<SecretItem*>& items, GCancellable* cancellable) {
  bool removed = true;
  for (SecretItem* item : items) {
    GError* raw = nullptr;
    secret_item_delete_sync(item, cancellable, &raw);
    Owned<GError, freeError> error(raw);
    if (error.pointer != nullptr) removed = false;
  }
  return removed;
}

/// The library's shared connection to the service, with a session for sending secrets;
/// none when the service did not answer within `limit`.
SecretService* reached(std::chrono::milliseconds limit) {
  CallTimeout timeout(limit);
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, timeout.cancellable(), &raw);
  Owned<GError, freeError> error(raw);
  if (error.pointer != nullptr && service != nullptr) {
    g_object_unref(service);
    return nullptr;
  }
  return service;
}

}  // namespace

SecretLookup SecretStoreLibsecret::lookup(const SecretQuery& query) {
  if (!canAddress(query)) return {std::nullopt, false};
  Owned<GObject, unrefObject> service(G_OBJECT(reached(reach_)));
  if (service.pointer == nullptr) return {std::nullopt, false};
  CallTimeout timeout(answer_);
  Owned<GList, freeItems> found;
  const auto items = itemsAt(SECRET_SERVICE(service.pointer), query, SECRET_SEARCH_LOAD_SECRETS, found, timeout.cancellable());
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
  Owned<GObject, unrefObject> service(G_OBJECT(reached(reach_)));
  if (service.pointer == nullptr) return false;
  auto* secretService = SECRET_SERVICE(service.pointer);
  CallTimeout timeout(answer_);
  Owned<GList, freeItems> found;
  const auto items = itemsAt(secretService, query, 0, found, timeout.cancellable());
  if (!items) return false;
  Owned<SecretValue, unrefValue> value(
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
  GError* raw = nullptr;
  if (!items->empty()) {
    // The secret is changed in place, so a failed store leaves the previous one.
    const bool stored =
        secret_item_set_secret_sync(items->front(), value.pointer, timeout.cancellable(), &raw) != FALSE;
    Owned<GError, freeError> error(raw);
    if (!stored || error.pointer != nullptr) return false;
    // Copies at the same address would make later reads ambiguous.
    return removeAll({items->begin() + 1, items->end()}, timeout.cancellable());
  }
  Owned<GObject, unrefObject> connection;
  Owned<GObject, unrefObject> collection(
      G_OBJECT(collectionFor(secretService, collection_, connection, timeout.cancellable())));
  if (collection.pointer == nullptr) return false;
  const std::string label = query.service + " " + query.account;
  Attributes attributes(query);
  // Never "replace" here: the service would take over any item whose attributes include
  // these, such as a grouped item of the same account.
  Owned<GObject, unrefObject> created(G_OBJECT(secret_item_create_sync(
      SECRET_COLLECTION(collection.pointer), schema(), attributes.table, label.c_str(), value.pointer,
      SECRET_ITEM_CREATE_NONE, timeout.cancellable(), &raw)));
  Owned<GError, freeError> error(raw);
  return created.pointer != nullptr && error.pointer == nullptr;
}

bool SecretStoreLibsecret::remove(const SecretQuery& query) {
  if (!canAddress(query)) return false;
  Owned<GObject, unrefObject> service(G_OBJECT(reached(reach_)));
  if (service.pointer == nullptr) return false;
  CallTimeout timeout(answer_);
  Owned<GList, freeItems> found;
  const auto items = itemsAt(SECRET_SERVICE(service.pointer), query, 0, found, timeout.cancellable());
  return items && removeAll(*items, timeout.cancellable());
}

SecretStore& SecretStore::system() {
  static SecretStoreLibsecret store(SecretStoreLibsecret::Collection::standard);
  return store;
}

}  // namespace qx
