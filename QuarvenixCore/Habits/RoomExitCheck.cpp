// The room-exit check: does holding on after the wallets that bought beside the trader sell
// cost money? It replays the room rule at a few shares and proposes the one that saves most.

#include <array>
#include <utility>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"
#include "RuleBooks/ReplayResults.h"

namespace qx::Checks {
namespace {

/// Counted trades with a room and a price path needed before any share is tried.
constexpr std::size_t kMinRooms = 12;
constexpr std::array<double, 5> kShares = {0.4, 0.5, 0.6, 0.7, 0.8};
/// A share must be broken by this many trades and save at least this many dollars.
constexpr std::size_t kMinBroken = 5;

struct Best {
  double share{};
  RuleSpec spec{};
  Replay replay{};
  TripRefs broken{};
  double saving{};
};

}  // namespace

std::vector<Insight> roomExit(const Context& context) {
  std::size_t withRooms = 0;
  for (const RoundTrip& trip : context.scored)
    if (trip.room && trip.path) ++withRooms;
  if (withRooms < kMinRooms) return {};

  ReplayCache cache;
  std::optional<Best> best;
  for (double share : kShares) {
    const RuleSpec spec{RuleSpec::RoomLeft{share}};
    const Replay* replay = cache.replay(spec, context);
    if (replay == nullptr) continue;
    TripRefs broken = context.violators(spec);
    const double saving = context.saving(spec, cache);
    // Among equal savings the lower share, tried first, stays.
    if (broken.size() < kMinBroken || !HalfCent::atLeast(saving) || (best && !(saving > best->saving))) continue;
    best = Best{share, spec, *replay, std::move(broken), saving};
  }
  if (!best) return {};

  double exitResult = 0;
  for (const auto& [id, outcome] : ReplayResults::applyOf(best->replay, TripView(best->broken))) exitResult += outcome;
  const double actual = sumRealized(best->broken);
  const auto n = static_cast<std::int64_t>(best->broken.size());
  const std::string pct = Fmt::pct(best->share, false);

  Insight insight;
  insight.id = best->spec.key();
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You hold after wallets that entered with you sell");
  // Translators: how many trades, a percentage, then two amounts of money.
  insight.detail = Inflection::inflected(
      "In ^[%lld trade](inflect: true), wallets that entered around your buy sold %@ of their tokens before you exited. Your result "
      "on these trades: %@. Exiting when they did: %@.",
      {n, pct, Fmt::usd(actual), Fmt::usd(exitResult)});
  insight.impactUSD = actual - exitResult;
  insight.advice = Advice{
      // Translators: a rule; the placeholder is a percentage.
      L10n("Room: sell when wallets that bought near your entry have sold %@ of their tokens.", {pct}),
      Inflection::inflected(
          "Across ^[%lld trade](inflect: true), selling at that point gives %@. Your actual result was %@.",
          {n, Fmt::usd(exitResult), Fmt::usd(actual)}),
      L10n("No position open after the room sold %@ of its tokens.", {pct}),
  };
  insight.replay = context.findingReplay(nullptr, std::move(best->replay));
  insight.spec = best->spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
