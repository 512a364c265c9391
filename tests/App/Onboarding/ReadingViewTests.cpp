// The first read's screen: its share done, the read states for the trader, the steps with
// the time left and the slow-endpoint advice; and the step indicator and comparison bars it
// draws with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <cmath>
#include <map>

#include "App/ModelHarness.h"
#include "Model/Review/ReviewModel.h"
#include "Onboarding/ReadingView.h"
#include "Onboarding/ReportPrimer.h"
#include "Theme/ComparisonBars.h"
#include "Theme/StepIndicator.h"

namespace qx::app {
namespace {

using Read = ReviewProgress::Read;

// Every read belongs to the wallet "Main" and, unless told otherwise, has the same address. A test
// that lists two reads on one network passes its own address for the second, so the two stay
// distinct.
Read read(const Network& network, Read::State state, std::string address = "0xabc") {
  return Read{"Main", std::move(address), network, std::move(state)};
}

// Without a step the progress stands at Reading, where the share is worked out from the reads
// themselves. The later steps have milestones of their own, from 0.82 upwards.
ReviewProgress progressOf(std::vector<Read> reads, ReviewProgress::Step step = ReviewProgress::Reading{}) {
  ReviewProgress progress;
  progress.reads = std::move(reads);
  progress.step = std::move(step);
  return progress;
}

TEST(ReadingViewShare, MilestonesOfEveryStep) {
  // A single waiting read contributes nothing, so the expected figures come from the step alone.
  // The list must not be empty, because a progress without reads has share 0 at any step.
  const std::vector<Read> one = {read(Network::ethereum(), Read::Waiting{})};
  // Paths is the one step here whose share moves while it runs: it goes from 0.91 to 0.95 with the
  // second count over the third. 5 of 10 gives 0.91 + 0.04 * 0.5 = 0.93, and 0 of 0 counts as the
  // start rather than a division by zero.
  const std::vector<std::pair<ReviewProgress::Step, double>> cases = {
      {ReviewProgress::Matching{}, 0.82},        {ReviewProgress::Fees{5}, 0.84},
      {ReviewProgress::Pricing{5}, 0.87},        {ReviewProgress::Naming{3}, 0.89},
      {ReviewProgress::Context{}, 0.90},         {ReviewProgress::TokenAges{}, 0.90},
      {ReviewProgress::Paths{10, 0, 0}, 0.91},   {ReviewProgress::Paths{10, 5, 10}, 0.93},
      {ReviewProgress::Paths{10, 10, 10}, 0.95}, {ReviewProgress::Market{}, 0.96},
      {ReviewProgress::Linking{2}, 0.98},        {ReviewProgress::Checking{}, 0.98},
      {ReviewProgress::Testing{}, 0.99},
  };
  for (const auto& [step, expected] : cases) {
    EXPECT_NEAR(ReadingView::share(progressOf(one, step)), expected, 1e-9) << step.index();
  }
  // Without reads nothing is done, whatever the step.
  EXPECT_EQ(ReadingView::share(progressOf({}, ReviewProgress::Testing{})), 0);
}

// Reading fills the range up to 0.8, which leaves room below the 0.82 of the first step after it.
// Each read weighs the same, however many transactions it has.
TEST(ReadingViewShare, ReadingIsEightTenthsOfTheMeanFraction) {
  // 1 (read) + 0.5 (fetching) + 0 (of 0) + 0 (no fraction) + 1 (cached) over 5 reads.
  const auto progress = progressOf({read(Network::ethereum(), Read::Finished{12, 0}),
                                    read(Network::base(), Read::Fetching{50, 100}),
                                    read(Network::arbitrum(), Read::Fetching{0, 0}),
                                    read(Network::optimism(), Read::Started{}),
                                    read(Network::polygon(), Read::Cached{})});
  // 2.5 of 5 reads is a mean of 0.5, so the share is 0.4. The two reads without a usable fraction
  // still count in the divisor.
  EXPECT_NEAR(ReadingView::share(progress), 0.8 * 2.5 / 5, 1e-12);
}

TEST(ReadingViewShare, IsClampedToOneWhenCountsRunPastTheirTotals) {
  // A source that counts more than it announced must not push the share beyond the end.
  EXPECT_LE(ReadingView::share(progressOf({read(Network::ethereum(), Read::Fetching{500, 100})})), 1.0);
  // 40 of 10 paths is four times the total. Carried on along the line from 0.91 to 0.95 it would
  // reach 1.07, so the bound has to hold for the later steps as well as for the reads.
  const auto pastTotal = progressOf({read(Network::ethereum(), Read::Waiting{})}, ReviewProgress::Paths{3, 40, 10});
  EXPECT_LE(ReadingView::share(pastTotal), 1.0);
  // A negative count is held at the lower end; -5 of 10 would otherwise give a share of -0.4.
  EXPECT_GE(ReadingView::share(progressOf({read(Network::ethereum(), Read::Fetching{-5, 10})})), 0.0);
}

TEST(ReadingViewDescribe, EveryState) {
  // `expected` holds the short status, the detail sentence and the fraction. A fraction of nullopt
  // means that no amount is known, which differs from 0.0, a known amount of nothing.
  struct Case {
    Read::State state;
    ReadingView::Described expected;
    bool done;
  };
  // In every row a read is done exactly when its fraction is 1.0. So a read still Fetching at 40
  // of 40 is done, while 0 of 0 is not. Finished names what is left only when that count isn't
  // zero, and a Skipped reason is shown with its first letter raised.
  const std::vector<Case> cases = {
      {Read::Fetching{0, 0}, {"0 of 0", "0 of 0 transactions", 0.0}, false},
      {Read::Fetching{40, 40}, {"40 of 40", "40 of 40 transactions", 1.0}, true},
      {Read::Fetching{10, 40}, {"10 of 40", "10 of 40 transactions", 0.25}, false},
      {Read::Finished{1, 0}, {"1 read", "1 transaction read", 1.0}, true},
      {Read::Finished{12, 3}, {"12 read", "12 transactions read · 3 left", 1.0}, true},
      {Read::Skipped{"no explorer key"}, {"not read", "No explorer key", std::nullopt}, false},
      {Read::Waiting{}, {"queued", "Vornacle will read it after the items above", std::nullopt}, false},
      {Read::Cached{}, {"done", "Vornacle already has this history and won't re-read it.", 1.0}, true},
      {Read::Started{}, {"started", "Reading history…", std::nullopt}, false},
      {Read::Listing{}, {"started", "Finding transactions…", std::nullopt}, false},
  };
  for (const auto& c : cases) {
    // The detail is printed on failure, since the loop would otherwise not tell which state went
    // wrong.
    EXPECT_EQ(ReadingView::describe(c.state), c.expected) << c.expected.detail;
    EXPECT_EQ(ReadingView::done(c.state), c.done) << c.expected.detail;
  }
  // Thousands are grouped as every other figure is.
  EXPECT_EQ(ReadingView::describe(Read::Finished{1284, 0}).status, "1,284 read");
  EXPECT_EQ(ReadingView::describe(Read::Fetching{1284, 20500}).status, "1,284 of 20,500");
}

// `glance` needs all three at once: a note about the endpoint, a known progress and a Solana read
// among its reads. Each refusal below takes away one of them.
TEST(ReadingViewConditions, GlanceNeedsThePublicEndpointAndASolanaRead) {
  const auto evmOnly = progressOf({read(Network::ethereum(), Read::Fetching{1, 2})});
  const auto withSolana = progressOf({read(Network::ethereum(), Read::Cached{}), read(Network::solana(), Read::Started{})});
  const std::optional<std::string> note = "Public endpoint";
  EXPECT_TRUE(ReadingView::glance(note, withSolana));
  EXPECT_FALSE(ReadingView::glance(note, evmOnly));
  EXPECT_FALSE(ReadingView::glance(std::nullopt, withSolana));
  EXPECT_FALSE(ReadingView::glance(note, std::nullopt));

  // No progress at all counts as new history, but a known progress with an empty list does not.
  // With reads present, one that isn't cached is enough: `withSolana` has a cached Ethereum read
  // and a started Solana one.
  EXPECT_TRUE(ReadingView::newHistory(std::nullopt));
  EXPECT_FALSE(ReadingView::newHistory(progressOf({})));
  EXPECT_FALSE(ReadingView::newHistory(progressOf({read(Network::ethereum(), Read::Cached{})})));
  EXPECT_TRUE(ReadingView::newHistory(withSolana));
}

TEST(ReadingViewSteps, TitlesAndTimeLeft) {
  // The first argument adds the seven-day step in front. The seconds left are told only on the
  // first step; the later ones say "then".
  const auto seven = ReadingView::steps(true, 600);
  ASSERT_EQ(seven.size(), 3u);
  EXPECT_EQ(seven[0].title, "Last 7 days");
  // `rfind` with position 0 can match only at the start, so this is a test for the prefix. The
  // wording of the time after "about " is left open.
  EXPECT_EQ(seven[0].detail.rfind("about ", 0), 0u) << seven[0].detail;
  EXPECT_EQ(seven[1], (StepIndicator::Step{"Last 30 days", "then"}));
  EXPECT_EQ(seven[2], (StepIndicator::Step{"All history", "then"}));
  const auto thirty = ReadingView::steps(false, std::nullopt);
  ASSERT_EQ(thirty.size(), 2u);
  // With no time known, the first step says "now" instead of an estimate.
  EXPECT_EQ(thirty[0], (StepIndicator::Step{"Last 30 days", "now"}));
  EXPECT_EQ(thirty[1], (StepIndicator::Step{"All history", "then"}));
}

TEST(ReadingViewAdvice, SlowEndpointCutOffs) {
  const std::optional<std::string> note = "Public endpoint";
  // What is left is summed over the Solana reads: 1100 - 100 from the first and 500 - 0 from the
  // second make 1,500.
  const auto busy = progressOf({read(Network::solana(), Read::Fetching{100, 1100}),
                                read(Network::solana(), Read::Fetching{0, 500}, "Sol2"),
                                read(Network::ethereum(), Read::Fetching{0, 9000})});
  const auto advice = ReadingView::slowSolana(note, busy, 600);
  ASSERT_TRUE(advice);
  EXPECT_EQ(advice->toFetch, 1500);  // the Ethereum read does not count
  // 1,500 transactions take 150 seconds on an own endpoint, one second for every ten. The public
  // time is the estimate passed in, unchanged.
  EXPECT_DOUBLE_EQ(advice->ownSeconds, 150);
  EXPECT_EQ(advice->publicSeconds, 600);
  // 30 seconds or less, or no time known: the short sentence, no bars.
  EXPECT_EQ(ReadingView::slowSolana(note, busy, 30)->publicSeconds, std::nullopt);
  // The cut-off is exclusive: exactly 30 drops the public time, and anything above it is kept as
  // given.
  EXPECT_EQ(ReadingView::slowSolana(note, busy, 30.5)->publicSeconds, 30.5);
  EXPECT_EQ(ReadingView::slowSolana(note, busy, std::nullopt)->publicSeconds, std::nullopt);
  // No note, no Solana read under way, or only finished Solana reads: no advice.
  EXPECT_FALSE(ReadingView::slowSolana(std::nullopt, busy, 600));
  EXPECT_FALSE(ReadingView::slowSolana(note, progressOf({read(Network::ethereum(), Read::Fetching{0, 10})}), 600));
  EXPECT_FALSE(ReadingView::slowSolana(note, progressOf({read(Network::solana(), Read::Finished{5, 0})}), 600));
  // A read that is still Listing has no counts yet, but it is under way, so the advice appears
  // even with no amount to fetch.
  EXPECT_TRUE(ReadingView::slowSolana(note, progressOf({read(Network::solana(), Read::Listing{})}), 600));
  // The own endpoint's bar never outgrows the public one's.
  EXPECT_DOUBLE_EQ(ReadingView::ownShare(900, 600), 1.0);
  EXPECT_DOUBLE_EQ(ReadingView::ownShare(150, 600), 0.25);
}

// Steps are counted from 0 and compared with the current index: lower is done, equal is current,
// higher is to come. Connector i follows step i and is filled once that step is done.
TEST(StepIndicatorFigures, PhasesConnectorsArcsAndSpeech) {
  using Phase = StepIndicator::Phase;
  EXPECT_EQ(StepIndicator::phase(0, 1), Phase::done);
  EXPECT_EQ(StepIndicator::phase(1, 1), Phase::current);
  EXPECT_EQ(StepIndicator::phase(2, 1), Phase::toCome);
  EXPECT_TRUE(StepIndicator::connectorFilled(0, 1));
  EXPECT_FALSE(StepIndicator::connectorFilled(1, 1));
  // current equal to the count: every step done, every connector filled.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StepIndicator::phase(i, 3), Phase::done);
  EXPECT_TRUE(StepIndicator::connectorFilled(1, 3));
  // The arc never falls below 0.04, so a step that has just begun still shows a mark.
  EXPECT_DOUBLE_EQ(StepIndicator::arcShare(0), 0.04);
  EXPECT_DOUBLE_EQ(StepIndicator::arcShare(0.01), 0.04);
  EXPECT_DOUBLE_EQ(StepIndicator::arcShare(0.5), 0.5);
  EXPECT_DOUBLE_EQ(StepIndicator::arcShare(1.5), 1.0);
  // NaN compares false with every number, so a plain check against the two bounds could let it
  // through to the drawing. It has to end at the least arc.
  EXPECT_DOUBLE_EQ(StepIndicator::arcShare(std::nan("")), 0.04);
  // The index is counted from 0 but spoken from 1, so index 1 is read out as "Step 2".
  EXPECT_EQ(StepIndicator::spoken(1, 3, {"Last 30 days", "then"}), "Step 2 of 3: Last 30 days, then");
}

TEST(StepIndicatorView, OneItemPerStepWithTheCurrentOneSelected) {
  const StepIndicator indicator({{"A", "now"}, {"B", "then"}, {"C", "then"}}, 1, 0.3);
  int items = 0;
  int selected = 0;
  // Only direct children are searched, and the prefix of the accessible name tells the step items
  // from any other child. A child without the `qxSelected` property yields false, as a missing
  // property converts to false.
  for (auto* child : indicator.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->accessibleName().startsWith(QStringLiteral("Step "))) {
      ++items;
      if (child->property("qxSelected").toBool()) {
        ++selected;
        EXPECT_EQ(child->accessibleName(), QStringLiteral("Step 2 of 3: B, then"));
      }
    }
  }
  EXPECT_EQ(items, 3);
  EXPECT_EQ(selected, 1);
  // An indicator without steps must create no child widget at any depth, not merely no step items.
  const StepIndicator none({}, 0, std::nullopt);
  EXPECT_TRUE(none.findChildren<QWidget*>().isEmpty());
}

TEST(ComparisonBarsFigures, ScaleColoursAndWidths) {
  const std::vector<ComparisonBars::Row> rows = {{"Up", "", 100}, {"Down", "", -50}, {"Flat", "", 0}};
  // The scale is the largest magnitude, whatever its sign. A loss of 50 against 100 is therefore
  // drawn half as wide as the gain, 100 of 200, and a zero row still gets a width of 2.
  const double scale = ComparisonBars::scale(rows);
  EXPECT_EQ(scale, 100);
  EXPECT_DOUBLE_EQ(ComparisonBars::barWidth(200, 100, scale), 200);
  EXPECT_DOUBLE_EQ(ComparisonBars::barWidth(200, -50, scale), 100);
  EXPECT_DOUBLE_EQ(ComparisonBars::barWidth(200, 0, scale), 2);
  EXPECT_EQ(ComparisonBars::tint(100), PaletteColor::gain);
  EXPECT_EQ(ComparisonBars::tint(-50), PaletteColor::loss);
  EXPECT_EQ(ComparisonBars::tint(0), PaletteColor::muted);
  // Amounts under 0.005 are treated as zero for the colour, and 0.005 itself already counts as a
  // gain. NaN is neither gain nor loss and stays muted.
  EXPECT_EQ(ComparisonBars::tint(0.004), PaletteColor::muted);
  EXPECT_EQ(ComparisonBars::tint(0.005), PaletteColor::gain);
  EXPECT_EQ(ComparisonBars::tint(std::nan("")), PaletteColor::muted);
  // All zero: the scale is raised for the division and every bar keeps its least width.
  const std::vector<ComparisonBars::Row> zeros = {{"A", "", 0}, {"B", "", 0}};
  EXPECT_EQ(ComparisonBars::scale(zeros), 0);
  EXPECT_DOUBLE_EQ(ComparisonBars::barWidth(200, 0, ComparisonBars::scale(zeros)), 2);
  // An empty list has scale 1, unlike a list of zeros, whose scale stays 0 until a width is worked
  // out.
  EXPECT_EQ(ComparisonBars::scale({}), 1);
}

class ReadingScreen : public ModelHarness {};

/// The texts of every label and button shown under `root`.
QStringList texts(const QWidget& root) {
  // Labels come first and then buttons, so the list doesn't follow the order on screen. The tests
  // look for whole texts in it, not for positions.
  QStringList list;
  for (auto* label : root.findChildren<QLabel*>()) {
    // `isVisibleTo` asks whether the widget would be visible if `root` were shown. `isVisible`
    // would be false for everything in the tests that never call `show`.
    if (label->isVisibleTo(&root)) list << label->text();
  }
  for (auto* button : root.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&root)) list << button->text();
  }
  return list;
}

TEST_F(ReadingScreen, NewHistoryShowsStepsNotifyAndPrimer) {
  build();
  settle();
  reviewer->solanaNote = "Public endpoint";
  // The uncached Solana read makes the history new, which brings in the steps, the button and the
  // primer. The 900 seconds lie above the cut-off of 30, so the comparison with an own endpoint is
  // drawn too.
  const ReadingView::Preview preview{
      progressOf({read(Network::solana(), Read::Fetching{10, 1000}, "So1"), read(Network::ethereum(), Read::Cached{})}),
      900};
  ReadingView view(reviewOf(*model), preview);
  const auto shown = texts(view);
  EXPECT_TRUE(shown.contains(QStringLiteral("Last 7 days")));
  EXPECT_TRUE(shown.contains(QStringLiteral("The public Solana endpoint is slow")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Your own RPC URL")));
  EXPECT_EQ(view.findChildren<ReportPrimer*>().size(), 1);
  EXPECT_TRUE(shown.contains(QStringLiteral("Notify Me")));
  EXPECT_EQ(view.findChildren<StepIndicator*>().size(), 1);
  // 10 of 1,000 is 0.01 and the cached read is 1, so the share is 0.8 * 1.01 / 2 = 0.404. The
  // indicator must carry the same share as the screen.
  EXPECT_DOUBLE_EQ(*view.findChildren<StepIndicator*>().front()->progress(), 0.8 * 1.01 / 2);
}

TEST_F(ReadingScreen, AllCachedLeavesOutStepsNotifyAndPrimer) {
  build();
  settle();
  // The only read is cached, so nothing counts as new history, even though the step has already
  // moved on to Matching.
  const ReadingView::Preview preview{
      progressOf({read(Network::ethereum(), Read::Cached{})}, ReviewProgress::Matching{}), std::nullopt};
  ReadingView view(reviewOf(*model), preview);
  EXPECT_TRUE(view.findChildren<ReportPrimer*>().isEmpty());
  EXPECT_TRUE(view.findChildren<StepIndicator*>().isEmpty());
  const auto shown = texts(view);
  EXPECT_FALSE(shown.contains(QStringLiteral("Notify Me")));
  EXPECT_TRUE(shown.contains(QStringLiteral("done")));
  EXPECT_FALSE(shown.contains(QStringLiteral("Last 30 days")));
}

TEST_F(ReadingScreen, TheNetworkNamesLineUpWhateverTheWidthOfTheirMarks) {
  build();
  settle();
  const ReadingView::Preview preview{
      progressOf({read(Network::ethereum(), Read::Finished{12, 0}), read(Network::arbitrum(), Read::Waiting{}),
                  read(Network::bsc(), Read::Fetching{3, 9})}),
      std::nullopt};
  ReadingView view(reviewOf(*model), preview);
  // Positions mean something only after the layout has run, so the view gets a size, is shown and
  // has its events processed before any label is measured.
  view.resize(900, 900);
  view.show();
  QApplication::processEvents();
  std::map<QString, int> at;
  for (const auto* label : view.findChildren<QLabel*>()) {
    for (const Network& network : {Network::ethereum(), Network::arbitrum(), Network::bsc()}) {
      // The labels may sit in different parent widgets, so each left edge is mapped into the
      // coordinates of the view before they are compared.
      if (label->text().toStdString() == network.name()) at[label->text()] = label->mapTo(&view, QPoint(0, 0)).x();
    }
  }
  // This must stop the test when a name is missing, because `at` below throws for an unknown key.
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at.at("Arbitrum"), at.at("Ethereum"));
  EXPECT_EQ(at.at("BNB Chain"), at.at("Ethereum"));
}

TEST_F(ReadingScreen, BeforeTheFirstReportTheCardSaysTheReadStarts) {
  build();
  settle();
  // No preview is passed here, so the view follows the model, and the change to `notifyRefused`
  // below has to reach a screen that already exists.
  ReadingView view(reviewOf(*model));
  EXPECT_TRUE(texts(view).contains(QStringLiteral("The read starts…")));
  reviewOf(*model).notifyRefused = true;
  until([&] { return texts(view).contains(QStringLiteral("Your desktop runs no notification service, so Vornacle can't notify you")); });
}

TEST_F(ReadingScreen, EveryRebuildLeavesOneIntroLineAndNoStrayLabels) {
  build();
  settle();
  ReadingView view(reviewOf(*model));
  view.resize(900, 900);
  view.show();
  const QString intro = QString::fromStdString(ReadingView::intro(false));
  const auto count = [&] {
    // Widgets released with `deleteLater` remain children until their DeferredDelete event is
    // delivered. Without this flush the count could include labels of an earlier build that are
    // only waiting to be destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int intros = 0;
    for (const auto* label : view.findChildren<QLabel*>()) intros += label->text() == intro ? 1 : 0;
    // The total is returned beside the intro count so that stray labels of any other text show up
    // as well.
    return std::pair{intros, view.findChildren<QLabel*>().size()};
  };
  ASSERT_EQ(count().first, 1);
  // Each change of the read's line rebuilds the screen; a rebuild that left the intro line's
  // widgets behind stacked a copy of them over the title each time.
  reviewOf(*model).progress = std::string("Reading your wallets…");
  QApplication::processEvents();
  // The baseline is taken under "Reading your wallets…", the line the loop also ends on. The
  // totals can then be compared without regard to what other lines draw.
  const auto once = count();
  EXPECT_EQ(once.first, 1);
  // Neighbouring entries differ, and the first differs from the line already set, so every pass is
  // a real change.
  for (const char* step : {"Matching trades…", "Reading your wallets…", "Pricing trades…", "Reading your wallets…"}) {
    reviewOf(*model).progress = std::string(step);
    QApplication::processEvents();
    EXPECT_EQ(count().first, 1) << step;
  }
  EXPECT_EQ(count(), once) << "the same read draws the same labels, however often it was rebuilt";
}

}  // namespace
}  // namespace qx::app
