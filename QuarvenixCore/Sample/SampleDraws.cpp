#include "Sample/SampleDraws.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Foundation/Base58.h"
#include "Foundation/BatchShuffle.h"
#include "Foundation/EightLanes.h"
#include "Foundation/FourLanes.h"
#include "Foundation/Hex.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Records/RuleSpec.h"

namespace qx::sample_draws {

std::vector<std::uint8_t> bytes(SplitMix64& generator, std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(generator.next() & 0xff);
  return out;
}

std::string evmAddress(SplitMix64& generator) { return "0x" + hexLower(bytes(generator, 20)); }

std::string solanaAddress(SplitMix64& generator) { return base58Encode(bytes(generator, 32)); }

double minutesRounded(SplitMix64& generator, double lo, double hi) {
  return std::round(Stats::uniform(generator, lo, hi)) * 60;
}

AdoptedRule priceStopRule(Advice advice, Date adoptedAt) {
  const Network solana = Network::solana();
  const RuleSpec spec{RuleSpec::PriceStop{0.15}};
  // Translator: Rule name
  return AdoptedRule::make(solana.id() + "." + spec.key(), spec, solana, L10n("Price stop"), std::move(advice), adoptedAt);
}

double normal(SplitMix64& generator) {
  const double u1 = Stats::unit(generator);
  const double u2 = Stats::unit(generator);
  return std::sqrt(-2 * std::log(std::max(1e-12, u1))) * std::cos(2 * std::numbers::pi * u2);
}

std::optional<std::size_t> firstShuffled(std::size_t count, SplitMix64& generator,
                                         const std::function<bool(std::size_t)>& fits) {
  return FirstShuffled(count)(generator, fits);
}

namespace {

/// The inverse of an odd number modulo 2⁶⁴, by Newton's steps: each doubles the bits that
/// are right, and an odd number is its own inverse modulo 8.
constexpr std::uint64_t oddInverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int step = 0; step < 5; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}

/// x from x ^ (x >> shift), for a shift of at least 22.
constexpr std::uint64_t unshifted(std::uint64_t value, unsigned shift) {
  return value ^ (value >> shift) ^ (value >> (2 * shift));
}

/// The factors that undo the generator's two mixing products.
constexpr std::uint64_t kFirstBack = oddInverse(SplitMix64::kFirstMix);
constexpr std::uint64_t kSecondBack = oddInverse(SplitMix64::kSecondMix);

/// Draws past the start that `Redraws` keeps its places in: 1 to 2⁴⁸.
constexpr std::uint64_t kRedrawReach = std::uint64_t{1} << 48;

}  // namespace

std::uint64_t Redraws::unmixed(std::uint64_t z) {
  z = unshifted(z, 31) * kSecondBack;
  z = unshifted(z, 27) * kFirstBack;
  return unshifted(z, 30);
}

namespace {

constexpr std::uint64_t kStepBack = oddInverse(SplitMix64::kStep);

/// The place after `start` of the draw z: how many draws after it the generator draws z.
std::uint64_t placeOf(std::uint64_t z, std::uint64_t start) { return (Redraws::unmixed(z) - start) * kStepBack; }

#if defined(__x86_64__) && defined(__GNUC__)
#define QX_FOUR [[gnu::target("avx2")]]

QX_FOUR inline __m256i broadcastFour(std::uint64_t value) { return _mm256_set1_epi64x(static_cast<long long>(value)); }

/// `unshifted` in four lanes.
template <int kShift>
QX_FOUR inline __m256i fourUnshifted(__m256i value) {
  return _mm256_xor_si256(_mm256_xor_si256(value, _mm256_srli_epi64(value, kShift)),
                          _mm256_srli_epi64(value, 2 * kShift));
}

/// What `firstFourInReach` works with: the factors that undo the mixing and give a
/// state's place, each with its high 32 bits apart, and the draws' mask, top bits and start.
struct FourUnmixing {
  __m256i second, secondHigh, first, firstHigh, back, backHigh, lows, highs, starts;
};

/// Whether each of four draws' places lies in reach, as lanes of all ones.
QX_FOUR inline __m256i fourInReach(__m256i products, const FourUnmixing& with) {
  __m256i z = _mm256_or_si256(_mm256_and_si256(products, with.lows), with.highs);
  z = four_lanes::timesLow(fourUnshifted<31>(z), with.second, with.secondHigh);
  z = four_lanes::timesLow(fourUnshifted<27>(z), with.first, with.firstHigh);
  // The place less one: the state less the first draw's, times the step's inverse.
  const __m256i lessOne = four_lanes::timesLow(_mm256_sub_epi64(fourUnshifted<30>(z), with.starts), with.back, with.backHigh);
  return _mm256_cmpeq_epi64(_mm256_srli_epi64(lessOne, 48), _mm256_setzero_si256());
}

/// `firstInReach` four draws at a time, eight while it can: the first k, a multiple of
/// four, whose four or eight draws from k on may hold one in reach; the last multiple of
/// four at most `count` when none do.
QX_FOUR std::uint64_t firstFourInReach(std::uint64_t product, std::uint64_t step, std::uint64_t low, std::uint64_t high,
                                       std::uint64_t count, std::uint64_t start) {
  // The starts less the first draw's state, so that the lanes give places less one.
  const FourUnmixing with{broadcastFour(kSecondBack), broadcastFour(kSecondBack >> 32),
                          broadcastFour(kFirstBack),  broadcastFour(kFirstBack >> 32),
                          broadcastFour(kStepBack),   broadcastFour(kStepBack >> 32),
                          broadcastFour(low),         broadcastFour(high),
                          broadcastFour(start + SplitMix64::kStep)};
  const __m256i fourSteps = broadcastFour(4 * step);
  __m256i products = _mm256_add_epi64(
      broadcastFour(product), _mm256_set_epi64x(static_cast<long long>(3 * step), static_cast<long long>(2 * step),
                                                static_cast<long long>(step), 0));
  std::uint64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i later = _mm256_add_epi64(products, fourSteps);
    const __m256i inReach = _mm256_or_si256(fourInReach(products, with), fourInReach(later, with));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(inReach)) != 0) [[unlikely]]
      return k;
    products = _mm256_add_epi64(later, fourSteps);
  }
  if (k + 4 <= count && _mm256_movemask_pd(_mm256_castsi256_pd(fourInReach(products, with))) == 0) k += 4;
  return k;
}

#undef QX_FOUR

QX_EIGHT_LANES inline __m512i broadcastEight(std::uint64_t value) { return _mm512_set1_epi64(static_cast<long long>(value)); }

/// `unshifted` in eight lanes.
template <int kShift>
QX_EIGHT_LANES inline __m512i eightUnshifted(__m512i value) {
  return _mm512_xor_si512(_mm512_xor_si512(value, _mm512_srli_epi64(value, kShift)), _mm512_srli_epi64(value, 2 * kShift));
}

/// What `firstEightInReach` works with: the factors that undo the mixing and give a state's
/// place, the draws' mask and top bits, and the start.
struct EightUnmixing {
  __m512i second, first, back, lows, highs, starts;
};

/// Which of eight draws' places lie in reach, a bit each. The lanes multiply in 64 bits, so
/// each undoing is one product where four lanes need three.
QX_EIGHT_LANES inline __mmask8 eightInReach(__m512i products, const EightUnmixing& with) {
  __m512i z = _mm512_or_si512(_mm512_and_si512(products, with.lows), with.highs);
  z = _mm512_mullo_epi64(eightUnshifted<31>(z), with.second);
  z = _mm512_mullo_epi64(eightUnshifted<27>(z), with.first);
  // The place less one, as in four lanes: in reach where its top 16 bits are all 0.
  const __m512i lessOne = _mm512_mullo_epi64(_mm512_sub_epi64(eightUnshifted<30>(z), with.starts), with.back);
  return _mm512_testn_epi64_mask(lessOne, broadcastEight(~(kRedrawReach - 1)));
}

/// `firstFourInReach` eight draws at a time, sixteen while it can: the first k, a multiple
/// of eight, whose eight or sixteen draws from k on may hold one in reach; the last
/// multiple of eight at most `count` when none do.
QX_EIGHT_LANES std::uint64_t firstEightInReach(std::uint64_t product, std::uint64_t step, std::uint64_t low,
                                               std::uint64_t high, std::uint64_t count, std::uint64_t start) {
  const EightUnmixing with{broadcastEight(kSecondBack), broadcastEight(kFirstBack),
                           broadcastEight(kStepBack),   broadcastEight(low),
                           broadcastEight(high),        broadcastEight(start + SplitMix64::kStep)};
  const __m512i eightSteps = broadcastEight(8 * step);
  __m512i products = _mm512_add_epi64(broadcastEight(product), _mm512_mullo_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0),
                                                                                  broadcastEight(step)));
  std::uint64_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512i later = _mm512_add_epi64(products, eightSteps);
    if ((eightInReach(products, with) | eightInReach(later, with)) != 0) [[unlikely]]
      return k;
    products = _mm512_add_epi64(later, eightSteps);
  }
  if (k + 8 <= count && eightInReach(products, with) == 0) k += 8;
  return k;
}
#endif

/// The first k below `count` whose draw (`product` + k × `step`) & `low` | `high` lies in
/// reach of `start`; `count` when none does. Eight or four at a time where the processor
/// has 64-bit lanes (`lanes`), the rest one by one: it runs over a few million draws.
std::uint64_t firstInReach(std::uint64_t product, std::uint64_t step, std::uint64_t low, std::uint64_t high,
                           std::uint64_t count, std::uint64_t start, int lanes) {
  std::uint64_t k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (lanes == 8) {
    k = firstEightInReach(product, step, low, high, count, start);
  } else if (lanes == 4) {
    k = firstFourInReach(product, step, low, high, count, start);
  }
  product += k * step;
#else
  (void)lanes;
#endif
  for (; k < count; ++k, product += step) {
    if (placeOf((product & low) | high, start) - 1 < kRedrawReach) return k;
  }
  return count;
}

}  // namespace

Redraws::Redraws(std::uint64_t start, std::uint64_t most, LaneWidth width) : start_(start), most_(most) {
  const int lanes = lanesOf(width);
  for (std::uint64_t bound = 2; bound <= most; ++bound) {
    const std::uint64_t threshold = (0 - bound) % bound;  // 2⁶⁴ mod bound, 0 for a power of two
    if (threshold == 0) continue;
    // With bound = 2^k × odd, z·bound mod 2⁶⁴ is 2^k × (z·odd mod 2^(64−k)): it lies below
    // the threshold for z·odd mod 2^(64−k) = y below ⌈threshold ÷ 2^k⌉, that is for
    // z = y × odd⁻¹ mod 2^(64−k) with any of the 2^k top bits.
    const auto twos = static_cast<unsigned>(std::countr_zero(bound));
    const std::uint64_t inverse = oddInverse(bound >> twos);
    const std::uint64_t below = ((threshold - 1) >> twos) + 1;
    const std::uint64_t low = ~std::uint64_t{0} >> twos;
    for (std::uint64_t lift = 0; lift < (std::uint64_t{1} << twos); ++lift) {
      const std::uint64_t high = twos == 0 ? 0 : lift << (64 - twos);
      for (std::uint64_t y = 0;; ++y) {
        y += firstInReach(y * inverse, inverse, low, high, below - y, start, lanes);
        if (y >= below) break;
        places_.push_back({placeOf(((y * inverse) & low) | high, start), bound});
      }
    }
  }
  std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) { return a.draw < b.draw; });
}

void Redraws::drawShuffle(std::size_t count, SplitMix64& generator) const {
  if (count < 2) return;
  // The shuffle's draws are the next count − 1, against the bounds count down to 2.
  const std::uint64_t draws = count - 1;
  const std::uint64_t before = (generator.state - start_) * kStepBack;
  bool plain = count <= most_ && before < kRedrawReach && draws <= kRedrawReach - before;
  if (plain) {
    const auto first = std::partition_point(places_.begin(), places_.end(),
                                            [&](const Place& place) { return place.draw <= before; });
    for (auto place = first; place != places_.end() && place->draw <= before + draws; ++place) {
      if (place->bound == count + 1 - (place->draw - before)) {
        plain = false;
        break;
      }
    }
  }
  if (plain) {
    generator.state += draws * SplitMix64::kStep;
  } else {
    Stats::drawShuffle(count, generator);
  }
}

FirstShuffled::FirstShuffled(std::size_t count) : at_(count) { std::iota(at_.begin(), at_.end(), std::size_t{0}); }

FirstShuffled::FirstShuffled(std::size_t count, const SplitMix64& start) : FirstShuffled(count) {
  // A pick's shuffle goes on after its first swap, over count − 1 items at most.
  if (count > 2) redraws_.emplace(start.state, count - 1);
}

std::optional<std::size_t> FirstShuffled::operator()(SplitMix64& generator,
                                                     const std::function<bool(std::size_t)>& fits) {
  // The forward shuffle settles position p at its p-th swap, so each position is tested
  // as soon as it is settled.
  const std::size_t count = at_.size();
  std::optional<std::size_t> found;
  std::size_t left = count;
  for (std::size_t place = 0; left > 1; --left, ++place) {
    const auto offset = static_cast<std::size_t>(generator.nextBelow(left));
    const std::size_t here = at_[place];
    const std::size_t there = at_[place + offset];
    at_[place] = there;
    at_[place + offset] = here;
    moved_.push_back(place);
    moved_.push_back(place + offset);
    if (fits(there)) {
      // The rest of the shuffle's draws, so that the draws after it come out the same.
      if (left > 2) {
        if (redraws_) {
          redraws_->drawShuffle(left - 1, generator);
        } else {
          Stats::drawShuffle(left - 1, generator);
        }
      }
      found = there;
      break;
    }
  }
  if (!found && count > 0 && fits(at_[count - 1])) found = at_[count - 1];
  for (const std::size_t place : moved_) at_[place] = place;
  moved_.clear();
  return found;
}

namespace {

/// `timeOrder` of times that are all finite and whose whole seconds after the earliest's
/// fit beside their places in one 64-bit number; none for any others. Sorted by those
/// whole seconds a digit at a time, which takes fewer passes than the times' bits (a few
/// months of seconds are 23 bits, their fractions another 22), and then each run of one
/// whole second, already in the order of places, put in order by `<`: most such runs are
/// a time or two.
/// One stable pass of the digit at `shift` (of as many values as `count` has room for)
/// over the numbers at places `from` … `to` − 1 of `items`, into the same places of `into`.
void digitPass(const std::vector<std::size_t>& items, std::vector<std::size_t>& into, std::size_t from,
               std::size_t to, std::span<std::size_t> count, unsigned shift) {
  const std::size_t digit = count.size() - 1;
  std::fill(count.begin(), count.end(), 0);
  for (std::size_t k = from; k < to; ++k) ++count[(items[k] >> shift) & digit];
  std::size_t start = from;
  for (std::size_t& place : count) start += std::exchange(place, start);
  for (std::size_t k = from; k < to; ++k) into[count[(items[k] >> shift) & digit]++] = items[k];
}

/// The whole second at or before a time under 2⁵² in size: its floor, by the processor's
/// cut toward zero rather than a call.
std::int64_t secondOf(Date at) {
  const auto whole = static_cast<std::int64_t>(at);
  return whole - (static_cast<double>(whole) > at ? 1 : 0);
}

std::optional<std::vector<std::size_t>> wholeSecondOrder(std::span<const Date> times) {
  constexpr unsigned kDigitBits = 11;
  const std::size_t n = times.size();
  double least = std::numeric_limits<double>::infinity();
  double most = -least;
  for (const Date at : times) {
    if (!std::isfinite(at)) return std::nullopt;
    least = std::min(least, at);
    most = std::max(most, at);
  }
  // Times under 2⁵² in size have their whole seconds as whole numbers of 64 bits.
  if (!(std::abs(least) < 0x1p52) || !(std::abs(most) < 0x1p52)) return std::nullopt;
  const std::int64_t first = secondOf(least);
  const auto span = static_cast<std::uint64_t>(secondOf(most) - first);
  const auto placeBits = static_cast<unsigned>(std::bit_width(n > 1 ? n - 1 : 0));
  const auto secondBits = static_cast<unsigned>(std::bit_width(span));
  if (placeBits + secondBits > 64) return std::nullopt;
  std::vector<std::size_t> items(n);
  for (std::size_t k = 0; k < n; ++k) items[k] = (static_cast<std::uint64_t>(secondOf(times[k]) - first) << placeBits) | k;
  const unsigned passes = (secondBits + kDigitBits - 1) / kDigitBits;
  if (passes > 0) {
    const unsigned width = (secondBits + passes - 1) / passes;
    const std::size_t digits = std::size_t{1} << width;
    std::vector<std::size_t> spare(n);
    std::vector<std::size_t> count(digits);
    for (unsigned pass = 0; pass < passes; ++pass) {
      digitPass(items, spare, 0, n, count, placeBits + pass * width);
      items.swap(spare);
    }
  }
  // The runs of one whole second, each put in order by `<`, ties in their order: a short
  // run by moving each time back past the later ones before it, a long one by the stable
  // sort.
  constexpr std::size_t kShortRun = 16;
  const std::size_t place = placeBits == 0 ? 0 : ~std::size_t{0} >> (64 - placeBits);
  const auto byTime = [&](std::size_t a, std::size_t b) { return times[a] < times[b]; };
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && (items[to] >> placeBits) == (items[from] >> placeBits)) ++to;
    for (std::size_t k = from; k < to; ++k) items[k] &= place;
    if (to - from > kShortRun) {
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(from), items.begin() + static_cast<std::ptrdiff_t>(to),
                       byTime);
    } else {
      for (std::size_t k = from + 1; k < to; ++k) {
        const std::size_t item = items[k];
        std::size_t at = k;
        for (; at > from && byTime(item, items[at - 1]); --at) items[at] = items[at - 1];
        items[at] = item;
      }
    }
    from = to;
  }
  return items;
}

}  // namespace

std::vector<std::size_t> timeOrder(std::span<const Date> times) {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
  if (auto order = wholeSecondOrder(times)) return std::move(*order);
  const std::size_t n = times.size();
  // Each time as a number whose unsigned order is the times' order: negative times with all
  // bits turned, the others with the sign bit set; -0 first made +0, which `<` cannot tell
  // apart.
  std::vector<std::size_t> items(n);
  std::uint64_t least = ~std::uint64_t{0};
  std::uint64_t most = 0;
  bool comparable = true;
  for (std::size_t k = 0; k < n && comparable; ++k) {
    comparable = !std::isnan(times[k]);
    const auto bits = std::bit_cast<std::uint64_t>(times[k] + 0.0);
    const std::uint64_t key = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    items[k] = key;
    least = std::min(least, key);
    most = std::max(most, key);
  }
  // Less the least of them, the number's low bits go above the time's place, so that one
  // number of 64 bits carries both; the high bits that leave no room for that (a few, for
  // times of a year) are sorted first, into as many runs.
  constexpr unsigned kMostBits = 11;
  const auto placeBits = static_cast<unsigned>(std::bit_width(n > 1 ? n - 1 : 0));
  const auto keyBits = static_cast<unsigned>(n > 0 ? std::bit_width(most - least) : 0);
  const unsigned highBits = keyBits + placeBits > 64 ? keyBits + placeBits - 64 : 0;
  if (!comparable || placeBits >= 64 || highBits > kMostBits) {
    // NaN, which no order by `<` can place, or times too far apart for their places.
    std::vector<std::pair<Date, std::size_t>> keyed(n);
    for (std::size_t k = 0; k < n; ++k) keyed[k] = {times[k], k};
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < n; ++k) items[k] = keyed[k].second;
    return items;
  }
  const unsigned lowBits = keyBits - highBits;
  const std::uint64_t low = lowBits == 0 ? 0 : ~std::uint64_t{0} >> (64 - lowBits);
  std::vector<std::size_t> spare(n);
  std::vector<std::size_t> count(std::size_t{1} << std::max(highBits, kMostBits));
  // The runs of equal high bits, from the first place of each to the end of the last;
  // every time packed.
  std::vector<std::size_t> runs{0};
  if (highBits == 0) {
    for (std::size_t k = 0; k < n; ++k) items[k] = ((items[k] - least) << placeBits) | k;
    runs.push_back(n);
  } else {
    const std::size_t highs = std::size_t{1} << highBits;
    for (std::size_t k = 0; k < n; ++k) ++count[(items[k] - least) >> lowBits];
    std::size_t start = 0;
    for (std::size_t h = 0; h < highs; ++h) runs.push_back(start += std::exchange(count[h], start));
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t key = items[k] - least;
      spare[count[key >> lowBits]++] = ((key & low) << placeBits) | k;
    }
    items.swap(spare);
  }
  // Then a stable pass per digit of the low bits, lowest first, over each run: times of a
  // few months differ in about 45 bits, five passes.
  const unsigned passes = (lowBits + kMostBits - 1) / kMostBits;
  const unsigned width = passes == 0 ? 0 : (lowBits + passes - 1) / passes;
  const std::size_t digits = std::size_t{1} << width;
  for (unsigned pass = 0; pass < passes; ++pass) {
    const unsigned shift = placeBits + pass * width;
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
      digitPass(items, spare, runs[r], runs[r + 1], std::span<std::size_t>(count).first(digits), shift);
    }
    items.swap(spare);
  }
  const std::size_t place = placeBits == 0 ? 0 : ~std::size_t{0} >> (64 - placeBits);
  for (auto& item : items) item &= place;
  return items;
}

std::string wholeSeconds(Date at) { return std::to_string(static_cast<long long>(std::trunc(at))); }

std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out(size, '\0');
  auto at = out.begin();
  for (const std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
  return out;
}

std::uint64_t seedOf(std::string_view prefix, std::string_view subject, std::string& text) {
  text.assign(prefix);
  text += subject;
  return Stats::seed(text);
}

double unitOf(std::string_view seedText) {
  SplitMix64 generator(Stats::seed(seedText));
  return Stats::unit(generator);
}

}  // namespace qx::sample_draws
