// The main window's menus: their titles, keys and enabled states in each state of the model,
// the key texts, the menu listing of the render harness and the build's addresses.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "App/ModelHarness.h"
#include "Harness/SurfaceRender.h"
#include "Model/BuildInfo.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Shell/MainMenu.h"
#include "Shell/MainWindow.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace main_menu_tests {  // the file's own names, apart from its folder's in the unity build

using Lines = std::vector<std::string>;

/// The item of a title anywhere in the menu bar.
QAction* item(QMenuBar& bar, const QString& title) {
  // A plain lambda cannot call itself by name, hence the std::function. It captures by reference
  // and must not outlive this call. The search goes depth first, tests a menu's own title before
  // its items, and returns the first match, or null when there is none.
  std::function<QAction*(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) -> QAction* {
    for (QAction* action : actions) {
      // Qt writes a literal ampersand in a title as "&&", so it is folded to one before comparing.
      // A single "&" that marks an access key stays in the text and would keep the title from
      // matching.
      if (action->text().replace("&&", "&") == title) return action;
      if (action->menu())
        if (QAction* found = walk(action->menu()->actions())) return found;
    }
    return nullptr;
  };
  return walk(bar.actions());
}

class MainMenuTest : public ModelHarness {
 protected:
  void TearDown() override {
    // The text scale outlives the model and the window, so it is reset here for whichever test
    // runs next, even when this one stopped early.
    TextZoom::shared().setScale(1.0);
    ModelHarness::TearDown();
  }
  bool on(MainWindow& window, const char* title) {
    // A missing item fails the test here and then counts as off, so a mistyped title cannot pass
    // as a disabled item.
    QAction* action = item(*window.menuBar(), QString::fromUtf8(title));
    EXPECT_NE(action, nullptr) << title;
    return action && action->isEnabled();
  }
  bool shown(MainWindow& window, const char* title) {
    QAction* action = item(*window.menuBar(), QString::fromUtf8(title));
    // Unlike on(), this reports nothing when the item is missing: false means either hidden or not
    // there.
    return action && action->isVisible();
  }
};

TEST_F(MainMenuTest, BeforeAYearExistsItsTitleNamesTheYearOfTheModelsClockNotTheMachines) {
  // March 2024 on the model's clock, whatever the machine's says.
  clock.set(1'710'000'000);
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  MainWindow window(m);
  const QString title = QString::fromStdString(MainMenu::yearTitle(2024));
  QAction* year = item(*window.menuBar(), title);
  ASSERT_NE(year, nullptr) << "no item " << title.toStdString();
  // The item is there under its full title before any review, but stays off until there is a year
  // to show.
  EXPECT_FALSE(year->isEnabled());
}

TEST_F(MainMenuTest, BeforeTheFirstReviewTheMenusAreGolden) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  MainWindow window(m);
  // A menu's title stands at the margin and each level below it is indented by two blanks. A
  // shortcut follows in brackets, then "(off)" for a disabled item. "End Stop…" is absent because
  // no stop holds. A change to any title, key, order or starting state has to be made here as
  // well.
  EXPECT_EQ(MainMenu::lines(*window.menuBar()),
            (Lines{"File",
                   "  Add Wallet… [Ctrl+Shift+N]",
                   "  Import Trades from File…",
                   "  Write Your Own Rules… [Ctrl+Alt+R] (off)",
                   "  Read Again [Ctrl+R]",
                   "  " + MainMenu::yearTitle(2026) + " (off)",
                   "  Share Card… (off)",
                   "  Export Trades… (off)",
                   "  Stop for Today",
                   "  Quit Vornacle [Ctrl+Q]",
                   "Edit",
                   "  Undo [Ctrl+Z]",
                   "  Redo [Ctrl+Shift+Z]",
                   "  Find… (off)",
                   "  Find Next [Ctrl+G] (off)",
                   "  Find Previous [Ctrl+Shift+G] (off)",
                   "  Settings… [Ctrl+,]",
                   "View",
                   "  Overview [Ctrl+1] (off)",
                   "  Trades [Ctrl+2] (off)",
                   "  Open Positions [Ctrl+3] (off)",
                   "  Rules [Ctrl+4] (off)",
                   "  Habits [Ctrl+5] (off)",
                   "  Back [Ctrl+[] (off)",
                   "  Forward [Ctrl+]] (off)",
                   "  Find a Command [Ctrl+K] (off)",
                   "  Second Opinion (off)",
                   "  Find Token [Ctrl+F] (off)",
                   "  Appearance",
                   "    System",
                   "    Light",
                   "    Dark",
                   "  Make Text Larger [Ctrl++]",
                   "  Make Text Smaller [Ctrl+-]",
                   "  Make Text Usual [Ctrl+0] (off)",
                   "  Count native coins (ETH, SOL, …) as positions",
                   "  Hide Sidebar (off)",
                   "  Show Inspector (off)",
                   "Window",
                   "  Today's Standing (off)",
                   "Help",
                   "  Keyboard Shortcuts",
                   "  Report a Problem…",
                   "  About Vornacle"}));
}

TEST_F(MainMenuTest, ItemsFollowTheReviewTheReadTheEditorTheSampleAndTheStop) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  MainWindow window(m);
  // The review and the rule book are put straight into the published state, without a read. The
  // window already exists, so this also tests that its items follow later changes.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>();
  for (const char* title : {"Overview", "Trades", "Open Positions", "Rules", "Habits", "Find a Command",
                            "Second Opinion", "Write Your Own Rules…", "Export Trades…", "Read Again"})
    EXPECT_TRUE(on(window, title)) << title;
  EXPECT_FALSE(on(window, "Share Card…")) << "no rule on or adopted";

  // A read under way.
  reviewOf(m).progress = std::string("Reading your wallets…");
  EXPECT_FALSE(on(window, "Read Again"));
  reviewOf(m).progress = std::nullopt;
  EXPECT_TRUE(on(window, "Read Again"));

  // The own rules editor open: no history moves.
  workspaceOf(m).go(Workspace::Page::trades());
  QCoreApplication::processEvents();  // the window updates its commands once the move is done
  // There must be a page to go back to. Otherwise Back would be off for that reason, and the check
  // with the editor open would show nothing.
  ASSERT_FALSE(workspaceOf(m).back().empty());
  EXPECT_TRUE(on(window, "Back"));
  ownRulesOf(m).editingRules = true;
  EXPECT_FALSE(on(window, "Back"));
  EXPECT_FALSE(on(window, "Find Token"));
  ownRulesOf(m).editingRules = false;

  // A stop that holds: "End Stop…" stands in for "Stop for Today".
  EXPECT_TRUE(shown(window, "Stop for Today"));
  EXPECT_FALSE(shown(window, "End Stop…"));
  // The stop began 60 seconds before the model's clock and ends 3600 after it, so it holds now.
  // Both times are taken from that clock and not from the machine's.
  dayOf(m).manualStop = ManualStop{*publishedOf(m).clock - 60, *publishedOf(m).clock + 3600};
  EXPECT_TRUE(shown(window, "End Stop…"));
  // The two items swap places: exactly one of them is visible at a time, depending on whether a
  // stop holds.
  EXPECT_FALSE(shown(window, "Stop for Today"));
  dayOf(m).manualStop = std::nullopt;

  // The sample trader: no stop and no export.
  publishedOf(m).wallets = Sample::wallets();
  EXPECT_FALSE(on(window, "Stop for Today"));
  // Export Trades is also off when there is no review, so the check says something about the
  // sample trader only while a review is still there.
  if (*publishedOf(m).review) {
    EXPECT_FALSE(on(window, "Export Trades…"));
  }
}

TEST_F(MainMenuTest, TextSizeItemsStopAtTheEndsAndTheToggleShowsTheSetting) {
  AppModel& m = build();
  MainWindow window(m);
  // 1.5 and 0.85 are the two ends of the scale. At each end the item that would go further is off,
  // while the way back stays open.
  TextZoom::shared().setScale(1.5);
  EXPECT_FALSE(on(window, "Make Text Larger"));
  EXPECT_TRUE(on(window, "Make Text Usual"));
  TextZoom::shared().setScale(0.85);
  EXPECT_FALSE(on(window, "Make Text Smaller"));
  EXPECT_TRUE(on(window, "Make Text Larger"));
  item(*window.menuBar(), "Make Text Usual")->trigger();
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);
  // Make Text Usual is off at 1.0 because it would change nothing. One step up from there is 1.15.
  EXPECT_FALSE(on(window, "Make Text Usual"));
  item(*window.menuBar(), "Make Text Larger")->trigger();
  EXPECT_EQ(TextZoom::shared().scale(), 1.15);

  QAction* native = item(*window.menuBar(), "Count native coins (ETH, SOL, …) as positions");
  // The starting value is read and not assumed, so the test holds whichever way the setting
  // begins. The tick must follow the setting both before and after the click.
  const bool was = *settingsOf(m).nativeIsPosition;
  EXPECT_EQ(native->isChecked(), was);
  native->trigger();
  EXPECT_EQ(*settingsOf(m).nativeIsPosition, !was);
  EXPECT_EQ(native->isChecked(), !was);

  // The appearance picker stores the choice and checks it.
  item(*window.menuBar(), "Dark")->trigger();
  // The choice is kept as the text "dark" under the key "appearance". The menu's tick is checked
  // separately, since storing the value alone would not move it.
  EXPECT_EQ(groundOf(m).setup().defaults->text("appearance"), "dark");
  EXPECT_TRUE(item(*window.menuBar(), "Dark")->isChecked());
  item(*window.menuBar(), "System")->trigger();
}

TEST_F(MainMenuTest, MenuItemsDoWhatTheySay) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  MainWindow window(m);
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>();
  item(*window.menuBar(), "Find a Command")->trigger();
  EXPECT_TRUE(*workspaceOf(m).commanding);
  // Reset by hand, since no command bar is being used here to close itself. The steps below then
  // start without it.
  workspaceOf(m).commanding = false;
  item(*window.menuBar(), "Second Opinion")->trigger();
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::opinion());
  item(*window.menuBar(), "Habits")->trigger();
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::chart(BandTab::of(BandTab::Case::habits)));
  item(*window.menuBar(), "Add Wallet…")->trigger();
  EXPECT_TRUE(*walletsOf(m).addingWallet);
  walletsOf(m).addingWallet = false;
  item(*window.menuBar(), "Stop for Today")->trigger();
  EXPECT_TRUE(dayOf(m).stopHolds());
  // The sidebar folded away for the opinion pane in this narrow window; the item says so.
  const bool was = window.sidebarShown();
  QAction* sidebar = item(*window.menuBar(), was ? "Hide Sidebar" : "Show Sidebar");
  ASSERT_NE(sidebar, nullptr);
  sidebar->trigger();
  EXPECT_EQ(window.sidebarShown(), !was);
  // The same action changes its text in place. The pointer is used again because a search for the
  // old title would now find nothing.
  EXPECT_EQ(sidebar->text(), was ? "Show Sidebar" : "Hide Sidebar");
}

TEST(MainMenuKeys, ModifiersReadInOneOrderWhateverTheOrderTheyWereGiven) {
  QAction action;
  // An action without a shortcut gives an empty text, so the listing can leave out the brackets.
  EXPECT_EQ(MainMenu::keyText(action), "");
  // Modifiers joined with | are bits and keep no order, so the order in the text comes from
  // keyText(): Ctrl first, then Alt or Shift, then the key. Alt | Ctrl | R reads "Ctrl+Alt+R".
  action.setShortcut(QKeySequence(Qt::AltModifier | Qt::ControlModifier | Qt::Key_R));
  EXPECT_EQ(MainMenu::keyText(action), "Ctrl+Alt+R");
  action.setShortcut(QKeySequence(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_E));
  EXPECT_EQ(MainMenu::keyText(action), "Ctrl+Shift+E");
  action.setShortcut(QKeySequence(Qt::Key_G));
  EXPECT_EQ(MainMenu::keyText(action), "G");
}

TEST(MenuListingText, SectionsHeadingsAndNoFinalLineFeed) {
  MenuListing listing;
  listing.mainMenu = {"File", "  Add Wallet… [Ctrl+Shift+N]"};
  // Lines are joined by line feeds, so two lines have one between them and none at the end.
  EXPECT_EQ(listing.text(), "File\n  Add Wallet… [Ctrl+Shift+N]");
  listing.commands = std::vector<std::pair<std::string, std::string>>{{"Page", "Overview"}};
  // A later section starts with an empty line and its heading, and its entries are indented by two
  // blanks. Each pair is written with a dot between its two parts.
  EXPECT_EQ(listing.text(), "File\n  Add Wallet… [Ctrl+Shift+N]\n\nCommand bar\n  Page · Overview");
  MenuListing dockOnly;
  dockOnly.dock = std::vector<std::pair<std::string, bool>>{{"Read Again", true}, {"End Stop…", false}};
  // The empty line belongs to the section and not to the menu before it, so a listing with only a
  // dock menu begins with a line feed. The false in a pair is written as "(off)".
  EXPECT_EQ(dockOnly.text(), "\nDock menu\n  Read Again\n  End Stop… (off)");
  EXPECT_EQ(MenuListing{}.text(), "");
}

TEST_F(MainMenuTest, TheListingWritesTheRunningMenusAndTheCommandBar) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  MainWindow window(m);
  const auto folder = folders_.path() / "shots";
  std::filesystem::create_directories(folder);
  listMenus(m, folder);
  // Opened as binary so that the line feeds are compared exactly as they were written.
  std::ifstream in(folder / "menus.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("File\n  Add Wallet… [Ctrl+Shift+N]\n")) << text;
  EXPECT_EQ(text.find("Command bar"), std::string::npos) << "no review: no command bar";
  EXPECT_NE(text.back(), '\n');
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>();
  // The second listing goes to the same file and replaces the first. It is read through a new
  // stream because the first one has already reached its end.
  listMenus(m, folder);
  std::ifstream again(folder / "menus.txt", std::ios::binary);
  const std::string full((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // The two line feeds in front prove that an empty line parts the command bar from the menus
  // above it.
  EXPECT_NE(full.find("\n\nCommand bar\n  Page · Overview\n"), std::string::npos);
}

// ---- The build's addresses --------------------------------------------------------------------

TEST_F(MainMenuTest, BuildValuesAreTextThatIsThereAndNotEmpty) {
  const auto file = folders_.path() / "Info.json";
  const auto with = [&](const std::string& text) {
    // The file is emptied on each call, so no text is left over from the case before. The stream
    // is a temporary that closes at the end of this statement, which puts the text on disk before
    // value() reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return BuildInfo::value("QuarvenixWebsiteURL", file);
  };
  EXPECT_EQ(with(R"({"QuarvenixWebsiteURL": "https://vornacle.test/"})"), "https://vornacle.test/");
  EXPECT_FALSE(with(R"({"QuarvenixWebsiteURL": ""})").has_value());
  // A number is not turned into text. A list at the top level, broken JSON, a missing file and no
  // path at all likewise give no value instead of an error.
  EXPECT_FALSE(with(R"({"QuarvenixWebsiteURL": 3})").has_value());
  EXPECT_FALSE(with(R"({"Other": "x"})").has_value());
  EXPECT_FALSE(with(R"(["QuarvenixWebsiteURL"])").has_value());
  EXPECT_FALSE(with("not json").has_value());
  EXPECT_FALSE(BuildInfo::value("QuarvenixWebsiteURL", folders_.path() / "missing.json").has_value());
  EXPECT_FALSE(BuildInfo::value("QuarvenixWebsiteURL", std::nullopt).has_value());
}

TEST(BuildInfoWebsite, PathsAreAppendedAfterTheBasesOwnPath) {
  // An empty path returns the base as it is, without adding a slash.
  EXPECT_EQ(BuildInfo::website("", std::string("https://vornacle.test")), "https://vornacle.test");
  EXPECT_EQ(BuildInfo::website("legal/privacy/", std::string("https://vornacle.test/")),
            "https://vornacle.test/legal/privacy/");
  // The base's own path is kept: "/base" and "legal/privacy/" give "/base/legal/privacy/". Usual
  // relative URL resolution would replace "base" because it has no slash after it. With a slash
  // already there, as in the case above, none is doubled.
  EXPECT_EQ(BuildInfo::website("legal/privacy/", std::string("https://vornacle.test/base")),
            "https://vornacle.test/base/legal/privacy/");
  EXPECT_FALSE(BuildInfo::website("", std::nullopt).has_value());
  EXPECT_FALSE(BuildInfo::website("", std::string("not a url")).has_value());
  // This is a well-formed URL, but a file is no website, so the scheme is checked as well as the
  // form.
  EXPECT_FALSE(BuildInfo::website("", std::string("file:///etc/passwd")).has_value());
}

}  // namespace main_menu_tests
}  // namespace
}  // namespace qx::app
