// The advisors' capability made alone: over a ground of its own, the reviewed wallets and the
// notes, and a source that counts what a question has the other capabilities work out.
#include <gtest/gtest.h>

#include <vector>

#include "App/CapabilityGround.h"
#include "Coaching/Coaching.h"
#include "Coaching/LocalModelServer.h"
#include "Foundation/Wallet.h"
#include "Model/Advisors.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Async.h"
#include "Records/LedgerPolicy.h"
#include "Trades/TripNotes.h"

namespace qx::app {
namespace {
namespace advisors_alone_tests {

class CountingSource final : public AdvisorSource {
 public:
  LedgerPolicy advisePolicy() const override {
    ++reads;
    return {};
  }
  LocalModelServer adviseServer() const override {
    ++reads;
    return {};
  }
  mutable int reads = 0;
};

constexpr Date kAt = 1'780'000'000;

TEST(AdvisorsModelAlone, MadeFromTheGroundsSetupAndAsksNothingWithoutAReviewOrATool) {
  CapabilityGround ground(kAt);
  CountingSource source;
  const Observed<std::vector<Wallet>> reviewed;
  const Observed<TripNotes> notes;
  AdvisorsModel advisors(ground, ground.problems, ground.setup(), reviewed, notes, source);
  ASSERT_NE(advisors.advisors, nullptr);
  EXPECT_EQ(advisors.advisors->folder(), ground.setup().feedbackFolder);

  // Without a review an advisor has nothing to judge: done at once, nothing read of the others.
  bool done = false;
  advisors.ask(Advisor::rules, [&] { done = true; });
  EXPECT_TRUE(done);
  // Without the search for tools the local model is not probed either.
  done = false;
  advisors.probeLocalModel([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(source.reads, 0);
  EXPECT_TRUE(advisors.advisors->asking->empty());
}

}  // namespace advisors_alone_tests
}  // namespace
}  // namespace qx::app
