// The co-signer in a real gnome-keyring, the Secret Service of most Linux desktops, on a
// private session bus: the application's own store makes its keyring apart from the keepers'
// (the daemon asks for that keyring's password, answered as the trader would), moves an
// earlier build's co-signer there once, and locks and unlocks it apart from the keepers.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FirewallKeys.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateSession.h"

namespace qx {
namespace {
namespace cosigner_keyring_tests {

using namespace FirewallKeys;

constexpr const char* kChild = "QX_COSIGNER_KEYRING_CHILD";
constexpr const char* kLabel = "Vornacle co-signer";

/// The collections of the session's service with the accounts of the items each holds.
struct Collection {
  std::string path;
  std::string label;
  bool isDefault = false;
  bool locked = false;
  std::vector<std::string> accounts;
};

std::vector<Collection> collections() {
  GError* error = nullptr;
  // A connection of its own, which lists the collections as they are now.
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_LOAD_COLLECTIONS,
                                                    nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    return {};
  }
  SecretCollection* standard =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  const std::string standardPath =
      standard ? g_dbus_proxy_get_object_path(G_DBUS_PROXY(standard)) : std::string();
  if (standard) g_object_unref(standard);
  std::vector<Collection> out;
  GList* all = secret_service_get_collections(service);
  for (GList* entry = all; entry != nullptr; entry = entry->next) {
    auto* collection = SECRET_COLLECTION(entry->data);
    secret_collection_load_items_sync(collection, nullptr, nullptr);
    Collection made;
    made.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    gchar* label = secret_collection_get_label(collection);
    made.label = label ? label : "";
    g_free(label);
    made.isDefault = made.path == standardPath;
    made.locked = secret_collection_get_locked(collection);
    GList* items = secret_collection_get_items(collection);
    for (GList* item = items; item != nullptr; item = item->next) {
      GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(item->data));
      const char* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
      const char* owner = static_cast<const char*>(g_hash_table_lookup(attributes, "service"));
      made.accounts.push_back(std::string(owner ? owner : "") + " " + (account ? account : ""));
      g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    out.push_back(std::move(made));
  }
  g_list_free_full(all, g_object_unref);
  g_object_unref(service);
  return out;
}

bool holds(const Collection& collection, const std::string& account) {
  for (const auto& entry : collection.accounts)
    if (entry.ends_with(" " + account)) return true;
  return false;
}

void lockCosignerKeyring() {
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_LOAD_COLLECTIONS,
                                                    nullptr, nullptr);
  GList* all = secret_service_get_collections(service);
  GList* chosen = nullptr;
  for (GList* entry = all; entry != nullptr; entry = entry->next) {
    gchar* label = secret_collection_get_label(SECRET_COLLECTION(entry->data));
    if (label && std::string(label) == kLabel) chosen = g_list_append(chosen, entry->data);
    g_free(label);
  }
  secret_service_lock_sync(service, chosen, nullptr, nullptr, nullptr);
  g_list_free(chosen);
  g_list_free_full(all, g_object_unref);
  g_object_unref(service);
}

void inTheKeyring() {
  test::PrivateKeyring keyring;
  const Store& app = Store::app();

  // An earlier build's co-signer, kept in the keepers' own keyring beside them.
  SecretStoreMemory scratch;
  Keychain scratchKeychain(scratch, "scratch");
  Store made = Store::named("firewall", scratchKeychain);
  SecretStoreMemory scratchApart;
  Keychain scratchApartKeychain(scratchApart, "scratch.apart");
  made.cosignerKeychain = &scratchApartKeychain;
  const Cosigner earlier = makeCosigner(false, made);
  const auto blob = scratchApart.lookup({"scratch.apart", "firewall.cosigner", std::nullopt}).data.value();
  ASSERT_TRUE(app.keychain->store(app.cosignerItem(), blob));
  const auto keeper = evmKeeper(app).address();
  for (const auto& collection : collections()) {
    if (collection.isDefault) {
      EXPECT_TRUE(holds(collection, "firewall.cosigner"));
    }
  }

  // The first read moves it into a keyring of its own, made with the password the trader
  // gives when the desktop asks; nothing of it stays beside the keepers.
  keyring.expectPassword("the co-signer's own password");
  const auto moved = cosigner(app);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->compressed(), earlier.compressed());
  EXPECT_FALSE(keyring.expecting()) << "the keyring made no collection of its own";
  int apart = 0;
  for (const auto& collection : collections()) {
    if (collection.isDefault) {
      EXPECT_FALSE(holds(collection, "firewall.cosigner")) << "a co-signer stayed beside the keepers";
      EXPECT_TRUE(holds(collection, "firewall.keeper.evm"));
    }
    if (collection.label == kLabel) {
      ++apart;
      EXPECT_FALSE(collection.isDefault);
      EXPECT_TRUE(holds(collection, "firewall.cosigner"));
      EXPECT_FALSE(holds(collection, "firewall.keeper.evm"));
    }
  }
  EXPECT_EQ(apart, 1);

  // A new co-signer goes into the same keyring, found by its label: no second one, no prompt.
  const Cosigner fresh = makeCosigner(false, app);
  EXPECT_NE(fresh.compressed(), earlier.compressed());
  EXPECT_EQ(cosigner(app)->compressed(), fresh.compressed());
  apart = 0;
  for (const auto& collection : collections()) apart += collection.label == kLabel ? 1 : 0;
  EXPECT_EQ(apart, 1);
  const std::vector<std::uint8_t> digest(32, 0x5A);
  EXPECT_EQ(cosign(fresh)(digest).size(), 64u);

  // Locked, it opens only with its own password; the keepers read on without a prompt.
  lockCosignerKeyring();
  for (const auto& collection : collections()) {
    if (collection.label == kLabel) {
      EXPECT_TRUE(collection.locked);
    }
  }
  EXPECT_EQ(evmKeeper(app).address(), keeper);
  keyring.expectPassword("the co-signer's own password");
  EXPECT_EQ(cosigner(app)->compressed(), fresh.compressed());
  EXPECT_FALSE(keyring.expecting()) << "the co-signer read without its keyring's password";
}

TEST(CosignerKeyring, KeptApartFromTheKeepersInARealGnomeKeyring) {
  if (std::getenv(kChild) != nullptr) {
    inTheKeyring();
    return;
  }
  if (!test::PrivateKeyring::installed()) GTEST_SKIP() << "gnome-keyring or its prompter's library is not installed";
  const auto run = test::inPrivateSession("CosignerKeyring.KeptApartFromTheKeepersInARealGnomeKeyring", "",
                                          {{kChild, "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  if (!run.started || run.noBus()) GTEST_SKIP() << "no D-Bus session could be started";
  EXPECT_TRUE(run.passed()) << run.output;
}

}  // namespace cosigner_keyring_tests
}  // namespace
}  // namespace qx
