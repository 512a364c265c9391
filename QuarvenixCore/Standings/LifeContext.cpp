/*
 * Groups the trader's days by hours slept and by mood, and tells what the days of each group made
 * on average. `LifeContext::report` sums the scored trips per day, joins the sums with the day
 * logs and keeps a bucket for each group with enough days. `LifeContext::insight` then writes
 * those buckets out as a note. The English labels link the two steps: they are stored in the
 * buckets and translated only when the note is written.
 */
#include "Standings/LifeContext.h"

#include <array>
#include <numeric>
#include <span>
#include <string_view>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"

namespace qx {
namespace {

// The position of a label is the number `sleepGroup` returns, so the two must keep the same order.
// The text also feeds the seed in `bucket`, so a reworded label can shift the range shown.
constexpr std::array<std::string_view, 4> kSleepLabels = {"less than 6 hours", "6 to 7 hours", "7 to 8 hours",
                                                          "8 hours or more"};
constexpr std::array<std::string_view, 3> kMoodLabels = {"bad", "average", "good"};

// A bound belongs to the group above it: exactly 6 hours gives 1, "6 to 7 hours", and exactly 8
// gives 3.
std::size_t sleepGroup(double hours) {
  if (hours < 6) return 0;
  if (hours < 7) return 1;
  if (hours < 8) return 2;
  return 3;
}

std::size_t moodGroup(std::int64_t mood) {
  if (mood <= 2) return 0;
  if (mood == 3) return 1;
  return 2;
}

// Needs at least one amount, since it divides by their number. The bounds are divided like the
// sum, to be per day: over 10 days, a low of -50 becomes -5.
LifeContext::Bucket bucket(std::string_view label, const std::vector<double>& amounts) {
  const auto n = static_cast<double>(amounts.size());
  const std::vector<std::vector<double>> sample{amounts};
  // Seeded from the label and not from a clock, so the same days give the same range each time.
  const auto seed = fnv1aHash("life|" + std::string(label));
  const auto range = Stats::bootstrapDraws(sample, 1000, seed, 0.9).front();
  return {std::string(label), static_cast<std::int64_t>(amounts.size()),
          std::accumulate(amounts.begin(), amounts.end(), 0.0) / n, range.low / n, range.high / n};
}

template <std::size_t N>
std::vector<LifeContext::Bucket> buckets(const std::array<std::string_view, N>& labels,
                                         const std::array<std::vector<double>, N>& groups) {
  // Groups with too few days are skipped, so a bucket's position does not tell its group; its
  // label does.
  std::vector<LifeContext::Bucket> out;
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::int64_t>(groups[i].size()) >= LifeContext::minDays) out.push_back(bucket(labels[i], groups[i]));
  return out;
}

std::string sleepLabel(std::string_view label) {
  // Each: Fills "After %@ of sleep".
  if (label == kSleepLabels[0]) return L10n("less than 6 hours");
  if (label == kSleepLabels[1]) return L10n("6 to 7 hours");
  if (label == kSleepLabels[2]) return L10n("7 to 8 hours");
  if (label == kSleepLabels[3]) return L10n("8 hours or more");
  return std::string(label);
}

std::string moodLabel(std::string_view label) {
  // Each: Fills "On days with a %@ mood".
  if (label == kMoodLabels[0]) return L10n("bad");
  if (label == kMoodLabels[1]) return L10n("average");
  if (label == kMoodLabels[2]) return L10n("good");
  return std::string(label);
}

}  // namespace

Insight LifeContext::insight() const {
  std::string detail;
  const auto add = [&detail](const std::string& sentence) {
    if (!detail.empty()) detail += ' ';
    detail += sentence;
  };
  for (const Bucket& bucket : sleep)
    add(Inflection::inflected(
        "After %@ of sleep (^[%lld day](inflect: true)): %@ per day on average, ranging from %@ to %@.",
        {sleepLabel(bucket.label), bucket.days, Fmt::signedUSD(bucket.average), Fmt::signedUSD(bucket.low),
         Fmt::signedUSD(bucket.high)}));
  for (const Bucket& bucket : mood)
    add(Inflection::inflected(
        "On %@ mood days (^[%lld day](inflect: true)): %@ per day on average, ranging from %@ to %@.",
        {moodLabel(bucket.label), bucket.days, Fmt::signedUSD(bucket.average), Fmt::signedUSD(bucket.low),
         Fmt::signedUSD(bucket.high)}));
  add(L10n("This is a fact about your days, not a rule."));

  Insight note;
  note.id = "life";
  note.kind = Insight::Kind::note;
  note.title = L10n("Your days by sleep and mood");
  note.detail = std::move(detail);
  return note;
}

// A log without scored trips that day adds nothing, and neither does a trading day without a log.
// If trips of +120 and -20 were opened on a day with 6.5 hours of sleep and no mood, 100 goes to
// the group "6 to 7 hours" and to no mood group.
std::optional<LifeContext> LifeContext::report(const std::vector<RoundTrip>& trips, const std::map<std::string, DayLog>& logs,
                                               const Calendar& calendar) {
  // A trip counts on the day it was opened, not the day it was closed.
  std::map<std::string, double> days;
  for (const RoundTrip& trip : trips)
    if (trip.isScored()) days[DayLog::key(trip.openedAt, calendar)] += trip.realizedPnL();

  std::array<std::vector<double>, kSleepLabels.size()> sleepGroups;
  std::array<std::vector<double>, kMoodLabels.size()> moodGroups;
  for (const auto& [key, amount] : days) {
    const auto log = logs.find(key);
    if (log == logs.end()) continue;
    if (log->second.sleep) sleepGroups[sleepGroup(*log->second.sleep)].push_back(amount);
    if (log->second.mood) moodGroups[moodGroup(*log->second.mood)].push_back(amount);
  }

  LifeContext context{buckets(kSleepLabels, sleepGroups), buckets(kMoodLabels, moodGroups)};
  // One bucket in either grouping is enough for a report.
  if (context.sleep.empty() && context.mood.empty()) return std::nullopt;
  return context;
}

}  // namespace qx
