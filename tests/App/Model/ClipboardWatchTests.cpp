/*
 * Checks when the clipboard is read, what is ignored and what a recognised token address leads to.
 * The first tests drive a watch directly: they change a fake clipboard and a fake desktop, call
 * `tick()` by hand and look at the links handed to the `found` callback. The later tests put the
 * same fakes into a full model and follow the setting, the trader's wallets and a copied token up
 * to its card. Changes are told apart by the clipboard's counter rather than by its text, so the
 * order of copy, start, tick and desktop event decides each result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "App/ModelHarness.h"
#include "Model/AppModelMaker.h"
#include "Model/ClipboardWatch.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/PowerMode.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"

namespace qx::app {
namespace {
namespace clipboard_watch_tests {

/// A clipboard whose content the test sets; it counts every read of the text.
class FakeClipboard final : public Clipboard {
 public:
  // The counter rises with every call, so copying the same text twice makes two changes. The text
  // is kept even when the formats name no plain text; `text()` then withholds it.
  void copy(std::string text, std::vector<std::string> formats = {"text/plain"}) {
    text_ = std::move(text);
    formats_ = std::move(formats);
    ++count_;
  }
  std::uint64_t changeCount() const override { return count_; }
  std::vector<std::string> formats() const override { return formats_; }
  bool hasText() const override {
    return std::find(formats_.begin(), formats_.end(), "text/plain") != formats_.end();
  }
  std::optional<std::string> text() const override {
    // Counted before the format check, so even an attempt to read a picture as text shows up in
    // the tests.
    ++reads;
    if (!hasText()) return std::nullopt;
    return text_;
  }
  mutable int reads = 0;

 private:
  // Starts above zero, so a watch that took zero as its starting mark would see a change that
  // nobody made.
  std::uint64_t count_ = 7;
  std::string text_;
  std::vector<std::string> formats_;
};

// Changing a field here tells nobody. The watch learns of it when it next asks, so a test must
// post an event or call `tick()` after the change.
class FakeDesk final : public ClipboardDesk {
 public:
  bool applicationActive() const override { return active; }
  bool lowPower() const override { return low; }
  std::optional<std::string> frontmost() const override { return front; }
  bool active = false;
  bool low = false;
  std::optional<std::string> front = std::string("firefox");
};

constexpr const char* kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";

// Records what the watch hands on. `found` and `origins` grow together, so the same index in both
// belongs to one copy.
class ClipboardWatchTest : public ::testing::Test {
 protected:
  ClipboardWatchTest() {
    watch.found = [this](const TokenLink& link, const std::optional<Origin>& origin) {
      found.push_back(link);
      origins.push_back(origin);
    };
  }

  std::shared_ptr<FakeClipboard> board = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeDesk> desk = std::make_shared<FakeDesk>();
  // Members are initialised in the order they are declared, so `board` and `desk` must stay above
  // the watch that takes them.
  ClipboardWatch watch{board, desk};
  std::vector<TokenLink> found;
  std::vector<std::optional<Origin>> origins;
};

TEST_F(ClipboardWatchTest, ACopyInAnotherApplicationIsExaminedOnceWithItsOrigin) {
  board->copy("before the start " + std::string(kToken));
  board->copy(kToken);
  // Starting takes the counter as it stands as already seen, so neither of the two earlier copies
  // is examined by the tick that follows.
  watch.start();
  watch.tick();
  EXPECT_TRUE(found.empty()) << "what was on the clipboard at the start is not examined";

  // Spaces and the line break around an address must not stop it from being recognised.
  board->copy(std::string("  ") + kToken + "\n");
  watch.tick();
  // The counter has not moved since the tick before, so this one must find nothing new.
  watch.tick();
  ASSERT_EQ(found.size(), 1u) << "each change is examined at most once";
  // A bare hex address does not name its network; here the watch takes it for Ethereum.
  EXPECT_EQ(found[0], TokenLink::token(AssetID::token(Network::ethereum(), kToken)));
  ASSERT_TRUE(origins[0]);
  EXPECT_EQ(origins[0]->kind, Origin::Kind::app);
  EXPECT_EQ(origins[0]->id, "firefox");

  // The same address copied again is a new change; without a known front window, no origin.
  desk->front.reset();
  board->copy(kToken);
  watch.tick();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(origins[1], std::nullopt);

  // Two copies between two polls: only the later one.
  board->copy("https://dexscreener.com/solana/8sLbNZoA1cfnvMJLPfp98ZLAnFSYCFApfJKMbiXNLwxj");
  board->copy("https://gmgn.ai/sol/token/EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm");
  // The counter rose by two but the clipboard holds only the last text, so one tick yields one
  // link and the dexscreener address is lost.
  watch.tick();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[2], TokenLink::token(AssetID::token(Network::solana(), "EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm")));
}

TEST_F(ClipboardWatchTest, WhatTheWatchNeverReadsOrNeverHandsOn) {
  // The token counts as one of the trader's own addresses for the whole test, so plain text
  // holding it must be read and then dropped.
  watch.mine = {kToken};
  watch.start();
  // `read` says whether the text may be fetched at all. Marked items have to be refused by their
  // formats alone, before `text()` is called; the rest are read once and then rejected for what
  // they say.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> formats;
    bool read;
  };
  const std::string pool = "8sLbNZoA1cfnvMJLPfp98ZLAnFSYCFApfJKMbiXNLwxj";
  const std::vector<Case> cases = {
      {"a password manager's concealed item", kToken, {"text/plain", "org.nspasteboard.ConcealedType"}, false},
      {"a transient item", kToken, {"text/plain", "org.nspasteboard.TransientType"}, false},
      {"KDE's password-manager hint", kToken, {"text/plain", "x-kde-passwordManagerHint"}, false},
      {"no text at all", "", {"image/png"}, false},
      {"one of the trader's own addresses", kToken, {"text/plain"}, true},
      {"a private key's 64 hex digits", "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318", {"text/plain"}, true},
      {"a private key with 0x", "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318", {"text/plain"}, true},
      {"words", "buy the dip", {"text/plain"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The read counter runs on through all cases, so each case is judged by the difference from
    // here.
    const int reads = board->reads;
    board->copy(c.text, c.formats);
    watch.tick();
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(board->reads - reads, c.read ? 1 : 0);
  }
  // A pool link is never checked against the trader's addresses, even one of theirs.
  watch.mine.insert(pool);
  board->copy("dexscreener.com/solana/" + pool);
  watch.tick();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], TokenLink::pool(Network::solana(), pool));
}

TEST_F(ClipboardWatchTest, OnlyTheFirst300CharactersAreParsed) {
  watch.start();
  // The address has 42 characters and the padding 258, exactly 300 together, so the whole text is
  // within the limit.
  board->copy(std::string(kToken) + std::string(300 - 42, ' '));
  watch.tick();
  EXPECT_EQ(found.size(), 1u);
  // Here the address starts at character 301. Cutting has to come before trimming; with the spaces
  // trimmed first, the address would move into range and be found.
  board->copy(std::string(300, ' ') + kToken);
  watch.tick();
  EXPECT_EQ(found.size(), 1u) << "the address lies beyond the first 300 characters";
}

TEST_F(ClipboardWatchTest, PollsOnlyWhileInactiveAndAwake) {
  using Event = ClipboardDesk::Event;
  desk->active = true;
  watch.start();
  EXPECT_EQ(watch.interval(), std::nullopt) << "no polling while the application is active";
  // A copy made while active is consumed as the application resigns.
  board->copy(kToken);
  desk->active = false;
  // Resigning takes the current counter as seen, so the copy made while the application was active
  // is not reported by the first poll afterwards.
  desk->post(Event::resignedActive);
  EXPECT_EQ(watch.interval(), ClipboardWatch::standardInterval);
  watch.tick();
  EXPECT_TRUE(found.empty());

  // A change found while active again is consumed unread.
  desk->active = true;
  board->copy(kToken);
  // This tick runs while the application is active: it marks the change as seen without examining
  // it. The next tick, now inactive, therefore has nothing left to find.
  watch.tick();
  desk->active = false;
  watch.tick();
  EXPECT_TRUE(found.empty());

  // The power saver: the event, and a change found as the watch polls, give the other interval.
  desk->low = true;
  desk->post(Event::powerChanged);
  EXPECT_EQ(watch.interval(), ClipboardWatch::lowPowerInterval);
  desk->low = false;
  // No event is posted this time. The tick itself asks the desk again and returns to the standard
  // interval.
  watch.tick();
  EXPECT_EQ(watch.interval(), ClipboardWatch::standardInterval);

  // System sleep and screen sleep are separate pairs; either one stops the polling, and its own
  // counterpart starts it again.
  for (const auto& [sleep, wake] : {std::pair{Event::willSleep, Event::didWake}, std::pair{Event::screensSlept, Event::screensWoke}}) {
    desk->post(sleep);
    EXPECT_EQ(watch.interval(), std::nullopt);
    desk->post(wake);
    EXPECT_EQ(watch.interval(), ClipboardWatch::standardInterval);
  }
  // Posted once while the desk still reports inactive and once after its state has changed. Only
  // the outcome after the second is checked.
  desk->post(Event::becameActive);
  desk->active = true;
  desk->post(Event::becameActive);
  EXPECT_EQ(watch.interval(), std::nullopt);
}

TEST_F(ClipboardWatchTest, StartTwiceAndStopTwiceAreHarmless) {
  // Stopping a watch that was never started must do nothing, so this comes before the first start.
  watch.stop();
  watch.start();
  watch.start();
  // A second start must not register again; otherwise each desktop event would be handled twice.
  EXPECT_EQ(desk->observers(), 1u);
  desk->post(ClipboardDesk::Event::willSleep);
  EXPECT_TRUE(watch.systemAsleep());
  watch.stop();
  watch.stop();
  EXPECT_FALSE(watch.running());
  // If the mark outlived the stop, a watch started again later would believe the system was still
  // asleep and not poll.
  EXPECT_FALSE(watch.systemAsleep()) << "stop forgets the sleep marks";
  EXPECT_EQ(desk->observers(), 0u);
  EXPECT_EQ(watch.interval(), std::nullopt);
  board->copy(kToken);
  // Calling `tick()` on a stopped watch must not examine the new copy either.
  watch.tick();
  EXPECT_TRUE(found.empty());
  // Surrounding spaces, a capital X and capital digits are all accepted, but the length must be
  // exactly 64 digits: 63 are not taken for a key.
  EXPECT_TRUE(ClipboardWatch::looksLikeKey(" 0X" + std::string(64, 'A') + " "));
  EXPECT_FALSE(ClipboardWatch::looksLikeKey(std::string(63, 'a')));
}

TEST_F(ClipboardWatchTest, TheTimerPollsByItself) {
  watch.start();
  board->copy(kToken);
  // No tick is called by hand here. The watch's own timer has to fire, and it can only do so while
  // the loop lets Qt process its events.
  ASSERT_TRUE(MainQueue::runUntil([&] {
    QCoreApplication::processEvents();
    return !found.empty();
  }));
  EXPECT_EQ(found.size(), 1u);
}

class ClipboardModelTest : public ModelHarness {
 protected:
  // Hands the fakes to the model through its setup, so the watch that the model makes is driven by
  // the test. The fixture shares them, and they outlive a model that is reset and built again.
  AppModel& buildWatching() {
    auto made = setup();
    made.clipboard = board;
    made.clipboardDesk = desk;
    build(std::move(made));
    return *model;
  }
  std::shared_ptr<FakeClipboard> board = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeDesk> desk = std::make_shared<FakeDesk>();
};

TEST_F(ClipboardModelTest, TheSettingStartsAndStopsTheWatchOverTheTradersWallets) {
  const auto wallet = Wallet::create("0xAbCdEf0123456789aBcDeF0123456789abcdef01", "main", {Network::base()});
  ASSERT_TRUE(wallet);
  storeWallets({*wallet});
  auto& m = buildWatching();
  EXPECT_FALSE(clipboardWatchOf(m)->running()) << "off by default";
  settingsOf(m).watchClipboard = true;
  EXPECT_TRUE(clipboardWatchOf(m)->running());
  // The wallet was created in mixed case but is compared in lower case, so a copy of the address
  // in either spelling can be matched.
  EXPECT_EQ(clipboardWatchOf(m)->mine, std::set<std::string>{"0xabcdef0123456789abcdef0123456789abcdef01"});
  // The network assumed for bare hex addresses comes from the positions, not from the watch's own
  // default.
  EXPECT_EQ(clipboardWatchOf(m)->evm, positionsOf(m).defaultTokenNetwork());
  EXPECT_TRUE(static_cast<bool>(clipboardWatchOf(m)->found));
  settingsOf(m).watchClipboard = false;
  EXPECT_FALSE(clipboardWatchOf(m)->running());

  // Restored on: started at start-up. For the sample trader it never runs.
  settingsOf(m).watchClipboard = true;
  model.reset();
  settle();
  EXPECT_TRUE(clipboardWatchOf(buildWatching())->running());
  // The setting stays on; only the wallets change. The sample trader's wallets alone must stop the
  // running watch.
  publishedOf(*model).wallets = Sample::wallets();
  settle();
  EXPECT_FALSE(clipboardWatchOf(*model)->running());
}

/// A review object that takes every copied link for the token it names.
class ResolvingReviewer final : public QuietReviewer {
 public:
  std::optional<AssetID> resolve(const TokenLink& link) override {
    // Only a link that already names a token resolves. A pool link holds another kind of target
    // and gives none.
    if (const auto* asset = std::get_if<AssetID>(&link.target)) return *asset;
    return std::nullopt;
  }
};

class SessionAndClipboardTest : public ClipboardModelTest {
 protected:
  // Builds the model with the fakes and the resolving reviewer, then plays the window's part: the
  // navigator's requests are answered by showing empty widgets in the real panels. The tests can
  // then check which panel is open without building its content.
  AppModel& start() {
    const auto own = Wallet::create("0xAbCdEf0123456789aBcDeF0123456789abcdef01", "main", {Network::base()});
    storeWallets({*own});
    auto made = setup();
    made.clipboard = board;
    made.clipboardDesk = desk;
    made.makeReviewer = [this](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                               const std::shared_ptr<PriceTape>&,
                               const std::shared_ptr<ControlBook>&) { return tokens; };
    build(std::move(made));
    settle();
    AppModel& m = *model;
    // A session running now: one buy an hour ago under a rule of at most five trades a session.
    Review review = complete();
    review.trips = {openTrip("0x5555555555555555555555555555555555555555")};
    publishedOf(m).review = std::make_shared<const Review>(review);
    rulesOf(m).adopted = {AdoptedRule::make("session", RuleSpec{RuleSpec::SessionTrades{5, 7'200}}, std::nullopt, "Session", {},
                                   kNow)};
    Navigator& navigator = navigatorOf(m);
    QObject::connect(&navigator, &Navigator::sessionStripRequested,
                     [this, &m](const SessionStatus& status, std::optional<double>, std::optional<Regime>) {
                       // Each request is recorded before the panel is shown, so the size of
                       // `sessions` counts how often the strip was asked for.
                       sessions.push_back(status);
                       positionsOf(m).sessionPanel->show(std::make_unique<QWidget>(), 360, true, true, std::nullopt);
                     });
    QObject::connect(&navigator, &Navigator::liveCardRequested, [&m] {
      positionsOf(m).cardPanel->show(std::make_unique<QWidget>(), 380, true, false, std::nullopt);
    });
    return m;
  }
  // Moves the model's clock by one second and waits for the work that follows, which is when the
  // session strip is brought up to date.
  void tick(AppModel& m) {
    tickClock(m, *publishedOf(m).clock + 1);
    settle();
  }
  std::shared_ptr<ResolvingReviewer> tokens = std::make_shared<ResolvingReviewer>();
  std::vector<SessionStatus> sessions;
};

TEST_F(SessionAndClipboardTest, TheSessionPanelStaysWhileACopiedTokenOpensItsCard) {
  AppModel& m = start();
  settingsOf(m).watchClipboard = true;
  settingsOf(m).sessionHUD = true;
  tick(m);
  // Kept to compare later: the panel must go on using this same window rather than make a new one.
  QWidget* session = positionsOf(m).sessionPanel->window();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(sessions.back().trades, 1);
  // The panel floats without taking the focus, so the trader's other application stays in
  // front and the watch keeps polling.
  EXPECT_TRUE(session->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(clipboardWatchOf(m)->interval().has_value());

  board->copy(kToken);
  clipboardWatchOf(m)->tick();
  // The card is opened asynchronously after the tick, so both the main queue and Qt's events must
  // run until it appears.
  ASSERT_TRUE(MainQueue::runUntil([&] {
    QCoreApplication::processEvents();
    return positionsOf(m).card->has_value();
  }));
  EXPECT_EQ((*positionsOf(m).card)->asset.address, kToken);
  ASSERT_TRUE((*positionsOf(m).card)->origin);
  // The origin noted by the watch has to travel with the link all the way to the card.
  EXPECT_EQ((*positionsOf(m).card)->origin->id, "firefox");
  ASSERT_NE(positionsOf(m).cardPanel->window(), nullptr);
  EXPECT_NE(positionsOf(m).cardPanel->window(), session);
  // The clock goes on: the session panel is shown again in its own window beside the card.
  const auto built = sessions.size();
  tick(m);
  EXPECT_EQ(positionsOf(m).sessionPanel->window(), session);
  // A larger count proves that the strip was really requested again, so the unchanged window above
  // is not just a panel that nobody touched.
  EXPECT_GT(sessions.size(), built);
  EXPECT_TRUE(positionsOf(m).card->has_value());
}

TEST_F(SessionAndClipboardTest, ThePanelClosesWithoutASessionRuleWhenSwitchedOffAndForTheSample) {
  AppModel& m = start();
  settingsOf(m).sessionHUD = true;
  tick(m);
  ASSERT_NE(positionsOf(m).sessionPanel->window(), nullptr);
  settingsOf(m).sessionHUD = false;
  // Checked without a tick: the setting itself closes the panel, while a rule's removal is checked
  // only after one.
  EXPECT_EQ(positionsOf(m).sessionPanel->window(), nullptr) << "closed at once";
  const auto built = sessions.size();
  tick(m);
  EXPECT_EQ(positionsOf(m).sessionPanel->window(), nullptr);
  // The count stays the same, so with the setting off the strip is not even requested.
  EXPECT_EQ(sessions.size(), built);

  settingsOf(m).sessionHUD = true;
  tick(m);
  ASSERT_NE(positionsOf(m).sessionPanel->window(), nullptr);
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  tick(m);
  EXPECT_EQ(positionsOf(m).sessionPanel->window(), nullptr) << "no rule defines a session";

  settingsOf(m).watchClipboard = true;
  publishedOf(m).wallets = Sample::wallets();
  settle();
  // The session rule is adopted again so that its absence cannot explain a closed panel. The strip
  // setting is still on as well, which leaves the sample wallets as the only cause.
  rulesOf(m).adopted = {AdoptedRule::make("session", RuleSpec{RuleSpec::SessionTrades{5, 7'200}}, std::nullopt, "Session", {},
                                 kNow)};
  tick(m);
  EXPECT_EQ(positionsOf(m).sessionPanel->window(), nullptr) << "never for the sample trader";
  EXPECT_FALSE(clipboardWatchOf(m)->running());
}

}  // namespace clipboard_watch_tests
}  // namespace
}  // namespace qx::app
