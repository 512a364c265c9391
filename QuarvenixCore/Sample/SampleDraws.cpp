#include "Sample/SampleDraws.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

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
  return FirstShuffled(count)(generator, fits);
}

FirstShuffled::FirstShuffled(std::size_t count) : at_(count) { std::iota(at_.begin(), at_.end(), std::size_t{0}); }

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
      if (left > 2) Stats::drawShuffle(left - 1, generator);
      found = there;
      break;
    }
  }
  if (!found && count > 0 && fits(at_[count - 1])) found = at_[count - 1];
  for (const std::size_t place : moved_) at_[place] = place;
  moved_.clear();
  return found;
}

std::vector<std::size_t> timeOrder(std::span<const Date> times) {
  const std::size_t n = times.size();
  std::vector<std::size_t> order(n);
  if (std::any_of(times.begin(), times.end(), [](Date at) { return std::isnan(at); })) {
    std::vector<std::pair<Date, std::size_t>> keyed(n);
    for (std::size_t k = 0; k < n; ++k) keyed[k] = {times[k], k};
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < n; ++k) order[k] = keyed[k].second;
    return order;
  }
  // Each time as a number whose unsigned order is the times' order: negative times with all
  // bits turned, the others with the sign bit set; -0 first made +0, which `<` cannot
  // tell apart. A stable pass per 11-bit digit, lowest first, then sorts the places; the
  // digits every time shares (the high ones, for times of a few months) are skipped.
  struct Keyed {
    std::uint64_t key;
    std::size_t at;
  };
  constexpr unsigned kBits = 11;
  constexpr unsigned kDigits = (64 + kBits - 1) / kBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  const auto digit = [](std::uint64_t key, unsigned d) { return static_cast<std::size_t>((key >> (d * kBits)) & (kBuckets - 1)); };
  std::vector<Keyed> keyed(n);
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (std::size_t k = 0; k < n; ++k) {
    const auto bits = std::bit_cast<std::uint64_t>(times[k] + 0.0);
    const std::uint64_t key = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    keyed[k] = {key, k};
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][digit(key, d)];
  }
  std::vector<Keyed> spare(n);
  for (unsigned d = 0; d < kDigits && n > 0; ++d) {
    auto& count = counts[d];
    if (count[digit(keyed[0].key, d)] == n) continue;
    std::size_t start = 0;
    for (auto& slot : count) start += std::exchange(slot, start);
    for (const Keyed& item : keyed) spare[count[digit(item.key, d)]++] = item;
    keyed.swap(spare);
  }
  for (std::size_t k = 0; k < n; ++k) order[k] = keyed[k].at;
  return order;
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
