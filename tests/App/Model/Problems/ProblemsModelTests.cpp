// The problem report's capability made alone: over a ground of its own and a stand-in for what
// the other capabilities tell it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/CapabilityGround.h"
#include "Foundation/Network.h"
#include "Foundation/ProblemReport.h"
#include "Foundation/Wallet.h"
#include "Model/Problems/ProblemsModel.h"
#include "Records/Review.h"
#include "Standings/TripFixtures.h"

namespace qx::app {
namespace {
namespace problems_alone_tests {

/// What the other capabilities would tell the report, as the test sets it.
class Reads final : public ReportSource {
 public:
  ReportReads reportReads() const override {
    ++asked;
    return said;
  }
  ReportReads said{};
  mutable int asked = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(ProblemsModelAlone, TheReportCountsTheGroundsWalletsAndTradesAndSaysWhatTheOthersTellItNow) {
  CapabilityGround ground(kAt);
  Reads reads;
  ProblemsModel problems(ground, ground.problems, reads);

  ground.wallets = std::vector<Wallet>{
      *Wallet::create("0x1111111111111111111111111111111111111111", "", {Network::ethereum(), Network::base()}),
      *Wallet::create("0x2222222222222222222222222222222222222222", "", {Network::base()}),
  };
  Review review;
  review.trips = {::qx::test::closedTrip(kAt - 900, 5), ::qx::test::closedTrip(kAt - 600, -2), ::qx::test::openTrip(kAt - 300)};
  ground.review = std::make_shared<const Review>(std::move(review));
  reads.said.followedRules = 3;
  reads.said.vaults = 1;
  using Count = ProblemReport::Count;
  EXPECT_EQ(problems.reportCounts(), (std::vector<Count>{{"wallets", 2},
                                                        {"networks", 2},
                                                        {"closed trades", 2},
                                                        {"open positions", 1},
                                                        {"followed rules", 3},
                                                        {"vaults", 1}}));

  // The switches are read at each report, not kept from an earlier one.
  const auto on = [&](const char* name) {
    for (const auto& setting : problems.reportSettings())
      if (setting.name == name) return setting.on;
    ADD_FAILURE() << "no setting " << name;
    return false;
  };
  reads.said.tray = true;
  reads.said.ownDuneKey = true;
  EXPECT_TRUE(on("tray"));
  EXPECT_TRUE(on("own Dune key"));
  EXPECT_FALSE(on("notifications"));
  reads.said.tray = false;
  EXPECT_FALSE(on("tray"));

  // The ground's problem log comes whole into the report.
  ground.problems.record("review", "The explorer did not answer.", kAt);
  const ProblemReport report = problems.problemReport();
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].message, "The explorer did not answer.");
  EXPECT_EQ(report.counts.size(), 6u);
}

}  // namespace problems_alone_tests
}  // namespace
}  // namespace qx::app
