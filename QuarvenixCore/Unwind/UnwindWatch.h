#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Clock.h"
#include "Unwind/Unwind.h"
#include "Unwind/UnwindBook.h"
#include "Unwind/UnwindWakeUps.h"

namespace qx {

/// Watches the vault's armed positions, one loop each: on every wake-up it reads the
/// position's market, tests its lines, and on a trip tells the application, asks it whether
/// to sell and sells through the vault unless told to keep the position. After a sale that
/// landed it notes the token's price 5 and 30 minutes later. The unwind file is written only
/// from here. Operations may be called from any thread and none of them waits for a loop:
/// the loops and follow-ups hold the watch's state alive and end on their own threads, so an
/// owner whose `decide` or `report` waits for the owner's own thread never waits on itself.
/// The closures are called from the loops' threads, never under the watch's lock.
class UnwindWatch {
 public:
  /// What the watch tells the application.
  struct Event {
    /// A line tripped: the position as the trip test left it, the line, the reading.
    struct Tripped {
      ArmedPosition position;
      UnwindGuard guard;
      UnwindReading reading;
      bool operator==(const Tripped&) const = default;
    };
    /// An exit ended; the result as recorded.
    struct Finished {
      UnwindResult result;
      bool operator==(const Finished&) const = default;
    };
    std::variant<Tripped, Finished> value;
    bool operator==(const Event&) const = default;
  };

  using HandLookup = std::function<std::optional<FirewallHand>(const std::string& vault)>;
  using Decide = std::function<bool(const ArmedPosition&, const UnwindGuard&, const UnwindReading&)>;
  using Report = std::function<void(const Event&)>;

  struct Options {
    const Clock* clock = &Clock::system();
    /// The waits of the follow-ups.
    const Sleeper* sleeper = &Sleeper::system();
    UnwindWakeUps::Options wakeUps{};
    // The chain, replaceable by tests; none: the wake-ups, reading and exit of the vault.
    std::function<std::unique_ptr<UnwindWakeUpSource>(const ArmedPosition&, const FirewallHand&, double every)>
        wakeUpsFor{};
    std::function<UnwindReading(const ArmedPosition&, const FirewallHand&, bool holders, Date now)> read{};
    /// Solana: the vault's own reading of the market, once a minute (`Unwind::keepWatch`).
    std::function<bool(const ArmedPosition&, const FirewallHand&, std::optional<std::int64_t>& lastMinute)> keepWatch{};
    std::function<UnwindResult(const ArmedPosition&, const FirewallHand&, const UnwindGuard&, const UnwindReading&,
                               std::uint16_t slipBps, int tries)>
        exit{};
  };

  UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report, Options options);
  UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report);
  UnwindWatch(const UnwindWatch&) = delete;
  UnwindWatch& operator=(const UnwindWatch&) = delete;
  /// Stops every loop and follow-up without waiting for them.
  ~UnwindWatch();

  std::vector<ArmedPosition> armed() const;
  std::vector<UnwindResult> results() const;
  /// The loops running now.
  int watching() const;

  /// Ends the loops of positions gone from the file and starts one for each armed position
  /// that has none and whose vault has a hand. An ended loop finishes the step it is in
  /// (a read, a `decide`, a sale) on its own thread; this call does not wait for it.
  void sync();
  /// Ends every loop and follow-up and returns at once; the watch can be synced again. A
  /// loop in the middle of a step finishes it on its own thread: a sale already decided is
  /// made, recorded and reported, but no new trip is reported or decided. `ended`, when
  /// given, is called once no loop or follow-up of this watch runs any more: on the thread
  /// of the last one to end, or here when none runs.
  void stop(std::function<void()> ended = {});
  /// Stores a newly armed position and starts watching it.
  void arm(const ArmedPosition& position);
  /// Re-arms a vetoed position with tighter lines: a stop 5 % under the trip's price and a
  /// sale 10 minutes after it at the latest, in place of the tripped line, looser stops,
  /// later time limits and the always-on lines, which come back re-based on the reading.
  /// None when no armed position has the id.
  std::optional<ArmedPosition> veto(const UUID& id, const UnwindGuard& tripped, const UnwindReading& reading);

  static constexpr double firstNote = 300;
  static constexpr double secondNote = 1800;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qx
