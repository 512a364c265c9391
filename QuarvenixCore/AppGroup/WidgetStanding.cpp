#include "AppGroup/WidgetStanding.h"

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Standings/Alerts.h"

namespace qx {

namespace {

WidgetStanding::Line lineOf(const Standing& standing, const Calendar& calendar) {
  using Mark = WidgetStanding::Line::Mark;
  WidgetStanding::Line line{standing.rule.id, standing.rule.name, Mark::clear, {}};
  // Widget: when a rule's wait or stop ends. The placeholder is a time.
  const auto until = [&](Date at) { return L10n("until %@", {Fmt::time(at, calendar)}); };
  if (const auto* wait = std::get_if<Standing::Wait>(&standing.state)) {
    line.mark = Mark::wait;
    line.detail = until(wait->until);
  } else if (const auto* stop = std::get_if<Standing::Stop>(&standing.state)) {
    line.mark = Mark::stop;
    line.detail = until(stop->until);
  } else if (std::holds_alternative<Standing::Clear>(standing.state)) {
    // Widget: a rule that does not stop the trader now.
    line.detail = L10n("Clear");
  } else if (std::holds_alternative<Standing::Caution>(standing.state)) {
    line.mark = Mark::caution;
    // Widget: a rule that limits trades now, such as a smaller size.
    line.detail = L10n("Limit");
  } else if (std::holds_alternative<Standing::Act>(standing.state)) {
    line.mark = Mark::act;
    // The symbols as they are: outside text, never looked up.
    for (std::size_t i = 0; i < standing.trips.size() && i < 2; ++i) {
      line.detail += (i == 0 ? "" : ", ") + standing.trips[i].symbol;
    }
  } else {
    line.mark = Mark::standing;
    // Widget: a rule that always applies.
    line.detail = L10n("Reminder");
  }
  return line;
}

}  // namespace

WidgetStanding WidgetStanding::make(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar) {
  WidgetStanding content;
  content.readAt = snapshot ? snapshot->readAt : std::nullopt;
  const auto summary = snapshot && !snapshot->isEmpty() ? snapshot->summary(now, calendar) : std::nullopt;
  if (!summary) {
    content.kind = Empty{};
    content.headline = L10n("Open Vornacle and follow a rule first.");
    return content;
  }
  if (const auto* wait = std::get_if<StandingSummary::Wait>(&summary->overall)) {
    content.kind = Wait{wait->until};
    // Widget headline: do not trade yet.
    content.headline = L10n("Wait");
  } else if (const auto* stop = std::get_if<StandingSummary::Stop>(&summary->overall)) {
    content.kind = Stop{stop->until};
    content.headline = Alerts::done(stop->until, calendar, now);
  } else if (const auto* act = std::get_if<StandingSummary::Act>(&summary->overall)) {
    content.kind = Act{};
    const RoundTrip* open = nullptr;
    for (const auto& standing : summary->each) {
      if (!std::holds_alternative<Standing::Act>(standing.state)) continue;
      for (const auto& trip : standing.trips) {
        if (std::find(snapshot->settled.begin(), snapshot->settled.end(), trip.id()) == snapshot->settled.end()) {
          open = &trip;
          break;
        }
      }
      if (open) break;
    }
    // Widget headline. The placeholder is a token symbol.
    if (act->trips == 1 && open) content.headline = L10n("Decision necessary on %@", {open->symbol});
    // Widget headline.
    else content.headline = Inflection::inflected("Decision needed on ^[%lld position](inflect: true)",
                                                  {static_cast<long long>(act->trips)});
  } else {
    content.kind = Clear{};
    // Widget headline.
    content.headline = L10n("You can trade");
  }
  for (std::size_t i = 0; i < summary->each.size() && i < lineLimit; ++i) {
    content.lines.push_back(lineOf(summary->each[i], calendar));
  }
  return content;
}

}  // namespace qx
