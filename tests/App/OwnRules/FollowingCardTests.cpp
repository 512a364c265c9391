// The card of a followed rule: which sections its inputs bring, the texts and colours they
// take at their edges, the day cells' layout, and every control clicked as a trader would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <limits>

#include "Charts/MoneyCard.h"
#include "Foundation/Fmt.h"
#include "OwnRules/DayCells.h"
#include "OwnRules/FollowingCard.h"
#include "Seals/Seals.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/TripSupport.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace following_card_tests {

// Dates here are counted in seconds, so a whole number of kDay can be added to one directly.
constexpr Date kDay = 86'400;
// Twenty days before 1'780'000'000, the moment inputsOf() takes as now, so a card built by the
// helpers has been followed for exactly 20 days unless a test moves the clock.
constexpr Date kAdopted = 1'780'000'000 - 20 * kDay;

// The fraction 0.15 has to agree with the "15%" in the advice text that checkInOf() writes out by
// hand.
const RuleSpec kStop{RuleSpec::PriceStop{0.15}};

/// The locale the texts are compared in, put back afterwards.
class EnglishTexts : public ::testing::Test {
 protected:
  ::qx::test::LocaleScope english_;
};

// Passes one and two days after adoption as the trip's times, so it falls within the followed
// period. withPath attaches an empty PricePath: what the cost wording looks at is whether a path
// is there, so an empty one is enough, and leaving it out stands for a trade whose prices could
// not be seen.
RoundTrip tripOf(std::string symbol, double pnl, bool withPath = true) {
  auto t = testing_trips::trip(std::move(symbol), kAdopted + kDay, kAdopted + 2 * kDay, pnl);
  if (withPath) t.path = PricePath{};
  return t;
}

// A break on a trip that lost 10. The cost is given separately from that loss, and nullopt stands
// for a break without a dollar figure, which is different from a cost of zero.
CheckIn::Break breakOf(std::optional<double> cost, bool withPath = true, std::string symbol = "BONK") {
  return CheckIn::Break{tripOf(std::move(symbol), -10, withPath), cost};
}

// The trade count is taken as given and is not derived from breaks or days, which start out empty.
// A test that adds breaks or days must pick a count that goes with them.
CheckIn checkInOf(RuleSpec spec = kStop, std::int64_t trades = 0) {
  CheckIn c;
  c.rule = AdoptedRule::make("sol.pricestop", std::move(spec), std::nullopt, "Price stop",
                             Advice{"Price stop: Sell when a token falls 15% below your buy.", "", ""}, kAdopted);
  c.trades = trades;
  return c;
}

// Stands for the report still proposing the rule. Tests put it in Inputs::today, and leaving today
// empty means the rule is no longer proposed.
RuleBook::Rule proposed() {
  RuleBook::Rule rule;
  rule.name = "Price stop";
  rule.trust = Trust{};
  return rule;
}

// The smallest inputs a card can be built from: no callbacks, no proposal and no optional
// sections. Each test adds what it is about, so a section that shows up can be traced to the field
// that was set. UTC keeps the dates independent of the machine's time zone.
FollowingCard::Inputs inputsOf(CheckIn checkIn) {
  FollowingCard::Inputs in;
  in.checkIn = std::move(checkIn);
  in.calendar = Calendar::utc();
  in.now = kAdopted + 20 * kDay;
  return in;
}

// Searches all descendants by object name and gives null when the name is absent or belongs to
// another widget type. The tests use that null to prove a section was not built. The card owns the
// result, and setInputs() may replace its parts, so look a part up again after calling it.
template <typename T = QWidget>
T* part(const QWidget& card, const char* name) {
  return card.findChild<T*>(name);
}

// Tries RunsLabel first because its text is held in styled runs, which plain() joins. A missing
// part gives a marker naming it, so a failed comparison says which widget was absent instead of
// crashing on a null pointer.
QString textOf(const QWidget& card, const char* name) {
  if (auto* runs = part<RunsLabel>(card, name)) return runs->plain();
  if (auto* label = part<QLabel>(card, name)) return label->text();
  if (auto* button = part<QAbstractButton>(card, name)) return button->text();
  return "<missing " + QString(name) + ">";
}

// For tests that send mouse clicks: the card gets a size, is shown, and has its pending events
// handled, so its children have real positions to be clicked at. Tests that read just texts and
// colours build a FollowingCard directly.
std::unique_ptr<FollowingCard> shown(FollowingCard::Inputs in) {
  auto card = std::make_unique<FollowingCard>(std::move(in));
  card->resize(560, 900);
  card->show();
  QApplication::processEvents();
  return card;
}

// ---- Day cells ---------------------------------------------------------------------------------

TEST(DayCells, FitsTheRecordsStripAsItsTableSays) {
  const DayCells cells = DayCells::record();
  struct Row {
    std::int64_t days, perRow, rows;
    double cell, height;
  };
  // The gap is 2, a cell is 18 high and at most 14 wide. 25 days still fit one row: (200 - 24 * 2)
  // / 25 = 6.08. 26 would need cells of 5.77, so they go to two rows of 13: (200 - 12 * 2) / 13 =
  // 13.54, with height 2 * 18 + 2 = 38. 51 days need three rows, shared evenly as 17 each rather
  // than 25, 25 and 1. Zero days are laid out like one.
  for (const Row& r : std::vector<Row>{{0, 1, 1, 14, 18},
                                       {1, 1, 1, 14, 18},
                                       {10, 10, 1, 14, 18},
                                       {25, 25, 1, 6.08, 18},
                                       {26, 13, 2, 13.54, 38},
                                       {30, 15, 2, 11.47, 38},
                                       {51, 17, 3, 9.88, 58},
                                       {60, 20, 3, 8.1, 58},
                                       {100, 25, 4, 6.08, 78}}) {
    const auto fit = cells.fit(200, r.days);
    EXPECT_EQ(fit.perRow, r.perRow) << r.days;
    EXPECT_EQ(fit.rows, r.rows) << r.days;
    // The table gives widths to two decimals, so the tolerance is half of the last one.
    EXPECT_NEAR(fit.cell, r.cell, 0.005) << r.days;
    EXPECT_EQ(cells.size(200.0, r.days), (Size{200, r.height})) << r.days;
  }
  // At text zoom 1.3 the strip is 260 wide: 30 days in one row.
  const auto zoomedFit = cells.fit(260, 30);
  EXPECT_EQ(zoomedFit.perRow, 30);
  EXPECT_EQ(zoomedFit.rows, 1);
  // (260 - 29 * 2) / 30 = 6.73, wide enough for one row, where the same 30 days needed two rows at
  // 200.
  EXPECT_NEAR(zoomedFit.cell, 6.73, 0.005);
  // Without a width, room for every cell at its widest.
  EXPECT_EQ(cells.size(std::nullopt, 10), (Size{160, 18}));
  // Placed from the leading edge, row by row.
  const auto placed = cells.place(Rect{10, 5, 200, 38}, 26);
  ASSERT_EQ(placed.size(), 26u);
  EXPECT_EQ(placed[0].x, 10);
  EXPECT_NEAR(placed[12].x, 10 + 12 * (200 - 24) / 13.0 + 24, 1e-9);
  EXPECT_EQ(placed[13].x, 10);
  EXPECT_EQ(placed[13].y, 25);
}

// Converting NaN, an infinity or a value beyond the integer's range to an integer is undefined
// behaviour in C++. 1e300 is finite but far too large, and -50 would give a negative count, so
// both belong with the non-finite widths. Whatever the width, the fit must stay between one cell
// and the 40 days in a row.
TEST(DayCells, WidthsThatAreNotFiniteNeverReachAnInteger) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double width : {nan, inf, -inf, -50.0, 1e300}) {
    const auto fit = DayCells::record().fit(width, 40);
    EXPECT_GE(fit.rows, 1) << width;
    EXPECT_GE(fit.perRow, 1) << width;
    EXPECT_LE(fit.perRow, 40) << width;
    EXPECT_TRUE(std::isfinite(fit.cell) && fit.cell >= 0 && fit.cell <= 14) << width;
  }
  // A layout whose cells and gaps take no room at all would fit any number in a row.
  const DayCells flat{0, 18, 0, 14};
  // With cell and gap both zero, dividing the width by their sum has no finite answer, so the
  // count must be held to the seven days there are.
  const auto fit = flat.fit(200, 7);
  EXPECT_EQ(fit.perRow, 7);
  EXPECT_EQ(fit.rows, 1);
}

TEST_F(EnglishTexts, DayCellTipsAndLabel) {
  const Calendar utc = Calendar::utc();
  const Date day = 1'780'000'000;
  const std::string date = Fmt::shortWeekdayDay(day, utc);
  struct Row {
    std::int64_t trades, broke;
    std::string tip;
  };
  // A single trade has its own wording: "followed" rather than "all followed", and no "1 of 1"
  // when it broke the rule.
  for (const Row& r : std::vector<Row>{{0, 0, date + ": no trades"},
                                       {1, 0, date + ": 1 trade, followed"},
                                       {3, 0, date + ": 3 trades, all followed"},
                                       {1, 1, date + ": 1 trade, not followed"},
                                       {3, 2, date + ": 2 of 3 trades not followed"}})
    EXPECT_EQ(DayCellStrip::tip({day, r.trades, r.broke}, utc), r.tip);
  // The label counts days, not trades. The first and last days were followed, the third counts as
  // not followed because one of its three trades broke the rule, and the second had no trades and
  // is in neither count.
  const std::vector<CheckIn::Day> days{{day, 2, 0}, {day + kDay, 0, 0}, {day + 2 * kDay, 3, 1}, {day + 3 * kDay, 1, 0}};
  EXPECT_EQ(DayCellStrip::label(days, day, utc), "Days since " + Fmt::day(day, utc) + ": 2 followed, 1 not followed");

  // The strip: the record's 200-point width, one row, and each cell finds its own day.
  DayCellStrip strip(days, day, utc);
  // The cells are read from the widget's own geometry, so the strip needs its hinted size before
  // cells() and dayAt() are asked.
  strip.resize(strip.sizeHint());
  EXPECT_EQ(strip.sizeHint(), QSize(200, 18));
  EXPECT_EQ(strip.accessibleName().toStdString(), DayCellStrip::label(days, day, utc));
  const auto cells = strip.cells();
  ASSERT_EQ(cells.size(), 4u);
  // Four cells could each be 48.5 wide in 200 points, so the cap of 14 applies and the row ends at
  // 4 * 14 + 3 * 2 = 62.
  EXPECT_EQ(cells[1].width(), 14);
  EXPECT_EQ(strip.dayAt(cells[2].center()), 2u);
  // The strip still has empty room to the right of the last cell. A point there must find no day
  // instead of snapping to the nearest one.
  EXPECT_EQ(strip.dayAt(QPointF(cells[3].right() + 1, 9)), std::nullopt) << "past the last cell";
}

// ---- Where money came from -------------------------------------------------------------------

TEST_F(EnglishTexts, MoneyCardNamesWhereAFlowCameFrom) {
  // Builds a flow with just the fields the wording depends on. The network is set because the "Not
  // seen" text names it.
  const auto flow = [](CashFlow::Kind kind, CashSource source, bool removed = false) {
    CashFlow f;
    f.kind = kind;
    f.source = std::move(source);
    f.removed = removed;
    f.network = Network::solana();
    return f;
  };
  using K = CashFlow::Kind;
  // Being removed wins over the source: this flow came from an app, yet the text speaks of the
  // removed token. The next cases show the kind winning too, since Kraken is not mentioned for
  // tokens or for opening balances. For the deposits below, the source decides.
  EXPECT_EQ(MoneyCard::from(flow(K::positionIn, CashSource::app(), true)), "From a token you removed");
  EXPECT_EQ(MoneyCard::from(flow(K::positionIn, CashSource::exchange("Kraken"))), "Tokens from before your history");
  EXPECT_EQ(MoneyCard::from(flow(K::unseenIn, CashSource::unknown())), "Not seen: " + Network::solana().name());
  EXPECT_EQ(MoneyCard::from(flow(K::opening, CashSource::exchange("Kraken"))), "In your wallets when history starts");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::exchange("Kraken"))), "From Kraken");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::bridge("Wormhole"))), "From Wormhole");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::bridge(std::nullopt))), "From a bridge");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::wallet())), "From a wallet that isn't yours");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::app())), "From an app");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::returned())), "From an address you sent funds to");
  EXPECT_EQ(MoneyCard::from(flow(K::deposit, CashSource::unknown())), "From an address Vornacle can't find");
}

// ---- Sections --------------------------------------------------------------------------------

TEST_F(EnglishTexts, SectionsFollowTheirInputs) {
  struct Row {
    std::string what;
    bool inLens, today;
    std::vector<const char*> present, absent;
  };
  // inLens and today together choose the top of the card. In a lens, a proposed rule needs one
  // heading line, and one that is no longer proposed gets the header back with a way to stop. On
  // its own, a proposed rule carries the state control.
  const std::vector<Row> rows = {
      {"in a lens, proposed", true, true, {"followHeading"}, {"header", "ruleName", "stateControl", "doNotFollow", "driftGone"}},
      {"in a lens, no longer proposed", true, false, {"header", "doNotFollow", "driftGone"}, {"followHeading", "stateControl"}},
      {"on its own, proposed", false, true, {"header", "stateControl"}, {"followHeading", "doNotFollow", "driftGone"}},
  };
  for (const Row& r : rows) {
    auto in = inputsOf(checkInOf());
    in.inLens = r.inLens;
    if (r.today) in.today = proposed();
    FollowingCard card(in);
    for (const char* name : r.present) EXPECT_TRUE(part(card, name)) << r.what << ": " << name;
    for (const char* name : r.absent) EXPECT_FALSE(part(card, name)) << r.what << ": " << name;
    // The card chrome only outside a lens.
    EXPECT_EQ(card.findChild<Card*>() != nullptr, !r.inLens) << r.what;
    // Nothing optional was given: no free test, sells, regime, seal, progress or details.
    for (const char* name : {"freeTest", "afterLine", "regimeLine", "sealLine", "toward", "ready", "disclosure", "drift"})
      EXPECT_FALSE(part(card, name)) << r.what << ": " << name;
  }

  // Each optional input brings its section.
  auto checkIn = checkInOf(kStop, 4);
  // The moves after the three sales are 0.1, 0.2 and 0.3, so the median is 0.2 and the sentence
  // below must read +20%.
  for (int i = 0; i < 3; ++i) {
    auto sold = tripOf("WIF", 5);
    sold.moveAfterExit = 0.1 * (i + 1);
    checkIn.soldAtLine.push_back(sold);
  }
  auto in = inputsOf(checkIn);
  in.inLens = true;
  in.today = proposed();
  // The rule is followed at 0.15 and the offer is to move it to 0.2. The old rule travels with the
  // offer, so both settings are at hand.
  in.moved = Drift{checkIn.rule, RuleSpec{RuleSpec::PriceStop{0.2}}, 12, 34};
  in.freeTest = PassBook::FreeTest{9, 0.0};
  ShadowReport::RuleValue::Window window{30, Regime::chop, 6, 10, 20, std::pair{-30.0, -2.0}};
  in.inRegime = std::pair{Regime::chop, window};
  in.sealed = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{checkIn.rule}, ""}, kAdopted);
  in.progress = NextRule::Progress{3, 4, 4};
  FollowingCard card(in);
  for (const char* name : {"drift", "freeTest", "afterLine", "regimeLine", "sealLine", "toward", "disclosure"})
    EXPECT_TRUE(part(card, name)) << name;
  // Folded details are not built at all, rather than built and hidden, so looking them up gives
  // null until the card is opened.
  EXPECT_FALSE(part(card, "details")) << "folded at first";
  EXPECT_EQ(textOf(card, "afterLineText"),
            "After 3 sales when this rule triggered, the median price move over the next 30 days was +20%.");

  // The regime line: lower-case title, range, and costly only when the range's top is a loss
  // and the rule cost more than it added.
  const QString costly = textOf(card, "regimeLine");
  EXPECT_TRUE(costly.startsWith("In " + QString::fromStdString(title(Regime::chop)).toLower() + " (last 30 days)")) << costly.toStdString();
  EXPECT_TRUE(costly.endsWith(" It costs money in this market.")) << costly.toStdString();
  EXPECT_EQ(part<ThemedLabel>(card, "regimeLine")->palette().color(QPalette::WindowText), Theme::color(PaletteColor::lossInk));
  // Makes the two amounts equal while the range's top stays at -2. The warning must go, which
  // shows that a range wholly in loss is not enough by itself.
  window.blocked = window.killed;
  in.inRegime = std::pair{Regime::chop, window};
  card.setInputs(in);
  EXPECT_FALSE(textOf(card, "regimeLine").contains("costs money"));
  // Without a range the line keeps its other words, drops the range and falls back to the body
  // colour.
  window.range.reset();
  in.inRegime = std::pair{Regime::chop, window};
  card.setInputs(in);
  EXPECT_FALSE(textOf(card, "regimeLine").contains("Range"));
  EXPECT_EQ(part<ThemedLabel>(card, "regimeLine")->palette().color(QPalette::WindowText), Theme::color(PaletteColor::body));

  // The free test's mean: 0 is the loss colour, below 0 the accent.
  EXPECT_EQ(part<RunsLabel>(card, "freeTest")->runs().at(1).tint, PaletteColor::loss);
  EXPECT_EQ(textOf(card, "freeTest"),
            "Free test: 9 tokens this rule rejected (and you didn't buy) averaged 0% at your usual hold time.");
  // These are tokens the rule kept the trader out of, so their average loss speaks for the rule
  // and takes the accent. A mean of exactly 0 does not count in its favour.
  in.freeTest = PassBook::FreeTest{9, -0.01};
  card.setInputs(in);
  EXPECT_EQ(part<RunsLabel>(card, "freeTest")->runs().at(1).tint, PaletteColor::accent);
}

TEST_F(EnglishTexts, SignedSettingsInEveryPlace) {
  // The sign belongs to the kind of rule: a stop lies below the buy price and a profit target
  // above it, while a cooldown has no direction. The minus is U+2212, not the ASCII hyphen, so
  // comparisons must use the same character.
  EXPECT_EQ(FollowingCard::signedSetting(kStop), "\u2212" + kStop.setting());
  const RuleSpec take{RuleSpec::TakeProfit{0.5}};
  EXPECT_EQ(FollowingCard::signedSetting(take), "+" + take.setting());
  const RuleSpec cool{RuleSpec::Cooldown{}};
  EXPECT_EQ(FollowingCard::signedSetting(cool), cool.setting());

  auto in = inputsOf(checkInOf());
  in.inLens = true;
  in.today = proposed();
  in.moved = Drift{in.checkIn.rule, RuleSpec{RuleSpec::PriceStop{0.2}}, 12, 34};
  FollowingCard card(in);
  const std::string day = Fmt::day(kAdopted, in.calendar);
  EXPECT_EQ(textOf(card, "followHeading").toStdString(), "Following at \u2212" + kStop.setting() + " since " + day + ".");
  auto* follow = part<QAbstractButton>(card, "followDrift");
  ASSERT_TRUE(follow);
  const RuleSpec to{RuleSpec::PriceStop{0.2}};
  EXPECT_EQ(follow->text().toStdString(), "Follow \u2212" + to.setting());
  // The button shows the signed setting, but its tooltip says the same thing in a sentence and
  // uses the plain one. No U+2212 may appear anywhere in it.
  EXPECT_TRUE(follow->toolTip().contains(QString::fromStdString("Follow " + to.setting() + " starting today.")));
  EXPECT_FALSE(follow->toolTip().contains(QChar(0x2212)));

  in.inLens = false;
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "atSince").toStdString(), "At \u2212" + kStop.setting() + " since " + day);
}

// ---- The random-day test -----------------------------------------------------------------------

TEST_F(EnglishTexts, TheTestBoxCountsItsDaysAndThenCloses) {
  auto checkIn = checkInOf();
  const Calendar utc = Calendar::utc();
  checkIn.rule.experiment = Experiments::plan(2, checkIn.rule.id, kAdopted, utc);
  // Refers into the local checkIn. inputsOf() below receives a copy, so this reference stays valid
  // while the inputs change. Two weeks give one entry for each of the 14 days.
  const auto& experiment = *checkIn.rule.experiment;
  ASSERT_EQ(experiment.on.size(), 14u);
  auto in = inputsOf(checkIn);
  int stopped = 0;
  in.stopTest = [&] { ++stopped; };

  in.now = experiment.start - kDay;  // before its start: day 1
  // A moment before the start is held at day 1 instead of becoming day 0 or a negative one.
  EXPECT_EQ(FollowingCard::testDay(experiment, in.now, utc), (FollowingCard::TestDay{1, 14, false}));
  // Thirteen full days and one hour after the start is within the fourteenth day. The comparison
  // is still absent because no result has been given.
  in.now = experiment.start + 13 * kDay + 3600;  // the last day
  {
    auto card = shown(in);
    // Checked up to the word that says whether the rule is on today, since that depends on the
    // day's entry in the plan.
    EXPECT_TRUE(textOf(*card, "testStatus").startsWith("Random-day test: day 14 of 14. Today the rule "));
    EXPECT_EQ(textOf(*card, "stopTest"), "Stop Test");
    EXPECT_FALSE(part(*card, "startTest")) << "no start menu while a test runs";
    EXPECT_FALSE(part(*card, "testComparison"));
  }
  in.now = experiment.start + 14 * kDay;  // the day after
  // A finished result, with -3 as the low end of its range and no share of trades that kept to the
  // rule. The missing share is why testFollowed must not appear.
  in.result = ExperimentResult{7, 7, 12.5, -3, 20, std::nullopt, true};
  auto card = shown(in);
  EXPECT_EQ(textOf(*card, "testStatus"), "Random-day test complete.");
  EXPECT_EQ(textOf(*card, "stopTest"), "Close Test");
  EXPECT_TRUE(textOf(*card, "testComparison").startsWith("On rule days, daily results averaged +"));
  EXPECT_TRUE(textOf(*card, "testComparison").contains("(range: \u2212"));
  EXPECT_FALSE(part(*card, "testFollowed"));
  // Stop Test and Close Test are one button under one object name, and both call stopTest.
  QTest::mouseClick(part<QWidget>(*card, "stopTest"), Qt::LeftButton);
  EXPECT_EQ(stopped, 1);

  // The date stays past the test's end and just the result changes, yet the wording turns to "So
  // far". The comparison's words follow the result's last flag, not the day. The share of 0.75 now
  // brings the line about sticking to the rule.
  in.result = ExperimentResult{3, 3, 1, -1, 2, 0.75, false};
  card->setInputs(in);
  EXPECT_TRUE(textOf(*card, "testComparison").startsWith("So far, on days with the rule, the daily average was "));
  EXPECT_TRUE(textOf(*card, "testComparison").contains("vs. other days. Range: "));
  EXPECT_EQ(textOf(*card, "testFollowed"), "You stuck to the rule on 75% of trades on its days.");
}

TEST_F(EnglishTexts, TheStartMenuOffersFourLengthsWhereATestFits) {
  auto in = inputsOf(checkInOf());
  std::vector<int> started;
  // The start button needs this callback, and it stays set for the rest of the test. The cases
  // without a button further down therefore depend on the rule and its deposits.
  in.startTest = [&](int weeks) { started.push_back(weeks); };
  auto card = shown(in);
  auto* start = part<QAbstractButton>(*card, "startTest");
  ASSERT_TRUE(start && card->testMenu());
  // The click has to return with the menu still open, so the menu must be shown without a nested
  // event loop. One that blocked would hang the test here.
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_TRUE(card->testMenu()->isVisible());
  QStringList titles;
  for (QAction* item : card->testMenu()->actions()) {
    titles << item->text();
    // Triggering an action from code runs its handler but leaves the popup open, which is why the
    // menu is hidden after the loop.
    item->trigger();
  }
  card->testMenu()->hide();
  EXPECT_EQ(titles, (QStringList{"2 weeks", "4 weeks", "6 weeks", "8 weeks"}));
  EXPECT_EQ(started, (std::vector<int>{2, 4, 6, 8}));

  // Never for positions held too long, nor for a reload rule, even with no deposits.
  in.checkIn = checkInOf(RuleSpec{RuleSpec::ReviewOld{7 * 86'400}});
  card->setInputs(in);
  EXPECT_FALSE(part(*card, "startTest"));
  in.checkIn = checkInOf();
  // A deposits list that is present but empty already marks a reload rule. The spec is the same
  // price stop that could start a test above, so the list alone makes the difference.
  in.deposits = std::vector<Tranche>{};
  card->setInputs(in);
  EXPECT_FALSE(part(*card, "startTest"));
}

// ---- The record --------------------------------------------------------------------------------

TEST_F(EnglishTexts, RecordVariants) {
  // A reload rule: its deposits, whatever the trades.
  auto in = inputsOf(checkInOf(kStop, 5));
  // The five trades in the check-in must not show. An empty list gives the sentence about adding
  // no funds, while nullopt would bring back the record of trades.
  in.deposits = std::vector<Tranche>{};
  FollowingCard card(in);
  EXPECT_EQ(textOf(card, "record"), "You haven't added funds during a wait since following this rule.");
  std::vector<Tranche> five(5);
  // Five deposits of $100 on consecutive days, each still worth $100, so money in and value today
  // are both $500 and the value is neither gain nor loss.
  for (std::size_t i = 0; i < five.size(); ++i) {
    five[i].flow.usd = 100;
    five[i].flow.time = kAdopted + static_cast<double>(i) * kDay;
    five[i].flow.source = CashSource::exchange("Kraken");
    five[i].valueNow = 100;
  }
  in.deposits = five;
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "depositsLine"), "You added funds 5 times during a wait: $500. Worth $500 today.");
  EXPECT_EQ(part<RunsLabel>(card, "depositsLine")->runs().at(3).tint, PaletteColor::ink);
  const auto lines = card.findChildren<QLabel*>("deposit");
  // Three of the five deposits are listed, and the first of them is the one dated at adoption.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0]->text().toStdString(), Fmt::day(kAdopted, in.calendar) + " \u00b7 $100 \u00b7 From Kraken");
  // One cent less makes the total $499.99. The loss colour must follow the exact sum, however
  // small the difference.
  five[0].valueNow = 99.99;
  in.deposits = five;
  card.setInputs(in);
  EXPECT_EQ(part<RunsLabel>(card, "depositsLine")->runs().at(3).tint, PaletteColor::loss);

  // No trades since following: only that sentence.
  in.deposits.reset();
  in.checkIn = checkInOf();
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "record"), "No trades since you started following it. The count starts with your next trade.");
  for (const char* name : {"kept", "dayCells", "cost", "disclosure"}) EXPECT_FALSE(part(card, name)) << name;

  // Positions held too long: the count and verdict, no strip and never a cost range.
  auto old = checkInOf(RuleSpec{RuleSpec::ReviewOld{7 * 86'400}}, 3);
  old.breaks = {breakOf(5), breakOf(6)};
  old.range = Estimate{};
  old.days = {{kAdopted, 3, 2}};
  in.checkIn = old;
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "keptOf"), "of 3 open positions followed it");
  EXPECT_FALSE(part(card, "dayCells"));
  EXPECT_FALSE(part(card, "costRange"));
  EXPECT_TRUE(textOf(card, "costLine").startsWith("2 positions open over "));
  EXPECT_EQ(textOf(card, "showBreaks").right(9), "Show Them");
  old.breaks = {breakOf(5)};
  in.checkIn = old;
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "costLine").toStdString(), "1 position open over " + old.rule.spec.setting());

  // A trading rule: the kept figure in the accent only without breaks; the strip; the range
  // only when every break has a dollar figure.
  auto trading = checkInOf(kStop, 4);
  // The middle day had no trades and is skipped, so three calendar days read as "your last 2
  // trading days".
  trading.days = {{kAdopted, 2, 0}, {kAdopted + kDay, 0, 0}, {kAdopted + 2 * kDay, 2, 0}};
  trading.range = Estimate{3, 1, 5, 2, false};
  in.checkIn = trading;
  card.setInputs(in);
  EXPECT_EQ(part<ThemedLabel>(card, "kept")->palette().color(QPalette::WindowText), Theme::color(PaletteColor::accent));
  EXPECT_TRUE(part(card, "dayCells"));
  EXPECT_EQ(textOf(card, "cost"), "All trades since then followed it.");
  EXPECT_EQ(textOf(card, "run"), QString::fromStdString(Display::prose("Followed over your last 2 trading days")));
  // One break has no dollar figure, so a range for the total would leave it out without saying so.
  // The range is hidden until every break has a cost.
  trading.breaks = {breakOf(3), breakOf(std::nullopt)};
  in.checkIn = trading;
  card.setInputs(in);
  EXPECT_EQ(part<ThemedLabel>(card, "kept")->palette().color(QPalette::WindowText), Theme::color(PaletteColor::ink));
  EXPECT_FALSE(part(card, "costRange")) << "one break has no dollar figure";
  trading.breaks = {breakOf(3), breakOf(2)};
  in.checkIn = trading;
  card.setInputs(in);
  EXPECT_EQ(textOf(card, "costRange"), QString::fromStdString(Display::prose("Cost ranges from $1.00 to $5.00.")));
}

TEST_F(EnglishTexts, RunsAndShares) {
  auto c = checkInOf();
  EXPECT_EQ(FollowingCard::run(c), std::nullopt) << "no trading day yet";
  // Days without trades neither count nor end the run. The middle day is the single trading day,
  // though it is not the last in the list.
  c.days = {{kAdopted, 0, 0}, {kAdopted + kDay, 2, 0}, {kAdopted + 2 * kDay, 0, 0}};
  EXPECT_EQ(FollowingCard::run(c), "Followed on your last trading day");
  // The latest trading day decides: one break on it replaces the run, whatever the days before
  // were like.
  c.days = {{kAdopted, 1, 0}, {kAdopted + kDay, 2, 0}, {kAdopted + 2 * kDay, 1, 1}};
  EXPECT_EQ(FollowingCard::run(c), "Not followed on the last day you traded");

  // Takes the broken count first so that calls read as "1 of 10". Comparison holds the trades
  // first, so the two are swapped when it is filled in.
  const auto share = [](std::int64_t beforeBroke, std::int64_t beforeTrades, std::int64_t sinceBroke,
                        std::int64_t sinceTrades) -> std::string {
    CheckIn::Comparison comparison;
    comparison.before = {beforeTrades, beforeBroke, std::nullopt, 0};
    comparison.since = {sinceTrades, sinceBroke, std::nullopt, 0};
    const auto parts = FollowingCard::shareLine(comparison);
    if (!parts) return "none";
    std::string text;
    for (const auto& run : *parts) text += run.text;
    return text;
  };
  // 12.04% and 11.96% both read 12%: the same as before.
  EXPECT_EQ(share(301, 2500, 299, 2500), "Not followed on 12% of trades, same as before");
  EXPECT_EQ(share(1, 10, 3, 10), "Not followed on 30% of trades, up from 10% before");
  EXPECT_EQ(share(3, 10, 1, 10), "Not followed on 10% of trades, down from 30% before");
  // A side without trades has no share: no line rather than "NaN%".
  EXPECT_EQ(share(0, 0, 1, 10), "none");
  EXPECT_EQ(share(1, 10, 0, 0), "none");
}

// ---- What not following cost -----------------------------------------------------------------

TEST_F(EnglishTexts, CostWordsAtTheirEdges) {
  // The words come in runs so the amount can have its own style. Joining them lets a whole
  // sentence be compared.
  const auto words = [](const RuleSpec& spec, std::vector<CheckIn::Break> breaks) {
    auto c = checkInOf(spec, 10);
    c.breaks = std::move(breaks);
    std::string text;
    for (const auto& run : FollowingCard::costWords(c)) text += run.text;
    return text;
  };
  const RuleSpec cool{RuleSpec::Cooldown{}};
  // Half a cent is the edge. 0.005 still counts as a cost, 0.004 reads as nearly the same result,
  // and -0.005 turns into money made, shown without its sign.
  EXPECT_EQ(words(kStop, {breakOf(0.005)}), " and cost about " + Display::usd(0.005));
  EXPECT_EQ(words(kStop, {breakOf(0.004)}), ", with nearly the same result as the rule");
  EXPECT_EQ(words(kStop, {breakOf(-0.005)}),
            " " + Display::prose("and made " + Display::usd(0.005) + " more than with the rule"));
  // One unknown cost leaves the whole total without a dollar value. Showing the known $40 would
  // pass off a part as the sum.
  EXPECT_EQ(words(kStop, {breakOf(40), breakOf(std::nullopt)}), " (no dollar value)");
  // A price stop that could not see one trade's path says "up to"; another kind does not.
  EXPECT_EQ(words(kStop, {breakOf(40), breakOf(2, false)}), " and cost up to $42.00");
  EXPECT_EQ(words(cool, {breakOf(40), breakOf(2, false)}), " and cost about $42.00");
  // The amount in the loss colour, semibold.
  auto c = checkInOf(kStop, 10);
  c.breaks = {breakOf(40)};
  const auto parts = FollowingCard::costWords(c);
  const auto amount = std::find_if(parts.begin(), parts.end(), [](const auto& r) { return r.tint.has_value(); });
  ASSERT_NE(amount, parts.end());
  EXPECT_EQ(amount->tint, PaletteColor::loss);
  EXPECT_TRUE(amount->semibold);
}

TEST_F(EnglishTexts, DetailsListFiveBreaksAndCompare) {
  auto c = checkInOf(kStop, 9);
  // Each break gets its own symbol, T0 to T4. Five is the most the details list before they offer
  // Show All.
  for (int i = 0; i < 5; ++i) c.breaks.push_back(breakOf(1, true, "T" + std::to_string(i)));
  auto in = inputsOf(c);
  std::vector<TradeFocus> shownFoci;
  in.show = [&](const TradeFocus& focus) { shownFoci.push_back(focus); };
  in.breaks.title = "Broke it";
  auto card = shown(in);
  auto* disclosure = part<QAbstractButton>(*card, "disclosure");
  ASSERT_TRUE(disclosure);
  EXPECT_TRUE(disclosure->findChild<QLabel*>()->text() == "Show more");
  QTest::mouseClick(disclosure, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(card->isOpen());
  ASSERT_TRUE(part(*card, "details"));
  // The disclosure is looked up again after the click instead of reusing the earlier pointer,
  // since opening the details may rebuild the card's parts.
  EXPECT_EQ(part<QAbstractButton>(*card, "disclosure")->findChild<QLabel*>()->text(), "Show less");
  EXPECT_FALSE(part(*card, "showAll")) << "five breaks fit";
  EXPECT_EQ(textOf(*card, "needsTrades"), "To compare, Vornacle needs 10 trades after you followed it. You have 9.");
  EXPECT_TRUE(textOf(*card, "stopNote").contains("dipped below \u2212"));

  c.breaks.push_back(breakOf(1, true, "T5"));
  // Twelve trades after adoption pass the ten that a comparison needs, so the message moves on to
  // the other side, where there are 4.
  c.trades = 12;
  c.tradesBefore = 4;
  in.checkIn = c;
  card->setInputs(in);
  EXPECT_TRUE(card->isOpen()) << "rebuilt, still open";
  EXPECT_EQ(textOf(*card, "showAll"), "Show All 6");
  EXPECT_EQ(textOf(*card, "needsTrades"), "To compare, Vornacle needs 10 trades before you followed it. You have 4.");
  QTest::mouseClick(part<QWidget>(*card, "showAll"), Qt::LeftButton);
  QTest::mouseClick(part<QWidget>(*card, "showBreaks"), Qt::LeftButton);
  // Show All and the record's own button both end in the same show callback, so two clicks give
  // two focuses.
  ASSERT_EQ(shownFoci.size(), 2u);
  EXPECT_EQ(shownFoci[0].title, "Broke it");

  // The comparison table.
  CheckIn::Comparison comparison;
  // Trades come first and broken trades second, so this side reads "4 of 20". Its missing third
  // figure must show as "none" rather than as a zero.
  comparison.before = {20, 4, std::nullopt, -1.5};
  comparison.since = {12, 6, -8.0, 2};
  // A period of one day has its own heading, "The day before", and the 30 days further down take
  // the plural.
  comparison.days = 1;
  c.comparison = comparison;
  in.checkIn = c;
  card->setInputs(in);
  auto* table = part(*card, "comparison");
  ASSERT_TRUE(table);
  QStringList cells;
  for (auto* label : table->findChildren<QLabel*>()) cells << label->text();
  EXPECT_TRUE(cells.contains("The day before"));
  EXPECT_TRUE(cells.contains("none"));
  EXPECT_TRUE(cells.contains("4 of 20"));
  comparison.days = 30;
  c.comparison = comparison;
  in.checkIn = c;
  card->setInputs(in);
  // setInputs() rebuilt the table, so the old texts are dropped and the labels are read from a
  // fresh lookup, not through the earlier table pointer.
  cells.clear();
  for (auto* label : part(*card, "comparison")->findChildren<QLabel*>()) cells << label->text();
  EXPECT_TRUE(cells.contains(QString::fromStdString(Display::prose("30 days before"))));

  // With no trades the disclosure goes, whatever was open.
  c.trades = 0;
  in.checkIn = c;
  card->setInputs(in);
  EXPECT_FALSE(part(*card, "disclosure"));
  EXPECT_FALSE(part(*card, "details"));
}

// ---- Toward the next rule ----------------------------------------------------------------------

TEST_F(EnglishTexts, MetersTowardTheNextRule) {
  auto in = inputsOf(checkInOf());
  // Reads a meter's state in words and how full its bar is. A missing meter gives -1, which no
  // real bar can match, so the comparison fails without a null pointer being followed.
  const auto meterOf = [](const QWidget& card, const char* name) -> std::pair<QString, double> {
    auto* meter = part(card, name);
    if (!meter) return {"<none>", -1};
    return {meter->accessibleDescription(), meter->findChild<InkProgress*>()->target()};
  };
  // Progress holds days, trades and followed trades. 20 days is past the 14 needed, and 5 of 6 is
  // 83%, above the 80% bar. The meters give way to one sentence that states the bar itself, not
  // these figures.
  in.progress = NextRule::Progress{20, 6, 5};
  FollowingCard card(in);
  EXPECT_TRUE(textOf(card, "ready").endsWith("Ready for the next rule. This one cleared the bar: 14 days, 80% followed."));
  EXPECT_FALSE(part(card, "toward"));

  // Both meters are done, with 20 days and 4 of 4 followed, yet the next rule is not ready because
  // four trades are too few. The days are capped at the goal, so the name says 14 of 14.
  in.progress = NextRule::Progress{20, 4, 4};  // too few trades
  card.setInputs(in);
  EXPECT_FALSE(part(card, "ready"));
  EXPECT_EQ(part(card, "daysMeter")->accessibleName(), "14 of 14 days");
  EXPECT_EQ(meterOf(card, "daysMeter").first, "Done");
  EXPECT_EQ(meterOf(card, "shareMeter"), (std::pair<QString, double>{"Done", 1.0})) << "share 1.0: its bar full";

  in.progress = NextRule::Progress{13, 100, 79};
  card.setInputs(in);
  EXPECT_EQ(meterOf(card, "daysMeter").first, "Not done");
  const auto share = meterOf(card, "shareMeter");
  EXPECT_EQ(share.first, "Not done");
  // The bar fills toward the 80% goal, not toward 100%: 79% followed is 0.79 / 0.8, or 98.75%
  // full.
  EXPECT_NEAR(share.second, 0.79 / 0.8, 1e-12);
  // Each figure is exactly at its limit: 14 days, 5 trades, and 4 / 5 = 80%. All three limits are
  // inclusive.
  in.progress = NextRule::Progress{14, 5, 4};
  card.setInputs(in);
  EXPECT_TRUE(part(card, "ready")) << "14 days and 80% clear the bar";

  // No trades yet: the days meter and the count, no share to divide.
  in.progress = NextRule::Progress{3, 0, 0};
  card.setInputs(in);
  EXPECT_TRUE(part(card, "daysMeter"));
  EXPECT_FALSE(part(card, "shareMeter"));
  EXPECT_EQ(textOf(card, "towardTrades"), "0 trades since you started following it");
}

// ---- The controls ----------------------------------------------------------------------------

TEST_F(EnglishTexts, EveryControlCallsItsAction) {
  auto checkIn = checkInOf(kStop, 3);
  for (int i = 0; i < 3; ++i) {
    auto sold = tripOf("S" + std::to_string(i), 5);
    // The price fell 10% after each sale, so selling there turned out well. The median in
    // afterLineText must therefore take the favourable accent ink.
    sold.moveAfterExit = -0.1;
    checkIn.soldAtLine.push_back(sold);
  }
  auto in = inputsOf(checkIn);
  in.today = proposed();
  in.moved = Drift{checkIn.rule, RuleSpec{RuleSpec::PriceStop{0.2}}, 12, 34};
  std::vector<RuleState> set;
  int followed = 0;
  int stopped = 0;
  std::vector<TradeFocus> foci;
  in.set = [&](RuleState state) { set.push_back(state); };
  in.followMoved = [&] { ++followed; };
  in.stop = [&] { ++stopped; };
  in.show = [&](const TradeFocus& focus) { foci.push_back(focus); };
  auto card = shown(in);

  auto* control = part<RuleStateControl>(*card, "stateControl");
  ASSERT_TRUE(control);
  EXPECT_EQ(control->state(), RuleState::following);
  // The control is one widget that draws its segments, so the click is aimed at the middle of the
  // Off segment. A plain click on the widget's centre could land on another state.
  QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(RuleState::off).center().toPoint());
  EXPECT_EQ(set, (std::vector<RuleState>{RuleState::off}));

  QTest::mouseClick(part<QWidget>(*card, "followDrift"), Qt::LeftButton);
  EXPECT_EQ(followed, 1);

  QTest::mouseClick(part<QWidget>(*card, "showSoldAtLine"), Qt::LeftButton);
  ASSERT_EQ(foci.size(), 1u);
  EXPECT_EQ(foci[0].title, "Sold at trigger");
  // The focus carries all three sales but no rules and no selected trip, so the trades open as a
  // plain list and not as breaks of a rule.
  EXPECT_EQ(foci[0].trips.size(), 3u);
  EXPECT_TRUE(foci[0].rules.empty());
  EXPECT_FALSE(foci[0].selected);
  EXPECT_EQ(part<RunsLabel>(*card, "afterLineText")->runs().at(1).tint, PaletteColor::accentInk);

  // Once the report stops proposing it: Do Not Follow, and the drift offer goes.
  in.today.reset();
  card->setInputs(in);
  EXPECT_FALSE(part(*card, "followDrift"));
  auto* stop = part<QAbstractButton>(*card, "doNotFollow");
  // The card is outside a lens here and its rule is no longer proposed, the one combination that
  // the table in SectionsFollowTheirInputs leaves out.
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->toolTip(), "Stop following this rule");
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_EQ(stopped, 1);
}

}  // namespace following_card_tests
}  // namespace
}  // namespace qx::app
