// The looked-at tokens in the model: their prices fetched once their window has passed, the
// price tape over fresh positions and running looks, the look watch at the overview, and the
// looks and overrides the weekly summary counts.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "App/ModelHarness.h"
#include "Coaching/Weekly.h"
#include "Foundation/Fmt.h"
#include "Model/AppModelMaker.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OverviewReads.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/TapeLoop.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Overview/OverviewPage.h"
#include "Prices/PriceTape.h"
#include "Records/Alert.h"
#include "Shell/ModelPages.h"
#include "Standings/TripFixtures.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {
namespace model_looks_tests {

using Samples = std::vector<PricePath::Sample>;

/// A token of its own for each number.
AssetID token(int n) {
  char address[43];
  std::snprintf(address, sizeof address, "0x%040d", n);
  return AssetID::token(Network::base(), address);
}

Look lookAt(std::string id, AssetID asset, Date at) {
  return Look(std::move(id), std::move(asset), at, Look::Source::copied, std::nullopt, std::nullopt, {}, std::nullopt);
}

/// A price every 300 seconds over the window, enough to price any look inside it.
Samples series(const Reviewer::LookWindow& window) {
  Samples out;
  for (Date t = window.from; t <= window.to; t += 300) out.push_back({t, 1.0});
  return out;
}

class DeskForLooks final : public ClipboardDesk {
 public:
  bool applicationActive() const override { return active; }
  bool lowPower() const override { return false; }
  std::optional<std::string> frontmost() const override { return std::nullopt; }
  bool active = true;
};

class LooksHarness : public ModelHarness {
 protected:
  AppModel& buildTrader() {
    storeWallets({wallet(kAddress)});
    auto made = setup();
    made.clipboardDesk = desk;
    build(std::move(made));
    return *model;
  }
  std::shared_ptr<DeskForLooks> desk = std::make_shared<DeskForLooks>();
};

// ---- Fetching the prices of looks ----------------------------------------------------------

TEST_F(LooksHarness, OnlyTheNewestTwentyPassedLooksAreFetchedAndAMissIsNotAskedAgain) {
  AppModel& m = buildTrader();
  publishedOf(m).review = std::make_shared<const Review>(complete());  // no trips: every window is 3,630 s
  constexpr double kWindow = 3'630;
  std::vector<Look> looks;
  for (int i = 0; i < 23; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "look-%02d", i);
    looks.push_back(lookAt(id, token(i + 1), kNow - 2 * 86'400 + i * 60));
  }
  looks.push_back(lookAt("fresh", token(99), kNow - 600));  // its window has not passed
  positionsOf(m).lookBook->merge(looks);
  reviewer->looksAnswer = [](const std::vector<Reviewer::LookWindow>& windows, double budget) {
    EXPECT_EQ(budget, 20);
    std::map<std::string, Samples> out;
    for (const auto& window : windows) {
      if (window.id == "look-21") continue;  // the review object found nothing
      Samples found = series(window);
      if (window.id == "look-22") found.resize(3);  // too few to price
      out[window.id] = found;
    }
    return out;
  };

  positionsOf(m).keepLooks = true;
  settle();
  auto fetches = reviewer->lookFetches();
  ASSERT_EQ(fetches.size(), 1u);
  ASSERT_EQ(fetches[0].size(), 20u) << "the newest 20 of 23 candidates";
  EXPECT_EQ(fetches[0].front().id, "look-03");
  EXPECT_EQ(fetches[0].back().id, "look-22");
  EXPECT_EQ(fetches[0].front().asset, token(4));
  EXPECT_EQ(fetches[0].front().from, looks[3].at - 300);
  EXPECT_EQ(fetches[0].front().to, looks[3].at + kWindow + 300);
  EXPECT_EQ(positionsOf(m).lookMisses, std::set<std::string>{"look-21"});

  std::map<std::string, Look> stored;
  for (const auto& look : positionsOf(m).lookBook->all(kNow)) stored[look.id] = look;
  EXPECT_FALSE(stored["look-22"].samples.has_value()) << "3 samples do not price a look";
  EXPECT_EQ(stored["look-22"].unpriceable, "No prices for that time");
  ASSERT_TRUE(stored["look-20"].samples.has_value()) << "4 or more are stored with it";
  EXPECT_FALSE(stored["look-20"].unpriceable.has_value());
  EXPECT_FALSE(stored["look-21"].samples || stored["look-21"].unpriceable) << "a miss stores nothing";

  // The pass book is priced again with what came back.
  ASSERT_TRUE(positionsOf(m).passBook->has_value());
  const PassBook& book = **positionsOf(m).passBook;
  EXPECT_EQ(book.looks, 24);
  EXPECT_EQ(book.passes.size(), 18u);  // look-03 … look-20
  EXPECT_EQ(book.unpriced, 5);         // look-00 … 02 not fetched yet, the miss and the 3 samples
  EXPECT_EQ(book.waiting, 1);

  // The next refresh fetches the three left over, not the miss, the unpriceable or the stored.
  positionsOf(m).keepLooks = true;
  settle();
  fetches = reviewer->lookFetches();
  ASSERT_EQ(fetches.size(), 2u);
  std::vector<std::string> asked;
  for (const auto& window : fetches[1]) asked.push_back(window.id);
  EXPECT_EQ(asked, (std::vector<std::string>{"look-00", "look-01", "look-02"}));
  EXPECT_EQ((*positionsOf(m).passBook)->passes.size(), 21u);

  // With nothing left to fetch, no fetch is made.
  positionsOf(m).keepLooks = true;
  settle();
  EXPECT_EQ(reviewer->lookFetches().size(), 2u);
}

TEST_F(LooksHarness, AFetchThatEndsAfterLooksWereSwitchedOffLeavesNoPassBook) {
  AppModel& m = buildTrader();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  positionsOf(m).lookBook->merge({lookAt("old", token(1), kNow - 86'400)});
  auto gate = std::make_shared<Gate>();
  reviewer->looksAnswer = [gate](const std::vector<Reviewer::LookWindow>& windows, double) {
    gate->pass({});
    std::map<std::string, Samples> out;
    for (const auto& window : windows) out[window.id] = series(window);
    return out;
  };
  positionsOf(m).keepLooks = true;
  until([&] { return reviewer->lookFetches().size() == 1; });
  ASSERT_TRUE(positionsOf(m).passBook->has_value()) << "the tape's pass book meanwhile";

  positionsOf(m).keepLooks = false;
  until([&] { return !positionsOf(m).passBook->has_value(); });
  gate->open();
  settle();
  EXPECT_FALSE(positionsOf(m).passBook->has_value()) << "looks are not kept: no pass book";
  EXPECT_TRUE(positionsOf(m).lookList->empty());
  EXPECT_TRUE(positionsOf(m).lookBook->all(kNow).front().samples.has_value()) << "the log keeps the prices it was given";
}

// ---- The price tape ------------------------------------------------------------------------

TEST_F(LooksHarness, TheTapeRecordsFreshOpenPositionsAndWhileLooksAreKeptTheRunningLooks) {
  AppModel& m = buildTrader();
  const auto open = [](AssetID asset, Date at) {
    RoundTrip trip = qx::test::openTrip(at);
    trip.asset = std::move(asset);
    return trip;
  };
  RoundTrip closed = qx::test::closedTrip(kNow - 3'600, 5);
  closed.asset = token(3);
  Review review = complete();
  review.trips = {open(token(1), kNow - 604'800),  // exactly 7 days: no longer recorded
                  open(token(2), kNow - 604'799),  // a second younger: recorded
                  closed,
                  open(AssetID::native(Network::base()), kNow - 60),
                  open(AssetID::token(Network::base(), std::string(*Network::base().stablecoins().begin())), kNow - 60)};
  publishedOf(m).review = std::make_shared<const Review>(review);
  until([&] { return !tapeRecordings.taken().empty() && tapeTimers.waiting().has_value(); });
  for (const auto& [assets, at] : tapeRecordings.taken()) {
    EXPECT_EQ(assets, std::vector<AssetID>{token(2)});
    EXPECT_EQ(at, kNow);
  }
  EXPECT_EQ(tapeTimers.waiting(), TapeLoop::interval);

  // A new review with the same positions starts a new loop, which records at once.
  const auto before = tapeRecordings.taken().size();
  const int timers = tapeTimers.made();
  publishedOf(m).review = std::make_shared<const Review>(review);
  until([&] { return tapeRecordings.taken().size() > before; });
  EXPECT_GT(tapeTimers.made(), timers);

  // No open position, but a look inside its window while looks are kept.
  positionsOf(m).lookBook->merge({lookAt("running", token(7), kNow - 60), lookAt("done", token(8), kNow - 7'200)});
  publishedOf(m).review = std::make_shared<const Review>(complete());
  settle();
  EXPECT_FALSE(tapeTimers.waiting()) << "nothing to record: no loop";
  positionsOf(m).keepLooks = true;
  until([&] { return tapeTimers.waiting().has_value(); });
  settle();
  EXPECT_EQ(tapeRecordings.taken().back().first, std::vector<AssetID>{token(7)});
}

TEST_F(LooksHarness, TheSampleTraderRecordsNothing) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  Review review = complete();
  review.trips = {qx::test::openTrip(kNow - 60)};
  publishedOf(m).review = std::make_shared<const Review>(review);
  settle();
  EXPECT_TRUE(tapeRecordings.taken().empty());
  EXPECT_FALSE(tapeTimers.waiting());
}

TEST_F(LooksHarness, TheModelsTapeAsksThePriceServiceOfItsSettings) {
  ::qx::test::FixtureServer server;
  const AssetID held = token(5);
  // The model's tape asks from its workers: the model ends in this body, before the server
  // on its stack does, or a request still going would reach the server once it is gone.
  server.handle("/tokens/v1/base/" + held.address, [address = held.address](const ::qx::test::FixtureRequest&) {
    return ::qx::test::FixtureReply::json(nlohmann::json::array({{{"baseToken", {{"address", address}}},
                                                            {"priceUsd", "0.25"},
                                                            {"liquidity", {{"usd", 1000}}}}})
                                        .dump());
  });
  storeWallets({wallet(kAddress)});
  auto made = setup();
  made.tapeRecorder = {};  // the tape's own recording
  made.readers.origins.dexScreener = server.baseURL();
  build(std::move(made));
  AppModel& m = *model;
  Review review = complete();
  RoundTrip trip = qx::test::openTrip(kNow - 60);
  trip.asset = held;
  review.trips = {trip};
  publishedOf(m).review = std::make_shared<const Review>(review);
  ASSERT_TRUE(MainQueue::runUntil([&] { return !tapeOf(m)->samples(held, kNow - 1, kNow + 1).empty(); }, 120));
  EXPECT_EQ(tapeOf(m)->samples(held, kNow - 1, kNow + 1).front().price, 0.25);
  EXPECT_FALSE(server.requests().empty());
  settle();
  model.reset();
}

// ---- The look watch ------------------------------------------------------------------------

TEST_F(LooksHarness, TheMarksSeenLastComeBackOnceAfterFourHoursAway) {
  ReviewMark seen;
  seen.date = kNow - 86'400;
  SavedState(*defaults).setReviewMarks({{"wallets", seen}});
  AppModel& m = buildTrader();
  reviewOf(m).previousMarks = std::map<std::string, ReviewMark>{};  // the base moves only when handed back
  rulesOf(m).seenChanges = std::set<std::string>{"a change"};
  const auto away = [&](double seconds) { clock.advance(seconds); };

  // A stay of 2 seconds at the overview is not remembered.
  positionsOf(m).overviewShown = true;
  positionsOf(m).lookFront(false);
  away(2);
  desk->active = false;
  desk->post(ClipboardDesk::Event::resignedActive);
  away(5 * 3'600);
  desk->active = true;
  desk->post(ClipboardDesk::Event::becameActive);  // back after 5 hours, a new stay begins
  EXPECT_TRUE(reviewOf(m).previousMarks->empty());

  // A stay of 3 seconds that ends as the machine goes to sleep is.
  away(3);
  desk->post(ClipboardDesk::Event::willSleep);
  const Date ended = clock.now();
  away(3 * 3'600 + 59 * 60);
  desk->post(ClipboardDesk::Event::didWake);  // 3 h 59 min: too soon
  EXPECT_TRUE(reviewOf(m).previousMarks->empty());
  desk->active = false;
  desk->post(ClipboardDesk::Event::resignedActive);  // the stay begun on waking lasted no time

  clock.set(ended + 4 * 3'600);
  desk->active = true;
  desk->post(ClipboardDesk::Event::becameActive);
  ASSERT_EQ(reviewOf(m).previousMarks->size(), 1u);
  EXPECT_EQ(reviewOf(m).previousMarks->at("wallets"), seen);
  EXPECT_TRUE(rulesOf(m).seenChanges->empty());
  EXPECT_FALSE(reviewOf(m).readBase->has_value());

  // Handed back once.
  reviewOf(m).previousMarks = std::map<std::string, ReviewMark>{};
  positionsOf(m).overviewShown = false;
  positionsOf(m).lookFront(false);
  away(5 * 3'600);
  desk->post(ClipboardDesk::Event::didWake);
  EXPECT_TRUE(reviewOf(m).previousMarks->empty());
}

TEST_F(LooksHarness, TheOverviewPageSaysWhenItIsOnScreen) {
  AppModel& m = buildTrader();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  ASSERT_TRUE(*publishedOf(m).book);
  {
    ModelPages pages(m);
    OverviewPageView page(publishedOf(m), workspaceOf(m), pages, rulesOf(m), positionsOf(m), overviewReadsOf(m),
                          *publishedOf(m).review, *publishedOf(m).book);
    EXPECT_FALSE(*positionsOf(m).overviewShown);
    page.show();
    EXPECT_TRUE(*positionsOf(m).overviewShown);
    page.hide();
    EXPECT_FALSE(*positionsOf(m).overviewShown);
    page.show();
  }
  EXPECT_FALSE(*positionsOf(m).overviewShown) << "a page gone while shown has left";
}

// ---- The weekly summary's looks and overrides ------------------------------------------------

TEST_F(LooksHarness, TheWeeklySummaryCountsTheWeeksLooksTheirBuysAndTheOverrides) {
  Fmt::setCurrentLocale("en_US");
  const Date monday = *weekStart(kNow, Calendar::utc());
  SavedState stored(*defaults);
  stored.setOverrideBudget(3);
  GateEvent overrode{GateEvent::Kind::overrode, monday + 3'600, std::nullopt, token(50), "app.example"};
  GateEvent earlier = overrode;
  earlier.at = monday - 60;
  GateEvent held = overrode;
  held.kind = GateEvent::Kind::held;
  stored.setGateLog({earlier, overrode, held});
  AppModel& m = buildTrader();

  const Look bought = lookAt("bought", token(1), monday + 86'400);
  const Look passed = lookAt("passed", token(2), monday + 2 * 86'400);
  const Look justBefore = lookAt("just-before", token(3), monday + 3 * 86'400);
  const Look lastWeek = lookAt("last-week", token(4), monday - 1);
  positionsOf(m).lookBook->merge({bought, passed, justBefore, lastWeek});
  const auto tripOn = [](const Look& look, Date at) { return qx::test::closedTrip(at, 4, 600, look.asset.address); };
  Review review = complete();
  review.trips = {tripOn(bought, bought.at + 3'600), tripOn(passed, passed.at - 61),
                  tripOn(justBefore, justBefore.at - 60), tripOn(lastWeek, lastWeek.at + 10)};
  positionsOf(m).keepLooks = true;
  publishedOf(m).review = std::make_shared<const Review>(review);
  settle();
  ASSERT_EQ(positionsOf(m).lookList->size(), 4u);
  settingsOf(m).notify = true;
  tickClock(m, monday + 162 * 3'600);

  std::vector<Alert> told;
  for (const auto& posted : Notifier::shared().posted())
    if (posted.alert.kind == Alert::Kind::week) told.push_back(posted.alert);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].body.find("Tokens you checked this week: 3. You bought 2 of them."), std::string::npos)
      << told[0].body;
  EXPECT_NE(told[0].body.find("You used 1 of your 3 overrides."), std::string::npos) << told[0].body;
}

}  // namespace model_looks_tests
}  // namespace
}  // namespace qx::app
