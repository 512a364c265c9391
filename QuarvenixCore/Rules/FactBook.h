#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/ChainRef.h"
#include "Records/DayLog.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"
#include "Records/TripRefs.h"
#include "Rules/LossIndex.h"
#include "Rules/RotationLinks.h"
#include "Rules/TripTable.h"

namespace qx {

/// A fact book was asked to grow although it was not made for it.
class FactBookError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// A trader's trips, stop starts and day logs indexed so that every fact can be read at
/// any moment by a few bisections: the sorted lists and maps behind the fact values.
///
/// A built book never changes but for its four caches, each behind its own mutex, and is
/// read from many threads at once. A book made by `makeAppending` grows trip by trip
/// (the shadow books) and is used by one thread at a time.
///
/// A book keeps one copy of each trip it is given (a book made by `over` or
/// `makeAppendingInPlace` none), and every list it offers points into those trips: the
/// lists read as lists of trips, and live as long as the book.
class FactBook {
 public:
  using Fact = qx::Fact;
  using Readings = FactReadings;

  /// Stand-ins for instants earlier and later than any real one.
  static constexpr Date farPast = -std::numeric_limits<double>::infinity();
  static constexpr Date farFuture = std::numeric_limits<double>::infinity();

  /// What the book knows beside the trips: when the trader's stops began, and the day logs
  /// by day key ("2025-03-07").
  struct Context {
    std::vector<Date> stopStarts{};
    std::map<std::string, DayLog> dayLogs{};
    /// Whether the trips carry their chain places (`RoundTrip::chain`) as a linking of
    /// these very trips gives them: the book then reads each of its own trips' place from
    /// the trip rather than linking the trips again. Only the maker of the trips can say so.
    bool chainsCarried{false};
    /// The trips' table (`TripTable::of` of them, or a subset's of the list they were picked
    /// from), where the maker has it: the chain places of trips that carry none are then
    /// linked by its ids, none built or sorted again.
    std::optional<TripTable> ids{};
  };

  /// The moment a fact is read at, with the token concerned, the trip being judged and the
  /// facts of a token being examined before a buy. The trip is the caller's, pointed at so
  /// that judging many trips copies none: a probe lives no longer than its trip.
  struct Probe {
    Date at{};
    std::optional<AssetID> asset{};
    const RoundTrip* trade{};
    std::optional<TokenFacts> token{};

    /// At the trip's opening, for its token, judging it.
    static Probe forTrip(const RoundTrip& trip);
    /// Becomes the probe `forTrip(trip)` makes, keeping the storage it holds, so that a
    /// probe moved along a list of trips copies no token texts into fresh ones.
    void moveTo(const RoundTrip& trip);
    /// At `at`, for the token's asset (none without a token), examining the token.
    static Probe forToken(Date at, std::optional<TokenFacts> token);
  };

  /// The closes of scored trips on one day, in close order, with the day's running result.
  struct Day {
    std::vector<Date> times{};
    std::vector<double> pnl{};
    std::vector<const RoundTrip*> trips{};  ///< the trips closed, the book's own
    std::vector<double> running{};  ///< the day's result after each close
    std::vector<double> low{};      ///< lowest running result so far, never above 0
    std::vector<double> high{};     ///< highest running result so far, never below 0

    /// Adds one close after the others.
    void add(Date time, double result, const RoundTrip& trip);
    /// Makes room for `more` closes beyond those held.
    void reserve(std::size_t more);
  };

  /// A token and the start of a day.
  struct TokenDay {
    AssetID asset{};
    Date day{};
    bool operator==(const TokenDay&) const = default;
  };
  struct TokenDayHash {
    std::size_t operator()(const TokenDay& key) const noexcept;
  };

  /// One token's bought trips in opening order.
  struct TokenPositions {
    std::vector<const RoundTrip*> trips{};  ///< the book's own
    std::vector<Date> opens{};
    std::vector<Date> closes{};     ///< far future while open
    std::vector<Date> lastClose{};  ///< latest close among the trips up to each entry

    /// Recomputes `lastClose` from entry `from` to the end.
    void refreshLastClose(std::size_t from);
  };

  /// The buys of the session running at a moment and how long it has run.
  struct SessionStats {
    std::int64_t trades{};
    double length{};
    bool operator==(const SessionStats&) const = default;
  };

  /// Builds the indexes over trips in any order, open and closed.
  FactBook(std::vector<RoundTrip> trips, Calendar calendar, Context context);
  FactBook(const FactBook&) = delete;
  FactBook& operator=(const FactBook&) = delete;

  /// A book over trips the caller keeps, read in place rather than copied: for a book that
  /// lives no longer than they stay where they are (a check context's own book). The
  /// trips' order, ties included, is the one given, as for a built book.
  static std::shared_ptr<const FactBook> over(TripView trips, Calendar calendar, Context context);

  /// An empty book that grows with `append` and `appendIndexes`.
  static std::shared_ptr<FactBook> makeAppending(Calendar calendar, std::vector<Date> stopStarts,
                                                 std::map<std::string, DayLog> dayLogs);
  /// The same, reading each trip it is given in place rather than keeping a copy: for a
  /// caller whose trips stay where they are, unchanged, while it uses the book (a shadow
  /// book's run, which hands over each trip once at its opening and again at its close).
  static std::shared_ptr<FactBook> makeAppendingInPlace(Calendar calendar, std::vector<Date> stopStarts,
                                                        std::map<std::string, DayLog> dayLogs);

  /// A book over this input, shared with recent callers: the four most recently built books
  /// are kept, keyed by a hash of the calendar, the stop starts, the day logs and, per trip,
  /// its id, network, address, open and close times, result, whether it is scored, its two
  /// transfer flags, its fill count and its amounts (invested, cost of what was sold,
  /// proceeds, fees, held, peak, unmatched), which is what the book facts read of an open
  /// position. Equal keys are taken as equal input: a call whose trips differ only in other
  /// fields (prices, paths, records) gets the earlier book and its trips.
  static std::shared_ptr<const FactBook> build(TripView trips, const Calendar& calendar,
                                               const std::vector<Date>& stopStarts,
                                               const std::map<std::string, DayLog>& dayLogs);
  /// The same, taking the trips: moved into the book when none is kept, never copied.
  static std::shared_ptr<const FactBook> build(std::vector<RoundTrip>&& trips, const Calendar& calendar,
                                               const std::vector<Date>& stopStarts,
                                               const std::map<std::string, DayLog>& dayLogs);
  /// The same over trips the caller keeps, read in place rather than copied: the four most
  /// recently built of these are kept apart from the others, and one is handed only to a
  /// caller over the very same trips (each at the same place) and an equal input as above,
  /// so it reads only trips its caller has. For callers whose trips stay where they are
  /// while they use the book.
  static std::shared_ptr<const FactBook> buildInPlace(TripView trips, const Calendar& calendar);
  /// Lets go of the kept books. Each holds its own copies of the trips it was built over, and
  /// with them what those share (pool tapes, price paths), so a book kept past the work that
  /// built it keeps a whole earlier review's trips alive beside the next one's. A book still
  /// held by a caller stays whole; the next `build` of its input builds it again.
  static void forgetBuilt();

  /// Adds a trip when it opens. Trips come in opening order, and every earlier trip closed
  /// at or before its opening is recorded first with `appendIndexes`, in close order.
  /// Throws FactBookError on a built book.
  void append(const RoundTrip& trip);
  /// Records a trip's close; a trip without one changes nothing. Throws FactBookError on a
  /// built book.
  void appendIndexes(const RoundTrip& trip);

  // The indexes.
  /// The scored trips in opening order (appending: in the order added).
  const TripRefs& trades() const { return trades_; }
  const Calendar& calendar() const { return calendar_; }
  const std::map<std::string, DayLog>& dayLogs() const { return dayLogs_; }
  /// Ascending.
  const std::vector<Date>& stopStarts() const { return stopStarts_; }
  bool isAppending() const { return appending_; }
  /// The scored trips by close time, ties by opening time.
  const TripRefs& closed() const { return closed_; }
  const std::vector<Date>& closeTimes() const { return closeTimes_; }
  /// The losing scored trips (result 0 or below) and the winning ones.
  const LossView& losses() const { return losses_; }
  const LossView& wins() const { return wins_; }
  const LossView* tokenLosses(const AssetID& asset) const;
  /// The token's losing trips opened on that day (by its start), in opening order; none
  /// when there are none.
  const TripRefs* tokenDayLosses(const TokenDay& key) const;
  /// The closes of the day that starts at `dayStart`; none without a close that day.
  const Day* day(Date dayStart) const;
  const std::map<Date, Day>& days() const { return days_; }
  /// Opening times of the bought trips (not entered by a transfer), ascending.
  const std::vector<Date>& opens() const { return opens_; }
  /// Close times of the bought trips, ascending.
  const std::vector<Date>& boughtCloses() const { return boughtCloses_; }
  /// How many bought trips opened and closed at this very instant.
  std::int64_t instants(Date at) const;
  const TokenPositions* tokenPositions(const AssetID& asset) const;
  /// Openings of bought trips and their closes unless ended by a transfer, ascending.
  const std::vector<Date>& events() const { return events_; }
  /// Every trip as given (appending: as added).
  TripView all() const { return appending_ ? TripView(added_) : given_; }

  /// Bought trips opened strictly before `date` less closes of bought trips at or before it.
  std::int64_t openCount(Date date) const;

  // Sessions: runs of activity with no pause longer than a gap (seconds).
  /// For each entry of `events`, the index of the first event of its stretch.
  std::shared_ptr<const std::vector<std::size_t>> stretches(double gap) const;
  /// The buys of the session running at `at` and the time since its first buy; (0, 0)
  /// without a running session or without a buy in it.
  SessionStats sessionStats(double gap, Date at) const;
  /// When the session running at `date` ends if nothing more happens; none without one.
  std::optional<Date> sessionEnd(double gap, Date date) const;

  // The open book and rotation chains at a probe.
  /// The three book facts of the positions open at the probe's moment, leaving out its own
  /// trip; a fact without a value is missing.
  std::unordered_map<Fact, double> bookFacts(const Probe& probe) const;
  /// The rotation chain the probe's trip belongs to, or the one its token would join.
  std::optional<ChainRef> chainRef(const Probe& probe) const;
  /// `chainRef(probe)` with the chain's id perhaps left empty: for the chain facts, which read
  /// its hop and result before alone, so that most probes copy no id text.
  std::optional<ChainRef> chainStanding(const Probe& probe) const;
  /// The latest moment at which proceeds waiting on `network` at `date` stop counting
  /// toward a chain; none when none count.
  std::optional<Date> chainLapse(Date date, const Network& network) const;

  // Fact values.
  /// The fact at the probe's moment: for a probe with a trip, the entry and moment facts of
  /// that trip's own record; without one, those of the token being examined and of the
  /// readings bound to the thread while fresh; the history facts from the book, never
  /// counting the probe's own trip. None when unknown there (no record, no token, nothing
  /// bound, a stale reading, a value that is not a number); the counts and the day's result
  /// are 0 when nothing qualifies.
  std::optional<double> value(const Fact& fact, const Probe& probe) const;
  /// The fact at the entry of each trip of `trades`, in that order; kept once computed.
  std::shared_ptr<const std::vector<std::optional<double>>> column(const Fact& fact) const;
  /// The shared book of the trips as they stood at `moment`: those opened by then, a trip
  /// closed only later seen open, and the stop's start as the one stop start.
  static std::shared_ptr<const FactBook> forMoment(TripView trips, Date moment,
                                                   const Calendar& calendar, const std::optional<ManualStop>& stop);

  // Columns of fact values over `trades`, kept once computed.
  std::shared_ptr<const std::vector<std::optional<double>>> cachedColumn(const Fact& fact) const;
  /// Keeps a column (replacing one another caller kept meanwhile).
  void storeColumn(const Fact& fact, std::vector<std::optional<double>> column) const;

  /// Whether two trips have the same id, told without building either: an id is the
  /// network, the address and the open time written as the shortest digits that read
  /// back, so the times write alike when they are equal with the same sign, or both not a
  /// number with it.
  static bool sameTrip(const RoundTrip& a, const RoundTrip& b);

  // Counts over ascending lists.
  static std::size_t countBefore(const std::vector<Date>& sorted, Date at);
  static std::size_t countAtOrBefore(const std::vector<Date>& sorted, Date at);

  /// The readings bound to the running thread, or none. Fact values of a probe without a
  /// trip read the moment facts from here.
  static const Readings* readings() { return FactReadingsScope::current(); }
  /// Binds readings to the running thread while it lives; bindings nest, and the one
  /// outside comes back when an inner one ends. Work handed to another thread binds them
  /// there again.
  using ReadingsBinding = FactReadingsScope;

 private:
  FactBook(Calendar calendar, std::vector<Date> stopStarts, std::map<std::string, DayLog> dayLogs);

  /// Builds the indexes over `trips`, which stay where they are while the book lives.
  void index(TripView trips);
  /// Builds the indexes per token of a built book from its trips.
  void indexTokens() const;
  /// Makes sure a built book has them before one is read.
  void requireTokens() const;
  void requireAppending() const;
  void appendEvent(Date date);
  void clearCaches();
  /// `chainRef`, or `chainStanding` when not `named`.
  std::optional<ChainRef> chainOf(const Probe& probe, bool named) const;
  /// The bought trips of tokens (not the native coin or a stablecoin) in opening order,
  /// with their latest closes over ranges of that order, so that the positions open at a
  /// moment are found without passing every trip opened before it.
  struct OpenOrder;
  std::shared_ptr<const OpenOrder> openOrder() const;
  /// Keeps a copy of a trip handed to a growing book, where later additions leave it; a
  /// book reading in place keeps the trip itself.
  const RoundTrip& keep(const RoundTrip& trip);

  /// The trips of a built book, as given (none for a book over the caller's trips); a
  /// growing book keeps its copies in `kept_`.
  std::vector<RoundTrip> all_;
  TripView given_;  ///< built: the trips indexed, `all_` or the caller's
  std::deque<RoundTrip> kept_;
  TripRefs added_;  ///< appending: every trip in the order added
  TripRefs trades_;
  Calendar calendar_;
  std::map<std::string, DayLog> dayLogs_;
  std::vector<Date> stopStarts_;
  bool appending_ = false;
  bool inPlace_ = false;  ///< appending: reads the trips given rather than copies in `kept_`
  TripRefs closed_;
  std::vector<Date> closeTimes_;
  LossView losses_;
  LossView wins_;
  // The indexes per token: a built book makes them on first use (most of its readers ask
  // for none), a growing one keeps them as it grows.
  mutable std::once_flag tokensOnce_;
  mutable std::unordered_map<AssetID, LossView> tokenLosses_;
  mutable std::unordered_map<TokenDay, TripRefs, TokenDayHash> tokenDayLosses_;
  std::map<Date, Day> days_;
  std::vector<Date> opens_;
  std::vector<Date> boughtCloses_;
  std::map<Date, std::int64_t> instants_;
  mutable std::unordered_map<AssetID, TokenPositions> tokenPositions_;
  std::vector<Date> events_;

  /// Whether the trips carry their own chain places (see `Context::chainsCarried`).
  bool chainsCarried_ = false;
  /// The trips' table, where the maker gave it (see `Context::ids`).
  std::optional<TripTable> ids_;
  mutable std::mutex chainMutex_;
  mutable std::optional<Rotation::ChainPlaces> chainCache_;
  /// With carried chain places, where the book's own trips lie: only a probe of one of them
  /// reads its place off the trip.
  mutable std::optional<TripPositions> ownPositions_;
  mutable std::mutex openMutex_;
  mutable std::shared_ptr<const OpenOrder> byOpen_;
  mutable std::mutex stretchMutex_;
  mutable std::map<double, std::shared_ptr<std::vector<std::size_t>>> stretchCache_;
  mutable std::mutex columnMutex_;
  mutable std::unordered_map<Fact, std::shared_ptr<const std::vector<std::optional<double>>>> columnCache_;
};

}  // namespace qx
