#include "Sample/SampleDraws.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "Foundation/Base58.h"
#include "Foundation/BatchShuffle.h"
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
      if (left > 2) Stats::drawShuffle(left - 1, generator);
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
