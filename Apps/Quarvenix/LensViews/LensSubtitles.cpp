// The one-line summary of each lens: where its slice leaks money, or a short fixed text.

#include <algorithm>
#include <cstdio>

#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Ledger/SplitReport.h"
#include "LensViews/LensTexts.h"
#include "Market/KnownSellers.h"
#include "Model/Slices.h"
#include "Records/AttemptReport.h"
#include "Records/Rotation.h"
#include "Records/SourceReport.h"
#include "Reports/EVReport.h"
#include "Standings/StateReport.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {

std::string subtitleUSD(double amount) { return Display::usd(amount, true); }

/// Two pieces with one space between them; not looked up.
std::string subtitleJoined(const std::string& label, const std::string& amount) { return label + " " + amount; }

/// "%02d:00" for an hour of the day.
std::string subtitleClock(long long hour) {
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:00", hour);
  return text;
}

/// The worst of the rows that hold trades, in table order (an equal result keeps the
/// earlier row); its label and result.
std::optional<std::pair<std::size_t, double>> worstBucketRow(const Buckets& buckets) {
  std::optional<std::pair<std::size_t, double>> worst;
  for (std::size_t i = 0; i < buckets.pnl.size(); ++i) {
    if (buckets.ids[i].empty()) continue;
    if (!worst || buckets.pnl[i] < worst->second) worst = std::pair{i, buckets.pnl[i]};
  }
  return worst;
}

std::string bucketSubtitle(const Buckets& buckets, const std::vector<BucketRow>& table, bool shortLabel,
                       std::string none) {
  auto worst = worstBucketRow(buckets);
  if (!worst || !(worst->second < 0)) return none;
  const auto& row = table[worst->first];
  return subtitleJoined(shortLabel ? row.shortName : lowercased(row.name), subtitleUSD(worst->second));
}

}  // namespace

std::string Slices::subtitle(Lens lens) const {
  switch (lens) {
    case Lens::hour: {
      if (auto insight = hoursInsight(); insight && insight->spec && insight->impactUSD) {
        if (const auto* hours = insight->spec->as<RuleSpec::TradingHours>()) {
          const long long start = 4 * hours->block;
          return subtitleClock(start) + "\u2013" + subtitleClock(((start + 4) % 24 + 24) % 24) + " " + subtitleUSD(*insight->impactUSD);
        }
      }
      std::size_t worst = 0;
      for (std::size_t hour = 1; hour < hours.pnl.size(); ++hour)
        if (hours.pnl[hour] < hours.pnl[worst]) worst = hour;
      if (!hours.pnl.empty() && hours.pnl[worst] < 0)
        return subtitleClock(static_cast<long long>(worst)) + " " + subtitleUSD(hours.pnl[worst]);
      return L10n("no bad hour");
    }
    // No token age range has a loss
    case Lens::tokenAge: return bucketSubtitle(ages, ageBuckets(), true, L10n("no bad age"));
    // No market cap range has a loss
    case Lens::marketCap: return bucketSubtitle(caps, capBuckets(), false, L10n("no bad market cap"));
    // No range of transactions before a buy has a loss
    case Lens::line: return bucketSubtitle(lines, lineBuckets(), false, L10n("no bad place in line"));
    case Lens::attempts: {
      if (!review.attempts) return {};
      const auto& rows = review.attempts->rows;
      auto three = std::find_if(rows.begin(), rows.end(), [](const AttemptReport::Row& row) { return row.tries == 3; });
      // Trades after 3 or more buys that did not complete, then their result
      if (three != rows.end() && three->pnl < 0) return L10n("3 or more tries %@", {subtitleUSD(three->pnl)});
      return Display::inflected("^[%lld buy](inflect: true) didn't complete", {review.attempts->failed});
    }
    case Lens::sources: {
      // No source of tokens has a loss
      if (!review.sources || review.sources->rows.empty()) return L10n("no bad source");
      const auto& first = review.sources->rows.front();
      if (first.pnl < 0) return subtitleJoined(first.origin.title(), subtitleUSD(first.pnl));
      return L10n("no bad source");
    }
    case Lens::sellers: {
      // No wallet was near the trader's losses on 2 or more tokens
      if (!review.knownSellers || review.knownSellers->wallets.empty()) return L10n("no known seller");
      return Display::inflected("^[%lld wallet](inflect: true) %@", {review.knownSellers->wallets.size(),
                                                                     subtitleUSD(review.knownSellers->flaggedLost)});
    }
    case Lens::chains: {
      const Chain* worst = nullptr;
      if (review.chains)
        for (const auto& chain : *review.chains)
          if (chain.trips.size() >= 3 && (!worst || chain.pnl < worst->pnl)) worst = &chain;
      if (worst && worst->pnl < 0)
        return Display::inflected("^[%lld trade](inflect: true) %@", {worst->trips.size(), subtitleUSD(worst->pnl)});
      // No run of trades with the same money has a loss
      return L10n("no chain at a loss");
    }
    case Lens::state: {
      // No trade was made with a high drift
      if (!review.state || review.state->rows.empty() || review.state->rows.back().trips.empty())
        return L10n("no trade with high drift");
      // The result of the trades made with a high drift
      return L10n("high drift %@", {subtitleUSD(review.state->rows.back().pnl)});
    }
    case Lens::sealed:
      if (!sealed) return {};
      // Parts of sealed plans that the trader kept
      return Display::inflected("%lld of ^[%lld part](inflect: true) kept", {sealed->kept, sealed->parts});
    case Lens::network: {
      if (review.byNetwork.empty()) return {};
      const NetworkStats* worst = &review.byNetwork.front();
      for (const auto& row : review.byNetwork)
        if (row.stats.closedPnL < worst->stats.closedPnL) worst = &row;
      return subtitleJoined(worst->network.name(), subtitleUSD(worst->stats.closedPnL));
    }
    case Lens::tags:
      if (tags.empty()) return {};
      return subtitleJoined(tags.front().tag, subtitleUSD(tags.front().pnl));
    case Lens::hold:
      if (!review.stats.medianHoldLossDays) return L10n("all closed trades");
      // The median hold time of the losing trades
      return L10n("losers held %@", {Display::hold(*review.stats.medianHoldLossDays * 86'400)});
    case Lens::inside:
      if (review.excursions.empty() || !review.excursions.front().winnerKept) return L10n("price history");
      return L10n("sold at %@ of peak profit", {Display::pct(review.excursions.front().winnerKept)});
    case Lens::fees: {
      const double total = fees.bill.total();
      std::optional<double> share;
      if (fees.invested > 0) share = total / fees.invested;
      // Total fees, then the fees as a percent of the money put into the trades
      return L10n("%@ \u00b7 %@ of invested value", {Display::usd(total), Display::pct(share)});
    }
    case Lens::split: {
      // No part of the result has a loss
      if (!review.split) return L10n("no bad part");
      std::optional<std::pair<Split::Part, double>> worst;
      // A part the report lacks takes no part in the choice.
      for (auto part : Split::allParts())
        if (auto found = review.split->parts.find(part); found != review.split->parts.end())
          if (!worst || found->second < worst->second) worst = std::pair{part, found->second};
      if (worst && worst->second < 0) return subtitleJoined(lowercased(partTitle(worst->first)), subtitleUSD(worst->second));
      return L10n("no bad part");
    }
    case Lens::types: {
      // No type of trade has a loss
      if (!review.byType || review.byType->empty()) return L10n("no bad type");
      const TypeStats* worst = &review.byType->front();
      for (const auto& row : *review.byType)
        if (row.pnl < worst->pnl) worst = &row;
      if (worst->pnl < 0) return subtitleJoined(lowercased(typeTitle(*worst)), subtitleUSD(worst->pnl));
      return L10n("no bad type");
    }
    case Lens::tape: return L10n("drawdown %@", {subtitleUSD(drawdown)});
    case Lens::holds: {
      // No moment of a trade cost money
      if (!review.holds || !(review.holds->holdCost + review.holds->earlySaleCost > 0)) return L10n("no costly hold");
      // What the costly holds and early sales cost
      return L10n("cost %@", {Display::usd(review.holds->holdCost + review.holds->earlySaleCost)});
    }
    case Lens::ev:
      if (!review.ev) return {};
      // The trader's result less the EV, then as standard deviations
      return L10n("%@ against EV \u00b7 %@", {subtitleUSD(review.ev->realized - review.ev->ev), sigma(*review.ev)});
  }
  return {};
}

}  // namespace qx::app
