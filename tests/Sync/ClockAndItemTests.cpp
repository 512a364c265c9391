// Clock stamps: the next local stamp and the stamp after a remote one, their order, and the
// JSON of stamps and items (absent, null and empty values kept apart).

#include "Sync/HLC.h"
#include "Sync/SyncItem.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace qx {

// Readable stamps in failure messages.
void PrintTo(const HLC& stamp, std::ostream* out) { *out << "(" << stamp.wall << ", " << stamp.counter << ", " << stamp.node << ")"; }

namespace {
namespace clock_tests {

using Json = nlohmann::json;
// A counter at this value can't go up by one, so the stamp after it moves to the next millisecond
// with counter 0.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The default node is the one the tests pass to next and receive, so an expected stamp can leave
// it out.
HLC at(std::int64_t wall, std::int32_t counter, std::string node = "mac") { return HLC{wall, counter, std::move(node)}; }

TEST(HLC, NextStamps) {
  struct Case {
    std::optional<HLC> previous;
    Date now;
    HLC want;
  };
  // The time in milliseconds, cut toward zero, wins with counter 0 if it is past the previous
  // wall. Otherwise the previous wall stays and its counter goes up by one. In the second row 0.9
  // s is 900 ms, below 1000, so (1000, 5) becomes (1000, 6), and the phone's node gives way to the
  // one passed in.
  const std::vector<Case> cases{
      {std::nullopt, 1'700'000'000.5, at(1'700'000'000'500, 0)},
      {at(1000, 5, "phone"), 0.9, at(1000, 6)},  // the clock went back: the counter goes on
      {at(1000, 5), 1.0, at(1000, 6)},           // the same millisecond
      {at(1000, 5), 1.0015, at(1001, 0)},
      {at(1000, 5), 1.001, at(1000, 6)},  // 1.001 s is 1000.99… ms, cut to 1000
      {at(1000, kMax), 0.9, at(1001, 0)},  // the counter used up
      {std::nullopt, -0.0015, at(-1, 0)},  // cut toward zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(HLC::next(c.previous, c.now, "mac"), c.want);
  }
}

TEST(HLC, ReceiveStamps) {
  struct Case {
    HLC remote;
    std::optional<HLC> local;
    Date now;
    HLC want;
  };
  const HLC remote = at(2000, 7, "phone");
  // The largest of the remote wall, the local wall and the time becomes the new wall. If the time
  // alone is largest, the counter is 0; otherwise it is one more than the highest counter among
  // the stamps that hold that wall. With remote (2000, 7), local (2000, 9) and 1800 ms the result
  // is (2000, 10); with local (2500, 3) the remote counter plays no part and the result is (2500,
  // 4).
  const std::vector<Case> cases{
      {remote, at(1500, 3), 1.8, at(2000, 8)},
      {remote, at(2000, 9), 1.8, at(2000, 10)},
      {remote, at(2000, 6), 1.8, at(2000, 8)},
      {remote, at(2500, 3), 1.8, at(2500, 4)},
      {remote, at(1500, 3), 3.0, at(3000, 0)},
      {remote, at(2500, 3), 3.0, at(3000, 0)},
      {remote, std::nullopt, 1.0, at(2000, 8)},
      {at(-50, 4, "phone"), std::nullopt, -0.1, at(0, 0)},  // never below 0 without a local stamp
      {at(2000, kMax, "phone"), at(1000, 0), 1.0, at(2001, 0)},
      {at(2000, 1, "phone"), at(2000, kMax), 1.0, at(2001, 0)},
      {at(900, 1, "phone"), at(2000, kMax), 1.0, at(2001, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remote.wall << "/" << c.remote.counter << " at " << c.now);
    const HLC got = HLC::receive(c.remote, c.local, c.now, "mac");
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got.node, "mac") << "always the node passed in";
  }
}

TEST(HLC, TimesWithoutAStampAreRefused) {
  EXPECT_THROW(HLC::next(std::nullopt, std::numeric_limits<double>::quiet_NaN(), "mac"), ClockError);
  EXPECT_THROW(HLC::next(std::nullopt, std::numeric_limits<double>::infinity(), "mac"), ClockError);
  // 1e17 seconds is 1e20 milliseconds, more than a 64-bit wall can hold (about 9.2e18).
  EXPECT_THROW(HLC::next(std::nullopt, 1e17, "mac"), ClockError);
  // Wall and counter are both at their maximum, so neither can move on and there is no later stamp
  // to give.
  const HLC last = at(std::numeric_limits<std::int64_t>::max(), kMax);
  EXPECT_THROW(HLC::next(last, 0, "mac"), ClockError);
  EXPECT_THROW(HLC::receive(last, std::nullopt, 0, "mac"), ClockError);
}

TEST(HLC, OrderAndEquality) {
  // Stamps compare by wall, then counter, then node. So a60 comes after z59 although its counter
  // and node are lower, and a52 comes after z51 although its node is lower.
  const HLC a51 = at(5, 1, "A"), b51 = at(5, 1, "B"), a52 = at(5, 2, "A"), z51 = at(5, 1, "Z"), a60 = at(6, 0, "A"),
            z59 = at(5, 9, "Z");
  EXPECT_LT(a51, b51);
  EXPECT_GT(a52, z51);
  EXPECT_GT(a60, z59);
  EXPECT_LE(a51, a51);
  EXPECT_GE(a51, a51);
  // Equal stamps must not be less than each other either way, as sorting and ordered containers
  // require.
  EXPECT_FALSE(a51 < at(5, 1, "A"));
  EXPECT_FALSE(at(5, 1, "A") < a51);
  EXPECT_EQ(a51, at(5, 1, "A"));
  EXPECT_NE(a51, b51);
  EXPECT_LT(at(5, 1, "B"), at(5, 1, "a")) << "byte order: upper case first";
  // The hash has to agree with equality, or the second, equal stamp would be kept as a third
  // element.
  std::unordered_set<HLC> set{a51, at(5, 1, "A"), b51};
  EXPECT_EQ(set.size(), 2u);
}

TEST(HLC, JSON) {
  const HLC stamp = at(1'700'000'000'500, 3, "A1");
  EXPECT_EQ(Json(stamp), Json::parse(R"({"wall":1700000000500,"counter":3,"node":"A1"})"));
  // Key order doesn't matter and unknown keys are ignored.
  EXPECT_EQ(Json::parse(R"({"counter":3,"node":"A1","wall":1700000000500,"extra":1})").get<HLC>(), stamp);
  // A missing wall, a counter one past either end of 32 bits, a wall past 64 signed bits, a
  // fractional wall, wrong types and an array are refused, not wrapped or rounded.
  for (const char* bad : {R"({"counter":3,"node":"A"})", R"({"wall":1,"counter":2147483648,"node":"A"})",
                          R"({"wall":1,"counter":-2147483649,"node":"A"})", R"({"wall":18446744073709551615,"counter":0,"node":"A"})",
                          R"({"wall":1.5,"counter":0,"node":"A"})", R"({"wall":1,"counter":"0","node":"A"})",
                          R"({"wall":1,"counter":0,"node":5})", R"([1,0,"A"])"}) {
    SCOPED_TRACE(bad);
    EXPECT_ANY_THROW((void)Json::parse(bad).get<HLC>());
  }
  // The lowest counter, a negative wall and an empty node are still valid.
  EXPECT_EQ(Json::parse(R"({"wall":-5,"counter":-2147483648,"node":""})").get<HLC>(),
            at(-5, std::numeric_limits<std::int32_t>::min(), ""));
}

TEST(SyncItem, AbsentNullAndEmptyValues) {
  const HLC stamp = at(10, 0);
  const SyncItem deleted{"stop/today", std::nullopt, stamp};
  const SyncItem empty{"stop/today", SyncItem::Bytes{}, stamp};
  // The length is given because the bytes start with a zero, where a plain C string would end.
  // Bytes 00 ff 7b are AP97 in base64.
  const SyncItem bytes{"stop/today", SyncItem::Bytes("\x00\xff{", 3), stamp};

  const Json deletedJSON = deleted;
  EXPECT_FALSE(deletedJSON.contains("value"));
  EXPECT_EQ(deletedJSON.get<SyncItem>(), deleted);
  // A null value reads as a deletion, just like an absent one.
  EXPECT_EQ(Json::parse(R"({"key":"stop/today","value":null,"stamp":{"wall":10,"counter":0,"node":"mac"}})").get<SyncItem>(),
            deleted);
  EXPECT_EQ(Json(empty)["value"], "");
  EXPECT_EQ(Json(empty).get<SyncItem>(), empty);
  EXPECT_NE(empty, deleted);
  EXPECT_NE(std::hash<SyncItem>{}(empty), std::hash<SyncItem>{}(deleted));
  EXPECT_EQ(Json(bytes)["value"], "AP97");
  EXPECT_EQ(Json(bytes).get<SyncItem>(), bytes);

  // Base64 without its padding, base64 with a space, a number as value, a missing key and a
  // missing stamp.
  for (const char* bad : {R"({"key":"a","value":"AP9","stamp":{"wall":1,"counter":0,"node":"m"}})",
                          R"({"key":"a","value":"A P97","stamp":{"wall":1,"counter":0,"node":"m"}})",
                          R"({"key":"a","value":5,"stamp":{"wall":1,"counter":0,"node":"m"}})",
                          R"({"value":"","stamp":{"wall":1,"counter":0,"node":"m"}})", R"({"key":"a","value":""})"}) {
    SCOPED_TRACE(bad);
    EXPECT_ANY_THROW((void)Json::parse(bad).get<SyncItem>());
  }
}

}  // namespace clock_tests
}  // namespace
}  // namespace qx
