/*
 * Checks how tags are laid out on nine numbered keys and how a selection moves through a list of
 * rows. In a key list the position is the key and an empty text is a free key. TagKeys::arrange
 * settles a saved list against the tags in use, shown turns it into what each key displays, and
 * move reassigns one key. The RowStep suites share kRows and cover stepping, ranges and the row to
 * select after a removal.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/RowStep.h"
#include "Foundation/TagKeys.h"

namespace qx {
namespace {

using Keys = std::vector<std::string>;

// Fills up with empty texts, which stand for free keys, so that short literals can be compared
// with full results.
Keys padded(Keys keys) {
  keys.resize(TagKeys::count);
  return keys;
}

TEST(TagKeysArrange, Table) {
  struct Case {
    const char* what;
    // nullopt stands for no saved list: the keys then follow the order of the tags in use.
    std::optional<Keys> saved;
    Keys inUse;
    Keys expected;
  };
  const Keys twelve = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  const Keys nineUsed = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  // An unused tag loses its key only when no free one is left. With all nine taken and "i" unused,
  // "new" gets the ninth key; with "old" alone on the first, "new" takes the second and "old"
  // stays.
  const std::vector<Case> cases = {
      {"no saved list, 12 in use", std::nullopt, twelve, Keys(twelve.begin(), twelve.begin() + 9)},
      {"no saved list, 2 in use", std::nullopt, {"fomo", "late"}, padded({"fomo", "late"})},
      {"renamed in case keeps its key", padded({"FOMO", "", "late"}), {"late", "fomo"}, padded({"fomo", "", "late"})},
      {"a new tag takes the first free key", padded({"", "late"}), {"late", "new"}, padded({"new", "late"})},
      {"saved list longer than 9 is cut", twelve, {}, Keys(twelve.begin(), twelve.begin() + 9)},
      {"saved list shorter than 9 is padded", Keys{"x"}, {}, padded({"x"})},
      {"a tenth used tag gets no key", nineUsed, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, nineUsed},
      {"an unused tag's key is recycled", nineUsed, {"a", "b", "c", "d", "e", "f", "g", "h", "new"},
       {"a", "b", "c", "d", "e", "f", "g", "h", "new"}},
      {"unused tags stay while keys are free", padded({"old"}), {"new"}, padded({"old", "new"})},
  };
  for (const auto& c : cases) EXPECT_EQ(TagKeys::arrange(c.saved, c.inUse), c.expected) << c.what;
}

TEST(TagKeysArrange, CaseFoldingIsUnicode) {
  // The accented letter lies outside ASCII, so folding only A to Z would miss the match and treat
  // the two spellings as separate tags.
  EXPECT_EQ(TagKeys::arrange(padded({"\u00c9LAN"}), {"\u00e9lan"}), padded({"\u00e9lan"}));
}

TEST(TagKeysShown, InUseSpellingOrNone) {
  auto shown = TagKeys::shown(padded({"FOMO", "", "gone"}), {"fomo", "late"});
  // Must hold before the entries are read by index.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[0], "fomo");
  EXPECT_EQ(shown[1], std::nullopt);
  EXPECT_EQ(shown[2], std::nullopt);
  // The empty text is shown only if it is itself a tag in use.
  EXPECT_EQ(TagKeys::shown(padded({"a"}), {"a", ""})[1], "");
}

TEST(TagKeysMove, SwapsDropsOrRefuses) {
  const Keys keys = padded({"a", "fomo", "c", "d", "e"});
  // Keys count from 1. "fomo" sits on key 2 and matches in any case, so "e" from key 5 takes its
  // place, and the spelling passed in is the one stored.
  Keys swapped = TagKeys::move("FOMO", 5, keys);
  EXPECT_EQ(swapped, padded({"a", "e", "c", "d", "FOMO"}));
  // A tag without a key has nothing to swap, so "e" is dropped.
  EXPECT_EQ(TagKeys::move("new", 5, keys), padded({"a", "fomo", "c", "d", "new"}));
  EXPECT_EQ(TagKeys::move("fomo", 2, keys), keys);
  EXPECT_EQ(TagKeys::move("new", 0, keys), keys);
  EXPECT_EQ(TagKeys::move("new", 10, keys), keys);
  // Key 1 is in range, but a list that doesn't have nine entries comes back unchanged.
  EXPECT_EQ(TagKeys::move("new", 1, Keys{"a"}), Keys{"a"});
}

const std::vector<std::string> kRows = {"a", "b", "c", "d", "e"};
using Row = std::optional<std::string>;

TEST(RowStepFrom, Table) {
  struct Case {
    Row current;
    int step;
    Row expected;
  };
  // Without a current row, or with one not in the list, a positive step starts at the first row
  // and zero or less at the last. Otherwise the index is clamped: "b" is 1, so 2 leads to "d" and
  // 100 stops at "e".
  const std::vector<Case> cases = {
      {std::nullopt, 1, "a"},  {std::nullopt, -1, "e"}, {std::nullopt, 0, "e"}, {"zz", 1, "a"},
      {"zz", -1, "e"},         {"e", 1, "e"},           {"a", -1, "a"},         {"b", 2, "d"},
      {"d", -10, "a"},         {"b", 100, "e"},         {"c", 0, "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowStep::from(c.current, c.step, kRows), c.expected) << c.current.value_or("none") << " " << c.step;
  }
  // An empty list has no row to land on.
  EXPECT_EQ(RowStep::from<std::string>("a", 1, {}), std::nullopt);
}

TEST(RowStepRange, Table) {
  using Rows = std::vector<std::string>;
  // The result follows the list's order, whichever end comes first.
  EXPECT_EQ(RowStep::range<std::string>("d", "b", kRows), (Rows{"b", "c", "d"}));
  EXPECT_EQ(RowStep::range<std::string>("b", "d", kRows), (Rows{"b", "c", "d"}));
  EXPECT_EQ(RowStep::range<std::string>("c", "c", kRows), (Rows{"c"}));
  // A missing anchor leaves just the target row, while a missing target gives an empty range.
  EXPECT_EQ(RowStep::range<std::string>(std::nullopt, "c", kRows), (Rows{"c"}));
  EXPECT_EQ(RowStep::range<std::string>("zz", "c", kRows), (Rows{"c"}));
  EXPECT_EQ(RowStep::range<std::string>("a", "zz", kRows), Rows{});
  // First occurrences count when a row repeats.
  EXPECT_EQ(RowStep::range<std::string>("x", "y", {"x", "y", "x"}), (Rows{"x", "y"}));
}

TEST(RowStepAfter, Table) {
  using Set = std::unordered_set<std::string>;
  struct Case {
    Set removed;
    Row expected;
  };
  // The search starts below the last removed row and turns upward only if nothing survives there:
  // for "c" and "e" nothing follows "e", so it goes up to "d". A set that removes none of the rows
  // gives no row.
  const std::vector<Case> cases = {
      {{"b"}, "c"},
      {{"b", "c"}, "d"},
      {{"a", "c"}, "d"},          // after the last removed row
      {{"d", "e"}, "c"},          // the last rows went: the nearest survivor above
      {{"c", "e"}, "d"},
      {{"a", "b", "c", "d", "e"}, std::nullopt},
      {{"zz"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RowStep::after(c.removed, kRows), c.expected);
}

}  // namespace
}  // namespace qx
