#include "Evaluation/NearbySettings.h"

#include <algorithm>
#include <utility>

#include "Evaluation/NetworkTrips.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleVariants.h"

namespace qx {
namespace NearbySettings {

std::map<std::string, Sensitivity> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                       const Calendar& calendar, Date now) {
  std::map<std::string, Sensitivity> result;
  NetworkTrips networks(trips);
  for (const Insight& insight : insights) {
    if (!insight.spec || !insight.replay) continue;
    const auto variants = RuleVariants::of(*insight.spec);
    if (!variants) continue;
    const NetworkTrips::Set& on = networks.on(insight.network);
    std::vector<Sensitivity::Point> points;
    points.reserve(variants->size());
    for (const RuleVariant& variant : *variants) {
      // Only the change of each setting's replay is read, so its ids are never written out.
      const double keeps =
          RuleChecker::replays(variant.spec)
              ? on.keys.deltaOfHits(RuleChecker::hits(variant.spec, *on.trips, on.counted, calendar, now), *on.trips)
              : 0.0;
      points.push_back(Sensitivity::Point{variant.label, keeps, variant.isFitted});
    }
    const bool fittedKeeps = std::any_of(points.begin(), points.end(),
                                         [](const Sensitivity::Point& point) { return point.isFitted && HalfCent::atLeast(point.keeps); });
    if (!fittedKeeps) continue;
    if (auto sensitivity = make(std::move(points))) result.insert_or_assign(insight.id, std::move(*sensitivity));
  }
  return result;
}

std::optional<Sensitivity> make(std::vector<Sensitivity::Point> points) {
  const auto fitted = std::find_if(points.begin(), points.end(), [](const Sensitivity::Point& point) { return point.isFitted; });
  if (fitted == points.end()) return std::nullopt;
  const double threshold = fitted->keeps * 0.5;
  const auto position = static_cast<std::size_t>(fitted - points.begin());

  // Each side from the fitted point outwards, nearest first; a side without points drops.
  std::vector<std::vector<const Sensitivity::Point*>> sides;
  std::vector<const Sensitivity::Point*> lower;
  for (std::size_t i = position; i-- > 0;) lower.push_back(&points[i]);
  std::vector<const Sensitivity::Point*> upper;
  for (std::size_t i = position + 1; i < points.size(); ++i) upper.push_back(&points[i]);
  if (!lower.empty()) sides.push_back(std::move(lower));
  if (!upper.empty()) sides.push_back(std::move(upper));

  const Sensitivity::Point* holding = nullptr;  // the first holding point, lower side first
  const Sensitivity::Point* failing = nullptr;  // nearest point of the first side that holds nowhere
  std::size_t holdingSides = 0;
  for (const auto& side : sides) {
    const auto found = std::find_if(side.begin(), side.end(), [threshold](const Sensitivity::Point* point) {
      return point->keeps >= threshold;
    });
    if (found != side.end()) {
      ++holdingSides;
      if (!holding) holding = *found;
    } else if (!failing) {
      failing = side.front();
    }
  }

  Sensitivity sensitivity;
  sensitivity.isRobust = holdingSides > 0;
  if (holdingSides == sides.size()) {
    sensitivity.note = L10n("It also holds up at nearby values.");
  } else if (holdingSides == 0) {
    sensitivity.note = L10n("Nearby values add much less, so this result could just be noise.");
  } else {
    // Translator: the placeholders are settings of a rule: 3 minutes, 15%, $50.00
    sensitivity.note = L10n("It also holds up at %@, though not at %@.", {holding->label, failing->label});
  }
  sensitivity.points = std::move(points);
  return sensitivity;
}

}  // namespace NearbySettings
}  // namespace qx
