#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/KeyedSort.h"
#include "Foundation/SplitMix64.h"

namespace qx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Item {
  double close = 0;
  double open = 0;
};

// The items listed in reverse order of where they lie, so that the order they come in is
// not the order of their addresses.
std::vector<const Item*> listed(const std::vector<Item>& items) {
  std::vector<const Item*> list;
  for (std::size_t i = items.size(); i-- > 0;) list.push_back(&items[i]);
  return list;
}

TEST(KeyedSort, OrdersAsAStableSortWithThePointerComparatorDoes) {
  struct Case {
    const char* what;
    std::vector<Item> items;
  };
  // Written in the order they lie; `listed` hands them over back to front.
  std::vector<Case> cases = {
      {"none", {}},
      {"one", {{5, 1}}},
      {"in order as listed", {{9, 0}, {7, 0}, {5, 0}, {3, 0}, {1, 0}}},
      {"in order with ties", {{9, 4}, {9, 3}, {7, 2}, {7, 1}, {7, 0}, {1, 0}}},
      {"reversed", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
      {"equal closes, opens decide the second order",
       {{3, 1}, {3, 2}, {1, 9}, {3, 1}, {1, 8}, {3, 0}, {2, 5}, {3, 2}}},
      {"all equal", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}},
      // Listed as {3, NaN, 0, NaN}: no close before the one ahead of it, yet the sort puts
      // 0 first, so a list that only looks in order is sorted all the same.
      {"closes that are not numbers between others that look in order", {{kNaN, 0}, {0, 0}, {kNaN, 0}, {3, 0}}},
      {"closes that are not numbers among others",
       {{3, 0}, {kNaN, 1}, {1, 0}, {kNaN, 0}, {2, 2}, {0, 0}, {kNaN, 2}, {2, 1}, {5, 0}, {4, 0}}},
      {"opens that are not numbers under equal closes", {{1, kNaN}, {1, 0}, {1, 2}, {0, kNaN}, {1, 1}}},
  };
  // Lists long enough to be sorted byte by byte: few distinct closes so that most tie, closes
  // nearly in order, closes as times are with their fractions, and numbers of every sign
  // with 0 and -0 (equal, so kept in list order) and the infinities.
  SplitMix64 random(11);
  const std::vector<double> signed_ = {-0.0, 0.0, -1.5, 1.5, -1e300, 1e-300, -1e-300,
                                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 7};
  const auto longCase = [&random](const char* what, const auto& closeAt) {
    Case c{what, {}};
    for (std::size_t i = 0; i < sortkeys::kCountedFrom + 600; ++i) c.items.push_back({closeAt(i), static_cast<double>(random.next() % 4)});
    return c;
  };
  cases.push_back(longCase("many, few distinct closes", [&](std::size_t) { return static_cast<double>(random.next() % 12); }));
  cases.push_back(longCase("many, nearly in order",
                           [&](std::size_t i) { return static_cast<double>(5000 - i) + static_cast<double>(random.next() % 3); }));
  cases.push_back(longCase("many times of day", [&](std::size_t) {
    return 1.7e9 + static_cast<double>(random.next() % 86400) + static_cast<double>(random.next() % 4) / 4;
  }));
  cases.push_back(longCase("many of every sign", [&](std::size_t) { return signed_[random.next() % signed_.size()]; }));
  cases.push_back(longCase("many in order of opening, closes in any order",
                           [&](std::size_t) { return static_cast<double>(random.next() % 40); }));
  for (std::size_t i = 0; i < cases.back().items.size(); ++i)
    cases.back().items[i].open = static_cast<double>((cases.back().items.size() - i) / 3);  // listed rising
  cases.push_back(longCase("many, some not numbers", [&](std::size_t) {
    return random.next() % 50 == 0 ? kNaN : static_cast<double>(random.next() % 30);
  }));
  for (Item& item : cases.back().items) item.open = random.next() % 7 == 0 ? -0.0 : item.open;

  for (const Case& c : cases) {
    {
      std::vector<const Item*> expected = listed(c.items);
      std::stable_sort(expected.begin(), expected.end(), [](const Item* a, const Item* b) { return a->close < b->close; });
      std::vector<const Item*> sorted = listed(c.items);
      stableSortByKey(sorted, [](const Item& item) { return item.close; });
      EXPECT_EQ(sorted, expected) << c.what << ", by close";

      // The keys given back are those of the sorted items, bit for bit (-0 and all).
      std::vector<double> keys = {1, 2, 3};
      std::vector<const Item*> withKeys = listed(c.items);
      stableSortByKey(withKeys, [](const Item& item) { return item.close; }, &keys);
      EXPECT_EQ(withKeys, expected) << c.what << ", by close, with keys";
      std::vector<std::uint64_t> keyBits, expectedBits;
      for (const double key : keys) keyBits.push_back(std::bit_cast<std::uint64_t>(key));
      for (const Item* item : expected) expectedBits.push_back(std::bit_cast<std::uint64_t>(item->close));
      EXPECT_EQ(keyBits, expectedBits) << c.what << ", the keys given back";
    }
    {
      std::vector<const Item*> expected = listed(c.items);
      std::stable_sort(expected.begin(), expected.end(), [](const Item* a, const Item* b) {
        if (a->close != b->close) return a->close < b->close;
        return a->open < b->open;
      });
      std::vector<const Item*> sorted = listed(c.items);
      stableSortByKey(sorted, [](const Item& item) { return std::array<double, 2>{item.close, item.open}; });
      EXPECT_EQ(sorted, expected) << c.what << ", by close then open";
    }
  }
}

}  // namespace
}  // namespace qx
