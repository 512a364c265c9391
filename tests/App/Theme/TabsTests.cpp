/*
 * Checks the shared widgets by reading their static metrics, their state and the pixels of windows
 * drawn through shots::draw. Most size checks recompute the expected number from the same fonts
 * and factors, so they hold for the font at hand, while the drawn checks count pixels of a palette
 * colour in a chosen area. Text zoom and theme are shared by the whole process, so a test that
 * needs another setting makes it before it builds or measures a widget, and the fixture puts both
 * back. Widgets with a parent or in a layout belong to their window, and the others live on the
 * stack.
 */
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "App/LayoutProblems.h"
#include "App/Shots.h"
#include "Theme/FocusTexts.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Tests here leave the shared zoom at 1.3 or the theme in dark. Without the reset, a later test
// that expects a height of 24 could meet 31.
class TabsTests : public testing::Test {
 protected:
  // GoogleTest runs this even when an ASSERT ends the test early, so no test has to restore the
  // settings itself.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

// The three items cover a bare tab, a tab with a count, and one with both a count and an attention
// text. The fields are value, title, count and attention. Neither "year" nor any other value
// outside these three matches a tab, which the tests for a missing selection rely on.
std::vector<SegmentedTabs::Item> periodItems() {
  return {{"today", "Today", std::nullopt, std::nullopt},
          {"week", "This week", "12", std::nullopt},
          {"month", "Last 30 days", "140", "2 trades need a note"}};
}

// Makes a focus with `trips` distinct ids, "trip-0" upwards, so the number in the button's text
// equals the argument. With 0 the loop does not run and the set stays empty.
TradeFocus focusOf(TradeFocus::List list, int trips) {
  TradeFocus focus;
  focus.title = "Late entries";
  focus.list = list;
  for (int i = 0; i < trips; ++i) focus.trips.insert("trip-" + std::to_string(i));
  return focus;
}

// Each tone gives an ink and the fill behind it. Gain uses its plain colour as ink where loss and
// rule have a separate ink entry, and neutral borrows the body text and well colours.
TEST_F(TabsTests, ToneColours) {
  EXPECT_EQ(toneColors(CardTone::loss), (ToneColors{PaletteColor::lossInk, PaletteColor::lossSoft}));
  EXPECT_EQ(toneColors(CardTone::rule), (ToneColors{PaletteColor::accentInk, PaletteColor::accentSoft}));
  EXPECT_EQ(toneColors(CardTone::neutral), (ToneColors{PaletteColor::body, PaletteColor::well}));
  EXPECT_EQ(toneColors(CardTone::gain), (ToneColors{PaletteColor::gain, PaletteColor::gainSoft}));
}

// Every named symbol the shared views draw has its glyph in the installed font, so none of
// them comes out as an empty box.
TEST_F(TabsTests, NamedSymbolsHaveGlyphsInTheFont) {
  // QFont accepts an unknown family and quietly substitutes another, so QFontInfo is asked which
  // one was really found. Without that check the glyph tests below could pass or fail on some
  // other font.
  const QFont dejaVu(QStringLiteral("DejaVu Sans"));
  ASSERT_EQ(QFontInfo(dejaVu).family(), QStringLiteral("DejaVu Sans"));
  const QFontMetrics metrics(dejaVu);
  for (const char* name : {"nosign", "timer", "minus.circle", "arrow.down.right.and.arrow.up.left", "equal", "hourglass",
                           "list.bullet", "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.seal.fill",
                           "xmark", "xmark.circle", "xmark.circle.fill", "exclamationmark.triangle",
                           "exclamationmark.triangle.fill", "hand.raised", "hand.raised.fill", "pin", "pin.fill",
                           "info.circle", "sparkles", "flag.checkered", "circle.fill", "ellipsis", "arrow.clockwise",
                           "play.fill"}) {
    SCOPED_TRACE(name);
    // The lookup and the glyph count are asserted rather than expected, because the following
    // lines dereference the optional and take its first element.
    const std::optional<QString> glyph = symbolGlyph(name);
    ASSERT_TRUE(glyph.has_value());
    // Counted in code points, not in QString's 16-bit units, so a symbol that needs a surrogate
    // pair still counts as one.
    ASSERT_EQ(glyph->toUcs4().size(), 1);
    EXPECT_TRUE(metrics.inFontUcs4(glyph->toUcs4().front()));
  }
  // An unknown name gives no glyph instead of a placeholder. The pill depends on this to lay
  // itself out as if it had no symbol.
  EXPECT_EQ(symbolGlyph("no.such.symbol"), std::nullopt);
  EXPECT_EQ(symbolGlyph(""), std::nullopt);
}

// Text size and padding come in two sets, while the symbol grows steadily with the height: 0.46 ×
// 24 = 11.04 and 0.46 × 28 = 12.88. Heights 20 and 24 take the smaller set and 24.5 already takes
// the larger one, so 24 itself still belongs to the small pills.
TEST_F(TabsTests, PillMetricsFollowTheHeight) {
  struct Case {
    double height;
    StatusPill::Metrics metrics;
  };
  // The expected symbol size is written as the product, not as a rounded decimal, because the
  // metrics are compared for exact equality of doubles.
  for (const Case& c : {Case{24, {11.5, 8, 0.46 * 24, 6}}, Case{28, {12.5, 11, 0.46 * 28, 6}}, Case{20, {11.5, 8, 0.46 * 20, 6}},
                        Case{24.5, {12.5, 11, 0.46 * 24.5, 6}}}) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(StatusPill::metrics(c.height), c.metrics);
    // The pill keeps the caller's height, whatever its text.
    StatusPill pill(std::string("checkmark"), QStringLiteral("Kept 4 of 5"), CardTone::gain, c.height);
    // A fractional height is rounded up to whole pixels: 24.5 gives a hint of 25, while 24 stays
    // 24.
    EXPECT_EQ(pill.sizeHint().height(), static_cast<int>(std::ceil(c.height)));
  }
  // A height that is not a number must not spread into the font size, so the symbol size falls
  // back to 0.
  EXPECT_EQ(StatusPill::metrics(NAN).symbolSize, 0);
}

// A pill given no symbol and one given an unknown name must come out alike: text at the padding of
// 8, and the same total size. Otherwise a misspelt name would leave a blank gap in front of the
// text.
TEST_F(TabsTests, PillWithoutSymbolHasNoLeadingGap) {
  const QString text = QStringLiteral("Stopped");
  StatusPill plain(std::nullopt, text, CardTone::loss, 24);
  StatusPill unknown(std::string("no.such.symbol"), text, CardTone::loss, 24);
  StatusPill marked(std::string("hand.raised.fill"), text, CardTone::loss, 24);
  EXPECT_EQ(plain.glyph(), std::nullopt);
  EXPECT_EQ(unknown.glyph(), std::nullopt);
  EXPECT_EQ(plain.textOffset(), 8);
  EXPECT_EQ(unknown.textOffset(), 8);
  EXPECT_EQ(unknown.sizeHint(), plain.sizeHint());
  // With a symbol the text moves by the symbol's width and a gap of 6.
  const double symbol = QFontMetricsF(Theme::ui(0.46 * 24, QFont::DemiBold)).horizontalAdvance(*marked.glyph());
  // Offset is padding, then the symbol's advance in the font of 0.46 × 24, then the gap. The
  // advance is measured here because it depends on the installed font.
  EXPECT_DOUBLE_EQ(marked.textOffset(), 8 + symbol + 6);
  EXPECT_GT(marked.sizeHint().width(), plain.sizeHint().width());
  // The symbol is decoration and the name read aloud is the text alone.
  EXPECT_EQ(plain.accessibleName(), text);
}

// The first number is the height of a tab and the third the margin around it, as the 24 + 2 × 2
// below shows; for the capsule look that makes 28 + 2 × 3 = 34. In both looks the fourth number is
// the second plus the third: 17 = 14 + 3 and 8 = 6 + 2.
TEST_F(TabsTests, SegmentedMetricsByLook) {
  EXPECT_EQ(SegmentedTabs::metrics(SegmentedTabs::Look::capsule), (SegmentedTabs::Metrics{28, 14, 3, 17, 12.5, 14}));
  EXPECT_EQ(SegmentedTabs::metrics(SegmentedTabs::Look::rounded), (SegmentedTabs::Metrics{24, 6, 2, 8, 12, 10}));
  // Heights are not zoomed: the rounded row is 24 + 2 × 2 high at 1.0 and at 1.3.
  for (double scale : {1.0, 1.3}) {
    // The scale is set before the tabs are built, so a height that did follow the zoom would show
    // up here as more than 28.
    TextZoom::shared().setScale(scale);
    SegmentedTabs tabs(QStringLiteral("Period"), periodItems(), "today", SegmentedTabs::Look::rounded, PaletteColor::well);
    EXPECT_EQ(tabs.sizeHint().height(), 28);
  }
}

// Walks one set of tabs through the states of its thumb: absent, placed at once, sliding, and
// absent again. The steps build on each other, so their order matters; `told` gathers every value
// from the first click to the end.
TEST_F(TabsTests, ThumbOnlyWhereTheSelectionIs) {
  QWidget window;
  // "year" is not among the items, so the widget starts with a selection that it keeps but cannot
  // show.
  auto* tabs = new SegmentedTabs(QStringLiteral("Period"), periodItems(), "year", SegmentedTabs::Look::capsule,
                                 PaletteColor::well, &window);
  std::vector<std::string> told;
  QObject::connect(tabs, &SegmentedTabs::selectionChanged, [&](const std::string& value) { told.push_back(value); });
  shots::draw(window, QStringLiteral("tabs-no-selection"));
  // The window has no layout to size the tabs, yet once drawn they must stand at their ideal size
  // and lie inside the window.
  EXPECT_EQ(tabs->size(), tabs->sizeHint());
  EXPECT_TRUE(window.rect().contains(tabs->geometry())) << window.width() << " " << tabs->geometry().right();
  // A selection that matches no tab: no thumb, no checked tab.
  EXPECT_EQ(tabs->selectedIndex(), std::nullopt);
  // A missing thumb is reported as no rectangle at all, not as an empty one, so callers have to
  // test for it.
  EXPECT_EQ(tabs->thumbRect(), std::nullopt);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(tabs->tab(i)->isChecked());

  // A click selects the tab, tells its value, and the thumb comes to it without sliding from
  // anywhere.
  tabs->tab(1)->click();
  // The signal arrives within click(), since sender and receiver share a thread, so the list can
  // be read without running the event loop.
  EXPECT_EQ(told, std::vector<std::string>{"week"});
  EXPECT_EQ(tabs->selection(), "week");
  EXPECT_FALSE(tabs->sliding());
  // With no earlier thumb there is no place to slide from, so the first position is already the
  // final one.
  EXPECT_EQ(tabs->thumbRect(), QRectF(tabs->tab(1)->geometry()));
  EXPECT_TRUE(tabs->tab(1)->isChecked());
  EXPECT_FALSE(tabs->tab(0)->isChecked());

  // Clicking the selected tab again keeps it selected and tells nothing.
  tabs->tab(1)->click();
  // A checkable button normally unchecks when clicked while checked. The tabs have to prevent
  // that, or a second click would leave the row with no checked tab.
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(tabs->tab(1)->isChecked());

  // From one tab to another the thumb slides, starting where it was.
  tabs->tab(2)->click();
  EXPECT_EQ(told.back(), "month");
  EXPECT_TRUE(tabs->sliding());
  // Read right after the click, before the event loop can move the animation on: the thumb is
  // still on tab 1 although the checked mark and the selection have already passed to tab 2.
  EXPECT_EQ(tabs->thumbRect(), QRectF(tabs->tab(1)->geometry()));
  EXPECT_TRUE(tabs->tab(2)->isChecked());
  EXPECT_FALSE(tabs->tab(1)->isChecked());

  // The caller moving the selection away from every tab takes the thumb away.
  tabs->setSelection("year");
  EXPECT_EQ(tabs->thumbRect(), std::nullopt);
  // The slide begun by the last click has not ended yet, so the change must also stop it. A
  // running animation would otherwise go on moving a thumb that should be gone.
  EXPECT_FALSE(tabs->sliding());
  // A selection set from code is told through the same signal as a click, so listeners hear both.
  EXPECT_EQ(told.back(), "year");
}

// The accessible name is the title, followed by a comma and the attention text where there is one.
// The dot drawn for attention carries no words, so this is where the text reaches a screen reader.
TEST_F(TabsTests, AccessibleNamesCarryAttentionButNotCount) {
  SegmentedTabs tabs(QStringLiteral("Period"), periodItems(), "today", SegmentedTabs::Look::rounded, PaletteColor::well);
  EXPECT_EQ(tabs.accessibleName(), QStringLiteral("Period"));
  EXPECT_EQ(tabs.tab(0)->accessibleName(), QStringLiteral("Today"));
  EXPECT_EQ(tabs.tab(1)->accessibleName(), QStringLiteral("This week"));  // its count "12" is not read
  EXPECT_EQ(tabs.tab(2)->accessibleName(), QStringLiteral("Last 30 days, 2 trades need a note"));
  EXPECT_TRUE(tabs.tab(0)->isCheckable());
  // New items bring new names.
  tabs.setItems({{"all", "All", std::nullopt, "new"}});
  EXPECT_EQ(tabs.tab(0)->accessibleName(), QStringLiteral("All, new"));
  // Asking for a tab past the end gives null, so after setItems an old index has to be checked
  // before use.
  EXPECT_EQ(tabs.tab(1), nullptr);
  // The selection is still "today", which the new items do not contain, so the thumb disappears.
  EXPECT_EQ(tabs.thumbRect(), std::nullopt);
}

// A count widens its tab; attention adds the dot's width, not its text.
TEST_F(TabsTests, CountAndAttentionWidenTheTab) {
  // Builds a row with a single tab and returns that tab's ideal width. Title, look and font are
  // the same in each call, so the differences below come from the count or the attention mark
  // alone.
  const auto widthOf = [](SegmentedTabs::Item item) {
    SegmentedTabs tabs(QStringLiteral("x"), {std::move(item)}, "", SegmentedTabs::Look::capsule, PaletteColor::well);
    return tabs.tab(0)->sizeHint().width();
  };
  const int plain = widthOf({"a", "Rules", std::nullopt, std::nullopt});
  const int counted = widthOf({"a", "Rules", "7", std::nullopt});
  const int flagged = widthOf({"a", "Rules", std::nullopt, "A long attention text that is never drawn"});
  const double digit = QFontMetricsF(Theme::ui(12.5, QFont::Medium)).horizontalAdvance(QStringLiteral("7"));
  // A gap of 6 and the width of the digit. The tolerance of 1 is there because size hints are
  // whole pixels while the text advance is fractional.
  EXPECT_NEAR(counted - plain, 6 + digit, 1);
  // A gap of 6 and a dot of 6 make 12. If the text were measured too, its 41 characters would go
  // far past the tolerance.
  EXPECT_NEAR(flagged - plain, 6 + 6, 1);
}

// The ideal width includes the counts and the minimum width holds the titles alone. Anywhere
// between the two, the row must turn compact and still show whole titles.
TEST_F(TabsTests, ShortOfRoomTheTabsLeaveOutTheirCountsRatherThanCutTheirTitles) {
  for (const double zoom : {1.0, 1.3}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    SegmentedTabs tabs(QStringLiteral("Period"), periodItems(), "week", SegmentedTabs::Look::rounded, PaletteColor::well);
    const QSize full = tabs.sizeHint();
    const QSize titles = tabs.minimumSizeHint();
    // If both widths were equal, the cases below could not tell a compact row from a full one, so
    // the test stops here.
    ASSERT_LT(titles.width(), full.width());
    struct Case {
      int width;
      bool compact;
    };
    // Ten pixels short of the full width is enough to drop the counts, and the minimum width is
    // the tightest row that must still be free of layout problems.
    for (const Case c : {Case{full.width(), false}, Case{full.width() - 10, true}, Case{titles.width(), true}}) {
      QWidget row;
      auto* line = new QHBoxLayout(&row);
      line->setContentsMargins(0, 0, 0, 0);
      // Adding the tabs to the layout makes them a child of `row`, although they live on the stack
      // of the outer loop.
      line->addWidget(&tabs);
      line->addStretch(1);
      const auto problems = layoutProblems(row, QSizeF(c.width, full.height()));
      // The message is put together only when the expectation fails, so front() is not reached
      // while the list is empty.
      EXPECT_TRUE(problems.empty()) << zoom << " " << c.width << ": " << problems.front();
      EXPECT_EQ(tabs.compact(), c.compact) << zoom << " " << c.width;
      // The tabs share the width they are given.
      EXPECT_EQ(tabs.tab(2)->geometry().right() + 1 + tabs.layout()->contentsMargins().right(), tabs.width());
      // Takes the tabs back before `row` is destroyed. A parent deletes its children, and deleting
      // this stack object would crash; the same tabs are also used again for the next width.
      tabs.setParent(nullptr);
    }
  }
}

TEST_F(TabsTests, InactiveWindowDrawsFainter) {
  using L = SegmentedTabs::TitleLook;
  // The arguments are selected and active. Only the selected title changes when the window goes
  // inactive, from ink to body; the flag beside the colour stays true, so it can still be told
  // from the others.
  EXPECT_EQ(SegmentedTabs::titleLook(true, true), (L{PaletteColor::ink, true}));
  EXPECT_EQ(SegmentedTabs::titleLook(true, false), (L{PaletteColor::body, true}));
  EXPECT_EQ(SegmentedTabs::titleLook(false, true), (L{PaletteColor::body, false}));
  EXPECT_EQ(SegmentedTabs::titleLook(false, false), (L{PaletteColor::body, false}));
  EXPECT_EQ(SegmentedTabs::thumbLook(true), (SegmentedTabs::ThumbLook{1, 0.12}));
  EXPECT_EQ(SegmentedTabs::thumbLook(false), (SegmentedTabs::ThumbLook{0.65, 0.04}));

  // The tabs follow their window's state: another window in front makes theirs inactive.
  QWidget window;
  auto* tabs = new SegmentedTabs(QStringLiteral("Period"), periodItems(), "week", SegmentedTabs::Look::capsule,
                                 PaletteColor::well, &window);
  // Drawing comes first, while this window is the active one; the second picture needs the same
  // window after it has lost that state.
  const QImage active = shots::draw(window, QStringLiteral("tabs-active"));
  EXPECT_TRUE(tabs->windowActive());
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  // The change of activation reaches the widgets as events, so they have to be processed before
  // the state is read or the picture taken.
  QApplication::processEvents();
  EXPECT_FALSE(tabs->windowActive());
  const QImage inactive = window.grab().toImage();
  // The picture is saved only when QX_UI_SHOTS names a folder; the checks use the image in memory.
  if (const char* folder = std::getenv("QX_UI_SHOTS")) inactive.save(QString::fromUtf8(folder) + "/tabs-inactive.png");
  // The thumb's fill at full strength shows only in the key window.
  const QRect thumb = tabs->thumbRect()->toRect().adjusted(2, 2, -2, -2);
  EXPECT_GT(shots::count(active, Theme::color(PaletteColor::raised), thumb), 0);
  EXPECT_NE(active, inactive);
}

// Values outside 0 to 1 are clamped and the infinities go to the nearest end. NaN compares false
// with everything, so a plain clamp would not settle it; it has to come out as 0.
TEST_F(TabsTests, InkProgressClampsItsFill) {
  for (const auto& [value, fraction] : std::vector<std::pair<double, double>>{
           {-0.2, 0}, {0, 0}, {0.3, 0.3}, {1, 1}, {1.4, 1}, {NAN, 0}, {INFINITY, 1}, {-INFINITY, 0}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(InkProgress::fraction(value), fraction);
  }
  // Drawn 200 wide: nothing of the ink at −0.2, the whole track at 1.4.
  const QColor ink = Theme::color(PaletteColor::inkFill);
  for (const auto& [value, name] : {std::pair{-0.2, "ink-progress-empty"}, std::pair{1.4, "ink-progress-full"}}) {
    QWidget window;
    // A fixed width of 200 and no margins make the bar span the whole window, so pixel counts can
    // be compared directly with 200.
    window.setFixedWidth(200);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new InkProgress(value, 6, &window);
    column->addWidget(bar);
    const QImage image = shots::draw(window, QString::fromUtf8(name));
    // One row of pixels through the middle of the bar, where the rounded ends take away the least.
    const int middle = bar->y() + bar->height() / 2;
    const int inked = shots::count(image, ink, QRect(0, middle, 200, 1));
    if (value < 0) {
      EXPECT_EQ(inked, 0);
      // The range value, not just the drawing, must be clamped, as that is what the progress bar
      // reports to others.
      EXPECT_EQ(bar->value(), 0);
    } else {
      EXPECT_GE(inked, 196);  // all but the capsule's rounded ends
      EXPECT_EQ(bar->value(), bar->maximum());
    }
  }
}

// A new value sets the target at once and lets the shown value follow. Sliding needs a visible
// bar, which is why the window is drawn before setFraction.
TEST_F(TabsTests, InkProgressSlidesToANewValue) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* bar = new InkProgress(0.3, 4, &window);
  column->addWidget(bar);
  shots::draw(window, QStringLiteral("ink-progress-0.3"));
  bar->setFraction(0.6);
  EXPECT_EQ(bar->target(), 0.6);
  EXPECT_TRUE(bar->sliding());
  EXPECT_DOUBLE_EQ(bar->shown(), 0.3);  // it starts from where it was
  // A bar that is not shown takes its value at once.
  InkProgress hidden(0.3, 4);
  // This bar has no window and was never shown, so nobody would see a slide: target and shown
  // value change together.
  hidden.setFraction(0.6);
  EXPECT_FALSE(hidden.sliding());
  EXPECT_EQ(hidden.shown(), 0.6);
}

TEST_F(TabsTests, KeycapIsNeverSmallerThanAKey) {
  for (double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    // The minimum size follows the text zoom: 20 by 18 at 1.0, and 26 by 23 at 1.3, where 18 × 1.3
    // = 23.4 is rounded. A single letter is narrower than that and gets exactly the minimum.
    const QSize least(static_cast<int>(zoomed(20)), static_cast<int>(zoomed(18)));
    EXPECT_EQ(Keycap(QStringLiteral("K")).sizeHint(), least);
    const Keycap wide(QStringLiteral("Ctrl+Shift+Enter"));
    const double text = QFontMetricsF(Theme::ui(11, QFont::Medium)).horizontalAdvance(wide.keys());
    // Long text widens the cap to its advance plus 10, rounded up, and leaves the height alone.
    // The 10 is the same at both scales.
    EXPECT_EQ(wide.sizeHint().width(), static_cast<int>(std::ceil(text + 10)));
    EXPECT_EQ(wide.sizeHint().height(), least.height());
  }
}

TEST_F(TabsTests, IconTileAndSectionLabel) {
  // Compared as products for exact equality; the two lines after it pin the real values, 18.8 and
  // 11.2, within a small tolerance.
  EXPECT_EQ(IconTile::metrics(40), (IconTile::Metrics{0.47 * 40, 0.28 * 40}));
  EXPECT_NEAR(IconTile::metrics(40).symbolSize, 18.8, 1e-9);
  EXPECT_NEAR(IconTile::metrics(40).radius, 11.2, 1e-9);
  // The square is not zoomed.
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(IconTile("sparkles", CardTone::rule, 40).sizeHint(), QSize(40, 40));

  SectionLabel label(QStringLiteral("FOLLOWED RULES"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  // Qt keeps this interface in its own cache, so it must not be deleted here.
  QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(&label);
  ASSERT_NE(reading, nullptr);
  // A plain label would be announced as static text. The heading role lets screen reader users
  // jump between sections.
  EXPECT_EQ(reading->role(), QAccessible::Heading);
  EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("FOLLOWED RULES"));
}

// Inside a panel the card title hides its own heading and shows just a caption, preferring the one
// written for panels. Outside, it shows both heading and caption and ignores the panel's text.
TEST_F(TabsTests, CardTitleInAndOutOfPanels) {
  EXPECT_EQ(CardTitle::tracking(16), 0);
  EXPECT_EQ(CardTitle::tracking(18), -0.3);

  CardTitle outside(QStringLiteral("Your week"), QStringLiteral("5 days"), QStringLiteral("in the panel"), 18);
  // A widget that has not been shown has not been polished, so this is asked for before its state
  // and fonts are read.
  outside.ensurePolished();
  EXPECT_FALSE(outside.inPanel());
  // isHidden() tells whether the label was hidden on purpose. isVisible() would be false for every
  // label here, since nothing is on screen.
  EXPECT_FALSE(outside.titleLabel()->isHidden());
  EXPECT_EQ(outside.captionLabel()->text(), QStringLiteral("5 days"));  // the panel caption is ignored
  // -0.3 × 64 = -19.2 is stored as -19, which reads back as about -0.297; hence the tolerance.
  EXPECT_NEAR(outside.titleLabel()->font().letterSpacing(), -0.3, 0.01);  // kept in 64ths
  EXPECT_EQ(CardTitle(QStringLiteral("t"), QStringLiteral("c"), std::nullopt, 16).titleLabel()->font().letterSpacing(), 0);

  QWidget panel;
  panel.setProperty("qxInPanel", true);
  auto* column = new QVBoxLayout(&panel);
  auto* plain = new CardTitle(QStringLiteral("Your week"), QStringLiteral("5 days"), std::nullopt, 18);
  auto* captioned = new CardTitle(QStringLiteral("Your week"), QStringLiteral("5 days"), QStringLiteral("in the panel"), 18);
  column->addWidget(plain);
  column->addWidget(captioned);
  // Polishing a widget polishes its children too, so both titles can be read without being shown.
  // The property is already set by then.
  panel.ensurePolished();
  for (CardTitle* title : {plain, captioned}) {
    EXPECT_TRUE(title->inPanel());
    EXPECT_TRUE(title->titleLabel()->isHidden());
    EXPECT_TRUE(title->captionLabel()->wordWrap());
    EXPECT_EQ(title->captionLabel()->font().pointSizeF(), Theme::ui(12.5).pointSizeF());
  }
  // Without a caption for panels the ordinary one stays.
  EXPECT_EQ(plain->captionLabel()->text(), QStringLiteral("5 days"));
  EXPECT_EQ(captioned->captionLabel()->text(), QStringLiteral("in the panel"));
}

// The title and the caption share their first baseline.
TEST_F(TabsTests, CardTitleAlignsOnTheBaseline) {
  QWidget window;
  window.setFixedWidth(420);
  auto* column = new QVBoxLayout(&window);
  auto* title = new CardTitle(QStringLiteral("Your week"), QStringLiteral("5 days"), std::nullopt, 22);
  column->addWidget(title);
  shots::draw(window, QStringLiteral("card-title"));
  const auto baseline = [](const QLabel* label) {
    // The sum below is right only for text that starts at the top of its label, so the alignment
    // is checked as well. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(label->alignment() & Qt::AlignTop);
    return label->y() + label->contentsMargins().top() + QFontMetrics(label->font()).ascent();
  };
  // Font ascents are rounded to whole pixels, so two aligned labels may differ by one.
  EXPECT_NEAR(baseline(title->titleLabel()), baseline(title->captionLabel()), 1);
  // right() is the last pixel inside, so being greater than right() + 16 means at least 16 free
  // pixels between the labels.
  EXPECT_GT(title->captionLabel()->x(), title->titleLabel()->geometry().right() + 16);
}

TEST_F(TabsTests, FocusTexts) {
  struct Case {
    TradeFocus::List list;
    int trips;
    const char* help;
    const char* button;
  };
  using L = TradeFocus::List;
  // One item drops the number and takes the singular; 0 is worded as a plural, like 3. Both lists
  // follow the same rule.
  for (const Case& c : {Case{L::trades, 1, "Show this trade", "Show the Trade"},
                        Case{L::trades, 0, "Show these 0 trades", "Show the 0 Trades"},
                        Case{L::trades, 3, "Show these 3 trades", "Show the 3 Trades"},
                        Case{L::positions, 1, "Show this open position", "Show the Position"},
                        Case{L::positions, 0, "Show these 0 open positions", "Show the 0 Positions"},
                        Case{L::positions, 3, "Show these 3 open positions", "Show the 3 Positions"}}) {
    SCOPED_TRACE(c.help);
    const TradeFocus focus = focusOf(c.list, c.trips);
    EXPECT_EQ(focusHelp(focus), c.help);
    EXPECT_EQ(focusButton(focus), c.button);
  }
}

TEST_F(TabsTests, ShowTradesOpensItsFocus) {
  const TradeFocus positions = focusOf(TradeFocus::List::positions, 3);
  ShowTrades button(positions);
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Show the 3 Positions"));
  // The symbol depends on the list: an hourglass for positions, a bullet list for trades.
  EXPECT_EQ(button.glyph(), *symbolGlyph("hourglass"));
  // The visible text starts with the glyph, while the accessible name holds the words alone, so
  // the symbol is not read out.
  EXPECT_TRUE(button.text().startsWith(button.glyph()));
  EXPECT_TRUE(button.text().endsWith(QStringLiteral("Show the 3 Positions")));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Show these 3 open positions"));
  EXPECT_EQ(button.kind(), ButtonKind::edged);
  std::vector<TradeFocus> shown;
  QObject::connect(&button, &ShowTrades::showFocus, [&](const TradeFocus& focus) { shown.push_back(focus); });
  button.click();
  // The signal carries the whole focus, with title, list and trips, and the comparison covers it
  // as one value.
  EXPECT_EQ(shown, std::vector<TradeFocus>{positions});

  ShowTrades trades(focusOf(TradeFocus::List::trades, 1));
  EXPECT_EQ(trades.glyph(), *symbolGlyph("list.bullet"));
  EXPECT_EQ(trades.accessibleName(), QStringLiteral("Show the Trade"));
  // A small button at every text size, growing with the text.
  EXPECT_EQ(trades.sizeHint().height(), 24);
  TextZoom::shared().setScale(1.3);
  // The zoom changes after the button was built. Its base height stays 24 and the hint applies the
  // scale when asked: 24 × 1.3 = 31.2, which becomes 31.
  EXPECT_EQ(trades.metrics().height, 24);
  EXPECT_EQ(trades.sizeHint().height(), 31);
}

// A sheet of every view, drawn in light and dark and at the larger text size: the fills come
// from the palette and nothing is cut.
TEST_F(TabsTests, SheetDrawsInLightDarkAndZoomed) {
  struct Look {
    Appearance appearance;
    double scale;
    const char* name;
  };
  for (const Look& look : {Look{Appearance::light, 1.0, "tabs-sheet-light"}, Look{Appearance::dark, 1.0, "tabs-sheet-dark"},
                           Look{Appearance::light, 1.3, "tabs-sheet-light-1.3"}, Look{Appearance::dark, 1.3, "tabs-sheet-dark-1.3"}}) {
    SCOPED_TRACE(look.name);
    // Theme and zoom are set before the page is built, so its widgets are created under the look
    // being drawn.
    Theme::shared().apply(look.appearance);
    TextZoom::shared().setScale(look.scale);
    QWidget page;
    page.setAutoFillBackground(true);
    page.setFixedWidth(520);
    auto* column = new QVBoxLayout(&page);
    column->setSpacing(12);
    column->addWidget(new CardTitle(QStringLiteral("Your week"), QStringLiteral("Mon 3 – Sun 9 June"), std::nullopt, 18));
    column->addWidget(new SectionLabel(QStringLiteral("FOLLOWED RULES")));
    // Widgets created without a parent pass to the page when a layout takes them, and are deleted
    // with it at the end of each round.
    auto* capsule = new SegmentedTabs(QStringLiteral("Period"), periodItems(), "week", SegmentedTabs::Look::capsule, PaletteColor::well);
    auto* rounded = new SegmentedTabs(QStringLiteral("Show"), {{"a", "Trades", "1,204", std::nullopt}, {"b", "Open", "3", "1 stop reached"}, {"c", "Skipped", std::nullopt, std::nullopt}},
                                      "a", SegmentedTabs::Look::rounded, PaletteColor::well);
    // Aligned left, the tabs keep their ideal width; without that the column would stretch them
    // over the page.
    column->addWidget(capsule, 0, Qt::AlignLeft);
    column->addWidget(rounded, 0, Qt::AlignLeft);
    auto* pills = new QHBoxLayout;
    pills->addWidget(new StatusPill(std::string("checkmark.circle.fill"), QStringLiteral("Kept 4 of 5"), CardTone::gain, 28));
    pills->addWidget(new StatusPill(std::string("hand.raised.fill"), QStringLiteral("Stopped"), CardTone::loss, 24));
    pills->addWidget(new StatusPill(std::nullopt, QStringLiteral("Test"), CardTone::rule, 24));
    pills->addWidget(new StatusPill(std::string("timer"), QStringLiteral("2h 10m"), CardTone::neutral, 24));
    pills->addStretch(1);
    column->addLayout(pills);
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(new IconTile("sparkles", CardTone::rule, 40));
    tiles->addWidget(new IconTile("exclamationmark.triangle.fill", CardTone::loss, 32));
    tiles->addWidget(new IconTile("checkmark", CardTone::gain, 28));
    tiles->addWidget(new IconTile("pin.fill", CardTone::neutral, 24));
    tiles->addWidget(new Keycap(QStringLiteral("K")));
    tiles->addWidget(new Keycap(QStringLiteral("Ctrl+Enter")));
    tiles->addWidget(new Keycap(QStringLiteral("?")));
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addWidget(new InkProgress(0.62, 6));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new ShowTrades(focusOf(TradeFocus::List::trades, 12)));
    buttons->addWidget(new ShowTrades(focusOf(TradeFocus::List::positions, 1)));
    buttons->addStretch(1);
    column->addLayout(buttons);
    const QImage image = shots::draw(page, QString::fromUtf8(look.name));
    // A null image has no pixels to count, so the test ends here rather than report four
    // misleading failures.
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::gainSoft)), 0);
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::lossSoft)), 0);
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::inkFill)), 0);
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::loss)), 0);  // the attention dot
    // Every view gets at least its ideal size: nothing is squeezed.
    for (QWidget* child : page.findChildren<QWidget*>())
      if (!qobject_cast<InkProgress*>(child) && child->isVisible() && child->parentWidget() == &page) {
        // Widgets in the nested rows are direct children of the page too, because a layout is not
        // a widget. Labels and tabs inside a component have another parent and are skipped, as is
        // the progress bar.
        SCOPED_TRACE(child->metaObject()->className());
        EXPECT_GE(child->width(), child->sizeHint().width());
        EXPECT_GE(child->height(), child->sizeHint().height());
      }
  }
}

}  // namespace
}  // namespace qx::app
