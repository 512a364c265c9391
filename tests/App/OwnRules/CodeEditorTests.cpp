// The code editor of the rules text: its gutter at each text size, the jump to a line, the
// numbers it draws, edits going out and texts coming in, and an input method's composition.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QTest>

#include "OwnRules/CodeEditor.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace code_editor_tests {

TEST(CodeEditor, TheGutterAndItsNumbersFollowTheTextSize) {
  struct Case {
    double zoom;
    double points;
    int gutter;
  };
  // The text size is 13 times the zoom, rounded to a whole number: 0.85 gives 11.05 and so 11, 1.5
  // gives 19.5 and so 20. The line numbers are smaller by 11/13, which makes them 11 at the usual
  // size.
  for (const Case& c : {Case{0.85, 11, 32}, Case{1.0, 13, 38}, Case{1.15, 15, 44}, Case{1.3, 17, 50}, Case{1.5, 20, 58}}) {
    SCOPED_TRACE(c.zoom);
    ASSERT_TRUE(TextZoom::shared().setScale(c.zoom));
    CodeEditor editor;
    EXPECT_EQ(editor.points(), c.points);
    EXPECT_EQ(editor.gutterWidth(), c.gutter);
    EXPECT_DOUBLE_EQ(editor.lineNumbers()->points(), c.points * 11 / 13);
  }
  // The scale is shared by the whole process, so it is put back before other tests measure
  // anything.
  TextZoom::shared().usual();
  CodeEditor editor;
  editor.resize(400, 300);
  // The size is changed on an editor that already exists. It must reach the 58 that zoom 1.5 gave
  // to a new one.
  editor.setPoints(20);
  EXPECT_EQ(editor.lineNumbers()->width(), 58) << "a new size widens the gutter at once";
}

TEST(CodeEditor, GoToSelectsTheLineWithoutItsBreakAndClearsItself) {
  CodeEditor editor;
  editor.resize(400, 300);
  editor.show();
  editor.setText("first\nsecond\nthird");
  struct Case {
    int line;
    QString selected;
  };
  // Lines count from 1. Anything below goes to the first line and anything above to the last, so
  // −3 selects "first" and 99 selects "third". A selection that took in the line break would have
  // a paragraph separator in its text and fail the comparison.
  for (const Case& c : {Case{0, "first"}, Case{1, "first"}, Case{-3, "first"}, Case{2, "second"}, Case{3, "third"},
                        Case{99, "third"}}) {
    SCOPED_TRACE(c.line);
    editor.setGoTo(c.line);
    EXPECT_EQ(editor.textCursor().selectedText(), c.selected);
    EXPECT_EQ(editor.goTo(), c.line) << "cleared on the next turn";
    // Runs the queued work, and with it the clearing of the request.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.goTo(), std::nullopt);
  }
  editor.setText("a\n");
  editor.setGoTo(5);
  // Block numbers count from 0, so 1 is the second line, the empty one after the break.
  EXPECT_EQ(editor.textCursor().blockNumber(), 1) << "the empty last line is the last line";
}

TEST(CodeEditor, NumbersEveryLineAndMarksTheChosenOnes) {
  CodeEditor editor;
  editor.resize(400, 300);
  // The list holds what the last paint drew. grab() forces a paint even though the editor is never
  // shown, so it must come before each reading.
  const auto numbers = [&] {
    editor.lineNumbers()->grab();
    std::vector<int> out;
    for (const auto& drawn : editor.lineNumbers()->drawn()) out.push_back(drawn.number);
    return out;
  };
  editor.setText("");
  EXPECT_EQ(numbers(), std::vector<int>{1});
  editor.setText("a\nb\n");
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3})) << "a final line break has its empty line";
  editor.setText("a\nb");
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
  editor.setMarked({2, 40});
  editor.lineNumbers()->grab();
  EXPECT_EQ(editor.lineNumbers()->drawn(),
            (std::vector<LineNumbers::Drawn>{{1, false}, {2, true}})) << "a mark past the text shows nothing";
}

TEST(CodeEditor, TypingGoesOutAtOnceAndTheSameTextComingBackChangesNothing) {
  CodeEditor editor;
  editor.resize(400, 300);
  editor.show();
  std::vector<QString> edits;
  QObject::connect(&editor, &CodeEditor::edited, [&](const QString& text) { edits.push_back(text); });
  editor.setText("rule a");
  EXPECT_TRUE(edits.empty()) << "a text set from outside is no edit";
  // Puts the cursor behind the text, so that the key gives "rule ab" and not "brule a".
  editor.moveCursor(QTextCursor::End);
  QTest::keyClicks(&editor, "b");
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(edits.back(), "rule ab");
  const int position = editor.textCursor().position();
  // This is the editor's own text coming back after an edit. Setting it again in full would move
  // the cursor to the start and empty the undo history, so an equal text must be left alone.
  editor.setText("rule ab");
  EXPECT_EQ(editor.textCursor().position(), position);
  EXPECT_TRUE(editor.document()->isUndoAvailable()) << "the undo history stays";
}

TEST(CodeEditor, ATextFromOutsideWaitsWhileAnInputMethodComposes) {
  CodeEditor editor;
  editor.resize(400, 300);
  editor.show();
  editor.setText("rule ");
  editor.moveCursor(QTextCursor::End);
  // Text being composed is shown in the editor but is not yet part of the document, so text()
  // still reads "rule ".
  QInputMethodEvent composing("ka", {});
  QCoreApplication::sendEvent(&editor, &composing);
  editor.setText("from outside");
  EXPECT_EQ(editor.text(), "rule ") << "not applied mid-composition";

  // Given up: the outside text comes in then.
  QInputMethodEvent given;
  QCoreApplication::sendEvent(&editor, &given);
  EXPECT_EQ(editor.text(), "from outside");

  // Committed: the trader's text is the newest and stays.
  editor.moveCursor(QTextCursor::End);
  QInputMethodEvent again("ka", {});
  QCoreApplication::sendEvent(&editor, &again);
  // This text arrives while the second composition is open, so it is held back, and the commit
  // then discards it. Applying it afterwards would wipe out the character just entered.
  editor.setText("older outside text");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\u304B"));
  QCoreApplication::sendEvent(&editor, &commit);
  EXPECT_EQ(editor.text(), QString::fromUtf8("from outside\u304B"));
}

TEST(CodeEditor, TakesTheFocusOnceAndIsTheActiveEditorWhileShown) {
  QWidget window;
  auto* editor = new CodeEditor(std::nullopt, &window);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(CodeEditor::activeEditor(), editor);
  // Asks the window which child has its focus. Unlike hasFocus(), this does not depend on the
  // platform making the window active.
  EXPECT_EQ(window.focusWidget(), editor);
  {
    CodeEditor other;
    other.show();
    EXPECT_EQ(CodeEditor::activeEditor(), &other);
    // Hiding the first editor may clear the active one only if that is still itself; here the
    // newer editor has taken its place.
    window.hide();
    EXPECT_EQ(CodeEditor::activeEditor(), &other) << "another editor stays the active one";
  }
  // The inner editor is gone at the end of its block and must have withdrawn itself, or the
  // pointer would dangle. The first editor is still hidden, so it does not take over.
  EXPECT_EQ(CodeEditor::activeEditor(), nullptr);
}

}  // namespace code_editor_tests
}  // namespace
}  // namespace qx::app
