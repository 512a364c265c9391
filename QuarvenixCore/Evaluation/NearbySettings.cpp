#include "Evaluation/NearbySettings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Evaluation/NetworkTrips.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleEvaluation.h"
#include "Rules/RuleVariants.h"
#include "Rules/TripSets.h"
#include "Rules/TripTable.h"
#include "RuleBooks/TripKeys.h"

namespace qx {
namespace {

// The one kind all the variants share, when it is one of `kinds`; a grid reads one kind only.
std::optional<RuleSpec::Case> gridKind(const std::vector<RuleVariant>& variants, std::initializer_list<RuleSpec::Case> kinds) {
  if (variants.empty()) return std::nullopt;
  const RuleSpec::Case kind = variants.front().spec.kind();
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
  for (const RuleVariant& variant : variants)
    if (variant.spec.kind() != kind) return std::nullopt;
  return kind;
}

// The hits of a time stop or a price stop at each of its nearby settings, as
// `RuleChecker::hits` gives them, with each trip's path read once for the whole grid: both
// kinds weigh every counted trip on its own, and with the settings taken in ascending order
// the sample each question stops at never moves back. None for other kinds, or when a
// setting is no number (it has no order).
std::optional<std::vector<RuleSpec::Hits>> stopGridHits(const std::vector<RuleVariant>& variants,
                                                        TripView counted) {
  using Case = RuleSpec::Case;
  const auto shared = gridKind(variants, {Case::timeStop, Case::priceStop});
  if (!shared) return std::nullopt;
  const Case kind = *shared;
  std::vector<double> settings;
  for (const RuleVariant& variant : variants) {
    const double setting =
        kind == Case::timeStop ? variant.spec.as<RuleSpec::TimeStop>()->limit : variant.spec.as<RuleSpec::PriceStop>()->stop;
    if (std::isnan(setting)) return std::nullopt;
    settings.push_back(setting);
  }
  std::vector<std::size_t> order(settings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&settings](std::size_t a, std::size_t b) { return settings[a] < settings[b]; });

  std::vector<RuleSpec::Hits> hits(settings.size());
  for (const RoundTrip& trip : counted) {
    std::size_t from = 0;  // the sample the last question stopped at
    for (const std::size_t k : order) {
      const double setting = settings[k];
      // Growing limits and deepening stops only move further along the path.
      std::optional<Replay::Effect> effect = kind == Case::timeStop ? RuleChecker::timeStopEffect(trip, setting, from)
                                                                    : RuleChecker::priceStopEffect(trip, setting, from);
      if (effect) hits[k].emplace_back(&trip, std::move(*effect));
    }
  }
  return hits;
}

// The hits of a daily stop or a profit lock at each of its nearby settings: the days and
// their running results worked out once for all of them. None for other kinds.
std::optional<std::vector<RuleSpec::Hits>> dayLimitGridHits(const std::vector<RuleVariant>& variants,
                                                            TripView counted, const Calendar& calendar) {
  using Case = RuleSpec::Case;
  const auto shared = gridKind(variants, {Case::dailyStop, Case::profitLock});
  if (!shared) return std::nullopt;
  const Case kind = *shared;
  std::vector<double> limits;
  for (const RuleVariant& variant : variants) {
    // The limit `RuleChecker::hits` asks the days about.
    limits.push_back(kind == Case::dailyStop ? -variant.spec.as<RuleSpec::DailyStop>()->limit
                                             : variant.spec.as<RuleSpec::ProfitLock>()->after);
  }
  std::vector<RuleSpec::Hits> hits;
  hits.reserve(limits.size());
  for (const std::vector<std::size_t>& opened : TripSets::openedAfterDayLimitOrders(counted, calendar, limits)) {
    RuleSpec::Hits& skipped = hits.emplace_back();
    skipped.reserve(opened.size());
    for (const std::size_t i : opened) skipped.emplace_back(&counted[i], Replay::Skip{});
  }
  return hits;
}

// The hits of a session rule at each of its nearby settings, which share one gap: the
// sessions cut once for all of them. None for other kinds or when the gaps differ.
std::optional<std::vector<RuleSpec::Hits>> sessionGridHits(const std::vector<RuleVariant>& variants,
                                                           TripView counted) {
  using Case = RuleSpec::Case;
  const auto shared = gridKind(variants, {Case::sessionTrades, Case::sessionLength});
  if (!shared) return std::nullopt;
  const Case kind = *shared;
  const auto gapOf = [kind](const RuleSpec& spec) {
    return kind == Case::sessionTrades ? spec.as<RuleSpec::SessionTrades>()->gap : spec.as<RuleSpec::SessionLength>()->gap;
  };
  const double gap = gapOf(variants.front().spec);
  for (const RuleVariant& variant : variants)
    if (!(gapOf(variant.spec) == gap)) return std::nullopt;

  const std::vector<std::vector<std::size_t>> sessions = TripSets::sessionOrder(counted, gap);
  std::vector<RuleSpec::Hits> hits(variants.size());
  for (std::size_t k = 0; k < variants.size(); ++k) {
    const RuleSpec& spec = variants[k].spec;
    // Which trip of a session breaks the rule, as `RuleChecker::hits` tells it.
    const auto breaks = [&](const std::vector<std::size_t>& session, std::size_t i) {
      if (kind == Case::sessionTrades) return i >= spec.as<RuleSpec::SessionTrades>()->allowed();
      return counted[session[i]].openedAt - counted[session.front()].openedAt > spec.as<RuleSpec::SessionLength>()->limit;
    };
    for (const auto& session : sessions)
      for (std::size_t i = 0; i < session.size(); ++i)
        if (breaks(session, i)) hits[k].emplace_back(&counted[session[i]], Replay::Skip{});
  }
  return hits;
}

// The hits of a token limit at each of its nearby settings: for every counted trip, how many
// losing trades on its token closed before it opened on its opening day, counted once for
// the whole grid as `RuleChecker::hits` counts them for each setting. None for other kinds.
std::optional<std::vector<RuleSpec::Hits>> tokenLimitGridHits(const std::vector<RuleVariant>& variants,
                                                              TripView counted, const Calendar& calendar) {
  using Case = RuleSpec::Case;
  if (!gridKind(variants, {Case::tokenLimit})) return std::nullopt;
  const auto lostBefore = RuleChecker::tokenDayLossesBefore(counted, calendar);
  std::vector<RuleSpec::Hits> hits(variants.size());
  for (std::size_t k = 0; k < variants.size(); ++k) {
    const std::int64_t losses = variants[k].spec.as<RuleSpec::TokenLimit>()->losses;
    for (std::size_t i = 0; i < counted.size(); ++i)
      if (lostBefore[i] ? *lostBefore[i] >= losses : losses <= 0) hits[k].emplace_back(&counted[i], Replay::Skip{});
  }
  return hits;
}

// The hits of a token wait at each of its nearby settings: the counted trips' tokens and
// losses gathered once for the whole grid, as `RuleChecker::hits` weighs each setting. None
// for other kinds.
std::optional<std::vector<RuleSpec::Hits>> tokenWaitGridHits(const std::vector<RuleVariant>& variants, TripView counted) {
  if (!gridKind(variants, {RuleSpec::Case::tokenWait})) return std::nullopt;
  std::vector<double> windows;
  windows.reserve(variants.size());
  for (const RuleVariant& variant : variants) windows.push_back(variant.spec.as<RuleSpec::TokenWait>()->window);
  return RuleChecker::tokenWaitHits(windows, counted);
}

// The hits of a written rule at each of its nearby settings, as `RuleChecker::hits` gives
// them over `bookOf()`, trip by trip rather than setting by setting: the settings differ
// only in one number, so each trip is moved to once and each fact it is asked read once
// for all of them. Every setting still judges the trips in their order. None for other
// kinds.
std::optional<std::vector<RuleSpec::Hits>> programGridHits(const std::vector<RuleVariant>& variants, TripView counted,
                                                           const std::function<const FactBook&()>& bookOf) {
  if (!gridKind(variants, {RuleSpec::Case::program})) return std::nullopt;
  std::vector<const RuleProgram*> judged;  // none for a setting that reads no fact and hits nothing
  for (const RuleVariant& variant : variants) {
    const RuleProgram& program = *variant.spec.as<RuleProgram>();
    judged.push_back(program.isInert() || program.event() != RuleProgram::Event::buy ? nullptr : &program);
  }
  if (std::none_of(judged.begin(), judged.end(), [](const RuleProgram* program) { return program; }))
    return std::vector<RuleSpec::Hits>(variants.size());
  return gridHits(judged, bookOf(), counted);
}

// The replays of a take-profit or a trailing stop at each of its nearby settings, by rows
// of the counted trips, with each trip's path read once for the whole grid as
// `RuleChecker::takeProfitRows` and `RuleChecker::trailingStopRows` read it. None for other
// kinds, when a setting is no number, or when the trailing stops' arms differ.
std::optional<std::vector<RowReplay>> pathGridRows(const std::vector<RuleVariant>& variants, TripView counted) {
  using Case = RuleSpec::Case;
  const auto shared = gridKind(variants, {Case::takeProfit, Case::trailingStop});
  if (!shared) return std::nullopt;
  std::vector<double> settings;
  if (*shared == Case::takeProfit) {
    for (const RuleVariant& variant : variants) settings.push_back(variant.spec.as<RuleSpec::TakeProfit>()->target);
  } else {
    for (const RuleVariant& variant : variants) {
      const auto* stop = variant.spec.as<RuleSpec::TrailingStop>();
      if (!(stop->arm == variants.front().spec.as<RuleSpec::TrailingStop>()->arm)) return std::nullopt;
      settings.push_back(stop->trail);
    }
  }
  if (std::any_of(settings.begin(), settings.end(), [](double setting) { return std::isnan(setting); })) return std::nullopt;
  if (*shared == Case::takeProfit) return RuleChecker::takeProfitRows(settings, counted);
  const double arm[] = {variants.front().spec.as<RuleSpec::TrailingStop>()->arm};
  return RuleChecker::trailingStopRows(settings, arm, counted);
}

// What a replay by rows of the set's counted trips keeps over the set's trips, as
// `TripKeys::deltaOfHits` weighs the hits it was made of when the set's ids are distinct:
// each touched trip once, in the trips' order.
double keepsOfRows(const RowReplay& replay, const NetworkTrips::Set& on) {
  TripKeys::Placed placed;
  placed.reserve(replay.effects.size());
  for (const auto& [row, effect] : replay.effects) placed.emplace_back(on.countedRows[row], &effect);
  return TripKeys::deltaOfPlaced(std::move(placed), on.trips);
}

// The hits of every nearby setting worked out together, for the kinds whose grid reads the
// trips once; none for the others, whose settings are asked one at a time.
std::optional<std::vector<RuleSpec::Hits>> settingGridHits(const std::vector<RuleVariant>& variants,
                                                           TripView counted, const Calendar& calendar,
                                                           const std::function<const FactBook&()>& bookOf) {
  if (auto hits = stopGridHits(variants, counted)) return hits;
  if (auto hits = programGridHits(variants, counted, bookOf)) return hits;
  if (auto hits = dayLimitGridHits(variants, counted, calendar)) return hits;
  if (auto hits = tokenLimitGridHits(variants, counted, calendar)) return hits;
  if (auto hits = tokenWaitGridHits(variants, counted)) return hits;
  return sessionGridHits(variants, counted);
}

}  // namespace

namespace NearbySettings {

std::map<std::string, Sensitivity> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                       const Calendar& calendar, Date now, const TripTable* ids) {
  std::map<std::string, Sensitivity> result;
  NetworkTrips networks(trips, ids);
  for (const Insight& insight : insights) {
    if (!insight.spec || !insight.replay) continue;
    const auto variants = RuleVariants::of(*insight.spec);
    if (!variants) continue;
    const NetworkTrips::Set& on = networks.on(insight.network);
    std::vector<Sensitivity::Point> points;
    points.reserve(variants->size());
    const std::function<const FactBook&()> bookOf = [&]() -> const FactBook& { return on.book(calendar); };
    // Over distinct ids a path rule's settings are weighed from their replays by rows; the
    // other kinds' from their hits.
    const auto rows = on.keys.distinct() ? pathGridRows(*variants, on.counted) : std::nullopt;
    std::optional<std::vector<RuleSpec::Hits>> grid;
    if (!rows) grid = settingGridHits(*variants, on.counted, calendar, bookOf);
    for (std::size_t k = 0; k < variants->size(); ++k) {
      const RuleVariant& variant = (*variants)[k];
      // Only the change of each setting's replay is read, so its ids are never written out.
      double keeps = 0.0;
      if (RuleChecker::replays(variant.spec)) {
        keeps = rows   ? keepsOfRows((*rows)[k], on)
                : grid ? on.keys.deltaOfHits((*grid)[k], on.trips)
                     : on.keys.deltaOfHits(RuleChecker::hits(variant.spec, on.trips, on.counted, calendar, now, bookOf), on.trips);
      }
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
