/*
 * Checks the evaluation strip in two ways: through its static functions, which map verdicts, times
 * and ticks to glyphs, indexes and text, and through a real widget that receives synthetic Qt
 * events. The widget keeps its selection outside itself, so a test can send an event and read the
 * fixture's value, or write the value and ask the strip what it now shows. Times count from one
 * fixed opening moment over a hold of 100 seconds.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "Charts/EvalStrip.h"
#include "Foundation/L10n.h"

namespace qx::app {
namespace {

using Case = HoldReport::Verdict::Case;
constexpr Date kOpened = 1'700'000'000;

// Ticks get the "not enough" verdict unless a test passes another, and their return and fall stay
// at the defaults, which the reading prints as 0%.
HoldReport::Tick tickAt(double seconds, HoldReport::Verdict verdict = HoldReport::Verdict::notEnough(0)) {
  HoldReport::Tick tick;
  tick.at = kOpened + seconds;
  tick.verdict = verdict;
  return tick;
}

/// A strip over the ticks whose selection lives in `value`.
struct Fixture {
  // Declared before the strip, so it is destroyed after it: the strip's callbacks reach this
  // member through the captured pointer. Moving a fixture would leave those callbacks on the old
  // object.
  std::optional<int> value;
  std::unique_ptr<EvalStrip> strip;
  explicit Fixture(std::vector<HoldReport::Tick> ticks, std::optional<int> start = std::nullopt) : value(start) {
    strip = std::make_unique<EvalStrip>(std::move(ticks), std::set<int>{}, kOpened, 100,
                                        TickBinding{[this] { return value; }, [this](std::optional<int> v) { value = v; }});
    // 200 points for 100 seconds makes each second 2 points wide: a tick at 50 s sits at x = 100.
    strip->resize(200, 18);
  }
  void click(double x) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(x, 9), QPointF(x, 9), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the value can be checked right after the call
    // without an event loop.
    QCoreApplication::sendEvent(strip.get(), &event);
  }
  bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(strip.get(), &event);
    // A key event starts out accepted, so false means the strip explicitly passed the key on.
    return event.isAccepted();
  }
};

TEST(EvalStripTests, GlyphsKeepTheirSizeExceptTheTrianglesOfCountedMoments) {
  struct Row {
    Case verdict;
    bool large;
    EvalStrip::Glyph::Shape shape;
    PaletteColor color;
    double size;
  };
  using S = EvalStrip::Glyph::Shape;
  const Row rows[] = {
      {Case::notEnough, false, S::ring, PaletteColor::muted, 5}, {Case::notEnough, true, S::ring, PaletteColor::muted, 5},
      {Case::even, false, S::dot, PaletteColor::muted, 5},       {Case::even, true, S::dot, PaletteColor::muted, 5},
      {Case::sell, false, S::down, PaletteColor::loss, 8},       {Case::sell, true, S::down, PaletteColor::loss, 12},
      {Case::hold, false, S::up, PaletteColor::gain, 8},         {Case::hold, true, S::up, PaletteColor::gain, 12},
  };
  for (const auto& row : rows) {
    // Puts the verdict's number in the tens and the size flag in the units, so a failure names its
    // row: 21 is verdict 2 drawn large.
    SCOPED_TRACE(static_cast<int>(row.verdict) * 10 + row.large);
    EXPECT_EQ(EvalStrip::mark(row.verdict, row.large), (EvalStrip::Glyph{row.shape, row.color, row.size}));
  }
}

TEST(EvalStripTests, NearestTickHoldsTheEndsAndGivesTiesToTheLowerIndex) {
  struct Row {
    const char* name;
    std::vector<double> at;  // seconds after the open, on a strip 100 s and 200 points wide
    double x;
    std::optional<int> expected;
  };
  // Ticks at 20 s and 60 s lie at x = 40 and 120. A click at 80 is 40 from both; at 80.5 the
  // distances are 40.5 and 39.5. In the last row the tick at 500 s wins only because it is held at
  // x = 200; on an unbounded scale it would lie at 1000, farther away than the tick at 20.
  const Row rows[] = {
      {"no ticks", {}, 50, std::nullopt},
      {"one tick wherever the click", {90}, 0, 0},
      {"same time: the lower index", {50, 50}, 100, 0},
      {"exactly half-way: the earlier", {20, 60}, 80, 0},
      {"just past half-way: the later", {20, 60}, 80.5, 1},
      {"before the open sits at the left end", {-30, 40}, 0, 0},
      {"after the hold sits at the right end", {10, 500}, 200, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<HoldReport::Tick> ticks;
    for (const double at : row.at) ticks.push_back(tickAt(at));
    EXPECT_EQ(EvalStrip::nearest(ticks, kOpened, 100, row.x, 200), row.expected);
  }
  EXPECT_EQ(EvalStrip::fraction(kOpened - 5, kOpened, 100), 0);
  EXPECT_EQ(EvalStrip::fraction(kOpened + 500, kOpened, 100), 1);
  EXPECT_EQ(EvalStrip::fraction(kOpened + 25, kOpened, 100), 0.25);
}

TEST(EvalStripTests, ArrowKeysStepThroughTheTicksAndPassOnWhatTheyDoNotHandle) {
  Fixture three({tickAt(10), tickAt(50), tickAt(90)});
  EXPECT_TRUE(three.press(Qt::Key_Right));
  EXPECT_EQ(three.value, 0);  // from nothing: the first tick
  three.value.reset();
  EXPECT_TRUE(three.press(Qt::Key_Left));
  EXPECT_EQ(three.value, 2);  // from nothing: the last tick
  // The key still counts as handled at the last tick, although the selection cannot move.
  EXPECT_TRUE(three.press(Qt::Key_Right));
  EXPECT_EQ(three.value, 2);  // held at the end
  EXPECT_TRUE(three.press(Qt::Key_Left));
  EXPECT_EQ(three.value, 1);
  EXPECT_FALSE(three.press(Qt::Key_Left, Qt::ShiftModifier));
  EXPECT_FALSE(three.press(Qt::Key_Right, Qt::ControlModifier));
  EXPECT_FALSE(three.press(Qt::Key_Escape));
  EXPECT_EQ(three.value, 1);

  // Without ticks the key is passed on and even an index that matches nothing is left alone,
  // whereas a click on an empty strip resets it.
  Fixture empty({}, 4);
  EXPECT_FALSE(empty.press(Qt::Key_Right));
  EXPECT_EQ(empty.value, 4);
}

TEST(EvalStripTests, ClicksPickTheNearestTickAndAClickOnAnEmptyStripClearsTheSelection) {
  Fixture three({tickAt(10), tickAt(50), tickAt(90)});
  // The ticks lie at x = 20, 100 and 180, so 105 belongs to the middle one.
  three.click(105);
  EXPECT_EQ(three.value, 1);
  three.click(199);
  EXPECT_EQ(three.value, 2);

  // With room kept at the ends, the clicks are read on the time scale inside it.
  three.strip->setOverhang(10);
  // 220 less 10 at each end leaves the same 200-point scale, now starting at x = 10. The click at
  // 5 falls before it and takes the first tick; 115 reads as 105.
  three.strip->resize(220, 18);
  three.click(5);
  EXPECT_EQ(three.value, 0);
  three.click(115);
  EXPECT_EQ(three.value, 1);

  Fixture empty({}, 0);
  empty.click(50);
  EXPECT_EQ(empty.value, std::nullopt);
}

TEST(EvalStripTests, TheAdjustActionStaysInsideTheTicks) {
  Fixture three({tickAt(10), tickAt(50), tickAt(90)});
  // Unlike the Left key, which goes to the last tick when nothing is selected.
  three.strip->adjust(-1);
  EXPECT_EQ(three.value, std::nullopt);  // a decrement from nothing does nothing
  three.strip->adjust(1);
  EXPECT_EQ(three.value, 0);
  three.value = 2;
  three.strip->adjust(1);
  EXPECT_EQ(three.value, 2);
  three.strip->adjust(-1);
  EXPECT_EQ(three.value, 1);
}

TEST(EvalStripTests, AReadingTellsTheFallWithoutASignAndASaleWithoutTheFall) {
  HoldReport::Tick tick = tickAt(7200, HoldReport::Verdict::sell({}));
  tick.ret = 0.12;
  // The fall is stored as a negative share; the text drops the sign because "below" already says
  // it.
  tick.fall = -0.15;
  EXPECT_EQ(EvalStrip::describe(tick, kOpened), "After 2.0h, with the price +12%, 15% below the high: a sale did better");
  // Having a sale is what switches the wording; the fall is still −0.15 here but goes unmentioned.
  tick.sale = HoldReport::Sale{1, 1};
  tick.verdict = HoldReport::Verdict::hold({});
  EXPECT_EQ(EvalStrip::describe(tick, kOpened), "Your sale after 2.0h, with the price +12%: holding did better");
  HoldReport::Tick flat = tickAt(45, HoldReport::Verdict::even({}));
  EXPECT_EQ(EvalStrip::describe(flat, kOpened), "After 45s, with the price 0%, 0% below the high: no clear answer");
  EXPECT_EQ(EvalStrip::describe(tickAt(45), kOpened), "After 45s, with the price 0%, 0% below the high: too few earlier trades");
}

TEST(EvalStripTests, TheSpokenValueIsTheSelectedReadingElseTheOverview) {
  EXPECT_EQ(EvalStrip::summary({}), "Moments: 0. Selling did better: 0. Holding did better: 0.");
  // Two sells, one hold, one even and one undecided: the last two count only towards the five
  // moments.
  const std::vector<HoldReport::Tick> ticks = {tickAt(10, HoldReport::Verdict::sell({})),
                                               tickAt(20, HoldReport::Verdict::hold({})),
                                               tickAt(30, HoldReport::Verdict::sell({})),
                                               tickAt(40, HoldReport::Verdict::even({})), tickAt(50)};
  EXPECT_EQ(EvalStrip::summary(ticks), "Moments: 5. Selling did better: 2. Holding did better: 1.");
  Fixture strip(ticks, 9);  // beyond the ticks: no box, the overview
  EXPECT_EQ(strip.strip->shownSelection(), std::nullopt);
  EXPECT_EQ(strip.strip->spokenValue(), EvalStrip::summary(ticks));
  // Written straight to the value with no event, so the strip has to read its binding afresh when
  // asked.
  strip.value = 1;
  EXPECT_EQ(strip.strip->spokenValue(), EvalStrip::describe(ticks[1], kOpened));
  Fixture empty({});
  EXPECT_EQ(empty.strip->spokenValue(), "Moments: 0. Selling did better: 0. Holding did better: 0.");
}

}  // namespace
}  // namespace qx::app
