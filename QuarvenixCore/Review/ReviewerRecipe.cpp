#include "Review/ReviewerRecipe.h"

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

}  // namespace

std::shared_ptr<Reviewer> make(std::shared_ptr<const DataSources> sources, std::shared_ptr<BookReader> book,
                               std::shared_ptr<PriceTape> tape, std::optional<std::filesystem::path> population,
                               std::shared_ptr<ControlBook> controls, std::shared_ptr<const HttpClient> session) {
  return std::make_shared<Reviewer>(
      std::move(sources), std::make_shared<PriceBook>(PriceBook::defaultCacheURL(), session, nullptr),
      std::make_shared<PricePaths>(PricePaths::defaultCacheURL(), session),
      std::make_shared<PlaceInLine>(PlaceInLine::defaultCacheURL()), std::make_shared<PoolBook>(PoolBook::defaultDirectory()),
      std::make_shared<AttemptBook>(AttemptBook::defaultFolder()), std::make_shared<SellerBook>(SellerBook::defaultURL()),
      std::move(book), std::make_shared<TokenInfoBook>(TokenInfoBook::defaultCacheURL(), session),
      std::make_shared<EVMCosts>(EVMCosts::defaultLocation()), std::move(tape), std::move(population),
      std::make_shared<RegimeTape>(RegimeTape::defaultFile()), std::move(controls), nullptr);
}

std::shared_ptr<Reviewer> satellite(const Folders::Environment& environment) {
  EVMSource evm(secretVariable(environment, "ETHERSCAN_API_KEY"));
  SolanaSource solana(secretVariable(environment, "SOLANA_RPC_URL"));
  auto sources = std::make_shared<const DataSources>(std::move(evm), std::move(solana), HyperliquidSource(),
                                                     ImportSource(ImportStore()));
  auto book = std::make_shared<BookReader>(std::make_shared<PoolNow>(*sources));
  return make(sources, std::move(book), nullptr, std::nullopt,
              std::make_shared<ControlBook>(ControlBook::defaultURL(), Clock::system()));
}

}  // namespace qx::ReviewerRecipe
