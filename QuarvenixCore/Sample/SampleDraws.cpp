#include "Sample/SampleDraws.h"

#include <algorithm>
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
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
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
      const auto from = items.begin() + static_cast<std::ptrdiff_t>(runs[r]);
      const auto to = items.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]);
      std::fill(count.begin(), count.begin() + static_cast<std::ptrdiff_t>(digits), 0);
      for (auto item = from; item != to; ++item) ++count[(*item >> shift) & (digits - 1)];
      std::size_t start = runs[r];
      for (std::size_t d = 0; d < digits; ++d) start += std::exchange(count[d], start);
      for (auto item = from; item != to; ++item) spare[count[(*item >> shift) & (digits - 1)]++] = *item;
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
