// The program's setup takes every outside origin from the same "QUARVENIX_*_URL" variables the
// satellites read: its wallet readers, its review object and the advisors' local model go where
// the environment says, and nowhere else.

#include "Model/AppSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Model/Connections.h"
#include "Model/ReviewActor.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"
#include "support/TemporaryFolders.h"

namespace qx::app {
namespace {

using ::qx::test::environmentOf;
using ::qx::test::FixtureReply;
using ::qx::test::FixtureServer;

const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kWallet = "0x1111111111111111111111111111111111111111";

TEST(AppSetup, AnUnsetOrEmptyEnvironmentKeepsEveryBuiltInAddress) {
  ::qx::test::TemporaryFolders home;
  EXPECT_EQ(AppSetup::standard(environmentOf({})).readers.origins, ReviewerRecipe::Origins{});
  std::map<std::string, std::string> empty;
  for (const auto& name : ReviewerRecipe::originVariables()) empty[name] = "";
  EXPECT_EQ(AppSetup::standard(environmentOf(empty)).readers.origins, ReviewerRecipe::Origins{});
  EXPECT_THROW(AppSetup::standard(environmentOf({{"QUARVENIX_LOCAL_MODEL_URL", "127.0.0.1:8000"}})),
               ReviewerRecipe::SettingError);
}

TEST(AppSetup, TheWindowTellsTheClientWhichNamesAreItsOwnServices) {
  ::qx::test::TemporaryFolders home;
  setBuiltInHosts({});
  AppSetup::standard(environmentOf({{"QUARVENIX_DEXSCREENER_URL", "http://typo.invalid"}}));
  // So a built-in service whose name does not resolve counts as the computer being offline,
  // and the address the environment set does not.
  EXPECT_TRUE(isBuiltInHost("api.dexscreener.com"));
  EXPECT_TRUE(isBuiltInHost("ethereum-rpc.publicnode.com"));
  EXPECT_FALSE(isBuiltInHost("typo.invalid"));
  setBuiltInHosts({});
}

TEST(AppSetup, TheWindowsReadersAndReviewGoWhereTheEnvironmentSays) {
  ::qx::test::TemporaryFolders home;
  FixtureServer explorer, market;
  explorer.reply("/v2/api", FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})"));
  market.reply("/tokens/v1/ethereum/" + kToken, FixtureReply::json("[]"));
  FixtureServer elsewhere;  // every other origin: answered here with 404, never the built-in one
  std::map<std::string, std::string> variables;
  for (const auto& name : ReviewerRecipe::originVariables()) variables[name] = elsewhere.baseURL();
  variables["QUARVENIX_EXPLORER_URL"] = explorer.baseURL();
  variables["QUARVENIX_KEYLESS_EXPLORER_URL"] = explorer.baseURL();
  variables["QUARVENIX_DEXSCREENER_URL"] = market.baseURL();
  variables["QUARVENIX_LOCAL_MODEL_URL"] = market.baseURL() + "/v1";

  AppSetup setup = AppSetup::standard(environmentOf(variables));
  EXPECT_EQ(setup.readers.origins, ReviewerRecipe::origins(environmentOf(variables)));
  setup.readers.solanaCache = std::nullopt;

  // The review object the window builds reads the wallets and the token's facts here.
  ASSERT_TRUE(setup.makeReviewer);
  // An explorer key from the environment, as a trader's would be: Ethereum is read with one.
  const auto actor = setup.makeReviewer(Connections{}, {{"ETHERSCAN_API_KEY", "K"}}, std::nullopt, nullptr, nullptr);
  ASSERT_NE(actor, nullptr);
  actor->facts(AssetID::token(Network::ethereum(), kToken), {});
  EXPECT_FALSE(market.requests("/tokens/v1/ethereum/" + kToken).empty()) << "the token's pairs were not read here";

  const auto wallet = Wallet::create(kWallet, "", {Network::ethereum()});
  ASSERT_TRUE(wallet.has_value());
  Reviewer::Request request;
  request.now = 1'767'000'000;
  try {
    actor->review({*wallet}, request, {}, {});
  } catch (const std::exception&) {
    // A wallet without trades may end the run with an error; what counts is where it read.
  }
  bool askedForTheWallet = false;
  for (const auto& asked : explorer.requests("/v2/api")) askedForTheWallet |= asked.param("address") == kWallet;
  EXPECT_TRUE(askedForTheWallet) << "the wallet's history was not read on the explorer the environment names";

  // The advisors ask the local model the environment names unless the trader typed one.
  EXPECT_EQ(Connections{}.localServer({}, setup.readers.origins.localModel).baseURL(), market.baseURL() + "/v1");
  Connections typed;
  typed.localModelURL = "http://127.0.0.1:1234/v1";
  EXPECT_EQ(typed.localServer({}, setup.readers.origins.localModel).baseURL(), "http://127.0.0.1:1234/v1");
}

}  // namespace
}  // namespace qx::app
