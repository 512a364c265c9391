/*
 * Turns the stored outcome of a habit check into what a reader sees: a rule name, a progress
 * share, one sentence and the closest shortfall. A check key is matched against a fixed table of
 * sample rules, and the matching RuleSpec supplies the kind and name. The Result variant steers
 * the rest: a Needs yields progress and a sentence with its unit's phrase, while Cost and NoCost
 * yield fixed sentences. The hash at the end covers the same fields as equality.
 */
#include "Records/Examined.h"

#include <functional>
#include <utility>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

/// The 20 check keys that stand for a rule, each with a rule of its kind (the display name
/// depends on the kind alone).
const std::vector<std::pair<std::string_view, RuleSpec>>& rulesOfChecks() {
  // Built on the first call and kept until the program ends, so the addresses ruleOf() hands out
  // stay valid.
  static const std::vector<std::pair<std::string_view, RuleSpec>> table = {
      {"timeStop", RuleSpec::TimeStop{}},       {"priceStop", RuleSpec::PriceStop{}},
      {"giveBack", RuleSpec::TakeProfit{}},     {"cooldown", RuleSpec::Cooldown{}},
      {"rebuy", RuleSpec::TokenWait{}},         {"tokenLimit", RuleSpec::TokenLimit{}},
      {"fees", RuleSpec::FeeCap{}},             {"sizing", RuleSpec::SizeCap{}},
      {"addToLoser", RuleSpec::AddToLoser{}},   {"chase", RuleSpec::EntryFilter{}},
      {"tokenAge", RuleSpec::TokenAge{}},       {"marketCap", RuleSpec::CapLimit{}},
      {"placeInLine", RuleSpec::LineLimit{}},   {"tryLimit", RuleSpec::TryLimit{}},
      {"dailyStop", RuleSpec::DailyStop{}},     {"profitLock", RuleSpec::ProfitLock{}},
      {"session", RuleSpec::SessionTrades{}},   {"openLimit", RuleSpec::OpenLimit{}},
      {"hours", RuleSpec::TradingHours{}},      {"weekday", RuleSpec::Weekday{}},
  };
  return table;
}

// The match is exact, case included, so "TimeStop" finds nothing while "timeStop" does. The
// pointer refers into the static table; callers must not free it.
const RuleSpec* ruleOf(std::string_view check) {
  for (const auto& [key, spec] : rulesOfChecks())
    if (key == check) return &spec;
  return nullptr;
}

// The counted unit with the count's place in it, so the unit agrees with the count.
std::string_view unitPhrase(Examined::Unit unit) {
  switch (unit) {
    case Examined::Unit::trades:
      return "^[%lld closed trade](inflect: true)";
    case Examined::Unit::wins:
      return "^[%lld winning trade](inflect: true)";
    case Examined::Unit::losses:
      return "^[%lld losing trade](inflect: true)";
    case Examined::Unit::days:
      return "^[%lld trading day](inflect: true)";
    case Examined::Unit::losingDays:
      return "^[%lld losing day](inflect: true)";
    case Examined::Unit::sessions:
      return "^[%lld trading session](inflect: true)";
    case Examined::Unit::paths:
      return "^[%lld trade](inflect: true) with price history from entry to exit";
    case Examined::Unit::known:
      return "^[%lld trade](inflect: true) with this data";
  }
  // Reached only by a value outside the enumerators, which is then worded as closed trades.
  return "^[%lld closed trade](inflect: true)";
}

}  // namespace

std::optional<RuleSpec::Case> Examined::ruleKind(std::string_view check) {
  if (const RuleSpec* spec = ruleOf(check)) return spec->kind();
  return std::nullopt;
}

std::optional<std::string> Examined::ruleName(std::string_view check) {
  if (const RuleSpec* spec = ruleOf(check)) return spec->name();
  return std::nullopt;
}

// The bar is written even without a network: "timeStop|" for a run over all networks.
std::string Examined::id() const { return check + "|" + (network ? network->id() : std::string()); }

std::string Examined::name() const {
  const std::string rule = ruleName(check).value_or(check);
  if (!network) return rule;
  // Translator: A rule's name and the network it covers: Price stop on Solana
  return L10n("%@ on %@", {rule, network->name()});
}

std::optional<double> Examined::progress() const {
  const auto* shortfall = std::get_if<Needs>(&result);
  if (!shortfall) return std::nullopt;
  // A need of 0 would otherwise divide by zero. With have 3 and need 10 the result is 0.3; it is
  // not capped, so have 12 and need 10 gives 1.2.
  const double need = shortfall->need < 2 ? 1.0 : static_cast<double>(shortfall->need);
  return static_cast<double>(shortfall->have) / need;
}

std::string Examined::line() const {
  if (const auto* shortfall = std::get_if<Needs>(&result)) {
    // The unit's phrase is part of the sentence's key, so each unit reads as one sentence.
    const std::string key = "%@: needs " + std::string(unitPhrase(shortfall->unit)) + ". You have %lld.";
    // The arguments must follow the placeholders: the name fills %@, need fills the unit's %lld
    // and have the last one. A need of 10 trading days with 4 present reads "needs 10 trading
    // days. You have 4."
    return Inflection::inflected(key, {name(), shortfall->need, shortfall->have});
  }
  // Translator: A habit check of the report
  if (std::holds_alternative<Cost>(result)) return L10n("%@: Vornacle found a cost.", {name()});
  // Translator: A habit check of the report that found nothing
  return Inflection::inflected("%@: no cost on ^[%lld trade](inflect: true).", {name(), trades});
}

std::optional<Examined> Examined::nearest(const std::vector<Examined>& records) {
  const Examined* best = nullptr;
  for (const Examined& record : records) {
    const auto progress = record.progress();
    if (!progress) continue;
    // Strictly greater, so an earlier record keeps its place on a tie. Shares of 0.3, 0.4 and 0.4
    // select the second record. Dereferencing best's progress is sound because only records with a
    // progress become best.
    if (!best || *progress > *best->progress()) best = &record;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace qx

// Must stay in step with operator==: equal records have to hash alike, so the network enters by
// its id, the part by which networks compare.
std::size_t std::hash<qx::Examined>::operator()(const qx::Examined& examined) const noexcept {
  std::size_t h = std::hash<std::string>{}(examined.check);
  const auto mix = [&h](std::size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(examined.network ? std::hash<std::string>{}(examined.network->id()) : 0x51ed27);
  mix(std::hash<std::int64_t>{}(examined.trades));
  // Cost and NoCost hold no fields, so the variant's index is all that separates them here.
  mix(examined.result.index());
  if (const auto* needs = std::get_if<qx::Examined::Needs>(&examined.result)) {
    mix(std::hash<std::int64_t>{}(needs->need));
    mix(std::hash<std::int64_t>{}(needs->have));
    mix(static_cast<std::size_t>(needs->unit));
  }
  return h;
}
