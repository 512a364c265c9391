#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Ledger/LedgerResult.h"
#include "Records/Examined.h"
#include "Records/Insight.h"
#include "Records/ReviewStats.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Records/TripRefs.h"
#include "Records/TradeType.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/LossIndex.h"
#include "Rules/TripTable.h"

/// The habit checks: named functions from the trader's round trips to insights, the two
/// registries that fix which exist and in which order they run, the runs that turn trips
/// into insights and examined records, and the helpers the checks share. Nothing here keeps
/// state between calls.
namespace qx {
class FactBook;
}

namespace qx::Checks {


/// A check's data shortfall: it needed `need` of `unit` and had `have`.
struct Shortfall {
  std::int64_t need{};
  std::int64_t have{};
  Examined::Unit unit{Examined::Unit::trades};
  bool operator==(const Shortfall&) const = default;
};

/// The record of the running check's shortfall, shared by every copy of a context. A check
/// run alone writes it into `unmet`; the engine runs the checks of one context side by side,
/// each under an `Own` that takes the shortfalls its thread meets on this log.
class Log {
  /// Where the calling thread's shortfalls on one log go.
  struct Running {
    const Log* log{};
    std::optional<Shortfall>* into{};
  };
  static Running& current();

 public:
  std::optional<Shortfall> unmet{};

  /// Keeps the first shortfall a check meets: later ones in the same check are ignored.
  void record(std::int64_t need, std::int64_t have, Examined::Unit unit) {
    const Running& running = current();
    std::optional<Shortfall>& into = running.log == this ? *running.into : unmet;
    if (!into) into = Shortfall{need, have, unit};
  }

  /// While one lives, the shortfalls met on its log by the calling thread are its own.
  class Own {
   public:
    explicit Own(const Log& log) : before_(current()) { current() = {&log, &unmet}; }
    ~Own() { current() = before_; }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;

    std::optional<Shortfall> unmet{};

   private:
    Running before_;
  };
};

class ReplayCache;

/// One candidate session rule with what it flags.
struct SessionCase {
  RuleSpec spec{};
  TripRefs violators{};
  TripRefs clean{};  ///< the scored trades it does not flag
  std::int64_t hit{};              ///< sessions holding a flagged trade
};

/// The trips a check sets apart at one candidate setting, and the other trips it looked at,
/// pointed at in the lists of the context it read (valid while that context is).
struct Flagged {
  TripRefs flagged{};
  TripRefs others{};
};

/// What choosing among splits reads of one: how many trips each side holds and their
/// realised results added in order.
struct SplitSums {
  std::size_t flagged{};
  double flaggedTotal{};
  std::size_t others{};
  double othersTotal{};
};

/// The hits of the rules asked of one context, each rule's worked out once: checks, their
/// replays and their neighbours ask the same rules again. A copy of a context starts with
/// none (its hits would point into the other's lists), and the kept hits are dropped when
/// the context's lists are no longer the ones they were worked out over.
class HitsMemo {
 public:
  HitsMemo() = default;
  HitsMemo(const HitsMemo&) {}
  HitsMemo(HitsMemo&&) noexcept {}
  HitsMemo& operator=(const HitsMemo&);
  HitsMemo& operator=(HitsMemo&&) noexcept;
  ~HitsMemo() = default;

  /// The kept hits of `spec` over `trips` and `counted`, made by `make` when none are kept.
  /// The checks of a context run side by side: each rule's hits are made once, outside the
  /// memo's lock, so only askers of the same rule wait for them.
  const RuleSpec::Hits& of(const RuleSpec& spec, TripView trips, TripView counted,
                           const std::function<RuleSpec::Hits()>& make);

 private:
  struct Held {
    std::once_flag made;
    RuleSpec::Hits hits{};
  };

  std::mutex mutex_;
  const void* tripsAt_{};
  std::size_t tripCount_{};
  const void* countedAt_{};
  std::size_t countedCount_{};
  std::unordered_map<RuleSpec, std::shared_ptr<Held>> held_;
};

/// The fact book of a context's trips, built on first use and shared by every reader of the
/// context: the trade-type search, the typed habits and each written rule judged over it.
/// Dropped and built again when the context's trips are no longer the ones it was built over.
/// The book reads the context's trips in place, as the context's other lists do.
class BookSlot {
 public:
  /// The book over `trips` as `FactBook::build(trips, calendar, {}, {})` builds it, over
  /// the trips themselves: valid while they stay where they are. With `chainsCarried` the
  /// book reads the trips' own chain places (see `FactBook::Context::chainsCarried`); with
  /// `ids`, the trips' table, it links the others by it (`FactBook::Context::ids`).
  std::shared_ptr<const FactBook> of(TripView trips, const Calendar& calendar, bool chainsCarried = false,
                                     const TripTable* ids = nullptr);

 private:
  std::mutex mutex_;
  const void* tripsAt_{};
  std::size_t tripCount_{};
  bool chainsCarried_{};
  std::shared_ptr<const FactBook> book_;
};

/// What every habit check reads, built once per run.
struct Context {
  /// Every trip of the run, open and closed, as given: the context's own list, or one the
  /// caller keeps, read in place.
  TripView trips{};
  TripRefs scored{};  ///< the counted closed trades of `trips`, ascending opening time
  // The scored trades, the wins, the losses and their index point into the trips `trips`
  // reads: a context is moved, never copied, and moving its lists keeps them where they are.
  TripRefs wins{};                  ///< scored trades with a result above 0
  TripRefs losses{};                ///< scored trades with a result of 0 or less
  ReviewStats s{};                  ///< the run's statistics, from the caller
  Calendar calendar{Calendar::utc()};
  Date now{};
  /// The trader's typical holding window: twice the median hold of the scored trades,
  /// rounded up the duration ladder and kept within 900 to 86,400 seconds (7,200 without
  /// scored trades).
  double window{7200};
  LossView lossIndex{};  ///< `losses` by close time
  /// For each scored trade, the position of the first scored trade with the same id:
  /// trades are told apart by id, and sharing one they are flagged together.
  std::vector<std::size_t> scoredAlike{};
  /// The ids of `trips`, worked out once per run: many replays are weighed over them.
  TripKeys tripKeys{};
  std::shared_ptr<Log> log{std::make_shared<Log>()};
  /// Whether the findings carry their rules' replays: a run whose findings are read only for
  /// their rules (the candidates inside a trade type, the run at a cut) writes none out.
  bool findingReplays{true};
  /// Whether `trips` carry their chain places as a linking of exactly them gives them, so
  /// that the fact book reads them there; set only by a run that knows it. A context made
  /// of this one's (`subset`) starts without it.
  bool chainsCarried{false};

  static Context make(std::vector<RoundTrip> trips, ReviewStats stats, Calendar calendar, Date now);
  /// The same, with the ids of `trips` already numbered in `table` (a subset of a larger
  /// list's table, say), row by row; a table of another size is made again.
  static Context make(std::vector<RoundTrip> trips, TripTable table, ReviewStats stats, Calendar calendar, Date now);
  /// The same over trips the caller keeps, read in place (no trip copied): valid while they
  /// stay where they are.
  static Context over(TripView trips, TripTable table, ReviewStats stats, Calendar calendar, Date now);
  /// The same over the trips at `rows` (each once) of a list the caller keeps (a network's
  /// trips of all of them, say), pointed at in that order.
  static Context over(TripView whole, std::span<const std::size_t> rows, TripTable table, ReviewStats stats,
                      Calendar calendar, Date now);
  /// A context over the trips at `rows` (each once) of this one's, in that order, read where
  /// this one reads them, with this one's calendar and time.
  Context subset(std::span<const std::size_t> rows, TripTable table, ReviewStats stats) const;

  Context() = default;
  Context(Context&&) = default;
  Context& operator=(Context&&) = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() = default;

  /// The row in `trips` of a trip it reads; none for a trip of another list.
  std::optional<std::uint32_t> rowOf(const RoundTrip& trip) const;
  /// The row in `trips` of the scored trade at this place in `scored`.
  std::uint32_t rowOfScored(std::size_t place) const { return rowOfScored_[place]; }

  /// The fact book over `trips`, built once for the context (and the copies made of it).
  std::shared_ptr<const FactBook> factBook() const;
  /// `RuleChecker::hits` of the rule over `trips` and `scored`, kept for the context's life.
  const RuleSpec::Hits& hitsOf(const RuleSpec& spec) const;
  /// Keeps `hits` as the rule's hits, unless some are kept already: for a check that works
  /// out the hits of many settings at once. They must be what `hitsOf` would make.
  void keepHits(const RuleSpec& spec, RuleSpec::Hits hits) const;
  /// `RuleChecker::replay` of the rule over `trips` and `scored`, from its kept hits.
  std::optional<Replay> replay(const RuleSpec& spec) const;
  /// The same replay by rows of `trips`; none when the rule has none, or when the rows
  /// cannot stand for ids (two trips share one).
  std::optional<RowReplay> replayRows(const RuleSpec& spec) const;
  /// The replay a finding carries, made of the replay by rows when there is one (by ids
  /// otherwise); none when the context's findings carry none.
  std::optional<Replay> findingReplay(const RowReplay* rows, std::optional<Replay> replay) const;
  /// The rule's `replay` as a finding carries it; none when the context's findings carry none.
  std::optional<Replay> findingReplay(const RuleSpec& spec) const;
  /// The trips of `trips` that break the rule, in the checker's order, pointed at in the
  /// context's lists (valid while the context is).
  TripRefs violators(const RuleSpec& spec) const;
  /// The rule's violators and the scored trades whose ids are not among theirs, in order.
  Flagged split(const RuleSpec& spec) const;
  /// The sums of that split, without copying its trips.
  SplitSums splitSums(const RuleSpec& spec) const;
  /// How much the rule's replay over `trips` changes their total result, in USD (0 without
  /// a replay); the replay comes from the cache, replayed once when it holds none.
  double saving(const RuleSpec& spec, ReplayCache& cache) const;
  /// How much one replay changes the total result of `trips`, as ReplayResults::delta says.
  double delta(const Replay& replay) const;
  /// The same for a replay by rows of `trips`, with the changes added in row order.
  double delta(const RowReplay& replay) const;
  /// Whether the settings just below and just above the rule's fitted one each save at
  /// least 0.005 USD; true when the fitted setting has no neighbour, false without a
  /// fitted setting among the rule's nearby settings.
  bool neighboursSave(const RuleSpec& spec, ReplayCache& cache) const;
  /// The start of the day of the trip's close in the context's calendar; closed trips only.
  Date closeDay(const RoundTrip& trip) const;
  /// The case of a session rule: at least 10 violators in more than 2 sessions, losing in
  /// total and on average worse than the clean trades; none otherwise.
  std::optional<SessionCase> sessionCase(const RuleSpec& spec,
                                         const std::vector<std::vector<RoundTrip>>& sessions) const;
  /// The same over sessions given as positions in `scored`.
  std::optional<SessionCase> sessionCase(const RuleSpec& spec,
                                         const std::vector<std::vector<std::size_t>>& sessions) const;

 private:
  /// Whether each scored trade shares its id with one of the violations.
  std::vector<bool> flaggedScored(const RuleSpec::Hits& hits) const;
  std::optional<SessionCase> sessionCaseOf(const RuleSpec& spec, const RuleSpec::Hits& hits,
                                           const std::vector<bool>& flagged, std::int64_t hit) const;

  /// `rowOf` for trips read through pointers that are not picked out of one list.
  std::optional<std::uint32_t> pointedRowOf(const RoundTrip& trip) const;
  /// `over` the trips at `rows` of a list of `wholeSize` trips lying side by side from `whole`.
  static Context picked(const RoundTrip* whole, std::size_t wholeSize, std::span<const std::size_t> rows,
                        TripTable table, ReviewStats stats, Calendar calendar, Date now);
  /// Sets up everything but the trips, once `trips` reads them where they stay.
  static void index(Context& context, TripTable table, ReviewStats stats, Calendar calendar, Date now);

  std::vector<RoundTrip> own_{};  ///< the trips, when the context keeps them itself
  TripRefs picked_{};             ///< the pointers, when the context reads trips pointed at
  /// For trips picked from a list the caller keeps: that list's first trip and length, and
  /// for each of its trips the row in `trips` (`trips.size()` for one not picked).
  const RoundTrip* whole_{};
  std::vector<std::uint32_t> rowOfWhole_{};
  /// For trips read through pointers otherwise: each trip's address with its row, by address.
  std::vector<std::pair<const RoundTrip*, std::uint32_t>> rowByAddress_{};
  mutable HitsMemo hits_{};
  /// For each trade of `scored`, its row in `trips`.
  std::vector<std::uint32_t> rowOfScored_{};
  /// For each trip of `trips`, its place in `scored`, or `trips.size()` when not scored.
  std::vector<std::size_t> scoredAt_{};
  std::shared_ptr<BookSlot> book_{std::make_shared<BookSlot>()};  ///< copies share it
};

inline std::optional<std::uint32_t> Context::rowOf(const RoundTrip& trip) const {
  const std::less<const RoundTrip*> before;
  if (const RoundTrip* flat = trips.contiguous()) {
    if (before(&trip, flat) || !before(&trip, flat + trips.size())) return std::nullopt;
    return static_cast<std::uint32_t>(&trip - flat);
  }
  if (whole_) {
    if (before(&trip, whole_) || !before(&trip, whole_ + rowOfWhole_.size())) return std::nullopt;
    const std::uint32_t row = rowOfWhole_[static_cast<std::size_t>(&trip - whole_)];
    if (row == trips.size()) return std::nullopt;
    return row;
  }
  return pointedRowOf(trip);
}

/// The replays of one check run, each rule setting replayed at most once. A rule that gives
/// no replay is held as nothing and asked again next time.
class ReplayCache {
 public:
  using Replayer = std::function<std::optional<Replay>(const RuleSpec&, const Context&)>;

  /// Replays with the rule checker over the context's trips, calendar and time.
  ReplayCache();
  /// Replays with `replayer` (tests count and shape replays through it).
  explicit ReplayCache(Replayer replayer);

  /// The rule's replay, or nullptr when it has none. Points into the cache.
  const Replay* replay(const RuleSpec& spec, const Context& context);
  /// How many trips the rule's replay changes; none when it has no replay.
  std::optional<std::size_t> changed(const RuleSpec& spec, const Context& context);
  /// How much the rule's replay changes the total result of the context's trips; 0 without
  /// a replay.
  double saving(const RuleSpec& spec, const Context& context);
  /// Replays the trailing stops at every pair of trails and arms not held yet, reading each
  /// path once for all of them; a cache with a replayer of its own leaves them to `replay`.
  void replayTrailingStops(std::span<const double> trails, std::span<const double> arms, const Context& context);
  /// The same for the take-profits at every one of `targets` not held yet, over a context
  /// whose trips have distinct ids (any other leaves them to `replay`).
  void replayTakeProfits(std::span<const double> targets, const Context& context);
  /// The rule's replay by rows of the context's trips when it is held so; nullptr when it
  /// is held by ids or has none. Points into the cache.
  const RowReplay* rows(const RuleSpec& spec, const Context& context);

 private:
  /// A rule's replay as the engine keeps it: by rows of the context's trips when the
  /// checker made it over trips of distinct ids, its `Replay` written out when first asked.
  struct Held {
    std::optional<RowReplay> rows{};
    std::optional<Replay> replay{};
  };
  /// The rule's held replay, made when none is held; nullptr when it has none.
  Held* held(const RuleSpec& spec, const Context& context);

  bool checker_{};  ///< replays with the rule checker
  Replayer replayer_;
  std::unordered_map<RuleSpec, Held> held_;
};

/// One replay read trip by trip over a list of the context (`among`): the effect on each
/// trip and its replayed result, as the replay's effects and `ReplayResults::applyOf(replay,
/// among)` give them by id. Over a context of distinct ids with the replay by rows, no id
/// is written: each trip is found by its row. Valid while the context and the replays are.
class ReplayedTrips {
 public:
  /// `rows` is the replay by rows of the context's trips (none to read by id), `replay` the
  /// same replay by ids (none for no replay).
  ReplayedTrips(const Context& context, const RowReplay* rows, const Replay* replay, TripView among);

  /// The replay's effect on a trip of `among`; nullptr when it leaves it as it was.
  const Replay::Effect* effect(const RoundTrip& trip) const;
  /// The trip's result under the replay; none when the replay leaves it as it was.
  std::optional<double> result(const RoundTrip& trip) const;

 private:
  const Context& context_;
  const RowReplay* rows_{};
  const Replay* replay_{};
  std::vector<const Replay::Effect*> effectAt_{};  ///< by row of the context's trips, when read by rows
  std::map<std::string, double> results_{};  ///< by id, when read by id
};

/// A habit check: a context in, the insights it found out (none when nothing).
using Check = std::function<std::vector<Insight>(const Context&)>;

/// One registry entry: the check's key (which names it in examined records) and the check.
struct Entry {
  std::string id{};
  Check run{};
};

/// The trade checks, in run order.
std::vector<Entry> registry();
/// The day checks, in run order.
std::vector<Entry> dayRegistry();

/// What a registry run gives the review.
struct RunResult {
  ReviewStats stats{};
  std::vector<NetworkStats> byNetwork{};
  std::vector<Insight> insights{};
  std::vector<Examined> examined{};
  /// The trade types the run found, per network as it ran the trade checks (all trips
  /// together with fewer than two networks), with their figures.
  std::vector<TypeStats> byType{};
};

/// Runs one registry over one context: appends an examined record for every entry whose
/// key stands for a rule and returns the insights in run order.
std::vector<Insight> runList(const std::vector<Entry>& entries, const Context& context,
                             const std::optional<Network>& network, std::vector<Examined>& examined);
/// Whether the ledger's trips carry their chain places (`RoundTrip::chain`) from one
/// linking of that very list (`Rotation::addChains`). A run over all of them then hands the
/// places to its fact books rather than have each link its trips again: a network's trips
/// link alone as they do among all trips, since proceeds wait only for buys on their own
/// network and every id names its network. A run over some of the trips (the trips as
/// they stood at a cut, say) links them itself, as a trip left out changes the chains.
enum class TripChains { linkAgain, carried };

/// The full run over the given networks: with fewer than two, one run over all trips; with
/// more, the trade checks per network (insights scoped to it), then the day checks once.
/// Once `cancel` is requested no further network or day check starts, and what was found
/// so far comes back (the caller, whose task was cancelled, throws it away).
RunResult runRegistry(const LedgerResult& ledger, const std::vector<Network>& networks, const Calendar& calendar,
                      Date now, std::stop_token cancel = {}, TripChains chains = TripChains::linkAgain);
/// A part of a registry run, for a caller that needs only some of its findings: per network
/// (none: the run over all trips, and the day checks of a run per network) the keys of the
/// checks to run. On the networks in `whole` every check runs, followed by the passes that
/// read their insights (the trade-type search, buy-again), as in the full run.
struct Part {
  std::map<std::optional<Network>, std::set<std::string>> checks{};
  std::set<std::optional<Network>> whole{};
  /// For a scope held whole only for findings of trade types and of buying again: the ids of
  /// those types. The habits inside other types are not run there (nor the type search when
  /// it names none, nor buying again unless the scope is in `again`); a scope held whole and
  /// not listed here runs every pass. A listed scope runs its `checks` and, of the others,
  /// only those whose findings the passes read: the typed habits ask whether a rule is
  /// already found only of the candidates they would keep, and buying again reads the checks
  /// of `buyAgainReads`. The passes' findings are the full run's (of the typed ones, those
  /// `typedKeys` names).
  std::map<std::optional<Network>, std::set<std::string>> types{};
  /// For such a scope, per type id, the keys (`RuleSpec::key`) of the typed findings read:
  /// of the typed habits, only those are given (a scope not listed gives them all).
  std::map<std::optional<Network>, std::map<std::string, std::set<std::string>>> typedKeys{};
  std::set<std::optional<Network>> again{};
  /// Whether the run gives the figures of the types it finds (`RunResult::byType`); a
  /// caller that reads only the findings leaves them out.
  bool typeFigures{true};
  /// Whether the findings carry their rules' replays; a caller that reads only their rules
  /// leaves them out.
  bool replays{true};
};
/// `runRegistry` reduced to a part: the insights of the checks and passes it holds, in the
/// order and scope the full run gives them, with their examined records. Every context
/// reads the ledger's trips in place.
RunResult runPart(const LedgerResult& ledger, const std::vector<Network>& networks, const Calendar& calendar,
                  Date now, const Part& part);
/// The same over the trips at `rows` (each once) of a list the caller keeps, in that order,
/// read in place, with the counts of `counts` (whose own trips are not read). `ids`, where
/// given, are `whole`'s ids as `TripTable::of` numbers them: the run's are taken from them.
RunResult runPart(const std::vector<RoundTrip>& whole, const std::vector<std::size_t>& rows,
                  const LedgerResult& counts, const std::vector<Network>& networks, const Calendar& calendar,
                  Date now, const Part& part, const TripTable* ids = nullptr);
/// The key of the check that proposes rules of this key (`RuleSpec::key`, also the id of the
/// finding within its network); none for a key that no check, or more than one, proposes.
/// No other check proposes a rule of that key.
std::optional<std::string_view> checkProposing(std::string_view ruleKey);
/// The review's entry: the ledger's networks in catalogue order, through `runRegistry`.
/// `ids`, where given, are the ledger's trips' ids as `TripTable::of` numbers them, made
/// once by a caller that needs them again elsewhere.
RunResult runForNetworks(const LedgerResult& ledger, const Calendar& calendar, Date now, std::stop_token cancel = {},
                         TripChains chains = TripChains::linkAgain, const TripTable* ids = nullptr);
/// Every trade and day check once over the trips; no examined records, nothing scoped.
std::vector<Insight> run(const std::vector<RoundTrip>& trips, const ReviewStats& stats, const Calendar& calendar,
                         Date now);

// The checks of this folder, each under its registry key.
std::vector<Insight> sample(const Context& context);
std::vector<Insight> edge(const Context& context);
std::vector<Insight> timeStop(const Context& context);
std::vector<Insight> priceStop(const Context& context);
std::vector<Insight> giveBack(const Context& context);
/// The give-back check with the replay cache of its run handed in.
std::vector<Insight> giveBack(const Context& context, ReplayCache& cache);
std::vector<Insight> cooldown(const Context& context);
std::vector<Insight> rebuy(const Context& context);
std::vector<Insight> chainLimit(const Context& context);
std::vector<Insight> driftCap(const Context& context);
/// Buys of tokens whose creator, or the creator's funder, stood near earlier losing tokens.
std::vector<Insight> knownSeller(const Context& context);
/// Whether holding after the wallets that bought beside the trader sold cost money: the
/// share of their tokens (0.4 to 0.8) at which selling would have saved most; no shortfall
/// record, as the key stands for no examined rule.
std::vector<Insight> roomExit(const Context& context);
std::vector<Insight> tokenLimit(const Context& context);
std::vector<Insight> fees(const Context& context);
std::vector<Insight> sizing(const Context& context);
std::vector<Insight> addToLoser(const Context& context);
std::vector<Insight> concentration(const Context& context);
std::vector<Insight> wipeouts(const Context& context);
std::vector<Insight> chase(const Context& context);
std::vector<Insight> tokenAge(const Context& context);
std::vector<Insight> marketCap(const Context& context);
std::vector<Insight> placeInLine(const Context& context);
std::vector<Insight> tryLimit(const Context& context);
std::vector<Insight> exits(const Context& context);
std::vector<Insight> flips(const Context& context);
std::vector<Insight> stale(const Context& context);
std::vector<Insight> underwater(const Context& context);
std::vector<Insight> dailyStop(const Context& context);
std::vector<Insight> profitLock(const Context& context);
std::vector<Insight> session(const Context& context);
std::vector<Insight> openLimit(const Context& context);
std::vector<Insight> hours(const Context& context);
std::vector<Insight> weekday(const Context& context);

// The pass that reads the insights of the trade checks before it.
/// The positions the trader kept although the own rules blocked buying them again: one
/// insight proposing the buy-again rule made of the token-entry rules that `found`
/// proposes, when it sells more than 4 counted trades early and adds at least a cent.
std::vector<Insight> buyAgain(const Context& context, const std::vector<Insight>& found);
/// The keys of the checks whose findings `buyAgain` reads: those that propose token-entry
/// rules.
const std::set<std::string, std::less<>>& buyAgainReads();

// Helpers the checks share.

/// "5–3 for $120.00": the winners (result above 0), the rest, and the total result.
std::string tally(TripView trips);
/// The trips' realised results added in order; 0 for none.
double sumRealized(TripView trips);
/// How many trips, as the texts count them.
inline std::int64_t countOf(TripView trips) { return static_cast<std::int64_t>(trips.size()); }
/// Their total over their count; 0 for none.
double meanRealized(TripView trips);
/// True when `have` reaches `need`; otherwise the context's log keeps the shortfall (if it
/// holds none yet) and the answer is false.
bool enough(const Context& context, std::int64_t need, std::size_t have, Examined::Unit unit);
/// Half the scored trades rounded up, and at least 12: how many trades must carry an entry
/// fact before a check may judge by it.
std::int64_t knownNeed(const Context& context);
/// A habit that costs money and the rule that stops it, with the rule's replay over the
/// context's trips.
Insight ruleLeak(std::string id, std::string title, std::string detail, std::optional<double> impact, Advice advice,
                 const RuleSpec& spec, const Context& context);
/// A check's one finding as its list, moved in: a braced list copies its elements, and a
/// finding's copy is its replay's every effect and id text again.
std::vector<Insight> only(Insight insight);

/// Whether at least `minFlagged` flagged trips lose, in total and on average more than at
/// least `minOthers` others do.
bool flaggedLose(const Flagged& split, std::size_t minFlagged, std::size_t minOthers);
bool flaggedLose(const SplitSums& split, std::size_t minFlagged, std::size_t minOthers);
/// Of the splits at candidate settings, in the order tried: the index of the one whose
/// flagged trips lose (as `flaggedLose` says) the most in total; the earlier on equal
/// totals; none when no split's flagged trips lose.
std::optional<std::size_t> costliest(const std::vector<Flagged>& splits, std::size_t minFlagged, std::size_t minOthers);
std::optional<std::size_t> costliest(const std::vector<SplitSums>& splits, std::size_t minFlagged, std::size_t minOthers);
/// The trades of `trips` for which `isFlagged` holds, and the rest, in order.
template <typename Test>
Flagged splitBy(const std::vector<const RoundTrip*>& trips, Test isFlagged) {
  Flagged split;
  for (const RoundTrip* trip : trips) (isFlagged(*trip) ? split.flagged : split.others).push_back(*trip);
  return split;
}
/// The sums of that split, without copying the trips.
template <typename Test>
SplitSums sumsBy(const std::vector<const RoundTrip*>& trips, Test isFlagged) {
  SplitSums sums;
  for (const RoundTrip* trip : trips) {
    if (isFlagged(*trip)) {
      ++sums.flagged;
      sums.flaggedTotal += trip->realizedPnL();
    } else {
      ++sums.others;
      sums.othersTotal += trip->realizedPnL();
    }
  }
  return sums;
}
/// The trips whose ids are not among the flagged trips', in order.
TripRefs othersThan(TripView trips, TripView flagged);
/// The same trips as pointers into `trips`, the flagged ones pointed at too.
std::vector<const RoundTrip*> othersThan(const std::vector<const RoundTrip*>& trips,
                                         const std::vector<const RoundTrip*>& flagged);

/// A cut and the total result of the pairs below it.
struct Threshold {
  double cut{};
  double total{};
  bool operator==(const Threshold&) const = default;
};
/// Over (value, result) pairs: the candidate cut whose pairs below it (at least 5, with 5
/// or more at or above it) lose in total and on average more than the rest, with the
/// lowest below-total; the earlier candidate on equal totals.
std::optional<Threshold> bestThreshold(std::span<const std::pair<double, double>> pairs,
                                       std::span<const double> candidates);
/// `bestThreshold` over token ages with the cuts 1 h, 6 h, 1, 3, 7 and 30 days.
std::optional<Threshold> bestAgeCut(std::span<const std::pair<double, double>> pairs);

/// The case whose violators lose most; the earlier on equal totals.
std::optional<SessionCase> worstCase(const std::vector<SessionCase>& cases);
/// (younger, older): token age at entry below the cut, and at or above it; trips with a
/// known token age only.
std::pair<TripRefs, TripRefs> splitByAge(TripView trips, double cut);

/// The trips of one token opened on one day of the calendar.
struct TokenDay {
  AssetID asset{};
  Date day{};  ///< start of the opening day in the calendar
  TripRefs trips{};
};
/// The trips grouped by token and opening day in the calendar, groups in the order of
/// their first trip, trips in input order, pointed at where the input holds them.
std::vector<TokenDay> byTokenDay(TripView trips, const Calendar& calendar);

using Pair = std::pair<std::int64_t, double>;
/// The pairs grouped by their integer, each group in input order.
std::map<std::int64_t, std::vector<Pair>> groupPairs(const std::vector<Pair>& pairs);
/// Sorts groups by their integer, ascending.
void sortGroups(std::vector<std::pair<std::int64_t, std::vector<Pair>>>& groups);

/// "PEPE since Mar 5 ($120.00)": an open position, its opening day and its open cost.
std::string openLine(const RoundTrip& trip, const Calendar& calendar);
/// The trips by realised result, lowest first (stable).
std::vector<RoundTrip> byResult(std::vector<RoundTrip> trips);
TripRefs byResult(const TripRefs& trips);
/// The trips by open cost, largest first (stable).
std::vector<RoundTrip> byOpenCost(std::vector<RoundTrip> trips);
TripRefs byOpenCost(const TripRefs& trips);

}  // namespace qx::Checks
