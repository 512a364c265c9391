#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/LaneWidth.h"
#include "Foundation/Permute.h"
#include "Foundation/SplitMix64.h"
#include "Records/AdoptedRule.h"
#include "Records/Advice.h"
#include "Sample/Sample.h"

namespace qx::sample_draws {

/// `count` bytes, each the lowest 8 bits of one draw.
std::vector<std::uint8_t> bytes(SplitMix64& generator, std::size_t count);
/// "0x" and 20 drawn bytes in lower-case hex.
std::string evmAddress(SplitMix64& generator);
/// 32 drawn bytes in base58.
std::string solanaAddress(SplitMix64& generator);
/// U(lo, hi) minutes rounded to the whole minute (halves away from zero), in seconds.
double minutesRounded(SplitMix64& generator, double lo, double hi);
/// A standard normal value from two unit draws: √(−2 ln max(10⁻¹², u₁)) × cos(2π u₂).
double normal(SplitMix64& generator);
/// The whole seconds of a time since 1970 (cut toward zero), as the seed texts and made-up
/// ids write them.
std::string wholeSeconds(Date at);
/// The parts one after another, in a text that keeps exactly the room its letters need
/// (appending, or reserving, rounds a short text's room up to twice the inline room):
/// made-up records that exist by the hundred thousand keep their texts so.
std::string joined(std::initializer_list<std::string_view> parts);
/// The unit draw of a text's generator: its first draw's top 53 bits times 2⁻⁵³.
double unitOf(std::string_view seedText);
/// `Stats::seed` of the text `prefix` + `subject`, written in `text`: one text kept for
/// every subject of a reading takes no room of its own after the first.
std::uint64_t seedOf(std::string_view prefix, std::string_view subject, std::string& text);

/// The first of positions 0 … count − 1, in the order `Stats::shuffle` would put them,
/// that `fits`; none when no position fits. The generator ends where a whole shuffle of
/// `count` items leaves it, but positions after the one found are neither moved nor
/// tested, so a pick among many candidates costs little more than the draws themselves.
std::optional<std::size_t> firstShuffled(std::size_t count, SplitMix64& generator,
                                         const std::function<bool(std::size_t)>& fits);

/// The draws of one generator, counted from where it starts, at which `nextBelow` of a bound
/// from 2 to `most` would draw again, found from the draws that would rather than by drawing:
/// a draw z is drawn again against bound b exactly when z·b mod 2⁶⁴ falls below 2⁶⁴ mod b,
/// which holds for about b/2 of the 2⁶⁴ values of z; the generator's mixing is undone for
/// each such value, giving the one state that draws it and so its place in the stream. Only
/// places in the first 2⁴⁸ draws are kept (a few hundred of the few million found for a
/// `most` of some thousands), so that a shuffle of at most `most` items drawn within them
/// moves the generator on by its draws alone unless one of its draws is a kept place with
/// its very bound; any other is drawn as `Stats::drawShuffle` draws it. Costs about `most`²/4
/// undone mixings, where drawing a shuffle costs `most` draws: for the many draw-only
/// shuffles of one count that a long pick makes.
class Redraws {
 public:
  Redraws(std::uint64_t start, std::uint64_t most, LaneWidth width = LaneWidth::widest);

  /// Moves the generator on as `Stats::drawShuffle(count, generator)` does.
  void drawShuffle(std::size_t count, SplitMix64& generator) const;

  /// The state whose draw is `z`: the generator's mixing undone.
  static std::uint64_t unmixed(std::uint64_t z);

 private:
  struct Place {
    std::uint64_t draw;   ///< draws after the start: 1 is the first draw
    std::uint64_t bound;  ///< the bound that draws again there
  };
  std::uint64_t start_;
  std::uint64_t most_;
  std::vector<Place> places_;  ///< by draw
};

/// `firstShuffled` asked again and again over the same count: the table of swapped places
/// is laid out once and only the places a pick swapped are put back after it, so a pick
/// costs its draws and its few swaps, never the count.
class FirstShuffled {
 public:
  explicit FirstShuffled(std::size_t count);
  /// The same for picks from a generator that starts at `start`, whose shuffles' draws
  /// after each pick are then moved past by `Redraws` rather than drawn.
  FirstShuffled(std::size_t count, const SplitMix64& start);

  /// What `firstShuffled(count, generator, fits)` gives, the generator left as it leaves it.
  std::optional<std::size_t> operator()(SplitMix64& generator, const std::function<bool(std::size_t)>& fits);

 private:
  std::vector<std::size_t> at_;     ///< the position at each place; the place itself between picks
  std::vector<std::size_t> moved_;  ///< the places the pick under way has swapped
  std::optional<Redraws> redraws_;
};

/// The order of `times` ascending, equal times in their given order: what a stable sort by
/// `<` puts where, as places into `times`. Sorted by their bits a digit at a time, each
/// time's bits and place in one 64-bit number, when no time is NaN (which no order by `<`
/// can place) and they fit there; else by the stable sort itself.
std::vector<std::size_t> timeOrder(std::span<const Date> times);

/// The items in time order (stable), by `timeOrder` of their `at`, each moved once and in
/// place rather than at every step of a sort: a review's pulses run to hundreds of thousands.
template <class Item>
std::vector<Item> byTime(std::vector<Item> items) {
  // The times are sorted apart from their items, so that the sort reads them in a row.
  std::vector<Date> times(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) times[k] = items[k].at;
  // order[k] is the place of the item that belongs at k.
  std::vector<std::size_t> order = timeOrder(times);
  times = {};
  moveIntoPlaces(std::span<Item>(items), std::span<std::size_t>(order));
  return items;
}

/// The outcome mix of Solana trades, shared by the sample and the synthetic traders.
inline constexpr Sample::MixRow kSolanaMix[] = {{Sample::Kind::win, 0.33},     {Sample::Kind::runner, 0.08},
                                                {Sample::Kind::loss, 0.28},    {Sample::Kind::bigLoss, 0.13},
                                                {Sample::Kind::roundTrip, 0.10}, {Sample::Kind::rug, 0.05},
                                                {Sample::Kind::flip, 0.03}};

/// The made-up trader's adopted rule: a 15 % price stop on Solana, named "Price stop",
/// with the given advice, adopted at `adoptedAt` cut to the whole second.
AdoptedRule priceStopRule(Advice advice, Date adoptedAt);

}  // namespace qx::sample_draws
