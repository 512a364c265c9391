#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Review/MadeUpReadings.h"
#include "Sample/Sample.h"
#include "Sample/SampleKept.h"
#include "Sources/ChainSource.h"

namespace qx {

/// The made-up reader of the sample trader: it answers every wallet read from the sample's
/// own movements and never touches the network. A review whose stand-in source is one of
/// these is a review of the sample, which then takes the sample's made-up readings.
/// Its reads are pure and run on any thread. The costlier made-up readings are kept from
/// one call to the next under a digest of the trips they were made from, so a review of
/// the same trips again makes none of them anew; what is kept changes no answer.
class SampleSource final : public ChainSource, public MadeUpReadings {
 public:
  /// `failing`: wallet addresses whose movement reads fail as offline (for tests of a
  /// review with one unreadable wallet); empty everywhere else.
  explicit SampleSource(Sample sample, std::set<std::string, std::less<>> failing = {});
  SampleSource(std::shared_ptr<const Sample> sample, std::set<std::string, std::less<>> failing = {});

  const Sample& sample() const { return *sample_; }
  /// The same sample, for readers that keep it beside the source.
  const std::shared_ptr<const Sample>& sharedSample() const { return sample_; }
  const std::set<std::string, std::less<>>& failing() const { return failing_; }

  /// Always available, without a note.
  SourceStatus status(const Network& network) const override;
  /// Every movement of the wallet (exact text) on the network (exact id) in the sample's
  /// order, lent from the sample in place (`SourceResult::lent`), never truncated; `since` and `progress` play no part. A failing wallet throws
  /// TransportError(notConnectedToInternet).
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  /// The id of the last movement of the pair in the sample's list; none without one. Never
  /// fails, not even for a failing wallet.
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  /// The made-up history does not grow: `previous` unchanged.
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

  // The sample's made-up readings, in place of those a review would read.
  std::uint64_t readingsKey(TripView trips) const override;
  std::pair<std::uint64_t, std::uint64_t> readingsKeys(TripView trips, TripView part) const override;
  std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> madeUpPaths(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const override;
  void forgetReplacedPaths(std::uint64_t key, std::span<const PricePath* const> replaced) const override;
  std::shared_ptr<const std::map<std::string, Boxed<PoolTape>>> madeUpPoolTapes(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const override;
  std::map<std::string, Room> madeUpRooms(const std::vector<RoundTrip>& trips) const override;
  std::shared_ptr<const std::map<std::string, LineInfo>> madeUpLines(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const override;
  std::vector<Boxed<Try>> madeUpTries(const std::vector<RoundTrip>& trips,
                                      std::span<const LookRead> looks) const override;
  std::vector<Look> madeUpLooks(const std::vector<RoundTrip>& trips,
                                std::optional<std::uint64_t> key = std::nullopt) const override;
  LookReads madeUpLookReads(const std::vector<RoundTrip>& trips,
                            std::optional<std::uint64_t> key = std::nullopt) const override;
  std::shared_ptr<const Makers> madeUpMakers(const std::vector<RoundTrip>& trips,
                                             std::optional<std::uint64_t> key = std::nullopt) const override;
  BookReader::Read madeUpBook(const std::vector<RoundTrip>& trips, Date now) const override;
  std::vector<Pulse> madeUpPulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const override;
  std::map<std::string, double> madeUpNights(const std::vector<RoundTrip>& trips,
                                              const Calendar& calendar) const override;
  std::shared_ptr<const Seismograph::Log> madeUpLog(const std::vector<RoundTrip>& trips, const Calendar& calendar,
                                                     std::optional<std::uint64_t> key = std::nullopt) const override;
  std::map<MarketFamily, MarketHours> madeUpMarkets(Date now) const override;
  std::shared_ptr<const Controls::Answers> madeUpControls(const std::vector<Controls::Ask>& asks) const override;

 private:
  /// The readings of the last call of each, by the digest of its trips.
  struct Kept {
    KeptReading<std::map<std::string, Boxed<PricePath>>> paths;
    KeptReading<std::map<std::string, Boxed<PoolTape>>> tapes;
    KeptReading<std::map<std::string, LineInfo>> lines;
    KeptReading<KeptLooks> looks;
    KeptReading<Makers> makers;
    /// Under the trips' key and the time zone.
    KeptReading<Seismograph::Log> logs;
    KeptReading<std::map<MarketFamily, MarketHours>> markets;
    /// The controls of the last asks, under those very asks: a review asks the same again.
    /// Kept in their compact form, which a review reads an ask at a time.
    std::mutex controlsMutex;
    std::vector<Controls::Ask> controlAsks;
    std::shared_ptr<const KeptControls> controls;
  };

  std::shared_ptr<const Sample> sample_;
  std::set<std::string, std::less<>> failing_;
  std::unique_ptr<Kept> kept_ = std::make_unique<Kept>();
};

}  // namespace qx
