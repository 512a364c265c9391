// The satellites' review object takes every outside origin from its environment: unset or
// empty keeps the built-in address, an http(s) address replaces it, anything else is refused
// before anything is built.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"
#include "support/TemporaryFolders.h"

namespace {
namespace reviewer_recipe_tests {

using namespace qx;
using ::qx::test::environmentOf;
using ::qx::test::TemporaryFolders;

// The first two checks cover an environment with nothing set and one where each listed variable is
// an empty string; both must equal a default Origins. After that nine variables are set in one go,
// each with its own port, so a value that lands in the wrong field shows up when the whole struct
// is compared.
TEST(ReviewerRecipe, OriginsUnsetOrEmptyKeepTheBuiltInAddressesAndSetOnesReplaceThem) {
  EXPECT_EQ(ReviewerRecipe::origins(environmentOf({})), ReviewerRecipe::Origins{});
  std::map<std::string, std::string> empty;
  // The names come from originVariables(), so a variable added to that list is covered here
  // without an edit.
  for (const auto& name : ReviewerRecipe::originVariables()) empty[name] = "";
  EXPECT_EQ(ReviewerRecipe::origins(environmentOf(empty)), ReviewerRecipe::Origins{});

  // Every variable moves its own origin and no other.
  const ReviewerRecipe::Origins read = ReviewerRecipe::origins(environmentOf({
      {"QUARVENIX_EXPLORER_URL", "http://127.0.0.1:1"},
      {"QUARVENIX_KEYLESS_EXPLORER_URL", "http://127.0.0.1:2"},
      {"QUARVENIX_SOLANA_PUBLIC_URL", "http://127.0.0.1:3/"},
      {"QUARVENIX_HYPERLIQUID_URL", "http://127.0.0.1:4/info"},
      {"QUARVENIX_DEXSCREENER_URL", "https://127.0.0.1:5"},
      {"QUARVENIX_GECKOTERMINAL_URL", "http://127.0.0.1:6"},
      {"QUARVENIX_DUNE_URL", "http://127.0.0.1:7/api/v1/"},
      {"QUARVENIX_BASE_NODE_URL", "http://127.0.0.1:8"},
      {"QUARVENIX_LOCAL_MODEL_URL", "http://127.0.0.1:9/v1"},
  }));
  // Starts as the built-in set, so a field not assigned below must still hold its default in what
  // was read. Addresses are expected exactly as given: the trailing slash on port 3 and the path
  // on port 7 both stay.
  ReviewerRecipe::Origins expected;
  expected.explorers = {"http://127.0.0.1:1", "http://127.0.0.1:2"};
  expected.solanaPublic = "http://127.0.0.1:3/";
  expected.hyperliquid = "http://127.0.0.1:4/info";
  expected.dexScreener = "https://127.0.0.1:5";
  expected.geckoTerminal = "http://127.0.0.1:6";
  expected.dune = "http://127.0.0.1:7/api/v1/";
  // Replaces one entry of the node map; the other networks keep their built-in nodes, and the
  // comparison covers them too.
  expected.nodes.byNetwork["base"] = "http://127.0.0.1:8";
  expected.localModel = "http://127.0.0.1:9/v1";
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read.nodes.byNetwork.at("ethereum"), ReviewerRecipe::Origins{}.nodes.byNetwork.at("ethereum"));

  // Each network of the public nodes has its variable.
  const auto names = ReviewerRecipe::originVariables();
  // Walks the node table itself, so a network added there without a variable fails here. For
  // example, "base" must be listed as QUARVENIX_BASE_NODE_URL.
  for (const auto& [network, node] : EVMPublicNodes{}.byNetwork) {
    std::string upper;
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    for (char c : network) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(std::find(names.begin(), names.end(), "QUARVENIX_" + upper + "_NODE_URL"), names.end()) << network;
  }
}

TEST(ReviewerRecipe, AnOriginThatIsNoWebAddressIsRefusedNamingItsVariable) {
  // Each value breaks the rule in its own way: another scheme, no scheme, a scheme with no host, a
  // file address, and a good address behind a leading space, which must not be trimmed into an
  // accepted one.
  for (const std::string bad : {"ftp://127.0.0.1/", "127.0.0.1:8080", "http://", "file:///etc/passwd", " http://x.test"}) {
    for (const std::string variable : {"QUARVENIX_DEXSCREENER_URL", "QUARVENIX_ETHEREUM_NODE_URL"}) {
      try {
        ReviewerRecipe::origins(environmentOf({{variable, bad}}));
        // Reached only when origins() returned. The failure is recorded without leaving the loop,
        // so all ten pairs of variable and value are tried.
        ADD_FAILURE() << variable << "=" << bad << " was taken";
      } catch (const ReviewerRecipe::SettingError& error) {
        EXPECT_EQ(error.variable(), variable);
        EXPECT_NE(std::string(error.what()).find(variable), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("http"), std::string::npos) << error.what();
      }
    }
  }
  // The refusal shows the address no further than its host: a key in it stays out.
  try {
    // The scheme is what gets this address refused; its path carries the key that the message must
    // leave out.
    ReviewerRecipe::origins(environmentOf({{"QUARVENIX_DUNE_URL", "wss://node.test/v1/secretkey0123456789"}}));
    ADD_FAILURE() << "a web socket address was taken";
  } catch (const ReviewerRecipe::SettingError& error) {
    EXPECT_EQ(std::string(error.what()).find("secretkey0123456789"), std::string::npos) << error.what();
  }
  // The satellite's review object is not built over a refused setting.
  TemporaryFolders folders;
  EXPECT_THROW(ReviewerRecipe::satellite(environmentOf({{"QUARVENIX_HYPERLIQUID_URL", "hyperliquid"}})),
               ReviewerRecipe::SettingError);
}

// Compares the list in both directions. Each service's host must occur exactly once, and the equal
// sizes then leave no room for an extra host. Two services sharing a host would fail as well.
TEST(ReviewerRecipe, TheBuiltInHostsAreThoseOfEveryBuiltInServiceAndTheSatellitesNameThem) {
  const ReviewerRecipe::Origins builtIn;
  std::vector<std::string> origins = {builtIn.explorers.keyed, builtIn.explorers.keyless, builtIn.solanaPublic,
                                      builtIn.hyperliquid,     builtIn.dexScreener,       builtIn.geckoTerminal,
                                      builtIn.dune};
  for (const auto& [network, node] : builtIn.nodes.byNetwork) origins.push_back(node);
  const auto hosts = ReviewerRecipe::builtInHosts();
  for (const auto& origin : origins) {
    const auto parts = httpHostAndPath(origin);
    // Fatal on purpose, since the next line dereferences parts.
    ASSERT_TRUE(parts) << origin;
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), parts->first), 1) << origin;
  }
  EXPECT_EQ(hosts.size(), origins.size());  // every service has a host of its own
  // The local model server is on this computer: a failure to reach it says nothing of the world.
  EXPECT_EQ(std::count(hosts.begin(), hosts.end(), httpHostAndPath(builtIn.localModel)->first), 0);

  TemporaryFolders folders;
  // The host list is shared by the whole process. Emptying it first proves that satellite() fills
  // it, and emptying it again at the end keeps it from reaching later tests.
  setBuiltInHosts({});
  // The returned object is dropped at once, yet the list must stay set. It must hold the built-in
  // host even though this environment replaces that origin, and must not hold the replacement.
  ReviewerRecipe::satellite(environmentOf({{"QUARVENIX_HYPERLIQUID_URL", "http://typo.invalid/info"}}));
  EXPECT_TRUE(isBuiltInHost("api.hyperliquid.xyz"));
  EXPECT_FALSE(isBuiltInHost("typo.invalid"));
  setBuiltInHosts({});
}

TEST(ReviewerRecipe, TheSatellitesReviewObjectReadsTheTokenWhereItsEnvironmentSays) {
  TemporaryFolders folders;
  ::qx::test::FixtureServer market;
  const std::string token = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
  // An empty array is enough: the test checks that the request arrived and ignores what facts()
  // returns.
  market.reply("/tokens/v1/ethereum/" + token, ::qx::test::FixtureReply::json("[]"));
  ::qx::test::FixtureServer refusing;  // every other origin: 404 here, never the built-in one
  std::map<std::string, std::string> variables;
  for (const auto& name : ReviewerRecipe::originVariables()) variables[name] = refusing.baseURL();
  // Has to follow the loop, which pointed this variable at the refusing server too.
  variables["QUARVENIX_DEXSCREENER_URL"] = market.baseURL();
  const auto reviewer = ReviewerRecipe::satellite(environmentOf(variables));
  ASSERT_NE(reviewer, nullptr);
  reviewer->facts(AssetID::token(Network::ethereum(), token), {});
  EXPECT_FALSE(market.requests("/tokens/v1/ethereum/" + token).empty()) << "the token's pairs were not read here";
}

}  // namespace reviewer_recipe_tests
}  // namespace
