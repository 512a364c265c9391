#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Foundation/LaneWidth.h"
#include "Foundation/SplitMix64.h"

/// The generator's draws made eight at a time with the processor's eight-lane 64-bit
/// arithmetic where it has it (chosen when the program runs), one at a time otherwise. Each
/// kernel gives exactly the values the one-at-a-time calls named beside it give and leaves
/// the generator where they leave it; `wide` false always takes the one-at-a-time path.
namespace qx::wide_draws {

/// Whether this processor has the eight-lane arithmetic.
bool available();

/// `x % divisor` for many x and one divisor (at least 1), by a multiplication with the
/// divisor's reciprocal instead of a division: the quotient from the high half of x times
/// ⌊(2^64 − 1) / divisor⌋ is the true one or one less, so one subtraction at most corrects
/// the residue.
class Divisor {
 public:
  explicit Divisor(std::uint64_t divisor) : divisor_(divisor), reciprocal_(~std::uint64_t{0} / divisor) {}

  std::uint64_t residue(std::uint64_t x) const {
    __extension__ using Wide = unsigned __int128;
    const auto quotient = static_cast<std::uint64_t>(static_cast<Wide>(x) * reciprocal_ >> 64);
    const std::uint64_t rest = x - quotient * divisor_;
    return rest >= divisor_ ? rest - divisor_ : rest;
  }

 private:
  std::uint64_t divisor_;
  std::uint64_t reciprocal_;
};

/// For each chain j below `sums.size()`: `values[generator.index(size)]` summed over `count`
/// draws, from 0 and in the order drawn, by a generator started `j × stride` draws after
/// `first` (`advanced`); `values` not empty. The chains' sums are independent of one
/// another, so eight of them (or four, for fewer than 2^32 values, where the processor has
/// four lanes and not eight, or `width` asks for four) are added side by side, one chain to a
/// lane.
void sumsOfPicks(SplitMix64 first, std::uint64_t stride, std::span<const double> values, std::size_t count,
                 std::span<double> sums, LaneWidth width = LaneWidth::widest);

/// `values[generator.next() % size]` summed over `count` draws, from 0 and in the order drawn;
/// `values` not empty. With four lanes and not eight (or `width` asking for four) the draws
/// are mixed in the lanes and their residues taken one at a time, for 32 draws or more.
double sumOfResidues(SplitMix64& generator, std::span<const double> values, std::size_t count,
                     LaneWidth width = LaneWidth::widest);

/// out[i] = `generator.index(bound)`, for each i in turn; bound at least 1. Four at a time
/// for bounds below 2^32 where the processor has four lanes and not eight, or `width` asks
/// for four.
void indexes(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out,
             LaneWidth width = LaneWidth::widest);

/// out[i] = `generator.nextBelow(bound)`, for each i in turn; bound at least 1. Eight that
/// might draw again are drawn one at a time.
void below(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out, bool wide = true);

/// How many of the draws `nextBelow(bound)`, `nextBelow(bound − 1)`, … after `state` are
/// known to draw nothing again, eight at a time: a multiple of eight, ending before the
/// first eight that may redraw or where fewer than eight bounds of 2 or more are left. 0
/// without lane arithmetic (`width` at most one lane), and with four lanes for bounds of
/// 2^32 or more.
std::uint64_t clearTailDraws(std::uint64_t state, std::uint64_t bound, LaneWidth width = LaneWidth::widest);

}  // namespace qx::wide_draws
