#include "Review/ReviewerRecipe.h"

#include <cctype>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/Redaction.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "OpenBook/BookReader.h"
#include "Paths/PricePaths.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/CoinPrices.h"
#include "Prices/CoinTape.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Regimes/RegimeTape.h"
#include "Reports/ControlBook.h"
#include "Review/Reviewer.h"
#include "Sources/EVMCosts.h"
#include "Venues/ImportSource.h"

namespace qx::ReviewerRecipe {

namespace {

/// A variable's value; none when it is unset or empty. A key or node address is a secret:
/// every later log line and problem text has it replaced.
std::optional<std::string> secretVariable(const Folders::Environment& environment, const char* name) {
  auto value = environment(name);
  if (!value || value->empty()) return std::nullopt;
  Redact::addSecret(*value);
  return value;
}

/// The variable of each network's public node: its id in capitals between the prefix and
/// the suffix.
std::string nodeVariable(const std::string& network) {
  std::string name = "QUARVENIX_";
  for (const char c : network) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name + "_NODE_URL";
}

/// The address `variable` sets in place of `origin`: unset or empty keeps the built-in one;
/// anything but an http(s) address is refused, naming the variable and showing no more of
/// the value than its scheme and host (it may carry a key).
void setFrom(const Folders::Environment& environment, const std::string& variable, std::string& origin) {
  const auto value = environment(variable.c_str());
  if (!value || value->empty()) return;
  if (!isHttpURL(*value)) {
    throw SettingError(variable, variable + " must be an http:// or https:// address, not \"" +
                                     Redact::webAddresses(*value) + "\"");
  }
  origin = *value;
}

}  // namespace

std::vector<std::string> originVariables() {
  std::vector<std::string> names = {"QUARVENIX_EXPLORER_URL",     "QUARVENIX_KEYLESS_EXPLORER_URL",
                                    "QUARVENIX_SOLANA_PUBLIC_URL", "QUARVENIX_HYPERLIQUID_URL",
                                    "QUARVENIX_DEXSCREENER_URL",   "QUARVENIX_GECKOTERMINAL_URL",
                                    "QUARVENIX_DUNE_URL",          "QUARVENIX_LOCAL_MODEL_URL"};
  for (const auto& [network, node] : EVMPublicNodes{}.byNetwork) names.push_back(nodeVariable(network));
  return names;
}

Origins origins(const Folders::Environment& environment) {
  Origins out;
  setFrom(environment, "QUARVENIX_EXPLORER_URL", out.explorers.keyed);
  setFrom(environment, "QUARVENIX_KEYLESS_EXPLORER_URL", out.explorers.keyless);
  setFrom(environment, "QUARVENIX_SOLANA_PUBLIC_URL", out.solanaPublic);
  setFrom(environment, "QUARVENIX_HYPERLIQUID_URL", out.hyperliquid);
  setFrom(environment, "QUARVENIX_DEXSCREENER_URL", out.dexScreener);
  setFrom(environment, "QUARVENIX_GECKOTERMINAL_URL", out.geckoTerminal);
  setFrom(environment, "QUARVENIX_DUNE_URL", out.dune);
  setFrom(environment, "QUARVENIX_LOCAL_MODEL_URL", out.localModel);
  for (auto& [network, node] : out.nodes.byNetwork) setFrom(environment, nodeVariable(network), node);
  return out;
}

std::shared_ptr<Reviewer> make(std::shared_ptr<const DataSources> sources, std::shared_ptr<BookReader> book,
                               std::shared_ptr<PriceTape> tape, std::optional<std::filesystem::path> population,
                               std::shared_ptr<ControlBook> controls, std::shared_ptr<const HttpClient> session,
                               const Origins& origins) {
  // The coin prices store beside the book's file, reading the coins' feeds on these nodes.
  const auto pricesFile = PriceBook::defaultCacheURL();
  std::optional<std::filesystem::path> coinFile;
  if (pricesFile) coinFile = pricesFile->parent_path() / std::string(CoinPrices::fileName);
  auto coins = PriceBook::coinsOf(std::make_shared<CoinPrices>(coinFile, session, CoinTape::bundled(), origins.nodes));
  auto prices = std::make_shared<PriceBook>(pricesFile, session, coins, PriceBookOrigins{origins.hyperliquid, origins.dexScreener});
  ReviewerSettings settings;
  settings.session = session;
  settings.nodes = origins.nodes;
  settings.duneBase = origins.dune;
  return std::make_shared<Reviewer>(
      std::move(sources), std::move(prices),
      std::make_shared<PricePaths>(PricePaths::defaultCacheURL(), session,
                                   PricePathsOrigins{origins.geckoTerminal, origins.hyperliquid}),
      std::make_shared<PlaceInLine>(PlaceInLine::defaultCacheURL()), std::make_shared<PoolBook>(PoolBook::defaultDirectory()),
      std::make_shared<AttemptBook>(AttemptBook::defaultFolder()), std::make_shared<SellerBook>(SellerBook::defaultURL()),
      std::move(book), std::make_shared<TokenInfoBook>(TokenInfoBook::defaultCacheURL(), session, origins.dexScreener),
      std::make_shared<EVMCosts>(EVMCosts::defaultLocation()), std::move(tape), std::move(population),
      std::make_shared<RegimeTape>(RegimeTape::defaultFile(), RegimeTape::publicNodes(session, origins.nodes)),
      std::move(controls), nullptr, std::move(settings));
}

std::shared_ptr<Reviewer> satellite(const Folders::Environment& environment) {
  // Every setting is checked before a secret is made known or a store reads its file.
  const Origins read = origins(environment);
  const auto session = HttpClient::shared();
  EVMSource evm(secretVariable(environment, "ETHERSCAN_API_KEY"), session, read.explorers);
  SolanaSource solana(secretVariable(environment, "SOLANA_RPC_URL"), SolanaSource::defaultCacheDirectory(), session,
                      Sleeper::system(), read.solanaPublic);
  auto sources = std::make_shared<const DataSources>(std::move(evm), std::move(solana),
                                                     HyperliquidSource(session, read.hyperliquid),
                                                     ImportSource(ImportStore()));
  auto book = std::make_shared<BookReader>(
      std::make_shared<PoolNow>(*sources, PoolPrices::publicNodes(session, read.nodes)));
  return make(sources, std::move(book), nullptr, std::nullopt,
              std::make_shared<ControlBook>(ControlBook::defaultURL(), Clock::system()), session, read);
}

}  // namespace qx::ReviewerRecipe
