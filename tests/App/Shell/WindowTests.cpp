// The application object, the main window and its root view, and the main window content:
// the page, the inspector column and its settling, the panes, the list page's bulk bar.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QLocalServer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Foundation/L10n.h"
#include "Harness/SurfaceRender.h"
#include "Harness/WorkspaceSnapshot.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/BandReads.h"
#include "Model/Day/DayModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/ReadHelp.h"
#include "Shell/MainWindow.h"
#include "Shell/ModelPages.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Shell/SingleInstance.h"
#include "Theme/StateDot.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/ListFrame.h"
#include "Trades/TradesView.h"
#include "Trades/TripSupport.h"
#include "Workspace/BulkBar.h"
#include "Workspace/Sidebar.h"
#include "Workspace/Toolbar.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {
namespace {

using Pane = Workspace::Pane;
using Page = Workspace::Page;

// ---- The inspector column's settling --------------------------------------------------------------

TEST(InspectorColumnTests, TheColumnSettlesOnceThenWaitsOutItsTime) {
  InspectorColumn column;
  EXPECT_FALSE(column.shown().has_value());
  EXPECT_FALSE(column.want(true, 10).has_value());  // the first settling is immediate
  EXPECT_EQ(column.shown(), std::optional(true));

  // It moved on its own long enough ago: at once, and it starts its settle time.
  EXPECT_FALSE(column.want(false, 10.1).has_value());
  EXPECT_EQ(column.shown(), std::optional(false));
  // A pane opened 0.1 s later waits out the rest of the 0.4 s.
  const auto wait = column.want(true, 10.2);
  ASSERT_TRUE(wait.has_value());
  EXPECT_NEAR(*wait, 0.3, 1e-9);
  EXPECT_EQ(column.shown(), std::optional(false));
  // Closed again before the wait ended: the caller drops the wait, nothing is left to do.
  EXPECT_FALSE(column.want(false, 10.3).has_value());
  EXPECT_EQ(column.shown(), std::optional(false));
  // A lasting change is applied when the wait is over.
  ASSERT_TRUE(column.want(true, 10.35).has_value());
  column.settle(true, 10.5);
  EXPECT_EQ(column.shown(), std::optional(true));
  // The trader closes the column at once, whatever the settle time.
  column.closedByUser();
  EXPECT_EQ(column.shown(), std::optional(false));
}

// ---- The window over a model ----------------------------------------------------------------------

class WindowHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    Theme::shared().apply(Appearance::light);
  }
  void TearDown() override {
    window.reset();
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }

  /// A model with a review of closed and open trips and an empty rule book.
  AppModel& reviewed() {
    AppModel& m = model ? *model : build();
    Review review = complete();
    for (int i = 0; i < 4; ++i) {
      review.trips.push_back(testing_trips::trip("T" + std::to_string(i), kNow - 86'400 * (5 - i),
                                                 kNow - 86'400 * (5 - i) + 600, i % 2 ? 10.0 : -10.0));
    }
    review.trips.push_back(openTrip(kOther));
    SkippedTx skipped;
    review.skipped = {skipped, skipped, skipped};
    publishedOf(m).wallets.initialise({wallet(kAddress)});
    publishedOf(m).review = std::make_shared<const Review>(review);
    // A shown window reads the wallets again: the read gives the same review back.
    for (int i = 0; i < 4; ++i) reviewer->then(review);
    return m;
  }
  std::vector<std::string> closedIDs(const AppModel& m) const {
    std::vector<std::string> ids;
    for (const auto& trip : (*publishedOf(m).book)->closed) ids.push_back(trip.id());
    return ids;
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowHarness, TheRootShowsWhatTheModelHolds) {
  AppModel& m = build();
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::welcome);
  EXPECT_EQ(RootView::title(m), "Vornacle");
  publishedOf(m).wallets.initialise({wallet(kAddress)});
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::reading);
  reviewOf(m).error = std::string("The explorer did not answer.");
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::error);
  // A review without its book is not enough for the workspace.
  Review review = complete();
  publishedOf(m).review.initialise(std::make_shared<const Review>(review));
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::error);
  publishedOf(m).book.initialise(std::make_shared<const RuleBook>());
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::workspace);
  EXPECT_EQ(RootView::title(m), "Overview");

  // The back button's help names the page it goes back to and its key.
  EXPECT_EQ(ToolbarStrip::backHelp(workspaceOf(m)), "");
  workspaceOf(m).go(Page::trades());
  EXPECT_EQ(ToolbarStrip::backHelp(workspaceOf(m)), "Back to Overview (Ctrl+[)");
  workspaceOf(m).goBack();
  EXPECT_EQ(ToolbarStrip::forwardHelp(workspaceOf(m)), "Forward to Trades (Ctrl+])");
}

TEST_F(WindowHarness, TheReadFailureShowsItsHelpAndTheOneStepBesideReadAgain) {
  AppModel& m = build();
  publishedOf(m).wallets.initialise({wallet(kAddress)});
  reviewOf(m).error = std::string("The explorer refused the key.");
  using C = SourceError::Cause;
  struct Row {
    std::optional<C> cause;
    bool sentence;
    bool stepButton;
  };
  for (const Row row : {Row{C::keyRefused, true, true}, Row{C::rateLimited, true, false}, Row{std::nullopt, false, false}}) {
    reviewOf(m).errorCause = row.cause;
    RootView root(m);
    ASSERT_EQ(root.content(), RootView::Content::error);
    const auto* help = root.findChild<QLabel*>(QStringLiteral("readHelp"));
    EXPECT_EQ(help != nullptr, row.sentence);
    if (help) { EXPECT_EQ(help->text().toStdString(), ReadHelp::of(row.cause)->sentence); }
    EXPECT_EQ(root.findChild<ReadHelpButton*>() != nullptr, row.stepButton);
  }
}

TEST_F(WindowHarness, TheReadFailuresButtonsStandApartFromItsTexts) {
  AppModel& m = build();
  publishedOf(m).wallets.initialise({wallet(kAddress)});
  reviewOf(m).error = std::string("A server with the specified hostname could not be found.");
  for (const auto cause : {std::optional(SourceError::Cause::offline), std::optional<SourceError::Cause>()}) {
    reviewOf(m).errorCause = cause;
    RootView root(m);
    // Drawn, not shown: a shown root view starts a read and leaves the failure.
    root.resize(960, 640);
    root.grab();
    // The lowest text of the page, and the row of buttons under it.
    int textBottom = 0;
    const QWidget* again = nullptr;
    for (const auto* label : root.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&root) && !label->text().isEmpty())
        textBottom = std::max(textBottom, label->mapTo(&root, QPoint(0, label->height())).y());
    }
    for (const auto* button : root.findChildren<AppButton*>()) {
      if (button->text() == QStringLiteral("Read Again")) again = button;
    }
    ASSERT_NE(again, nullptr);
    EXPECT_GE(again->mapTo(&root, QPoint(0, 0)).y() - textBottom, 16) << (cause ? "with help" : "without help");
  }
}

TEST_F(WindowHarness, TheHelpsButtonGrowsWithTheTextSizeAsReadAgainDoes) {
  AppModel& m = build();
  const auto help = *ReadHelp::of(SourceError::Cause::keyRefused);
  const auto widths = [&] {
    ReadHelpButton step(publishedOf(m), reviewOf(m), problemsOf(m), help, "HTTP 401");
    AppButton again(QStringLiteral("Read Again"), ButtonKind::edged);
    return std::pair(step.sizeHint().width(), again.sizeHint().width());
  };
  const auto [step, again] = widths();
  ASSERT_TRUE(TextZoom::shared().setScale(1.5));
  const auto [stepLarge, againLarge] = widths();
  TextZoom::shared().usual();
  EXPECT_GT(againLarge, again * 1.3);
  EXPECT_GT(stepLarge, step * 1.3);
}

TEST_F(WindowHarness, TheMainWindowDrawsEachStateAndHandsOverItsUndoHistory) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
    Theme::shared().apply(appearance);
    const QString suffix = appearance == Appearance::light ? "light" : "dark";
    model.reset();
    AppModel& m = build();
    window = std::make_unique<MainWindow>(m);
    EXPECT_EQ(undoOf(m).undoManager.lock(), window->undoManager());
    EXPECT_EQ(window->minimumWidth(), 960);
    window->resize(1280, 860);
    EXPECT_EQ(window->root()->content(), RootView::Content::welcome);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vornacle"));
    QImage image = shots::draw(*window, "window-welcome-" + suffix);
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::ground)), 1000);

    reviewed();
    EXPECT_EQ(window->root()->content(), RootView::Content::workspace);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Overview"));
    EXPECT_FALSE(window->backAction()->isEnabled());
    workspaceOf(m).go(Page::trades());
    QApplication::processEvents();
    EXPECT_TRUE(window->backAction()->isEnabled());
    EXPECT_EQ(window->backAction()->toolTip().toStdString(), "Back to Overview (Ctrl+[)");
    window->resize(1280, 860);
    shots::draw(*window, "window-trades-" + suffix);
    workspaceOf(m).pane = Pane::skipped();
    QApplication::processEvents();
    shots::draw(*window, "window-skipped-" + suffix);

    // The window closes: the model keeps nothing of its history.
    window.reset();
    EXPECT_TRUE(undoOf(m).undoManager.expired());
  }
}

TEST_F(WindowHarness, AnOpenPositionPaneTurnsDarkWithTheWindow) {
  AppModel& m = reviewed();
  window = std::make_unique<MainWindow>(m);
  window->resize(1400, 900);
  window->show();
  workspaceOf(m).go(Page::positions());
  workspaceOf(m).pane = Pane::position(openTrip(kOther).id());
  QApplication::processEvents();
  auto* pane = window->findChild<WorkspacePane*>();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->showing(), "position");
  const QRgb lightSurface = Theme::color(PaletteColor::surface).rgb();

  Theme::shared().apply(Appearance::dark);
  QApplication::processEvents();
  // Every widget that fills its own ground fills it with a colour of the dark palette.
  std::set<QRgb> dark;
  for (int colour = 0; colour < kPaletteColorCount; ++colour)
    dark.insert(Theme::color(static_cast<PaletteColor>(colour)).rgb());
  for (const QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->autoFillBackground() || !widget->isVisible()) continue;
    EXPECT_TRUE(dark.count(widget->palette().color(QPalette::Window).rgb()))
        << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " keeps "
        << widget->palette().color(QPalette::Window).name().toStdString();
  }
  // The window may build its pane anew for the new appearance: the one shown now is drawn.
  pane = window->findChild<WorkspacePane*>();
  ASSERT_NE(pane, nullptr);
  const QImage shown = pane->grab().toImage();
  EXPECT_LT(shots::count(shown, QColor::fromRgb(lightSurface)), shown.width() * shown.height() / 50)
      << "the pane stays white";
}

TEST_F(WindowHarness, APaneFoldsTheSidebarInANarrowWindowOnly) {
  AppModel& m = reviewed();
  window = std::make_unique<MainWindow>(m);
  window->resize(1100, 800);
  window->show();
  QApplication::processEvents();
  RootView& root = *window->root();
  ASSERT_TRUE(root.sidebarShown());
  workspaceOf(m).go(Page::trades());
  workspaceOf(m).open(closedIDs(m)[0]);
  EXPECT_FALSE(root.sidebarShown());
  workspaceOf(m).pane = Pane::rule("r");  // a rule pane brings it back
  EXPECT_TRUE(root.sidebarShown());
  workspaceOf(m).pane = Pane::skipped();
  EXPECT_FALSE(root.sidebarShown());
  workspaceOf(m).pane = std::nullopt;
  EXPECT_TRUE(root.sidebarShown());

  // A sidebar the trader hid stays hidden after the pane closes.
  root.setSidebarShown(false);
  workspaceOf(m).pane = Pane::skipped();
  workspaceOf(m).pane = std::nullopt;
  EXPECT_FALSE(root.sidebarShown());

  // Wide enough: the sidebar stays.
  root.setSidebarShown(true);
  window->resize(1400, 800);
  QApplication::processEvents();
  workspaceOf(m).pane = Pane::skipped();
  EXPECT_TRUE(root.sidebarShown());
}

TEST_F(WindowHarness, PanesShowTheirViewOrNothingAndCloseClearsTheSelection) {
  AppModel& m = reviewed();
  double now = 100;
  WorkspaceView view(publishedOf(m), workspaceOf(m), std::make_shared<ModelPages>(m), *publishedOf(m).review,
                     *publishedOf(m).book, true, nullptr, [&now] { return now; });
  EXPECT_FALSE(view.columnShown());
  workspaceOf(m).go(Page::trades());
  const auto ids = closedIDs(m);
  workspaceOf(m).open(ids[1]);
  EXPECT_TRUE(view.columnShown());
  EXPECT_EQ(view.pane()->showing(), "trade");

  // A trade the book does not hold shows an empty column, still open.
  workspaceOf(m).pane = Pane::trade("gone");
  EXPECT_TRUE(view.columnShown());
  EXPECT_EQ(view.pane()->showing(), "");
  workspaceOf(m).pane = Pane::skipped();
  EXPECT_EQ(view.pane()->showing(), "skipped");

  // The close of a pane clears the pane and the selection; the trader closing the column
  // keeps the selection.
  workspaceOf(m).selection = std::set<std::string>{ids[0], ids[1]};
  WorkspacePane::close(workspaceOf(m));
  EXPECT_FALSE(workspaceOf(m).pane->has_value());
  EXPECT_TRUE(workspaceOf(m).selection->empty());

  now += 1;
  workspaceOf(m).open(ids[2]);
  now += 1;
  view.closeColumn();
  EXPECT_FALSE(view.columnShown());
  EXPECT_FALSE(workspaceOf(m).pane->has_value());
  EXPECT_EQ(*workspaceOf(m).selection, std::set<std::string>{ids[2]});

  // Without an embedded pane the column never opens.
  WorkspaceView alone(publishedOf(m), workspaceOf(m), std::make_shared<ModelPages>(m), *publishedOf(m).review,
                      *publishedOf(m).book, false, nullptr, [&now] { return now; });
  workspaceOf(m).open(ids[0]);
  EXPECT_FALSE(alone.columnShown());
}

/// A wallet's review of sixty closed trades an hour apart, published on the model: more than a
/// page of the trades list holds.
void publishSixtyTrades(AppModel& m) {
  Review review = complete();
  for (int i = 0; i < 60; ++i) {
    review.trips.push_back(testing_trips::trip("T" + std::to_string(i), kNow - 3600.0 * (200 - i),
                                               kNow - 3600.0 * (200 - i) + 600, i % 2 ? 10.0 : -10.0));
  }
  publishedOf(m).wallets.initialise({wallet(kAddress)});
  publishedOf(m).review = std::make_shared<const Review>(review);
}

TEST_F(WindowHarness, ATradeOpenedFromElsewhereIsScrolledToAndHighlightedInTheList) {
  AppModel& m = build();
  publishSixtyTrades(m);
  const auto ids = closedIDs(m);
  WorkspaceView view(publishedOf(m), workspaceOf(m), std::make_shared<ModelPages>(m), *publishedOf(m).review,
                     *publishedOf(m).book, true);
  view.resize(1100, 560);
  view.show();
  QApplication::processEvents();

  // The list in view, and whether a trip's row lies whole inside it, drawn as selected.
  const auto listed = [&view]() -> TradesView* {
    for (auto* trades : view.findChildren<TradesView*>())
      if (trades->isVisible()) return trades;
    return nullptr;
  };
  const auto rowShown = [&](const std::string& id) {
    TradesView* trades = listed();
    if (!trades) return false;
    const auto& shown = trades->shown();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const RoundTrip& t) { return t.id() == id; });
    if (found == shown.end() || !trades->selected(*found)) return false;
    const int row = trades->items().rowOf(static_cast<std::size_t>(found - shown.begin()));
    const QRect rect = trades->list()->visualRect(trades->items().index(row));
    return row >= 0 && trades->list()->viewport()->rect().contains(rect);
  };
  struct Way {
    const char* name;
    std::function<void(const std::string&)> open;
  };
  const Way ways[] = {
      // A link or a card: to the trades page, then the row's pane.
      {"a link",
       [&m](const std::string& id) {
         workspaceOf(m).go(Page::trades());
         workspaceOf(m).open(id);
       }},
      // A focus that names the trade to open.
      {"a focus",
       [&m, &ids](const std::string& id) {
         TradeFocus focus;
         focus.title = "Focus";
         focus.trips = std::set<std::string>(ids.begin(), ids.end());
         focus.selected = id;
         workspaceOf(m).apply(focus);
       }},
  };
  // The first and last trades (one of them at the foot of the list) and one in the middle.
  for (const std::string& id : {ids.front(), ids[ids.size() / 2], ids.back()}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + " " + id);
      workspaceOf(m).reset(std::nullopt, {});
      workspaceOf(m).go(Page::overview());
      QApplication::processEvents();
      way.open(id);
      EXPECT_TRUE(QTest::qWaitFor([&] { return rowShown(id); }, 5000)) << [&] {
        TradesView* trades = listed();
        if (!trades) return std::string("no list shown");
        const auto& shown = trades->shown();
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const RoundTrip& t) { return t.id() == id; });
        if (found == shown.end()) return std::string("not listed");
        const int row = trades->items().rowOf(static_cast<std::size_t>(found - shown.begin()));
        const QRect rect = trades->list()->visualRect(trades->items().index(row));
        const QRect port = trades->list()->viewport()->rect();
        return "selected " + std::to_string(trades->selected(*found)) + ", row " + std::to_string(row) + " at " +
               std::to_string(rect.y()) + "+" + std::to_string(rect.height()) + " in " + std::to_string(port.height()) +
               ", scrolled " + std::to_string(trades->list()->verticalScrollBar()->value());
      }();
    }
  }
}

TEST_F(WindowHarness, ATradeOpenedBeforeThePageIsDrawnStandsInViewInItsPicture) {
  // The render harness lays a window out and draws it at once, running no queued work: the
  // list must bring the row into view while it is laid out, not on a later turn of the loop.
  AppModel& m = build();
  publishSixtyTrades(m);
  const auto ids = closedIDs(m);
  ASSERT_GE(ids.size(), 60u);
  // The newest trades stand first: the oldest is at the foot, far below a 560-point page.
  for (const std::string& id : {ids.front(), ids.back()}) {
    SCOPED_TRACE(id);
    workspaceOf(m).reset(std::nullopt, {});
    workspaceOf(m).go(Page::trades());
    workspaceOf(m).open(id);
    // The window as the harness draws it: the sidebar, the page and the trade's pane beside it.
    WorkspaceSnapshot view(m, *publishedOf(m).review, *publishedOf(m).book, true);
    ASSERT_TRUE(SurfaceRender::png(view, QSizeF(1440, 560), Appearance::light, false, false, nullptr).has_value());
    TradesView* trades = view.findChild<TradesView*>();
    ASSERT_NE(trades, nullptr);
    const auto& shown = trades->shown();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const RoundTrip& t) { return t.id() == id; });
    ASSERT_NE(found, shown.end());
    const int row = trades->items().rowOf(static_cast<std::size_t>(found - shown.begin()));
    const QRect rect = trades->list()->visualRect(trades->items().index(row));
    EXPECT_TRUE(trades->list()->viewport()->rect().contains(rect))
        << "row at " << rect.y() << "+" << rect.height() << " in " << trades->list()->viewport()->height();
    // The column headers stand over the list in the same picture, though the pane beside it
    // made the list rebuild them narrower while it was on screen.
    // (Token, Result and the replay's column at least; a sort button paints its own title.)
    int headers = 0;
    for (auto* button : trades->findChildren<SortButton*>()) headers += button->isVisibleTo(trades) ? 1 : 0;
    EXPECT_GE(headers, 3) << "column headers shown";
  }
}

TEST_F(WindowHarness, TheSidebarTipCountsTheChartsOfNowAndGoesOnceAChartIsOpened) {
  AppModel& m = reviewed();
  window = std::make_unique<MainWindow>(m);
  window->resize(1280, 860);
  window->show();
  QApplication::processEvents();
  // The tip of the sidebar the window shows now (a sidebar built over an earlier review may
  // still wait for its deletion).
  const auto tip = [&]() -> QLabel* {
    for (auto* sidebar : window->findChildren<Sidebar*>()) {
      if (!sidebar->isVisible()) continue;
      for (auto* label : sidebar->findChildren<QLabel*>())
        if (label->text().startsWith("Each chart has a place")) return label;
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip() != nullptr; }, 5000)) << [&] {
    std::string out = "content " + std::to_string(static_cast<int>(window->root()->content()));
    for (auto* sidebar : window->findChildren<Sidebar*>())
      out += std::string(" sidebar ") + (sidebar->isVisible() ? "shown" : "hidden") +
             (sidebar->tipShown() ? " tip" : " no tip");
    return out;
  }();
  EXPECT_TRUE(tip()->isVisible());
  const auto counted = [&] {
    return L10n("Each chart has a place") + "\n" +
           L10n("Habits, Days and %lld more.",
                {Sidebar::moreCharts(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m),
                                     **publishedOf(m).review, **publishedOf(m).book)});
  };
  EXPECT_EQ(tip()->text().toStdString(), counted());

  // The days chart, opened from its sidebar row as the trader does.
  SidebarRow* days = nullptr;
  for (auto* row : window->findChildren<SidebarRow*>())
    if (row->accessibleName() == QString::fromStdString(BandTab::of(BandTab::Case::days).title())) days = row;
  ASSERT_NE(days, nullptr);
  QTest::mouseClick(days->button(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(*workspaceOf(m).page, Page::chart(BandTab::of(BandTab::Case::days)));
  EXPECT_TRUE(tip() == nullptr || !tip()->isVisible());
  workspaceOf(m).go(Page::overview());
  QApplication::processEvents();
  EXPECT_TRUE(tip() == nullptr || !tip()->isVisible());

  // The next window shows no tip either.
  window.reset();
  window = std::make_unique<MainWindow>(m);
  window->show();
  QApplication::processEvents();
  EXPECT_TRUE(tip() == nullptr || !tip()->isVisible());
}

TEST_F(WindowHarness, TheSidebarTipGoesWhateverDoorOpensAChart) {
  AppModel& m = reviewed();
  const auto tipShownAnywhere = [&] {
    for (auto* sidebar : window->findChildren<Sidebar*>())
      for (auto* label : sidebar->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith("Each chart has a place")) return true;
    return false;
  };
  // A window opened straight on a chart page keeps the tip (the page did not change under it);
  // the next chart the trader opens retires it, here and in every later window.
  workspaceOf(m).go(Page::chart(BandTab::of(BandTab::Case::days)));
  window = std::make_unique<MainWindow>(m);
  window->resize(1280, 860);
  window->show();
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tipShownAnywhere(); }, 5000));
  workspaceOf(m).go(Page::moreCharts());
  QApplication::processEvents();
  EXPECT_FALSE(tipShownAnywhere());
  // A new review rebuilds the sidebar: the tip stays away.
  publishedOf(m).review = std::make_shared<const Review>(**publishedOf(m).review);
  QApplication::processEvents();
  EXPECT_FALSE(tipShownAnywhere());
  window.reset();
  window = std::make_unique<MainWindow>(m);
  window->resize(1280, 860);
  window->show();
  QApplication::processEvents();
  EXPECT_FALSE(tipShownAnywhere());
}

TEST_F(WindowHarness, AFilterThatMatchesNothingSaysSoWithAPaneOpenAndInANarrowWindow) {
  AppModel& m = reviewed();
  window = std::make_unique<MainWindow>(m);
  window->resize(960, 640);
  window->show();
  QApplication::processEvents();
  const auto empty = [&]() -> EmptyList* {
    for (auto* list : window->findChildren<EmptyList*>())
      if (list->isVisible() && list->width() > 150 && list->height() > 80) return list;
    return nullptr;
  };
  workspaceOf(m).go(Page::trades());
  QApplication::processEvents();
  workspaceOf(m).open(closedIDs(m).front());
  QApplication::processEvents();
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::tagged("no such tag")};
  ASSERT_TRUE(QTest::qWaitFor([&] { return empty() != nullptr; }, 3000));
  bool back = false;
  for (auto* button : empty()->findChildren<QAbstractButton*>())
    back = back || (button->isVisible() && button->text().startsWith("Show All"));
  EXPECT_TRUE(back);
}

TEST_F(WindowHarness, AFilterThatMatchesNothingSaysSoAndOffersTheWayBack) {
  AppModel& m = reviewed();
  window = std::make_unique<MainWindow>(m);
  window->resize(1280, 860);
  window->show();
  QApplication::processEvents();
  // The empty state the window shows now, whole and in view.
  const auto empty = [&]() -> EmptyList* {
    for (auto* list : window->findChildren<EmptyList*>())
      if (list->isVisible() && list->width() > 200 && list->height() > 100) return list;
    return nullptr;
  };
  struct Case {
    const char* name;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"a search on the trades page",
       [&m] {
         workspaceOf(m).go(Page::trades());
         QApplication::processEvents();
         workspaceOf(m).text = std::string("no token has this name");
       }},
      {"a filter on the trades page",
       [&m] {
         workspaceOf(m).go(Page::trades());
         QApplication::processEvents();
         workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::tagged("no such tag")};
       }},
      {"a broken-rule filter on the trades page",
       [&m] {
         workspaceOf(m).go(Page::trades());
         QApplication::processEvents();
         workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::broke()};
       }},
      {"a period with no trades",
       [&m] {
         workspaceOf(m).go(Page::trades());
         QApplication::processEvents();
         workspaceOf(m).period = TradePeriod::last7Days;
         workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::unscored()};
       }},
      {"a result filter on the open-positions page",
       [&m] {
         workspaceOf(m).go(Page::positions());
         QApplication::processEvents();
         workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::tagged("no such tag")};
       }},
      {"a search inside a focus",
       [&m, this] {
         TradeFocus focus;
         focus.title = "Focus";
         for (const auto& id : closedIDs(m)) focus.trips.insert(id);
         workspaceOf(m).apply(focus);
         QApplication::processEvents();
         workspaceOf(m).text = std::string("no token has this name");
       }},
      {"a search on the open-positions page",
       [&m] {
         workspaceOf(m).go(Page::positions());
         QApplication::processEvents();
         workspaceOf(m).text = std::string("no token has this name");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workspaceOf(m).showAll();
    workspaceOf(m).go(Page::overview());
    QApplication::processEvents();
    c.apply();
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty() != nullptr; }, 3000));
    QAbstractButton* back = nullptr;
    for (auto* button : empty()->findChildren<QAbstractButton*>())
      if (button->isVisible() && button->text().startsWith("Show All")) back = button;
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(workspaceOf(m).text->empty());
    EXPECT_TRUE(workspaceOf(m).filters->empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return empty() == nullptr; }, 3000));
  }
}

TEST_F(WindowHarness, TheListScrollsToRowPanesAndCarriesTheBulkBar) {
  AppModel& m = reviewed();
  workspaceOf(m).go(Page::trades());
  ModelPages pages(m);
  ListPage page(publishedOf(m), workspaceOf(m), pages, positionsOf(m), notesOf(m), *publishedOf(m).review,
                *publishedOf(m).book);
  page.resize(900, 600);
  page.show();
  const auto ids = closedIDs(m);
  workspaceOf(m).open(ids[0]);
  EXPECT_EQ(page.scrolledTo(), std::optional(ids[0]));
  workspaceOf(m).pane = Pane::skipped();
  EXPECT_FALSE(page.scrolledTo().has_value());
  EXPECT_EQ(ListPage::scrollTarget(Pane::position("p")), std::optional<std::string>("p"));
  EXPECT_FALSE(ListPage::scrollTarget(Pane::rule("r")).has_value());

  // The bar only with two rows or more, 18 points above the foot, over the rows of the list.
  EXPECT_EQ(page.bulkBar(), nullptr);
  workspaceOf(m).selection = std::set<std::string>{ids[0], ids[1]};
  ASSERT_NE(page.bulkBar(), nullptr);
  const int capsuleFoot = page.bulkBar()->geometry().bottom() + 1 - FloatingGlass::shadowMargins().bottom();
  EXPECT_EQ(capsuleFoot, page.height() - 18);
  workspaceOf(m).selection = std::set<std::string>{ids[0]};
  EXPECT_EQ(page.bulkBar(), nullptr);

  // The list's rows follow the query: a won filter keeps the winners, in list order.
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::won()};
  const auto winners = ListPage::rows(workspaceOf(m), positionsOf(m), notesOf(m), **publishedOf(m).review,
                                      **publishedOf(m).book, kNow, Calendar::utc());
  EXPECT_EQ(winners, (std::vector<std::string>{ids[1], ids[3]}));
}

TEST_F(WindowHarness, TheSkippedLinkCountsAndToggles) {
  AppModel& m = reviewed();
  EXPECT_EQ(SkippedLink::text(1), "1 transaction left out");
  EXPECT_EQ(SkippedLink::text(3), "3 transactions left out");
  SkippedLink none(publishedOf(m), workspaceOf(m), 0);
  EXPECT_TRUE(none.isHidden());
  SkippedLink link(publishedOf(m), workspaceOf(m), 3);
  auto* button = link.findChild<QAbstractButton*>();
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Pane::skipped()));
  button->click();
  EXPECT_FALSE(workspaceOf(m).pane->has_value());
}

TEST_F(WindowHarness, TheSkippedLinkTakesTheRoomOfANewTextSize) {
  AppModel& m = reviewed();
  // Shown at the usual size, then at each larger size the trader steps to.
  QWidget holder;
  holder.setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(&holder);
  auto* link = new SkippedLink(publishedOf(m), workspaceOf(m), 1);
  layout->addWidget(link);
  layout->addStretch(1);
  holder.resize(600, 200);
  holder.show();
  QApplication::processEvents();
  auto* button = link->findChild<QAbstractButton*>();
  ASSERT_NE(button, nullptr);
  for (const double zoom : {1.15, 1.3, 1.5}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    const auto roomy = [button] {
      return button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height();
    };
    EXPECT_TRUE(QTest::qWaitFor(roomy, 2000)) << button->width() << "×" << button->height() << " for "
                                              << button->sizeHint().width() << "×" << button->sizeHint().height();
  }
}

// ---- The application object -----------------------------------------------------------------------

TEST(QuarvenixAppKeys, TextSizeSteps) {
  struct Step {
    double from;
    std::optional<double> larger;
    std::optional<double> smaller;
  };
  const std::vector<Step> table = {{0.85, 1.0, std::nullopt}, {1.0, 1.15, 0.85}, {1.15, 1.3, 1.0},
                                   {1.3, 1.5, 1.15},          {1.5, std::nullopt, 1.3}, {0.9, 1.0, 0.85}};
  for (const auto& step : table) {
    EXPECT_EQ(QuarvenixApp::largerStep(step.from), step.larger) << step.from;
    EXPECT_EQ(QuarvenixApp::smallerStep(step.from), step.smaller) << step.from;
  }
}

TEST_F(WindowHarness, TheApplicationStartsOnTheSampleAndTakesItsKeys) {
  storeWallets(Sample::wallets());
  QuarvenixApp app(setup());
  app.start();
  QApplication::processEvents();
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_TRUE(publishedOf(app.model()).showsSample());

  TextZoom::shared().setScale(1.3);
  const QKeyEvent larger(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
  EXPECT_TRUE(app.handleKey(larger));
  EXPECT_EQ(TextZoom::shared().scale(), 1.5);
  EXPECT_FALSE(app.handleKey(larger));  // at the largest size the key goes on
  const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("="));
  TextZoom::shared().usual();
  EXPECT_FALSE(app.handleKey(shifted));
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);
  const QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
  EXPECT_FALSE(app.handleKey(find));  // goes on to Find Token
  ownRulesOf(app.model()).editingRules = true;
  EXPECT_TRUE(app.handleKey(find));
  ownRulesOf(app.model()).editingRules = false;

  // The sample never puts an item in the menu bar.
  settingsOf(app.model()).menuBar = true;
  EXPECT_FALSE(QuarvenixApp::menuBarInserted(app.model()));
  settle();
}

TEST_F(WindowHarness, TheMenuBarItemShowsForAFollowedRuleOrAStop) {
  AppModel& m = build();
  publishedOf(m).wallets.initialise({wallet(kAddress)});
  settingsOf(m).menuBar = true;
  EXPECT_FALSE(QuarvenixApp::menuBarInserted(m));
  // A stop that has lapsed stays stored but asks for no item; one that holds does.
  dayOf(m).manualStop = ManualStop{*publishedOf(m).clock - 7'200, *publishedOf(m).clock - 3'600};
  EXPECT_FALSE(QuarvenixApp::menuBarInserted(m));
  dayOf(m).manualStop = ManualStop{*publishedOf(m).clock - 60, *publishedOf(m).clock + 3'600};
  EXPECT_TRUE(QuarvenixApp::menuBarInserted(m));
  QuarvenixApp::menuBarRemoved(m);  // only a stop: the setting stays
  EXPECT_TRUE(*settingsOf(m).menuBar);
  rulesOf(m).adopted = {AdoptedRule::make("r", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Stop", {}, kNow)};
  QuarvenixApp::menuBarRemoved(m);
  EXPECT_FALSE(*settingsOf(m).menuBar);
  EXPECT_FALSE(QuarvenixApp::menuBarInserted(m));
}

TEST_F(WindowHarness, OneCopyPerSessionOnAUserOnlySocket) {
  const auto runtime = folders_ / "runtime";
  std::filesystem::create_directories(runtime);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  SingleInstance first("test", folders_ / "config");
  ASSERT_TRUE(first.claim({"Quarvenix"}));
  const auto path = *SingleInstance::socketPath("test");
  EXPECT_EQ(path.parent_path(), runtime);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0U);  // nobody but the user

  std::optional<QStringList> opened;
  QObject::connect(&first, &SingleInstance::opened, [&opened](const QStringList& arguments) { opened = arguments; });
  SingleInstance second("test", folders_ / "config");
  EXPECT_FALSE(second.claim({"Quarvenix", "quarvenix://rule/stop"}));
  until([&] {
    QCoreApplication::processEvents();
    return opened.has_value();
  });
  EXPECT_EQ(opened, (QStringList{"Quarvenix", "quarvenix://rule/stop"}));

  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(SingleInstance::socketPath("test").has_value());
  setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
  EXPECT_FALSE(SingleInstance::socketPath("test").has_value());
  if (saved) {
    setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace qx::app
