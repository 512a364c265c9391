#include "Foundation/Redaction.h"
#include "Model/Connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Foundation/Network.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {

using ::qx::test::FakeSleeper;
using ::qx::test::FixtureReply;
using ::qx::test::FixtureRequest;
using ::qx::test::FixtureServer;
using ::qx::test::TempDir;

constexpr const char* kService = "app.quarvenix.test";

class ConnectionsTest : public ::testing::Test {
 protected:
  SecretQuery at(const std::string& account) const { return {kService, account, std::nullopt}; }
  std::optional<std::string> item(const std::string& account) const {
    auto found = store.item(at(account));
    if (!found) return std::nullopt;
    return found->bytes;
  }

  SecretStoreMemory store;
  Keychain keychain{store, kService};
  TempDir dir;
  Defaults defaults{dir / "config"};
  SavedState saved{defaults};
  SystemLogMemory system;
  ProblemLog problems{dir / "problems.json", system};
};

TEST_F(ConnectionsTest, LoadGivesTheStoredTextsAsTheyAre) {
  ASSERT_TRUE(store.replace(at("etherscan"), "  KEY-1 \n", SecretAccessibility::afterFirstUnlock));
  ASSERT_TRUE(store.replace(at("local-model"), "\xff\xfe", SecretAccessibility::afterFirstUnlock));  // not UTF-8
  ASSERT_TRUE(store.replace(at("dune"), "dune-key", SecretAccessibility::afterFirstUnlock));
  defaults.set("localModelURL", std::string(" http://127.0.0.1:9000/v1 "));

  Connections loaded = Connections::load(keychain, saved);
  EXPECT_EQ(loaded, (Connections{"  KEY-1 \n", "", " http://127.0.0.1:9000/v1 ", "", "dune-key"}));

  // A refused keyring gives empty fields; the setting still reads.
  store.refuseReads(true);
  EXPECT_EQ(Connections::load(keychain, saved), (Connections{"", "", " http://127.0.0.1:9000/v1 ", "", ""}));
}

TEST_F(ConnectionsTest, SaveTrimsEveryFieldAndAnEmptyFieldRemovesItsItem) {
  ASSERT_TRUE(store.replace(at("local-model"), "old-local-key", SecretAccessibility::afterFirstUnlock));
  Connections typed{" KEY-1\t", "\nhttps://node.example/abc123\n", " http://127.0.0.1:9000/v1 ", "  ", " dune-key "};
  EXPECT_TRUE(typed.save(keychain, saved, &problems, 1000));

  EXPECT_EQ(item("etherscan"), "KEY-1");
  EXPECT_EQ(item("solana-rpc"), "https://node.example/abc123");
  EXPECT_EQ(item("local-model"), std::nullopt);
  EXPECT_EQ(item("dune"), "dune-key");
  EXPECT_EQ(defaults.text("localModelURL"), "http://127.0.0.1:9000/v1");
  EXPECT_TRUE(problems.entries().empty());

  // After a restart the fields show what was stored.
  Defaults reopened(dir / "config");
  SavedState reopenedState(reopened);
  EXPECT_EQ(Connections::load(keychain, reopenedState),
            (Connections{"KEY-1", "https://node.example/abc123", "http://127.0.0.1:9000/v1", "", "dune-key"}));

  // An empty address is stored as the empty text, not removed.
  Connections cleared;
  EXPECT_TRUE(cleared.save(keychain, saved, &problems, 1000));
  EXPECT_EQ(defaults.text("localModelURL"), "");
  EXPECT_TRUE(store.queries().empty());
}

TEST_F(ConnectionsTest, AFailedKeyringWriteIsReportedWithoutTheValueAndStoredNowhereElse) {
  ASSERT_TRUE(store.replace(at("etherscan"), "previous-explorer-key", SecretAccessibility::afterFirstUnlock));
  store.refuseWrites(true);
  const std::string explorerKey = "NEWEXPLORERKEY0123456789ABCDEFGH";
  const std::string node = "https://node.example/v2/NODEKEY0123456789ABCDEFGH";
  Connections typed{explorerKey, node, "http://127.0.0.1:9000/v1", "", "DUNEKEY0123456789ABCDEFGHIJ"};

  EXPECT_FALSE(typed.save(keychain, saved, &problems, 1000));

  EXPECT_EQ(item("etherscan"), "previous-explorer-key");
  EXPECT_EQ(item("solana-rpc"), std::nullopt);
  auto entries = problems.entries();
  ASSERT_EQ(entries.size(), 4U) << "one problem per refused account, the empty one's removal included";
  const std::vector<std::string> accounts = {"etherscan", "solana-rpc", "local-model", "dune"};
  for (std::size_t index = 0; index < entries.size(); ++index) {
    EXPECT_EQ(entries[index].area, "settings");
    EXPECT_NE(entries[index].message.find("\"" + accounts[index] + "\""), std::string::npos) << entries[index].message;
    for (const auto& secret : {explorerKey, node, std::string("NODEKEY"), std::string("DUNEKEY")}) {
      EXPECT_EQ(entries[index].message.find(secret), std::string::npos);
    }
  }
  // The settings file holds the address and nothing of the refused secrets.
  EXPECT_EQ(defaults.text("localModelURL"), "http://127.0.0.1:9000/v1");
  std::string file = ::qx::test::fileText(dir / "config" / "settings.json");
  ASSERT_FALSE(file.empty());
  for (const auto& secret : {std::string("EXPLORERKEY"), std::string("NODEKEY"), std::string("DUNEKEY")}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  }
  // Without a problem log the outcome still says so.
  EXPECT_FALSE(typed.save(keychain, saved, nullptr, 1000));
}

TEST(ConnectionsValueTests, SameSourcesLooksOnlyAtTheTrimmedExplorerKeyAndNode) {
  const Connections base{"KEY", "https://node.example/k", "http://127.0.0.1:8000/v1", "local", "dune"};
  struct Case {
    const char* what;
    std::function<void(Connections&)> change;
    bool sameSources;
  };
  const std::vector<Case> cases = {
      {"local model address", [](Connections& c) { c.localModelURL = "http://10.0.0.2:1/v1"; }, true},
      {"local model key", [](Connections& c) { c.localModelKey = "other"; }, true},
      {"dune key", [](Connections& c) { c.duneKey = ""; }, true},
      {"blanks around the explorer key", [](Connections& c) { c.etherscanKey = " KEY\n"; }, true},
      {"blanks around the node", [](Connections& c) { c.solanaRPC = "\thttps://node.example/k "; }, true},
      {"another explorer key", [](Connections& c) { c.etherscanKey = "KEY2"; }, false},
      {"no explorer key", [](Connections& c) { c.etherscanKey = ""; }, false},
      {"another node", [](Connections& c) { c.solanaRPC = "https://node.example/j"; }, false},
  };
  for (const auto& testCase : cases) {
    Connections changed = base;
    testCase.change(changed);
    EXPECT_EQ(changed.sameSources(base), testCase.sameSources) << testCase.what;
    EXPECT_EQ(base.sameSources(changed), testCase.sameSources) << testCase.what;
    EXPECT_NE(changed, base) << testCase.what << ": values compare as typed";
  }
}

TEST(ConnectionsValueTests, TypedFieldsWinAndEmptyOnesFallBackToTheEnvironment) {
  struct Case {
    Connections typed;
    Connections::Environment env;
    std::optional<std::string> explorerKey;
    std::optional<std::string> node;  // none: the public endpoint
    std::optional<std::string> dune;
  };
  const std::string publicNode = "http://127.0.0.1:1/public";
  const std::vector<Case> cases = {
      {{}, {}, std::nullopt, std::nullopt, std::nullopt},
      {{},
       {{"ETHERSCAN_API_KEY", " ENV-KEY "}, {"SOLANA_RPC_URL", "https://env.node/k"}, {"DUNE_API_KEY", " ENV-DUNE "}},
       " ENV-KEY ",
       "https://env.node/k",
       " ENV-DUNE "},
      {{" \t", "\n", "", "", " "},
       {{"ETHERSCAN_API_KEY", "ENV-KEY"}, {"SOLANA_RPC_URL", "https://env.node/k"}, {"DUNE_API_KEY", "ENV-DUNE"}},
       "ENV-KEY",
       "https://env.node/k",
       "ENV-DUNE"},
      {{" TYPED-KEY ", " https://typed.node/k\n", "", "", " TYPED-DUNE "},
       {{"ETHERSCAN_API_KEY", "ENV-KEY"}, {"SOLANA_RPC_URL", "https://env.node/k"}, {"DUNE_API_KEY", "ENV-DUNE"}},
       "TYPED-KEY",
       "https://typed.node/k",
       "TYPED-DUNE"},
      // Set but empty: no key and no node for the readers, an empty Dune key.
      {{}, {{"ETHERSCAN_API_KEY", ""}, {"SOLANA_RPC_URL", ""}, {"DUNE_API_KEY", ""}}, std::nullopt, std::nullopt, ""},
      // A node that is no web address reads through the public endpoint. The typed value becomes
      // a known secret of the whole test process, so it is one no other test's text contains.
      {{"", "typed-node.invalid", "", "", ""}, {}, std::nullopt, std::nullopt, std::nullopt},
  };
  FakeSleeper sleeper;
  ReaderSettings readers;
  readers.origins.solanaPublic = publicNode;
  readers.solanaCache = std::nullopt;
  readers.sleeper = &sleeper;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const auto& testCase = cases[index];
    auto sources = testCase.typed.sources(testCase.env, readers);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->evm.etherscanKey(), testCase.explorerKey) << "case " << index;
    EXPECT_EQ(sources->solana.isPublic(), !testCase.node) << "case " << index;
    EXPECT_EQ(sources->solana.rpcURL(), testCase.node.value_or(publicNode)) << "case " << index;
    EXPECT_EQ(sources->standIn, nullptr);
    EXPECT_EQ(testCase.typed.dune(testCase.env), testCase.dune) << "case " << index;
  }
}

TEST(ConnectionsValueTests, APreviewOfTypedValuesMakesNoSecretKnown) {
  Connections draft;
  draft.etherscanKey = "PREVIEWKEY5521";
  const auto previewed = draft.preview({});
  EXPECT_TRUE(previewed->evm.status(Network::base()).available);  // the preview reads as the key would
  EXPECT_EQ(Redact::text("seen PREVIEWKEY5521"), "seen PREVIEWKEY5521");
  draft.sources({});
  EXPECT_EQ(Redact::text("seen PREVIEWKEY5521").find("PREVIEWKEY5521"), std::string::npos);
}

TEST(ConnectionsValueTests, TheLocalServerTakesTheTypedAddressAndKeyOrTheirFallbacks) {
  TempDir home;
  ::qx::test::writeFileText(home / ".omlx" / "settings.json", R"({"auth":{"api_key":"file-key"}})");
  TempDir emptyHome;
  const Connections::Environment withFile = {{"HOME", home.path().string()}};
  const Connections::Environment withoutFile = {{"HOME", emptyHome.path().string()}};
  const std::string standard = LocalModelServer::defaultURL();
  struct Case {
    Connections typed;
    Connections::Environment env;
    std::string url;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {{}, withoutFile, standard, std::nullopt},
      {{"", "", " http://10.0.0.2:1234/v1\n", " typed-key ", ""}, withFile, "http://10.0.0.2:1234/v1", "typed-key"},
      {{"", "", "not an address", "", ""}, withFile, standard, "file-key"},
      {{"", "", "127.0.0.1:8000/v1", "", ""}, withFile, standard, "file-key"},
      {{"", "", "", " ", ""}, {{"HOME", home.path().string()}, {"OMLX_API_KEY", "env-key"}}, standard, "env-key"},
      {{"", "", "", "", ""}, {{"HOME", home.path().string()}, {"OMLX_API_KEY", ""}}, standard, "file-key"},
      // The published key stays on this computer: another host gets only a typed key.
      {{"", "", "http://10.0.0.2:1234/v1", "", ""}, {{"HOME", home.path().string()}, {"OMLX_API_KEY", "env-key"}},
       "http://10.0.0.2:1234/v1", std::nullopt},
      {{"", "", "https://models.example/v1", "", ""}, withFile, "https://models.example/v1", std::nullopt},
      {{"", "", "http://localhost:9000/v1", "", ""}, withFile, "http://localhost:9000/v1", "file-key"},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const auto& testCase = cases[index];
    LocalModelServer server = testCase.typed.localServer(testCase.env);
    EXPECT_EQ(server.baseURL(), testCase.url) << "case " << index;
    EXPECT_EQ(server.apiKey(), testCase.key) << "case " << index;
  }

  // A published key that is empty leaves the server without one.
  ::qx::test::writeFileText(emptyHome / ".omlx" / "settings.json", R"({"auth":{"api_key":""}})");
  EXPECT_EQ(Connections{}.localServer(withoutFile).apiKey(), std::nullopt);
}

TEST(ConnectionsValueTests, ALocalServerAddressWithCredentialsIsKeptOutOfProblemTexts) {
  const Connections::Environment env = {{"HOME", "/nonexistent"}};
  // A server's reply may quote the password alone, away from its address.
  const std::vector<std::pair<std::string, std::string>> secret = {
      {"http://trader:Pa55wordA@10.0.0.2:1234/v1", "Pa55wordA"},
      {"http://trader:/Pa55wordB@10.0.0.2/v1", "Pa55wordB"},  // a "/" in the password ends the host early
      {"http://10.0.0.2:1234/v1?key=Pa55wordC", "Pa55wordC"},
  };
  for (const auto& [url, password] : secret) {
    Connections typed;
    typed.localModelURL = url;
    ASSERT_EQ(typed.localServer(env).baseURL(), url);
    EXPECT_EQ(Redact::text("seen " + url).find(password), std::string::npos) << url;
    EXPECT_EQ(Redact::text("bad login for " + password).find(password), std::string::npos) << url;
  }
}

TEST(ConnectionsValueTests, TheEnvironmentIsTheProcessEnvironmentReadOnce) {
  std::vector<const Connections::Environment*> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &Connections::environment(); });
  for (auto& thread : threads) thread.join();
  for (const auto* env : seen) EXPECT_EQ(env, seen.front());

  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  auto found = seen.front()->find("PATH");
  ASSERT_NE(found, seen.front()->end());
  EXPECT_EQ(found->second, path);
}

// ---- Failure texts of the readers `sources` builds ------------------------------------------

/// A key no earlier case made known, so each case shows its own key being hidden.
std::string freshKey(std::string_view prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + std::to_string(100000 + counter++) + "ZQXJWVKPRSTBNMHG7F3D";
}

struct ReadFailure {
  const char* name;
  /// The reply to a request, given the key the request carried; none: the port is closed.
  std::function<FixtureReply(const FixtureRequest&, const std::string& key, const std::string& url)> reply;
  /// The reply repeats the key back, so the reader's text would hold it unless it is known.
  bool echoes = false;
};

FixtureReply html(int status, std::string body) {
  FixtureReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = "text/html; charset=utf-8";
  return reply;
}

/// The request as the server saw it, written back as a web address.
std::string echoedURL(const std::string& origin, const FixtureRequest& request) {
  std::string url = origin + request.path;
  char separator = '?';
  for (const auto& [name, value] : request.query) {
    url += separator + name + "=" + value;
    separator = '&';
  }
  return url;
}

std::string failureText(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception& error) {
    return error.what();
  }
  ADD_FAILURE() << "the read succeeded";
  return {};
}

/// A port nothing listens on.
std::string closedOrigin() {
  int port = 0;
  {
    FixtureServer temporary;
    port = temporary.port();
  }
  return "http://127.0.0.1:" + std::to_string(port);
}

TEST(ConnectionsFailureTextTests, ExplorerFailuresShowNoKeyTypedOrFromTheEnvironment) {
  const std::vector<ReadFailure> failures = {
      {"refused key 401",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})", 401);
       }},
      {"forbidden 403", [](const FixtureRequest&, const std::string&, const std::string&) {
         return html(403, "<html><head><title>403 Forbidden</title></head><body>Forbidden</body></html>");
       }},
      {"rate limit 429 to the end",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"j({"status":"0","message":"NOTOK","result":"Max calls per sec rate limit reached (3/sec)"})j",
                                   429);
       }},
      {"server error 500", [](const FixtureRequest&, const std::string&, const std::string&) {
         return html(500, "<html><body>Internal Server Error</body></html>");
       }},
      {"error that echoes the request",
       [](const FixtureRequest& request, const std::string& key, const std::string& origin) {
         nlohmann::json body = {{"status", "0"},
                                {"message", "NOTOK"},
                                {"result", "Invalid API Key (#err2)|" + key + " for " + echoedURL(origin, request)}};
         return FixtureReply::json(body.dump());
       },
       true},
      {"malformed JSON",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"({"status":"1","message":"OK","result":[{"hash":)");
       }},
      {"connection refused", nullptr},
  };
  const std::string wallet = "0x52908400098527886e0f7030069857d2e4169ee7";

  for (bool fromEnvironment : {false, true}) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(failure.name) + (fromEnvironment ? ", key from the environment" : ", typed key"));
      const std::string key = freshKey(fromEnvironment ? "ENVX" : "TYPX");
      FixtureServer server;
      std::string origin = failure.reply ? server.baseURL() : closedOrigin();
      if (failure.reply) {
        server.handle("/v2/api", [&failure, key, origin](const FixtureRequest& request) {
          return failure.reply(request, key, origin);
        });
      }
      Connections typed;
      Connections::Environment env;
      if (fromEnvironment) {
        env["ETHERSCAN_API_KEY"] = key;
      } else {
        typed.etherscanKey = "  " + key + "\n";
      }
      FakeSleeper sleeper;
      ReaderSettings readers;
      readers.session = HttpClient::make();
      readers.origins.explorers = EVMExplorerOrigins{origin, origin};
      readers.solanaCache = std::nullopt;
      readers.sleeper = &sleeper;
      auto sources = typed.sources(env, readers);
      ASSERT_EQ(sources->evm.etherscanKey(), key);

      const std::string raw = failureText([&] { sources->evm.newest(wallet, Network::ethereum()); });
      ASSERT_FALSE(raw.empty());
      if (failure.reply) { EXPECT_FALSE(server.requests("/v2/api").empty()); }

      const std::string shown = withoutSecrets(raw);
      // The echoed key reached the failure text and stands there hidden.
      if (failure.echoes) { EXPECT_NE(shown.find("[key]"), std::string::npos) << shown; }
      EXPECT_EQ(shown.find(key), std::string::npos) << shown;
      EXPECT_EQ(shown.find("apikey="), std::string::npos) << shown;
      EXPECT_EQ(shown.find("/v2/api"), std::string::npos) << shown;
    }
  }
}

TEST(ConnectionsFailureTextTests, NodeFailuresShowNoKeyAndNoWholeNodeAddress) {
  const std::vector<ReadFailure> failures = {
      {"unauthorized 401",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"({"jsonrpc":"2.0","error":{"code":-32401,"message":"Unauthorized"},"id":1})", 401);
       }},
      {"forbidden 403", [](const FixtureRequest&, const std::string&, const std::string&) {
         return html(403, "<html><body>Forbidden</body></html>");
       }},
      {"rate limit 429 to the end",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"({"jsonrpc":"2.0","error":{"code":429,"message":"Too many requests"},"id":1})", 429);
       }},
      {"server error 500",
       [](const FixtureRequest&, const std::string&, const std::string&) { return html(500, "Internal Server Error"); }},
      {"error that echoes the request",
       [](const FixtureRequest& request, const std::string& key, const std::string& origin) {
         nlohmann::json body = {{"jsonrpc", "2.0"},
                                {"id", 1},
                                {"error",
                                 {{"code", -32600},
                                  {"message", "invalid api key " + key + " at " + echoedURL(origin, request) +
                                                  " for request " + request.body}}}};
         return FixtureReply::json(body.dump());
       },
       true},
      {"malformed JSON",
       [](const FixtureRequest&, const std::string&, const std::string&) {
         return FixtureReply::json(R"({"jsonrpc":"2.0","result":{"value":)");
       }},
      {"connection refused", nullptr},
  };
  const std::string wallet = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

  for (bool fromEnvironment : {false, true}) {
    for (bool inQuery : {false, true}) {
      for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.name) + (inQuery ? ", key in the query" : ", key in the path") +
                     (fromEnvironment ? ", node from the environment" : ", typed node"));
        const std::string key = freshKey(fromEnvironment ? "ENVN" : "TYPN");
        FixtureServer server;
        std::string origin = failure.reply ? server.baseURL() : closedOrigin();
        const std::string path = inQuery ? "/rpc" : "/rpc/" + key;
        const std::string node = origin + (inQuery ? "/rpc?api-key=" + key : path);
        if (failure.reply) {
          server.handle(path, [&failure, key, origin](const FixtureRequest& request) {
            return failure.reply(request, key, origin);
          });
        }
        Connections typed;
        Connections::Environment env;
        if (fromEnvironment) {
          env["SOLANA_RPC_URL"] = node;
        } else {
          typed.solanaRPC = " " + node + "\n";
        }
        FakeSleeper sleeper;
        ReaderSettings readers;
        readers.session = HttpClient::make();
        readers.solanaCache = std::nullopt;
        readers.sleeper = &sleeper;
        auto sources = typed.sources(env, readers);
        ASSERT_EQ(sources->solana.rpcURL(), node);

        const std::string raw = failureText([&] { sources->solana.balance(wallet); });
        ASSERT_FALSE(raw.empty());
        if (failure.reply) { EXPECT_FALSE(server.requests(path).empty()); }

        const std::string shown = withoutSecrets(raw);
        if (failure.echoes) { EXPECT_NE(shown.find("[key]"), std::string::npos) << shown; }
        EXPECT_EQ(shown.find(key), std::string::npos) << shown;
        EXPECT_EQ(shown.find(node), std::string::npos) << shown;
        EXPECT_EQ(shown.find("/rpc"), std::string::npos) << shown;
      }
    }
  }
}

}  // namespace
}  // namespace qx::app
