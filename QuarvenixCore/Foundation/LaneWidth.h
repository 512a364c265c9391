#pragma once

namespace qx {

/// How many numbers a kernel with lane arithmetic works on at once: the widest this
/// processor has (eight 64-bit lanes, else four, else one), or at most four or one. Every
/// width gives the same bits; the narrower ones are there to be tested and compared on a
/// processor that has the wider ones.
enum class LaneWidth { widest, four, one };

/// The width `width` stands for on this processor: 8, 4 or 1.
inline int lanesOf(LaneWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool eight = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  static const bool four = __builtin_cpu_supports("avx2");
#else
  constexpr bool eight = false;
  constexpr bool four = false;
#endif
  switch (width) {
    case LaneWidth::widest:
      return eight ? 8 : four ? 4 : 1;
    case LaneWidth::four:
      return four ? 4 : 1;
    case LaneWidth::one:
      break;
  }
  return 1;
}

}  // namespace qx
