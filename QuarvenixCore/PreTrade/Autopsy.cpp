/*
 * Sums up the trader's most recent finished session and puts it into sentences. `last` groups the
 * scored closed trips into sessions, takes the final one, gives none until it is over, then
 * tallies its trips, stamped plans, rotation chains and replayed results. `lines` reads the stored
 * figures alone, so it needs none of those inputs.
 */
#include "PreTrade/Autopsy.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "PreTrade/Thesis.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

/// A drift from which a buy counts as made in a drifted state.
constexpr double kDriftedFrom = 1.5;
/// The fewest trades of a rotation chain worth naming.
constexpr std::size_t kLongChain = 3;

}  // namespace

std::optional<Autopsy> Autopsy::last(const std::vector<RoundTrip>& trips, const std::vector<TradePlan>& plans,
                                     const std::vector<Chain>& chains, const ShadowReport* shadows,
                                     double gap, Date now) {
  const auto sessions = TripSets::sessions(TripSets::countedClosedSorted(trips), gap);
  if (sessions.empty()) return std::nullopt;
  const std::vector<RoundTrip>& session = sessions.back();
  std::optional<Date> end;
  // The whole session is searched because a trade opened early can close after later ones. With a
  // `gap` of 3600 and a latest close at 14:00, the test below fails before 15:00 and passes from
  // then on.
  for (const RoundTrip& trip : session)
    if (trip.closedAt) end = end ? std::max(*end, *trip.closedAt) : *trip.closedAt;
  if (!end || now < *end + gap) return std::nullopt;
  const Date start = session.front().openedAt;
  // A position opened during the session and still open means it is not over yet.
  for (const RoundTrip& trip : trips)
    if (!trip.closedAt && trip.openedAt > start) return std::nullopt;

  Autopsy autopsy;
  autopsy.start = start;
  autopsy.end = *end;
  autopsy.trades = static_cast<std::int64_t>(session.size());
  std::set<std::string> ids;
  for (const RoundTrip& trip : session) {
    autopsy.pnl += trip.realizedPnL();
    ids.insert(trip.id());
    const TraderState* state = trip.state();
    if (state && state->drift && *state->drift >= kDriftedFrom) ++autopsy.drifted;
  }
  // Each grade adds to either kept or broke; creep and lucky are counted on top, so one trade can
  // appear in several figures.
  for (const ThesisGrade& grade : Thesis::grades(plans, session)) {
    ++(grade.kept ? autopsy.kept : autopsy.broke);
    if (grade.creep) ++autopsy.creep;
    if (grade.lucky()) ++autopsy.lucky;
  }
  // A chain counts once however many of its trades are in the session, and its trades outside the
  // session still count toward the minimum length.
  for (const Chain& chain : chains) {
    if (chain.trips.size() < kLongChain) continue;
    if (std::any_of(chain.trips.begin(), chain.trips.end(), [&](const std::string& id) { return ids.contains(id); }))
      ++autopsy.chains;
  }
  if (shadows) {
    const auto live = std::find_if(shadows->books.begin(), shadows->books.end(), [](const ShadowBook::Result& book) {
      return book.kind == ShadowBook::Policy::Kind::live;
    });
    if (live != shadows->books.end()) {
      double change = 0;
      // Adds replayed minus realized result per trade: -20 against -50 adds +30. A trade absent
      // from the live book adds nothing; without a live book `rules` stays none, not 0.
      for (const RoundTrip& trip : session) {
        const auto found = live->pnl.find(trip.id());
        if (found != live->pnl.end()) change += found->second - trip.realizedPnL();
      }
      autopsy.rules = change;
    }
  }
  return autopsy;
}

std::vector<std::string> Autopsy::lines() const {
  std::vector<std::string> out;
  out.push_back(Inflection::inflected("^[%lld trade](inflect: true), %@.", {trades, Fmt::usd(pnl)}));
  if (kept + broke > 0)
    out.push_back(L10n("Stamped trades: you kept the line on %lld and broke it on %lld.", {kept, broke}));
  if (creep > 0)
    out.push_back(Inflection::inflected(
        "Thesis creep: ^[%lld trade](inflect: true) held much longer than ^[their](agreeWithArgument: 1) category.",
        {creep}));
  if (lucky > 0)
    out.push_back(Inflection::inflected(
        "Lucky breaks: ^[%lld trade](inflect: true) broke a rule and still made money.", {lucky}));
  if (drifted > 0) out.push_back(L10n("High-drift buys: %lld.", {drifted}));
  if (chains > 0) out.push_back(L10n("Chains of 3+ trades: %lld.", {chains}));
  // The wording carries the sign, so -12 reads as a cost of 12.
  if (rules && std::abs(*rules) >= 0.5) {
    out.push_back(*rules > 0 ? L10n("Your rules would have kept %@.", {Fmt::usd(*rules)})
                             : L10n("Your rules would have cost %@.", {Fmt::usd(std::abs(*rules))}));
  }
  return out;
}

}  // namespace qx
