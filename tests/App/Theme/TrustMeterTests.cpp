/*
 * Checks the three-bar trust meter and the notes shown with it, first through static functions for
 * bars, colours and texts, then on drawn images. The number of lit bars follows from the grade,
 * and both the colours and the pixel counts are judged against it. The notes are compared with the
 * text their data types produce, so the widgets may arrange that text but not reword it. Zoom and
 * appearance are shared settings that the fixture puts back after each test.
 */
#include <QHBoxLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "App/Shots.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {
namespace {

using Grade = Trust::Grade;

// Tests here leave the zoom at 1.5 or the theme in dark, and both would carry over into the next
// test without this reset.
class TrustMeterTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

TEST_F(TrustMeterTests, GradesLightBarsFromTheLeft) {
  // Bars light up from the left: shaky lights bars 0 and 1 in the body colour and leaves bar 2 in
  // hairline. Without a grade no bar is lit and both texts are empty.
  const struct {
    std::optional<Grade> grade;
    int lit;
    std::string help;
    QString accessible;
  } cases[] = {
      {Grade::solid, 3, "Strong: the rule passes all checks", "Strong"},
      {Grade::shaky, 2, "Weak: the rule passes some checks and fails others", "Weak"},
      {Grade::luck, 1, "Luck: the result could be chance, or the check on recent trades didn't hold up", "Luck"},
      {std::nullopt, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help);
    EXPECT_EQ(TrustMeter::litBars(c.grade), c.lit);
    EXPECT_EQ(TrustMeter::helpText(c.grade), c.help);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(TrustMeter::barColor(i, c.grade), i < c.lit ? PaletteColor::body : PaletteColor::hairline);
    const TrustMeter meter(c.grade, false);
    EXPECT_EQ(meter.accessibleName(), c.accessible);
    // No grade: no tooltip at all.
    EXPECT_EQ(meter.toolTip(), c.grade ? plainToolTip(c.help) : QString());
    // Graded or not, the meter keeps its place.
    EXPECT_EQ(meter.sizeHint(), QSize(13, 11));
  }
}

TEST_F(TrustMeterTests, SizesAndBarsIgnoreTheTextZoom) {
  TextZoom::shared().setScale(1.5);
  EXPECT_EQ(TrustMeter::metrics(false), (TrustMeter::Metrics{3, 2, 11}));
  EXPECT_EQ(TrustMeter::metrics(true), (TrustMeter::Metrics{5, 3.5, 18}));
  // Three bars of 5 and two gaps of 3.5 make 22. The zoom of 1.5 set above must not enter the sum.
  EXPECT_EQ(TrustMeter(Grade::solid, true).sizeHint(), QSize(22, 18));

  const auto big = TrustMeter::bars(TrustMeter::metrics(true), QPointF(10, 20));
  const double heights[] = {18 * 0.42, 18 * 0.71, 18};
  // Each bar starts one width and one gap after the last: 10, 10 + 8.5 = 18.5, 27. The origin's y
  // of 20 plus the full height of 18 gives the common bottom of 38.
  const double lefts[] = {10, 18.5, 27};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(big[i].height(), heights[i], 1e-9);
    EXPECT_DOUBLE_EQ(big[i].left(), lefts[i]);
    EXPECT_DOUBLE_EQ(big[i].width(), 5);
    EXPECT_DOUBLE_EQ(big[i].bottom(), 38);  // bottom-aligned
  }
}

TEST_F(TrustMeterTests, DrawsLitBarsAndNothingWithoutAGrade) {
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    const QString look = appearance == Appearance::dark ? "dark" : "light";
    for (const std::optional<Grade> grade : {std::optional<Grade>(Grade::luck), std::optional<Grade>(Grade::shaky),
                                             std::optional<Grade>(Grade::solid), std::optional<Grade>()}) {
      const int lit = TrustMeter::litBars(grade);
      SCOPED_TRACE(lit);
      TrustMeter meter(grade, true);
      // Without a background of its own, the picture holds just what the meter paints, so an
      // ungraded one must contain neither bar colour.
      meter.setAttribute(Qt::WA_TranslucentBackground);
      const QImage image = shots::draw(meter, QString("trust-%1-%2").arg(lit).arg(look));
      const auto bars = TrustMeter::bars(TrustMeter::metrics(true));
      for (std::size_t i = 0; i < 3; ++i) {
        // The middle of each bar, away from its rounded edges.
        const QRect inside = bars[i].adjusted(1, 1, -1, -1).toAlignedRect().intersected(image.rect());
        const int body = shots::count(image, Theme::color(PaletteColor::body), inside);
        const int hairline = shots::count(image, Theme::color(PaletteColor::hairline), inside);
        // Drawn bars in the hairline colour would still look like a grade, so both colours must be
        // missing here.
        if (!grade) {
          EXPECT_EQ(body, 0);
          EXPECT_EQ(hairline, 0);
        } else if (static_cast<int>(i) < lit) {
          EXPECT_GT(body, 0);
        } else {
          EXPECT_GT(hairline, 0);
        }
      }
    }
  }
}

// Only the day counts vary. Trades and acted are fixed, so whether the warning appears in these
// tests depends on the share of days: 3 of 10 gives none, 6 of 10 does.
Frequency frequency(std::int64_t tradeDays, std::int64_t actedDays) {
  Frequency f;
  f.trades = 20;
  f.acted = 9;
  f.tradeDays = tradeDays;
  f.actedDays = actedDays;
  return f;
}

TEST_F(TrustMeterTests, FrequencyShowsTheWarningOnlyWhenTheRuleComesUpMostDays) {
  const FrequencyLines rare(frequency(10, 3), true);
  // The warning label is not created when there is nothing to warn of, so callers must expect
  // null.
  EXPECT_EQ(rare.often(), nullptr);
  EXPECT_EQ(rare.line()->text(), QString::fromStdString(frequency(10, 3).line()));
  EXPECT_EQ(rare.accessibleName(), rare.line()->text());

  const FrequencyLines often(frequency(10, 6), true);
  // Asserted because the next lines dereference the label.
  ASSERT_NE(often.often(), nullptr);
  EXPECT_EQ(often.often()->text(), QString::fromStdString(*frequency(10, 6).often()));
  EXPECT_EQ(often.often()->font().weight(), QFont::Medium);
  // The accessible name joins both lines with a space, so the warning is heard together with the
  // line it belongs to.
  EXPECT_EQ(often.accessibleName(), often.line()->text() + " " + often.often()->text());
  EXPECT_TRUE(often.line()->wordWrap());
}

// Where a line may break in `text`, as the text engine finds them.
std::vector<qsizetype> breaks(const QString& text) {
  std::vector<qsizetype> found;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  while (finder.toNextBoundary() > 0 && finder.position() < text.size()) found.push_back(finder.position());
  return found;
}

TEST_F(TrustMeterTests, RangeNoteKeepsSignsAndNumbersWithWhatFollows) {
  Estimate range(14, -12.5, 40, 30, false);
  // Taken before a date is set, this first line is the bare range sentence and serves as the base
  // for the comparisons below.
  const std::string plain = RangeNote::firstLine(range);
  EXPECT_EQ(plain, Display::prose(range.rangeSentence()));

  range.known = Known::by(1772668800);  // 2026-03-05
  const QString joined = QString::fromStdString(RangeNote::firstLine(range));
  EXPECT_TRUE(joined.startsWith(QString::fromStdString(plain) + " On ")) << joined.toStdString();
  EXPECT_TRUE(joined.endsWith("the entire range sits above $0.")) << joined.toStdString();
  // No break between a sign and its amount, nor between a number and the word after it.
  for (const qsizetype at : breaks(joined)) {
    SCOPED_TRACE(at);
    const QChar before = joined.at(at - 1);
    // Breaks are allowed after a space only. One between a sign and its amount would have the sign
    // itself just before it.
    EXPECT_TRUE(before.isSpace()) << joined.left(at).toStdString();
    // The character before the break is the space, so the one two back ends the previous word. If
    // it is a digit, a number would be parted from the word after it. The test for at >= 2 keeps
    // the index from going negative.
    EXPECT_FALSE(at >= 2 && joined.at(at - 2).isDigit());
  }
  // A range known not by a date has no second sentence.
  range.known = Known::now();
  EXPECT_EQ(RangeNote::firstLine(range), plain);

  const RangeNote note(range);
  // With no date sentence the label shows exactly the bare sentence.
  EXPECT_EQ(note.range()->text(), QString::fromStdString(plain));
  EXPECT_EQ(note.methodLine()->text(), "Vornacle randomly samples your trading days 1,000 times and replays each sample.");
}

TEST_F(TrustMeterTests, DrawsTheNotes) {
  Estimate range(14, -12.5, 40, 30, false);
  range.known = Known::by(1772668800);
  for (const auto appearance : {Appearance::light, Appearance::dark})
    for (const double zoom : {1.0, 1.3}) {
      Theme::shared().apply(appearance);
      TextZoom::shared().setScale(zoom);
      QWidget window;
      window.setAutoFillBackground(true);
      QPalette ground = window.palette();
      // The ground gets the surface colour explicitly, because the count at the end looks for
      // muted text drawn on it.
      ground.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
      window.setPalette(ground);
      auto* stack = new QVBoxLayout(&window);
      auto* row = new QHBoxLayout;
      for (const auto grade : {Grade::solid, Grade::shaky, Grade::luck}) row->addWidget(new TrustMeter(grade, false));
      row->addWidget(new TrustMeter(Grade::shaky, true));
      row->addStretch();
      stack->addLayout(row);
      stack->addWidget(new FrequencyLines(frequency(10, 6), true));
      auto* note = new RangeNote(range);
      stack->addWidget(note);
      // The narrow fixed width forces the note to wrap, which is the case being checked.
      window.setFixedWidth(320);
      const QImage image = shots::draw(
          window, QString("notes-%1-%2").arg(appearance == Appearance::dark ? "dark" : "light").arg(zoom));
      // Wrapped, not cut: the note is as tall as its wrapped lines.
      EXPECT_GE(note->height(), note->sizeHint().height() - 1);
      // Proves that the note's text was really painted in each look and zoom, since a blank widget
      // of the right height would pass the check before it.
      EXPECT_GT(shots::count(image, Theme::color(PaletteColor::muted), note->geometry()), 0);
    }
}

}  // namespace
}  // namespace qx::app
