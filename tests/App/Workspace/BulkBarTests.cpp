// The bar over several selected rows: its count, adding and removing a tag on every selected
// row as one undo step, select all and clear, the suggestion chips and the tag key menu.
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Workspace.h"
#include "App/Shots.h"
#include "Theme/Theme.h"
#include "Workspace/BulkBar.h"

namespace qx::app {
namespace {

class BulkBarTests : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }
  /// A model with a window's undo history over saved notes and number keys.
  AppModel& with(const TripNotes& notes, std::optional<std::vector<std::string>> keys = std::nullopt) {
    SavedState(*defaults).setTripNotes(notes);
    if (keys) SavedState(*defaults).setTagKeys(*keys);
    AppModel& m = build();
    undoOf(m).undoManager = undo;
    return m;
  }
  static TripNote tagged(std::vector<std::string> tags, std::string text = {}) { return TripNote::make(tags, text); }
  static std::vector<std::string> rowIDs(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("t" + std::to_string(i));
    return ids;
  }

  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

std::vector<std::optional<std::string>> keysWith(std::map<int, std::string> held) {
  std::vector<std::optional<std::string>> keyed(9);
  for (const auto& [key, tag] : held) keyed[static_cast<std::size_t>(key - 1)] = tag;
  return keyed;
}

TEST_F(BulkBarTests, WhatTheBarDerivesFromTheSelectionAndTheKeys) {
  // Only listed rows count, in list order; an id the list does not show takes no part.
  EXPECT_EQ(BulkBar::selected({"a", "b", "c"}, {"c", "a", "hidden"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(BulkBar::countText(2, false), "2 trades selected");
  EXPECT_EQ(BulkBar::countText(1, false), "1 trade selected");
  EXPECT_EQ(BulkBar::countText(12, true), "12 positions selected");

  // No key holds a tag: the four starters without keys; else the keyed tags in key order.
  EXPECT_EQ(BulkBar::suggestions(keysWith({})),
            (std::vector<TagSuggestion>{{std::nullopt, "Prepared"}, {std::nullopt, "FOMO"}, {std::nullopt, "News"}, {std::nullopt, "Revenge"}}));
  EXPECT_EQ(BulkBar::suggestions(keysWith({{5, "Late"}, {2, "Chased"}})), (std::vector<TagSuggestion>{{2, "Chased"}, {5, "Late"}}));

  struct Trim {
    std::string typed;
    std::string kept;
  };
  for (const Trim& t : {Trim{"  fomo ", "fomo"}, Trim{"\tLate\t", "Late"}, Trim{"\u00a0News\u2003", "News"}, Trim{" \t ", ""},
                        Trim{"a, b", "a, b"}, Trim{"x\n", "x\n"}}) {
    SCOPED_TRACE(t.typed);
    EXPECT_EQ(BulkBar::trimmedBlanks(t.typed), t.kept);
  }

  Review first = firstLook(kNow - 86'400);
  EXPECT_TRUE(BulkBar::taggingAllowed(nullptr));
  EXPECT_TRUE(BulkBar::taggingAllowed(&static_cast<const Review&>(complete())));
  EXPECT_FALSE(BulkBar::taggingAllowed(&first));
}

TEST_F(BulkBarTests, ATypedTagTakesItsKnownSpellingOnEverySelectedRowAsOneUndoStep) {
  AppModel& m = with({{"x1", tagged({"FOMO"})}, {"x2", tagged({"FOMO"})}});
  const std::vector<std::string> rows = {"a", "b", "c", "x1"};
  workspaceOf(m).selection = std::set<std::string>{"a", "b", "hidden"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), rows);
  EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("2 trades selected"));
  EXPECT_EQ(bar.countLabel()->textFormat(), Qt::PlainText);

  bar.addButton()->click();
  ASSERT_TRUE(bar.addingTag());
  bar.field()->setText(QStringLiteral("  fomo "));
  emit bar.field()->returnPressed();

  EXPECT_EQ(notesOf(m).note("a").tags, std::vector<std::string>{"FOMO"});
  EXPECT_EQ(notesOf(m).note("b").tags, std::vector<std::string>{"FOMO"});
  EXPECT_TRUE(notesOf(m).note("c").isEmpty());
  EXPECT_TRUE(notesOf(m).note("hidden").isEmpty());  // selected but not listed: untouched
  EXPECT_EQ(undo->undoCount(), 1U);
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag fomo added to 2 rows");  // as typed, without the blanks
  EXPECT_FALSE(bar.addingTag());
  EXPECT_TRUE(bar.field()->text().isEmpty());

  undo->undo();
  EXPECT_TRUE(notesOf(m).note("a").isEmpty());
  EXPECT_TRUE(notesOf(m).note("b").isEmpty());
  undo->redo();
  EXPECT_EQ(notesOf(m).note("a").tags, std::vector<std::string>{"FOMO"});
  EXPECT_EQ(notesOf(m).note("b").tags, std::vector<std::string>{"FOMO"});
}

TEST_F(BulkBarTests, BlankTextsRepeatedTagsAndSeveralTags) {
  AppModel& m = with({{"a", tagged({"Late"})}, {"b", tagged({"late"})}});
  workspaceOf(m).selection = std::set<std::string>{"a", "b"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), {"a", "b", "c"});
  bar.openPopover();

  // Blanks only: nothing changes, the popover stays open with its text.
  bar.field()->setText(QStringLiteral(" \t "));
  emit bar.field()->returnPressed();
  EXPECT_TRUE(bar.addingTag());
  EXPECT_EQ(bar.field()->text(), QStringLiteral(" \t "));
  EXPECT_EQ(undo->undoCount(), 0U);

  // A tag every selected row carries already: no step, but the popover closes and empties.
  bar.field()->setText(QStringLiteral("LATE"));
  emit bar.field()->returnPressed();
  EXPECT_EQ(undo->undoCount(), 0U);
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_FALSE(bar.addingTag());
  EXPECT_TRUE(bar.field()->text().isEmpty());

  // Two tags between commas: both on every row, the label quoting the whole text.
  bar.openPopover();
  bar.field()->setText(QStringLiteral("Chased, News"));
  emit bar.field()->returnPressed();
  EXPECT_EQ(notesOf(m).note("a").tags, (std::vector<std::string>{"Late", "Chased", "News"}));
  EXPECT_EQ(notesOf(m).note("b").tags, (std::vector<std::string>{"late", "Chased", "News"}));
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag Chased, News added to 2 rows");
  EXPECT_EQ(undo->undoCount(), 1U);
}

TEST_F(BulkBarTests, RemovingATagChangesOnlyTheRowsThatCarryIt) {
  AppModel& m = with({{"r1", tagged({"Late"})}, {"r2", tagged({"late"}, "sold into the dip")}, {"r3", tagged({"News"})},
                      {"r6", tagged({"Late"})}});
  const auto rows = std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6"};
  workspaceOf(m).selection = std::set<std::string>{"r1", "r2", "r3", "r4", "r5"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), rows);
  ASSERT_TRUE(bar.removeButton()->isEnabled());

  // The tags on the selection, the one on most rows first.
  QMenu* menu = bar.removeMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Late"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("News"));
  menu->actions()[0]->trigger();

  EXPECT_EQ((*undoOf(m).toast)->text, "Tag Late removed from 5 rows");  // every selected row counts
  EXPECT_FALSE(notesOf(m).notes->contains("r1"));  // nothing left: the entry goes
  EXPECT_EQ(notesOf(m).note("r2").note, "sold into the dip");
  EXPECT_TRUE(notesOf(m).note("r2").tags.empty());
  EXPECT_EQ(notesOf(m).note("r3").tags, std::vector<std::string>{"News"});
  EXPECT_EQ(notesOf(m).note("r6").tags, std::vector<std::string>{"Late"});  // not selected
  EXPECT_EQ(undo->undoCount(), 1U);

  // No tag on the selection: nothing to remove.
  workspaceOf(m).selection = std::set<std::string>{"r4", "r5"};
  EXPECT_FALSE(bar.removeButton()->isEnabled());
  EXPECT_TRUE(bar.removeMenu()->actions().isEmpty());
}

TEST_F(BulkBarTests, AFirstLookAllowsSelectingButNoTagging) {
  AppModel& m = with({{"t0", tagged({"Late"})}});
  workspaceOf(m).selection = std::set<std::string>{"t0", "t1"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), rowIDs(3));
  EXPECT_TRUE(bar.toolTip().isEmpty());
  publishedOf(m).review = std::make_shared<const Review>(firstLook(kNow - 86'400));

  EXPECT_FALSE(bar.addButton()->isEnabled());
  EXPECT_FALSE(bar.removeButton()->isEnabled());
  EXPECT_EQ(bar.toolTip(), QStringLiteral("You can tag trades once Vornacle finishes reading your full history."));
  bar.add("Late");
  bar.openPopover();
  EXPECT_FALSE(bar.addingTag());
  EXPECT_TRUE(notesOf(m).note("t1").isEmpty());

  bar.selectAllButton()->click();
  EXPECT_EQ(workspaceOf(m).selection->size(), 3U);
  bar.clearButton()->click();
  EXPECT_TRUE(workspaceOf(m).selection->empty());

  // The full history arrives: tagging comes back.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  EXPECT_TRUE(bar.addButton()->isEnabled());
  EXPECT_TRUE(bar.toolTip().isEmpty());
}

TEST_F(BulkBarTests, SelectAllNamesEveryRowAndClearForgetsTheRange) {
  AppModel& m = with({});
  const auto rows = rowIDs(12);
  workspaceOf(m).selection = std::set<std::string>(rows.begin(), rows.end() - 1);
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), rows);
  ASSERT_FALSE(bar.selectAllButton()->isHidden());
  EXPECT_EQ(bar.selectAllButton()->text(), QStringLiteral("Select All 12"));
  EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("11 trades selected"));

  bar.selectAllButton()->click();
  EXPECT_EQ(workspaceOf(m).selection->size(), 12U);
  EXPECT_EQ(*workspaceOf(m).anchor, std::optional<std::string>("t0"));
  EXPECT_EQ(*workspaceOf(m).lead, std::optional<std::string>("t11"));
  EXPECT_TRUE(bar.selectAllButton()->isHidden());  // every row is selected

  workspaceOf(m).go(Workspace::Page::positions());
  workspaceOf(m).selection = std::set<std::string>(rows.begin(), rows.end());
  EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("12 positions selected"));

  bar.clearButton()->click();
  EXPECT_TRUE(workspaceOf(m).selection->empty());
  EXPECT_EQ(*workspaceOf(m).anchor, std::nullopt);
  EXPECT_EQ(*workspaceOf(m).lead, std::nullopt);
}

// The list takes the bar away as soon as fewer than two rows are selected, which may happen
// inside the bar's own Clear.
TEST_F(BulkBarTests, ClearingSurvivesTheBarBeingTakenAway) {
  AppModel& m = with({});
  workspaceOf(m).selection = std::set<std::string>{"t0", "t1"};
  workspaceOf(m).anchor = std::optional<std::string>("t0");
  QPointer<BulkBar> bar;
  const auto takeAway = workspaceOf(m).selection.subscribe([&] {
    if (workspaceOf(m).selection->size() < 2) delete bar.data();
  });
  bar = new BulkBar(publishedOf(m), workspaceOf(m), notesOf(m), rowIDs(3));
  bar->clearButton()->click();
  EXPECT_TRUE(bar.isNull());
  EXPECT_TRUE(workspaceOf(m).selection->empty());
  EXPECT_EQ(*workspaceOf(m).anchor, std::nullopt);
}

TEST_F(BulkBarTests, ChipsOfferKeyedTagsOrTheStarters) {
  {
    AppModel& m = with({});
    workspaceOf(m).selection = std::set<std::string>{"a", "b"};
    BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), {"a", "b"});
    bar.openPopover();
    const auto chips = bar.chips();
    ASSERT_EQ(chips.size(), 4U);
    EXPECT_EQ(chips[1]->accessibleName(), QStringLiteral("FOMO"));
    for (const auto* chip : chips) {
      EXPECT_TRUE(chip->toolTip().isEmpty());
      EXPECT_EQ(chip->contextMenuPolicy(), Qt::NoContextMenu);
    }
    // A chip adds its own tag only, whatever the field holds, then empties the field.
    bar.field()->setText(QStringLiteral("half typed"));
    chips[3]->click();
    EXPECT_EQ(notesOf(m).note("a").tags, std::vector<std::string>{"Revenge"});
    EXPECT_EQ(notesOf(m).note("b").tags, std::vector<std::string>{"Revenge"});
    EXPECT_TRUE(bar.field()->text().isEmpty());
    EXPECT_FALSE(bar.addingTag());
    QApplication::processEvents();  // the chips of the closed popover go
  }
  model.reset();
  AppModel& m = with({{"x", tagged({"Chased", "Late"})}}, std::vector<std::string>{"", "Chased", "", "", "Late", "", "", "", ""});
  workspaceOf(m).selection = std::set<std::string>{"a", "b"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), {"a", "b"});
  bar.openPopover();
  const auto chips = bar.chips();
  ASSERT_EQ(chips.size(), 2U);
  EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("Chased"));
  EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("Key 2 tags the selected rows"));
  EXPECT_EQ(chips[1]->toolTip(), QStringLiteral("Key 5 tags the selected rows"));
  EXPECT_EQ(chips[1]->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(BulkBarTests, TheKeyMenuPutsATagOnANumberKey) {
  // Pure items: the tag's own key in the short form and on; another tag's key names it.
  const auto items = TagKeyMenu::items(keysWith({{1, "Revenge"}, {3, "late"}}), "LATE");
  ASSERT_EQ(items.size(), 9U);
  EXPECT_EQ(items[0], (TagKeyMenu::Item{1, "Key 1: Revenge", false}));
  EXPECT_EQ(items[1], (TagKeyMenu::Item{2, "Key 2", false}));
  EXPECT_EQ(items[2], (TagKeyMenu::Item{3, "Key 3", true}));
  EXPECT_EQ(TagKeyMenu::currentKey(keysWith({{4, "Late"}, {6, "LATE"}}), "late"), 4);
  EXPECT_EQ(TagKeyMenu::currentKey(keysWith({}), "late"), std::nullopt);

  TripNotes notes;
  std::vector<std::string> keys;
  for (int i = 0; i < 10; ++i) notes["t" + std::to_string(i)] = tagged({"tag" + std::to_string(i)});
  for (int i = 0; i < 9; ++i) keys.push_back("tag" + std::to_string(i));
  AppModel& m = with(notes, keys);
  ASSERT_EQ(TagKeyMenu::currentKey(notesOf(m).keyedTags(), "tag9"), std::nullopt);

  // A tag on key 3 and another on key 1: choosing 1 swaps them; choosing 3 again does nothing.
  TagKeyMenu menu(notesOf(m), "tag2");
  ASSERT_EQ(menu.actions().size(), 9);
  EXPECT_EQ(menu.title(), QStringLiteral("Key"));
  EXPECT_TRUE(menu.actions()[2]->isChecked());
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Key 1: tag0"));
  menu.actions()[0]->trigger();
  EXPECT_EQ(notesOf(m).keyedTags()[0], std::optional<std::string>("tag2"));
  EXPECT_EQ(notesOf(m).keyedTags()[2], std::optional<std::string>("tag0"));
  EXPECT_TRUE(menu.actions()[0]->isChecked());
  EXPECT_FALSE(menu.actions()[2]->isChecked());
  const auto before = notesOf(m).keyedTags();
  menu.actions()[0]->trigger();  // turning the item that is on off
  EXPECT_EQ(notesOf(m).keyedTags(), before);
  EXPECT_TRUE(menu.actions()[0]->isChecked());

  // A tag on no key: key 4 takes it, and the tag that held key 4 loses its key.
  TagKeyMenu loose(notesOf(m), "tag9");
  for (const QAction* action : loose.actions()) EXPECT_FALSE(action->isChecked());
  loose.choose(4);
  EXPECT_EQ(notesOf(m).keyedTags()[3], std::optional<std::string>("tag9"));
  EXPECT_EQ(TagKeyMenu::currentKey(notesOf(m).keyedTags(), "tag3"), std::nullopt);
}

// Tags are the trader's own text: shown as written in menus (an "&" is no mnemonic) and
// never read as markup.
TEST_F(BulkBarTests, AHostileTagIsShownAsWritten) {
  const std::string hostile = "R&D <b>x</b>";
  AppModel& m = with({{"a", tagged({hostile})}, {"b", tagged({hostile})}}, std::vector<std::string>{hostile, "", "", "", "", "", "", "", ""});
  workspaceOf(m).selection = std::set<std::string>{"a", "b"};
  BulkBar bar(publishedOf(m), workspaceOf(m), notesOf(m), {"a", "b"});
  ASSERT_EQ(bar.removeMenu()->actions().size(), 1);
  EXPECT_EQ(bar.removeMenu()->actions()[0]->text(), QStringLiteral("R&&D <b>x</b>"));
  TagKeyMenu menu(notesOf(m), "News");
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Key 1: R&&D <b>x</b>"));
  bar.openPopover();
  ASSERT_EQ(bar.chips().size(), 1U);
  EXPECT_EQ(bar.chips()[0]->accessibleName(), QString::fromStdString(hostile));
  bar.removeMenu()->actions()[0]->trigger();
  EXPECT_EQ((*undoOf(m).toast)->text, "Tag R&D <b>x</b> removed from 2 rows");
}

TEST_F(BulkBarTests, Shots) {
  AppModel& m = with({{"t0", tagged({"Late"})}, {"t1", tagged({"Chased", "Late"})}, {"t5", tagged({"News"})}});
  const auto rows = rowIDs(12);
  for (const bool dark : {false, true})
    for (const double zoom : {1.0, 1.3}) {
      Theme::shared().apply(dark ? Appearance::dark : Appearance::light);
      TextZoom::shared().setScale(zoom);
      const QString suffix = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(zoom);
      publishedOf(m).review = std::shared_ptr<const Review>();
      for (const int picked : {2, 12}) {
        workspaceOf(m).selection = std::set<std::string>(rows.begin(), rows.begin() + picked);
        QWidget host;
        host.setAutoFillBackground(true);
        auto* line = new QHBoxLayout(&host);
        auto* bar = new BulkBar(publishedOf(m), workspaceOf(m), notesOf(m), rows);
        line->addWidget(bar);
        const QImage image = shots::draw(host, QStringLiteral("bulkbar-%1").arg(picked) + suffix);
        // The capsule is 44 points high at every text size, on the surface colour.
        EXPECT_EQ(bar->height() - FloatingGlass::shadowMargins().top() - FloatingGlass::shadowMargins().bottom(),
                  static_cast<int>(zoomed(44)));
        EXPECT_GE(host.width(), bar->width());
        if (picked == 2) {
          bar->openPopover();
          ASSERT_TRUE(bar->addingTag());
          const QImage popover = shots::draw(*bar->popover(), QStringLiteral("bulkbar-popover") + suffix);
          EXPECT_GT(shots::count(popover, Theme::color(PaletteColor::well)), 200);  // the chips
          bar->popover()->hide();
        }
      }
      publishedOf(m).review = std::make_shared<const Review>(firstLook(kNow - 86'400));
      workspaceOf(m).selection = std::set<std::string>{"t0", "t1"};
      QWidget host;
      host.setAutoFillBackground(true);
      auto* line = new QHBoxLayout(&host);
      line->addWidget(new BulkBar(publishedOf(m), workspaceOf(m), notesOf(m), rows));
      EXPECT_FALSE(shots::draw(host, QStringLiteral("bulkbar-firstlook") + suffix).isNull());
    }
  publishedOf(m).review = std::shared_ptr<const Review>();
}

}  // namespace
}  // namespace qx::app
