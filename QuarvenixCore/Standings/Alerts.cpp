// What of a batch of alerts reaches the trader: the alerts not posted yet, the trade alerts
// folded into one digest, and the bounded list of posted ids; and the alerts of trades that
// just closed. The alerts of what changed between two looks live in StandingAlerts.cpp.

#include "Standings/Alerts.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "RuleBooks/Adoption.h"

namespace qx::Alerts {

namespace {
namespace alert_batches {

constexpr std::string_view kBrokeWord = "broke";
constexpr std::string_view kDuringWord = "during";

/// `broke` and `closed` alerts: the ones that tell of a single trade and fold into a digest.
bool isTradeAlert(const Alert& alert) { return alert.kind == Alert::Kind::broke || alert.kind == Alert::Kind::closed; }

/// The number of distinct trip ids among the trade alerts for which `keep` holds.
std::int64_t distinctTradeTrips(const std::vector<Alert>& alerts, auto&& keep) {
  std::set<std::string> trips;
  for (const auto& alert : alerts)
    if (isTradeAlert(alert) && alert.tripID && keep(alert)) trips.insert(*alert.tripID);
  return static_cast<std::int64_t>(trips.size());
}

}  // namespace alert_batches
}  // namespace

std::vector<Alert> unposted(const std::vector<Alert>& alerts, const std::set<std::string>& posted) {
  std::vector<Alert> out;
  for (const auto& alert : alerts) {
    if (posted.contains(alert.id)) continue;
    // A broke id and the during id of the same rule and trade differ only in their first
    // word: a trade announced as opened during a wait or stop is not announced again.
    if (alert.kind == Alert::Kind::broke && alert.id.starts_with(alert_batches::kBrokeWord) &&
        posted.contains(std::string(alert_batches::kDuringWord) + alert.id.substr(alert_batches::kBrokeWord.size())))
      continue;
    out.push_back(alert);
  }
  return out;
}

std::vector<Alert> digest(const std::vector<Alert>& alerts, std::int64_t limit) {
  const auto first = std::find_if(alerts.begin(), alerts.end(), alert_batches::isTradeAlert);
  if (first == alerts.end()) return alerts;
  if (alert_batches::distinctTradeTrips(alerts, [](const Alert&) { return true; }) <= limit) return alerts;

  const auto closedTrips = alert_batches::distinctTradeTrips(alerts, [](const Alert& a) { return a.kind == Alert::Kind::closed; });
  const auto brokeTrips = alert_batches::distinctTradeTrips(alerts, [](const Alert& a) { return a.kind == Alert::Kind::broke; });
  // Alert title: many alerts as one.
  std::string title = closedTrips > 0 ? L10n("Trades closed since you last checked: %lld", {closedTrips})
                                      : L10n("Trades that broke a rule: %lld", {brokeTrips});
  std::string body = L10n("Open Vornacle to see them.");
  if (closedTrips > 0 && brokeTrips > 0) body = L10n("Trades that broke a rule: %lld.", {brokeTrips}) + " " + body;

  std::vector<Alert> out;
  std::copy_if(alerts.begin(), alerts.end(), std::back_inserter(out), [](const Alert& a) { return !alert_batches::isTradeAlert(a); });
  out.emplace_back("digest|" + first->id, Alert::Kind::digest, std::move(title), std::move(body));
  return out;
}

std::vector<std::string> posted(const std::vector<Alert>& alerts, const std::vector<std::string>& ids) {
  std::vector<std::string> out = ids;
  out.reserve(ids.size() + alerts.size());
  for (const auto& alert : alerts) out.push_back(alert.id);
  if (out.size() > postedKept) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(postedKept));
  return out;
}

std::vector<Alert> closed(const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& rules,
                          const std::vector<RoundTrip>& all, const Calendar& calendar, Date now) {
  std::vector<RoundTrip> scored;
  std::copy_if(trips.begin(), trips.end(), std::back_inserter(scored), [](const RoundTrip& t) { return t.isScored(); });
  if (scored.empty()) return {};
  const auto soldAt = Adoption::soldAtLine(scored, rules, all, calendar, now);
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.closedAt.value_or(0) < b.closedAt.value_or(0); });

  std::vector<Alert> out;
  out.reserve(scored.size());
  for (const auto& trip : scored) {
    const auto id = trip.id();
    std::string body = L10n("Add tags to this trade.");
    if (const auto rule = soldAt.find(id); rule != soldAt.end())
      body = L10n("You sold where %@ triggered (a rule you follow).", {rule->second.name}) + " " + body;
    out.emplace_back("closed||" + id, Alert::Kind::closed, L10n("%@ closed: %@", {trip.symbol, Fmt::usd(trip.realizedPnL())}),
                     std::move(body), id);
  }
  return out;
}

}  // namespace qx::Alerts
