// Nearby settings of a rule, which the sensitivity test replays: for each built-in kind the
// setting that decides how strict the rule is, moved along a grid of usual values, scaled,
// or taken from a small fixed set; for a written rule, its primary setting.

#include "Rules/RuleVariants.h"

#include <algorithm>
#include <map>

#include "Rules/RuleSetting.h"
#include "Rules/SettingGrids.h"

namespace qx {
namespace {

const std::vector<double>& dropsIntoALoser() {
  static const std::vector<double> values = {0.05, 0.1, 0.2, 0.3};
  return values;
}
const std::vector<double>& roomShares() {
  static const std::vector<double> values = {0.4, 0.5, 0.6, 0.7, 0.8};
  return values;
}
const std::vector<double>& openPositions() {
  static const std::vector<double> values = {2, 3, 4, 5, 6, 8, 10, 15, 20};
  return values;
}
const std::vector<double>& tradesPerSession() {
  static const std::vector<double> values = {3, 5, 8, 10, 15, 20, 30, 50};
  return values;
}
const std::vector<double>& tries() {
  static const std::vector<double> values = {1, 2, 3, 5};
  return values;
}

/// The listed values and `x`, without repeats, ascending.
std::vector<double> fixedSet(std::vector<double> values, double x) {
  values.push_back(x);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::vector<double> gridNeighbours(const std::vector<double>& grid, double x) { return RuleSetting::nearby(grid, x); }

/// Integer settings go through a real and back. The setting itself keeps its exact value,
/// however large; every other candidate is a small grid or set value, which converts
/// exactly.
std::int64_t backToCount(double candidate, std::int64_t own) {
  if (candidate == static_cast<double>(own)) return own;
  return static_cast<std::int64_t>(candidate);
}

/// One rule per candidate: a copy of the settings with the varied one replaced.
template <typename Kind, typename Member>
std::vector<RuleSpec> vary(const Kind& settings, Member Kind::*member, const std::vector<double>& candidates) {
  std::vector<RuleSpec> out;
  for (double candidate : candidates) {
    Kind copy = settings;
    if constexpr (std::is_same_v<Member, std::int64_t>) copy.*member = backToCount(candidate, settings.*member);
    else copy.*member = candidate;
    out.emplace_back(std::move(copy));
  }
  return out;
}

double real(std::int64_t value) { return static_cast<double>(value); }

/// The candidate rules of a kind in the order they are made; none for a kind without
/// nearby settings.
std::optional<std::vector<RuleSpec>> candidates(const RuleSpec& spec) {
  using S = RuleSpec;
  namespace grid = setting_grid;
  return std::visit(
      [](const auto& s) -> std::optional<std::vector<RuleSpec>> {
        using Kind = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Kind, S::TimeStop>) return vary(s, &Kind::limit, gridNeighbours(grid::durations(), s.limit));
        else if constexpr (std::is_same_v<Kind, S::PriceStop>) return vary(s, &Kind::stop, gridNeighbours(grid::shares(), s.stop));
        else if constexpr (std::is_same_v<Kind, S::Cooldown>) return vary(s, &Kind::window, gridNeighbours(grid::durations(), s.window));
        else if constexpr (std::is_same_v<Kind, S::TokenLimit>) return vary(s, &Kind::losses, fixedSet({1, 2, 3, 4}, real(s.losses)));
        else if constexpr (std::is_same_v<Kind, S::DailyStop>) return vary(s, &Kind::limit, RuleSetting::scaled(s.limit));
        else if constexpr (std::is_same_v<Kind, S::FeeCap>) return vary(s, &Kind::cap, RuleSetting::scaled(s.cap));
        else if constexpr (std::is_same_v<Kind, S::SizeCap>) return vary(s, &Kind::cap, RuleSetting::scaled(s.cap));
        else if constexpr (std::is_same_v<Kind, S::SizeAfterLoss>) return vary(s, &Kind::cap, RuleSetting::scaled(s.cap));
        else if constexpr (std::is_same_v<Kind, S::EntryFilter>) return vary(s, &Kind::runUp, gridNeighbours(grid::shares(), s.runUp));
        else if constexpr (std::is_same_v<Kind, S::TokenAge>) return vary(s, &Kind::minAge, gridNeighbours(grid::tokenAges(), s.minAge));
        else if constexpr (std::is_same_v<Kind, S::HoldRule>) return vary(s, &Kind::minHold, gridNeighbours(grid::durations(), s.minHold));
        else if constexpr (std::is_same_v<Kind, S::ReviewOld>) return vary(s, &Kind::limit, gridNeighbours(grid::durations(), s.limit));
        else if constexpr (std::is_same_v<Kind, S::TakeProfit>) return vary(s, &Kind::target, gridNeighbours(grid::shares(), s.target));
        else if constexpr (std::is_same_v<Kind, S::TrailingStop>) return vary(s, &Kind::trail, gridNeighbours(grid::shares(), s.trail));
        else if constexpr (std::is_same_v<Kind, S::SessionTrades>) return vary(s, &Kind::max, gridNeighbours(tradesPerSession(), real(s.max)));
        else if constexpr (std::is_same_v<Kind, S::SessionLength>) return vary(s, &Kind::limit, gridNeighbours(grid::durations(), s.limit));
        else if constexpr (std::is_same_v<Kind, S::ProfitLock>) return vary(s, &Kind::after, RuleSetting::scaled(s.after));
        else if constexpr (std::is_same_v<Kind, S::AddToLoser>) return vary(s, &Kind::drop, gridNeighbours(dropsIntoALoser(), s.drop));
        else if constexpr (std::is_same_v<Kind, S::TokenWait>) return vary(s, &Kind::window, gridNeighbours(grid::durations(), s.window));
        else if constexpr (std::is_same_v<Kind, S::OpenLimit>) return vary(s, &Kind::positions, gridNeighbours(openPositions(), real(s.positions)));
        else if constexpr (std::is_same_v<Kind, S::CapLimit>) return vary(s, &Kind::min, gridNeighbours(grid::marketCaps(), s.min));
        else if constexpr (std::is_same_v<Kind, S::LineLimit>) return vary(s, &Kind::max, gridNeighbours(grid::placesInLine(), real(s.max)));
        else if constexpr (std::is_same_v<Kind, S::RoomLeft>) return vary(s, &Kind::share, gridNeighbours(roomShares(), s.share));
        else if constexpr (std::is_same_v<Kind, S::TryLimit>) return vary(s, &Kind::tries, gridNeighbours(tries(), real(s.tries)));
        else if constexpr (std::is_same_v<Kind, S::KnownSeller>) return vary(s, &Kind::links, fixedSet({1, 2, 3}, real(s.links)));
        else if constexpr (std::is_same_v<Kind, S::ChainLimit>) return vary(s, &Kind::hops, fixedSet({1, 2, 3, 4}, real(s.hops)));
        else if constexpr (std::is_same_v<Kind, S::DriftCap>) return vary(s, &Kind::above, fixedSet({0.75, 1, 1.5, 2}, s.above));
        else if constexpr (std::is_same_v<Kind, RuleProgram>) {
          auto programs = RuleSetting::variants(s);
          if (!programs) return std::nullopt;
          return std::vector<RuleSpec>(programs->begin(), programs->end());
        }
        // tradingHours, weekday, reloadWait, buyAgain, sourceMute and allowance.
        else return std::nullopt;
      },
      spec.value);
}

}  // namespace

std::optional<std::vector<RuleVariant>> RuleVariants::of(const RuleSpec& spec) {
  auto rules = candidates(spec);
  if (!rules) return std::nullopt;
  std::vector<RuleVariant> out;
  std::map<std::string, std::size_t> at;
  for (RuleSpec& rule : *rules) {
    const bool fitted = rule == spec;
    std::string label = rule.setting();
    if (auto seen = at.find(label); seen != at.end()) {
      // Labels name variants to the trader: one per label, the rule itself where it shares one.
      if (fitted) out[seen->second] = RuleVariant{std::move(label), std::move(rule), true};
      continue;
    }
    at.emplace(label, out.size());
    out.push_back(RuleVariant{std::move(label), std::move(rule), fitted});
  }
  return out;
}

}  // namespace qx
