#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Records/Room.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class RoomExitCheck : public ::testing::Test {
 protected:
  /// `count` closed trades a day apart, each held `kHold` for `result` on a cost of `cost`,
  /// with a price path of (seconds after the opening, return) and a room whose members had
  /// sold the given shares at the given seconds after the opening.
  void add(int count, double result, const std::vector<std::pair<double, double>>& path,
           const std::vector<std::pair<double, double>>& sold, double cost = 100) {
    for (int i = 0; i < count; ++i) {
      const Date open = kMonday + static_cast<double>(trips_.size()) * kDay;
      RoundTrip trip = closedTrip("0x" + std::to_string(trips_.size()), open, kHold, result, cost);
      trip.path = pathOf(open, path);
      Room room;
      room.members = 5;
      room.bought = 1000;
      for (const auto& [offset, share] : sold) room.left.push_back({open + offset, share});
      trip.room = room;
      trips_.push_back(std::move(trip));
    }
  }
  std::vector<Insight> check() const { return Checks::roomExit(contextOf(trips_)); }

  static constexpr double kHold = 4000;
  LocaleScope english_;
  std::vector<RoundTrip> trips_;
};

// The room sold 40 % at +20 %, 60 % at +10 % and 80 % at −5 %; the trader held to −10 %.
const std::vector<std::pair<double, double>> kFading = {{0, 0}, {1000, 0.2}, {2000, 0.1}, {3000, -0.05}, {4000, -0.1}};
const std::vector<std::pair<double, double>> kRoomSells = {{1000, 0.4}, {2000, 0.6}, {3000, 0.8}};

TEST_F(RoomExitCheck, ProposesTheShareThatSavesMost) {
  add(12, -10, kFading, kRoomSells);
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  const Insight& insight = found[0];
  EXPECT_EQ(insight.id, "room");
  EXPECT_EQ(insight.kind, Insight::Kind::leak);
  EXPECT_EQ(insight.network, std::nullopt);
  EXPECT_EQ(insight.title, "You hold after wallets that entered with you sell");
  // Selling when 40 % had sold gives +$20 on each of the 12 trades instead of −$10.
  EXPECT_EQ(insight.detail,
            "In 12 trades, wallets that entered around your buy sold 40% of their tokens before you exited. Your "
            "result on these trades: −$120. Exiting when they did: $240.");
  ASSERT_TRUE(insight.impactUSD);
  EXPECT_NEAR(*insight.impactUSD, -360, 1e-9);
  ASSERT_TRUE(insight.advice);
  EXPECT_EQ(insight.advice->rule, "Room: sell when wallets that bought near your entry have sold 40% of their tokens.");
  EXPECT_EQ(insight.advice->why, "Across 12 trades, selling at that point gives $240. Your actual result was −$120.");
  EXPECT_EQ(insight.advice->measure, "No position open after the room sold 40% of its tokens.");
  EXPECT_EQ(insight.spec, RuleSpec{RuleSpec::RoomLeft{0.4}});
  ASSERT_TRUE(insight.replay);
  EXPECT_EQ(insight.replay->effects.size(), 12u);

  // The registry runs it under its key with the other trade checks.
  const auto all = Checks::run(trips_, Analyst::stats(ledgerOf(trips_), std::nullopt), Calendar::utc(), kMonday + 400 * kDay);
  EXPECT_EQ(std::count(all.begin(), all.end(), insight), 1);
}

TEST_F(RoomExitCheck, NeedsTwelveCountedTradesWithRoomsAndPaths) {
  add(11, -10, kFading, kRoomSells);
  // Open trips with rooms and paths, and a closed trade without a path, do not count.
  RoundTrip open = trips_.front();
  open.asset.address = "0xopen";
  open.closedAt.reset();
  trips_.push_back(open);
  RoundTrip noPath = trips_.front();
  noPath.asset.address = "0xnopath";
  noPath.path.reset();
  trips_.push_back(noPath);
  EXPECT_TRUE(check().empty());

  add(1, -10, kFading, kRoomSells);
  EXPECT_EQ(check().size(), 1u);
}

TEST_F(RoomExitCheck, EqualSavingsKeepTheLowerShare) {
  // Half the room sold at once at +20 %: 0.4 and 0.5 both exit there, and 0.4 stays.
  add(12, -10, kFading, {{1000, 0.5}, {3000, 0.8}});
  const auto found = check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::RoomLeft{0.4}});
}

TEST_F(RoomExitCheck, AShareNeedsFiveBrokenTradesAndHalfACent) {
  struct Case {
    const char* name;
    int broken;      // trades whose room crossed before the close
    double gain;     // the return of the first of them at the crossing; the others break even
    bool reported;
  };
  const Case cases[] = {
      {"half a cent exactly", 5, 0.005, true},
      {"just below half a cent", 5, 0.0049, false},
      {"four broken trades", 4, 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trips_.clear();
    // Bought for $1 and closed flat; the one that would have gained sold at 0 otherwise.
    add(1, 0, {{0, 0}, {1000, c.gain}, {kHold, 0}}, {{1000, 0.9}}, 1);
    add(c.broken - 1, 0, {{0, 0}, {1000, 0}, {kHold, 0}}, {{1000, 0.9}}, 1);
    add(12 - c.broken, 0, kFading, {});  // rooms that never sold
    const auto found = check();
    EXPECT_EQ(found.size(), c.reported ? 1u : 0u);
    if (c.reported && !found.empty()) {
      EXPECT_EQ(found[0].spec, RuleSpec{RuleSpec::RoomLeft{0.4}});
      EXPECT_EQ(found[0].impactUSD, -0.005);
    }
  }
}

}  // namespace
}  // namespace qx
