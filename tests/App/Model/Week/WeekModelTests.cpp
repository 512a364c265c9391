// The week made alone: over a ground of its own, an undo history that keeps the reverts it is
// handed, the fields it reads of the others (the rules, the notes, the plans and the looks) and a
// source that stands in for the next rule and the alerts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Model/Async.h"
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

/// What the week reads of the others: nothing adopted, noted, planned or looked at.
struct Fields {
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::shared_ptr<const ShadowReport>> shadows;
  Observed<TripNotes> notes;
  Observed<std::vector<TradePlan>> plans;
  Observed<bool> keepLooks;
  Observed<std::vector<Look>> looks;
  WeekReads reads() { return {adopted, shadows, notes, plans, keepLooks, looks}; }
};

class QuietSource final : public WeekSource {
 public:
  std::optional<NextRule> weekNextRule() const override { return std::nullopt; }
  void weekAnnounce(const std::vector<Alert>& batch) override { announced += static_cast<int>(batch.size()); }
  int announced = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(WeekModelAlone, ClosingTheWeekSavesBothMarksAsOneStepWhoseRevertPutsTheOldPairBack) {
  CapabilityGround ground(kAt);
  ground.store().setWeekReviewed(kAt - 7 * 86'400);
  KeptUndo undo;
  Fields fields;
  QuietSource source;
  WeekModel week(ground.store(), ground.wallets, ground.review, ground.book, ground.clock, ground.setup(), undo,
                 fields.reads(), source);
  EXPECT_EQ(*week.weekReviewed, kAt - 7 * 86'400);
  EXPECT_FALSE(week.weekClosed->has_value());

  week.closeWeek(std::nullopt, kAt);
  EXPECT_FALSE(ground.store().weekReviewed().has_value());
  EXPECT_EQ(ground.store().weekClosed(), kAt);
  ASSERT_EQ(undo.names, std::vector<std::string>{"Week closed"});
  undo.run(0);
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
