// The needs-you list: its items, their order and how many show, the rows that draw them, and
// what the rows' buttons do.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "App/ModelHarness.h"
#include "Charts/GapFigures.h"
#include "Foundation/Fmt.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OverviewReads.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsRow.h"
#include "Onboarding/NeedsYou.h"
#include "Onboarding/NeedsYouList.h"
#include "Overview/OverviewPage.h"
#include "RulesPage/ChangeMarks.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Overall.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace needs_you_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

// Dates here are seconds on the same scale as kNow, so kNow - 3 * kDay is three days before the
// harness's present.
constexpr double kDay = 86'400;

/// A review object that reads only the networks it is told.
class PartialReader final : public ReviewActor {
 public:
  // The set holds ids as Network::id() gives them, not display names. A caller that passes names
  // gets a reader for which no network counts as readable.
  explicit PartialReader(std::set<std::string> readable) : readable_(std::move(readable)) {}
  // Ignores the wallets, the request, the progress handler and the stop token, and returns the
  // harness's plain review at once. A read through this object therefore can't report progress, be
  // cancelled or fail; what varies between instances is the answer from status().
  Review review(const std::vector<Wallet>&, const Reviewer::Request&, const ReviewProgress::Handler&,
                std::stop_token) override {
    return complete();
  }
  void forget() override {}
  SourceStatus status(const Network& network) const override {
    // Readable or not is decided by membership in the set alone. With only Ethereum's id in it,
    // each other network comes back unreadable, which is the state the no-key item looks for.
    return SourceStatus{readable_.contains(network.id()), std::nullopt};
  }
  void compare(std::optional<std::filesystem::path>) override {}

 private:
  std::set<std::string> readable_;
};

// Ordering depends on the id and the tone here, so the icon and title are the same filler for each
// item.
NeedsItem item(std::string id, CardTone tone) { return NeedsItem{std::move(id), "info.circle", tone, "Title"}; }

// Keeps the order and any duplicates, so comparing the result with a vector checks the display
// order and not just which items are present.
std::vector<std::string> ids(const std::vector<NeedsItem>& items) {
  std::vector<std::string> found;
  for (const auto& each : items) found.push_back(each.id);
  return found;
}

// The ASSERT lines return from this helper, not from the calling test, which goes on after a
// failed click. The enabled check comes first because Qt doesn't deliver a click to a disabled
// button, and the failure would otherwise show up later as a missing effect.
void click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
}

// Builds a check-in whose rule is titled from its id: "a" gives "Rule a", the title the check-in
// tests expect. Without a spec the rule is a one-hour time stop. The adoption date is up to the
// caller, because the "Followed since" sentence depends on it.
CheckIn checkInOf(std::string id, Date adoptedAt, std::vector<CheckIn::Break> breaks = {},
                  RuleSpec spec = RuleSpec{RuleSpec::TimeStop{3600}}) {
  CheckIn checkIn;
  checkIn.rule = AdoptedRule::make(id, std::move(spec), std::nullopt, "Rule " + id, {}, adoptedAt);
  checkIn.breaks = std::move(breaks);
  return checkIn;
}

// A trade closed one hour after it opened with a result of -10. The cost is separate from that
// result: it is what breaking the rule cost, and std::nullopt means it isn't known, which is not
// the same as zero.
CheckIn::Break brokenTrip(std::string symbol, std::optional<double> cost, double opened = kNow - 5 * kDay) {
  return CheckIn::Break{trip(std::move(symbol), opened, opened + 3600, -10), cost};
}

// The trip has no closing date, so it is a position still open, three days old at kNow. The
// positions test relies on that age for its "open" text.
PositionCall callOf(std::string symbol, std::vector<PositionCall::Break> breaks) {
  PositionCall call;
  call.trip = trip(std::move(symbol), kNow - 3 * kDay, std::nullopt, 0);
  call.breaks = std::move(breaks);
  return call;
}

// Gives the tests a built model and a context over it. The items read the model's parts when they
// are made, so a test may change the model after calling context() and before asking for an item.
class NeedsYouHarness : public ModelHarness {
 protected:
  // The locale is fixed before the model is built, so that amounts and dates come out in the form
  // the expected strings use, whatever the machine's own settings are.
  void SetUp() override {
    ModelHarness::SetUp();
    Fmt::setCurrentLocale("en_US");
    build();
  }
  /// The model's review replaced by `r`.
  NeedsYou::Context context(Review r = complete()) {
    // One shared object serves as the fixture's member, the published review and the context's own
    // review, so the three can't disagree. The argument is taken by value: changing the caller's
    // Review afterwards has no effect until context() is called again.
    review = std::make_shared<const Review>(std::move(r));
    publishedOf(*model).review = review;
    NeedsYou::Context made{publishedOf(*model),
                           workspaceOf(*model),
                           reviewOf(*model),
                           rulesOf(*model),
                           dayOf(*model),
                           positionsOf(*model),
                           walletsOf(*model),
                           notesOf(*model),
                           weekOf(*model),
                           problemsOf(*model),
                           review};
    // These callbacks stand in for opening windows and count the requests. They capture the
    // fixture, so a context must not be used after the test that made it has ended.
    made.openSettings = [this] { ++settingsOpened; };
    made.openReport = [this] { ++reportsOpened; };
    return made;
  }
  std::optional<NeedsItem> byID(const NeedsYou::Context& c, const std::string& id) {
    for (auto& each : NeedsYou::found(c)) {
      if (each.id == id) return each;
    }
    return std::nullopt;
  }

  // The review given to the latest context() call. The overview page test hands it on to the page,
  // so context() has to run before the page is built.
  std::shared_ptr<const Review> review;
  int settingsOpened = 0;
  int reportsOpened = 0;
};

// ---- Order and how many show --------------------------------------------------------------

TEST(NeedsYouOrder, StandingLeadsThenLossesThenTheRestEachInConsultationOrder) {
  // The input mixes tones on purpose. The losses b and d move ahead of a and c, and inside each
  // group the order of the input stays: b before d, a before c. The standing item leads although
  // its tone is neutral.
  const auto shown = NeedsYou::ordered(
      item("standing", CardTone::neutral),
      {item("a", CardTone::neutral), item("b", CardTone::loss), item("c", CardTone::rule), item("d", CardTone::loss)});
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"standing", "b", "d", "a", "c"}));
  // Without a loss the consultation order is the display order.
  const auto plain = NeedsYou::ordered(std::nullopt, {item("a", CardTone::neutral), item("c", CardTone::rule)});
  // With no standing item nothing takes its place at the front, and the rule tone gets no priority
  // over the neutral one.
  EXPECT_EQ(ids(plain), (std::vector<std::string>{"a", "c"}));
}

TEST_F(NeedsYouHarness, FourItemsShowWithoutAButtonAndTheFifthHidesBehindOneMore) {
  Review r = complete();
  // Each warning becomes an item of its own, which makes warnings the easiest way to get an exact
  // number of rows.
  r.warnings = {"One.", "Two.", "Three.", "Four."};
  NeedsYouList list(context(r));
  EXPECT_EQ(list.rows().size(), 4u);
  // The list itself hasn't been shown, so isVisible() would be false for any child. isVisibleTo()
  // asks whether the button would appear if the list did, which is the real question.
  EXPECT_FALSE(list.toggle()->isVisibleTo(&list));

  r.warnings.push_back("Five.");
  NeedsYouList five(context(r));
  // The next checks use isVisible() and mouse clicks, and both need the list on screen.
  five.show();
  // items() holds all five while rows() holds those drawn. The toggle changes the second and
  // leaves the first alone: 5 items, 4 rows, so "1 More".
  ASSERT_EQ(five.items().size(), 5u);
  EXPECT_EQ(five.rows().size(), 4u);
  EXPECT_TRUE(five.toggle()->isVisible());
  EXPECT_TRUE(five.toggle()->text().startsWith("1 More"));
  click(five.toggle());
  EXPECT_EQ(five.rows().size(), 5u);
  EXPECT_TRUE(five.toggle()->text().startsWith("Show Less"));
  click(five.toggle());
  EXPECT_EQ(five.rows().size(), 4u);
}

TEST_F(NeedsYouHarness, AnEmptyListDrawsNothingAndALossItemPushesTheLastNeutralOneOutOfView) {
  // The harness's plain review gives no item at all, so an item found in the other tests comes
  // from what that test has set.
  NeedsYouList empty(context());
  EXPECT_TRUE(empty.items().empty());
  EXPECT_TRUE(empty.isHidden());

  Review r = complete();
  r.warnings = {"One.", "Two.", "Three.", "Four."};
  NeedsYouList list(context(r));
  // The error is set after the list was built, so this also checks that the list follows the
  // model. Five items now compete for four rows: stale, One, Two and Three show, and Four goes
  // behind the button.
  reviewOf(*model).staleError = ReviewModel::StaleError{"Timed out", kNow};
  QCoreApplication::processEvents();  // the list rebuilds once the change has returned
  ASSERT_EQ(list.rows().size(), 4u);
  EXPECT_EQ(list.rows().front()->item().id, "stale");
  // A warning's id is "warning." followed by its text, so the id tells which warning was the last
  // to fit.
  EXPECT_EQ(list.rows().back()->item().id, "warning.Three.");
}

TEST_F(NeedsYouHarness, TheOverviewPageShowsTheListBetweenTheChecklistAndTheHero) {
  Review r = complete();
  r.warnings = {"Only part of the history was read."};
  // Called for its effects: it publishes the review and sets the member that the page is given
  // below. The returned context isn't needed, since the page makes its own list.
  context(r);
  // Declared before the page so that it is destroyed after it.
  ModelPages pages(*model);
  OverviewPageView page(publishedOf(*model), workspaceOf(*model), pages, rulesOf(*model), positionsOf(*model),
                        overviewReadsOf(*model), review, std::make_shared<const RuleBook>(), nullptr);
  ASSERT_NE(page.needs(), nullptr);
  ASSERT_EQ(page.needs()->items().size(), 1u);
  EXPECT_EQ(page.needs()->items().front().title, "Only part of the history was read.");
}

TEST_F(NeedsYouHarness, TheDaysStopLeadsTheListUnderTheTraysHeadline) {
  // The context is made before the day is stopped, yet the stop appears in the items: the standing
  // is worked out when items() runs, not when the context is made.
  auto c = context(withUnread("Main", "Timed out"));
  dayOf(*model).stopForToday();
  const auto shown = NeedsYou::items(c);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "standing");
  EXPECT_EQ(shown[0].tone, CardTone::loss);
  // The expected title is computed from the same standing, clock and UTC calendar the list uses.
  // What is checked is that the list agrees with the headline drawn by Overall, not a fixed
  // wording.
  EXPECT_EQ(shown[0].title,
            Overall(dayOf(*model).standing(*publishedOf(*model).clock), *publishedOf(*model).clock, Calendar::utc())
                .headline);
  ASSERT_TRUE(shown[0].info);  // the trader's own stop, as no rule stops the day
  EXPECT_EQ(shown[1].id, "unread");
}

TEST(NeedsYouStanding, AWaitShowsItsRuleAndGaugeAndAnActGivesNoItem) {
  // A cooldown of 600 seconds with 300 still to go, written out by hand so that the summary needs
  // no model.
  Standing cooling;
  cooling.rule = AdoptedRule::make("cool", RuleSpec{RuleSpec::Cooldown{600}}, std::nullopt, "Cooldown", {}, kNow);
  cooling.state = Standing::Wait{kNow + 300};
  cooling.line = "Wait 5 minutes after a loss";
  // The item's progress is the gauge's value over its limit: 300 of 600 gives the 0.5 checked
  // below.
  cooling.gauge = Gauge{300, 600, Gauge::Unit::seconds, true};
  StandingSummary summary;
  summary.overall = StandingSummary::Wait{kNow + 300};
  summary.each = {cooling};
  const auto wait = NeedsYou::standing(summary, "Wait 5 minutes", Calendar::utc());
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->tone, CardTone::neutral);
  EXPECT_EQ(wait->icon, "timer");
  EXPECT_EQ(*wait->detail, "Cooldown");
  EXPECT_EQ(*wait->info, "Wait 5 minutes after a loss");
  EXPECT_DOUBLE_EQ(std::get<NeedsItem::Progress>(*wait->figure).value, 0.5);

  // Only the overall state changes here, while the cooling rule stays in the list. No item comes
  // back, so it is the overall state and not the single rules that decides whether one is made.
  summary.overall = StandingSummary::Act{2};
  EXPECT_FALSE(NeedsYou::standing(summary, "Act", Calendar::utc()));
  summary.overall = StandingSummary::Clear{};
  EXPECT_FALSE(NeedsYou::standing(summary, "Clear", Calendar::utc()));
}

// ---- The stale report ---------------------------------------------------------------------

TEST_F(NeedsYouHarness, StaleReportTakesTheFirstLineOfTheFailureCutAndRedacted) {
  // Longer than the cut allows. The result is 119 letters and an ellipsis, 120 characters in all.
  const std::string long200(200, 'x');
  struct Case {
    std::string message;
    std::string first;
  } cases[] = {
      {"The node refused the request.", "The node refused the request"},
      {long200, std::string(119, 'x') + "\u2026"},
      {"\n\r\nSecond line.\nThird", "Second line"},
      {"Failed at https://rpc.example.com/v2/abcdefghSECRET123?key=zzz now", "Failed at rpc.example.com now"},
  };
  // The cases cover a closing full stop, dropped because the sentence adds its own; a message that
  // is too long; leading blank lines, which are skipped; and a URL, of which only the host stays.
  for (const auto& c : cases) {
    auto r = complete();
    r.readAt = kNow - 600;
    const auto built = NeedsYou::stale(context(r), c.message, kNow);
    ASSERT_TRUE(built.info);
    // The 22 is the length of ". This report is from ". Both sizes are in bytes: for the long
    // message the first part is 119 letters plus 3 bytes of ellipsis, so 144 bytes are compared.
    // The date that follows is left out of the comparison.
    EXPECT_EQ(built.info->substr(0, c.first.size() + 22), c.first + ". This report is from ") << c.message;
    EXPECT_EQ(built.info->find("SECRET"), std::string::npos);
    EXPECT_EQ(built.tone, CardTone::loss);
    // rfind with position 0 is a test for the start of the text. The rest of the title, inside the
    // brackets, isn't compared.
    EXPECT_EQ(built.title.rfind("Vornacle can't read your wallets (", 0), 0u);
  }
}

TEST_F(NeedsYouHarness, StaleReportButtonFollowsTheHelpForTheRecordedCause) {
  const auto c = context();
  // A progress text means that a read is running, and it stays set for the rest of this test.
  reviewOf(*model).progress = std::string("Reading");
  // No cause: read again, and not over a running read.
  auto plain = NeedsYou::stale(c, "Boom", kNow);
  ASSERT_TRUE(plain.action);
  EXPECT_EQ(plain.action->title, "Read Again");
  EXPECT_TRUE(plain.action->disabled);

  // The read still counts as running, but this button opens Settings instead of reading again, so
  // it must stay enabled. Which button is offered comes from the recorded cause, not from the
  // message "Boom".
  reviewOf(*model).errorCause = SourceError::Cause::keyRefused;
  auto settings = NeedsYou::stale(c, "Boom", kNow);
  EXPECT_EQ(settings.action->title, "Open Settings\u2026");
  EXPECT_FALSE(settings.action->disabled);
  settings.action->run();
  EXPECT_EQ(settingsOpened, 1);
  ASSERT_TRUE(settings.info);
  EXPECT_NE(settings.info->find("Update it in Settings."), std::string::npos);

  // The report starts from the error even when it is empty.
  reviewOf(*model).errorCause = SourceError::Cause::unreadable;
  // The empty string goes in directly, so the report's text ends right after the colon and space.
  // The button has to do two things: put that text into the problems model and ask for the report
  // to open.
  auto report = NeedsYou::helpAction(c, ReadHelp::of(SourceError::Cause::unreadable), "");
  report.run();
  EXPECT_EQ(*problemsOf(*model).reportWhat, "The read stopped with this error: ");
  EXPECT_EQ(reportsOpened, 1);
}

TEST_F(NeedsYouHarness, UnreadWalletsNameEachWalletAndHideTheEndpointInTheReason) {
  // The URL's path carries a part that must not reach the screen. The checks below want the host
  // kept, so that the trader can tell which node failed, and the path gone.
  Review r = withUnread("Main", "HTTP 500 from https://node.example.org/path/abcdefgh12345678");
  const auto built = NeedsYou::unread(context(r), r.unread);
  EXPECT_EQ(built.title, "Vornacle can't read 1 wallet");
  EXPECT_EQ(*built.detail, "This report doesn't include Main (Base).");
  ASSERT_TRUE(built.info);
  EXPECT_EQ(built.info->find("abcdefgh"), std::string::npos);
  EXPECT_NE(built.info->find("Main (Base): HTTP 500 from node.example.org"), std::string::npos);
  EXPECT_NE(built.info->find("offline"), std::string::npos);  // the offline help sentence
}

TEST_F(NeedsYouHarness, AReviewMadeOfflineListsWhatWaitsWithTheOfflineHelp) {
  Review r = complete();
  // Two waiting parts give the "2 parts not read" of the detail. The explanation names them in
  // this order, joined by "and".
  r.waiting = {Review::Waiting::currentPrices, Review::Waiting::marketContext};
  const auto built = NeedsYou::waiting(context(r), r);
  EXPECT_EQ(built.title, "Parts of this report wait for the network");
  EXPECT_EQ(*built.detail, "2 parts not read");
  EXPECT_EQ(*built.info,
            "Waiting: today's prices of your open positions and the market around your trades. Your computer is "
            "offline. The read will resume once you're back online.");
  ASSERT_TRUE(built.action);
  EXPECT_EQ(built.action->title, "Read Again");
}

// ---- The initial scan ---------------------------------------------------------------------

TEST_F(NeedsYouHarness, InitialScanErrorCountsTheExcludedTransactionsInNumber) {
  // Set on the model once and kept for both rounds. With it the item takes the loss tone; without
  // it, as at the end of the next test, the tone is neutral.
  reviewOf(*model).olderError = std::string("Read failed at https://api.example.com/v1/abcdefgh12345678");
  // One and three take different sentences: "the remaining transaction, so it's excluded" against
  // "the remaining 3 transactions, so they're excluded". A change to one wording has to be made in
  // the other too.
  for (const std::int64_t unread : {1, 3}) {
    Review r = firstLook(kNow - 30 * kDay);
    r.firstLook->olderUnread = unread;
    const auto built = NeedsYou::firstLook(context(r), *r.firstLook);
    EXPECT_EQ(built.title, "Initial scan: your last 30 days");
    EXPECT_EQ(built.tone, CardTone::loss);
    ASSERT_TRUE(built.info && built.detail);
    // The error's URL is cut down here as well: its path must not appear in the explanation.
    EXPECT_EQ(built.info->find("abcdefgh"), std::string::npos);
    if (unread == 1) {
      EXPECT_EQ(*built.detail, "1 transaction not read");
      EXPECT_EQ(built.info->rfind("Vornacle can't read the remaining transaction, so it's excluded. ", 0), 0u);
    } else {
      EXPECT_EQ(*built.detail, "3 transactions not read");
      EXPECT_EQ(built.info->rfind("Vornacle can't read the remaining 3 transactions, so they're excluded. ", 0), 0u);
    }
  }
}

TEST_F(NeedsYouHarness, InitialScanShowsTheTimeLeftOnlyPastThirtySeconds) {
  Review r = firstLook(kNow - 30 * kDay);
  // The item shows what has been read, while the model keeps what is left: 1000 - 250 = 750, which
  // gives "750 of 1000 transactions" and a bar at 0.75.
  reviewOf(*model).olderLeft = std::int64_t{250};
  reviewOf(*model).olderOf = std::int64_t{1000};
  // The limit itself. At exactly 30 seconds no time is shown, and at 31 it appears in both the
  // detail and the explanation.
  reviewOf(*model).olderSecondsLeft = 30.0;
  auto c = context(r);
  const auto at30 = NeedsYou::firstLook(c, *r.firstLook);
  EXPECT_EQ(*at30.detail, "750 of 1000 transactions");
  EXPECT_EQ(at30.info->find("left on the read"), std::string::npos);
  ASSERT_TRUE(at30.figure);
  EXPECT_DOUBLE_EQ(std::get<NeedsItem::Progress>(*at30.figure).value, 0.75);

  // The same context is used again after this change, so the seconds are read from the model each
  // time the item is made.
  reviewOf(*model).olderSecondsLeft = 31.0;
  const auto at31 = NeedsYou::firstLook(c, *r.firstLook);
  EXPECT_NE(at31.detail->find(" \u00B7 about "), std::string::npos);
  EXPECT_NE(at31.info->find(" About "), std::string::npos);
  EXPECT_NE(at31.info->find(" left on the read."), std::string::npos);

  // Nothing known of the rest: no total, no figure.
  reviewOf(*model).olderLeft = std::nullopt;
  reviewOf(*model).olderOf = std::nullopt;
  reviewOf(*model).olderSecondsLeft = std::nullopt;
  // With no transactions unread, no counts and no error, the item has only the general sentence to
  // offer and stays neutral.
  r.firstLook->olderUnread = 0;
  const auto unknown = NeedsYou::firstLook(context(r), *r.firstLook);
  EXPECT_EQ(*unknown.detail, "Reading the rest of your history");
  EXPECT_FALSE(unknown.figure);
  EXPECT_EQ(unknown.tone, CardTone::neutral);
}

// ---- No key ---------------------------------------------------------------------------------

TEST_F(NeedsYouHarness, NoKeyItemOnlyForEvmWalletsWithoutTradesAndAnUnreadableNetwork) {
  // Of the networks, only Ethereum can be read, so the title names Ethereum. The unreadable ones
  // are what make a key worth suggesting.
  reviewOf(*model).reviewer = std::make_shared<PartialReader>(std::set<std::string>{Network::ethereum().id()});
  publishedOf(*model).wallets = std::vector<Wallet>{wallet(kAddress)};
  auto c = context();
  const auto built = NeedsYou::keyless(c);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->title, "No trades found on " + Network::ethereum().name());
  EXPECT_EQ(*built->detail, "Without a key, Vornacle only reads these networks.");
  ASSERT_TRUE(built->action);
  // The button is drawn as ink, and running it opens Settings, where the counter goes from 0 to 1.
  EXPECT_EQ(built->action->kind, ButtonKind::ink);
  built->action->run();
  EXPECT_EQ(settingsOpened, 1);

  Review traded = complete();
  // A single trade is enough to drop the item, even on Base, a network this reader can't read. The
  // test is whether any trade was found, not where.
  traded.trips = {trip("TOK", kNow - kDay, kNow, 5, Network::base())};
  EXPECT_FALSE(NeedsYou::keyless(context(traded)));

  publishedOf(*model).wallets =
      std::vector<Wallet>{wallet("So11111111111111111111111111111111111111112", {Network::solana()})};
  // The review is back to one without trades, so here it is the Solana wallet alone that keeps the
  // item away.
  EXPECT_FALSE(NeedsYou::keyless(context()));
}

// ---- Since the last report ------------------------------------------------------------------

TEST_F(NeedsYouHarness, SinceLastAddsTagsToUntaggedTradesElseOpensThem) {
  // Filled in by hand, so the counts must match the trades: one trade that made 12 is one win and
  // a result of 12.
  SinceLast since;
  since.since = kNow - 2 * kDay;
  since.trades = {trip("TOK", kNow - kDay, kNow - 3600, 12)};
  since.wins = 1;
  since.pnl = 12;
  auto c = context();
  auto untagged = NeedsYou::sinceLast(c, since);
  // The expected words go through Display::prose, as the item's own do; a plain literal might
  // differ from them in its spacing characters.
  EXPECT_EQ(untagged.title.rfind(Display::prose("1 new trade since "), 0), 0u);
  EXPECT_EQ(*untagged.detail, Display::prose("1 win, 0 losses"));
  EXPECT_EQ(*untagged.amount, 12);
  ASSERT_TRUE(untagged.action);
  EXPECT_EQ(untagged.action->title, "Add Tags");
  untagged.action->run();
  // The button narrows the trades in two ways at once: the filter for untagged ones, and a set
  // with the ids of just the new trades. With the filter alone, older untagged trades would be
  // listed as well.
  EXPECT_EQ(*workspaceOf(*model).filters, std::vector<TradeFilter>{TradeFilter::untagged()});
  ASSERT_TRUE(*workspaceOf(*model).set);
  EXPECT_EQ(workspaceOf(*model).set->value().trips, std::set<std::string>{since.trades[0].id()});

  // The tag is added to the model after the context was made, and the next item already counts the
  // trade as tagged.
  notesOf(*model).setNote(TripNote::make({"fomo"}, ""), since.trades[0].id());
  auto tagged = NeedsYou::sinceLast(c, since);
  EXPECT_EQ(tagged.action->title, "See It");
  tagged.action->run();
  ASSERT_TRUE(*workspaceOf(*model).askedFocus);
  EXPECT_EQ(workspaceOf(*model).askedFocus->value().title, "Since your last report");

  // During a first look the tags wait: the item only opens the trades.
  since.trades.push_back(trip("TWO", kNow - kDay, kNow - 1800, -3));
  // Two trades turn "See It" into "See Them". The second one has no tag, which would otherwise
  // bring back "Add Tags", so it is the first look that holds the tags off.
  const auto first = NeedsYou::sinceLast(context(firstLook(kNow - 30 * kDay)), since);
  EXPECT_EQ(first.action->title, "See Them");
}

// ---- Rule changes ---------------------------------------------------------------------------

TEST_F(NeedsYouHarness, AFollowedRuleTurnedToLuckLeadsInTheLossTone) {
  const auto closed = trip("TOK", kNow - 3 * kDay, kNow - 2 * kDay, -20);
  auto followedRule = floorRule("followed", {closed.id()}, 0, RuleSpec{RuleSpec::TimeStop{3600}});
  auto other = floorRule("other", {closed.id()});
  // The followed rule is placed second in the book, so its leading place below can't come from the
  // book's order: rules[0] is "other" and rules[1] is "followed".
  const auto book = std::make_shared<const RuleBook>(bookOf({closed}, {other, followedRule}));
  publishedOf(*model).book = book;
  rulesOf(*model).set(book->rules[1], RuleState::following);
  // Makes sure the rule really is followed before the item is built. If the state were not taken,
  // the later checks on tone and order would fail for a reason hard to see.
  ASSERT_EQ(rulesOf(*model).state(book->rules[1]), RuleState::following);

  RuleChange stronger{"other", RuleChange::Kind::stronger};
  RuleChange luck{"followed", RuleChange::Kind::weaker};
  luck.grade = Trust::Grade::luck;
  // This id is in no rule of the book. It has to be counted in the title and skipped in the lines,
  // since there is no rule to take a text from.
  RuleChange gone{"gone", RuleChange::Kind::weaker};
  const auto c = context();
  const auto built = NeedsYou::ruleChanges(c, kNow - kDay, {stronger, luck, gone}, *book);
  EXPECT_EQ(built.tone, CardTone::loss);
  EXPECT_EQ(built.title.rfind("3 rules changed since ", 0), 0u);  // the gone rule counts, without a line
  ASSERT_TRUE(built.detail && built.info);
  // The followed rule's line is the detail, and the explanation repeats it ahead of the other
  // line, though "stronger" comes first in the input.
  EXPECT_EQ(*built.detail, RuleChangeText::line(luck, book->rules[1]));
  EXPECT_EQ(*built.info, RuleChangeText::line(luck, book->rules[1]) + "\n" + RuleChangeText::line(stronger, book->rules[0]));

  // With a single change the detail already says everything, so there is no explanation. Without a
  // followed rule turned to luck, the tone is the rule tone.
  const auto calm = NeedsYou::ruleChanges(c, kNow - kDay, {stronger}, *book);
  EXPECT_EQ(calm.tone, CardTone::rule);
  EXPECT_FALSE(calm.info);
  calm.action->run();
  EXPECT_EQ(*workspaceOf(*model).page, Workspace::Page::rules());
}

// ---- The weekly review ----------------------------------------------------------------------

TEST_F(NeedsYouHarness, WeekItemStartsTheReviewOrClosesTheLastWeekOnBothMarks) {
  WeekSummary summary;
  // Rounded down to midnight UTC, and the same UTC calendar gives lastMonday() below; with the
  // machine's time zone the result could move by a day.
  summary.start = Calendar::utc().startOfDay(kNow - 14 * kDay);
  summary.weeks = 2;
  summary.trades = 3;
  const Date lastWeek = summary.lastMonday(Calendar::utc());
  auto c = context();
  const auto open = NeedsYou::week(c, summary);
  EXPECT_EQ(open.title, summary.title());
  ASSERT_TRUE(open.action && open.dismiss);
  open.action->run();
  EXPECT_EQ(*weekOf(*model).reviewingWeek, summary);
  open.dismiss->run();
  // Closing from the item writes the same Monday to both marks, reviewed and closed. The item made
  // after this says "Review done" and has no buttons.
  EXPECT_EQ(*weekOf(*model).weekReviewed, lastWeek);
  EXPECT_EQ(*weekOf(*model).weekClosed, lastWeek);

  const auto done = NeedsYou::week(c, summary);
  EXPECT_EQ(*done.detail, "Review done");
  EXPECT_FALSE(done.action || done.dismiss);
}

TEST_F(NeedsYouHarness, ReadingTheWeekNoteNeverThrowsAtTheEdgesOfTime) {
  publishedOf(*model).review = std::make_shared<const Review>(complete());
  // The epoch, a moment far before it and one far after it. Each is used as the present and as the
  // last review at once, so the calendar work runs with both ends at the extreme.
  for (const Date at : {0.0, -1e12, 1e15}) {
    tickClock(*model, at);
    weekOf(*model).weekReviewed = at;
    // The note's content doesn't matter here. The cast drops the result, so that only an exception
    // can fail the check.
    EXPECT_NO_THROW(static_cast<void>(weekOf(*model).weekNote())) << at;
  }
}

// ---- Check-ins ------------------------------------------------------------------------------

TEST(NeedsYouCost, TheCostSentenceByTheTotalAndWhetherItIsABound) {
  // These tests run without the harness, so they set the locale themselves before any amount is
  // written.
  Fmt::setCurrentLocale("en_US");
  // Half a cent is the line: 0.004 has "almost no effect", while 0.005 is named as an amount. A
  // negative cost means that breaking the rule paid off, and the sentence says this was chance.
  struct Case {
    double cost;
    bool pathless;
    std::optional<std::string> sentence;
  } cases[] = {
      {0.004, false, "The trade that didn't follow had almost no effect"},
      {0.005, false, "The trade that didn't follow cost about " + Display::usd(0.005)},
      {-12, false, "The trade that didn't follow made $12.00 more by chance"},
      {20, true, "The trade that didn't follow cost up to $20.00"},
  };
  for (const auto& c : cases) {
    auto broken = brokenTrip("TOK", c.cost);
    // A trade without a price path gives only an upper bound, hence "cost up to". The other cases
    // get an empty path, whose presence alone is enough for the plain wording.
    if (!c.pathless) broken.trip.path = PricePath{};
    Adoption::All totals{{checkInOf("a", kNow, {broken}, RuleSpec{RuleSpec::PriceStop{0.2}})}, 1, 1, c.cost};
    EXPECT_EQ(NeedsYou::cost(totals), c.sentence) << c.cost;
  }
  // No break of known cost: no sentence at all.
  Adoption::All unknown{{checkInOf("a", kNow, {brokenTrip("TOK", std::nullopt)})}, 2, 1, 5};
  // The total says 5, but the one break has no known cost, so no sentence is made: the total alone
  // isn't enough.
  EXPECT_FALSE(NeedsYou::cost(unknown));
}

TEST_F(NeedsYouHarness, CheckInShowsWhatFollowingCostAndOpensTheBrokenTrades) {
  auto c = context();
  // Half a cent shows as the amount; less than that, none.
  Adoption::All small{{checkInOf("a", kNow - 3 * kDay, {brokenTrip("TOK", 0.004)})}, 4, 1, 0.004};
  const auto none = NeedsYou::checkIn(c, small);
  EXPECT_FALSE(none.amount);
  // The copy differs from the first case by 0.001 in the total. Its break still carries 0.004, so
  // the amount shown follows the total.
  Adoption::All edge = small;
  edge.cost = 0.005;
  const auto half = NeedsYou::checkIn(c, edge);
  ASSERT_TRUE(half.amount);
  // The cost is shown with its sign turned: a cost of 0.005 is money lost, so the amount is
  // -0.005.
  EXPECT_DOUBLE_EQ(*half.amount, -0.005);
  // The amount is what the trades that broke it cost, not what the rule keeps: it says so.
  EXPECT_EQ(half.amountWords, "Not followed");
  EXPECT_FALSE(none.amountWords);
  EXPECT_EQ(half.title, "Rule a");
  // The totals hold the trades and the breaks, and the followed ones are the difference: 4 - 1 =
  // 3. The split bar below uses the same 3 and 1.
  EXPECT_EQ(*half.detail, "3 of 4 trades followed it");
  EXPECT_EQ(std::get<NeedsItem::Split>(*half.figure), (NeedsItem::Split{3, 1}));
  ASSERT_TRUE(half.info);
  EXPECT_NE(half.info->find("Followed since "), std::string::npos);
  EXPECT_EQ(half.info->back(), '.');

  // Three broken trades open as "Not followed" through the rule book.
  publishedOf(*model).book = std::make_shared<const RuleBook>();
  // The three breaks have different symbols and opening days, so they stay three separate trips in
  // the set that the button opens.
  Adoption::All three{{checkInOf("a", kNow - 3 * kDay,
                                 {brokenTrip("A", 1, kNow - 4 * kDay), brokenTrip("B", 1, kNow - 3 * kDay),
                                  brokenTrip("C", 1, kNow - 2 * kDay)})},
                      5, 3, 3};
  const auto shown = NeedsYou::checkIn(c, three);
  EXPECT_EQ(shown.action->title, "Show the 3");
  EXPECT_EQ(*shown.action->help, "Show trades that broke it");
  shown.action->run();
  ASSERT_TRUE(*workspaceOf(*model).set);
  EXPECT_EQ(workspaceOf(*model).set->value().trips.size(), 3u);

  // With no break there is nothing to single out, so the button leads to the trades in general.
  Adoption::All kept{{checkInOf("a", kNow - 3 * kDay)}, 4, 0, 0};
  EXPECT_EQ(NeedsYou::checkIn(c, kept).action->title, "See Trades");
}

TEST_F(NeedsYouHarness, CheckInBeforeAnyTradeAndOverRulesOfDifferentDays) {
  auto c = context();
  // Zero trades is a case of its own: a share of 0 of 0 would say nothing, so the item has neither
  // a figure nor an amount nor a button, only when the rule began and what happens next.
  Adoption::All fresh{{checkInOf("a", kNow - kDay)}, 0, 0, 0};
  const auto waiting = NeedsYou::checkIn(c, fresh);
  EXPECT_EQ(waiting.title, "Rule a: no trades yet");
  EXPECT_EQ(*waiting.detail, "The count starts with your next trade");
  ASSERT_TRUE(waiting.info);
  EXPECT_EQ(waiting.info->rfind("Followed since ", 0), 0u);
  EXPECT_FALSE(waiting.figure || waiting.amount || waiting.action);

  // The adoption dates are nine and two days back. With several rules the title counts them, and
  // "it" becomes "them" in the detail.
  Adoption::All two{{checkInOf("a", kNow - 9 * kDay), checkInOf("b", kNow - 2 * kDay)}, 6, 0, 0};
  const auto both = NeedsYou::checkIn(c, two);
  EXPECT_EQ(both.title, Display::prose("Your 2 rules"));
  EXPECT_EQ(*both.detail, "6 of 6 trades followed them");
  EXPECT_FALSE(both.info);  // no costed break and no one adoption day
}

// ---- The next rule --------------------------------------------------------------------------

TEST_F(NeedsYouHarness, ReadyItemWithoutANextRuleOnlyCloses) {
  const auto rule = AdoptedRule::make("stop", RuleSpec{RuleSpec::TimeStop{3600}}, std::nullopt, "Time stop", {},
                                      kNow - 20 * kDay);
  // The three numbers are the days followed, the trades in that time and those that followed the
  // rule: 20 days, 8 trades, 7 followed.
  const auto built = NeedsYou::ready(context(), RulesModel::Followed{rule, NextRule::Progress{20, 8, 7}});
  EXPECT_EQ(built.id, "ready.stop");
  EXPECT_EQ(built.title, Display::prose("You followed Time stop for 20 days"));
  EXPECT_EQ(*built.detail, "7 of 8 trades followed it");
  EXPECT_FALSE(built.action);
  EXPECT_FALSE(built.info);
  ASSERT_TRUE(built.dismiss);
  built.dismiss->run();
  // Closing is remembered under the rule's own id, "stop", not under the item's id "ready.stop".
  EXPECT_TRUE(rulesOf(*model).readyNoted->contains("stop"));
}

// ---- Open positions -------------------------------------------------------------------------

TEST(NeedsYouBreaks, EachKindSaysHowFarPastItsLineThePositionIs) {
  Fmt::setCurrentLocale("en_US");
  // The title "Token Limit" is the same for each break, so a text that shows it has fallen back to
  // the rule's title for want of wording of its own.
  const auto broken = [](RuleSpec spec, double value) {
    return PositionCall::Break{AdoptedRule::make("r", std::move(spec), std::nullopt, "Token Limit", {}, kNow),
                               Gauge{value, 1, Gauge::Unit::number, true}};
  };
  // The two texts take their numbers from different places: "down 25%" from the gauge's value, and
  // the -20% stop from the rule's spec, not from the gauge's limit, which is 1 here.
  const auto price = broken(RuleSpec{RuleSpec::PriceStop{0.2}}, 0.25);
  EXPECT_EQ(NeedsYou::BreakText::moved(price), "down 25%");
  EXPECT_EQ(NeedsYou::BreakText::limit(price), "Below your \u221220% stop");
  const auto target = broken(RuleSpec{RuleSpec::TakeProfit{0.5}}, 0.6);
  EXPECT_EQ(NeedsYou::BreakText::limit(target), "Above your +50% target");
  const auto time = broken(RuleSpec{RuleSpec::TimeStop{86'400}}, 3 * kDay);
  EXPECT_EQ(NeedsYou::BreakText::moved(time), "open " + NeedsYou::roughly(3 * kDay));
  EXPECT_EQ(NeedsYou::BreakText::limit(time), "Over your limit of " + Fmt::duration(86'400));
  const auto other = broken(RuleSpec{RuleSpec::TokenLimit{3}}, 4);
  EXPECT_EQ(NeedsYou::BreakText::moved(other), "past a limit you're following");
  EXPECT_EQ(NeedsYou::BreakText::limit(other), "Token Limit");
}

TEST_F(NeedsYouHarness, PositionsItemNamesOneBreakOrListsTheSymbols) {
  auto c = context();
  // A price stop at 20% with the position 25% down, so the line is passed by five points.
  const PositionCall::Break stop{AdoptedRule::make("p", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Price stop", {},
                                                   kNow - 9 * kDay),
                                 Gauge{0.25, 0.2, Gauge::Unit::fraction, true}};
  auto one = callOf("ONE", {stop});
  one.trip.proceeds = 0;
  one.trip.costOfSold = 0;
  const auto single = NeedsYou::positions(c, {one});
  EXPECT_EQ(single.title, "ONE is down 25%");
  EXPECT_EQ(*single.detail, Display::prose("Below your \u221220% stop \u00B7 open " + NeedsYou::roughly(3 * kDay)));
  EXPECT_EQ(single.info->rfind("Open ", 0), 0u);
  EXPECT_EQ(*single.action->help, "Hold it, or sell in your wallet");
  single.action->run();
  // The button does two things: it goes to the positions page and opens the pane of this very
  // position.
  EXPECT_EQ(*workspaceOf(*model).page, Workspace::Page::positions());
  EXPECT_EQ(*workspaceOf(*model).pane, Workspace::Pane::position(one.id()));

  // A call with only buy-again lines takes the several-positions form.
  EXPECT_FALSE(single.figure);  // no followed line to draw the position against
  const auto lone = NeedsYou::positions(c, {callOf("LONE", {})});
  EXPECT_EQ(*lone.detail, "LONE.");
  EXPECT_FALSE(lone.figure);

  // At most three symbols are named and the rest are counted: four positions give A, B, C and "1
  // more".
  const auto four = NeedsYou::positions(c, {callOf("A", {}), callOf("B", {}), callOf("C", {}), callOf("D", {})});
  EXPECT_EQ(four.title, "4 positions breached a limit you follow");
  EXPECT_EQ(*four.detail, Display::prose("A, B, C and 1 more."));
}

// ---- Wallet suggestions ---------------------------------------------------------------------

TEST_F(NeedsYouHarness, SuggestionTellsWhatWasSentAndItsButtonsAddOrForgetTheWallet) {
  auto c = context();
  // Two positions sent and no cash transfers, so the item speaks of positions. The next suggestion
  // has no positions and three transfers worth $250, and speaks of those.
  WalletSuggestion sent{kOther, {Network::base()}, 2, 0.5, 0, 0};
  const auto positions = NeedsYou::suggestion(c, sent);
  EXPECT_EQ(positions.title, "Is 0x22\u2026\u20602222 your wallet?");
  EXPECT_EQ(*positions.detail, Display::prose("You sent it 2 positions without a sale"));
  EXPECT_EQ(*positions.info, "If this is your wallet, add it to include these positions.");
  // The title shortens the address for reading, so the full one is offered for copying.
  EXPECT_EQ(*positions.copy, kOther);

  WalletSuggestion cash{kOther, {Network::base()}, 0, 0, 3, 250};
  const auto transfers = NeedsYou::suggestion(c, cash);
  EXPECT_EQ(*transfers.detail, Display::prose("You sent it $250 in 3 transactions"));

  transfers.dismiss->run();
  EXPECT_TRUE(walletsOf(*model).notMine->contains(kOther));
  // Run after the dismissal on purpose: the two buttons work apart, and the wallet is still added
  // although it was just marked as not the trader's.
  transfers.action->run();
  ASSERT_EQ(publishedOf(*model).wallets->size(), 1u);
  EXPECT_EQ(publishedOf(*model).wallets->front().address, kOther);
}

// ---- Rows -----------------------------------------------------------------------------------

TEST(NeedsRowLook, AmountColoursByTheHalfCent) {
  // Anything under half a cent either way is muted, so an amount that would round to $0.00 isn't
  // coloured as a gain or a loss.
  EXPECT_EQ(NeedsRow::amountTint(-0.004), PaletteColor::muted);
  EXPECT_EQ(NeedsRow::amountTint(0.004), PaletteColor::muted);
  EXPECT_EQ(NeedsRow::amountTint(-12), PaletteColor::loss);
  EXPECT_EQ(NeedsRow::amountTint(12), PaletteColor::gain);
}

TEST(NeedsRowLook, AFigureCarriesTheExplanationAsItsTooltipAndCopyIsOfferedOnlyWithAText) {
  NeedsItem bare{"bare", "info.circle", CardTone::neutral, "Just a title"};
  NeedsRow plain(bare, true);
  EXPECT_EQ(plain.titleLabel()->toolTip().contains("Just a title"), true);
  EXPECT_EQ(plain.infoLabel(), nullptr);
  EXPECT_EQ(plain.actionButton(), nullptr);
  EXPECT_EQ(plain.dismissButton(), nullptr);
  EXPECT_EQ(plain.copyAction(), nullptr);

  NeedsItem figured = bare;
  figured.info = "Three of four followed.";
  figured.figure = NeedsItem::Split{3, 1};
  figured.copy = "0xabc";
  NeedsRow row(figured, false);
  // When a figure takes the middle column, the explanation has no label of its own and moves into
  // the figure's tooltip, which is checked next. Without that it would be lost.
  EXPECT_EQ(row.infoLabel(), nullptr);
  ASSERT_NE(qobject_cast<SplitBar*>(row.figure()), nullptr);
  EXPECT_TRUE(row.figure()->toolTip().contains("Three of four followed."));
  EXPECT_TRUE(row.titleLabel()->toolTip().contains("0xabc"));
  ASSERT_NE(row.copyAction(), nullptr);
  // This replaces the text on the application's clipboard.
  row.copyAction()->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0xabc");
}

TEST(NeedsRowLook, AWideCardPutsTheWordsBesideTheMiddleColumn) {
  NeedsItem text{"t", "info.circle", CardTone::neutral, "Title"};
  text.info = "The whole explanation.";
  NeedsRow wide(text, true);
  NeedsRow narrow(text, false);
  // In a wide row the words are a direct child of the row and keep a minimum width that grows with
  // the text zoom. In a narrow row the words and the middle share one parent inside it.
  EXPECT_EQ(wide.words()->parentWidget(), &wide);
  EXPECT_EQ(wide.words()->minimumWidth(), static_cast<int>(zoomed(250)));
  EXPECT_NE(narrow.words()->parentWidget(), &narrow);
  EXPECT_EQ(narrow.words()->parentWidget(), narrow.middle()->parentWidget());
  ASSERT_NE(wide.infoLabel(), nullptr);
  EXPECT_EQ(wide.infoLabel()->text(), "The whole explanation.");
}

TEST_F(NeedsYouHarness, RowButtonsRunTheirItemsActions) {
  WalletSuggestion cash{kOther, {Network::base()}, 0, 0, 3, 250};
  // The item carries its actions as closures over the model, so the row can run them without
  // knowing what they do. Both buttons are real clicks here, unlike in the suggestion test above.
  NeedsRow row(NeedsYou::suggestion(context(), cash), true);
  row.show();
  click(row.dismissButton());
  EXPECT_TRUE(walletsOf(*model).notMine->contains(kOther));
  click(row.actionButton());
  ASSERT_EQ(publishedOf(*model).wallets->size(), 1u);
}

TEST_F(NeedsYouHarness, ClosingAnItemInTheListTakesItsRowAway) {
  // The growth record compares a review with itself. That is enough for the item to appear, since
  // it needs the record and not a difference.
  const Review replaced = complete();
  reviewOf(*model).growth = ReadGrowth(replaced, RuleBook{}, std::nullopt, replaced, RuleBook{}, {}, Calendar::utc());
  NeedsYouList list(context());
  list.show();
  ASSERT_EQ(list.rows().size(), 1u);
  ASSERT_EQ(list.rows().front()->item().id, "growth");
  click(list.rows().front()->dismissButton());
  // The list rebuilds from the event loop, not inside the click, so the row stays in place until
  // events are processed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(list.rows().empty());
  EXPECT_TRUE(list.isHidden());
}

}  // namespace needs_you_tests
}  // namespace
}  // namespace qx::app
