#include "Sample/SampleDraws.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <numbers>
#include <unordered_map>

#include "Foundation/Base58.h"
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

namespace {

constexpr std::uint64_t kDrawStep = 0x9E3779B97F4A7C15ULL;  // what each draw adds to the state
constexpr std::uint64_t kStretch = 8;

#if defined(__x86_64__) && defined(__GNUC__)
/// The eight draws after `state` run through the generator's mixing, lane k holding draw k + 1.
__attribute__((target("avx512f,avx512dq"))) inline __m512i mixedDraws(std::uint64_t state, __m512i steps) {
  __m512i z = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(state)), steps);
  z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 30)),
                         _mm512_set1_epi64(static_cast<long long>(0xBF58476D1CE4E5B9ULL)));
  z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 27)),
                         _mm512_set1_epi64(static_cast<long long>(0x94D049BB133111EBULL)));
  return _mm512_xor_si512(z, _mm512_srli_epi64(z, 31));
}

/// Whether any of the eight draws after `state`, each against its bound (`bound`, `bound`
/// − 1, …), has the low half of its product below the bound: the one case where
/// `nextBelow` may draw again.
__attribute__((target("avx512f,avx512dq"))) inline bool mayRedraw(std::uint64_t state, std::uint64_t bound,
                                                                  __m512i steps, __m512i lanes) {
  const __m512i bounds = _mm512_sub_epi64(_mm512_set1_epi64(static_cast<long long>(bound)), lanes);
  const __m512i low = _mm512_mullo_epi64(mixedDraws(state, steps), bounds);
  return _mm512_cmplt_epu64_mask(low, bounds) != 0;
}

/// How many of the tail draws from `bound` down, taken a stretch at a time, are known to
/// draw nothing again, eight lanes at once: a multiple of the stretch, ending before the
/// first stretch that may redraw or where fewer than a whole stretch of bounds of 2 or more
/// are left. Four stretches are tested together while they can be.
__attribute__((target("avx512f,avx512dq"))) std::uint64_t wideClearDraws(std::uint64_t state, std::uint64_t bound) {
  const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i steps = _mm512_mullo_epi64(_mm512_add_epi64(lanes, _mm512_set1_epi64(1)),
                                           _mm512_set1_epi64(static_cast<long long>(kDrawStep)));
  constexpr std::uint64_t kStretchStep = kStretch * kDrawStep;
  std::uint64_t done = 0;
  while (bound - done >= 1 + 4 * kStretch) {
    const std::uint64_t at = state + done * kDrawStep;
    const std::uint64_t from = bound - done;
    if (mayRedraw(at, from, steps, lanes) || mayRedraw(at + kStretchStep, from - kStretch, steps, lanes) ||
        mayRedraw(at + 2 * kStretchStep, from - 2 * kStretch, steps, lanes) ||
        mayRedraw(at + 3 * kStretchStep, from - 3 * kStretch, steps, lanes))
      break;
    done += 4 * kStretch;
  }
  while (bound - done >= 1 + kStretch && !mayRedraw(state + done * kDrawStep, bound - done, steps, lanes)) {
    done += kStretch;
  }
  return done;
}

bool haveWideDraws() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return have;
}
#else
std::uint64_t wideClearDraws(std::uint64_t, std::uint64_t) { return 0; }
bool haveWideDraws() { return false; }
#endif

}  // namespace

/// A pick among thousands of tokens leaves thousands of such draws, so they go eight at a
/// time on the one test that can see a rejection: a draw is redrawn only where the low half
/// of its product with the bound lies below the bound. A stretch where none does moves the
/// generator on by its draws alone; any other is drawn again one by one as it was. Where
/// the processor has eight-lane 64-bit arithmetic, the stretches known to draw nothing again
/// are found with it first.
void drawShuffleTail(SplitMix64& generator, std::uint64_t from, bool wide) {
  wide = wide && haveWideDraws();
  std::uint64_t bound = from;
  while (bound >= 2 + kStretch - 1) {
    if (wide) {
      const std::uint64_t clear = wideClearDraws(generator.state, bound);
      generator.state += clear * kDrawStep;
      bound -= clear;
      if (bound < 2 + kStretch - 1) break;
    }
    SplitMix64 ahead = generator;
    bool mayReject = false;
    for (std::uint64_t k = 0; k < kStretch; ++k) mayReject |= ahead.next() * (bound - k) < bound - k;
    if (mayReject) {
      for (std::uint64_t k = 0; k < kStretch; ++k) generator.nextBelow(bound - k);
    } else {
      generator = ahead;
    }
    bound -= kStretch;
  }
  for (; bound >= 2; --bound) generator.nextBelow(bound);
}

std::optional<std::size_t> firstShuffled(std::size_t count, SplitMix64& generator,
                                         const std::function<bool(std::size_t)>& fits) {
  // The forward shuffle settles position p at its p-th swap, so each position is tested
  // as soon as it is settled. Only the swapped places are remembered.
  std::unordered_map<std::size_t, std::size_t> moved;
  const auto at = [&moved](std::size_t place) {
    const auto found = moved.find(place);
    return found == moved.end() ? place : found->second;
  };
  std::size_t left = count;
  for (std::size_t place = 0; left > 1; --left, ++place) {
    const auto offset = static_cast<std::size_t>(generator.nextBelow(left));
    const std::size_t here = at(place);
    const std::size_t there = at(place + offset);
    moved[place] = there;
    moved[place + offset] = here;
    if (fits(there)) {
      // The rest of the shuffle's draws, so that the draws after it come out the same.
      if (left > 2) drawShuffleTail(generator, left - 1);
      return there;
    }
  }
  if (count > 0 && fits(at(count - 1))) return at(count - 1);
  return std::nullopt;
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

double unitOf(std::string_view seedText) {
  SplitMix64 generator(Stats::seed(seedText));
  return Stats::unit(generator);
}

}  // namespace qx::sample_draws
