#include "Trades/TradeTypes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"

namespace qx::TradeTypes {
namespace {

using Unit = RuleProgram::Literal::Unit;

constexpr std::size_t kDeepestSplit = 1;
constexpr double kTrainingShare = 0.7;
constexpr std::size_t kLeastSide = 30;
constexpr std::size_t kLeastHoldoutSide = 8;
constexpr std::size_t kLeastTrainingSide = 20;
constexpr std::int64_t kDraws = 1000;
constexpr double kLevel = 0.9;
constexpr int kShuffles = 1000;
constexpr double kSignificance = 0.05;
// Fewer trades than this make a round too short to share out among workers.
constexpr std::size_t kLeastSpreadTrades = 256;
// Room for the candidate table's 42 cuts, and for the cuts of one row (six at most): a
// round's scratch for its cuts lives on the stack, so the shuffle test allocates nothing for
// it. Cuts beyond that room would be scored one by one.
constexpr std::size_t kMostCuts = 42;
constexpr std::size_t kMostRowCuts = 8;
// A round's results are read into its cells a span of this many earlier trades at a time,
// once there are at least `kLeastSpannedTrades`: all of a long test's results lie too far for
// the nearest cache, one span's (32 KiB) near enough while every cell reads its trades there.
constexpr std::size_t kSpanTrades = 4096;
constexpr std::size_t kLeastSpannedTrades = 8192;

constexpr std::uint8_t kYes = 1;
constexpr std::uint8_t kNo = 0;
constexpr std::uint8_t kUnknown = 255;

/// One candidate split: a fact below a threshold, with one side byte per trade.
struct Cut {
  std::size_t number{};
  std::size_t row{};  ///< of the candidate table
  Fact fact{};
  double value{};
  Unit unit{};
  std::vector<std::uint8_t> side{};
};

/// One row of the candidate table over the trades: where its cuts begin, and, where its
/// thresholds rise, how many of them each trade's fact lies below (`kUnknown` for none
/// known). A trade below one cut of such a row is then below every later one, so the j-th
/// cut's yes side holds the trades below at least cuts − j of them.
struct RowBelow {
  std::size_t firstCut{};
  std::size_t cuts{};
  bool nested{};
  std::vector<std::uint8_t> below{};
};

struct Cuts {
  std::vector<Cut> cuts;
  std::vector<RowBelow> rows;
};

Cuts cutsOf(std::span<const std::vector<std::optional<double>>* const> columns, std::size_t count) {
  Cuts made;
  std::vector<Cut>& cuts = made.cuts;
  const std::vector<Candidate>& table = candidates();
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::vector<double>& thresholds = table[row].thresholds;
    RowBelow below{cuts.size(), thresholds.size(),
                   std::is_sorted(thresholds.begin(), thresholds.end()) && thresholds.size() < kUnknown, {}};
    if (below.nested) below.below.assign(count, kUnknown);
    for (double threshold : thresholds) {
      Cut cut{cuts.size(), row, table[row].fact, threshold, table[row].unit, std::vector<std::uint8_t>(count, kUnknown)};
      if (row < columns.size()) {
        const std::vector<std::optional<double>>& column = *columns[row];
        for (std::size_t i = 0; i < count && i < column.size(); ++i) {
          // A value that is not a number is known but not below the threshold.
          if (column[i]) cut.side[i] = *column[i] < threshold ? kYes : kNo;
        }
      }
      if (below.nested) {
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t side = cut.side[i];
          if (side != kUnknown) below.below[i] = static_cast<std::uint8_t>((below.below[i] == kUnknown ? 0 : below.below[i]) + (side == kYes));
        }
      }
      cuts.push_back(std::move(cut));
    }
    made.rows.push_back(std::move(below));
  }
  return made;
}

class Tree {
 public:
  Tree(Cuts cuts, std::span<const double> results, std::size_t trainLimit, const RoundBlocks& blocks,
       const Enough& enough, const Wanted& wanted)
      : cuts_(std::move(cuts.cuts)), rows_(std::move(cuts.rows)), results_(results), trainLimit_(trainLimit), blocks_(blocks), enough_(enough),
        wanted_(wanted), draws_{SplitMix64(fnv1aHash("types"))} {}

  /// Whether the grow stopped before the whole tree was grown.
  bool stopped() const { return done_; }

  /// Grows the node, unless the leaves before it are already enough. `testsAfter` tells
  /// whether a node after it in tree order may still be tested, reading the generator where
  /// this node's tests leave it.
  ///
  /// A split needs both its bootstrap and its shuffle test, and only the shuffle test moves
  /// the generator: it is run only once the bootstrap holds, so a node whose bootstrap fails
  /// leaves the generator as it found it. Where no test follows, nothing reads the generator
  /// again and the two may run either way round: the shuffle test runs first there, as it
  /// usually sinks a split that does not hold after a few dozen rounds, while the bootstrap
  /// of the node's best cut, chosen among dozens, mostly holds and runs its resamples to the
  /// end.
  void grow(std::vector<std::size_t> positions, std::vector<TradeType::Condition> path, std::size_t depth,
            std::vector<Leaf>& leaves, bool testsAfter) {
    if (done_) return;
    std::optional<Planned> planned = testsAfter ? plan(positions, path, depth) : planCut(positions, path, depth);
    if (done_) return;
    const bool holds = planned && survivesShuffles(planned->eligible, planned->earlier, planned->best.score, draws_) &&
                       (testsAfter || clearOfZero(*planned));
    if (!holds) return leaf(std::move(positions), std::move(path), leaves);
    splitOn(std::move(*planned), std::move(path), depth, leaves, testsAfter);
  }

  /// The whole tree, as `grow` from the root grows it, with its tests side by side: the
  /// children's steps before their tests beside the root's test, then the two children's
  /// tests together. Each test's draws start where the tests before it leave the generator:
  /// a shuffle of n numbers takes n − 1 draws unless a draw is rejected (about once in 2⁶⁴ /
  /// n draws), so each start is worked out ahead and checked once the tests before it have
  /// drawn all of theirs. A start found wrong has the children grown again one by one from
  /// where the root's test really left the generator, so the tree is always the one `grow`
  /// gives. For a grow that asks nothing of its leaves as they come (no `Enough`, no
  /// `Wanted`).
  void growAside(std::vector<std::size_t> all, std::vector<Leaf>& leaves) {
    // The tree has at most three tests: the root's and its two children's.
    static_assert(kDeepestSplit == 1);
    std::optional<Planned> root = plan(all, {}, 0);
    if (!root) return leaf(std::move(all), {}, leaves);
    const Cut& cut = *root->best.cut;
    Path sidePaths[2] = {{sideOf(cut, RuleProgram::Op::lt)}, {sideOf(cut, RuleProgram::Op::ge)}};
    std::vector<std::size_t>* sides[2] = {&root->yes, &root->no};

    Draws rootDraws = draws_;
    bool rootHolds = false;
    std::optional<Planned> children[2];
    const std::function<void()> first[] = {
        [&] { rootHolds = survivesShuffles(root->eligible, root->earlier, root->best.score, rootDraws); },
        [&] { children[0] = plan(*sides[0], sidePaths[0], 1); },
        [&] { children[1] = plan(*sides[1], sidePaths[1], 1); },
    };
    parallelFor(std::size(first), defaultWorkers(std::size(first)), [&](std::size_t at) { first[at](); });
    if (!rootHolds) return leaf(std::move(all), {}, leaves);

    // Where each child's test starts when no draw before it is rejected.
    const SplitMix64 afterRoot = advanced(draws_.generator, shuffleDraws(root->earlier.size()));
    const SplitMix64 starts[2] = {
        afterRoot, children[0] ? advanced(afterRoot, shuffleDraws(children[0]->earlier.size())) : afterRoot};
    Draws childDraws[2] = {Draws{starts[0]}, Draws{starts[1]}};
    bool holds[2] = {false, false};
    std::atomic<bool> startsRight{true};
    const std::function<void()> second[] = {
        [&] {
          if (!children[0]) return;
          holds[0] = survivesShuffles(children[0]->eligible, children[0]->earlier, children[0]->best.score, childDraws[0]);
          // Its test, its owed shuffles drawn, leaves the generator where the second child's
          // test started.
          if (children[1]) {
            childDraws[0].settle();
            if (childDraws[0].generator.state != starts[1].state) startsRight = false;
          }
        },
        [&] {
          if (children[1])
            holds[1] = survivesShuffles(children[1]->eligible, children[1]->earlier, children[1]->best.score, childDraws[1]);
        },
        [&] {
          // The root's test, its owed shuffles drawn, leaves the generator where the first
          // child's test to run started.
          if (!children[0] && !children[1]) return;
          rootDraws.settle();
          if (rootDraws.generator.state != afterRoot.state) startsRight = false;
        },
    };
    parallelFor(std::size(second), defaultWorkers(std::size(second)), [&](std::size_t at) { second[at](); });

    if (!startsRight) {
      draws_ = rootDraws;
      splitOn(std::move(*root), {}, 0, leaves, false);
      return;
    }
    for (std::size_t side = 0; side < 2; ++side) {
      if (!children[side] || !holds[side]) {
        leaf(std::move(*sides[side]), std::move(sidePaths[side]), leaves);
      } else {
        splitOn(std::move(*children[side]), std::move(sidePaths[side]), 1, leaves, side == 0);
      }
    }
  }

 private:
  using Path = std::vector<TradeType::Condition>;

  /// A test's generator, with the shuffles of its test drawn only for their draws and not
  /// drawn yet: the generator moves through them when the next test starts, and the tree's
  /// last test leaves them undrawn, as nothing reads the generator after it. They all come
  /// after the test's scored rounds and are of one length.
  struct Draws {
    SplitMix64 generator{};
    std::size_t owed = 0;
    std::size_t owedSize = 0;

    void owe(std::size_t size) {
      owedSize = size;
      ++owed;
    }
    void settle() {
      for (; owed > 0; --owed) Stats::drawShuffle(owedSize, generator);
    }
  };

  /// The draws of a test's shuffles of `count` numbers when none is rejected.
  static std::uint64_t shuffleDraws(std::size_t count) {
    return count < 2 ? 0 : static_cast<std::uint64_t>(kShuffles) * (count - 1);
  }

  struct Best {
    const Cut* cut = nullptr;
    double score = 0;
    double gap = 0;
  };

  /// What a node settles before its shuffle test: the eligible cuts, its earlier trades, the
  /// cut it splits on if the test passes, and that cut's sides.
  struct Planned {
    std::vector<const Cut*> eligible{};
    std::vector<std::size_t> earlier{};
    Best best{};
    std::vector<std::size_t> yes{}, no{};
  };

  void leaf(std::vector<std::size_t> positions, Path path, std::vector<Leaf>& leaves) {
    leaves.push_back({std::move(path), std::move(positions)});
    done_ = enough_ && enough_(leaves);
  }

  /// The node's steps before its shuffle test, its bootstrap the last of them; none when it
  /// is a leaf without the test, and none with the grow stopped (`done_`) when no wanted leaf
  /// can come from it any more.
  std::optional<Planned> plan(const std::vector<std::size_t>& positions, const Path& path, std::size_t depth) {
    std::optional<Planned> planned = planCut(positions, path, depth);
    if (planned && !clearOfZero(*planned)) return std::nullopt;
    return planned;
  }

  /// The same steps but the bootstrap: the node's split chosen and its sides, none when it is
  /// a leaf without its tests.
  std::optional<Planned> planCut(const std::vector<std::size_t>& positions, const Path& path, std::size_t depth) {
    if (depth > kDeepestSplit || positions.size() < leastTrades) return std::nullopt;

    Planned planned;
    // A node's positions rise, so its later trades are the ones from here on. The sides are
    // counted without a branch per trade: which side a trade falls on follows no pattern.
    const auto firstLater = std::lower_bound(positions.begin(), positions.end(), trainLimit_);
    const std::span<const std::size_t> earlier(positions.data(), static_cast<std::size_t>(firstLater - positions.begin()));
    const std::span<const std::size_t> later(positions.data() + earlier.size(), positions.size() - earlier.size());
    // A row whose cuts nest is counted once, how many trades lie below how many of its cuts,
    // in four tallies of its own so that trades of one count in a row do not wait on each
    // other; the counts of each cut are the tallies on its sides.
    struct Tally {
      std::array<std::size_t, kMostRowCuts + 2> earlier{};
      std::array<std::size_t, kMostRowCuts + 2> later{};
    };
    std::optional<Tally> tally;
    std::size_t tallied = rows_.size();
    const auto tallyOf = [&](const RowBelow& row) {
      Tally made;
      const std::uint8_t* const below = row.below.data();
      const std::size_t unknown = row.cuts + 1;
      const auto add = [&](std::span<const std::size_t> at, std::array<std::size_t, kMostRowCuts + 2>& into) {
        std::array<std::array<std::size_t, kMostRowCuts + 2>, 4> parts{};
        std::size_t k = 0;
        const auto bucket = [&](std::size_t p) { return below[p] == kUnknown ? unknown : below[p]; };
        for (; k + 4 <= at.size(); k += 4) {
          ++parts[0][bucket(at[k])];
          ++parts[1][bucket(at[k + 1])];
          ++parts[2][bucket(at[k + 2])];
          ++parts[3][bucket(at[k + 3])];
        }
        for (; k < at.size(); ++k) ++parts[0][bucket(at[k])];
        for (std::size_t b = 0; b <= unknown; ++b) into[b] = parts[0][b] + parts[1][b] + parts[2][b] + parts[3][b];
      };
      add(earlier, made.earlier);
      add(later, made.later);
      return made;
    };
    for (const Cut& cut : cuts_) {
      std::size_t yesEarlier = 0, noEarlier = 0, yesLater = 0, noLater = 0;
      const RowBelow& row = rows_[cut.row];
      if (row.nested && row.cuts <= kMostRowCuts) {
        if (tallied != cut.row) {
          tally = tallyOf(row);
          tallied = cut.row;
        }
        // The j-th cut's yes side: the trades below at least cuts − j of the row's cuts.
        const std::size_t least = row.cuts - (cut.number - row.firstCut);
        for (std::size_t b = 0; b <= row.cuts; ++b) {
          (b >= least ? yesEarlier : noEarlier) += tally->earlier[b];
          (b >= least ? yesLater : noLater) += tally->later[b];
        }
      } else {
        const std::uint8_t* const side = cut.side.data();
        const auto count = [side](std::span<const std::size_t> at, std::size_t& yes, std::size_t& no) {
          for (const std::size_t p : at) {
            yes += side[p] == kYes;
            no += side[p] == kNo;
          }
        };
        count(earlier, yesEarlier, noEarlier);
        count(later, yesLater, noLater);
      }
      const std::size_t yes = yesEarlier + yesLater;
      const std::size_t no = noEarlier + noLater;
      if (yes >= kLeastSide && no >= kLeastSide && yesLater >= kLeastHoldoutSide && noLater >= kLeastHoldoutSide) {
        planned.eligible.push_back(&cut);
      }
    }
    if (planned.eligible.empty()) return std::nullopt;

    planned.earlier.assign(earlier.begin(), earlier.end());
    planned.best = bestCut(planned.eligible, planned.earlier, results_);
    if (!planned.best.cut) return std::nullopt;
    const Cut& cut = *planned.best.cut;
    // With its split chosen, the node's leaves and those still to grow after it are known
    // well enough to tell whether any can be one the caller reads; when none can, its
    // tests (the dearest step) and everything after them are left out.
    if (wanted_ && !mayStillBeWanted(path, depth, cut)) {
      done_ = true;
      return std::nullopt;
    }

    // Each position written to both sides, and kept on the one it falls on.
    planned.yes.resize(positions.size());
    planned.no.resize(positions.size());
    std::size_t yes = 0, no = 0;
    for (const std::size_t p : positions) {
      planned.yes[yes] = p;
      planned.no[no] = p;
      yes += cut.side[p] == kYes;
      no += cut.side[p] == kNo;
    }
    planned.yes.resize(yes);
    planned.no.resize(no);
    if (!(planned.best.gap * (laterMean(planned.yes) - laterMean(planned.no)) > 0)) return std::nullopt;
    return planned;
  }

  /// The bootstrap of the planned split: whether the range of its sides' mean difference
  /// lies clear of zero.
  bool clearOfZero(const Planned& planned) const {
    std::vector<double> yesResults, noResults;
    yesResults.reserve(planned.yes.size());
    noResults.reserve(planned.no.size());
    for (std::size_t p : planned.yes) yesResults.push_back(results_[p]);
    for (std::size_t p : planned.no) noResults.push_back(results_[p]);
    // Only which side of zero the range lies on is read, so its resampling stops once both
    // ends are known to straddle it.
    return Stats::meanDifferenceClearOfZero(yesResults, noResults, kDraws,
                                            fnv1aHash("types." + std::to_string(planned.best.cut->number)), kLevel,
                                            blocksFor(yesResults.size() + noResults.size()));
  }

  /// The node split on its planned cut: the side below the cut grown first. `testsAfter`
  /// tells whether a node after this one in tree order may be tested.
  void splitOn(Planned planned, Path path, std::size_t depth, std::vector<Leaf>& leaves, bool testsAfter) {
    const Cut& cut = *planned.best.cut;
    Path yesPath = path;
    yesPath.push_back(sideOf(cut, RuleProgram::Op::lt));
    Path noPath = std::move(path);
    noPath.push_back(sideOf(cut, RuleProgram::Op::ge));
    if (wanted_) pending_.push_back(noPath);
    grow(std::move(planned.yes), std::move(yesPath), depth + 1, leaves, true);
    if (wanted_) pending_.pop_back();
    grow(std::move(planned.no), std::move(noPath), depth + 1, leaves, testsAfter);
  }

  static TradeType::Condition sideOf(const Cut& cut, RuleProgram::Op op) { return {cut.fact, op, cut.value, cut.unit}; }

  /// Whether some leaf that a node at `path` and `depth`, not grown yet, could give is one
  /// the caller wants: the node itself, or any split of it on one of the cuts, down to the
  /// deepest split.
  bool mayHoldWanted(Path& path, std::size_t depth) const {
    if (!path.empty() && wanted_(path)) return true;
    if (depth > kDeepestSplit) return false;
    for (const Cut& cut : cuts_) {
      for (const RuleProgram::Op op : {RuleProgram::Op::lt, RuleProgram::Op::ge}) {
        path.push_back(sideOf(cut, op));
        const bool held = mayHoldWanted(path, depth + 1);
        path.pop_back();
        if (held) return true;
      }
    }
    return false;
  }

  /// Whether a wanted leaf can still come from the node at `path` that splits on `cut` if
  /// its tests pass (itself when they fail, or either side), or from the nodes still
  /// waiting to grow after it.
  bool mayStillBeWanted(const Path& path, std::size_t depth, const Cut& cut) const {
    if (!path.empty() && wanted_(path)) return true;
    Path side = path;
    for (const RuleProgram::Op op : {RuleProgram::Op::lt, RuleProgram::Op::ge}) {
      side.push_back(sideOf(cut, op));
      if (mayHoldWanted(side, depth + 1)) return true;
      side.pop_back();
    }
    for (const Path& waiting : pending_) {
      Path later = waiting;
      if (mayHoldWanted(later, later.size())) return true;
    }
    return false;
  }

  /// The cut with the highest score F = C·D/(C + D) × gap² over the earlier trades, scoring
  /// only cuts with 20 trades on each side; the lower number keeps a tie.
  static Best bestCut(const std::vector<const Cut*>& eligible, const std::vector<std::size_t>& earlier,
                      std::span<const double> results) {
    Best best;
    for (const Cut* cut : eligible) {
      double yesSum = 0, noSum = 0;
      std::size_t yes = 0, no = 0;
      const std::uint8_t* const side = cut->side.data();
      // Without a branch per trade, each sum adding its side's results in order and an exact
      // zero for every other trade. A zero changes no sum but -0 (to +0), and then a side
      // holds only zeros: the same gap, or a gap of zero either way, and the same score.
      for (std::size_t p : earlier) {
        const bool isYes = side[p] == kYes;
        const bool isNo = side[p] == kNo;
        yesSum += isYes ? results[p] : 0.0;
        noSum += isNo ? results[p] : 0.0;
        yes += isYes;
        no += isNo;
      }
      if (yes < kLeastTrainingSide || no < kLeastTrainingSide) continue;
      const auto d = static_cast<double>(yes);
      const auto c = static_cast<double>(no);
      const double gap = yesSum / d - noSum / c;
      const double score = c * d / (c + d) * gap * gap;
      if (score > 0 && (!best.cut || score > best.score)) best = {cut, score, gap};
    }
    return best;
  }

  double laterMean(const std::vector<std::size_t>& side) const {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t p : side) {
      if (p < trainLimit_) continue;
      sum += results_[p];
      ++count;
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
  }

  /// The permutation test: the earlier trades' results shuffled among themselves 1,000
  /// times; the split stands when at most 49 shuffles score as well as the real order. Once
  /// 50 have, the rest are still drawn but not scored: the generator goes on to the next
  /// split's test from where all 1,000 shuffles leave it.
  ///
  /// A round asks only whether some eligible cut scores at least `observed`, and most rounds
  /// answer it far from the line. So each round is first scored from bucket sums (see
  /// `Buckets`), whose additions run in another order and another grouping than `bestCut`'s
  /// and so may differ from its sums in the last bits; every such score comes with a bound on
  /// how far `bestCut`'s can lie from it. Only a round the bounds leave open is scored again with
  /// `bestCut` itself, so every verdict is the one scoring all rounds exactly would give.
  bool survivesShuffles(const std::vector<const Cut*>& eligible, const std::vector<std::size_t>& earlier,
                        double observed, Draws& draws) const {
    draws.settle();
    std::vector<double> values;
    values.reserve(earlier.size());
    for (std::size_t p : earlier) values.push_back(results_[p]);
    const bool finite = std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    // The sum of the results, the same in every round (a shuffle only moves them), for the
    // cells worked out from it.
    double total = 0;
    for (double v : values) total += v;
    std::optional<Buckets> buckets =
        finite && eligible.size() <= kMostCuts ? Buckets::of(eligible, earlier, total, rows_) : std::nullopt;
    if (!buckets) return survivesShufflesOneByOne(eligible, earlier, observed, values, draws);

    // How far a sum added in another order can drift: a sum of n terms added along any tree of
    // additions errs by at most about n·u·Σ|v| (u the unit roundoff), since each rounding on
    // a term's way to the total joins at least one more term to it, so no term meets more than
    // n − 1 of them (an addition of an exact zero rounds nothing). A side's sum from the
    // buckets is such a tree over the side's terms: each cell's running sums, the cells, then the
    // cells' marginals, then the buckets of the side. This allows twice the bound for each of the two sums, and twice
    // again.
    //
    // A cell worked out as the total less its group's other cells (see `Buckets`) errs by
    // more: the total and the others are each such a tree over at most n terms, so the cell
    // errs by at most about (2n + 1)·u·Σ|v|, and a side holding it by at most about
    // (4n + 1)·u·Σ|v| in all. Where a cell is worked out so, the allowance is four times
    // the one above.
    double magnitude = 0;
    for (double v : values) magnitude += std::abs(v);
    const double u = std::numeric_limits<double>::epsilon() / 2;
    const double sumError =
        (buckets->worksOutCells() ? 32 : 8) * (static_cast<double>(values.size()) + 16) * u * magnitude;
    const double meanError = sumError + 4 * u * magnitude;

    // The rounds are drawn in order here and scored in blocks on the workers, each into its
    // own buffers; a round's verdict does not depend on which worker scores it.
    const RoundBlocks blocks = blocksFor(earlier.size());
    const std::size_t buffers = blocks.buffers(kShuffles);
    // One worker scores each round where it was drawn.
    const bool inPlace = buffers == 1;
    std::vector<double> drawn(inPlace ? 0 : buffers * values.size());
    struct Scratch {
      std::vector<double> cells;
      std::vector<double> sums;
      std::vector<double> shuffled;
    };
    std::vector<Scratch> scratch(blocks.used(kShuffles));
    // A cut's side counts are the same in every round, and so are its weight and how far its
    // gap can drift: only cuts with 20 trades on each side are scored, from these.
    struct Scored {
      std::size_t cut{};
      double weight{};    ///< C·D/(C + D), as `bestCut` computes it
      double yes{};       ///< D
      double no{};        ///< C
      double gapError{};  ///< how far a gap from the buckets can lie from `bestCut`'s
    };
    std::array<Scored, kMostCuts> scored{};
    std::size_t scoredCount = 0;
    for (std::size_t c = 0; c < eligible.size(); ++c) {
      const Buckets::Counts counts = buckets->counts(c);
      if (counts.yes < kLeastTrainingSide || counts.no < kLeastTrainingSide) continue;
      const auto d = static_cast<double>(counts.yes);
      const auto n = static_cast<double>(counts.no);
      scored[scoredCount++] = {c, n * d / (n + d), d, n, meanError * (1 / d + 1 / n)};
    }
    const auto draw = [&](std::size_t, std::size_t slot) {
      // A round drawn after the verdict is known needs only its draws: no later round is
      // scored, so the order it would leave is never read. Its draws are owed until a later
      // test reads the generator.
      if (slot == kUnscored) return draws.owe(values.size());
      Stats::shuffle(std::span<double>(values), draws.generator);
      if (!inPlace)
        std::copy(values.begin(), values.end(), drawn.begin() + static_cast<std::ptrdiff_t>(slot * values.size()));
    };
    const auto score = [&](std::size_t slot, std::size_t worker) {
      const std::span<const double> round =
          inPlace ? std::span<const double>(values) : std::span<const double>(drawn.data() + slot * values.size(), values.size());
      Scratch& mine = scratch[worker];
      buckets->add(round, mine.cells, mine.sums);
      std::array<double, kMostCuts> yesSums;
      std::array<double, kMostCuts> noSums;
      buckets->sideSums(mine.sums, yesSums, noSums);
      bool above = false;
      bool open = false;
      for (std::size_t s = 0; s < scoredCount && !above; ++s) {
        const Scored& cut = scored[s];
        const double gap = yesSums[cut.cut] / cut.yes - noSums[cut.cut] / cut.no;
        const double score = cut.weight * gap * gap;
        // The score is weight × gap², with weight = 1 / (1/d + 1/n): a gap off by at most
        // `gapError` moves it by at most meanError × (2|gap| + gapError), plus its roundings.
        const double gapError = cut.gapError;
        const double bound = 2 * (meanError * (2 * std::abs(gap) + gapError) * (1 + 4 * u) + 4 * u * score);
        if (score - bound >= observed) above = true;
        else if (score + bound >= observed) open = true;
      }
      if (!above && open) {
        std::vector<double>& shuffled = scratch[worker].shuffled;
        if (shuffled.empty()) shuffled.assign(results_.begin(), results_.end());
        for (std::size_t m = 0; m < earlier.size(); ++m) shuffled[earlier[m]] = round[m];
        const Best best = bestCut(eligible, earlier, shuffled);
        above = best.cut && best.score >= observed;
      }
      return above;
    };
    // Once the split is sunk, or too few rounds are left to sink it, the later blocks are
    // drawn but not scored: the next split's test starts from where all 1,000 shuffles leave
    // the generator.
    int asGood = 0;
    scoreRounds(kShuffles, blocks, draw, score, [&](std::size_t round, bool above) {
      if (above) ++asGood;
      const int left = kShuffles - static_cast<int>(round) - 1;
      return !failed(asGood) && failed(asGood + left);
    });
    return !failed(asGood);
  }

  /// The eligible cuts' sides over the earlier trades, laid out so that one pass over a
  /// round's results gives every cut's two sums. The cuts of one table row test one fact
  /// against rising thresholds, so a trade below one cut is below every later cut of its
  /// row: each trade falls in the bucket of how many of its row's cuts it is below (or in
  /// none, its fact unknown), and a cut's sides are the buckets on either side of its place.
  ///
  /// A round's pass adds each result once per group of rows rather than once per row: the
  /// rows of a group are joined into one cell number (their bucket counts multiply), and
  /// each row's bucket sums are then the marginals of the group's cell sums, taken over the
  /// cells that hold any trade. No cut reads a row's unknown bucket, so a cell whose facts
  /// are unknown in every row of its group is not summed. How many rows go into a group is
  /// chosen per test by the additions a round then costs: joined rows save one addition per
  /// trade and cost one per filled cell.
  ///
  /// A group's cells hold every earlier trade between them, so one of them sums to the total
  /// of the round's results less the others': in a group whose every trade lies in a filled
  /// cell (a known fact in some row of it), the fullest cell is worked out so.
  class Buckets {
   public:
    /// A cut's trades on either side, the same in every round.
    struct Counts {
      std::size_t yes{};
      std::size_t no{};
    };

    /// None when the cuts' sides are not nested that way. `total` is the sum of the results of
    /// the earlier trades, the same in every round; `below`, the candidate table's rows over
    /// the trades.
    static std::optional<Buckets> of(const std::vector<const Cut*>& eligible, const std::vector<std::size_t>& earlier,
                                     double total, const std::vector<RowBelow>& below) {
      Buckets buckets;
      buckets.total_ = total;
      for (std::size_t c = 0; c < eligible.size();) {
        std::size_t end = c + 1;
        while (end < eligible.size() && eligible[end]->row == eligible[c]->row) ++end;
        buckets.rows_.push_back({c, end - c});
        c = end;
      }
      const std::size_t width = buckets.rows_.size();
      buckets.bucket_.assign(earlier.size() * width, 0);
      std::array<const std::uint8_t*, kMostRowCuts> sides{};
      for (std::size_t r = 0; r < width; ++r) {
        const Row& row = buckets.rows_[r];
        if (row.cuts > sides.size()) return std::nullopt;  // scored one by one instead
        const auto unknownBucket = static_cast<std::uint8_t>(buckets.unknownBucket(r));
        // Where the table's row nests, a trade below at least cuts − j of its cuts is below
        // its j-th: among the eligible ones, it is below those whose j that reaches.
        if (const RowBelow& tableRow = below[eligible[row.first]->row]; tableRow.nested) {
          std::array<std::uint8_t, kMostRowCuts + 1> eligibleBelow{};
          for (std::size_t b = 0; b <= tableRow.cuts && b < eligibleBelow.size(); ++b) {
            for (std::size_t j = 0; j < row.cuts; ++j)
              eligibleBelow[b] += eligible[row.first + j]->number - tableRow.firstCut + b >= tableRow.cuts;
          }
          if (tableRow.cuts < eligibleBelow.size()) {
            const std::uint8_t* const at = tableRow.below.data();
            for (std::size_t m = 0; m < earlier.size(); ++m) {
              const std::uint8_t b = at[earlier[m]];
              buckets.bucket_[m * width + r] = b == kUnknown ? unknownBucket : eligibleBelow[b];
            }
            continue;
          }
        }
        for (std::size_t j = 0; j < row.cuts; ++j) sides[j] = eligible[row.first + j]->side.data();
        // Known alike by all the row's cuts, and below the j-th exactly when below at least
        // cuts - j of them: a known trade's sides read no, ..., no, yes, ..., yes. Told
        // without a branch per trade and cut, the row given up once any trade breaks it.
        bool broken = false;
        for (std::size_t m = 0; m < earlier.size(); ++m) {
          const std::size_t p = earlier[m];
          const bool unknown = sides[0][p] == kUnknown;
          bool yesBefore = false;
          std::size_t below = 0;
          for (std::size_t j = 0; j < row.cuts; ++j) {
            const std::uint8_t side = sides[j][p];
            const bool yes = side == kYes;
            const bool no = side == kNo;
            broken |= unknown ? side != kUnknown : !(yes || no) || (no && yesBefore);
            yesBefore |= yes;
            below += yes;
          }
          buckets.bucket_[m * width + r] = unknown ? unknownBucket : static_cast<std::uint8_t>(below);
        }
        if (broken) return std::nullopt;
      }
      std::size_t slots = 0;
      for (const Row& row : buckets.rows_) {
        buckets.firstSum_.push_back(slots);
        slots += row.cuts + 2;
      }
      buckets.slots_ = slots;
      buckets.counts_.assign(slots, 0);
      for (std::size_t m = 0; m < earlier.size(); ++m)
        for (std::size_t r = 0; r < width; ++r) ++buckets.counts_[buckets.firstSum_[r] + buckets.bucket_[m * width + r]];
      for (std::size_t r = 0; r < width; ++r)
        for (std::size_t j = 0; j < buckets.rows_[r].cuts; ++j) buckets.rowOf_.push_back(r);
      buckets.join(earlier.size());
      return buckets;
    }

    /// Adds one round's results (in the order of the earlier trades) into `sums`, one per
    /// bucket, through the sums of the filled cells in `cells`: both the caller's, so that
    /// several rounds can be added at once.
    ///
    /// Each filled cell's sum reads its trades' results where they lie, in four running sums
    /// joined at the end: adding into cells in memory trade by trade would make each addition
    /// wait for the write of a neighbouring trade in the same cell. That is one more tree of
    /// additions over each cell's terms, which the bound in `survivesShuffles` allows for; so
    /// is each bucket's sum of its cells, added in two running sums of its own.
    void add(std::span<const double> values, std::vector<double>& cells, std::vector<double>& sums) const {
      cells.resize(filled_.size());
      // A cell worked out from the total has no trades here, and sums to zero until then.
      if (members_.empty()) {
        addCells(values, shortMembers_, cells);
      } else {
        addCells(values, members_, cells);
      }
      for (const WorkedOut& out : workedOut_) {
        double a = 0, b = 0, c = 0, d = 0;
        std::size_t f = out.first;
        for (; f + 4 <= out.end; f += 4) {
          a += cells[f];
          b += cells[f + 1];
          c += cells[f + 2];
          d += cells[f + 3];
        }
        for (; f < out.end; ++f) a += cells[f];
        cells[out.cell] = total_ - ((a + b) + (c + d));
      }
      // Each bucket's sum of its cells in a register of its own: added cell by cell into the
      // buckets in memory, each addition would wait for the write of the one before it into
      // the same bucket, a few spreads earlier.
      sums.resize(slots_);
      const double* const cellSums = cells.data();
      std::size_t s = 0;
      for (std::size_t slot = 0; slot < slots_; ++slot) {
        const std::size_t end = slotEnd_[slot];
        double a = 0, b = 0;
        for (; s + 2 <= end; s += 2) {
          a += cellSums[slotCells_[s]];
          b += cellSums[slotCells_[s + 1]];
        }
        if (s < end) a += cellSums[slotCells_[s++]];
        sums[slot] = a + b;
      }
    }

    /// The sides' counts of the c-th eligible cut.
    Counts counts(std::size_t c) const {
      const std::size_t r = rowOf_[c];
      const Row& row = rows_[r];
      const std::size_t j = c - row.first;
      const std::size_t from = firstSum_[r];
      Counts counts;
      for (std::size_t b = 0; b <= row.cuts; ++b) (b >= row.cuts - j ? counts.yes : counts.no) += counts_[from + b];
      return counts;
    }

    /// Each eligible cut's two sums in the round added into `sums`, by its place among them.
    /// The j-th cut of a row has below it the trades of the row's buckets from cuts - j up to
    /// cuts, and the known rest in the buckets under those: one running sum up a row's buckets
    /// gives every cut's no side and one down them every yes side. Those are trees of
    /// additions over each side's terms like any other, which the bound in `survivesShuffles`
    /// allows for.
    void sideSums(const std::vector<double>& sums, std::array<double, kMostCuts>& yesSums,
                  std::array<double, kMostCuts>& noSums) const {
      for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        const double* const at = sums.data() + firstSum_[r];
        // The j-th cut's no side holds buckets 0 to cuts - j - 1: the last cut's the fewest.
        double below = 0;
        for (std::size_t j = row.cuts; j-- > 0;) {
          below += at[row.cuts - j - 1];
          noSums[row.first + j] = below;
        }
        // The j-th cut's yes side holds buckets cuts - j to cuts: the first cut's the fewest.
        double above = 0;
        for (std::size_t j = 0; j < row.cuts; ++j) {
          above += at[row.cuts - j];
          yesSums[row.first + j] = above;
        }
      }
    }

    /// Each filled cell's sum of its trades' results, read where they lie, span by span: each
    /// span's part of a cell's sum added onto the spans' before it, one more tree of additions.
    template <typename Place>
    void addCells(std::span<const double> values, const std::vector<Place>& members, std::vector<double>& cells) const {
      const double* const at = values.data();
      const Place* const member = members.data();
      const std::size_t filled = filled_.size();
      std::size_t k = 0;
      for (std::size_t span = 0; span < spans_; ++span) {
        const std::size_t* const ends = memberEnd_.data() + span * filled;
        for (std::size_t f = 0; f < filled; ++f) {
          const std::size_t end = ends[f];
          double a = 0, b = 0, c = 0, d = 0;
          for (; k + 4 <= end; k += 4) {
            a += at[member[k]];
            b += at[member[k + 1]];
            c += at[member[k + 2]];
            d += at[member[k + 3]];
          }
          for (; k < end; ++k) a += at[member[k]];
          const double sum = (a + b) + (c + d);
          cells[f] = span == 0 ? sum : cells[f] + sum;
        }
      }
    }

    /// Whether a round works out some cell from the total rather than adding its trades.
    bool worksOutCells() const { return !workedOut_.empty(); }

   private:
    struct Row {
      std::size_t first{};  ///< its first cut among the eligible ones
      std::size_t cuts{};
    };
    /// A cell worked out as the total less its group's other cells, in [first, end) by place
    /// in `filled_` (the cell itself among them, at zero).
    struct WorkedOut {
      std::size_t cell{};
      std::size_t first{};
      std::size_t end{};
    };
    /// In a grouping, a group's cell worked out from the total.
    struct Derived {
      std::size_t group{};
      std::uint16_t cell{};
    };
    /// One filled cell's part of one row's bucket sum.
    struct Spread {
      std::uint16_t cell{};
      std::uint16_t slot{};
    };

    /// Consecutive rows joined while their group keeps at most `most` cells (a row alone may
    /// have more).
    struct Grouping {
      std::size_t groups = 0;
      std::size_t cellCount = 0;
      std::vector<std::uint16_t> cell;  ///< per earlier trade and group
      std::vector<Spread> spreads;
      std::vector<std::uint16_t> filled;
      std::vector<std::size_t> firstCell;  ///< per group, then the cell count
      std::vector<Derived> derived;
      std::size_t added = 0;  ///< trades' results added into the filled cells, per round
      /// A round's work in about the instructions it takes: a trade's result read and added
      /// into its cell, a cell's sum added into a bucket, and a cell's own sum begun and ended
      /// (and, for a cell worked out, read again), once per span.
      std::size_t cost(std::size_t spans) const { return 3 * added + 5 * spreads.size() + 16 * filled.size() * spans; }
    };

    /// The bucket of a row's trades whose fact is unknown, after its known ones.
    std::size_t unknownBucket(std::size_t r) const { return rows_[r].cuts + 1; }

    Grouping grouped(std::size_t trades, std::size_t most) const {
      const std::size_t width = rows_.size();
      Grouping grouping;
      std::vector<std::size_t> firstRow;
      std::vector<std::size_t> firstCell;
      for (std::size_t r = 0; r < width;) {
        std::size_t cells = rows_[r].cuts + 2;
        std::size_t end = r + 1;
        while (end < width && cells * (rows_[end].cuts + 2) <= most) cells *= rows_[end++].cuts + 2;
        firstRow.push_back(r);
        firstCell.push_back(grouping.cellCount);
        grouping.cellCount += cells;
        r = end;
      }
      firstRow.push_back(width);
      grouping.groups = firstCell.size();
      grouping.cell.resize(trades * grouping.groups);
      std::vector<std::size_t> members(grouping.cellCount, 0);
      for (std::size_t m = 0; m < trades; ++m) {
        for (std::size_t g = 0; g < grouping.groups; ++g) {
          std::size_t cell = 0;
          for (std::size_t r = firstRow[g]; r < firstRow[g + 1]; ++r) cell = cell * (rows_[r].cuts + 2) + bucket_[m * width + r];
          grouping.cell[m * grouping.groups + g] = static_cast<std::uint16_t>(firstCell[g] + cell);
          ++members[firstCell[g] + cell];
        }
      }
      for (std::size_t g = 0; g < grouping.groups; ++g) {
        const std::size_t end = g + 1 < grouping.groups ? firstCell[g + 1] : grouping.cellCount;
        for (std::size_t cell = firstCell[g]; cell < end; ++cell) {
          if (members[cell] == 0) continue;  // adds only zeros to its rows' buckets
          // No cut reads a row's bucket of trades whose fact is unknown: a cell adds nothing
          // there, and a cell whose facts are all unknown is not summed at all.
          const std::size_t spreadsBefore = grouping.spreads.size();
          std::size_t rest = cell - firstCell[g];
          for (std::size_t r = firstRow[g + 1]; r-- > firstRow[g];) {
            const std::size_t buckets = rows_[r].cuts + 2;
            const std::size_t bucket = rest % buckets;
            if (bucket != unknownBucket(r))
              grouping.spreads.push_back({static_cast<std::uint16_t>(cell), static_cast<std::uint16_t>(firstSum_[r] + bucket)});
            rest /= buckets;
          }
          if (grouping.spreads.size() == spreadsBefore) continue;
          grouping.filled.push_back(static_cast<std::uint16_t>(cell));
          grouping.added += members[cell];
        }
      }
      // Each group's fullest filled cell (the first of the fullest) worked out from the total,
      // in a group with no unsummed trades.
      std::size_t f = 0;
      for (std::size_t g = 0; g < grouping.groups; ++g) {
        const std::size_t end = g + 1 < grouping.groups ? firstCell[g + 1] : grouping.cellCount;
        std::size_t inFilled = 0;
        std::optional<std::uint16_t> fullest;
        for (; f < grouping.filled.size() && grouping.filled[f] < end; ++f) {
          const std::uint16_t cell = grouping.filled[f];
          inFilled += members[cell];
          if (!fullest || members[cell] > members[*fullest]) fullest = cell;
        }
        std::size_t inGroup = 0;
        for (std::size_t cell = firstCell[g]; cell < end; ++cell) inGroup += members[cell];
        if (!fullest || inFilled != inGroup) continue;
        grouping.derived.push_back({g, *fullest});
        grouping.added -= members[*fullest];
      }
      grouping.firstCell = std::move(firstCell);
      grouping.firstCell.push_back(grouping.cellCount);
      return grouping;
    }

    /// Picks the grouping whose round takes the fewest additions and stores.
    void join(std::size_t trades) {
      std::optional<Grouping> best;
      std::size_t bestCost = 0;
      spans_ = trades < kLeastSpannedTrades ? 1 : (trades + kSpanTrades - 1) / kSpanTrades;
      for (const std::size_t most : {std::size_t{1}, std::size_t{64}, std::size_t{512}}) {
        Grouping grouping = grouped(trades, most);
        const std::size_t cost = grouping.cost(spans_);
        if (!best || cost < bestCost) {
          bestCost = cost;
          best = std::move(grouping);
        }
      }
      // The trades of each filled cell in their order (none for a cell worked out from the
      // total), and the spreads by filled cell.
      filled_ = std::move(best->filled);
      constexpr std::uint16_t kNotSummed = std::numeric_limits<std::uint16_t>::max();
      std::vector<std::uint16_t> filledOf(best->cellCount, kNotSummed);
      for (std::size_t f = 0; f < filled_.size(); ++f) filledOf[filled_[f]] = static_cast<std::uint16_t>(f);
      std::vector<std::uint16_t> addedAt = filledOf;
      for (const Derived& derived : best->derived) {
        WorkedOut out;
        out.cell = filledOf[derived.cell];
        addedAt[derived.cell] = kNotSummed;
        const auto placeOf = [this](std::size_t cell) {
          return static_cast<std::size_t>(std::lower_bound(filled_.begin(), filled_.end(), cell) - filled_.begin());
        };
        out.first = placeOf(best->firstCell[derived.group]);
        out.end = placeOf(best->firstCell[derived.group + 1]);
        workedOut_.push_back(out);
      }
      const std::size_t filled = filled_.size();
      const auto spanOf = [this](std::size_t m) { return spans_ == 1 ? 0 : m / kSpanTrades; };
      memberEnd_.assign(spans_ * filled, 0);
      for (std::size_t m = 0; m < trades; ++m)
        for (std::size_t g = 0; g < best->groups; ++g)
          if (const std::uint16_t f = addedAt[best->cell[m * best->groups + g]]; f != kNotSummed)
            ++memberEnd_[spanOf(m) * filled + f];
      std::vector<std::size_t> next(memberEnd_.size(), 0);
      for (std::size_t at = 0, from = 0; at < memberEnd_.size(); ++at) {
        next[at] = from;
        from += memberEnd_[at];
        memberEnd_[at] = from;
      }
      // Places among fewer than 2¹⁶ earlier trades in half the room, so that more of a round's
      // results stay in the nearest cache beside them.
      const auto place = [&](auto& members) {
        using Place = typename std::remove_reference_t<decltype(members)>::value_type;
        members.resize(best->added);
        for (std::size_t m = 0; m < trades; ++m)
          for (std::size_t g = 0; g < best->groups; ++g)
            if (const std::uint16_t f = addedAt[best->cell[m * best->groups + g]]; f != kNotSummed)
              members[next[spanOf(m) * filled + f]++] = static_cast<Place>(m);
      };
      if (trades <= std::numeric_limits<std::uint16_t>::max() + std::size_t{1}) {
        place(shortMembers_);
      } else {
        place(members_);
      }
      // The filled cells of each bucket, bucket by bucket.
      slotEnd_.assign(slots_, 0);
      for (const Spread& spread : best->spreads) ++slotEnd_[spread.slot];
      std::vector<std::size_t> nextOfSlot(slots_, 0);
      for (std::size_t slot = 0, from = 0; slot < slots_; ++slot) {
        nextOfSlot[slot] = from;
        from += slotEnd_[slot];
        slotEnd_[slot] = from;
      }
      slotCells_.resize(best->spreads.size());
      for (const Spread& spread : best->spreads) slotCells_[nextOfSlot[spread.slot]++] = filledOf[spread.cell];
      bucket_ = {};  // every round reads the cells instead
    }

    std::vector<Row> rows_;
    std::vector<std::size_t> rowOf_;     ///< per eligible cut
    std::vector<std::uint8_t> bucket_;   ///< per earlier trade and row: cuts it is below, or cuts + 1 unknown
    std::vector<std::size_t> firstSum_;  ///< per row: its first bucket in a round's sums and `counts_`
    std::size_t slots_ = 0;              ///< buckets in all
    std::vector<std::size_t> counts_;
    std::vector<std::uint16_t> filled_;  ///< the cells that hold a trade
    std::vector<std::uint32_t> members_;  ///< per filled cell in turn: its trades (places among the earlier ones)
    std::vector<std::uint16_t> shortMembers_;  ///< the same, in place of `members_` for fewer than 2¹⁶ trades
    std::size_t spans_ = 1;              ///< runs of earlier trades whose results are read into every cell in turn
    std::vector<std::size_t> memberEnd_;  ///< per span and filled cell: where its trades end in `members_`
    std::vector<WorkedOut> workedOut_;   ///< at most one per group
    double total_ = 0;
    std::vector<std::uint16_t> slotCells_;  ///< per bucket in turn: the filled cells adding into it, by place in `filled_`
    std::vector<std::size_t> slotEnd_;      ///< per bucket: where its cells end in `slotCells_`
  };

  /// The workers for rounds over `trades` trades: one where a round is too short to be
  /// worth handing out.
  RoundBlocks blocksFor(std::size_t trades) const {
    RoundBlocks blocks = blocks_;
    if (trades < kLeastSpreadTrades) blocks.workers = 1;
    return blocks;
  }

  /// Whether this many shuffles scoring as well as the real order already sink the split.
  static bool failed(int asGood) { return !(static_cast<double>(asGood + 1) / (kShuffles + 1) < kSignificance); }

  /// The same test scoring each round with `bestCut`, for results that are not all finite
  /// (a zero weight times an infinite result would not be zero).
  bool survivesShufflesOneByOne(const std::vector<const Cut*>& eligible, const std::vector<std::size_t>& earlier,
                                double observed, std::vector<double>& values, Draws& draws) const {
    std::vector<double> shuffled(results_.begin(), results_.end());
    int asGood = 0;
    for (int round = 0; round < kShuffles; ++round) {
      if (failed(asGood)) {
        draws.owe(values.size());
        continue;
      }
      Stats::shuffle(std::span<double>(values), draws.generator);
      for (std::size_t m = 0; m < earlier.size(); ++m) shuffled[earlier[m]] = values[m];
      const Best best = bestCut(eligible, earlier, shuffled);
      if (best.cut && best.score >= observed) ++asGood;
    }
    return !failed(asGood);
  }

  std::vector<Cut> cuts_;
  std::vector<RowBelow> rows_;  ///< per row of the candidate table
  std::span<const double> results_;
  std::size_t trainLimit_;
  RoundBlocks blocks_;
  const Enough& enough_;
  const Wanted& wanted_;
  /// The paths of the nodes waiting to grow after the one growing, nearest last; kept only
  /// for a grow that asks `wanted_`.
  std::vector<Path> pending_;
  bool done_ = false;
  Draws draws_;
};

}  // namespace

const std::vector<Candidate>& candidates() {
  static const std::vector<Candidate> table = [] {
    const auto row = [](Fact::Case fact, Unit unit, std::vector<double> thresholds) {
      return Candidate{Fact::plain(fact), unit, std::move(thresholds)};
    };
    return std::vector<Candidate>{
        row(Fact::Case::tokenAge, Unit::seconds, {3600, 21600, 86400, 259200, 604800, 2592000}),
        row(Fact::Case::tokenCap, Unit::usd, {30000, 100000, 300000, 1000000, 3000000, 10000000}),
        row(Fact::Case::tokenRunup, Unit::fraction, {-0.2, 0, 0.2, 0.5, 1.0}),
        row(Fact::Case::lineRank, Unit::number, {50, 100, 300, 1000, 3000}),
        row(Fact::Case::hour, Unit::number, {6, 12, 18}),
        row(Fact::Case::sinceLoss, Unit::seconds, {900, 3600, 14400, 86400}),
        row(Fact::Case::sinceTrade, Unit::seconds, {300, 900, 3600, 14400, 86400}),
        row(Fact::Case::openCount, Unit::number, {1, 2, 3, 5}),
        row(Fact::Case::dayTrades, Unit::number, {1, 3, 5, 10}),
    };
  }();
  return table;
}

std::vector<Leaf> grow(std::span<const std::vector<std::optional<double>>> columns, std::span<const double> results,
                       const RoundBlocks& blocks) {
  return growUntil(columns, results, {}, blocks);
}

std::vector<Leaf> growUntil(std::span<const std::vector<std::optional<double>>> columns,
                            std::span<const double> results, const Enough& enough, const RoundBlocks& blocks) {
  return growFor(columns, results, enough, {}, blocks).leaves;
}

Grown growFor(std::span<const std::vector<std::optional<double>>> columns, std::span<const double> results,
              const Enough& enough, const Wanted& wanted, const RoundBlocks& blocks) {
  std::vector<const std::vector<std::optional<double>>*> pointed;
  pointed.reserve(columns.size());
  for (const std::vector<std::optional<double>>& column : columns) pointed.push_back(&column);
  return growFor(std::span<const std::vector<std::optional<double>>* const>(pointed), results, enough, wanted, blocks);
}

Grown growFor(std::span<const std::vector<std::optional<double>>* const> columns, std::span<const double> results,
              const Enough& enough, const Wanted& wanted, const RoundBlocks& blocks) {
  const std::size_t count = results.size();
  std::vector<std::size_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = i;
  Grown grown;
  if (count < leastTrades) {
    grown.leaves.push_back({{}, std::move(all)});
    grown.whole = true;
    return grown;
  }
  const auto trainLimit = static_cast<std::size_t>(static_cast<double>(count) * kTrainingShare);
  Tree tree(cutsOf(columns, count), results, trainLimit, blocks, enough, wanted);
  // One worker grows the tree test after test; more grow its tests side by side, where no
  // leaf is asked about as it comes.
  if (blocks.workers > 1 && !enough && !wanted) {
    tree.growAside(std::move(all), grown.leaves);
  } else {
    tree.grow(std::move(all), {}, 0, grown.leaves, false);
  }
  grown.whole = !tree.stopped();
  return grown;
}

std::optional<Insight> spreadInsight(const std::vector<TypeStats>& types) {
  if (types.empty()) return std::nullopt;
  const auto best = std::max_element(types.begin(), types.end(),
                                     [](const TypeStats& a, const TypeStats& b) { return a.pnl < b.pnl; });
  const auto worst = std::min_element(types.begin(), types.end(),
                                      [](const TypeStats& a, const TypeStats& b) { return a.pnl < b.pnl; });
  if (!HalfCent::atLeast(best->pnl) || !HalfCent::atMostMinus(worst->pnl)) return std::nullopt;

  std::vector<const TypeStats*> ordered;
  for (const TypeStats& type : types) ordered.push_back(&type);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TypeStats* a, const TypeStats* b) { return a->pnl > b->pnl; });
  std::string detail;
  for (const TypeStats* type : ordered) {
    if (!detail.empty()) detail += " ";
    detail += type->line();
  }
  Insight note;
  note.id = "types";
  note.kind = Insight::Kind::note;
  note.title = L10n("One trade type makes money and another loses it");
  note.detail = std::move(detail);
  return note;
}

}  // namespace qx::TradeTypes
