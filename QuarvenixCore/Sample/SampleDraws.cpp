#include "Sample/SampleDraws.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "Foundation/Base58.h"
#include "Foundation/Hex.h"
#include "Foundation/L10n.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/Stats.h"
#include "Foundation/WideDraws.h"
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

constexpr std::uint64_t kStretch = 8;

}  // namespace

/// A pick among thousands of tokens leaves thousands of such draws, so they go eight at a
/// time on the one test that can see a rejection: a draw is redrawn only where the low half
/// of its product with the bound lies below the bound. A stretch where none does moves the
/// generator on by its draws alone; any other is drawn again one by one as it was. Where
/// the processor has eight-lane 64-bit arithmetic, the stretches known to draw nothing again
/// are found with it first.
void drawShuffleTail(SplitMix64& generator, std::uint64_t from, bool wide) {
  wide = wide && wide_draws::available();
  std::uint64_t bound = from;
  while (bound >= 2 + kStretch - 1) {
    if (wide) {
      const std::uint64_t clear = wide_draws::clearTailDraws(generator.state, bound);
      generator = advanced(generator, clear);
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
