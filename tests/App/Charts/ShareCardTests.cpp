// The rules share card: which rules reach it, its two layouts, its sheet, the card sheet's
// buttons, and the rules menu and window flags that open the rules and year sheets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "App/ModelHarness.h"
#include "Charts/CardRenderer.h"
#include "Charts/CardSheet.h"
#include "Charts/YearSheet.h"
#include "Foundation/Fmt.h"
#include "Model/Day/DayModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/ToolbarReads.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "OwnRules/RulesShareCard.h"
#include "OwnRules/ShareRules.h"
#include "OwnRules/ShareRulesSheet.h"
#include "OwnRules/ShareText.h"
#include "Shell/ModelToolbar.h"
#include "Theme/Components.h"
#include "Theme/Switch.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"
#include "Workspace/Toolbar.h"

namespace qx::app {
namespace {
namespace share_card_tests {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

constexpr Date kAdopted = 1'772'000'000;  // 2026-02-25 in UTC

// The advice text is the same whatever the spec, so a sentence that comes out different, as the
// DailyStop one does below, was made from the spec and not from this text.
AdoptedRule adopted(std::string id, RuleSpec spec = RuleSpec{RuleSpec::TimeStop{}}, std::string name = {}) {
  AdoptedRule rule;
  rule.id = std::move(id);
  rule.spec = std::move(spec);
  rule.name = name.empty() ? "Rule " + rule.id : std::move(name);
  rule.advice.rule = "Time stop: sell after 45 minutes. Winners were done by then.";
  rule.adoptedAt = kAdopted;
  return rule;
}

// The tests read only how many breaks there are, so the entries are left default-constructed. The
// rule is copied in whole, since a check-in finds its rule by id.
CheckIn checkIn(const AdoptedRule& rule, std::int64_t trades, std::size_t breaks = 0) {
  CheckIn c;
  c.rule = rule;
  c.trades = trades;
  c.breaks.resize(breaks);
  return c;
}

// Builds a rule for the book, which counts as in Test only when its id is also in the set handed
// to ShareRules::make. The card takes the part of the advice between the colon and the first full
// stop: "wait 10 minutes after a loss" becomes "Wait 10 minutes after a loss."
RuleBook::Rule bookRule(std::string id, std::optional<RuleSpec> spec = RuleSpec{RuleSpec::Cooldown{}}) {
  RuleBook::Rule rule = floorRule(std::move(id), {}, 0, std::move(spec));
  rule.advice.rule = "Cooldown: wait 10 minutes after a loss. Then trade again.";
  return rule;
}

std::vector<std::string> ids(const ShareRules& rules) {
  std::vector<std::string> out;
  for (const auto& rule : rules.shown) out.push_back(rule.id);
  return out;
}

/// Restores the text size and appearance a test changed.
struct Look {
  // The zoom and theme objects are shared by the whole program. A destructor puts them back even
  // when a failed ASSERT leaves the test early.
  ~Look() {
    TextZoom::shared().setPaused(false);
    TextZoom::shared().setScale(1.0);
    Theme::shared().apply(Appearance::light);
  }
};

const Calendar& utc() {
  static const Calendar calendar = Calendar::utc();
  return calendar;
}

// ---- Which rules ------------------------------------------------------------------------------

TEST(ShareRules, FollowedRulesAloneInTheirOrderWithTheirFollowLines) {
  const AdoptedRule b = adopted("b", RuleSpec{RuleSpec::TimeStop{}});
  const AdoptedRule a = adopted("a", RuleSpec{RuleSpec::DailyStop{}});
  AdoptedRule old = adopted("old", RuleSpec{RuleSpec::ReviewOld{}});
  old.network = Network::base();
  const AdoptedRule quiet = adopted("quiet");
  const AdoptedRule none = adopted("none");
  RuleBook book;
  book.rules = {bookRule("t1"), bookRule("t2"), bookRule("t3")};
  // The first check-in of a rule counts; a later one for the same id is not read.
  const std::vector<CheckIn> checkIns = {checkIn(b, 4, 1), checkIn(b, 9), checkIn(old, 1), checkIn(quiet, 0),
                                         checkIn(a, 2, 3)};
  // Check-ins are found by rule id, not by position: they come as b, b, old, quiet, a, while the
  // rules come as b, a, old, quiet, none. Handing in b before a also shows that the rules are not
  // sorted by id.
  const auto rules = ShareRules::make({b, a, old, quiet, none}, checkIns, book, {"t1", "t2", "t3"}, utc());

  EXPECT_EQ(ids(rules), (std::vector<std::string>{"b", "a", "old", "quiet", "none"})) << "rules in Test are not shown";
  EXPECT_EQ(rules.more, 0) << "nor counted";
  const std::string since = Fmt::day(kAdopted, utc());
  // Trades less breaks: 4 − 1 = 3. The second check-in for b would have given 9 of 9.
  EXPECT_EQ(rules.shown[0].kept, "Followed on 3 of 4 trades since " + since);
  // More breaks than trades while positions are open: never a negative count.
  EXPECT_EQ(rules.shown[1].kept, "Followed on 0 of 2 trades since " + since);
  // A ReviewOld rule is counted in open positions instead of trades, and a count of 1 takes the
  // singular.
  EXPECT_EQ(rules.shown[2].kept, "Followed on 1 of 1 open position since " + since);
  EXPECT_EQ(rules.shown[3].kept, std::nullopt) << "no trade since the adoption";
  EXPECT_EQ(rules.shown[4].kept, std::nullopt) << "no check-in";
  EXPECT_EQ(rules.shown[1].sentence, "Stop for the day after a set loss.");
  // The no-break space keeps the number and its unit on one line when the card wraps the sentence.
  EXPECT_EQ(rules.shown[0].sentence, "Sell after 45\u00A0minutes.");
  EXPECT_EQ(rules.shown[2].network, "Base");
  EXPECT_EQ(rules.shown[0].network, std::nullopt);
}

TEST(ShareRules, WithNoneFollowedTheRulesInTestWithAKindUpToSix) {
  RuleBook book;
  // Eight of these ten can reach the card: r1 loses its kind below, and r8 is missing from the set
  // of rules that are on. Six are shown, which leaves 8 − 6 = 2 for the count of further rules.
  for (int i = 0; i < 10; ++i) book.rules.push_back(bookRule("r" + std::to_string(i)));
  book.rules[1].insight.spec.reset();  // no kind: left out, the next one moves up
  book.rules[3].insight.network = Network::solana();
  const RuleBook::RuleIDs on = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r9"};
  const auto rules = ShareRules::make({}, {}, book, on, utc());
  EXPECT_EQ(ids(rules), (std::vector<std::string>{"r0", "r2", "r3", "r4", "r5", "r6"}));
  EXPECT_EQ(rules.more, 2) << "r7 and r9; the rule without a kind and the rule that is off are not counted";
  EXPECT_EQ(rules.shown[2].network, "Solana");
  for (const auto& rule : rules.shown) EXPECT_EQ(rule.kept, std::nullopt) << rule.id;
  EXPECT_EQ(rules.shown[0].sentence, "Wait 10\u00A0minutes after a loss.");

  const auto empty = ShareRules::make({}, {}, book, {}, utc());
  EXPECT_TRUE(empty.shown.empty());
  EXPECT_EQ(empty.more, 0);
}

// Name and sentence are checked separately and each has its own fallback: a name with an amount
// gives way to the name of the rule's kind, and a sentence with one gives way to a line built
// around that name.
TEST(ShareRules, NoDollarAmountReachesTheCardThroughANameOrSentence) {
  AdoptedRule named = adopted("n", RuleSpec{RuleSpec::Cooldown{}}, "Stop at -$200");
  AdoptedRule usd = adopted("u", RuleSpec{RuleSpec::TimeStop{}}, "Keep 500 USD aside");
  usd.advice.rule = "Time stop: sell before you lose $50. Really.";
  AdoptedRule written = adopted("w", RuleSpec{RuleProgram::read("rule Cut when buy then sell at -15%")}, "Cut $15");
  const auto rules = ShareRules::make({named, usd, written}, {}, RuleBook{}, {}, utc());
  EXPECT_EQ(rules.shown[0].name, "Cooldown");
  EXPECT_EQ(rules.shown[1].name, "Time stop");
  EXPECT_EQ(rules.shown[2].name, "A rule I wrote");
  EXPECT_EQ(rules.shown[1].sentence, "Follow my Time stop rule.");
  for (const auto& rule : rules.shown) {
    EXPECT_FALSE(holdsDollars(rule.name)) << rule.name;
    EXPECT_FALSE(holdsDollars(rule.sentence)) << rule.sentence;
  }
  // A name without an amount stays as the trader wrote it.
  EXPECT_EQ(shareName(RuleSpec{RuleSpec::Cooldown{}}, "Breathe 10 minutes"), "Breathe 10 minutes");
}

// ---- The card ---------------------------------------------------------------------------------

ShareRules someRules(std::size_t count, std::int64_t more = 0, bool kept = false) {
  // Fills the card's input directly instead of through ShareRules::make, so the count and the
  // number of further rules can be set independently. Odd rules have a network and even ones have
  // none, so a card of two or more holds both sorts of row.
  ShareRules rules;
  for (std::size_t i = 0; i < count; ++i)
    rules.shown.push_back({"r" + std::to_string(i), "Rule " + std::to_string(i),
                           i % 2 ? std::optional<std::string>("Solana") : std::nullopt,
                           "Sell after 45 minutes when the trade goes nowhere.",
                           kept ? std::optional<std::string>("Followed on 3 of 4 trades since Feb 25") : std::nullopt});
  rules.more = more;
  return rules;
}

// Up to three rules stand in one column of 1080. From four on there are two of 512, which leaves
// 56 of the 1080 over, and five rules make rows of 2, 2 and 1. Only the fullest case, six rules
// with follow lines and a closing "and 3 more", is too tall for roomy and turns compact.
TEST(RulesShareCard, ColumnsRowsAndTheRoomyOrCompactLayout) {
  struct Case {
    std::size_t count;
    std::int64_t more;
    bool kept;
    std::vector<std::size_t> rowSizes;
    double columnWidth;
    RulesShareCard::Variant variant;
  };
  using V = RulesShareCard::Variant;
  const std::vector<Case> cases = {
      {0, 0, false, {}, 1080, V::roomy},
      {3, 0, true, {1, 1, 1}, 1080, V::roomy},
      {4, 0, false, {2, 2}, 512, V::roomy},
      {5, 0, false, {2, 2, 1}, 512, V::roomy},
      {6, 3, true, {2, 2, 2}, 512, V::compact},
  };
  for (const Case& c : cases) {
    RulesShareCard card(someRules(c.count, c.more, c.kept), kNow, utc());
    std::vector<std::size_t> sizes;
    for (const auto& row : card.listRows()) sizes.push_back(row.size());
    EXPECT_EQ(sizes, c.rowSizes) << c.count;
    EXPECT_EQ(RulesShareCard::columnWidth(RulesShareCard::columns(c.count)), c.columnWidth) << c.count;
    EXPECT_EQ(card.variant(), c.variant) << c.count;
    // Roomy exactly when its natural height fits the card.
    EXPECT_EQ(card.naturalHeight(V::roomy) <= RulesShareCard::height, c.variant == V::roomy) << c.count;
    EXPECT_EQ(card.moreText().isEmpty(), c.more == 0) << c.count;
  }
  EXPECT_EQ(RulesShareCard(someRules(6, 3, true), kNow, utc()).moreText(), "and 3 more");
  EXPECT_EQ(RulesShareCard(someRules(1), kNow, utc()).subtitle(), "From on-chain trades · May 2026");
}

TEST(RulesShareCard, LongTextsKeepToTheirLines) {
  ShareRules rules;
  rules.shown.push_back({"long", std::string(120, 'W'), "Ethereum",
                         "A sentence that goes on and on about when to sell and when to wait, far longer than two "
                         "lines of the card could ever hold, with more words after those and more again after them, "
                         "and then a third line's worth of words that the card has no room for at all.",
                         std::nullopt});
  RulesShareCard card(rules, kNow, utc());
  const ShareRuleRow& row = card.listRows().at(0).at(0);
  EXPECT_TRUE(row.name().endsWith(QChar(0x2026))) << row.name().toStdString();
  // The size has to hold before back() is called, which an empty list does not allow. The text
  // needs more than two lines, so the second one ends in an ellipsis.
  ASSERT_EQ(row.sentence().size(), 2);
  EXPECT_TRUE(row.sentence().back().endsWith(QChar(0x2026))) << row.sentence().join("|").toStdString();
  // Drawn into the card's picture at twice its size.
  Look look;
  const auto rendered = CardRenderer::render(card, QSize(RulesShareCard::width, RulesShareCard::height), AppearanceName::dark);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->image.size(), QSize(2400, 1350));
}

// ---- The sheets over a model ------------------------------------------------------------------

class ShareSheets : public ModelHarness {
 protected:
  void TearDown() override {
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }
  /// Ten closed trades this year and two rules over them, both in Test.
  AppModel& withYear() {
    AppModel& m = build();
    std::vector<RoundTrip> trips;
    // Trade i opens i + 2 days before kNow and closes 600 seconds later, so T0 is 2 days old and
    // T9 is 11. As kNow lies in May, all ten fall in its year. The last argument alternates
    // between −4 and 5.
    for (int i = 0; i < 10; ++i) trips.push_back(trip("T" + std::to_string(i), kNow - (i + 2) * 86'400.0, kNow - (i + 2) * 86'400.0 + 600, i % 2 ? 5 : -4));
    Review review = complete();
    review.trips = trips;
    // Review and book are published as new shared objects, not changed in place, and both are
    // built from the same trips so that they agree.
    publishedOf(m).review = std::make_shared<const Review>(review);
    publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, {bookRule("ra"), bookRule("rb")}));
    return m;
  }
  // False means that the item is missing or that it is disabled; a caller cannot tell which. The
  // loop ends right after the trigger, so it does not matter what the handler does to the menu.
  static bool trigger(RulesMenu& menu, const QString& text) {
    for (QAction* action : menu.popup()->actions())
      if (action->text() == text && action->isEnabled()) {
        action->trigger();
        return true;
      }
    return false;
  }
};

TEST_F(ShareSheets, TheRulesSheetGathersTheRulesAtEachDraw) {
  Look look;
  AppModel& m = withYear();
  // One * reads the published value, which is a shared pointer to the book. ShareRules::make below
  // takes the book itself and so needs two.
  ShareRulesSheet sheet(publishedOf(m), rulesOf(m), *publishedOf(m).book);
  EXPECT_EQ(sheet.texts().title, "Share Your Rules");
  EXPECT_EQ(sheet.texts().subtitle, "Image excludes wallet addresses and dollar amounts.");
  EXPECT_EQ(sheet.texts().fileName, "Vornacle rules.png");
  ASSERT_TRUE(sheet.rendered());
  const QByteArray inTest = sheet.rendered()->png;
  ASSERT_EQ(ShareRules::make(publishedOf(m), rulesOf(m), **publishedOf(m).book).shown.size(), 2u)
      << "both rules in Test";

  // Following one rule changes nothing until the next draw; a new appearance draws again.
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("ra")};
  EXPECT_EQ(sheet.rendered()->png, inTest);
  // Going to dark and back compares two pictures in the same light appearance. With dark alone the
  // bytes would differ by colour even if the rules had not been gathered again.
  Theme::shared().apply(Appearance::dark);
  Theme::shared().apply(Appearance::light);
  EXPECT_NE(sheet.rendered()->png, inTest);
}

TEST_F(ShareSheets, CopySaveDoneAndDragByClicks) {
  Look look;
  AppModel& m = withYear();
  QTemporaryDir folder;
  ShareRulesSheet sheet(publishedOf(m), rulesOf(m), *publishedOf(m).book);
  ASSERT_TRUE(sheet.rendered());
  const QByteArray png = sheet.rendered()->png;
  sheet.show();

  QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.copyButton()->text(), "\u2713 Done");
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), png);

  // Save asks the chooser with the file name and writes the same bytes there.
  QString proposed;
  const QString target = folder.filePath("picked.png");
  sheet.setChooser([&](QWidget*, const QString& name) {
    proposed = name;
    return target;
  });
  QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
  EXPECT_EQ(proposed, CardSheet::proposedSave("Vornacle rules.png"));
  EXPECT_TRUE(proposed.endsWith(QStringLiteral("/Vornacle rules.png"))) << proposed.toStdString();
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), png);

  // A write that fails is told in an alert; the sheet keeps its card.
  sheet.setChooser([&](QWidget*, const QString&) { return folder.filePath("missing/x.png"); });
  QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
  // This line is reached while the alert is still up, so the alert has to be shown without
  // blocking: an exec() would hold the click until someone closed it.
  auto* alert = sheet.findChild<QMessageBox*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(sheet.rendered());
  alert->close();
  // Cancelling writes nothing.
  sheet.setChooser([&](QWidget*, const QString&) { return QString(); });
  QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
  // One listing covers both attempts above: neither the failed save nor the cancelled one left a
  // file beside picked.png.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"picked.png"});

  // Each drag hands over the same bytes from a folder of its own.
  std::unique_ptr<QMimeData> first(sheet.dragData());
  std::unique_ptr<QMimeData> second(sheet.dragData());
  ASSERT_EQ(first->urls().size(), 1);
  const std::filesystem::path a = first->urls()[0].toLocalFile().toStdString();
  const std::filesystem::path b = second->urls()[0].toLocalFile().toStdString();
  // Both files have the same name, so separate folders are what keeps a second drag from
  // overwriting a file that the first receiver may still be reading.
  EXPECT_NE(a.parent_path(), b.parent_path());
  EXPECT_EQ(a.filename(), "Vornacle rules.png");
  QFile dragged(QString::fromStdString(a.string()));
  ASSERT_TRUE(dragged.open(QIODevice::ReadOnly));
  EXPECT_EQ(dragged.readAll(), png);
  EXPECT_EQ(first->data("image/png"), png);

  QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(ShareSheets, TheRulesMenuOpensBothSheetsOverTheWindow) {
  AppModel& m = withYear();
  ASSERT_TRUE(weekOf(m).thisYear());
  QWidget window;
  window.show();
  // The window is the parent of both presenters and deletes them. Each one follows a flag in its
  // model: the menu sets the flag, the presenter opens the sheet, and closing the sheet clears the
  // flag again.
  auto* rules = new ShareRulesPresenter(publishedOf(m), rulesOf(m), ownRulesOf(m), &window);
  auto* years = new YearSheetPresenter(publishedOf(m), weekOf(m), &window);
  ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     std::make_shared<ModelToolbar>(m), *publishedOf(m).review, *publishedOf(m).book);
  RulesMenu& menu = *strip.rulesMenu();

  ASSERT_TRUE(trigger(menu, "Share Card…"));
  EXPECT_TRUE(*ownRulesOf(m).sharingCard);
  // The flag is already set when the trigger returns. Events are run before the sheet is looked
  // for, so that an opening queued behind the flag has taken place.
  QCoreApplication::processEvents();
  ASSERT_NE(rules->sheet(), nullptr);
  EXPECT_TRUE(rules->sheet()->isVisible());
  QTest::mouseClick(rules->sheet()->doneButton(), Qt::LeftButton);
  EXPECT_FALSE(*ownRulesOf(m).sharingCard) << "closing the sheet clears the flag";

  ASSERT_TRUE(trigger(menu, "Your Year…"));
  EXPECT_TRUE(*weekOf(m).showingYear);
  QCoreApplication::processEvents();
  ASSERT_NE(years->sheet(), nullptr);
  EXPECT_EQ(years->sheet()->texts().title, "Your 2026");
  QTest::keyClick(years->sheet(), Qt::Key_Escape);
  EXPECT_FALSE(*weekOf(m).showingYear);

  // No year in review: no item, and a flag set elsewhere opens nothing and is cleared.
  publishedOf(m).book = std::make_shared<const RuleBook>(bookOf({}, {bookRule("ra")}));
  // The year is worked out from the book's trades: a book without any takes it away, although the
  // published review still holds ten.
  ASSERT_FALSE(weekOf(m).thisYear());
  EXPECT_FALSE(trigger(menu, "Your Year…"));
  QCoreApplication::processEvents();
  weekOf(m).showingYear = true;
  QCoreApplication::processEvents();
  EXPECT_FALSE(*weekOf(m).showingYear);
}

TEST_F(ShareSheets, TheYearSheetsSwitchesAndTheirLabelsTurnTheOptions) {
  Look look;
  AppModel& m = withYear();
  YearSheet sheet(*weekOf(m).thisYear(), kNow);
  const int draws = sheet.draws();
  ThemedLabel* names = nullptr;
  for (auto* l : sheet.findChildren<ThemedLabel*>())
    if (l->text() == "Show token names") names = l;
  ASSERT_NE(names, nullptr);
  QTest::mouseClick(names, Qt::LeftButton);
  EXPECT_TRUE(sheet.namesBox()->isChecked());
  EXPECT_FALSE(sheet.dollarsBox()->isChecked());
  // Exactly one more draw: the click on the label turns its switch once, and the dollar switch
  // does not answer to it.
  EXPECT_EQ(sheet.draws(), draws + 1);
}

}  // namespace share_card_tests
}  // namespace
}  // namespace qx::app
