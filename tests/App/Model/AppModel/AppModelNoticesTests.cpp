// The notifications the model posts of its own: the end of a trading session, once, with its
// card in the floating panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractButton>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/AppModelMaker.h"
#include "Model/FloatingPanel.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "PreTrade/Autopsy.h"
#include "Records/Alert.h"
#include "Shell/ShellNavigation.h"
#include "Standings/TripFixtures.h"
#include "Unwind/Unwind.h"

namespace qx::app {
namespace {
namespace model_notices_tests {

// Notifier::shared() is one object for the whole process, so the fixture empties it before and
// after each test. The tests drive the model by setting the clock or handing it events, then read
// back what was posted, what was saved in `defaults` and what the panel shows. `cards` counts the
// requests for a session card apart from the alerts, so either one appearing twice is noticed.
class NoticesHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    // The expected texts hold amounts such as $15.00 and +$12.00, so the number format must not
    // depend on the machine's locale.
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
    // The second trip opens 600 seconds before `end()` and lasts 600, so it closes exactly at
    // `end()`, and that close is the session's end. The results 20 and -5 add up to the $15.00 in
    // the alert's body.
    review.trips = {qx::test::closedTrip(end() - 1'800, 20, 600, "0xaaa"), qx::test::closedTrip(end() - 600, -5, 600, "0xbbb")};
    publishedOf(m).review = std::make_shared<const Review>(review);
    // The card as the application shows it, with its own close button.
    QObject::connect(&navigatorOf(m), &Navigator::autopsyRequested, [this, &m](const Autopsy& autopsy) {
      // Recorded before the panel opens, so a test can count requests even where it never looks at
      // the window.
      cards.push_back(autopsy);
      ShellNavigation::showAutopsy(m, autopsy);
    });
    return m;
  }
  // 8,000 seconds before kNow: the two-hour mark falls at kNow - 800 and the three-hour mark at
  // kNow + 2,800.
  static Date end() { return kNow - 8'000; }
  // Returns copies in posting order, so a result taken before a later tick stays as it was.
  std::vector<Alert> autopsyAlerts() const {
    std::vector<Alert> out;
    for (const auto& posted : Notifier::shared().posted())
      if (posted.alert.kind == Alert::Kind::autopsy) out.push_back(posted.alert);
    return out;
  }

  std::vector<Autopsy> cards;
  // Returns void because gtest's ASSERT macros need that. A failed assertion leaves this helper
  // only, not the calling test. The panel must have a window when this is called, since it is
  // dereferenced before any check.
  static void closeCard(AppModel& m) {
    auto* close = autopsyPanelOf(m).window()->findChild<QAbstractButton*>(QStringLiteral("autopsyClose"));
    ASSERT_NE(close, nullptr);
    close->click();
  }
};

TEST_F(NoticesHarness, ASessionEndIsPostedOnceWithItsCard) {
  AppModel& m = buildWithSession();
  settingsOf(m).notify = true;
  // One second short of the two-hour gap; the next tick lands exactly on it and must already post.
  tickClock(m, end() + 7'199);
  EXPECT_TRUE(autopsyAlerts().empty()) << "the gap has not passed";
  tickClock(m, end() + 7'200);
  const auto alerts = autopsyAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  // The id is built from the session's end in whole seconds, not from the time of posting, so the
  // same session gives the same id at whichever tick it is told.
  EXPECT_EQ(alerts[0].id, "autopsy|" + std::to_string(static_cast<long long>(end())));
  EXPECT_EQ(alerts[0].title, "Your session ended");
  EXPECT_EQ(alerts[0].body, "2 trades, $15.00.");
  EXPECT_EQ(alerts[0].level, Alert::Level::active);
  // The saved mark is the session's end, not the moment of the tick.
  EXPECT_EQ(SavedState(*defaults).autopsyPosted(), end());
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_NE(autopsyPanelOf(m).window(), nullptr);
  EXPECT_TRUE(autopsyPanelOf(m).closing()) << "the card closes by itself after a minute";

  // A minute later the session is still recent enough to tell, so only the mark keeps it from
  // being posted again.
  tickClock(m, end() + 7'260);
  EXPECT_EQ(autopsyAlerts().size(), 1u) << "posted once";
  EXPECT_EQ(cards.size(), 1u);
  closeCard(m);
  EXPECT_EQ(autopsyPanelOf(m).window(), nullptr);
}

// A session is told while its age is at least 7,200 and less than 10,800 seconds. Outside that
// window, or with notifications off, no mark may be left, or a later valid tick would stay silent.
TEST_F(NoticesHarness, NothingIsMarkedWhileNotificationsAreOffOrTheSessionIsOld) {
  AppModel& m = buildWithSession();
  tickClock(m, end() + 7'300);
  EXPECT_TRUE(autopsyAlerts().empty());
  EXPECT_FALSE(SavedState(*defaults).autopsyPosted()) << "switching on within three hours still tells it";

  settingsOf(m).notify = true;
  tickClock(m, end() + 10'800);
  EXPECT_TRUE(autopsyAlerts().empty()) << "three hours after the end is too late";
  // The clock steps back one second into the window. The alert appears now, which shows that the
  // late tick before it did not use up the session.
  tickClock(m, end() + 10'799);
  EXPECT_EQ(autopsyAlerts().size(), 1u);
}

// ---- The vault's automatic exits ---------------------------------------------------------------

TEST_F(NoticesHarness, AVaultSaleIsToldBeforeAndAfterWithTheCardOfItsToken) {
  // The review matters here too: its first trip holds 0xaaa, the token sold below, and the card is
  // opened from that trip.
  AppModel& m = buildWithSession();
  settingsOf(m).notify = true;
  const UUID id = *UUID::parse("6F1C3A52-2B8E-4C8B-9E0A-5D7B1F0C2A11");
  const UnwindGuard stop{.kind = UnwindGuard::Kind::stop, .value = 0.2, .arm = 0, .from = std::string("stamp")};
  const UnwindReading entry{.at = kNow - 3'600, .price = 1.0, .poolCash = 100};
  const ArmedPosition position =
      ArmedPosition::make(id, "0xvault", "0xaaa", std::string("PEPE"), std::nullopt, Attestation::Venue::uniswapV2,
                          kNow - 3'600, entry, {stop});
  // A price of 0.75 against the entry's 1.0 is a drop of 0.25, past the stop's 0.2. The fraction
  // in the time is deliberate: kNow - 10.6 appears in the alert's id as the whole second kNow -
  // 11.
  const UnwindReading reading{.at = kNow - 10.6, .price = 0.75, .poolCash = 90};
  auto unwindAlerts = [] {
    std::vector<Alert> out;
    for (const auto& posted : Notifier::shared().posted())
      if (posted.alert.kind == Alert::Kind::unwind) out.push_back(posted.alert);
    return out;
  };

  // The event is handed straight to the model, so no watch has to run or read a price.
  vaultOf(m).unwound(UnwindWatch::Event{UnwindWatch::Event::Tripped{position, stop, reading}});
  auto alerts = unwindAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "unwind|" + id.text() + "|" + std::to_string(static_cast<long long>(kNow - 11)));
  EXPECT_EQ(alerts[0].title, "The vault sells PEPE in 15 seconds");
  EXPECT_EQ(alerts[0].body, "Selling because " + Unwind::reason(stop, position, reading) + ".");
  EXPECT_FALSE(*positionsOf(m).card) << "the card opens in a task of its own";
  // Runs the queued task that opens the card; without this the card would still be empty at the
  // next check.
  QCoreApplication::processEvents();
  ASSERT_TRUE(*positionsOf(m).card) << "the token of the review's trip is shown";
  EXPECT_EQ((*positionsOf(m).card)->asset.address, "0xaaa");

  // A landing time is what makes this result a completed sale; the failed case below differs by
  // having none.
  UnwindResult sold{.position = position, .guardTripped = stop, .trippedAt = kNow - 10, .landedAt = kNow - 5};
  vaultOf(m).unwound(UnwindWatch::Event{UnwindWatch::Event::Finished{sold}});
  alerts = unwindAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  // This id has "done" in place of a time, so it cannot equal the id of the alert posted when the
  // guard tripped.
  EXPECT_EQ(alerts[1].id, "unwind|done|" + id.text());
  EXPECT_EQ(alerts[1].title, "The vault sold PEPE.");
  EXPECT_EQ(alerts[1].body, Unwind::text(stop));
  ASSERT_TRUE(*positionsOf(m).card);
  EXPECT_EQ((*positionsOf(m).card)->vaultLine, std::optional<std::string>("The vault sold PEPE."));
  ASSERT_TRUE(positionsOf(m).cardClosesAt());

  // Without a landing time the sale counts as failed, and without a symbol the text falls back to
  // the token's address, 0xaaa.
  UnwindResult failed = sold;
  failed.landedAt = std::nullopt;
  failed.position.symbol = std::nullopt;
  settingsOf(m).notify = false;
  vaultOf(m).unwound(UnwindWatch::Event{UnwindWatch::Event::Finished{failed}});
  EXPECT_EQ(unwindAlerts().size(), 2u) << "nothing is posted while notifications are off";
  // The switch silences alerts only: the open card still gets its new line.
  EXPECT_EQ((*positionsOf(m).card)->vaultLine, std::optional<std::string>("The vault couldn't sell 0xaaa. Sell it from the owner wallet."));
}

TEST_F(NoticesHarness, AVaultSaleOfATokenNoTripHoldsOnAnUnknownVaultShowsNoCard) {
  AppModel& m = buildWithSession();
  const UnwindGuard stop{.kind = UnwindGuard::Kind::stop, .value = 0.2};
  const ArmedPosition position = ArmedPosition::make(*UUID::parse("6F1C3A52-2B8E-4C8B-9E0A-5D7B1F0C2A12"), "0xunknown",
                                                     "0xccc", std::nullopt, std::nullopt, Attestation::Venue::uniswapV2,
                                                     kNow - 60, UnwindReading{.at = kNow - 60, .price = 1}, {stop});
  EXPECT_FALSE(vaultOf(m).vaultNetwork(position));
  vaultOf(m).unwound(UnwindWatch::Event{UnwindWatch::Event::Tripped{position, stop, UnwindReading{.at = kNow, .price = 0.5}}});
  // Any queued card task gets its chance to run first; otherwise the card would be empty merely
  // because nothing had opened it yet.
  QCoreApplication::processEvents();
  EXPECT_FALSE(*positionsOf(m).card);
}

// ---- Switching notifications on ----------------------------------------------------------------

TEST_F(NoticesHarness, ARefusalOrNoNotificationServiceSwitchesNotificationsOffAgain) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  struct Case {
    const char* what;
    Notifier::Asker asker;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"granted", [] { return Notifier::Permission::granted; }, true},
      {"refused", [] { return Notifier::Permission::denied; }, false},
      {"no service", []() -> Notifier::Permission { throw std::runtime_error("no notification service"); }, false},
  };
  for (const auto& c : cases) {
    // Each case must start from off, because only a change from off to on asks for permission, as
    // the end of this test shows.
    settingsOf(m).notify = false;
    Notifier::shared().setAsker(c.asker);
    settingsOf(m).notify = true;
    // The answer is handled after the write returns, so the checks have to wait for it.
    settle();
    EXPECT_EQ(*settingsOf(m).notify, c.kept) << c.what;
    // An asker that throws ends in the same state as a refusal: switched off, marked as denied and
    // saved as off.
    EXPECT_EQ(*settingsOf(m).notifyDenied, !c.kept) << c.what;
    EXPECT_EQ(SavedState(*defaults).notify(), c.kept) << c.what;
  }
  // Writing true again while on asks nothing.
  std::atomic<int> asked = 0;
  Notifier::shared().setAsker([&] {
    ++asked;
    return Notifier::Permission::granted;
  });
  // The last case left notifications off, so this write asks once. The second write finds them on
  // and leaves the count at 1.
  settingsOf(m).notify = true;
  settle();
  settingsOf(m).notify = true;
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(*settingsOf(m).notify);
}

// ---- The weekly summary ---------------------------------------------------------------------

TEST_F(NoticesHarness, TheDueWeekIsMarkedAlwaysAndToldOnceWhenItHadTrades) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  const Date monday = *weekStart(kNow, Calendar::utc());
  Review review = complete();
  // Ten hours into the week and the only trade in it, which gives the singular "1 trade" and the
  // +$12.00 in the title.
  review.trips = {qx::test::closedTrip(monday + 10 * 3'600, 12)};
  publishedOf(m).review = std::make_shared<const Review>(review);
  settingsOf(m).notify = true;
  const auto weekAlerts = [] {
    std::vector<Alert> out;
    for (const auto& posted : Notifier::shared().posted())
      if (posted.alert.kind == Alert::Kind::week) out.push_back(posted.alert);
    return out;
  };

  // Before Sunday 18:00 the week before is due: no trades and no rule, so only marked.
  tickClock(m, monday + 162 * 3'600 - 1);
  // The mark holds the start of the due week, here seven days before `monday`, and is saved even
  // though nothing was told.
  EXPECT_EQ(SavedState(*defaults).weekPosted(), monday - 7 * 86'400);
  EXPECT_TRUE(weekAlerts().empty());

  // 162 hours are 6 × 24 + 18, which is Sunday 18:00 counted from Monday midnight UTC. From this
  // second on, the current week is the due one.
  tickClock(m, monday + 162 * 3'600);
  EXPECT_EQ(SavedState(*defaults).weekPosted(), monday);
  const auto told = weekAlerts();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "Your week: 1 trade, +$12.00");
  EXPECT_TRUE(told[0].actions);
  tickClock(m, monday + 162 * 3'600 + 60);
  EXPECT_EQ(weekAlerts().size(), 1u) << "told once";
}

// ---- The looks and the pass book ---------------------------------------------------------------

TEST_F(NoticesHarness, TheLooksArePricedWhileTheyAreKept) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  const Date at = kNow - 2 * 86'400;
  Look look("look-1", AssetID::token(Network::base(), "0xlooked"), at, Look::Source::copied, "LOOK", 50'000, {},
            std::nullopt);
  std::vector<PricePath::Sample> stored;
  // Fifteen samples, five minutes apart, from 300 seconds before the look to 3,900 after it. The
  // price is 1.0 until the full hour and 1.25 from then on.
  for (double t = -300; t <= 3'900; t += 300) stored.push_back({at + t, t >= 3'600 ? 1.25 : 1.0});
  look.samples = stored;
  // The look book is the store and `lookList` is what is shown; they are filled separately, and
  // the last check relies on the difference.
  positionsOf(m).lookBook->merge({look});

  positionsOf(m).lookList = std::vector<Look>{look};
  positionsOf(m).keepLooks = true;
  // The condition is never true, so this just runs the queue for 0.05 seconds, giving a wrongly
  // made pass book time to show up.
  MainQueue::runUntil([] { return false; }, 0.05);
  EXPECT_FALSE(*positionsOf(m).passBook) << "no review, no pass book";
  EXPECT_EQ(positionsOf(m).lookList->size(), 1u) << "the list stays as it was";

  publishedOf(m).review = std::make_shared<const Review>(complete());
  // Written again although it is already true, now that a review is published; the pass book
  // arrives later, hence the wait of up to five seconds.
  positionsOf(m).keepLooks = true;
  ASSERT_TRUE(MainQueue::runUntil([&] { return positionsOf(m).passBook->has_value(); }, 5));
  ASSERT_EQ((*positionsOf(m).passBook)->passes.size(), 1u) << "priced from the prices stored with the look";
  // 1.25 / 1.0 - 1 = 0.25, from the stored samples.
  EXPECT_NEAR((*positionsOf(m).passBook)->passes[0].ret, 0.25, 1e-9);
  EXPECT_EQ(positionsOf(m).lookList->size(), 1u);

  positionsOf(m).keepLooks = false;
  ASSERT_TRUE(MainQueue::runUntil([&] { return !positionsOf(m).passBook->has_value(); }, 5));
  EXPECT_TRUE(positionsOf(m).lookList->empty()) << "the look book still holds it, but none is shown";
}

}  // namespace model_notices_tests
}  // namespace
}  // namespace qx::app
