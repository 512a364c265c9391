#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/SmallMap.h"
#include "Records/FactReadings.h"
#include "Records/Pulse.h"
#include "Records/RoundTrip.h"
#include "Records/TraderState.h"

namespace qx {
class ProblemLog;
}

/// The trader-state seismograph: the features of the trader's body and behaviour readings
/// at an instant, scored against the trader's own past trading sessions (never a fixed
/// norm, and only sessions that had ended before the instant), and the drift that sums
/// up how far the trader is from the state they usually trade in. Pure computation on
/// values, safe on any thread.
namespace qx::Seismograph {

using Features = std::map<TraderState::Feature, double>;
/// Features as a review measures them for each of its trades: inline, with room for all.
using Measured = TraderState::ByFeature;

/// The 15-minute window of the behaviour features.
inline constexpr double window = 900;
/// A pause between trades longer than this ends a trading session of the baseline.
inline constexpr double sessionGap = 7'200;

/// The readings the features are measured from: pulses sorted by time (stable) and
/// grouped by kind, and the hours slept by day key.
struct Log {
  /// One reading as the log keeps it: a pulse whose key is one of the log's keys, each
  /// held once. A review of a made-up trader keeps hundreds of thousands of readings from
  /// one review to the next, with a few thousand keys among them.
  struct Reading {
    /// One of the log's keys, at a place whose address leaves room for a kind in its
    /// lowest bits.
    struct alignas(16) KeyPlace {
      std::optional<std::string> text;
      /// The place in the table of the first key with this text (of the first absent key
      /// for an absent one): two readings' keys are equal exactly when their numbers are, so
      /// a pass that groups or counts keys compares no text.
      std::uint32_t number = 0;
    };

    Reading(Date at, double value, Pulse::Kind kind, const KeyPlace& key)
        : at(at), value(value), keyAndKind_(reinterpret_cast<std::uintptr_t>(&key) | static_cast<std::uintptr_t>(kind)) {}
    Reading(const Pulse& pulse, const KeyPlace& key) : Reading(pulse.at, pulse.value, pulse.kind, key) {}

    Date at;
    double value;
    const std::optional<std::string>& key() const { return place().text; }
    /// The key's number among the log's keys, below `Log::keyCount()`: equal keys, equal numbers.
    std::uint32_t keyNumber() const { return place().number; }
    Pulse::Kind kind() const { return static_cast<Pulse::Kind>(keyAndKind_ & kKindBits); }

    explicit operator Pulse() const { return Pulse{at, kind(), value, key()}; }
    friend bool operator==(const Reading& a, const Reading& b) {
      return a.at == b.at && a.kind() == b.kind() && a.value == b.value && a.key() == b.key();
    }

   private:
    const KeyPlace& place() const { return *reinterpret_cast<const KeyPlace*>(keyAndKind_ & ~kKindBits); }

    static constexpr std::uintptr_t kKindBits = alignof(KeyPlace) - 1;
    static_assert(static_cast<std::uintptr_t>(Pulse::Kind::alive) <= kKindBits);
    /// The address of the key and the kind in its lowest bits, which every key's place
    /// leaves clear: the time, the value and these two in 24 bytes rather than 32.
    std::uintptr_t keyAndKind_;
  };

  Log(std::vector<Pulse> pulses, std::map<std::string, double> nights, Calendar calendar);

  /// A pulse whose key is named by its place in a table of keys, as a reader that holds
  /// hundreds of thousands of pulses with a few dozen keys keeps them.
  struct NumberedPulse {
    Date at;
    double value;
    Pulse::Kind kind;
    std::uint32_t key;  ///< place in the keys
  };
  /// The log of the pulses `keys[pulse.key]` are the keys of: the same log as of those
  /// pulses made whole, without making them so. Throws std::out_of_range for a pulse whose
  /// key number has no place in `keys`.
  Log(std::span<const NumberedPulse> pulses, std::vector<std::optional<std::string>> keys,
      std::map<std::string, double> nights, Calendar calendar);

  std::map<std::string, double> nights;
  Calendar calendar;

  /// The time of the first pulse in time order; none without pulses.
  std::optional<Date> first() const { return first_; }
  /// The readings of a kind, in time order.
  std::span<const Reading> ofKind(Pulse::Kind kind) const;
  /// The readings of a kind at or after `start` and strictly before `end`, in time order.
  std::span<const Reading> slice(Pulse::Kind kind, Date start, Date end) const;
  /// Whether every pulse has a time that is a number, so that each kind's list is sorted.
  bool timed() const { return timed_; }
  /// One more than the highest key number a reading may have.
  std::size_t keyCount() const { return keys_ ? keys_->size() : 0; }
  /// The number of the key with this text (the absent key for none); none when the log
  /// holds no such key.
  std::optional<std::uint32_t> keyNumber(const std::optional<std::string>& key) const;

 private:
  static constexpr std::size_t kinds = static_cast<std::size_t>(Pulse::Kind::alive) + 1;
  /// One list, a kind after the other in the order of the kinds: each kind's readings lie
  /// at `starts_[kind]` up to the next kind's start.
  std::vector<Reading> readings_;
  /// The readings' keys, each once; shared by copies of the log, whose readings name them.
  std::shared_ptr<const std::vector<Reading::KeyPlace>> keys_;
  std::array<std::size_t, kinds + 1> starts_{};
  std::optional<Date> first_;
  bool timed_ = true;
};

/// The history a feature is scored against: running statistics after each baseline entry,
/// the entries taken in order of their session's end.
struct Baseline {
  /// Welford's running count, mean and sum of squared deviations.
  struct Running {
    std::int64_t n = 0;
    double mean = 0;
    double m2 = 0;
    bool operator==(const Running&) const = default;
  };
  /// One trade's features at its opening, with the session it belongs to.
  struct Entry {
    Date end = 0;          ///< the end of the trade's session
    bool good = false;     ///< the session made money
    std::int64_t session = 0;
    /// Inline: entries are many and each holds a handful of features.
    Measured values{};
  };

  /// The fewest values that let a feature be scored.
  static constexpr std::int64_t minValues = 8;
  /// With this many good sessions ended, only good sessions make the baseline.
  static constexpr std::int64_t goodSessionsNeeded = 10;

  /// A feature's statistics over the first `after` entries, the last of which holds it.
  struct Step {
    std::size_t after = 0;
    Running running{};
  };
  static constexpr std::size_t featureCount = static_cast<std::size_t>(TraderState::Feature::sleepDebt) + 1;
  /// Each feature's steps, in order of `after`: an entry adds a step only to the features it
  /// holds, so the statistics after the first i entries are those of the last step whose
  /// `after` is at most i (none before the first step).
  using History = std::array<std::vector<Step>, featureCount>;

  std::vector<Date> ends{};
  History all{};
  History good{};
  /// Element i holds the good sessions among the first i entries: one element more than
  /// `ends`.
  std::vector<std::int64_t> goodSessions = std::vector<std::int64_t>(1, 0);

  /// The statistics of the entries in order of their ends (stable). `hrvZ` never enters:
  /// it is a z-score already. `timeframe` enters as its natural logarithm.
  static Baseline make(std::vector<Entry> entries);

  /// The z-score of a feature's value at `t` against the sessions that ended before `t`:
  /// of all of them, or of the good ones once 10 good sessions have ended. None with 7
  /// values or fewer or a spread of 10⁻⁹ or less. `hrvZ` is scored as its negation and a
  /// `timeframe` by its logarithm, negated, so that a higher score is always further from
  /// the calm state.
  std::optional<double> z(TraderState::Feature feature, double x, Date t) const;
};

/// The features at `t`, each only when enough readings lie in its window before `t` (a
/// reading at `t` itself is outside every window). A value that is not a finite number is
/// never a feature.
Features features(Date t, const Log& log);

/// The usual level of a kind's positive readings with the given key (two absent keys are
/// equal) in the 14 days before `t`: the upper median; none with fewer than 5 of them.
std::optional<double> usual(const Log& log, Pulse::Kind kind, const std::optional<std::string>& key, Date t);

/// The baseline of the trader's counted closed trades opened at or after the first pulse,
/// in sessions split by `sessionGap`; `measured` holds each trip's features at its opening,
/// by position in `trips`.
Baseline baseline(const std::vector<RoundTrip>& trips, const Log& log, const std::vector<Measured>& measured);

/// The state of measured features at `t`: their z-scores and the drift, the mean of the
/// positive parts of the z-scores (none under two scores). None without features.
std::optional<TraderState> state(const Features& values, const Baseline& baseline, Date t);

/// The trader's state at `t`, against the baseline of the review's trades.
std::optional<TraderState> now(const std::vector<RoundTrip>& trips, const Log& log, Date t);

/// Stores in every trade opened at or after the first pulse the state at its opening
/// (none when no feature was measured then); older trades keep what they had. Nothing
/// changes when the log has no pulses.
void addStates(std::vector<RoundTrip>& trips, const Log& log);

/// The file of the live trader-state readings, in the group folder itself.
inline constexpr std::string_view stateFile = "state.json";

/// Writes the readings into "state.json" in `folder` whole and atomically (dates in
/// seconds since 2001-01-01; the file 0600, folders made 0700), or, with no readings or
/// readings that cannot be written, removes the file. Written under the file's lock
/// ("state.json.lock"); neither the file nor its lock is opened through a link, and a link
/// in the file's place is replaced, never followed. A file there that cannot be read is set aside first
/// ("state.json.unreadable") and noted. Never fails: a failed write leaves the previous
/// file as it was and is noted once until a write goes through again. Problems go to
/// `problems`, or to the system log without it.
void writeState(const std::optional<FactReadings>& readings, const std::filesystem::path& folder,
                const ProblemLog* problems = nullptr);

/// The readings of "state.json" in `folder`; none when it is missing, cannot be read or
/// does not decode, and none when it cannot be trusted as the application's: a folder
/// others may write in, a link in the file's place, another user's file (OwnFolder). Read
/// without the writer's lock, which a reader would otherwise make in the folder: the file is
/// only ever replaced whole. No age check: a "state." reading is fresh for 300 s of its own
/// time only, so a file nobody refreshes goes stale by itself.
std::optional<FactReadings> readState(const std::filesystem::path& folder);

}  // namespace qx::Seismograph
