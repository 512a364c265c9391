// The alerts the model hands the trader: a batch the capabilities announce, and the end of a
// trading session with its card.
#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Model/AppSetup.h"
#include "Model/Navigator.h"
#include "Model/Notifier.h"
#include "Standings/Alerts.h"

namespace qx::app {

namespace {

/// The pause after the last trade from which a session counts as over.
constexpr double kSessionGap = 7'200;
/// A session that ended longer ago than this (while the application was closed) is not told.
constexpr double kSessionNoticeAge = 10'800;

}  // namespace

void AppModel::announce(const std::vector<Alert>& batch) {
  if (showsSample()) return;
  const bool reload = std::any_of(batch.begin(), batch.end(), [](const Alert& a) { return a.kind == Alert::Kind::reload; });
  if (reload && *day_->stopShortcut && !(*day_->stopShortcut)->empty())
    day_->runShortcut(**day_->stopShortcut, BumpEvent::Kind::reload, setup_->clock->now());
  if (!*settings_->notify) return;
  const auto fresh = Alerts::unposted(batch, {postedAlerts->begin(), postedAlerts->end()});
  if (fresh.empty()) return;
  // The trade category's buttons follow the top tags, which may have changed since the last
  // batch.
  const auto tags = notes_->topTags();
  Notifier::shared().registerCategories(tags);
  for (const auto& alert : Alerts::digest(fresh, Alerts::digestLimit)) Notifier::shared().post(alert, tags);
  postedAlerts = Alerts::posted(fresh, *postedAlerts);
}

// Posts the end of the last trading session once, within 3 hours of its end, and shows its card in
// `autopsyPanel`.
void AppModel::postAutopsy() {
  if (!*settings_->notify || showsSample() || !*review) return;
  const Review& current = **review;
  const std::vector<Chain> chains = current.chains ? *current.chains : std::vector<Chain>{};
  const auto autopsy = Autopsy::last(current.trips, *seals_->plans, chains, rules_->shadows->get(), kSessionGap, *clock);
  if (!autopsy) return;
  if (*clock - autopsy->end >= kSessionNoticeAge) return;
  if (const auto posted = saved->autopsyPosted(); posted && !(*posted < autopsy->end)) return;
  saved->setAutopsyPosted(autopsy->end);

  std::string body;
  for (const std::string& line : autopsy->lines()) body += (body.empty() ? "" : " ") + line;
  const auto end = static_cast<long long>(std::floor(autopsy->end));
  Notifier::shared().post(Alert("autopsy|" + std::to_string(end), Alert::Kind::autopsy, L10n("Your session ended"), body));

  navigator().showAutopsy(*autopsy);
}

}  // namespace qx::app
