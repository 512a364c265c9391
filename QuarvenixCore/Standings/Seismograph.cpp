#include "Standings/Seismograph.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/DecodingError.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/Stats.h"
#include "Records/DayLog.h"
#include "Rules/TripSets.h"

namespace qx::Seismograph {
namespace {

using Feature = TraderState::Feature;
using Kind = Pulse::Kind;

constexpr double kTimeframeSpan = 3'600;
constexpr double kRestingSpan = 129'600;  // 36 hours
constexpr double kHrvRecent = 7'200;
constexpr double kHistory = 1'209'600;  // 14 days
constexpr std::size_t kHrvReferences = 10;
constexpr std::size_t kUsualReadings = 5;
constexpr int kSleepDays = 14;
constexpr std::size_t kSleepNights = 5;
constexpr int kDebtDays = 3;
constexpr double kFlatSpread = 1e-9;

bool byTime(const Pulse& a, const Pulse& b) { return a.at < b.at; }

void set(Features& features, Feature feature, double value) {
  if (std::isfinite(value)) features[feature] = value;
}

/// The upper median: the element at ⌊n / 2⌋ of the sorted values.
double upperMedian(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

/// Readings of a kind as a ratio to their usual level for the same key.
void setRatio(Features& features, Feature feature, Kind kind, const Log& log, Date t) {
  const auto recent = log.slice(kind, t - window, t);
  if (recent.empty()) return;
  const Pulse& latest = recent.back();
  if (auto level = usual(log, kind, latest.key, t)) set(features, feature, latest.value / *level);
}

void setSleepDebt(Features& features, const Log& log, Date t) {
  std::vector<double> nights;
  std::vector<std::optional<double>> recent;
  for (int d = 0; d > -kSleepDays; --d) {
    const auto day = log.calendar.addingDays(t, d);
    std::optional<double> hours;
    if (day) {
      const auto found = log.nights.find(DayLog::key(*day, log.calendar));
      if (found != log.nights.end()) hours = found->second;
    }
    if (hours) nights.push_back(*hours);
    if (-d < kDebtDays) recent.push_back(hours);
  }
  if (nights.size() < kSleepNights || !recent.front()) return;
  const double usualNight = upperMedian(nights);
  double debt = 0;
  for (const auto& hours : recent)
    if (hours) debt += std::max(usualNight - *hours, 0.0);
  set(features, Feature::sleepDebt, debt);
}

void update(Baseline::Running& running, double x) {
  running.n += 1;
  const double delta = x - running.mean;
  running.mean += delta / static_cast<double>(running.n);
  running.m2 += delta * (x - running.mean);
}

}  // namespace

Log::Log(std::vector<Pulse> pulses_, std::map<std::string, double> nights_, Calendar calendar_)
    : pulses(std::move(pulses_)), nights(std::move(nights_)), calendar(std::move(calendar_)) {
  // Readers mostly hand their pulses over in time order already; a time that is not a
  // number orders with nothing, so the sort alone knows where it leaves such a pulse.
  const bool ordered = std::is_sorted(pulses.begin(), pulses.end(), byTime) &&
                       std::none_of(pulses.begin(), pulses.end(), [](const Pulse& pulse) { return std::isnan(pulse.at); });
  if (!ordered) std::stable_sort(pulses.begin(), pulses.end(), byTime);
  for (const Pulse& pulse : pulses) byKind[pulse.kind].push_back(pulse);
}

std::span<const Pulse> Log::slice(Pulse::Kind kind, Date start, Date end) const {
  const auto found = byKind.find(kind);
  if (found == byKind.end()) return {};
  const auto& list = found->second;
  const auto notBefore = [](Date bound) { return [bound](const Pulse& pulse) { return pulse.at < bound; }; };
  const auto first = std::partition_point(list.begin(), list.end(), notBefore(start));
  const auto last = std::partition_point(first, list.end(), notBefore(end));
  return {first, last};
}

std::optional<double> usual(const Log& log, Pulse::Kind kind, const std::optional<std::string>& key, Date t) {
  std::vector<double> values;
  for (const Pulse& pulse : log.slice(kind, t - kHistory, t))
    if (pulse.key == key && pulse.value > 0) values.push_back(pulse.value);
  if (values.size() < kUsualReadings) return std::nullopt;
  return upperMedian(std::move(values));
}

Features features(Date t, const Log& log) {
  Features out;

  // Looks and switches say something only while the watch was running to see them.
  if (log.slice(Kind::alive, t - window, t).size() >= 2) {
    std::set<std::string> tokens;
    for (const Pulse& look : log.slice(Kind::look, t - window, t))
      if (look.key) tokens.insert(*look.key);
    set(out, Feature::scanVelocity, static_cast<double>(tokens.size()) / 3);
    const auto switches = log.slice(Kind::appSwitch, t - window, t).size() + log.slice(Kind::tabSwitch, t - window, t).size();
    set(out, Feature::switchRate, static_cast<double>(switches) / 15);
  }

  if (const auto frames = log.slice(Kind::timeframe, t - kTimeframeSpan, t); !frames.empty() && frames.back().value > 0)
    set(out, Feature::timeframe, frames.back().value);

  setRatio(out, Feature::slippageX, Kind::slippage, log, t);
  setRatio(out, Feature::feeX, Kind::priorityFee, log, t);

  const auto heart = log.slice(Kind::heartRate, t - window, t);
  const auto resting = log.slice(Kind::restingHeartRate, t - kRestingSpan, t);
  if (!heart.empty() && !resting.empty()) {
    double sum = 0;
    for (const Pulse& pulse : heart) sum += pulse.value;
    set(out, Feature::hrDelta, sum / static_cast<double>(heart.size()) - resting.back().value);
  }

  if (const auto recent = log.slice(Kind::hrv, t - kHrvRecent, t); !recent.empty()) {
    std::vector<double> reference;
    for (const Pulse& pulse : log.slice(Kind::hrv, t - kHistory, t - kHrvRecent)) reference.push_back(pulse.value);
    if (reference.size() >= kHrvReferences) {
      double mean = 0;
      for (double value : reference) mean += value;
      mean /= static_cast<double>(reference.size());
      const auto variance = Stats::sampleVariance(reference);
      if (variance && *variance > 0) set(out, Feature::hrvZ, (recent.back().value - mean) / std::sqrt(*variance));
    }
  }

  setSleepDebt(out, log, t);
  return out;
}

Baseline Baseline::make(std::vector<Entry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.end < b.end; });
  Baseline baseline;
  baseline.ends.reserve(entries.size());
  Statistics all;
  Statistics good;
  std::set<std::int64_t> goodSessions;
  for (const Entry& entry : entries) {
    for (const auto& [feature, x] : entry.values) {
      if (feature == Feature::hrvZ) continue;
      const double value = feature == Feature::timeframe ? std::log(x) : x;
      update(all[feature], value);
      if (entry.good) update(good[feature], value);
    }
    if (entry.good) goodSessions.insert(entry.session);
    baseline.ends.push_back(entry.end);
    baseline.all.push_back(all);
    baseline.good.push_back(good);
    baseline.goodSessions.push_back(static_cast<std::int64_t>(goodSessions.size()));
  }
  return baseline;
}

std::optional<double> Baseline::z(TraderState::Feature feature, double x, Date t) const {
  if (feature == Feature::hrvZ) return -x;
  const auto i = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), t) - ends.begin());
  const auto& statistics = goodSessions[i] < goodSessionsNeeded ? all[i] : good[i];
  const auto found = statistics.find(feature);
  if (found == statistics.end() || found->second.n < minValues) return std::nullopt;
  const Running& running = found->second;
  const double spread = std::sqrt(running.m2 / static_cast<double>(running.n - 1));
  if (!(spread > kFlatSpread)) return std::nullopt;
  if (feature == Feature::timeframe) return -((std::log(x) - running.mean) / spread);
  return (x - running.mean) / spread;
}

Baseline baseline(const std::vector<RoundTrip>& trips, const Log& log, const std::map<std::string, Features>& cache) {
  if (log.pulses.empty()) return Baseline::make({});
  const Date first = log.pulses.front().at;
  std::vector<Baseline::Entry> entries;
  const auto sessions = TripSets::sessions(TripSets::countedClosedSorted(trips), sessionGap);
  for (std::size_t number = 0; number < sessions.size(); ++number) {
    const auto& session = sessions[number];
    std::optional<Date> end;
    double result = 0;
    for (const RoundTrip& trip : session) {
      if (trip.closedAt && (!end || *trip.closedAt > *end)) end = trip.closedAt;
      result += trip.realizedPnL();
    }
    if (!end) continue;
    for (const RoundTrip& trip : session) {
      if (!(trip.openedAt >= first)) continue;
      const auto cached = cache.find(trip.id());
      Features values = cached != cache.end() ? cached->second : features(trip.openedAt, log);
      if (!values.empty()) entries.push_back({*end, result > 0, static_cast<std::int64_t>(number), std::move(values)});
    }
  }
  return Baseline::make(std::move(entries));
}

std::optional<TraderState> state(const Features& values, const Baseline& baseline, Date t) {
  if (values.empty()) return std::nullopt;
  TraderState out;
  out.values = values;
  for (const auto& [feature, x] : values)
    if (auto score = baseline.z(feature, x, t); score && std::isfinite(*score)) out.z[feature] = *score;
  if (out.z.size() >= 2) {
    double sum = 0;
    for (const auto& [feature, score] : out.z) sum += std::max(score, 0.0);
    out.drift = sum / static_cast<double>(out.z.size());
  }
  return out;
}

std::optional<TraderState> now(const std::vector<RoundTrip>& trips, const Log& log, Date t) {
  return state(features(t, log), baseline(trips, log, {}), t);
}

void addStates(std::vector<RoundTrip>& trips, const Log& log) {
  if (log.pulses.empty()) return;
  const Date first = log.pulses.front().at;
  // Each trade's features are measured once, for the baseline and for its own state.
  std::map<std::string, Features> cache;
  for (const RoundTrip& trip : trips)
    if (trip.openedAt >= first) cache[trip.id()] = features(trip.openedAt, log);
  const Baseline history = baseline(trips, log, cache);
  for (RoundTrip& trip : trips) {
    if (!(trip.openedAt >= first)) continue;
    const auto cached = cache.find(trip.id());
    trip.setState(state(cached != cache.end() ? cached->second : Features{}, history, trip.openedAt));
  }
}

namespace {

StoreFile stateStore(const std::filesystem::path& folder) {
  return StoreFile(folder / stateFile, StoreFile::Options{.area = "state", .title = "The trader-state readings file"});
}

FactReadings decodeState(const std::string& text) {
  std::size_t tooDeep = 0;
  const auto json = json_coding::parseBounded(text, &tooDeep);
  if (!json) throw DecodingError::dataCorrupted("it is not JSON");
  if (tooDeep > 0) throw DecodingError::dataCorrupted("it nests too deep");
  DateFormScope dates(DateForm::sinceReference);
  return json->get<FactReadings>();
}

}  // namespace

void writeState(const std::optional<FactReadings>& readings, const std::filesystem::path& folder) {
  const StoreFile store = stateStore(folder);
  if (readings) {
    std::optional<std::string> text;
    try {
      DateFormScope dates(DateForm::sinceReference);
      text = json_coding::compactText(nlohmann::json(*readings));
    } catch (const std::exception&) {
      // Readings that cannot be written must not stay behind as if they were current.
    }
    if (text) {
      Folders::makePrivate(folder);
      try {
        // One value: the new readings replace what the file held; a file there that
        // cannot be read is set aside first and noted.
        store.replace(*text, [](const std::string& stored) { decodeState(stored); });
      } catch (const FileError&) {
        // The previous readings stay; they go stale on their own within minutes.
      }
      return;
    }
  }
  store.remove();
}

std::optional<FactReadings> readState(const std::filesystem::path& folder) {
  // What cannot be read is none here; the next write sets it aside.
  return stateStore(folder).load<FactReadings>(decodeState).value;
}

}  // namespace qx::Seismograph
