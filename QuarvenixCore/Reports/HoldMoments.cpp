// Stepping through a hold report's moments along the trade list, and the sentences that
// explain one tick in the trade inspector.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Reports/HoldMap.h"

namespace qx::HoldMap {

using Moment = HoldReport::Moment;
using Tick = HoldReport::Tick;
using Verdict = HoldReport::Verdict;
using Read = HoldReport::Read;

std::optional<Moment> step(const HoldReport& report, const std::optional<Moment::ID>& from,
                           const std::optional<std::string>& cursor, const std::vector<std::string>& rows,
                           bool forward) {
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < rows.size(); ++i) position.try_emplace(rows[i], i);

  std::vector<std::pair<std::size_t, const Moment*>> candidates;
  for (const Moment& moment : report.moments) {
    if (const auto found = position.find(moment.id.trip); found != position.end()) {
      candidates.emplace_back(found->second, &moment);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->id.tick < b.second->id.tick;
  });
  if (candidates.empty()) return std::nullopt;

  if (from) {
    const auto at = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const auto& candidate) { return candidate.second->id == *from; });
    if (at != candidates.end()) {
      if (forward) {
        if (at + 1 == candidates.end()) return std::nullopt;
        return *(at + 1)->second;
      }
      if (at == candidates.begin()) return std::nullopt;
      return *(at - 1)->second;
    }
  }

  if (cursor) {
    if (const auto row = position.find(*cursor); row != position.end()) {
      const std::size_t c = row->second;
      if (forward) {
        const auto next = std::find_if(candidates.begin(), candidates.end(),
                                       [c](const auto& candidate) { return candidate.first >= c; });
        if (next == candidates.end()) return std::nullopt;
        return *next->second;
      }
      const auto previous = std::find_if(candidates.rbegin(), candidates.rend(),
                                         [c](const auto& candidate) { return candidate.first <= c; });
      if (previous == candidates.rend()) return std::nullopt;
      return *previous->second;
    }
  }
  return forward ? *candidates.front().second : *candidates.back().second;
}

std::vector<std::string> lines(const Tick& tick) {
  const std::optional<Read> read = tick.verdict.read();
  if (!read) {
    // Translator: A moment inside a closed trade: too few earlier trades to compare
    return {L10n("Vornacle needs 20 earlier trades with a spot like this; only found %lld.", {tick.verdict.found})};
  }
  const Read& r = *read;
  std::vector<std::string> lines;
  // The look-alikes are moments, several from one earlier trade: counted as such where they
  // are more than the trades, which the chip of those trades lists.
  if (r.trips > 0 && r.trips < r.neighbours) {
    // Translator: A moment inside a closed trade: how often earlier trades were at a moment like it
    lines.push_back(Inflection::inflected("You hit a spot like this ^[%lld time](inflect: true) in ^[%lld earlier trade](inflect: true).",
                                          {r.neighbours, r.trips}));
  } else {
    // Translator: A moment inside a closed trade, compared with the trader's earlier trades
    lines.push_back(
        Inflection::inflected("You hit a spot like this in ^[%lld earlier trade](inflect: true).", {r.neighbours}));
  }
  switch (tick.verdict.kind) {
    case Verdict::Case::hold:
      lines.push_back(L10n("From there, %lld of the %lld did better than selling then.", {r.better, r.neighbours}));
      break;
    case Verdict::Case::sell:
      lines.push_back(L10n("From there, %lld of the %lld did worse than selling then.", {r.worse, r.neighbours}));
      break;
    case Verdict::Case::even:
    case Verdict::Case::notEnough:
      lines.push_back(L10n("From there, %lld did worse and %lld did better than selling then.", {r.worse, r.better}));
      break;
  }
  // Translator: The earlier trades' results from a moment like this one to their own sales
  lines.push_back(L10n("Their median result was %@.", {Fmt::pct(r.median, true)}));

  // The skew sentence only when the mean and the median lie on different sides of selling now.
  const double value = tick.held * tick.mark;
  const double spot = value > 0 ? tick.sellNow / value - 1 : 0;
  if (r.median < spot && r.mean > spot) {
    lines.push_back(L10n("A few big winners pull their average to %@.", {Fmt::pct(r.mean, true)}));
  } else if (r.median > spot && r.mean < spot) {
    lines.push_back(L10n("A few big losses drag their average to %@.", {Fmt::pct(r.mean, true)}));
  }

  if (!tick.sale) {
    if (tick.verdict.kind == Verdict::Case::sell) {
      // Translator: A moment where the trader's earlier trades did better by selling
      lines.push_back(L10n("You kept the tokens. The expected cost is %@.", {Fmt::usd(-r.edge)}));
    } else {
      lines.push_back(L10n("You kept the tokens."));
    }
    return lines;
  }
  const double cost = (1 + r.mean) * tick.mark * tick.sale->qty - tick.sale->net;
  if (tick.verdict.kind == Verdict::Case::hold && cost > 0) {
    // Translator: A sale where the trader's earlier trades did better by holding
    lines.push_back(L10n("You sold. The expected cost is %@.", {Fmt::usd(cost)}));
  } else {
    lines.push_back(L10n("You sold."));
  }
  return lines;
}

}  // namespace qx::HoldMap
