// The desktop widgets' faces: which parts the standing face shows by size and state, its
// countdown, and the record face's rows, strip label and links into the application.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "App/LayoutProblems.h"
#include "OwnRules/WidgetViews.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace widget_views_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kAt = 1'780'000'000;

WidgetStanding standing(WidgetStanding::Kind kind, std::vector<WidgetStanding::Line> lines = {},
                        std::optional<Date> readAt = kAt - 60) {
  return {kind, "Headline", std::move(lines), readAt};
}

bool showsText(const QWidget& view, const QString& start) {
  for (const auto* label : view.findChildren<QLabel*>()) {
    if (label->text().startsWith(start)) return true;
  }
  return false;
}

TEST(StandingWidgetFace, PartsBySizeAndState) {
  const WidgetStanding::Line line{"r", "Cooldown", WidgetStanding::Line::Mark::wait, "until 4:20 PM"};
  // Rule lines only in the medium size, and only when there are lines.
  EXPECT_FALSE(StandingWidgetView(standing(WidgetStanding::Clear{}, {line}), kAt, false).showsRules());
  EXPECT_TRUE(StandingWidgetView(standing(WidgetStanding::Clear{}, {line}), kAt, true).showsRules());
  EXPECT_FALSE(StandingWidgetView(standing(WidgetStanding::Clear{}), kAt, true).showsRules());

  // A wait counts down from the entry's moment; one that ends then, or a stop, shows none.
  EXPECT_EQ(StandingWidgetView(standing(WidgetStanding::Wait{kAt + 600}), kAt, false).countdownText(), "0:10:00");
  EXPECT_FALSE(StandingWidgetView(standing(WidgetStanding::Wait{kAt}), kAt, false).countdownText().has_value());
  EXPECT_FALSE(StandingWidgetView(standing(WidgetStanding::Stop{kAt + 600}), kAt, false).countdownText().has_value());
  EXPECT_EQ(StandingWidgetView::countdown(3'600 * 2 + 61.2), "2:01:02");
  EXPECT_EQ(StandingWidgetView::countdown(-5), "0:00:00");

  // The empty state's headline is the smaller one; the read time shows only when known.
  StandingWidgetView empty(standing(WidgetStanding::Empty{}, {}, std::nullopt), kAt, false);
  StandingWidgetView clear(standing(WidgetStanding::Clear{}), kAt, false);
  EXPECT_LT(empty.headlineLabel()->font().pointSizeF(), clear.headlineLabel()->font().pointSizeF());
  EXPECT_FALSE(showsText(empty, "Trades read at"));
  EXPECT_TRUE(showsText(clear, "Trades read at"));

  EXPECT_EQ(std::string(StandingWidgetView::look(WidgetStanding::Kind{WidgetStanding::Empty{}}).symbol), "circle.dotted");
  EXPECT_EQ(StandingWidgetView::look(WidgetStanding::Kind{WidgetStanding::Stop{kAt}}).tint, PaletteColor::loss);
  EXPECT_EQ(StandingWidgetView::look(WidgetStanding::Line::Mark::caution).tint, PaletteColor::ink);
}

TEST(StandingWidgetFace, ARuleLinesTokensAreReadWholeEvenPastTheColumnsWidth) {
  // The tokens a rule holds are names: in the medium face's half-width column a list longer
  // than a line wraps, and the last name stays on the face.
  const std::string tokens = "SUPERCALIFRAGILISTIC, WIF";
  const WidgetStanding::Line line{"time", "Time stop on a very long token name", WidgetStanding::Line::Mark::act, tokens};
  QWidget ground;
  ground.setFixedSize(widgetFamilySize(true));
  auto* column = new QVBoxLayout(&ground);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(new StandingWidgetView(standing(WidgetStanding::Act{}, {line}), kAt, true, &ground));
  const auto problems = layoutProblems(ground);
  for (const std::string& problem : problems) EXPECT_EQ(problem.find("WIF"), std::string::npos) << problem;
  EXPECT_TRUE(showsText(ground, QString::fromStdString(tokens)));
}

TEST(RecordWidgetFace, LinksStripAndRows) {
  // Each rule id is one path part of the link: blanks and slashes encoded, so the route reads
  // the whole id back.
  EXPECT_EQ(RecordWidgetView::link("own.my rule").toString(QUrl::FullyEncoded), "quarvenix://rule/own.my%20rule");
  EXPECT_EQ(RecordWidgetView::link("size/after").toString(QUrl::FullyEncoded), "quarvenix://rule/size%2Fafter");
  EXPECT_EQ(RecordWidgetView::link("size/after").path(QUrl::FullyDecoded), "/size/after");
  EXPECT_EQ(RecordWidgetView::link("size/after").path(QUrl::FullyEncoded).split('/').size(), 2);

  std::vector<RuleRecord::Mark> marks(20, RuleRecord::Mark::kept);
  marks.insert(marks.end(), 3, RuleRecord::Mark::broke);
  marks.insert(marks.end(), 5, RuleRecord::Mark::none);
  EXPECT_EQ(RecordWidgetView::spokenStrip(marks), "20 days followed, 3 days not followed");
  EXPECT_EQ(RecordWidgetView::spokenStrip({RuleRecord::Mark::kept}), "1 day followed, 0 days not followed");

  std::vector<RuleRecord> five;
  for (const char* id : {"a", "b/c", "d", "e", "f"}) {
    five.emplace_back(id, std::string("Rule ") + id, kAt - 3 * 86'400, marks, kAt, 4, std::nullopt);
  }
  RecordWidgetView small(five, true, kAt, Calendar::utc());
  EXPECT_EQ(small.rows().size(), 1u);
  RecordWidgetView medium(five, false, kAt, Calendar::utc());
  ASSERT_EQ(medium.rows().size(), 3u);
  RecordWidgetView none({}, false, kAt, Calendar::utc());
  EXPECT_TRUE(none.rows().empty());
  EXPECT_TRUE(showsText(none, "Follow a rule in Vornacle to see its record here."));

  medium.resize(364, 260);
  medium.show();
  QSignalSpy opened(&medium, &RecordWidgetView::opened);
  QTest::mouseClick(medium.rows()[1], Qt::LeftButton);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.front().front().toUrl(), RecordWidgetView::link("b/c"));
}

TEST(WidgetFaceTexts, CappedLinesShrinkThenCut) {
  const QString word = QStringLiteral("Decision");
  struct Case {
    const char* what;
    int words;
    int lines;
    double least;
    bool shrinks;
    bool cut;
  };
  // Words of one size at a width that holds two of them a line at full size, and three at 0.8.
  const std::vector<Case> cases = {
      {"fits at full size", 5, 3, 0.8, false, false},
      {"a line too many: smaller, still whole", 7, 3, 0.8, true, false},
      {"far too long: the least size, then cut", 30, 3, 0.8, true, true},
      {"no shrinking allowed: cut at once", 5, 2, 1.0, false, true},
      {"one line", 3, 1, 1.0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList words;
    for (int i = 0; i < c.words; ++i) words << word;
    CappedLabel label(words.join(' '), 17, QFont::Bold, PaletteColor::ink, c.lines, c.least);
    QFont least = label.font();
    least.setPointSizeF(label.font().pointSizeF() * 0.8);
    const double width = QFontMetricsF(least).horizontalAdvance(word + ' ' + word + ' ' + word) + 2;
    const auto fit = label.fit(width);
    EXPECT_LE(fit.lines.size(), c.lines);
    EXPECT_EQ(fit.cut, c.cut);
    EXPECT_EQ(fit.scale < 1, c.shrinks) << fit.scale;
    EXPECT_GE(fit.scale, c.least);
    if (c.cut) {
      EXPECT_EQ(fit.scale, c.least);
      EXPECT_EQ(fit.lines.size(), c.lines);
      EXPECT_TRUE(fit.lines.back().endsWith(QChar(0x2026))) << fit.lines.back().toStdString();
    } else {
      EXPECT_EQ(fit.lines.join(' ').toStdString(), words.join(' ').toStdString());  // nothing lost
    }
    // The label asks for the height of the lines it draws, at the size it draws them.
    QFont drawn = label.font();
    drawn.setPointSizeF(label.font().pointSizeF() * fit.scale);
    EXPECT_EQ(label.heightForWidth(static_cast<int>(width)),
              static_cast<int>(std::ceil(fit.lines.size() * QFontMetricsF(drawn).lineSpacing())));
  }
}

TEST(WidgetFaceTexts, TheHeadlineAndTheRecordLineKeepTheirLines) {
  StandingWidgetView standingFace(standing(WidgetStanding::Act{}), kAt, false);
  EXPECT_EQ(standingFace.headlineLabel()->lineLimit(), 3);
  EXPECT_LT(standingFace.headlineLabel()->fit(10).scale, 1.0);  // a narrow width shrinks it
  EXPECT_GE(standingFace.headlineLabel()->fit(10).scale, 0.8);

  const std::vector<RuleRecord> records = {
      RuleRecord("a", "Price stop", kAt - 3 * 86'400, {RuleRecord::Mark::kept}, kAt, 4, kAt - 86'400)};
  RecordWidgetView small(records, true, kAt, Calendar::utc());
  RecordWidgetView medium(records, false, kAt, Calendar::utc());
  ASSERT_EQ(small.lines().size(), 1u);
  ASSERT_EQ(medium.lines().size(), 1u);
  EXPECT_EQ(small.lines().front()->lineLimit(), 2);
  EXPECT_EQ(medium.lines().front()->lineLimit(), 1);
  // Elided, never wrapped past its lines, and never smaller.
  const auto narrow = small.lines().front()->fit(40);
  EXPECT_EQ(narrow.lines.size(), 2);
  EXPECT_TRUE(narrow.cut);
  EXPECT_EQ(narrow.scale, 1.0);
  EXPECT_EQ(medium.lines().front()->fit(40).lines.size(), 1);
}

}  // namespace widget_views_tests
}  // namespace
}  // namespace qx::app
