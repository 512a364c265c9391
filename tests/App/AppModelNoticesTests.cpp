// The notifications the model posts of its own: the end of a trading session, once, with its
// card in the floating panel.
#include <gtest/gtest.h>

#include <QLabel>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Standings/TripFixtures.h"

namespace qx::app {
namespace {
namespace model_notices_tests {

// The Notifier is shared by the whole process, so it is emptied before and after each test;
// otherwise a notice from one test would be counted in the next.
class NoticesHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    // The notice prints an amount, and "$15.00" holds only under a fixed locale.
    Fmt::setCurrentLocale("en_US");
    Notifier::shared().clear();
  }
  void TearDown() override {
    Notifier::shared().clear();
    ModelHarness::TearDown();
  }

  /// The trader's model with a review of two trades that ended at `end()`.
  AppModel& buildWithSession() {
    storeWallets({wallet(kAddress)});
    AppModel& m = build();
    Review review = complete();
    // The results 20 and -5 add up to the $15.00 in the notice. The later trade has 600 seconds
    // from end() - 600, which reaches end(), the time the session is marked with.
    review.trips = {qx::test::closedTrip(end() - 1'800, 20, 600, "0xaaa"), qx::test::closedTrip(end() - 600, -5, 600, "0xbbb")};
    m.review = std::make_shared<const Review>(review);
    // Stands in for the real card: it notes which session was shown and keeps the close callback,
    // so that a test can close the panel as the card would.
    m.autopsyCard = [this](const Autopsy& autopsy, std::function<void()> close) -> std::unique_ptr<QWidget> {
      cards.push_back(autopsy);
      closeCard = std::move(close);
      return std::make_unique<QLabel>(QStringLiteral("card"));
    };
    return m;
  }
  static Date end() { return kNow - 8'000; }
  std::vector<Alert> autopsyAlerts() const {
    std::vector<Alert> out;
    for (const auto& posted : Notifier::shared().posted())
      if (posted.alert.kind == Alert::Kind::autopsy) out.push_back(posted.alert);
    return out;
  }

  std::vector<Autopsy> cards;
  std::function<void()> closeCard;
};

TEST_F(NoticesHarness, ASessionEndIsPostedOnceWithItsCard) {
  AppModel& m = buildWithSession();
  m.notify = true;
  // Assigning the clock runs the check at once, so no timer or wait is needed. The session counts
  // as over after 7,200 seconds without a trade, and this is one second short.
  m.clock = end() + 7'199;
  EXPECT_TRUE(autopsyAlerts().empty()) << "the gap has not passed";
  m.clock = end() + 7'200;
  const auto alerts = autopsyAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  // The id carries the session's end, so two sessions get different ids.
  EXPECT_EQ(alerts[0].id, "autopsy|" + std::to_string(static_cast<long long>(end())));
  EXPECT_EQ(alerts[0].title, "Your session ended");
  EXPECT_EQ(alerts[0].body, "2 trades, $15.00.");
  EXPECT_EQ(alerts[0].level, Alert::Level::active);
  // The end is saved as well; this mark is what keeps the next clock step from posting the session
  // again.
  EXPECT_EQ(SavedState(*defaults).autopsyPosted(), end());
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_NE(m.autopsyPanel->window(), nullptr);
  EXPECT_TRUE(m.autopsyPanel->closing()) << "the card closes by itself after a minute";

  m.clock = end() + 7'260;
  EXPECT_EQ(autopsyAlerts().size(), 1u) << "posted once";
  EXPECT_EQ(cards.size(), 1u);
  closeCard();
  EXPECT_EQ(m.autopsyPanel->window(), nullptr);
}

TEST_F(NoticesHarness, NothingIsMarkedWhileNotificationsAreOffOrTheSessionIsOld) {
  AppModel& m = buildWithSession();
  m.clock = end() + 7'300;
  EXPECT_TRUE(autopsyAlerts().empty());
  EXPECT_FALSE(SavedState(*defaults).autopsyPosted()) << "switching on within three hours still tells it";

  m.notify = true;
  // The late time comes first on purpose. Nothing is posted or marked at 10,800 seconds, so
  // setting the clock back by one second can still post the notice and show that the limit itself
  // is excluded.
  m.clock = end() + 10'800;
  EXPECT_TRUE(autopsyAlerts().empty()) << "three hours after the end is too late";
  m.clock = end() + 10'799;
  EXPECT_EQ(autopsyAlerts().size(), 1u);
}

}  // namespace model_notices_tests
}  // namespace
}  // namespace qx::app
