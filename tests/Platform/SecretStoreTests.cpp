/*
 * Holds the in-memory store and the libsecret store to the same addressing rules by running one
 * shared routine on both. A test of the real service starts this executable again inside a private
 * D-Bus session, filtered to the same test; an environment flag tells the child to do the work
 * itself, while the parent turns the child's output into its own pass, failure or skip. One child
 * talks to a keyring daemon, the other to a connection that holds the service's bus name and stays
 * silent.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/SecretStoreLibsecret.h"
#include "Platform/SecretStoreMemory.h"
#include "support/Fakes.h"
#include "support/PrivateSession.h"


namespace qx {

// GoogleTest finds this printer by argument-dependent lookup, which would not see it inside the
// unnamed namespace below. A failure then shows, for example, `"two", accessible` or `no data,
// refused`.
void PrintTo(const SecretLookup& lookup, std::ostream* out) {
  *out << (lookup.data ? "\"" + *lookup.data + "\"" : std::string("no data"))
       << (lookup.accessible ? ", accessible" : ", refused");
}

namespace {

TEST(SecretStoreMemory, ReplacesRemovesAndRefuses) {
  SecretStoreMemory store;
  SecretQuery query{"svc", "etherscan", std::nullopt};
  // An absent item still reads as accessible; only a refused read turns the second member false.
  // Callers can thus tell "nothing stored" from "could not look".
  EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, true}));
  EXPECT_TRUE(store.replace(query, "one", SecretAccessibility::afterFirstUnlock));
  // The accessibility differs from the first write's but is no part of the address, so this
  // overwrites the same item and the query count stays at one.
  EXPECT_TRUE(store.replace(query, "two", SecretAccessibility::whenUnlockedThisDeviceOnly));
  EXPECT_EQ(store.lookup(query), (SecretLookup{"two", true}));
  EXPECT_EQ(store.queries().size(), 1u);

  store.refuseReads(true);
  EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, false}));
  store.refuseReads(false);
  store.refuseWrites(true);
  EXPECT_FALSE(store.replace(query, "three", SecretAccessibility::afterFirstUnlock));
  EXPECT_FALSE(store.remove(query));
  EXPECT_EQ(store.lookup(query), (SecretLookup{"two", true}));
  store.refuseWrites(false);
  EXPECT_TRUE(store.remove(query));
  // The second removal finds nothing and still succeeds: the result tells whether the item is
  // gone, not whether one was deleted.
  EXPECT_TRUE(store.remove(query));
  EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, true}));
}

// What the real store and the fake both do, so that tests on the fake hold for the
// program: a service, an account and a group address one item, exactly. An address the
// store cannot hold as written (a NUL, broken UTF-8) is refused, never cut short onto
// another item.
void expectExactAddresses(SecretStore& store, const std::string& account) {
  const SecretQuery plain{"app.quarvenix.test", account, std::nullopt};
  SecretQuery one = plain;
  one.group = "group.one";
  SecretQuery two = plain;
  two.group = "group.two";
  const SecretLookup none{std::nullopt, true};

  // Only the grouped item exists at this point, so a store that ignored the group would hand out
  // "in-one" for the two lookups that follow.
  ASSERT_TRUE(store.replace(one, "in-one", SecretAccessibility::afterFirstUnlock));
  EXPECT_EQ(store.lookup(plain), none) << "a grouped item is not the account's ungrouped item";
  EXPECT_EQ(store.lookup(two), none);

  ASSERT_TRUE(store.replace(plain, "plain", SecretAccessibility::afterFirstUnlock));
  ASSERT_TRUE(store.replace(two, "in-two", SecretAccessibility::afterFirstUnlock));
  ASSERT_TRUE(store.replace(plain, "plain-2", SecretAccessibility::afterFirstUnlock));
  EXPECT_EQ(store.lookup(plain), (SecretLookup{"plain-2", true}));
  EXPECT_EQ(store.lookup(one), (SecretLookup{"in-one", true})) << "replacing one item changed another group's";
  EXPECT_EQ(store.lookup(two), (SecretLookup{"in-two", true}));

  // The ungrouped item goes first, while both grouped ones still exist. Secret Service searches
  // match any item that carries the given attributes, so a removal by service and account alone
  // would take all three.
  EXPECT_TRUE(store.remove(plain));
  EXPECT_EQ(store.lookup(plain), none);
  EXPECT_EQ(store.lookup(one), (SecretLookup{"in-one", true})) << "a plain remove deleted a group's item";
  EXPECT_TRUE(store.remove(one));
  EXPECT_EQ(store.lookup(two), (SecretLookup{"in-two", true}));
  EXPECT_TRUE(store.remove(two));
  EXPECT_EQ(store.lookup(two), none);

  // This item sits where a shortened address would land: the first entry below, cut at its NUL, is
  // exactly this account.
  ASSERT_TRUE(store.replace(plain, "kept", SecretAccessibility::afterFirstUnlock));
  // The lengths 6 and 19 count the NUL, which a plain literal would end at. The byte 0xff never
  // occurs in UTF-8, and 0xc3 opens a two-byte sequence that is left without its second byte.
  const std::vector<SecretQuery> unstorable = {
      {plain.service, account + std::string("\0other", 6), std::nullopt},
      {plain.service, account + "\xff", std::nullopt},
      {plain.service, account, std::string("group\xc3")},
      {std::string("app.quarvenix.test\0", 19), account, std::nullopt},
  };
  for (const auto& query : unstorable) {
    EXPECT_FALSE(store.replace(query, "other", SecretAccessibility::afterFirstUnlock));
    // The answer is refused, not missing, so a caller does not conclude that such an address is
    // merely empty.
    EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, false}));
    EXPECT_FALSE(store.remove(query));
  }
  EXPECT_EQ(store.lookup(plain), (SecretLookup{"kept", true}));
  EXPECT_TRUE(store.remove(plain));
}

TEST(SecretStoreMemory, AddressesItemsExactlyAsTheRealStoreDoes) {
  SecretStoreMemory store;
  expectExactAddresses(store, "dune");
  EXPECT_TRUE(store.queries().empty());
}

// ---- The real Secret Service ------------------------------------------------------------
//
// The test starts a private D-Bus session with a gnome-keyring daemon and runs itself again
// inside it, so nothing touches the desktop's own keyring. Machines without dbus-run-session
// or gnome-keyring-daemon skip it.

constexpr const char* kChildFlag = "QX_SECRET_SERVICE_CHILD";

// Asks the service directly, past the store, how many items carry this service and account. The
// group is not part of the search, so grouped items count too; call it before any are stored.
// Returns -1 on an error, which cannot pass for an empty result.
int countItems(const SecretQuery& query) {
  // Created without free functions, the table only borrows the query's strings, so the query must
  // outlive the search.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL the service would return a single match, and a duplicate item would
  // go unnoticed.
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) {
    g_error_free(error);
    return -1;
  }
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

void exerciseService() {
  SecretStoreLibsecret store(SecretStoreLibsecret::Collection::session);
  SecretQuery query{"app.quarvenix.test", "etherscan-" + std::to_string(::getpid()), std::nullopt};
  SecretLookup first = store.lookup(query);
  // The skip leaves only this function, but it marks the child's output, where the parent looks
  // for it.
  if (!first.accessible) GTEST_SKIP() << "no secret service could be reached";
  EXPECT_EQ(first, (SecretLookup{std::nullopt, true}));

  ASSERT_TRUE(store.replace(query, "first-key", SecretAccessibility::afterFirstUnlock));
  ASSERT_TRUE(store.replace(query, "second-key", SecretAccessibility::afterFirstUnlock));
  EXPECT_EQ(store.lookup(query), (SecretLookup{"second-key", true}));
  EXPECT_EQ(countItems(query), 1) << "a store must replace the item, not add one";

  // Six bytes with a NUL in front and an invalid UTF-8 byte after it: handled as a C string, the
  // value would come back empty.
  std::string binary("\x00\xff\x01key", 6);
  ASSERT_TRUE(store.replace(query, binary, SecretAccessibility::whenUnlockedThisDeviceOnly));
  EXPECT_EQ(store.lookup(query).data, binary);

  SecretQuery grouped = query;
  grouped.group = "group.one";
  ASSERT_TRUE(store.replace(grouped, "in-group", SecretAccessibility::afterFirstUnlock));
  EXPECT_EQ(store.lookup(grouped).data, "in-group");

  SecretQuery otherService{"app.quarvenix.app", query.account, std::nullopt};
  EXPECT_EQ(store.lookup(otherService), (SecretLookup{std::nullopt, true}));

  EXPECT_TRUE(store.remove(query));
  EXPECT_TRUE(store.remove(grouped));
  EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, true}));
  EXPECT_TRUE(store.remove(query)) << "removing a missing item succeeds";

  expectExactAddresses(store, "groups-" + std::to_string(::getpid()));
}

/// Runs this executable again, filtered to `test`, inside a private D-Bus session after
/// `prepare` (shell text run first, or empty).
test::ChildRun inPrivateSession(const std::string& test, const std::string& prepare) {
  // GLib keeps one-time allocations for the life of the process.
  return test::inPrivateSession(test, prepare, {{kChildFlag, "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
}

/// The child's verdict as this test's: skipped when the child skipped or had no bus.
void expectChildPassed(const test::ChildRun& run) {
  // Looked for before the verdict, since a skipped test also exits with success and would
  // otherwise count as a pass.
  if (run.output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << "the private session has no secret service";
  if (!run.started || run.noBus()) GTEST_SKIP() << "no D-Bus session could be started";
  EXPECT_TRUE(run.passed()) << run.output;
}

TEST(SecretStoreLibsecret, StoresReplacesAndRemovesInARealService) {
  if (std::getenv(kChildFlag) != nullptr) {
    exerciseService();
    return;
  }
  if (!test::onPath("dbus-run-session") || !test::onPath("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  // The name must match this test's own, or the child's filter selects nothing. The daemon reads
  // its password from standard input, so unlocking needs no prompt.
  expectChildPassed(inPrivateSession("SecretStoreLibsecret.StoresReplacesAndRemovesInARealService",
                                     "printf '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "));
}

/// Drops every call that reaches the connection, so the name it owns never answers.
GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  // A filter owns the message it is given: dropping one means releasing it and returning null.
  // Replies must pass, or this connection's own RequestName call would never see its answer.
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

/// Takes the Secret Service's name on the session bus with a connection of its own that
/// never answers, then asks the store: each operation fails, refused, well within D-Bus's
/// own 25 s per call.
void exerciseSilentService() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(address, nullptr) << (error ? error->message : "");
  // A separate connection, because g_bus_get_sync would hand out the one shared by the whole
  // process, and the filter would then sit on the store's traffic as well.
  GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  ASSERT_NE(owner, nullptr) << (error ? error->message : "");
  // Installed before the name is requested, so no call can arrive unfiltered once the name is
  // owned.
  g_dbus_connection_add_filter(owner, dropCalls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(owner, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.secrets", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(reply, nullptr) << (error ? error->message : "");
  guint32 owned = 0;
  g_variant_get(reply, "(u)", &owned);
  g_variant_unref(reply);
  // RequestName answers 1 when the caller has become the name's primary owner; otherwise another
  // service could answer the store's calls.
  ASSERT_EQ(owned, 1u) << "the name is taken already";

  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds limit(500);
  SecretStoreLibsecret store(SecretStoreLibsecret::Collection::session, limit, limit);
  const SecretQuery query{"app.quarvenix.test", "etherscan", std::nullopt};
  // The second round uses the same store, to show that a timeout neither blocks it nor makes later
  // calls slower. Three operations share the 8 s, less than a single default D-Bus timeout.
  for (int round = 0; round < 2; ++round) {
    const auto start = Clock::now();
    EXPECT_EQ(store.lookup(query), (SecretLookup{std::nullopt, false}));
    EXPECT_FALSE(store.replace(query, "explorer-key", SecretAccessibility::afterFirstUnlock));
    EXPECT_FALSE(store.remove(query));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(8)) << "round " << round;
  }
  g_object_unref(owner);
}

TEST(SecretStoreLibsecret, GivesUpOnAServiceThatNeverAnswers) {
  if (std::getenv(kChildFlag) != nullptr) {
    exerciseSilentService();
    return;
  }
  // No keyring daemon is required here, since the test itself plays the service; hence also the
  // empty preparation.
  if (!test::onPath("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
  expectChildPassed(inPrivateSession("SecretStoreLibsecret.GivesUpOnAServiceThatNeverAnswers", ""));
}

}  // namespace
}  // namespace qx
