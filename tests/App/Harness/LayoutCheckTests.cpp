/*
 * Builds small widget trees by hand and checks which cut texts and overlaps the layout walk, the
 * text helper and the offscreen render report for them. Widget cases go through Stage, which shows
 * its root without a window and hands it to LayoutCheck::walk. Painter cases go through Painted,
 * whose draw calls are judged by TextFit while SurfaceRender renders the view. TextFit keeps
 * misses in shared state between startRecording and stopRecording, so a test that reads them must
 * bracket its calls with the two. The last tests run whole harness passes into a temporary
 * directory and read the report back.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "Harness/LayoutCheck.h"
#include "Harness/SurfaceRender.h"
#include "Theme/TextFit.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {

using Problem = LayoutCheck::Problem;

// Cases that expect a cut rely on this text being wider than 120 pixels on one line in the default
// font. A shorter text would fit and turn them around.
const QString kLong = QStringLiteral("Keeps more of each winner than the rule does");

/// A parent of fixed size whose children are placed by hand, shown offscreen as the harness
/// shows a surface.
struct Stage {
  // Owns what add() creates: the children are deleted with the stage, so pointers from add() must
  // not outlive it.
  QWidget root;
  explicit Stage(QSize size = {400, 200}) {
    // Lets show() make the tree visible as far as Qt is concerned without a window appearing.
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(size);
  }
  // The parent goes last, after the caller's arguments, which suits constructors such as
  // QLabel(text, parent) and QScrollArea(parent). The geometry is set straight on the widget,
  // since the root has no layout that would move it.
  template <typename W, typename... Args>
  W* add(const QRect& geometry, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)..., &root);
    widget->setGeometry(geometry);
    return widget;
  }
  std::vector<Problem> walk() {
    // Showing comes after building: a child added to a parent that is already visible stays hidden
    // until it is shown itself, and a scroll area settles its content's size when shown.
    root.show();
    return LayoutCheck::walk(root);
  }
};

// Measured in the widget's own font, so a label resized to this is exactly as wide as its single
// line, with no margin to spare.
int textWidth(const QWidget& widget, const QString& text) { return widget.fontMetrics().horizontalAdvance(text); }

/// A pane's column: a scroll area without a sideways scroll bar whose content takes its width.
void paneColumn(Stage& stage, QWidget* content) {
  auto* area = stage.add<QScrollArea>({0, 0, 160, 80});
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content follows the viewport's width but never goes below its own minimum. A minimum width
  // above the viewport's therefore pushes it past the right edge, where no scroll bar leads.
  area->setWidgetResizable(true);
  // The scroll area takes ownership of the content, which is why callers create it without a
  // parent.
  area->setWidget(content);
}

std::vector<std::string> lines(const std::vector<Problem>& problems) {
  std::vector<std::string> out;
  for (const Problem& problem : problems) out.push_back(LayoutCheck::line("surface", problem));
  return out;
}

// ---- Text widgets ---------------------------------------------------------------------------

/// A button of the application's kind: it draws its own title (through the painters' helper).
class OwnButton : public QAbstractButton {
 public:
  // The title is held by the base class, so it can be read through text() although the button
  // paints nothing here. paintEvent is overridden because it is pure virtual in QAbstractButton.
  OwnButton(const QString& title, QWidget* parent) : QAbstractButton(parent) { setText(title); }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

TEST(LayoutCheck, TextWidgetsThatCutTheirTextAreReported) {
  // The build function places the widgets on a fresh stage, and reported says whether the walk
  // must find at least one problem there.
  struct Case {
    const char* what;
    std::function<void(Stage&)> build;
    bool reported;
  };
  // Most cases come as near neighbours, one that fits and one that just fails, so that a check
  // grown too strict or too lax breaks one of the two.
  const std::vector<Case> cases = {
      {"a label at its own size", [](Stage& s) { auto* l = s.add<QLabel>({0, 0, 10, 30}, kLong); l->resize(l->sizeHint()); }, false},
      {"a label as wide as its text's advance",
       [](Stage& s) { auto* l = s.add<QLabel>({0, 0, 10, 30}, kLong); l->resize(textWidth(*l, kLong), 30); }, false},
      {"a label too narrow for its text", [](Stage& s) { s.add<QLabel>({0, 0, 120, 30}, kLong); }, true},
      {"a label too low for its line", [](Stage& s) { auto* l = s.add<QLabel>({0, 0, 10, 6}, QStringLiteral("Test")); l->resize(200, 6); },
       true},
      {"a label the view shortened with an ellipsis",
       [](Stage& s) {
         // Created empty first, because the shortening needs the label's own font and width. The
         // label then holds the shortened string itself, which fits its 120 pixels.
         auto* l = s.add<QLabel>({0, 0, 120, 30}, QString());
         l->setText(l->fontMetrics().elidedText(kLong, Qt::ElideRight, l->width()));
       },
       false},
      {"a label that draws its own shortened text",
       [](Stage& s) { TextFit::paintsOwnText(s.add<QLabel>({0, 0, 120, 30}, kLong)); }, false},
      {"a hidden label", [](Stage& s) { s.add<QLabel>({0, 0, 120, 30}, kLong)->hide(); }, false},
      {"a label of no size", [](Stage& s) { s.add<QLabel>({0, 0, 0, 30}, kLong); }, false},
      {"rich text", [](Stage& s) { s.add<QLabel>({0, 0, 120, 30}, QStringLiteral("<b>") + kLong + QStringLiteral("</b>")); },
       false},
      {"a wrapped label with the height its width needs",
       [](Stage& s) {
         auto* l = s.add<QLabel>({0, 0, 120, 30}, kLong);
         l->setWordWrap(true);
         // The height is asked for after wrapping is switched on, so that it covers the several
         // lines the text takes at 120 pixels.
         l->resize(120, l->heightForWidth(120));
       },
       false},
      {"a wrapped label lower than its lines", [](Stage& s) { s.add<QLabel>({0, 0, 120, 20}, kLong)->setWordWrap(true); }, true},
      {"a label whose parent cuts it",
       [](Stage& s) {
         auto* box = s.add<QWidget>({0, 0, 100, 40});
         auto* l = new QLabel(kLong, box);
         // The label is wide enough for its text, so its own size gives no reason for a report.
         // The loss comes from the 100 pixel box, since a child is clipped to its parent.
         l->resize(textWidth(*l, kLong), 30);
       },
       true},
      {"a label in a scroll area's content, scrolled out of view",
       [](Stage& s) {
         auto* area = s.add<QScrollArea>({0, 0, 160, 80});
         auto* content = new QWidget;
         auto* l = new QLabel(kLong, content);
         l->resize(textWidth(*l, kLong), 30);
         // The area is not resizable here, so the content keeps this full width and a sideways
         // scroll bar can bring the rest into view. That is why being clipped by the viewport is
         // no cut.
         content->resize(l->width(), 30);
         area->setWidget(content);
       },
       false},
      {"a label wider than a scroll area's column that cannot scroll sideways",
       [](Stage& s) {
         // The content takes its minimum width, past the viewport: what lies beyond its right
         // edge is never shown, as a column wider than its pane cuts its figures.
         auto* content = new QWidget;
         auto* l = new QLabel(kLong, content);
         l->resize(textWidth(*l, kLong), 30);
         content->setMinimumSize(l->width(), 200);
         paneColumn(s, content);
       },
       true},
      {"a label below a column that cannot scroll sideways, scrolled to",
       [](Stage& s) {
         auto* content = new QWidget;
         // No minimum width lets the content shrink to the column, while 400 of height exceeds the
         // area's 80. The label at 300 starts out of view but can be reached by scrolling down,
         // and its 100 pixels fit the width.
         content->setMinimumSize(0, 400);
         (new QLabel(QStringLiteral("Test"), content))->setGeometry(0, 300, 100, 30);
         paneColumn(s, content);
       },
       false},
      {"a button that draws its own title, inside what it sits in",
       [](Stage& s) { new OwnButton(QStringLiteral("Show the Trade"), s.add<QWidget>({0, 0, 200, 40})); }, false},
      {"a button that draws its own title, cut by what it sits in",
       [](Stage& s) {
         // The button runs from 60 to 140 in a box 100 wide, so its last 40 pixels are clipped.
         auto* box = s.add<QWidget>({0, 0, 100, 40});
         (new OwnButton(QStringLiteral("Show the Trade"), box))->setGeometry(60, 0, 80, 30);
       },
       true},
      {"a push button too narrow for its title", [](Stage& s) { s.add<QPushButton>({0, 0, 60, 30}, kLong); }, true},
      {"a push button at its own size",
       [](Stage& s) {
         auto* b = s.add<QPushButton>({0, 0, 60, 30}, kLong);
         b->resize(b->sizeHint());
       },
       false},
      {"a tab bar too narrow for its tabs",
       [](Stage& s) {
         auto* tabs = s.add<QTabBar>({0, 0, 90, 30});
         // Without eliding, the tabs keep the width of their full titles, and what passes 90
         // pixels is reached through the scroll buttons. The walk must report that as cut, unlike
         // content in a scroll area.
         tabs->setElideMode(Qt::ElideNone);
         tabs->setUsesScrollButtons(true);
         tabs->addTab(QStringLiteral("Connections"));
         tabs->addTab(QStringLiteral("Data and Privacy"));
       },
       true},
  };
  for (const Case& c : cases) {
    // A new stage for each case keeps widgets of one case from overlapping those of another.
    Stage stage;
    c.build(stage);
    const auto found = stage.walk();
    EXPECT_EQ(!found.empty(), c.reported) << c.what << ": " << (found.empty() ? "" : lines(found).front());
    // The kind is checked too, so that a stray overlap cannot pass for the expected cut.
    for (const Problem& problem : found) EXPECT_EQ(problem.kind, Problem::Kind::cut) << c.what << ": " << lines(found).back();
  }
}

TEST(LayoutCheck, ACutLabelIsNamedWithItsTextAndBothSizes) {
  Stage stage;
  auto* label = stage.add<QLabel>({0, 0, 120, 30}, kLong);
  const auto found = stage.walk();
  ASSERT_EQ(found.size(), 1u);
  const QSizeF exact = QFontMetricsF(label->font()).size(0, kLong);
  // Rounded up, because a size rounded down would still cut the text: a width of 250.3 has to be
  // reported as 251.
  const QSize needed(static_cast<int>(std::ceil(exact.width())), static_cast<int>(std::ceil(exact.height())));
  EXPECT_EQ(found[0].needed, needed);
  EXPECT_EQ(found[0].had, QSize(120, 30));
  // Pins the whole line: surface, widget class, quoted text, then needed and actual size as
  // width×height.
  EXPECT_EQ(LayoutCheck::line("rule-inspector", found[0]),
            "rule-inspector, QLabel, \"" + kLong.toStdString() + "\", needs " + std::to_string(needed.width()) + "\u00D7" +
                std::to_string(needed.height()) + ", has 120\u00D730");
}

// ---- Siblings over each other ---------------------------------------------------------------

TEST(LayoutCheck, OverlappingSiblingsAreReportedUnlessOneFloatsOnPurpose) {
  // The first label stays at 0, 0 with 100×20, and second is the geometry of the label placed
  // after it.
  struct Case {
    const char* what;
    QRect second;
    bool overlay;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"side by side", {120, 0, 100, 20}, false, false},
      {"touching edges", {100, 0, 100, 20}, false, false},
      {"the second over the first's end", {80, 5, 100, 20}, false, true},
      {"a badge marked as floating there", {80, 5, 100, 20}, true, false},
  };
  for (const Case& c : cases) {
    Stage stage;
    stage.add<QLabel>({0, 0, 100, 20}, QStringLiteral("stop"));
    auto* second = stage.add<QLabel>(c.second, QStringLiteral("low"));
    if (c.overlay) TextFit::markOverlay(second);
    const auto found = stage.walk();
    EXPECT_EQ(!found.empty(), c.reported) << c.what;
    if (c.reported && !found.empty()) {
      EXPECT_EQ(found[0].kind, Problem::Kind::overlap);
      // For an overlap, needed carries the shared area. The first label covers x 0 to 100 and y 0
      // to 20, the second starts at 80, 5, so they share 100 - 80 = 20 by 20 - 5 = 15.
      EXPECT_EQ(found[0].needed, QSize(20, 15)) << c.what;
      EXPECT_EQ(LayoutCheck::line("s", found[0]), "s, QLabel and QLabel, \"stop\" / \"low\", overlap 20\u00D715 of 100\u00D720");
    }
  }
  // Widgets in different parents do not count as siblings, nor do hidden ones.
  Stage stage;
  // Both inner labels have the same geometry within their parents, so comparing local rectangles
  // across parents would wrongly find them on top of each other.
  auto* left = stage.add<QWidget>({0, 0, 100, 40});
  auto* right = stage.add<QWidget>({100, 0, 100, 40});
  (new QLabel(QStringLiteral("a"), left))->setGeometry(0, 0, 100, 20);
  (new QLabel(QStringLiteral("b"), right))->setGeometry(0, 0, 100, 20);
  // Spans 50 to 150, across both boxes, and would lie over them if it were shown.
  stage.add<QLabel>({50, 0, 100, 20}, QStringLiteral("hidden"))->hide();
  EXPECT_TRUE(stage.walk().empty());
}

// ---- Painters -------------------------------------------------------------------------------

/// Draws its texts through the painters' helper into the boxes it is given.
class Painted : public QWidget {
 public:
  // The box is in the widget's own coordinates, and flags are the Qt alignment and text flags
  // handed on to the helper.
  struct Text {
    QRectF box;
    int flags;
    QString text;
  };
  Painted(std::vector<Text> texts, QWidget* parent = nullptr) : QWidget(parent), texts_(std::move(texts)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Texts are drawn in the order given. The name passed last is what a problem found while
    // painting carries as its who.
    for (const Text& text : texts_) TextFit::draw(painter, text.box, text.flags, text.text, "Painted");
  }

 private:
  std::vector<Text> texts_;
};

TEST(TextFit, APainterMissIsRecordedThroughTheHelper) {
  QFont font;
  // Width and height describe the box that fits the text exactly. The checks below shrink one of
  // them at a time.
  const double width = QFontMetricsF(font).horizontalAdvance(kLong);
  const double height = QFontMetricsF(font).height();
  EXPECT_TRUE(TextFit::fits(font, kLong, QRectF(0, 0, width, height), Qt::TextSingleLine, "p"));
  // Half a point over is the layout's rounding; more is a miss.
  EXPECT_TRUE(TextFit::fits(font, kLong, QRectF(0, 0, width - 0.4, height), Qt::TextSingleLine, "p"));
  EXPECT_FALSE(TextFit::fits(font, kLong, QRectF(0, 0, width - 2, height), Qt::TextSingleLine, "p"));
  EXPECT_FALSE(TextFit::fits(font, kLong, QRectF(0, 0, width, height - 3), Qt::TextSingleLine, "p"));
  // Wrapped, the width is no longer short but the height is.
  EXPECT_FALSE(TextFit::fits(font, kLong, QRectF(0, 0, width / 2, height), Qt::TextWordWrap, "p"));
  // Lines break between words, so one can need somewhat more than half the width. The extra 10 and
  // the height of three lines leave room for an uneven break.
  EXPECT_TRUE(TextFit::fits(font, kLong, QRectF(0, 0, width / 2 + 10, 3 * height), Qt::TextWordWrap, "p"));
  // Nothing was kept: nobody was recording.
  TextFit::startRecording();
  EXPECT_TRUE(TextFit::stopRecording().empty());

  TextFit::startRecording();
  EXPECT_FALSE(TextFit::fits(font, kLong, QRectF(0, 0, 50, height), Qt::TextSingleLine, "RuleChip"));
  const auto misses = TextFit::stopRecording();
  // An assertion that stops the test, because the lines below index the first miss.
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_EQ(misses[0].painter, QStringLiteral("RuleChip"));
  EXPECT_EQ(misses[0].text, kLong);
  EXPECT_EQ(misses[0].had, QSizeF(50, height));
  EXPECT_NEAR(misses[0].needed.width(), width, 1);
  // A miss after the recording ended is not kept.
  EXPECT_FALSE(TextFit::fits(font, kLong, QRectF(0, 0, 50, height), Qt::TextSingleLine, "RuleChip"));
  TextFit::startRecording();
  EXPECT_TRUE(TextFit::stopRecording().empty());
}

TEST(TextFit, AnEllipsisKeepsWhatItHidAndWhetherTheTextWasASentence) {
  EXPECT_EQ(TextFit::hiddenBy(QStringLiteral("Sample trader"), QString::fromUtf8("Sample trade\u2026")), QStringLiteral("r"));
  // What counts as hidden lies between the kept head and the kept tail: "0x12" and "78" remain of
  // ten characters, which leaves "3456". An unshortened text hides nothing.
  EXPECT_EQ(TextFit::hiddenBy(QStringLiteral("0x12345678"), QString::fromUtf8("0x12\u202678")), QStringLiteral("3456"));
  EXPECT_EQ(TextFit::hiddenBy(QStringLiteral("same"), QStringLiteral("same")), QString());

  QFont font;
  const QFontMetricsF metrics(font);
  // miss says whether the shortening must be recorded, and hidesDigit whether a figure was among
  // the characters lost.
  struct Case {
    QString text;
    Qt::TextElideMode mode;
    TextFit::Shortened kind;
    bool miss;
    bool hidesDigit;
  };
  const QString sentence = QStringLiteral("Your last trades went well and you kept to the rules you follow today");
  // The amount stands at the end, so shortening on the right loses digits, which the sentence
  // without figures cannot do.
  const QString figure = QString::fromUtf8("Token age \u00b7 more than 30 days \u2212$1,234.56");
  const std::vector<Case> cases = {
      {QStringLiteral("Cooldown after two losses in a row"), Qt::ElideRight, TextFit::Shortened::name, true, false},
      {sentence, Qt::ElideRight, TextFit::Shortened::sentence, true, false},  // words of prose give way
      {figure, Qt::ElideRight, TextFit::Shortened::sentence, true, true},     // the amount goes with them
      {QStringLiteral("0x1234567890abcdef1234567890abcdef12345678"), Qt::ElideMiddle, TextFit::Shortened::identifier, false,
       false},
  };
  for (const auto& c : cases) {
    // Six tenths of the text's own width forces an ellipsis whatever the default font is.
    const double width = metrics.horizontalAdvance(c.text) * 0.6;
    TextFit::startRecording();
    const QString kept = TextFit::elided(font, c.text, c.mode, width, "tile", c.kind);
    const auto misses = TextFit::stopRecording();
    EXPECT_TRUE(kept.contains(QChar(0x2026))) << c.text.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(kept), width + 0.5);
    ASSERT_EQ(misses.size(), c.miss ? 1u : 0u) << c.text.toStdString();
    if (c.miss) {
      // A miss from shortening carries the painter's name with "elided" in front, which sets it
      // apart from a text that was drawn too large for its box.
      EXPECT_EQ(misses[0].painter, QStringLiteral("elided tile"));
      EXPECT_EQ(misses[0].text, c.text);
      EXPECT_EQ(misses[0].sentence, c.kind == TextFit::Shortened::sentence);
      EXPECT_EQ(misses[0].hidden, TextFit::hiddenBy(c.text, kept));
      EXPECT_EQ(std::any_of(misses[0].hidden.begin(), misses[0].hidden.end(), [](QChar ch) { return ch.isDigit(); }),
                c.hidesDigit)
          << misses[0].hidden.toStdString();
      // The report's line ends in what was hidden and what kind of text it was, which is what
      // the harness's check reads.
      const std::string line = LayoutCheck::line("tile", LayoutCheck::fromMiss(misses[0]));
      // The quote belongs to the end that is looked for: it closes the hidden text, so a line must
      // finish as in: " of a name.
      const std::string end = std::string("\" of a ") + (c.kind == TextFit::Shortened::sentence ? "sentence" : "name");
      EXPECT_TRUE(line.ends_with(end)) << line;
      // The hidden part may begin or end at a gap between words, so it is compared with its
      // whitespace trimmed and collapsed.
      EXPECT_NE(line.find(", hides \"" + misses[0].hidden.simplified().toStdString()), std::string::npos) << line;
    }
  }
  // A text that fits is never shortened, and never a miss.
  TextFit::startRecording();
  // The width is exactly the text's advance, the limit at which it must still come back unchanged.
  EXPECT_EQ(TextFit::elided(font, figure, Qt::ElideRight, metrics.horizontalAdvance(figure), "tile"), figure);
  EXPECT_TRUE(TextFit::stopRecording().empty());
}

TEST(TextFit, TheHarnessListsWhatItsPaintersMissedWhileDrawing) {
  struct Case {
    const char* what;
    std::vector<Painted::Text> texts;
    std::vector<Problem::Kind> found;
  };
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  // The box that runs off the widget is 400 wide, but from x 100 a view of 240 shows just 140 of
  // it. The two amounts at the end share one box of 90 from opposite sides: each fits alone, yet
  // together they collide, so two texts that pass one by one can still be a problem.
  const std::vector<Case> cases = {
      {"a short word in a wide box", {{{0, 0, 200, 30}, flags, QStringLiteral("low")}}, {}},
      {"a long text in a short box", {{{0, 0, 40, 30}, flags, kLong}}, {Problem::Kind::cut}},
      {"a box that runs off the widget", {{{100, 0, 400, 30}, flags, kLong}}, {Problem::Kind::cut}},
      {"two labels side by side", {{{0, 0, 60, 30}, flags, QStringLiteral("stop")}, {{100, 0, 60, 30}, flags, QStringLiteral("low")}}, {}},
      {"a stop label over the low label",
       {{{0, 0, 200, 30}, flags, QStringLiteral("stop \u221220%")}, {{10, 2, 200, 30}, flags, QStringLiteral("low \u221235%")}},
       {Problem::Kind::overlap}},
      {"the ends of a range sharing one row",
       {{{0, 0, 90, 30}, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2212$12,345")},
        {{0, 0, 90, 30}, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+$67,890")}},
       {Problem::Kind::overlap}},
  };
  for (const Case& c : cases) {
    Painted view(c.texts);
    view.resize(240, 30);
    std::vector<Problem> problems;
    // The list is filled while the view is drawn. The call has to succeed first, or an empty list
    // would look like a view without problems.
    ASSERT_TRUE(SurfaceRender::png(view, std::nullopt, Appearance::light, false, false, &problems)) << c.what;
    std::vector<Problem::Kind> kinds;
    for (const Problem& problem : problems) kinds.push_back(problem.kind);
    // The whole list is compared, so an extra problem or a second report of the same one fails the
    // case.
    EXPECT_EQ(kinds, c.found) << c.what << ": " << (problems.empty() ? "" : lines(problems).front());
    for (const Problem& problem : problems) EXPECT_EQ(problem.who, QStringLiteral("Painted")) << c.what;
  }
  // Two widgets that each draw at their own top left corner do not draw over each other.
  QWidget pair;
  // Each child draws into 0 to 100 of its own coordinates. In the parent these are 0 to 100 and
  // 120 to 220, so positions must be compared there.
  pair.resize(240, 30);
  (new Painted({{{0, 0, 100, 30}, flags, QStringLiteral("stop")}}, &pair))->setGeometry(0, 0, 100, 30);
  (new Painted({{{0, 0, 100, 30}, flags, QStringLiteral("low")}}, &pair))->setGeometry(120, 0, 100, 30);
  std::vector<Problem> problems;
  ASSERT_TRUE(SurfaceRender::png(pair, std::nullopt, Appearance::light, false, false, &problems));
  // The message is built when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << lines(problems).front();
}

// ---- The report -----------------------------------------------------------------------------

TEST(LayoutCheck, AHarnessPassWritesOneLinePerProblemOnce) {
  ::qx::test::TempDir temp;
  // A surface is given as a function that builds a new view on each call and hands over its
  // ownership, so no state carries over from one drawing to the next.
  const auto cut = [] {
    auto view = std::make_unique<QWidget>();
    view->resize(200, 40);
    (new QLabel(kLong, view.get()))->setGeometry(0, 0, 100, 30);
    return view;
  };
  const auto clean = [] {
    auto view = std::make_unique<QWidget>();
    view->resize(200, 40);
    (new QLabel(QStringLiteral("ok"), view.get()))->setGeometry(0, 0, 100, 30);
    return view;
  };
  SurfaceRender::draw({{"clean", QSizeF(200, 40), {}, clean}}, temp.path(), std::nullopt, false);
  // The report is written even when nothing was found: an empty file tells a pass without problems
  // from one that never ran.
  ASSERT_TRUE(std::filesystem::exists(temp / "layout.txt"));
  EXPECT_EQ(::qx::test::fileText(temp / "layout.txt"), "");

  SurfaceRender::draw({{"clean", QSizeF(200, 40), {}, clean}, {"cut", QSizeF(200, 40), {}, cut}, {"other", QSizeF(200, 40), {}, cut}},
                      temp.path(), std::nullopt, false);
  // Found in light and in dark, written once per surface.
  const std::string report = ::qx::test::fileText(temp / "layout.txt");
  // Three surfaces, two of them cut, each drawn in two appearances: repeated findings would give
  // four lines here.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
  // Searching backwards from position 0 can match at the start alone, so this tests how the report
  // begins.
  EXPECT_EQ(report.rfind("cut, QLabel, \"" + kLong.toStdString() + "\", needs ", 0), 0u) << report;
  // The leading newline makes sure that the name starts a line of its own.
  EXPECT_NE(report.find("\nother, QLabel, "), std::string::npos) << report;
}

// A run of several text sizes: each size's images and lines under "<name>@<size>", gathered
// into one report, so a text cut at one size only is found at that size.
TEST(LayoutCheck, ARunOfSeveralSizesNamesTheSizeOfEachProblem) {
  ::qx::test::TempDir temp;
  int built = 0;
  // Counts its calls and relies on one build per image: the first two, light and dark at 0.85, get
  // the short text, and the next two, at 1.5, the long one. The cut thus comes from the count and
  // not from any scaling. The counter is captured by reference and must outlive the surfaces.
  const auto cutSecondTime = [&built] {
    auto view = std::make_unique<QWidget>();
    view->resize(200, 40);
    (new QLabel(built++ < 2 ? QStringLiteral("ok") : kLong, view.get()))->setGeometry(0, 0, 100, 30);
    return view;
  };
  // Shared by both runs, which add to it, and written once after the last, so that the report
  // covers both sizes.
  SurfaceRender::Findings found;
  const std::vector<SurfaceRender::Surface> surfaces = {{"pane", QSizeF(200, 40), {}, cutSecondTime}};
  SurfaceRender::drawAt(surfaces, temp.path(), std::nullopt, false, {}, "0.85", found);
  SurfaceRender::drawAt(surfaces, temp.path(), std::nullopt, false, {}, "1.5", found);
  SurfaceRender::writeFindings(temp.path(), found);
  for (const char* image : {"pane@0.85-light.png", "pane@0.85-dark.png", "pane@1.5-light.png", "pane@1.5-dark.png"})
    EXPECT_TRUE(std::filesystem::exists(temp / image)) << image;
  const std::string report = ::qx::test::fileText(temp / "layout.txt");
  // The long text is cut in light and in dark at 1.5, which still makes a single line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_EQ(report.rfind("pane@1.5, QLabel, ", 0), 0u) << report;
  // No text was shortened with an ellipsis in these runs, and then the file for those is not
  // created, unlike layout.txt.
  EXPECT_FALSE(std::filesystem::exists(temp / "elided.txt"));
}

}  // namespace
}  // namespace qx::app
