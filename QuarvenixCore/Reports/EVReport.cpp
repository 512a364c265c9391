#include "Reports/EVReport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Foundation/AsciiText.h"
#include "Foundation/EightLanes.h"
#include "Foundation/LaneWidth.h"
#include "Foundation/Prefetch.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/TextHash.h"
#include "Foundation/TextOrder.h"
#include "Foundation/Stats.h"
#include "Foundation/WideDraws.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"

namespace qx {
namespace {

/// What a covered trip puts on each random buyer's draw.
struct Stake {
  double cost{};
  double fees{};
};

/// A covered trip's control returns and its stake, filed once by its id.
struct Drawn {
  std::vector<double> returns{};
  Stake stake{};
};

/// A trip with an ask: where it lies among the trips and where the answer stored under the
/// ask's key lies (none when the ask has no stored answer).
struct Asked {
  std::size_t trip{};
  std::optional<std::size_t> stored{};
};

/// A covered trip's record and its controls, before they are filed by id.
struct Covered {
  EVReport::Trade trade{};
  Drawn drawn{};
  std::size_t stored{};  ///< the answer whose tokens are filed with the record
  std::size_t trip{};  ///< its place among the trips
};

/// A filed trade with its draws.
struct Placed {
  const EVReport::Trade* trade{};
  const Drawn* drawn{};
};

/// How many first bytes, at most `limit`, the two texts share: eight bytes at a time, where
/// the first unequal byte is the lowest one that differs in the numbers they read as.
std::size_t sharedLength(std::string_view a, std::string_view b, std::size_t limit) {
  limit = std::min({limit, a.size(), b.size()});
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= limit; at += 8) {
      std::uint64_t left = 0;
      std::uint64_t right = 0;
      std::memcpy(&left, a.data() + at, 8);
      std::memcpy(&right, b.data() + at, 8);
      if (left != right) return at + static_cast<std::size_t>(std::countr_zero(left ^ right) / 8);
    }
  }
  // The rest, fewer than eight, in the last eight bytes before the limit, which overlap
  // the bytes found equal already: the first byte that differs there lies past them.
  if (at < limit && limit >= 8) {
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    std::memcpy(&left, a.data() + limit - 8, 8);
    std::memcpy(&right, b.data() + limit - 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      return left == right ? limit : limit - 8 + static_cast<std::size_t>(std::countr_zero(left ^ right) / 8);
    }
  }
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

/// The eight bytes of `text` from `from` read as one number, the first one highest; a byte
/// past the end reads 0. Most texts run on past the eight, which are then read in one load.
std::uint64_t keyAfter(std::string_view text, std::size_t from) {
#if defined(__GNUC__)
  if (text.size() >= 8 && from < text.size()) {
    // A text that ends inside the eight is read from its last eight bytes, the ones before
    // `from` shifted out and zeros shifted in after its end.
    const std::size_t after = std::min<std::size_t>(text.size() - from, 8);
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + from + after - 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      word = __builtin_bswap64(word);
      return word << (8 * (8 - after));
    }
  }
#endif
  std::uint64_t key = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t place = from + k;
    key = (key << 8) | (place < text.size() ? static_cast<unsigned char>(text[place]) : 0U);
  }
  return key;
}

/// Room that `addTokensOf` keeps from trip to trip.
struct TokenRoom {
  std::string lowered{};                ///< the lowered texts side by side
  std::vector<std::uint32_t> starts{};  ///< where each text starts, then where the last ends
  struct Keyed {
    std::uint64_t key{};  ///< the bytes after the shared part, the first one highest, 0 past the end
    std::uint32_t at{};
  };
  std::vector<Keyed> keyed{};
  std::vector<std::uint32_t> kept{};  ///< the texts listed, each once, in text order

  std::string_view text(std::size_t i) const {
    return std::string_view(lowered.data() + starts[i], starts[i + 1] - starts[i]);
  }
};

/// Adds to the list opened last the lower-cased tokens of the controls that have an exit
/// price, each once, in text order. The texts share a first part (a stem or "0x"); each is
/// ordered by the eight bytes that follow it, read as one number, and by the whole text only
/// where those agree, so that most comparisons read no text. The texts are copied in, and
/// the listed ones out, each into room sized once for them all.
void addTokensOf(std::span<const Controls::Read> controls, TokenRoom& room, EVReport::TokenLists& into) {
  std::size_t count = 0;
  std::size_t letters = 0;
  for (const auto& control : controls) {
    if (!control.exitPrice) continue;
    ++count;
    letters += control.token.size();
  }
  room.lowered.resize(letters);
  room.starts.resize(count + 1);
  {
    char* const text = room.lowered.data();
    std::uint32_t at = 0;
    std::size_t i = 0;
    for (const auto& control : controls) {
      if (!control.exitPrice) continue;
      room.starts[i++] = at;
      if (!control.token.empty()) std::memcpy(text + at, control.token.data(), control.token.size());
      at += static_cast<std::uint32_t>(control.token.size());
    }
    room.starts[count] = at;
  }
  lowerAsciiInPlace(room.lowered);
  const auto textOf = [&room](std::size_t i) { return room.text(i); };
  if (count < 2) {
    into.addEach(count, letters, textOf);
    return;
  }
  std::size_t shared = room.text(0).size();
  for (std::size_t i = 1; i < count; ++i) shared = sharedLength(room.text(i), room.text(0), shared);
  room.keyed.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) room.keyed[i] = TokenRoom::Keyed{keyAfter(room.text(i), shared), i};
  // Unequal numbers order the texts as the texts would: a text that ends first reads 0 there.
  // The texts are sorted by their numbers alone, and then each run of equal numbers by the
  // whole texts, which most lists have none of.
  const auto keyBefore = [](const TokenRoom::Keyed& a, const TokenRoom::Keyed& b) { return a.key < b.key; };
  if (!std::is_sorted(room.keyed.begin(), room.keyed.end(), keyBefore))
    std::sort(room.keyed.begin(), room.keyed.end(), keyBefore);
  for (std::size_t from = 0; from + 1 < count;) {
    std::size_t to = from + 1;
    while (to < count && room.keyed[to].key == room.keyed[from].key) ++to;
    if (to - from > 1) {
      std::sort(room.keyed.begin() + static_cast<std::ptrdiff_t>(from), room.keyed.begin() + static_cast<std::ptrdiff_t>(to),
                [&room](const TokenRoom::Keyed& a, const TokenRoom::Keyed& b) { return room.text(a.at) < room.text(b.at); });
    }
    from = to;
  }
  // Equal texts have equal numbers and lie side by side: only those are compared.
  room.kept.clear();
  std::size_t listed = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t at = room.keyed[k].at;
    if (k > 0 && room.keyed[k].key == room.keyed[k - 1].key && room.text(room.keyed[k - 1].at) == room.text(at))
      continue;
    room.kept.push_back(at);
    listed += room.starts[at + 1] - room.starts[at];
  }
  into.addEach(room.kept.size(), listed, [&room](std::size_t k) { return room.text(room.kept[k]); });
}

/// The position of quantile p among the sorted random totals.
std::size_t bandPosition(double p) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::floor(EVReport::buyers * p)), EVReport::buyers - 1);
}

using BandTotals = std::array<double, 4>;

/// The numbers of `values` below `pivot` written to `below` and those above it to `above`,
/// each in their order, without a branch on any number (random totals would mispredict
/// half such branches); how many went to each. Each of `below` and `above` has room for
/// `values` and eight more.
struct PivotSplit {
  std::size_t under{};
  std::size_t over{};
};

PivotSplit splitOneByOne(std::span<const double> values, double pivot, double* below, double* above) {
  PivotSplit split;
  for (const double x : values) {
    below[split.under] = x;
    above[split.over] = x;
    split.under += x < pivot ? 1 : 0;
    split.over += pivot < x ? 1 : 0;
  }
  return split;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight numbers at a time: each side's are packed to the front of a register and stored
// whole, the next store starting where the numbers kept end.
QX_EIGHT_LANES PivotSplit splitWide(std::span<const double> values, double pivot, double* below, double* above) {
  const __m512d pivots = _mm512_set1_pd(pivot);
  PivotSplit split;
  for (std::size_t i = 0; i < values.size(); i += 8) {
    const std::size_t left = values.size() - i;
    const auto lanes = static_cast<__mmask8>(left >= 8 ? 0xFF : (1U << left) - 1);
    const __m512d x = _mm512_maskz_loadu_pd(lanes, values.data() + i);
    const __mmask8 less = _mm512_mask_cmp_pd_mask(lanes, x, pivots, _CMP_LT_OQ);
    const __mmask8 more = _mm512_mask_cmp_pd_mask(lanes, x, pivots, _CMP_GT_OQ);
    _mm512_storeu_pd(below + split.under, _mm512_maskz_compress_pd(less, x));
    _mm512_storeu_pd(above + split.over, _mm512_maskz_compress_pd(more, x));
    split.under += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(less)));
    split.over += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(more)));
  }
  return split;
}

/// For each set of the four lanes (a bit each), the 32-bit halves that carry the set's
/// numbers to the front of a register, in their order.
constexpr std::array<std::array<std::int32_t, 8>, 16> kFourPacks = [] {
  std::array<std::array<std::int32_t, 8>, 16> packs{};
  for (unsigned lanes = 0; lanes < 16; ++lanes) {
    std::size_t to = 0;
    for (std::int32_t lane = 0; lane < 4; ++lane) {
      if ((lanes & (1U << lane)) == 0) continue;
      packs[lanes][to++] = 2 * lane;
      packs[lanes][to++] = 2 * lane + 1;
    }
  }
  return packs;
}();

/// The numbers of `x` in the set `lanes` at the front, in their order.
[[gnu::target("avx2")]] inline __m256d packedFour(__m256d x, unsigned lanes) {
  const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFourPacks[lanes].data()));
  return _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), order));
}

// Four numbers at a time, where the processor has four lanes and not eight: each side's are
// packed to the front of a register through the table above and stored whole, as the eight
// lanes' are; the numbers past the last four go one by one.
[[gnu::target("avx2")]] PivotSplit splitFour(std::span<const double> values, double pivot, double* below,
                                             double* above) {
  const __m256d pivots = _mm256_set1_pd(pivot);
  PivotSplit split;
  std::size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) {
    const __m256d x = _mm256_loadu_pd(values.data() + i);
    const auto less = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, pivots, _CMP_LT_OQ)));
    const auto more = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, pivots, _CMP_GT_OQ)));
    _mm256_storeu_pd(below + split.under, packedFour(x, less));
    _mm256_storeu_pd(above + split.over, packedFour(x, more));
    split.under += static_cast<std::size_t>(std::popcount(less));
    split.over += static_cast<std::size_t>(std::popcount(more));
  }
  const PivotSplit rest = splitOneByOne(values.subspan(i), pivot, below + split.under, above + split.over);
  split.under += rest.under;
  split.over += rest.over;
  return split;
}
#endif

PivotSplit splitAround(std::span<const double> values, double pivot, double* below, double* above) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (lanesOf(LaneWidth::widest) == 8) return splitWide(values, pivot, below, above);
  if (lanesOf(LaneWidth::widest) == 4) return splitFour(values, pivot, below, above);
#endif
  return splitOneByOne(values, pivot, below, above);
}

/// Puts at place `k` of `values` (no number NaN) what a sort would put there, with numbers
/// no greater before it and none smaller after it, as `std::nth_element` does. Each round
/// splits the range around a pivot into the numbers below it, those equal to it and those
/// above, and goes on in the part that holds the place. `room` is scratch.
void selectAt(std::span<double> values, std::size_t k, std::vector<double>& room) {
  constexpr std::size_t kShort = 32;
  constexpr int kMostRounds = 48;
  std::size_t from = 0;
  std::size_t to = values.size();
  const std::size_t side = values.size() + 8;
  if (room.size() < 2 * side) room.resize(2 * side);
  for (int round = 0; to - from > kShort && round < kMostRounds; ++round) {
    double* const v = values.data() + from;
    const std::size_t n = to - from;
    const double a = v[0], b = v[n / 2], c = v[n - 1];
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    double* const below = room.data();
    double* const above = room.data() + side;
    const auto [under, over] = splitAround(std::span<const double>(v, n), pivot, below, above);
    const std::size_t equal = n - under - over;
    std::copy(below, below + under, v);
    std::fill(v + under, v + under + equal, pivot);
    std::copy(above, above + over, v + under + equal);
    const std::size_t at = k - from;
    if (at < under) {
      to = from + under;
    } else if (at < under + equal) {
      return;
    } else {
      from += under + equal;
    }
  }
  std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from), values.begin() + static_cast<std::ptrdiff_t>(k),
                   values.begin() + static_cast<std::ptrdiff_t>(to));
}

/// The totals at these positions (ascending, each once) of their sorted order. Each is found by
/// selection, which gives a full sort's numbers: the numbers at given places of a sorted list
/// are fixed by the list alone, unless a total is no number or equal totals can differ (0 and
/// −0), and there the full sort still decides. The second place is selected first, over all
/// the totals; the first is then selected among those below it, the third among those above
/// it, and the fourth among those above the third, so that each selection reads as few as it
/// can.
BandTotals totalsAt(const std::vector<double>& totals, std::vector<double>& scratch, std::vector<double>& room,
                    const std::array<std::size_t, 4>& at) {
  scratch.assign(totals.begin(), totals.end());
  BandTotals found{};
  bool settled = std::none_of(scratch.begin(), scratch.end(), [](double total) { return std::isnan(total); });
  const auto placeOf = [&](std::size_t k) { return scratch.begin() + static_cast<std::ptrdiff_t>(at[k]); };
  // (place, from, to) in the order they are selected.
  const std::array<std::array<std::size_t, 3>, 4> order = {{
      {1, 0, scratch.size()},
      {0, 0, at[1]},
      {2, at[1] + 1, scratch.size()},
      {3, at[2] + 1, scratch.size()},
  }};
  for (std::size_t step = 0; settled && step < order.size(); ++step) {
    const auto [k, from, to] = order[step];
    selectAt(std::span<double>(scratch.data() + from, to - from), at[k] - from, room);
    found[k] = *placeOf(k);
    settled = found[k] != 0;
  }
  if (settled) return found;
  scratch.assign(totals.begin(), totals.end());
  std::sort(scratch.begin(), scratch.end());
  for (std::size_t k = 0; k < at.size(); ++k) found[k] = scratch[at[k]];
  return found;
}

/// Each random buyer's total takes its pick of the record's returns on the trip's stake:
/// totals[b] += cost × returns[picks[b]] − fees, one rounding after each step.
void addStakesOneByOne(std::span<double> totals, const std::vector<double>& returns,
                       std::span<const std::uint64_t> picks, Stake stake) {
  for (std::size_t buyer = 0; buyer < totals.size(); ++buyer) {
    totals[buyer] += stake.cost * returns[static_cast<std::size_t>(picks[buyer])] - stake.fees;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight buyers at a time. The rounding is written into each step, so that no step is fused
// with the next (a fused multiply and subtract rounds once, and gives other totals).
QX_EIGHT_LANES void addStakesWide(std::span<double> totals, const std::vector<double>& returns,
                                  std::span<const std::uint64_t> picks, Stake stake) {
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m512d cost = _mm512_set1_pd(stake.cost);
  const __m512d fees = _mm512_set1_pd(stake.fees);
  // The last buyers, fewer than eight, in lanes of their own: a loop of single numbers here
  // could be fused by the compiler.
  for (std::size_t buyer = 0; buyer < totals.size(); buyer += 8) {
    const std::size_t left = totals.size() - buyer;
    const auto lanes = static_cast<__mmask8>(left >= 8 ? 0xFF : (1U << left) - 1);
    const __m512i at = _mm512_maskz_loadu_epi64(lanes, picks.data() + buyer);
    const __m512d drawn = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), lanes, at, returns.data(), 8);
    const __m512d result = _mm512_sub_round_pd(_mm512_mul_round_pd(cost, drawn, kNearest), fees, kNearest);
    const __m512d sum = _mm512_add_round_pd(_mm512_maskz_loadu_pd(lanes, totals.data() + buyer), result, kNearest);
    _mm512_mask_storeu_pd(totals.data() + buyer, lanes, sum);
  }
}

// Four buyers at a time, where the processor has four lanes and not eight. The lanes have
// no fused multiply and add (the function is built for AVX2 alone), so each step rounds
// as the one-by-one loop's does; the buyers past the last four go one by one. The four
// picked returns are read one at a time into the register: a gather of four is slower on
// the processors with four lanes measured.
[[gnu::target("avx2")]] void addStakesFour(std::span<double> totals, const std::vector<double>& returns,
                                           std::span<const std::uint64_t> picks, Stake stake) {
  const __m256d cost = _mm256_set1_pd(stake.cost);
  const __m256d fees = _mm256_set1_pd(stake.fees);
  const double* const from = returns.data();
  std::size_t buyer = 0;
  for (; buyer + 4 <= totals.size(); buyer += 4) {
    const __m256d drawn =
        _mm256_set_pd(from[picks[buyer + 3]], from[picks[buyer + 2]], from[picks[buyer + 1]], from[picks[buyer]]);
    const __m256d result = _mm256_sub_pd(_mm256_mul_pd(cost, drawn), fees);
    _mm256_storeu_pd(totals.data() + buyer, _mm256_add_pd(_mm256_loadu_pd(totals.data() + buyer), result));
  }
  addStakesOneByOne(totals.subspan(buyer), returns, picks.subspan(buyer), stake);
}
#endif

void addStakes(std::span<double> totals, const std::vector<double>& returns, std::span<const std::uint64_t> picks,
               Stake stake) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (lanesOf(LaneWidth::widest) == 8) {
    addStakesWide(totals, returns, picks, stake);
    return;
  }
  if (lanesOf(LaneWidth::widest) == 4) {
    addStakesFour(totals, returns, picks, stake);
    return;
  }
#endif
  addStakesOneByOne(totals, returns, picks, stake);
}

/// Union-find over record positions.
std::size_t root(std::vector<std::size_t>& parent, std::size_t at) {
  while (parent[at] != at) {
    parent[at] = parent[parent[at]];
    at = parent[at];
  }
  return at;
}

}  // namespace

namespace {

/// The price impact a fill of some value measured, as a share of its value, from its toll
/// or else its bill; a share that is negative or no number counts as no impact. None when
/// it measured none.
std::optional<double> countedShare(const Fill& fill) {
  std::optional<double> share;
  if (fill.toll) {
    share = fill.toll->impactShare;
  } else if (fill.bill && fill.bill->impact) {
    share = *fill.bill->impact / fill.usd;
  }
  if (!share) return std::nullopt;
  return std::isfinite(*share) && *share > 0 ? *share : 0;
}

/// The price impact of a trip's buys and of its sells, each as `tollShare` gives it (the
/// same sums in the same order), from one walk over its fills rather than one per side.
struct Tolls {
  std::optional<double> buy{};
  std::optional<double> sell{};
};

Tolls tollsOf(const RoundTrip& trip) {
  struct Sum {
    double weighted{};
    double weight{};
    bool measured{};
  };
  Sum buys;
  Sum sells;
  for (const Fill& fill : trip.fills) {
    if ((fill.side != Fill::Side::buy && fill.side != Fill::Side::sell) || !(fill.usd > 0)) continue;
    const std::optional<double> counted = countedShare(fill);
    if (!counted) continue;
    Sum& sum = fill.side == Fill::Side::buy ? buys : sells;
    sum.weighted += *counted * fill.usd;
    sum.weight += fill.usd;
    sum.measured = true;
  }
  const auto share = [](const Sum& sum) {
    return sum.measured ? std::optional<double>(sum.weighted / sum.weight) : std::nullopt;
  };
  return Tolls{share(buys), share(sells)};
}

/// `tradeRecord`'s record; `own` is room for the trip's lowered token, kept from trip to trip.
std::optional<EVReport::Record> recordOf(const RoundTrip& trip, std::span<const Controls::Read> controls,
                                         std::string& own) {
  // 1–3. The trip's controls, and the rules they must meet: counted first, so that a trip
  // without enough of them costs no list.
  own.assign(trip.asset.address);
  lowerAsciiInPlace(own);
  std::size_t others = 0;
  std::size_t usable = 0;
  for (const auto& control : controls) {
    if (equalsLowered(control.token, own)) continue;
    ++others;
    if (control.exitPrice) ++usable;
  }
  const std::size_t quiet = others - usable;
  if (usable < 10 || others < 3 * quiet || !trip.closedAt || !(trip.costOfSold > 0)) {
    return std::nullopt;
  }

  // 4–5. Each control's return, with the trip's own price impact on both sides.
  const Tolls tolls = tollsOf(trip);
  const double entryFactor = tolls.buy ? 1 + *tolls.buy : 1;
  const double exitFactor = tolls.sell ? 1 - *tolls.sell : 1;
  EVReport::Record record;
  record.returns.reserve(usable);
  for (const auto& control : controls) {
    if (!control.exitPrice || equalsLowered(control.token, own)) continue;
    record.returns.push_back(*control.exitPrice / control.entryPrice * exitFactor / entryFactor - 1);
  }

  // 6–8. The trip's expected result and where it stands among the controls.
  const auto n = static_cast<double>(record.returns.size());
  const double cost = trip.costOfSold;
  const double fees = trip.feeUSD;
  const double mean = std::accumulate(record.returns.begin(), record.returns.end(), 0.0) / n;
  const double variance = Stats::sampleVariance(record.returns).value_or(0);
  EVReport::Trade& trade = record.trade;
  trade.id = trip.id();
  trade.closedAt = *trip.closedAt;
  trade.realized = trip.realizedPnL();
  trade.ev = cost * mean - fees;
  trade.sd = cost * std::sqrt((1 / n + 1) * variance);
  trade.controls = static_cast<std::int64_t>(record.returns.size());
  trade.classReturn = mean;
  if (record.returns.size() >= 20) {
    const auto atLeast = std::count_if(record.returns.begin(), record.returns.end(),
                                       [&](double r) { return cost * r - fees >= trade.realized; });
    trade.rank = static_cast<double>(atLeast) / n;
  }
  trade.tollMeasured = tolls.buy.has_value() && tolls.sell.has_value();
  return record;
}

}  // namespace

std::optional<double> EVReport::tollShare(const RoundTrip& trip, Fill::Side side) {
  double weighted = 0;
  double weight = 0;
  bool measured = false;
  for (const Fill& fill : trip.fills) {
    if (fill.side != side || !(fill.usd > 0)) continue;
    const std::optional<double> counted = countedShare(fill);
    if (!counted) continue;
    weighted += *counted * fill.usd;
    weight += fill.usd;
    measured = true;
  }
  if (!measured) return std::nullopt;
  return weighted / weight;
}

std::optional<EVReport::Record> EVReport::tradeRecord(const RoundTrip& trip,
                                                      const std::vector<Controls::Control>& controls) {
  std::vector<Controls::Read> read;
  read.reserve(controls.size());
  for (const auto& control : controls) read.push_back(Controls::Read::of(control));
  return tradeRecord(trip, read);
}

std::optional<EVReport::Record> EVReport::tradeRecord(const RoundTrip& trip, std::span<const Controls::Read> controls) {
  std::string own;
  return recordOf(trip, controls, own);
}

std::optional<EVReport> EVReport::make(const std::vector<RoundTrip>& trips, const Controls::Map& controls,
                                       std::vector<std::uint32_t>* recordOfTrip) {
  // Read where it is: the map outlives the report's making.
  return make(trips, Controls::MapAnswers(std::shared_ptr<const Controls::Map>(std::shared_ptr<void>(), &controls)),
              recordOfTrip);
}

std::optional<EVReport> EVReport::make(const std::vector<RoundTrip>& trips, const Controls::Answers& controls,
                                       std::vector<std::uint32_t>* recordOfTrip) {
  if (recordOfTrip) recordOfTrip->assign(trips.size(), SkippedIndex::unknown);
  // 1. Every trip with an ask, and the controls stored under it.
  EVReport report;
  // Each key is looked up as it is made, all of them in one room.
  std::vector<Asked> asked;
  std::string key;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (auto ask = Controls::ask(trips[i])) {
      ask->keyInto(key);
      asked.push_back(Asked{i, controls.find(key)});
    }
  }
  report.of = static_cast<std::int64_t>(asked.size());
  // 2.
  if (report.of == 0) return std::nullopt;

  // The covered ones in trip order; filed by id below, where a later one replaces. The room
  // the token lists take is counted over each covered one's controls as its record is made,
  // while they are at hand, rather than in a walk of its own over them all.
  std::vector<Covered> covered;
  std::size_t texts = 0;
  std::size_t bytes = 0;
  Controls::Room read;
  std::string own;
  for (const Asked& one : asked) {
    if (!one.stored) {
      ++report.missing;
      continue;
    }
    const RoundTrip& trip = trips[one.trip];
    const auto stored = controls.read(*one.stored, read);
    auto record = recordOf(trip, stored, own);
    if (!record) continue;
    bytes += record->trade.id.size();
    for (const Controls::Read& control : stored) {
      texts += control.exitPrice ? 1 : 0;
      bytes += control.exitPrice ? control.token.size() : 0;
    }
    covered.push_back(Covered{std::move(record->trade), Drawn{std::move(record->returns), Stake{trip.costOfSold, trip.feeUSD}},
                              *one.stored, one.trip});
  }
  // Filed in id order, each map entry added at its end: the last trip of each id is the one
  // kept, as when each replaced the one before.
  // As a stable sort of the ids' texts orders them, most compares reading numbers at hand
  // rather than texts apart in the heap.
  const std::vector<std::uint32_t> byId =
      textOrderOf(covered.size(), [&covered](std::size_t i) { return std::string_view(covered[i].trade.id); });
  // A record's draws beside its trade, in the map's order.
  std::vector<Placed> ordered;
  ordered.reserve(byId.size());
  report.tokens.reserve(covered.size(), texts, bytes);
  TokenRoom room;
  // The covered trips lie apart in id order: each is fetched some steps ahead, then the
  // text of its id.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < byId.size(); ++k) {
    if (k + 2 * kAhead < byId.size()) prefetchBytes(&covered[byId[k + 2 * kAhead]], sizeof(Covered));
    if (k + kAhead < byId.size()) __builtin_prefetch(covered[byId[k + kAhead]].trade.id.data());
    // Every trip of an id has the record of the last, which is filed next.
    if (recordOfTrip) (*recordOfTrip)[covered[byId[k]].trip] = static_cast<std::uint32_t>(ordered.size());
    if (k + 1 < byId.size() && covered[byId[k + 1]].trade.id == covered[byId[k]].trade.id) continue;
    Covered& one = covered[byId[k]];
    std::string id = one.trade.id;
    const auto filed = report.trades.emplace_hint(report.trades.end(), std::move(id), std::move(one.trade));
    report.tokens.open(filed->first);
    addTokensOf(controls.read(one.stored, read), room, report.tokens);
    ordered.push_back(Placed{&filed->second, &one.drawn});
  }

  // 3–4. The totals and the series order. Sorted by their close times side by side, each
  // with its place, so that most compares read no trade; the same compares in the same
  // order as over the records themselves, so the same order.
  {
    struct Closed {
      Date at{};
      std::uint32_t place{};
    };
    std::vector<Closed> closed(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) closed[i] = Closed{ordered[i].trade->closedAt, static_cast<std::uint32_t>(i)};
    std::sort(closed.begin(), closed.end(), [&ordered](const Closed& a, const Closed& b) {
      if (a.at != b.at) return a.at < b.at;
      return ordered[a.place].trade->id < ordered[b.place].trade->id;
    });
    std::vector<Placed> series(ordered.size());
    for (std::size_t i = 0; i < closed.size(); ++i) series[i] = ordered[closed[i].place];
    ordered = std::move(series);
  }
  report.covered = static_cast<std::int64_t>(ordered.size());

  // 5. The trips that beat their EV most, and those that fell furthest short of it.
  // Only the first ten of them are sorted, by residual and then by their place in the
  // series, as a stable sort of all of them would put them (no residual here is NaN: a trip
  // with one is neither above nor below).
  const auto listed = [&](bool beat) {
    struct Picked {
      double residual{};
      std::size_t place{};
    };
    std::vector<Picked> picked;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      const Trade& trade = *ordered[i].trade;
      if (beat ? trade.realized > trade.ev : trade.ev > trade.realized) picked.push_back(Picked{trade.residual(), i});
    }
    const auto first = picked.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(picked.size(), 10));
    std::partial_sort(picked.begin(), first, picked.end(), [beat](const Picked& a, const Picked& b) {
      if (a.residual != b.residual) return beat ? a.residual > b.residual : a.residual < b.residual;
      return a.place < b.place;
    });
    std::vector<std::string> ids;
    for (auto at = picked.begin(); at != first; ++at) ids.push_back(ordered[at->place].trade->id);
    return ids;
  };
  report.above = listed(true);
  report.below = listed(false);

  // 6. The random buyers: record by record, and within a record buyer by buyer, all from
  // one generator, so that the same input always draws the same totals.
  SplitMix64 generator(Stats::seed("quarvenix.ev"));
  std::vector<double> totals(buyers, 0.0);
  std::vector<std::uint64_t> picks(buyers);
  const std::size_t stride = ordered.empty() ? 1 : (ordered.size() + maxPoints - 1) / maxPoints;
  const std::size_t low1 = bandPosition(0.1587), high1 = bandPosition(0.8413);
  const std::size_t low2 = bandPosition(0.0228), high2 = bandPosition(0.9772);
  std::vector<double> sorted;
  std::vector<double> selecting;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // The records lie apart in series order: the next ones are fetched while this one draws.
    if (i + 2 < ordered.size()) {
      prefetchBytes(ordered[i + 2].trade, sizeof(Trade));
      prefetchBytes(ordered[i + 2].drawn, sizeof(Drawn));
    }
    if (i + 1 < ordered.size()) {
      const std::vector<double>& next = ordered[i + 1].drawn->returns;
      prefetchBytes(next.data(), next.size() * sizeof(double));
    }
    const Trade& trade = *ordered[i].trade;
    const Drawn& draws = *ordered[i].drawn;
    const auto& returns = draws.returns;
    const Stake stake = draws.stake;
    // The record's 1,000 picks come from the generator in the buyers' order, eight at a
    // time where the processor can; each buyer adds its own as before.
    wide_draws::indexes(generator, returns.size(), picks);
    addStakes(totals, returns, picks, stake);
    report.realized += trade.realized;
    report.ev += trade.ev;
    if ((i + 1) % stride == 0 || i + 1 == ordered.size()) {
      const BandTotals bands = totalsAt(totals, sorted, selecting, {low2, low1, high1, high2});
      report.series.push_back(
          Point{trade.closedAt, report.realized, report.ev, bands[1], bands[2], bands[0], bands[3]});
    }
  }

  // 7. How often a random buyer did at least as well.
  const auto reached = ordered.empty() ? buyers
                                       : std::count_if(totals.begin(), totals.end(),
                                                       [&](double total) { return total >= report.realized; });
  report.chance = (static_cast<double>(reached) + 0.5) / (buyers + 1);
  report.z = Stats::inverseNormal(1 - report.chance);
  report.beyond = !ordered.empty() && (reached == 0 || reached == buyers);
  return report;
}

EVReport::Skipped EVReport::skipped(const std::vector<RoundTrip>& trips) const {
  TripRefs refs;
  refs.reserve(trips.size());
  for (const RoundTrip& trip : trips) refs.push_back(trip);
  return skipped(refs);
}

EVReport::Skipped EVReport::skipped(const TripRefs& trips) const { return SkippedIndex(*this).skipped(trips); }

void EVReport::TokenLists::reserve(std::size_t lists, std::size_t texts, std::size_t bytes) {
  lists_.reserve(lists);
  ends_.reserve(lists + texts);
  text_.reserve(bytes);
}

void EVReport::TokenLists::tooMuchText() {
  throw std::length_error("EVReport::TokenLists: more text than one block holds");
}

std::optional<std::size_t> EVReport::TokenLists::find(std::string_view id) const {
  std::size_t low = 0;
  std::size_t high = lists_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (this->id(middle) < id) low = middle + 1;
    else high = middle;
  }
  if (low < lists_.size() && this->id(low) == id) return low;
  return std::nullopt;
}

std::vector<std::string> EVReport::TokenLists::at(std::string_view id) const {
  const auto list = find(id);
  if (!list) throw std::out_of_range("EVReport::TokenLists::at: no list under the id");
  std::vector<std::string> texts;
  texts.reserve(count(*list));
  for (std::size_t k = 0; k < count(*list); ++k) texts.emplace_back(token(*list, k));
  return texts;
}

void to_json(nlohmann::json& j, const EVReport::TokenLists& lists) {
  j = nlohmann::json::object();
  for (std::size_t list = 0; list < lists.size(); ++list) {
    nlohmann::json texts = nlohmann::json::array();
    for (std::size_t k = 0; k < lists.count(list); ++k) texts.push_back(std::string(lists.token(list, k)));
    j[std::string(lists.id(list))] = std::move(texts);
  }
}

EVReport::SkippedIndex::SkippedIndex(const EVReport& report, const std::vector<RoundTrip>* rows,
                                     std::vector<std::uint32_t> known) {
  // Each token text gets a number; a record keeps its tokens in its set's order, which is
  // text order, so the groups join as they would over the texts. The numbers only tell the
  // texts apart. Tokens are addresses or other random-looking texts, told apart by the
  // quick hash of their ends. A report holds hundreds of thousands of them, too many for one
  // table that every probe would miss in the cache: they are dealt by the hash's top bits
  // into parts of about a thousand, each matched through a small table that stays at hand.
  // A slot keeps the hash's high half and the place of the first token with it.
  const TokenLists& lists = report.tokens;
  // Every record's tokens side by side, each as its place among the lists' texts: read
  // there rather than copied out as views, a quarter of the room.
  std::vector<std::uint32_t> flat;
  flat.reserve(lists.held());
  const auto textOf = [&lists, &flat](std::size_t at) { return lists.piece(flat[at]); };
  evs_.reserve(report.trades.size());
  terms_.reserve(report.trades.size());
  ids_.reserve(report.trades.size());
  all_.starts.reserve(report.trades.size() + 1);
  all_.starts.push_back(0);
  // The report files both maps under the same ids, so the next token entry is almost always
  // the one; a report read from elsewhere is searched.
  std::size_t next = 0;
  for (const auto& [id, trade] : report.trades) {
    ids_.push_back(id);
    evs_.push_back(trade.ev);
    terms_.push_back(trade.sd / std::sqrt(static_cast<double>(trade.controls) + 1));
    // A record's tokens are filed under its own id.
    const auto filed = next < lists.size() && lists.id(next) == trade.id ? std::optional<std::size_t>(next)
                                                                         : lists.find(trade.id);
    if (filed) {
      const std::uint32_t first = lists.lists_[*filed] + 1;
      const auto count = static_cast<std::uint32_t>(lists.count(*filed));
      for (std::uint32_t k = 0; k < count; ++k) flat.push_back(first + k);
      next = *filed + 1;
    }
    all_.starts.push_back(static_cast<std::uint32_t>(flat.size()));
  }

  struct Dealt {
    std::uint32_t tag{};  ///< the hash's high half, whose top bits name the part
    std::uint32_t at{};   ///< the token's place in `flat`
  };
  int partBits = 0;
  while (partBits < 16 && (flat.size() >> partBits) > 1024) ++partBits;
  const std::size_t parts = std::size_t{1} << partBits;
  const auto partOf = [partBits](std::uint32_t tag) -> std::size_t { return partBits == 0 ? 0 : tag >> (32 - partBits); };
  std::vector<std::uint32_t> tags(flat.size());
  std::vector<std::uint32_t> partStarts(parts + 1, 0);
  for (std::size_t at = 0; at < flat.size(); ++at) {
    tags[at] = static_cast<std::uint32_t>(AddressHash{}(textOf(at)) >> 32);
    ++partStarts[partOf(tags[at]) + 1];
  }
  for (std::size_t part = 0; part < parts; ++part) partStarts[part + 1] += partStarts[part];
  std::vector<Dealt> dealt(flat.size());
  {
    std::vector<std::uint32_t> fill(partStarts.begin(), partStarts.end() - 1);
    for (std::size_t at = 0; at < flat.size(); ++at)
      dealt[fill[partOf(tags[at])]++] = Dealt{tags[at], static_cast<std::uint32_t>(at)};
  }

  struct Slot {
    std::uint32_t tag{};
    std::uint32_t first{kNone};  ///< the place in `flat` of the first token with the tag
  };
  std::vector<Slot> table;
  // Each token that meets an earlier one of its text is marked in `all_.numbers` with the
  // place of that one, and numbered after it. A probe that meets its tag again has almost
  // always met its own text again, and to compare the two there reads two texts far apart
  // in a block much larger than the cache. So each part is matched by the tags alone, and
  // the meetings are checked afterwards in place order: the later text is read where the
  // walk is, and most meetings continue the one before on both sides (trips close in time
  // share runs of controls). A part where a meeting was of two texts is matched again,
  // comparing at each meeting.
  all_.numbers.assign(flat.size(), kNone);
  const auto matchPart = [&](std::size_t part, bool compare) {
    const std::uint32_t from = partStarts[part], to = partStarts[part + 1];
    std::size_t slots = 16;
    while (slots < 3 * static_cast<std::size_t>(to - from)) slots *= 2;
    table.assign(slots, Slot{});
    for (std::uint32_t k = from; k < to; ++k) {
      const auto [tag, at] = dealt[k];
      for (std::size_t place = tag & (slots - 1);; place = (place + 1) & (slots - 1)) {
        Slot& slot = table[place];
        if (slot.first == kNone) {
          slot = Slot{tag, at};
        } else if (slot.tag != tag || (compare && textOf(slot.first) != textOf(at))) {
          continue;
        } else {
          all_.numbers[at] = slot.first;
        }
        break;
      }
    }
  };
  for (std::size_t part = 0; part < parts; ++part) matchPart(part, false);
  std::vector<char> mixed(parts, 0);
  bool anyMixed = false;
  for (std::uint32_t at = 0; at < all_.numbers.size(); ++at) {
    const std::uint32_t first = all_.numbers[at];
    if (first == kNone || textOf(first) == textOf(at)) continue;
    mixed[partOf(tags[at])] = 1;
    anyMixed = true;
  }
  for (std::size_t part = 0; anyMixed && part < parts; ++part) {
    if (!mixed[part]) continue;
    for (std::uint32_t k = partStarts[part]; k < partStarts[part + 1]; ++k) all_.numbers[dealt[k].at] = kNone;
    matchPart(part, true);
  }
  // Numbered in the order the texts first come: the first token of each text lies before
  // the others and is numbered already.
  std::uint32_t numbered = 0;
  for (std::uint32_t& number : all_.numbers) number = number == kNone ? numbered++ : all_.numbers[number];
  all_.count = numbered;

  // The tokens that more than one record holds, numbered again in the order they are met.
  std::vector<std::uint32_t> holders(all_.count, 0);
  for (const std::uint32_t token : all_.numbers) ++holders[token];
  std::vector<std::uint32_t> renumbered(all_.count, kNone);
  shared_.starts.reserve(all_.starts.size());
  shared_.starts.push_back(0);
  for (std::size_t record = 0; record + 1 < all_.starts.size(); ++record) {
    for (std::uint32_t at = all_.starts[record]; at < all_.starts[record + 1]; ++at) {
      const std::uint32_t token = all_.numbers[at];
      if (holders[token] < 2) continue;
      if (renumbered[token] == kNone) renumbered[token] = static_cast<std::uint32_t>(shared_.count++);
      shared_.numbers.push_back(renumbered[token]);
    }
    shared_.starts.push_back(static_cast<std::uint32_t>(shared_.numbers.size()));
  }

  if (rows && !rows->empty()) {
    rows_ = rows->data();
    if (known.size() == rows->size()) recordOfRow_ = std::move(known);
    else recordOfRow_.assign(rows->size(), kUnasked);
  }
}

std::uint32_t EVReport::SkippedIndex::recordOf(const RoundTrip& trip, std::vector<std::uint32_t>& known) const {
  const auto byId = [&] {
    if (numbers_.empty() && searched_ < kSearches) {
      ++searched_;
      const std::string id = trip.id();
      const auto found = std::lower_bound(ids_.begin(), ids_.end(), std::string_view(id));
      return found == ids_.end() || *found != id ? kNone : static_cast<std::uint32_t>(found - ids_.begin());
    }
    if (numbers_.empty() && !ids_.empty()) {
      numbers_.reserve(ids_.size());
      for (std::size_t record = 0; record < ids_.size(); ++record)
        numbers_.emplace(ids_[record], static_cast<std::uint32_t>(record));
    }
    const auto found = numbers_.find(trip.id());
    return found == numbers_.end() ? kNone : found->second;
  };
  // A trip of the rows is told by its address; the pointers are compared as numbers, since
  // a trip from elsewhere lies in no array with them.
  const auto at = reinterpret_cast<std::uintptr_t>(&trip);
  const auto first = reinterpret_cast<std::uintptr_t>(rows_);
  if (rows_ && at >= first && (at - first) / sizeof(RoundTrip) < known.size() && (at - first) % sizeof(RoundTrip) == 0) {
    std::uint32_t& record = known[(at - first) / sizeof(RoundTrip)];
    if (record == kUnasked) record = byId();
    return record;
  }
  return byId();
}

Trust::SkippedLookup EVReport::SkippedIndex::lookup(const EVReport& report, std::shared_ptr<const void> holder,
                                                    const std::vector<RoundTrip>* rows,
                                                    std::vector<std::uint32_t> known) {
  return [holder = std::move(holder),
          index = std::make_shared<const SkippedIndex>(report, rows, std::move(known))](const TripRefs& skipped) {
    const Skipped found = index->skipped(skipped);
    return Trust::SkippedEV{found.ev, found.error, found.coverage};
  };
}

EVReport::Skipped EVReport::SkippedIndex::skipped(const TripRefs& trips) const {
  // 1.
  double totalCost = 0;
  for (const RoundTrip& trip : trips) totalCost += trip.costOfSold;
  if (trips.empty() || !(totalCost > 0)) return {};

  // 2. The covered trips' records, in list order.
  std::vector<std::uint32_t> records;
  double coveredCost = 0;
  {
    const std::lock_guard lock(rowsLock_);
    for (const RoundTrip& trip : trips) {
      const std::uint32_t record = recordOf(trip, recordOfRow_);
      if (record == kNone) continue;
      records.push_back(record);
      coveredCost += trip.costOfSold;
    }
  }

  // 3. Records that share a control token, directly or through others, form one group:
  // their errors move together. Each record's tokens come in text order, so the groups join
  // in the same order, and keep the same roots, as a walk over the token texts would.
  // A token no other record holds joins nothing, unless the list names its record twice:
  // only then are all the tokens walked, else only the shared ones, in the same order.
  bool repeats = false;
  {
    std::vector<char> listed(evs_.size(), 0);
    for (const std::uint32_t record : records) {
      if (listed[record]) {
        repeats = true;
        break;
      }
      listed[record] = 1;
    }
  }
  const Tokens& tokens = repeats ? all_ : shared_;
  // Each token's first holder: a list by token number when the list holds a fair share of
  // the tokens walked, else a table sized for the list's own, so that a short list costs
  // little however large the report.
  std::vector<std::size_t> parent(records.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  std::size_t held = 0;
  for (const std::uint32_t record : records) held += tokens.starts[record + 1] - tokens.starts[record];
  const bool dense = tokens.count <= 4 * held;
  std::vector<std::uint32_t> byNumber(dense ? tokens.count : 0, kNone);
  std::size_t slots = 16;
  while (!dense && slots < 2 * held) slots *= 2;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table(dense ? 0 : slots, {kNone, kNone});
  const auto firstOf = [&](std::uint32_t token) -> std::uint32_t& {
    if (dense) return byNumber[token];
    // Token numbers are dense: a multiplicative hash spreads them over the slots.
    for (std::size_t at = ((token * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      auto& [number, holder] = table[at];
      if (number == token) return holder;
      if (number == kNone) {
        number = token;
        return holder;
      }
    }
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint32_t record = records[i];
    for (std::uint32_t at = tokens.starts[record]; at < tokens.starts[record + 1]; ++at) {
      std::uint32_t& first = firstOf(tokens.numbers[at]);
      if (first == kNone) first = static_cast<std::uint32_t>(i);
      else parent[root(parent, i)] = root(parent, first);
    }
  }

  // 4–5. The groups' errors are squared in the order of their roots.
  std::vector<double> groups(records.size(), 0.0);
  std::vector<bool> isGroup(records.size(), false);
  Skipped result;
  for (std::size_t i = 0; i < records.size(); ++i) {
    result.ev += evs_[records[i]];
    const std::size_t group = root(parent, i);
    groups[group] += terms_[records[i]];
    isGroup[group] = true;
  }
  double squares = 0;
  for (std::size_t group = 0; group < groups.size(); ++group)
    if (isGroup[group]) squares += groups[group] * groups[group];
  result.error = std::sqrt(squares);
  result.coverage = coveredCost / totalCost;
  return result;
}

}  // namespace qx
