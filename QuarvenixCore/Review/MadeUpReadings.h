#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "OpenBook/BookReader.h"
#include "Records/LineInfo.h"
#include "Records/Look.h"
#include "Records/MarketFamily.h"
#include "Records/PoolTape.h"
#include "Records/PricePath.h"
#include "Records/Pulse.h"
#include "Records/Room.h"
#include "Records/TripRefs.h"
#include "Records/Try.h"
#include "Regimes/MarketHours.h"
#include "Reports/Controls.h"
#include "Standings/Seismograph.h"

namespace qx {

/// What a review takes from a trader who exists only in memory (the sample trader) in place
/// of every reading that would need the network. The stand-in source of such a trader
/// answers these too; a review whose stand-in source does is a review of that trader, and
/// its results carry the same types and trip ids as the reads they replace.
///
/// Each reading is a pure function of the trader and its arguments and may run on any
/// thread.
class MadeUpReadings {
 public:
  /// Creators of tokens by token address, and funders by creator.
  using Makers = std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>;

  virtual ~MadeUpReadings() = default;

  /// The key under which the readings kept from one call to the next keep what they made
  /// for `trips`: a digest of every field of theirs a reading reads, worked out in a pass
  /// over the trips and their fills' texts. A caller that hands one list to several
  /// readings, none of those fields written in between, works it out once and hands it to
  /// each as `key`; a reading given none works it out itself.
  virtual std::uint64_t readingsKey(TripView trips) const = 0;
  /// `readingsKey` of `trips` and of `part`, worked out in one pass over `trips` where
  /// `part` is some of those very trips in their order: each trip read once for both.
  virtual std::pair<std::uint64_t, std::uint64_t> readingsKeys(TripView trips, TripView part) const = 0;

  /// Price paths of the counted trips, by trip id, boxed so that they reach the trips
  /// without a copy. The map itself is the source's own, shared: a review reads it and
  /// keeps none of it but the boxes.
  virtual std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> madeUpPaths(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// Lets go of the paths kept under `key` that are among `replaced` (ascending): those the
  /// trips' own pool tapes priced in their place. A review reads such a path only to set it
  /// on its trip before the tape's path replaces it, and the next review of the same trips,
  /// whose tapes and every field the tapes' paths read are the same under the same key,
  /// replaces it again; from now on the map handed out under `key` leaves them out. A map
  /// handed out before is unchanged; nothing happens when another key's paths are kept.
  virtual void forgetReplacedPaths(std::uint64_t key, std::span<const PricePath* const> replaced) const = 0;
  /// Pool swap tapes of the counted trips, by trip id, boxed so that they reach the trips
  /// without a copy; the map shared as the paths' is.
  virtual std::shared_ptr<const std::map<std::string, Boxed<PoolTape>>> madeUpPoolTapes(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// Live rooms of the open trips, by trip id.
  virtual std::map<std::string, Room> madeUpRooms(const std::vector<RoundTrip>& trips) const = 0;
  /// Places in line of the counted trips, by trip id; the map shared as the paths' is.
  virtual std::shared_ptr<const std::map<std::string, LineInfo>> madeUpLines(
      TripView trips, std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// Failed buys and given-up tries around the trips, each made in its box as a review
  /// holds it. `looks` are this trader's looks at the same trips (worked out once by the
  /// caller), read in place.
  virtual std::vector<Boxed<Try>> madeUpTries(const std::vector<RoundTrip>& trips,
                                              std::span<const LookRead> looks) const = 0;
  /// The tokens looked at, sorted by time.
  virtual std::vector<Look> madeUpLooks(const std::vector<RoundTrip>& trips,
                                        std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// The same looks read in place where the source keeps them (`looks` point into
  /// `holder`, which holds them as long as it lives): a review reads each look's id, token,
  /// time and origin once, and copying every look out whole would cost more than that.
  struct LookReads {
    std::shared_ptr<const void> holder{};
    std::vector<LookRead> looks{};
  };
  virtual LookReads madeUpLookReads(const std::vector<RoundTrip>& trips,
                                    std::optional<std::uint64_t> key = std::nullopt) const = 0;
  virtual std::shared_ptr<const Makers> madeUpMakers(const std::vector<RoundTrip>& trips,
                                                     std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// What the open positions would sell for at `now`, with their prices and holders.
  virtual BookReader::Read madeUpBook(const std::vector<RoundTrip>& trips, Date now) const = 0;
  /// Body and behaviour readings, sorted by time.
  virtual std::vector<Pulse> madeUpPulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const = 0;
  /// Hours slept by day key.
  virtual std::map<std::string, double> madeUpNights(const std::vector<RoundTrip>& trips,
                                                      const Calendar& calendar) const = 0;
  /// The trader-state log of `madeUpPulses` and `madeUpNights`, as a review reads them;
  /// shared, so that the same trips in the same time zone may be handed the log made for
  /// them before.
  virtual std::shared_ptr<const Seismograph::Log> madeUpLog(const std::vector<RoundTrip>& trips, const Calendar& calendar,
                                                             std::optional<std::uint64_t> key = std::nullopt) const = 0;
  /// The hourly market of each family up to `now`, for its regimes.
  virtual std::map<MarketFamily, MarketHours> madeUpMarkets(Date now) const = 0;
  /// Control trades of the asks, by ask key; shared, so that the same asks asked again
  /// may be handed what was made for them before.
  virtual std::shared_ptr<const Controls::Answers> madeUpControls(const std::vector<Controls::Ask>& asks) const = 0;
};

}  // namespace qx
