#include "Platform/SecretStoreLibsecret.h"

#include <libsecret/secret.h>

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

}  // namespace

SecretLookup SecretStoreLibsecret::lookup(const SecretQuery& query) {
  Attributes attributes(query);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(schema(), attributes.table, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (value != nullptr) secret_value_unref(value);
    return {std::nullopt, false};
  }
  if (value == nullptr) return {std::nullopt, true};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string data(bytes, length);
  secret_value_unref(value);
  return {std::move(data), true};
}

bool SecretStoreLibsecret::replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility) {
  Attributes attributes(query);
  // Storing under attributes that match an existing item updates that item in place, so a
  // failed store never leaves the account without its previous secret.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  std::string label = query.service + " " + query.account;
  const gchar* collection = collection_ == Collection::session ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT;
  GError* error = nullptr;
  gboolean stored =
      secret_password_storev_binary_sync(schema(), attributes.table, collection, label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return stored != FALSE;
}

bool SecretStoreLibsecret::remove(const SecretQuery& query) {
  Attributes attributes(query);
  GError* error = nullptr;
  secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return true;
}

SecretStore& SecretStore::system() {
  static SecretStoreLibsecret store(SecretStoreLibsecret::Collection::standard);
  return store;
}

}  // namespace qx
