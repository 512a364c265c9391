#include "Standings/LifeContext.h"

#include <array>
#include <numeric>
#include <span>
#include <string_view>

#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"

namespace qx {
namespace {

constexpr std::array<std::string_view, 4> kSleepLabels = {"less than 6 hours", "6 to 7 hours", "7 to 8 hours",
                                                          "8 hours or more"};
constexpr std::array<std::string_view, 3> kMoodLabels = {"bad", "average", "good"};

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

LifeContext::Bucket bucket(std::string_view label, const std::vector<double>& amounts) {
  const auto n = static_cast<double>(amounts.size());
  const std::vector<std::vector<double>> sample{amounts};
  const auto seed = fnv1aHash("life|" + std::string(label));
  const auto range = Stats::bootstrapDraws(sample, 1000, seed, 0.9).front();
  return {std::string(label), static_cast<std::int64_t>(amounts.size()),
          std::accumulate(amounts.begin(), amounts.end(), 0.0) / n, range.low / n, range.high / n};
}

template <std::size_t N>
std::vector<LifeContext::Bucket> buckets(const std::array<std::string_view, N>& labels,
                                         const std::array<std::vector<double>, N>& groups) {
  std::vector<LifeContext::Bucket> out;
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::int64_t>(groups[i].size()) >= LifeContext::minDays) out.push_back(bucket(labels[i], groups[i]));
  return out;
}

}  // namespace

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
  if (context.sleep.empty() && context.mood.empty()) return std::nullopt;
  return context;
}

}  // namespace qx
