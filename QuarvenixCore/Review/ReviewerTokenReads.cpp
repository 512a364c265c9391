// The review object's quick reads for a decision before a buy: the facts a pre-trade check
// holds against the rules, the live figures of the execution card, and a wallet's
// transaction request.

#include <future>
#include <set>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/Wallet.h"
#include "Market/PlaceInLine.h"
#include "OpenBook/BookAnalysis.h"
#include "OpenBook/BookReader.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Records/BookReport.h"
#include "Review/MadeUpReadings.h"
#include "Review/Reviewer.h"
#include "VaultSolana/RequestReader.h"

namespace qx {

namespace {

constexpr double kHourly = 3'600;

/// Waits for a child read and gives its value, or none when it threw: a quick read never
/// fails as a whole because one of its parts did.
template <typename T>
std::optional<T> settle(std::future<T>& child) {
  try {
    return child.get();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> poolAddresses(const std::optional<TokenInfo>& info) {
  std::vector<std::string> addresses;
  if (!info) return addresses;
  for (const auto& pool : info->pools) addresses.push_back(pool.address);
  return addresses;
}

}  // namespace

TokenFacts Reviewer::facts(const AssetID& asset, const PreTrade::Needs& needs) {
  const Date now = settings_.clock->now();
  const Date weekAgo = now - kSecondsPerWeek;

  // The current price is read beside the token information and the week-ago work.
  auto current = std::async(std::launch::async, [this, asset] { return price(asset); });
  auto information = std::async(std::launch::async, [this, asset]() -> std::optional<TokenInfo> {
    auto infos = tokens_->info({asset});
    const auto found = infos.find(asset);
    if (found == infos.end()) return std::nullopt;
    return std::move(found->second);
  });

  const std::optional<TokenInfo> info = settle(information).value_or(std::nullopt);

  if (needs.weekAgo) {
    try {
      prices_->load({{asset, weekAgo}}, kHourly);
    } catch (const std::exception&) {
      // The pool pricing and the cached price below may still answer.
    }
    const auto unknown = prices_->unknown({PriceWant{asset, weekAgo, std::nullopt, std::nullopt, false}}, kHourly);
    if (!unknown.empty()) {
      const PoolPrices::PoolLists pools{{asset, info ? info->pools : std::vector<TokenInfo::Pool>{}}};
      const auto priced = poolPrices_->prices(unknown, pools, {}, PoolPrices::checkBudget);
      prices_->add(priced.found, priced.missed, kHourly);
    }
  }

  const PriceSnapshot snapshot = prices_->snapshot();

  TokenFacts facts;
  facts.asset = asset;
  if (asset.isNative()) {
    facts.symbol = asset.network.nativeSymbol();
  } else if (info) {
    facts.symbol = info->symbol;
  }

  facts.price = settle(current).value_or(std::nullopt);

  if (needs.lineLimit && !asset.isNative() && !asset.isStable()) {
    facts.line = PlaceInLine::live(asset, *needs.lineLimit, poolAddresses(info), *sources_);
  }

  if (!asset.isStable() && info) facts.firstTraded = info->firstTraded;
  facts.weekAgo = snapshot.price(asset, weekAgo, kHourly);
  if (facts.price && info && info->supply) facts.marketCap = *facts.price * *info->supply;
  return facts;
}

std::optional<GateRequest> Reviewer::read(std::string_view request) {
  return RequestReader::read(request, sources_->solana, PoolPrices::publicNodes(settings_.session, settings_.nodes),
                             [this](const AssetID& asset) { return price(asset); }, requestBudget);
}

Reviewer::CardReads Reviewer::cardReads(const AssetID& asset, double usd, std::optional<double> price,
                                        const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets,
                                        Date now) {
  // The sample trader's card reads its made-up book; nothing is read for the planned buy.
  if (const auto* sample = dynamic_cast<const MadeUpReadings*>(sources_->standIn.get())) {
    const BookReader::Read book = sample->madeUpBook(trips, now);
    CardReads reads;
    reads.betsNow = BookAnalysis::make(trips, book.series, book.recent, book.holders, now).effectiveBets;
    return reads;
  }
  std::optional<TokenInfo> info;
  try {
    auto infos = tokens_->info({asset});
    if (const auto found = infos.find(asset); found != infos.end()) info = std::move(found->second);
  } catch (const std::exception&) {
    // Without information the exit read gets no pools.
  }
  const std::vector<TokenInfo::Pool> pools = info ? info->pools : std::vector<TokenInfo::Pool>{};

  BookReader::Texts own;
  for (const auto& wallet : wallets) own.insert(wallet.address);

  auto bets = std::async(std::launch::async, [this, asset, usd, &trips, &own, now] {
    return book_->bets(asset, usd, trips, *prices_, tape_.get(), sources_->solana, own, now);
  });
  auto exit = std::async(std::launch::async,
                         [this, asset, usd, price, &pools] { return book_->exitImpact(asset, usd, price, pools); });

  CardReads reads;
  if (const auto both = settle(bets)) {
    reads.betsNow = both->first;
    reads.betsAfter = both->second;
  }
  reads.exitImpact = settle(exit).value_or(std::nullopt);
  return reads;
}

}  // namespace qx
