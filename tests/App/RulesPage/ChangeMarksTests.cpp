// The marks of rules that changed since the last report: which rules carry one, when they
// go, their words and sentences, and how they are drawn.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>

#include "App/ModelHarness.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Review/ReadGrowth.h"
#include "RulesPage/ChangeMarks.h"
#include "App/Shots.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using Kind = RuleChange::Kind;
using Grade = Trust::Grade;
// The word joiner, which is invisible and forbids a line break, so a sign stays with its amount.
// As a macro it merges with the string literals beside it at compile time; a failure message may
// show no visible difference when it is missing.
#define JOIN "\u2060"

// Each rule is called "Price stop", so that name opens each expected line. Passing `std::nullopt`
// as the network takes away the "on Solana" part; leaving the argument out gives Solana.
RuleBook::Rule namedRule(std::string id, std::optional<Network> network = Network::solana()) {
  RuleBook::Rule rule;
  rule.insight.id = std::move(id);
  rule.insight.network = std::move(network);
  rule.name = "Price stop";
  return rule;
}

// Sets the id and kind only. Grades, settings and the kept amount stay at their defaults until a
// test fills them in.
RuleChange change(std::string id, Kind kind) {
  RuleChange c;
  c.id = std::move(id);
  c.kind = kind;
  return c;
}

TEST(RuleChangeTextTests, WordsOfTheKinds) {
  EXPECT_EQ(RuleChangeText::title(Kind::weaker), "Weaker");
  EXPECT_EQ(RuleChangeText::title(Kind::stronger), "Stronger");
  EXPECT_EQ(RuleChangeText::title(Kind::fresh), "New");
  EXPECT_EQ(RuleChangeText::title(Kind::moved), "Moved");
}

// An old and a new value are joined by "to" only when both are known; a lone one is left out, even
// if that leaves nothing after the colon. A moved rule speaks of its settings alone, and a new one
// says "new", then its grade and gain where known.
TEST(RuleChangeTextTests, SentencesOfEachKind) {
  const auto rule = namedRule("r1");
  struct Case {
    const char* what;
    RuleChange change;
    std::string line;
  };
  // The arguments run old grade, new grade, old setting, new setting, kept amount. In the table
  // `{}` stands for an absent value, not an empty string.
  const auto with = [](Kind kind, std::optional<Grade> was, std::optional<Grade> now, std::optional<std::string> wasSetting,
                       std::optional<std::string> setting, std::optional<double> keeps = std::nullopt) {
    RuleChange c = change("r1", kind);
    c.wasGrade = was;
    c.grade = now;
    c.wasSetting = std::move(wasSetting);
    c.setting = std::move(setting);
    c.keeps = keeps;
    return c;
  };
  // Amounts are rounded before their sign is chosen: -0.004 rounds to zero cents and so reads
  // "$0.00" with no minus, the same as a plain 0.
  const std::vector<Case> cases = {
      {"grade fell", with(Kind::weaker, Grade::solid, Grade::shaky, {}, {}), "Price stop on Solana: Strong to Weak"},
      {"grade rose, setting moved", with(Kind::stronger, Grade::luck, Grade::solid, "15%", "20%"),
       "Price stop on Solana: Luck to Strong, 15% to 20%"},
      {"grade missing, no settings", with(Kind::weaker, std::nullopt, Grade::shaky, {}, {}), "Price stop on Solana: "},
      {"grade missing, settings known", with(Kind::stronger, Grade::shaky, std::nullopt, "1h", "2h"),
       "Price stop on Solana: 1h to 2h"},
      {"one setting only", with(Kind::weaker, std::nullopt, std::nullopt, {}, "20%"), "Price stop on Solana: "},
      {"moved", with(Kind::moved, Grade::solid, Grade::solid, "15%", "20%"), "Price stop on Solana: 15% to 20%"},
      {"moved without both settings", with(Kind::moved, {}, {}, "15%", {}), "Price stop on Solana: "},
      {"new, bare", with(Kind::fresh, {}, {}, {}, {}), "Price stop on Solana: new"},
      {"new with grade and gain", with(Kind::fresh, {}, Grade::solid, {}, {}, 42.5),
       "Price stop on Solana: new, Strong, +" JOIN "$42.50"},
      {"new with a loss", with(Kind::fresh, {}, Grade::luck, {}, {}, -120), "Price stop on Solana: new, Luck, \u2212" JOIN "$120"},
      {"new keeping zero", with(Kind::fresh, {}, {}, {}, {}, 0.0), "Price stop on Solana: new, $0.00"},
      {"new keeping under half a cent", with(Kind::fresh, {}, {}, {}, {}, -0.004), "Price stop on Solana: new, $0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RuleChangeText::line(c.change, rule), c.line);
  }
  // Without a network the bare name leads.
  EXPECT_EQ(RuleChangeText::line(change("r1", Kind::fresh), namedRule("r1", std::nullopt)), "Price stop: new");
}

TEST(UnseenChangesTests, NothingWithoutAComparisonAndSeenIdsDrop) {
  // No comparison is a normal state and gives an empty result, not an error.
  EXPECT_TRUE(unseenChanges(std::nullopt, {}).empty());

  RulesModel::RuleChanges listed;
  auto first = change("a", Kind::weaker);
  // The grade sets this change apart from its twin by more than the kind, so the equality check
  // below shows that the whole change was kept.
  first.grade = Grade::shaky;
  auto twin = change("a", Kind::moved);
  // Four changes over three ids: "a" is listed twice, first as weaker and later as moved.
  listed.changes = {first, change("b", Kind::fresh), twin, change("c", Kind::stronger)};

  const auto all = unseenChanges(listed, {});
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all.at("a"), first);  // the first listed of a shared id wins
  EXPECT_EQ(all.at("b").kind, Kind::fresh);

  // A seen id hides each change that carries it, so the twin of "a" does not step in for the first
  // one. Of three ids, "a" and "c" go and "b" stays. "gone" matches nothing and is ignored.
  const auto rest = unseenChanges(listed, {"a", "c", "gone"});
  ASSERT_EQ(rest.size(), 1U);
  EXPECT_TRUE(rest.contains("b"));
}

// The change comes as a pointer because most rows may have none; null leaves the row's text as it
// was.
TEST(UnseenChangesTests, TheRowSpeaksTheWordLast) {
  const auto weaker = change("a", Kind::weaker);
  EXPECT_EQ(withChangeWord("Price stop, Follow", &weaker), "Price stop, Follow, Weaker");
  EXPECT_EQ(withChangeWord("Price stop, Follow", nullptr), "Price stop, Follow");
}

// The model's part: opening a rule with a change marks it seen, and only then.
class ChangeMarksModel : public ModelHarness {};

TEST_F(ChangeMarksModel, OpeningAChangedRuleClearsItsMarkOnly) {
  using testing_trips::bookOf;
  using testing_trips::floorRule;
  using testing_trips::trip;
  // A losing trade of 50 that was held for ten minutes and closed two days before `kNow`. Both
  // rules below are built on it.
  const auto lost = trip("A", kNow - 48 * 3600 - 600, kNow - 48 * 3600, -50);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  settle();
  reviewOf(m).reviewedWallets = {wallet(kAddress)};
  Review review = complete();
  review.trips = {lost};
  // The review and the book have to be published before the growth is built further down, since
  // that step dereferences both.
  publishedOf(m).review = std::make_shared<const Review>(review);
  publishedOf(m).book =
      std::make_shared<const RuleBook>(bookOf({lost}, {floorRule("r1", {lost.id()}), floorRule("r2", {lost.id()})}));

  // No point of comparison: nothing is marked and opening a rule records nothing.
  EXPECT_TRUE(unseenChanges(rulesOf(m)).empty());
  EXPECT_FALSE(markSeen(rulesOf(m), std::string("r1")));
  EXPECT_TRUE(rulesOf(m).seenChanges->empty());

  // Against a first report without rules, both rules are new.
  Review first = firstLook(kNow - 30 * 86'400);
  // Dated ten minutes before `kNow`, so it stands as the earlier of the two reports.
  first.generatedAt = kNow - 600;
  // The empty book is the earlier side, so r1 and r2 have no counterpart there and count as new.
  // In `**`, the first star reads the published field and the second follows the shared pointer in
  // it.
  reviewOf(m).growth = ReadGrowth(first, RuleBook{}, RuleBook::RuleIDs{}, **publishedOf(m).review,
                                  **publishedOf(m).book, {}, Calendar::utc());
  ASSERT_EQ(unseenChanges(rulesOf(m)).size(), 2U);

  EXPECT_FALSE(markSeen(rulesOf(m), std::nullopt));              // nothing picked
  EXPECT_FALSE(markSeen(rulesOf(m), std::string("elsewhere")));  // a rule without a change
  EXPECT_TRUE(rulesOf(m).seenChanges->empty());

  // Subscribed only now, so the count covers just the calls to `markSeen` that follow.
  int told = 0;
  auto watch = rulesOf(m).seenChanges.subscribe([&] { ++told; });
  EXPECT_TRUE(markSeen(rulesOf(m), std::string("r1")));
  EXPECT_EQ(*rulesOf(m).seenChanges, (std::set<std::string>{"r1"}));
  EXPECT_EQ(told, 1);
  const auto left = unseenChanges(rulesOf(m));
  ASSERT_EQ(left.size(), 1U);
  EXPECT_TRUE(left.contains("r2"));
  // Opening it again changes nothing: the page only ever adds ids, once.
  EXPECT_FALSE(markSeen(rulesOf(m), std::string("r1")));
  // The repeated call also sends no notification, so views that listen are not refreshed for
  // nothing.
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(rulesOf(m).ruleChanges().has_value());
  EXPECT_EQ(rulesOf(m).ruleChanges()->changes.size(), 2U);  // still listed, no longer marked
}

// The drawn mark.
class ChangeMarkView : public testing::Test {
 protected:
  // Text scale and theme are shared by the whole process. Without this reset, a 1.3 scale or the
  // dark theme would carry over into later tests; it also runs when a test stops at a failed
  // assertion.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

TEST_F(ChangeMarkView, InkByKindTooltipAndSize) {
  EXPECT_EQ(ChangeMark::ink(Kind::weaker), PaletteColor::lossInk);
  for (Kind kind : {Kind::stronger, Kind::fresh, Kind::moved}) EXPECT_EQ(ChangeMark::ink(kind), PaletteColor::accentInk);

  const RuleChange c = change("r1", Kind::moved);
  ChangeMark mark(c, "Stop <b>x</b>: 15% to 20%");
  EXPECT_EQ(mark.word(), "Moved");
  // Qt shows a tooltip that looks like markup as rich text. Escaping keeps the `<b>` of a rule's
  // name as literal characters.
  EXPECT_EQ(mark.toolTip(), QString("Stop <b>x</b>: 15% to 20%").toHtmlEscaped());
  // The mark has no spoken name of its own; `withChangeWord` adds the word to the row's text, so a
  // name here could have it read twice.
  EXPECT_TRUE(mark.accessibleName().isEmpty());
  const QFontMetricsF font(ChangeMark::font());
  // The word's width plus 12, and below it the line height plus 2. The tolerance of 1 covers the
  // step from fractional font metrics to a whole-pixel size.
  EXPECT_NEAR(mark.sizeHint().width(), font.horizontalAdvance("Moved") + 12, 1);
  EXPECT_NEAR(mark.sizeHint().height(), font.height() + 2, 1);

  // A larger text size makes a larger mark.
  const QSize usual = mark.sizeHint();
  // The same mark is measured again without being rebuilt, so its size has to follow the current
  // scale.
  TextZoom::shared().setScale(1.3);
  EXPECT_GT(mark.sizeHint().width(), usual.width());
  EXPECT_GT(mark.sizeHint().height(), usual.height());
}

TEST_F(ChangeMarkView, DrawsTheWordAndOutlineInItsInk) {
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    for (const double scale : {1.0, 1.3}) {
      // Set on each pass, 1.0 included, because the dark round starts with the 1.3 left by the
      // light one.
      TextZoom::shared().setScale(scale);
      QWidget row;
      auto* layout = new QHBoxLayout(&row);
      const std::vector<Kind> kinds = {Kind::weaker, Kind::stronger, Kind::fresh, Kind::moved};
      std::vector<ChangeMark*> marks;
      for (Kind kind : kinds) {
        // The row owns its marks, and its destructor frees them at the end of each pass.
        marks.push_back(new ChangeMark(change("r", kind), "line", &row));
        layout->addWidget(marks.back());
      }
      // Appearance and scale give each of the four pictures its own name, such as
      // "change-marks-dark-1.3".
      const QString name = QString("change-marks-%1-%2").arg(appearance == Appearance::dark ? "dark" : "light").arg(scale);
      const QImage image = shots::draw(row, name);
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        // Read after drawing, once the layout has placed the marks. The box is relative to the
        // row, so it serves directly as an area of the row's image.
        const QRect box = marks[i]->geometry();
        const QColor ink = Theme::color(ChangeMark::ink(kinds[i]));
        // The ink this kind must not use: accent for weaker, loss for the other three.
        const QColor other = Theme::color(kinds[i] == Kind::weaker ? PaletteColor::accentInk : PaletteColor::lossInk);
        // The word's strokes are in the ink; the other ink appears nowhere.
        EXPECT_GT(shots::count(image, ink, box), 10);
        EXPECT_EQ(shots::count(image, other, box), 0);
        // The outline: the middle of the top edge is a mix of the ink with the ground.
        const QColor edge = image.pixelColor(box.center().x(), box.top());
        // The comparison pixel lies two above the mark, in the margin the layout leaves around it,
        // and so shows the bare ground.
        EXPECT_NE(edge, image.pixelColor(box.center().x(), box.top() - 2));
      }
    }
  }
}

}  // namespace
}  // namespace qx::app
