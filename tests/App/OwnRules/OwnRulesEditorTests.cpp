// The own rules editor over a model in temporary folders: drafts restored with and without the
// banner, typing back to the file's text, writing (and a write that fails), the banner's two
// answers, outside changes, books, and its buttons and keys.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "App/ModelHarness.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "OwnRules/CodeEditor.h"
#include "OwnRules/OwnRuleResult.h"
#include "OwnRules/OwnRulesEditor.h"
#include "OwnRules/RulesReference.h"
#include "Records/Fact.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace own_rules_editor_tests {

// Three lines, each ended by a newline, that read without problems. Text typed at the end
// therefore starts a fourth line instead of changing the last clause.
constexpr std::string_view kRule = "rule Revenge wait\n  when buy and since.loss < 20m\n  then skip\n";

// Reads in binary so that line ends compare byte for byte. A file that cannot be opened gives an
// empty string, which fails a comparison with any real rule text.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets up the editor over a model whose rules file lies in the test's own folder. The order is
// `withFile`, then `open`: the model reads the file while it is built, and the editor keeps
// working on that model's parts, so it should be closed before the model is.
class OwnRulesEditorTest : public ModelHarness {
 protected:
  AppModel& withFile(std::string_view text) {
    const auto file = folders_.path() / "XDG_DATA_HOME" / "Quarvenix" / "rules.txt";
    // An output stream does not create missing folders, so the path is made first.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before `build()` reads it.
    std::ofstream(file, std::ios::binary) << text;
    storeWallets({wallet(kAddress)});
    AppModel& m = build();
    // Checks that the model really loaded this file; otherwise later comparisons would start from
    // the wrong text.
    EXPECT_EQ(*ownRulesOf(m).rulesText, text);
    return m;
  }
  std::unique_ptr<OwnRulesEditor> open(AppModel& m) {
    auto editor = std::make_unique<OwnRulesEditor>(publishedOf(m), rulesOf(m), ownRulesOf(m));
    editor->resize(1000, 680);
    editor->show();
    // Qt matches shortcuts in the active window, so tests that send Ctrl+S or Ctrl+Enter need the
    // window active before `open` returns.
    editor->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    settle();
    return editor;
  }
  void type(OwnRulesEditor& editor, const QString& keys) {
    // Moves the cursor first, so the keys are added after the existing text wherever the cursor
    // was.
    editor.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.editor(), keys);
  }
  // Sends real mouse events to the button's centre, so a disabled button ignores the click just as
  // it would for a user.
  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
};

TEST_F(OwnRulesEditorTest, ADraftComesBackWithTheBannerOnlyWhenItsFileChangedSince) {
  struct Case {
    std::string base;
    bool banner;
  };
  for (const Case& c : {Case{"an older text", true}, Case{std::string(kRule), false}}) {
    SCOPED_TRACE(c.base);
    // The draft is stored before the model and the editor exist, as if left by an earlier run. Its
    // second field is the file text the draft was started from: "an older text" differs from the
    // file and raises the banner, while `kRule` matches it and does not.
    SavedState(*defaults).setRulesDraft(RulesDraft{"my draft", c.base});
    AppModel& m = withFile(kRule);
    auto editor = open(m);
    EXPECT_EQ(editor->editor()->text(), "my draft");
    EXPECT_EQ(editor->changedOutside(), c.banner);
    EXPECT_EQ(editor->banner()->isVisibleTo(editor.get()), c.banner);
    EXPECT_TRUE(editor->writeButton()->isEnabled());
    EXPECT_FALSE(editor->filePicker()->isEnabled()) << "unsaved text is never left behind";
    EXPECT_TRUE(editor->note().endsWith(QString::fromUtf8(" \u00B7 changes not saved to file")));
    // The editor goes before the model it refers to, and both go before the next case stores
    // another draft and builds again.
    editor.reset();
    model.reset();
    settle();
  }
}

TEST_F(OwnRulesEditorTest, TypingKeepsADraftAndTypingBackToTheFileDropsIt) {
  AppModel& m = withFile(kRule);
  auto editor = open(m);
  EXPECT_FALSE(editor->writeButton()->isEnabled());
  EXPECT_EQ(editor->note().toStdString(), ownRulesOf(m).rulesFile().string());
  type(*editor, "x");
  // A new `SavedState` reads what was stored, not what the editor remembers. The draft holds the
  // typed text and the file text it began from, which later decides whether the file changed in
  // between.
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), (RulesDraft{std::string(kRule) + "x", std::string(kRule)}));
  EXPECT_TRUE(editor->writeButton()->isEnabled());
  QTest::keyClick(editor->editor(), Qt::Key_Backspace);
  // The text equals the file again, so there is nothing to keep. A draft left here would come back
  // as unsaved text the next time the editor opens.
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), std::nullopt);
  EXPECT_FALSE(editor->writeButton()->isEnabled());

  // Closed with unsaved text and opened again: the text is back.
  type(*editor, "y");
  // Closed before the new one opens; a plain assignment would build the second editor while the
  // first was still alive.
  editor.reset();
  editor = open(m);
  EXPECT_EQ(editor->text(), std::string(kRule) + "y");
}

TEST_F(OwnRulesEditorTest, WritingSavesTheFileAndAFailedWriteSaysSoAndLosesNothing) {
  AppModel& m = withFile(kRule);
  auto editor = open(m);
  type(*editor, "#");
  // Ctrl+S writes.
  QTest::keyClick(editor->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  QTest::qWait(200);  // a button's key presses it visibly: the click follows a moment later
  EXPECT_EQ(fileText(ownRulesOf(m).rulesFile()), std::string(kRule) + "#");
  EXPECT_EQ(*ownRulesOf(m).rulesText, std::string(kRule) + "#");
  // A successful write makes the file and the text equal, so the draft goes too.
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), std::nullopt);
  EXPECT_FALSE(editor->unsaved());

  // A folder that cannot be made: the message in the note line, the text and draft kept.
  std::ofstream(folders_.path() / "plain") << "";
  // `plain` is an ordinary file, so no folder can be made beneath it. This makes the write fail
  // whatever rights the user running the tests has.
  ownRulesOf(m).rulesFolder = folders_.path() / "plain" / "rules";
  type(*editor, "!");
  click(editor->writeButton());
  ASSERT_TRUE(editor->failure());
  EXPECT_TRUE(editor->note().startsWith("Vornacle can't write the rules file: ")) << editor->note().toStdString();
  EXPECT_EQ(editor->text(), std::string(kRule) + "#!");
  EXPECT_TRUE(editor->unsaved());
  ASSERT_TRUE(SavedState(*defaults).rulesDraft());
  // The stored draft is checked as well as the visible text, since it is what survives if the
  // window is closed after the failed write.
  EXPECT_EQ(SavedState(*defaults).rulesDraft()->text, std::string(kRule) + "#!");

  // The next good write brings the path back.
  ownRulesOf(m).rulesFolder = folders_.path() / "good";
  click(editor->writeButton());
  EXPECT_FALSE(editor->failure());
  // The bare path, without the unsaved suffix: the message is gone and the text counts as written.
  EXPECT_EQ(editor->note().toStdString(), ownRulesOf(m).rulesFile().string());
}

TEST_F(OwnRulesEditorTest, AnOutsideChangeReloadsACleanTextAndRaisesTheBannerOverEdits) {
  AppModel& m = withFile(kRule);
  auto editor = open(m);
  // Setting the published text stands in for another program changing the file; the file on disk
  // is not touched. The editor follows at once, so the checks need no `settle()`.
  ownRulesOf(m).rulesText = std::string("rule a\n");
  EXPECT_EQ(editor->editor()->text(), "rule a\n") << "clean: replaced";
  EXPECT_FALSE(editor->changedOutside());

  type(*editor, "b");
  // The edit began from "rule a\n" and the file now says "rule c\n". Replacing the text would lose
  // the typed "b", so the editor asks instead.
  ownRulesOf(m).rulesText = std::string("rule c\n");
  EXPECT_TRUE(editor->changedOutside());
  EXPECT_EQ(editor->text(), "rule a\nb") << "edited: the text stays";

  // Keep My Text, then write: the editor's text replaces the other app's.
  click(editor->keepMyTextButton());
  EXPECT_FALSE(editor->changedOutside());
  // Keeping the text moves the draft's base from "rule a\n" to "rule c\n". The outside change is
  // thereby accepted as known, and the same text does not raise the banner again.
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), (RulesDraft{"rule a\nb", "rule c\n"}));
  click(editor->writeButton());
  EXPECT_EQ(fileText(ownRulesOf(m).rulesFile()), "rule a\nb");

  // Load It: the file's text and no draft.
  type(*editor, "z");
  // The text is now "rule a\nbz", an edit over what was just written, so this change raises the
  // banner whose other button is tested here.
  ownRulesOf(m).rulesText = std::string("rule d\n");
  click(editor->loadItButton());
  EXPECT_EQ(editor->editor()->text(), "rule d\n");
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), std::nullopt);
  EXPECT_FALSE(editor->banner()->isVisibleTo(editor.get()));
}

TEST_F(OwnRulesEditorTest, ReplayingAsksTheModelAndWithAPreviewNothingReplaysOrReloads) {
  AppModel& m = withFile(kRule);
  // The review is published before the editor opens, because the first replay runs when the sheet
  // appears.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  settle();
  auto editor = open(m);
  EXPECT_TRUE(editor->results()) << "a replay ran when the sheet appeared";
  EXPECT_EQ(editor->replayed(), std::string(kRule));
  type(*editor, "#");
  QTest::keyClick(editor->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  // The replay finishes some time after the key, so the test runs the main queue until the result
  // is for the new text, or gives up.
  EXPECT_TRUE(MainQueue::runUntil([&] { return editor->replayed() == std::string(kRule) + "#"; }, 3)) << "Ctrl+Enter";
  EXPECT_EQ(editor->text(), std::string(kRule) + "#") << "the key adds no line";
  click(editor->replayButton());
  // Checked right after the click and before `settle()` lets the replay finish. The button stays
  // disabled in between, so a second replay cannot be started from it.
  EXPECT_TRUE(editor->replaying());
  EXPECT_FALSE(editor->replayButton()->isEnabled());
  EXPECT_EQ(editor->replayButton()->text(), QString::fromUtf8("Replaying\u2026"));
  settle();
  EXPECT_TRUE(editor->replayButton()->isEnabled());

  auto preview = std::make_shared<const OwnRules>();
  // With a text and results passed in, the editor shows just those.
  OwnRulesEditor fixed(publishedOf(m), rulesOf(m), ownRulesOf(m), std::string("rule fixed\n"), preview);
  fixed.show();
  settle();
  // Compares pointers: the same object is still shown, so no replay has put its own result in its
  // place after `show()` and `settle()`.
  EXPECT_EQ(fixed.results(), preview);
  EXPECT_EQ(fixed.replayed(), "rule fixed\n");
  ownRulesOf(m).rulesText = std::string("rule e\n");
  EXPECT_EQ(fixed.text(), "rule fixed\n");
}

TEST_F(OwnRulesEditorTest, BooksOpenFromThePickerWithTheirOwnDrafts) {
  AppModel& m = withFile(kRule);
  ownRulesOf(m).saveBook("Calm", "rule calm\n");
  // The base, "an old calm", differs from the saved book "rule calm\n", so opening the book must
  // raise the banner just as it does for the rules file.
  ownRulesOf(m).setBookDraft(RulesDraft{"calm draft", "an old calm"}, "Calm");
  auto editor = open(m);
  QMenu* menu = editor->pickerMenu();
  QAction* calm = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Calm") calm = action;
  ASSERT_NE(calm, nullptr);
  // Opening goes through the menu action, so the test covers the picker's connection and not just
  // the editor's own methods.
  calm->trigger();
  EXPECT_EQ(editor->editing(), "Calm");
  EXPECT_EQ(editor->filePicker()->text(), "Calm");
  EXPECT_EQ(editor->text(), "calm draft");
  EXPECT_TRUE(editor->changedOutside()) << "the draft began on another text";
  // The folder can't be chosen while a book is open.
  EXPECT_FALSE(editor->chooseFolderButton()->isEnabled());

  click(editor->loadItButton());
  EXPECT_EQ(editor->text(), "rule calm\n");
  // Loading the saved text drops the book's draft, which is kept in the model under the book's
  // name.
  EXPECT_EQ(ownRulesOf(m).bookDraft("Calm"), std::nullopt);
  type(*editor, "x");
  click(editor->writeButton());
  EXPECT_EQ(fileText(ownRulesOf(m).bookURL("Calm")), "rule calm\nx");
  // The editor follows the live text while it edits the live file. Without that condition this
  // change would replace the book's text, which has just been written and so counts as clean.
  ownRulesOf(m).rulesText = std::string("rule elsewhere\n");
  EXPECT_EQ(editor->text(), "rule calm\nx") << "a change of the live file leaves an open book alone";
}

TEST_F(OwnRulesEditorTest, TheSampleWritesNothingAndSaysSo) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  auto editor = open(m);
  EXPECT_EQ(editor->text(), std::string(Sample::rulesText));
  EXPECT_EQ(editor->note(), "Sample rules. Vornacle doesn't write them to a file.");
  EXPECT_FALSE(editor->chooseFolderButton()->isEnabled());
  type(*editor, "x");
  // Typing enables the button for a real rules file, but here it stays disabled, because the
  // sample has no file to write to.
  EXPECT_FALSE(editor->writeButton()->isEnabled());
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), std::nullopt) << "the sample's draft lives in memory";
  // The model still holds the draft while the stored state has none, so sample edits don't reach
  // the user's saved draft.
  EXPECT_TRUE(ownRulesOf(m).rulesDraft());
}

TEST_F(OwnRulesEditorTest, ChoosingAFolderKeepsUnsavedEditsOverTheNewFolder) {
  AppModel& m = withFile(kRule);
  auto editor = open(m);
  type(*editor, "x");
  const auto repo = folders_.path() / "repo";
  std::filesystem::create_directories(repo);
  // Calls the step that applies a folder directly, so no folder dialog has to be answered.
  editor->useFolder(repo);
  EXPECT_EQ(*ownRulesOf(m).rulesFolder, repo);
  // The new folder holds no `rules.txt`, yet the typed text stays and is reported as unsaved
  // against the new path.
  EXPECT_EQ(editor->text(), std::string(kRule) + "x");
  EXPECT_EQ(editor->note().toStdString(), (repo / "rules.txt").string() + " \u00B7 changes not saved to file");
}

// The flag `editingRules` and the sheet must end together, whichever is closed first. A flag left
// on after Done or Escape would leave the model saying that editing goes on with no sheet to show
// for it.
TEST_F(OwnRulesEditorTest, EveryWayToCloseTheSheetEndsEditing) {
  AppModel& m = withFile(kRule);
  QWidget window;
  window.show();
  OwnRulesPresenter presenter(publishedOf(m), rulesOf(m), ownRulesOf(m), &window);
  for (const char* way : {"Done", "Escape", "flag"}) {
    SCOPED_TRACE(way);
    ownRulesOf(m).editingRules = true;
    // The sheet is made in answer to the flag, not inside the assignment, so pending work must run
    // before it can be looked up. Each round opens it anew, which also shows that closing leaves
    // the presenter usable.
    settle();
    ASSERT_NE(presenter.sheet(), nullptr);
    if (std::string(way) == "Done") click(presenter.sheet()->doneButton());
    if (std::string(way) == "Escape") QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    if (std::string(way) == "flag") ownRulesOf(m).editingRules = false;
    settle();
    EXPECT_FALSE(*ownRulesOf(m).editingRules);
    EXPECT_EQ(presenter.sheet(), nullptr);
  }
}

/// The texts of the picker's section `heading` up to the next section.
std::vector<std::string> section(QMenu* menu, const QString& heading) {
  std::vector<std::string> items;
  bool inside = false;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      // A menu section is a separator with a text. Each separator decides anew whether the
      // following items belong, so the next heading ends the section.
      inside = action->text() == heading;
      continue;
    }
    if (inside) items.push_back(action->text().toStdString());
  }
  return items;
}

bool hasSection(QMenu* menu, const QString& heading) {
  for (QAction* action : menu->actions())
    if (action->isSeparator() && action->text() == heading) return true;
  return false;
}

TEST_F(OwnRulesEditorTest, NewBookOffersTheStartersUntilThreeBooksExistAndOpensTheNameTheModelGave) {
  AppModel& m = withFile(kRule);
  publishedOf(m).review = std::make_shared<const Review>(complete());
  ownRulesOf(m).saveBook("Calm", "rule calm\n");
  // This book takes the name of a starter on purpose, to force a clash when the starter is chosen
  // below. It also brings the count to two, one short of the limit at which the starters go away.
  ownRulesOf(m).saveBook("Wide trail", "rule mine\n");
  settle();
  auto editor = open(m);
  EXPECT_EQ(section(editor->pickerMenu(), "New Book"), (std::vector<std::string>{"No exit rules", "Wide trail"}))
      << "two books: the starters are offered";

  // The starter's name is taken: the book opens under the numbered name, with the starter's text.
  QAction* wide = nullptr;
  bool inNew = false;
  for (QAction* action : editor->pickerMenu()->actions()) {
    // "Wide trail" stands in the menu both as a saved book and as a starter. Tracking the section
    // picks the starter; the name alone could open the existing book.
    if (action->isSeparator()) inNew = action->text() == "New Book";
    if (inNew && action->text() == "Wide trail") wide = action;
  }
  ASSERT_NE(wide, nullptr);
  wide->trigger();
  // The editor must take the name the model returns. Using the name it asked for would open the
  // old book and put later edits into it.
  EXPECT_EQ(editor->editing(), "Wide trail 2");
  EXPECT_EQ(fileText(ownRulesOf(m).bookURL("Wide trail 2")), editor->text());
  EXPECT_NE(editor->text().find("rule Wide trail"), std::string::npos) << editor->text();
  EXPECT_EQ(fileText(ownRulesOf(m).bookURL("Wide trail")), "rule mine\n") << "the book of that name is untouched";

  // Three books: no "New Book" section.
  EXPECT_FALSE(hasSection(editor->pickerMenu(), "New Book"));
  // The starter just made is the third book, so the menu has changed while the same editor stayed
  // open.
  EXPECT_TRUE(hasSection(editor->pickerMenu(), "Books"));
}

TEST_F(OwnRulesEditorTest, ABookThatCannotBeMadeSaysSoAndTheEditorStaysOnItsFile) {
  AppModel& m = withFile(kRule);
  publishedOf(m).review = std::make_shared<const Review>(complete());
  settle();
  auto editor = open(m);
  std::ofstream(folders_.path() / "plain") << "";
  ownRulesOf(m).rulesFolder = folders_.path() / "plain" / "rules";
  editor->newBook("No exit rules", "");
  // No book name means the editor is still on the live rules file, so a failed creation does not
  // leave it on a book that does not exist.
  EXPECT_EQ(editor->editing(), std::nullopt);
  ASSERT_TRUE(editor->failure());
  EXPECT_TRUE(editor->note().startsWith("Vornacle can't make the book: ")) << editor->note().toStdString();

  // The sample makes no books, so its picker offers none.
  model.reset();
  storeWallets(Sample::wallets());
  AppModel& sample = build();
  // A review is published here as in the test that does offer starters, so the missing section
  // comes from the sample.
  publishedOf(sample).review = std::make_shared<const Review>(complete());
  settle();
  auto shown = open(sample);
  EXPECT_FALSE(hasSection(shown->pickerMenu(), "New Book"));
}

TEST(OwnRulesEditorParts, AnUnknownFactsProblemLeadsWithWhatWentWrongAndFoldsItsList) {
  const std::vector<std::string> known{"token.age", "token.cap", "since.loss"};
  const auto parted = OwnRulesEditor::parts(
      "Line 21: Vornacle doesn't recognize the fact token.change_8h. Known facts: token.age, token.cap, since.loss.", known);
  EXPECT_EQ(parted.lead, "Line 21: Vornacle doesn't recognize the fact token.change_8h.");
  EXPECT_EQ(parted.listTitle, "Known facts");
  // The list is split at its commas and the closing full stop is dropped, so the last item is
  // "since.loss" and equals the known name.
  EXPECT_EQ(parted.list, known);
  // Any other problem stands whole, whatever it says.
  const std::string other = "Line 3: This rule has too many conditions. Limit is 64.";
  // Text without a list of facts goes whole into `lead`, with the title and the list empty, so no
  // part of a message is lost.
  EXPECT_EQ(OwnRulesEditor::parts(other, known), (OwnRulesEditor::ProblemParts{other, {}, {}}));
  EXPECT_EQ(OwnRulesEditor::parts("Line 3: token.age, token.cap", known).list, std::vector<std::string>{})
      << "a list with no sentence before it is not parted";
  // The reader's own words and list, as the window shows them.
  const RuleFile parsed = RuleFile::read("rule Chase\n  when buy and token.change_8h > 50%\n  then skip\n");
  // Uses the wording the reader really produces. If that sentence changes so that it can no longer
  // be split, this part fails although the fixed sample above still passes.
  ASSERT_FALSE(parsed.problems.empty());
  const auto real = OwnRulesEditor::parts(parsed.problems.front().text(), Fact::known());
  EXPECT_EQ(real.list, Fact::known());
  EXPECT_NE(real.lead.find("token.change_8h"), std::string::npos) << real.lead;
  // The lead must not hold the first known fact; if it did, the list would not have been cut off.
  EXPECT_EQ(real.lead.find(Fact::known().front()), std::string::npos) << real.lead;
}

TEST_F(OwnRulesEditorTest, TheKnownFactsOpenUnderTheirProblemOnAClick) {
  AppModel& m = withFile("rule Chase\n  when buy and token.change_8h > 50%\n  then skip\n");
  auto editor = open(m);
  // The rule has one unknown fact, `token.change_8h`, and so one foldable list.
  ASSERT_EQ(editor->listToggles().size(), 1u);
  ASSERT_EQ(editor->problemLists().size(), 1u);
  EXPECT_FALSE(editor->problemLists().front()->isVisibleTo(editor.get())) << "folded at first";
  click(editor->listToggles().front());
  settle();
  EXPECT_TRUE(editor->problemLists().front()->isVisibleTo(editor.get()));
}

TEST_F(OwnRulesEditorTest, ProblemRowsFollowTheTextAndAClickSelectsTheirLine) {
  AppModel& m = withFile(kRule);
  auto editor = open(m);
  EXPECT_FALSE(editor->findChild<QWidget*>("problems")->isVisibleTo(editor.get())) << "no problems, no list";
  EXPECT_TRUE(editor->problemRows().empty());

  // A stray word after the rule: a problem on the last line, listed as it is typed.
  type(*editor, "oops");
  EXPECT_TRUE(editor->findChild<QWidget*>("problems")->isVisibleTo(editor.get()));
  // The expected rows come from the same reader run on the same text, so the test does not fix how
  // many problems a stray word causes.
  const RuleFile parsed = RuleFile::read(editor->text());
  ASSERT_EQ(editor->problemRows().size(), parsed.problems.size());
  ASSERT_FALSE(parsed.problems.empty());
  const int line = parsed.problems.front().line;
  EXPECT_EQ(editor->problemRows().front()->toolTip().toStdString().find("Go to line " + std::to_string(line)), 0u);

  // Puts the cursor on the first line, so it can reach the problem's line only through the click.
  editor->editor()->moveCursor(QTextCursor::Start);
  click(editor->problemRows().front());
  settle();
  // Qt counts blocks from 0 and the reader counts lines from 1.
  EXPECT_EQ(editor->editor()->textCursor().blockNumber() + 1, line);
  EXPECT_TRUE(editor->editor()->textCursor().hasSelection()) << "the line is selected";
  // The request to go to a line is cleared once carried out, so it cannot pull the cursor back
  // later.
  EXPECT_EQ(editor->editor()->goTo(), std::nullopt);
}

TEST_F(OwnRulesEditorTest, TheResultsColumnShowsTheReplaysCardsAStaleNoteOrThePlaceholder) {
  AppModel& m = withFile(kRule);
  auto results = std::make_shared<OwnRules>();
  Insight insight;
  insight.id = "own.revenge-wait";
  insight.title = "Revenge wait";
  results->insights = {insight};
  // Trust is kept by insight id, so the key must equal the insight's own id for the card to find
  // it.
  results->trust[insight.id] = Trust{};

  // No review yet: the placeholder, with the syntax card last.
  {
    OwnRulesEditor editor(publishedOf(m), rulesOf(m), ownRulesOf(m), std::string(kRule), results);
    // Results are passed in, but without a review there are no trades to speak of, so no card
    // appears.
    EXPECT_TRUE(editor.placeholderShown());
    EXPECT_TRUE(editor.resultCards().empty());
    ASSERT_NE(editor.reference(), nullptr);
  }

  Review review = complete();
  // The count in the heading comes from this number, not from the trips of the review.
  review.stats.scored = 12;
  publishedOf(m).review = std::make_shared<const Review>(review);
  settle();
  OwnRulesEditor editor(publishedOf(m), rulesOf(m), ownRulesOf(m), std::string(kRule), results);
  editor.resize(1000, 680);
  editor.show();
  settle();
  EXPECT_EQ(editor.resultsHeading(), "Replay on your 12 closed trades");
  EXPECT_EQ(editor.resultCards().size(), 1u);
  EXPECT_FALSE(editor.placeholderShown());
  EXPECT_FALSE(editor.staleNoteShown()) << "the preview was made from this text";
  editor.editor()->moveCursor(QTextCursor::End);
  // One added character makes the text differ from the one the results were made from, which is
  // enough for the note; the cards themselves come from the earlier text.
  QTest::keyClicks(editor.editor(), "#");
  EXPECT_TRUE(editor.staleNoteShown());

  // A result in which no rule gave a finding shows the placeholder, never an empty list.
  OwnRulesEditor none(publishedOf(m), rulesOf(m), ownRulesOf(m), std::string(kRule),
                      std::make_shared<const OwnRules>());
  EXPECT_TRUE(none.placeholderShown());
}

}  // namespace own_rules_editor_tests
}  // namespace
}  // namespace qx::app
