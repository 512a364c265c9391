// The week made alone: over a ground of its own, an undo history that keeps the reverts it is
// handed and a source that stands in for the rules, the notes, the plans and the looks.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "Model/Undoable.h"
#include "Model/Week/WeekModel.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/Look.h"
#include "Records/TradePlan.h"
#include "RuleBooks/NextRule.h"
#include "Sample/Sample.h"
#include "Trades/TripNotes.h"

namespace qx::app {
namespace {
namespace week_alone_tests {

class KeptUndo final : public Undoable {
 public:
  void undoable(const std::string& name, std::function<void()> revert) override {
    names.push_back(name);
    reverts.push_back(std::move(revert));
  }
  std::vector<std::string> names;
  std::vector<std::function<void()>> reverts;
};

class QuietSource final : public WeekSource {
 public:
  const std::vector<AdoptedRule>& weekAdopted() const override { return adopted; }
  std::optional<NextRule> weekNextRule() const override { return std::nullopt; }
  const ShadowReport* weekShadows() const override { return nullptr; }
  const TripNotes& weekNotes() const override { return notes; }
  const std::vector<TradePlan>& weekPlans() const override { return plans; }
  bool weekKeepsLooks() const override { return false; }
  const std::vector<Look>& weekLooks() const override { return looks; }
  void weekAnnounce(const std::vector<Alert>& batch) override { announced += static_cast<int>(batch.size()); }
  std::vector<AdoptedRule> adopted;
  TripNotes notes;
  std::vector<TradePlan> plans;
  std::vector<Look> looks;
  int announced = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(WeekModelAlone, ClosingTheWeekSavesBothMarksAsOneStepWhoseRevertPutsTheOldPairBack) {
  CapabilityGround ground(kAt);
  ground.store().setWeekReviewed(kAt - 7 * 86'400);
  KeptUndo undo;
  QuietSource source;
  WeekModel week(ground.store(), ground.wallets, ground.review, ground.book, ground.clock, ground.setup(), undo, source);
  EXPECT_EQ(*week.weekReviewed, kAt - 7 * 86'400);
  EXPECT_FALSE(week.weekClosed->has_value());

  week.closeWeek(std::nullopt, kAt);
  EXPECT_FALSE(ground.store().weekReviewed().has_value());
  EXPECT_EQ(ground.store().weekClosed(), kAt);
  ASSERT_EQ(undo.names, std::vector<std::string>{"Week closed"});
  undo.reverts.front()();
  EXPECT_EQ(ground.store().weekReviewed(), kAt - 7 * 86'400);
  EXPECT_FALSE(ground.store().weekClosed().has_value());
  EXPECT_EQ(undo.names.size(), 2U) << "the revert is itself one step, the redo";

  // Without a review there is no week to offer, no sheet to open and nothing to post.
  EXPECT_FALSE(week.weekNote().has_value());
  week.openWeekReview();
  EXPECT_FALSE(week.reviewingWeek->has_value());
  week.postWeek();
  EXPECT_EQ(source.announced, 0);
  EXPECT_FALSE(ground.store().weekPosted().has_value());
  EXPECT_FALSE(week.thisYear().has_value());
}

}  // namespace week_alone_tests
}  // namespace
}  // namespace qx::app
