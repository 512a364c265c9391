// The sample source's made-up readings: each hands the review what the sample makes up
// for the trips it is given.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/KeyDigest.h"
#include "Records/PricePath.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "Reports/Controls.h"
#include "Sample/SampleKept.h"
#include "Sample/SampleSource.h"

namespace qx {

namespace {

/// The key handed over, else the trips' own.
std::uint64_t keyOf(TripView trips, const std::optional<std::uint64_t>& key) {
  return key ? *key : madeUpDigest(trips);
}

}  // namespace

std::uint64_t SampleSource::readingsKey(TripView trips) const { return madeUpDigest(trips); }

std::pair<std::uint64_t, std::uint64_t> SampleSource::readingsKeys(TripView trips, TripView part) const {
  return madeUpDigests(trips, part);
}

std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> SampleSource::madeUpPaths(TripView trips,
                                                                                       std::optional<std::uint64_t> key) const {
  const std::uint64_t digest = keyOf(trips, key);
  return kept_->paths.shared(digest, [&] {
    const auto tapes = kept_->tapes.peek(digest);
    if (!tapes) return boxedInOrder(sample_->paths(trips));
    // With the trips' tapes made already, the paths of the trips that have one are made
    // after the others: a review lets most of them go once the tapes have priced their
    // trips, and made together they leave whole pages free, not gaps among the others.
    TripRefs others;
    TripRefs taped;
    for (const RoundTrip& trip : trips) (tapes->contains(trip.id()) ? taped : others).push_back(trip);
    // A trip's id is in one part only, as whether it has a tape goes by its id.
    auto boxed = boxedInOrder(sample_->paths(others));
    boxed.merge(boxedInOrder(sample_->paths(taped)));
    return boxed;
  });
}

void SampleSource::forgetReplacedPaths(std::uint64_t key, std::span<const PricePath* const> replaced) const {
  if (replaced.empty()) return;
  using Paths = std::map<std::string, Boxed<PricePath>>;
  kept_->paths.replace(key, [&](const Paths& paths) -> std::optional<Paths> {
    Paths left;
    for (const auto& [id, path] : paths) {
      if (!std::binary_search(replaced.begin(), replaced.end(), path.get())) left.emplace_hint(left.end(), id, path);
    }
    if (left.size() == paths.size()) return std::nullopt;
    return left;
  });
}

std::shared_ptr<const std::map<std::string, Boxed<PoolTape>>> SampleSource::madeUpPoolTapes(
    TripView trips, std::optional<std::uint64_t> key) const {
  return kept_->tapes.shared(keyOf(trips, key), [&] {
    return boxedInOrder(sample_->poolTapes(trips));
  });
}

std::map<std::string, Room> SampleSource::madeUpRooms(const std::vector<RoundTrip>& trips) const {
  return sample_->rooms(trips);
}

std::shared_ptr<const std::map<std::string, LineInfo>> SampleSource::madeUpLines(TripView trips,
                                                                                 std::optional<std::uint64_t> key) const {
  return kept_->lines.shared(keyOf(trips, key), [&] { return Sample::lines(trips); });
}

std::vector<Boxed<Try>> SampleSource::madeUpTries(const std::vector<RoundTrip>& trips,
                                                  std::span<const LookRead> looks) const {
  return sample_->boxedTries(trips, looks);
}

std::vector<Look> SampleSource::madeUpLooks(const std::vector<RoundTrip>& trips, std::optional<std::uint64_t> key) const {
  // Made in the form they are kept in, and made whole from it for every call.
  return kept_->looks.shared(keyOf(trips, key), [&] { return sample_->keptLooks(trips); })->looks();
}

MadeUpReadings::LookReads SampleSource::madeUpLookReads(const std::vector<RoundTrip>& trips,
                                                        std::optional<std::uint64_t> key) const {
  // Read where they are kept: the reads hold the kept looks they point into.
  auto kept = kept_->looks.shared(keyOf(trips, key), [&] { return sample_->keptLooks(trips); });
  auto looks = kept->reads();
  return {std::move(kept), std::move(looks)};
}

std::shared_ptr<const MadeUpReadings::Makers> SampleSource::madeUpMakers(const std::vector<RoundTrip>& trips,
                                                                        std::optional<std::uint64_t> key) const {
  return kept_->makers.shared(keyOf(trips, key), [&]() -> Makers {
    auto makers = Sample::makers(trips);
    return {std::move(makers.creators), std::move(makers.funders)};
  });
}

BookReader::Read SampleSource::madeUpBook(const std::vector<RoundTrip>& trips, Date now) const {
  return sample_->holderRing(trips, now);
}

std::vector<Pulse> SampleSource::madeUpPulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const {
  // Made afresh: a review reads them through the kept log, only other readers ask for them.
  return sample_->pulses(trips, calendar);
}

std::map<std::string, double> SampleSource::madeUpNights(const std::vector<RoundTrip>& trips,
                                                         const Calendar& calendar) const {
  // Made afresh: a night a day costs less to make than the digest that would find it kept.
  return sample_->nights(trips, calendar);
}

std::shared_ptr<const Seismograph::Log> SampleSource::madeUpLog(const std::vector<RoundTrip>& trips,
                                                                const Calendar& calendar,
                                                                std::optional<std::uint64_t> key) const {
  // The pulses and nights depend on the trips and the time zone alone, and so the log of
  // them: made once from the pulses, never kept beside it.
  // Under the trips' key with the time zone's name folded in.
  KeyDigest logKey(keyOf(trips, key));
  logKey.add(std::string_view(calendar.timeZoneID()));
  return kept_->logs.shared(logKey.value(), [&] {
    // Made from the pulses as they are kept, numbered keys and all: made whole, each would
    // copy its key only for the log to number the keys again.
    const KeptPulses pulses = sample_->keptPulses(trips, calendar);
    return Seismograph::Log(pulses.entries(), pulses.keys(), sample_->nights(trips, calendar), calendar);
  });
}

std::map<MarketFamily, MarketHours> SampleSource::madeUpMarkets(Date now) const {
  return kept_->markets.get(std::bit_cast<std::uint64_t>(now), [&] {
    std::map<MarketFamily, MarketHours> hours;
    for (const auto& [family, series] : sample_->marketSeries(now)) {
      hours.emplace(family, MarketHours(series.prices, series.launches, {HourRange{series.firstHour, series.lastHour}}));
    }
    return hours;
  });
}

std::shared_ptr<const Controls::Answers> SampleSource::madeUpControls(const std::vector<Controls::Ask>& asks) const {
  {
    const std::lock_guard lock(kept_->controlsMutex);
    if (kept_->controls && kept_->controlAsks == asks) return kept_->controls;
    // Other asks: the kept controls answer none of them, and held while the new ones are
    // made they would be held twice over. A caller still reading them keeps them until
    // it is done.
    kept_->controls.reset();
    kept_->controlAsks = std::vector<Controls::Ask>();
  }
  // Made outside the lock; the controls depend on the asks alone.
  auto kept = std::make_shared<const KeptControls>(Sample::keptControls(asks));
  const std::lock_guard lock(kept_->controlsMutex);
  kept_->controlAsks = asks;
  kept_->controls = kept;
  return kept;
}

}  // namespace qx
