#include "Coaching/RulesCoach.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx::RulesCoach {

namespace {

/// One insight with the advice it carries.
struct RuleCandidate {
  const Insight* insight;
  const Advice* advice;
};

/// Money with −0 written as 0, so a result of nothing never reads as a loss.
std::string money(double amount) { return Fmt::usd(amount == 0 ? 0.0 : amount); }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string labelledTitle(const Insight& insight) {
  if (!insight.network) return insight.title;
  return insight.title + " (" + insight.network->name() + ")";
}

std::int64_t closedCount(const Review& review, const Network* network = nullptr) {
  return std::count_if(review.trips.begin(), review.trips.end(), [network](const RoundTrip& trip) {
    return trip.closedAt && (network == nullptr || trip.asset.network.id() == network->id());
  });
}

/// The profit factor alone is written as "%.2f" writes it in the C locale, whatever locale
/// the process runs under.
std::string twoDecimals(double value) {
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  if (written.ec != std::errc{}) return {};
  return std::string(text, written.ptr);
}

std::string overviewParagraph(const Review& review, std::int64_t closed) {
  const auto& stats = review.stats;
  std::vector<std::string> sentences;
  // Translator: The placeholders are two dates, a count of trades, a count of tokens and a list of networks.
  sentences.push_back(Inflection::inflected("From %@ to %@, you closed ^[%lld trade](inflect: true) in %@ on %@.",
                           {Fmt::day(*stats.firstActivity), Fmt::day(*stats.lastActivity), closed,
                            Inflection::inflected("^[%lld token](inflect: true)", {stats.tokens}), Fmt::conjunction(stats.networks)}));
  if (review.byNetwork.empty() && stats.medianSize)
    sentences.push_back(L10n("Your median position was %@.", {money(*stats.medianSize)}));
  sentences.push_back(L10n("Net PnL: %@ after %@ in fees.", {money(stats.closedPnL), money(stats.closedFees)}));
  std::string extras;
  // Translator: The win rate, after "You had 12 wins and 8 losses". Keep the space before it.
  if (stats.winRate) extras += L10n(" (%@)", {Fmt::pct(*stats.winRate)});
  // Translator: Added after "You had 12 wins and 8 losses (60%)".
  if (stats.profitFactor) extras += L10n(", profit factor %@", {twoDecimals(*stats.profitFactor)});
  // Translator: Added after "You had 12 wins and 8 losses (60%), profit factor 1.40".
  if (stats.expectancy) extras += L10n(", %@ per trade", {money(*stats.expectancy)});
  // Translator: The last placeholder is empty or adds the win rate, profit factor and result for each trade: " (60%), profit factor 1.40, $3.20 for each trade".
  sentences.push_back(Inflection::inflected("You had ^[%lld win](inflect: true) and ^[%lld loss](inflect: true)%@.", {stats.wins, stats.losses, extras}));
  return joined(sentences, " ");
}

std::string networkPart(const Review& review, const NetworkStats& entry) {
  const auto& stats = entry.stats;
  // Translator: A network's part of the feedback: "Solana, 40 closed trades, −$120.00".
  std::string part = L10n("%@, %@, %@", {entry.network.name(), Inflection::inflected("^[%lld closed trade](inflect: true)", {closedCount(review, &entry.network)}),
                                        money(stats.closedPnL)});
  // Translator: Added to "Solana, 40 closed trades, −$120.00".
  if (stats.winRate) part += L10n(", %@ wins", {Fmt::pct(*stats.winRate)});
  // Translator: Added to "Solana, 40 closed trades, −$120.00, 45% wins". Keep the space before it.
  if (stats.breakEvenWinRate) part += L10n(" (break-even %@)", {Fmt::pct(*stats.breakEvenWinRate)});
  // Translator: Added to "Solana, 40 closed trades, −$120.00, 45% wins (break-even 40%)".
  if (stats.medianSize) part += L10n(", median position %@", {money(*stats.medianSize)});
  return part;
}

std::optional<std::string> breakEvenParagraph(const ReviewStats& stats) {
  if (!stats.avgWin || !stats.avgLoss || !stats.breakEvenWinRate || !stats.winRate) return std::nullopt;
  const double difference = (*stats.winRate - *stats.breakEvenWinRate) * 100;
  // Rates that are not numbers give no whole number of points: the paragraph is left out.
  if (!std::isfinite(difference) || std::fabs(difference) > 1e15) return std::nullopt;
  const long long points = std::llround(difference);
  std::vector<std::string> sentences;
  sentences.push_back(L10n("Average win is %@, average loss is %@.", {money(*stats.avgWin), money(*stats.avgLoss)}));
  sentences.push_back(L10n("To break even, you need a %@ win rate.", {Fmt::pct(*stats.breakEvenWinRate)}));
  // Translator: Percentage points between the win rate and break-even.
  const auto pointsText = Inflection::inflected("^[%lld point](inflect: true)", {std::llabs(points)});
  sentences.push_back(points >= 0 ? L10n("Your win rate is %@ (%@ above breakeven).", {Fmt::pct(*stats.winRate), pointsText})
                                  : L10n("Your win rate is %@ (%@ below breakeven).", {Fmt::pct(*stats.winRate), pointsText}));
  return joined(sentences, " ");
}

std::string habitsParagraph(const std::vector<const Insight*>& leaks) {
  if (leaks.empty()) return L10n("Vornacle found no costly habits in this history.");
  std::vector<std::string> habits;
  for (std::size_t i = 0; i < leaks.size() && i < 3; ++i) {
    std::string habit = labelledTitle(*leaks[i]);
    if (leaks[i]->impactUSD) habit += ", " + money(*leaks[i]->impactUSD);
    habits.push_back(std::move(habit));
  }
  // Translator: The placeholder is up to three habits with their cost, with ". " between them.
  return L10n("Costliest habits: %@.", {joined(habits, ". ")});
}

std::optional<std::string> caveatsParagraph(const Review& review) {
  std::vector<std::string> sentences;
  const auto scored = review.stats.scored;
  if (scored >= 1 && scored <= 29)
    sentences.push_back(Inflection::inflected("Only ^[%lld closed trade](inflect: true) so far. Treat these results with caution.", {scored}));
  // Translator: The placeholder is one or more sentences about the data.
  if (!review.warnings.empty()) sentences.push_back(L10n("About these numbers: %@", {joined(review.warnings, " ")}));
  if (sentences.empty()) return std::nullopt;
  return joined(sentences, " ");
}

std::string experimentText(const std::vector<RuleCandidate>& candidates, const ReviewStats& stats) {
  if (candidates.empty())
    return L10n("Trade normally for 30 days, then check back. More trades make the patterns clearer.");
  const Advice& advice = *candidates.front().advice;
  // Translator: The placeholder is a rule, one or more sentences.
  const auto first = L10n("For the next 30 days, follow one rule: %@ Don't change anything else.", {advice.rule});
  std::vector<std::string> results;
  // Translator: A result now, in a list after "Your results at this time:".
  if (stats.expectancy) results.push_back(L10n("%@ per trade", {money(*stats.expectancy)}));
  // Translator: A result now, in a list after "Your results at this time:".
  if (stats.winRate) results.push_back(L10n("win rate %@", {Fmt::pct(*stats.winRate)}));
  // Translator: A result now, in a list after "Your results at this time:".
  if (stats.avgLoss) results.push_back(L10n("average loss %@", {money(*stats.avgLoss)}));
  // Translator: The first placeholder is a test, one or more sentences. The second is a list of results.
  const auto second = L10n(
      "The rule passes if: %@ Your results right now: %@. After 30 days, your expectancy per trade needs to be higher.",
      {advice.measure, joined(results, ", ")});
  return first + "\n\n" + second;
}

}  // namespace

Coaching coaching(const Review& review) {
  const auto& stats = review.stats;
  // 1. The derived lists.
  std::vector<const Insight*> leaks;
  std::vector<const Insight*> strengths;
  std::vector<const Insight*> notes;
  for (const auto& insight : review.insights) {
    switch (insight.kind) {
      case Insight::Kind::leak: leaks.push_back(&insight); break;
      case Insight::Kind::strength: strengths.push_back(&insight); break;
      case Insight::Kind::note: notes.push_back(&insight); break;
    }
  }
  std::stable_sort(leaks.begin(), leaks.end(), [](const Insight* a, const Insight* b) {
    return a->impactUSD.value_or(0) < b->impactUSD.value_or(0);
  });
  std::vector<RuleCandidate> candidates;
  for (const auto* list : {&leaks, &notes})
    for (const Insight* insight : *list)
      if (insight->advice) candidates.push_back({insight, &*insight->advice});
  const auto closed = closedCount(review);

  Coaching answer;
  // 2. Headline.
  if (stats.scored == 0) {
    answer.headline = L10n("No closed trades to analyze.");
  } else {
    const double result = stats.closedPnL == 0 ? 0.0 : stats.closedPnL;
    const std::string signedResult = result >= 0 ? "+" + money(result) : money(result);
    // Translator: The placeholders are the signed result, a count of trades and the fees.
    const auto resultSentence =
        Inflection::inflected("%@ on ^[%lld closed trade](inflect: true), after %@ in fees.", {signedResult, closed, money(stats.closedFees)});
    const auto habitSentence = leaks.empty() ? L10n("Vornacle found no costly habits.")
                                             : L10n("Costliest habit: %@.", {labelledTitle(*leaks.front())});
    answer.headline = resultSentence + " " + habitSentence;
  }

  // 3. Summary.
  std::vector<std::string> paragraphs;
  if (stats.scored >= 1 && stats.firstActivity && stats.lastActivity) paragraphs.push_back(overviewParagraph(review, closed));
  if (!review.byNetwork.empty()) {
    std::vector<std::string> parts;
    for (const auto& entry : review.byNetwork) parts.push_back(networkPart(review, entry));
    // Translator: The placeholder is each network's part, with ". " between them.
    paragraphs.push_back(L10n("By network: %@.", {joined(parts, ". ")}) + " " +
                         L10n("Vornacle tunes stops, sizing, and fee rules per network, since trade profiles differ."));
  } else if (auto breakEven = breakEvenParagraph(stats)) {
    paragraphs.push_back(*breakEven);
  }
  paragraphs.push_back(habitsParagraph(leaks));
  if (auto caveats = caveatsParagraph(review)) paragraphs.push_back(*caveats);
  answer.summary = joined(paragraphs, "\n\n");

  // 5.–7. Strengths, leaks and the first five rules.
  for (const Insight* strength : strengths) answer.strengths.push_back({labelledTitle(*strength), strength->detail});
  for (const Insight* leak : leaks) {
    std::optional<double> cost;
    if (leak->impactUSD) cost = std::fabs(*leak->impactUSD);
    answer.leaks.push_back({labelledTitle(*leak), leak->detail, cost});
  }
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i)
    answer.rules.push_back({candidates[i].advice->rule, candidates[i].advice->why});

  // 8. Experiment.
  answer.experiment = experimentText(candidates, stats);
  return answer;
}

}  // namespace qx::RulesCoach
