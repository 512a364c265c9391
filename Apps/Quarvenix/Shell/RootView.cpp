/*
 * Fills the main window with one of four contents, chosen from the published wallets, review, book
 * and error. The constructor subscribes to the model's fields. Changes to the data go through
 * `rebuild`, which replaces the page only when it has to, while pane, selection, toast, command
 * bar and focus changes adjust what is already there. The command palette and the undo toast are
 * children laid over the page outside the layout, so they are placed and stacked by hand.
 * `chromeChanged` tells the outside that the title or toolbar state may have changed.
 */
#include "Shell/RootView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <memory>

#include "Foundation/L10n.h"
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
#include "Model/ToolbarReads.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/ReadHelp.h"
#include "Onboarding/ReadingView.h"
#include "Onboarding/Welcome.h"
#include "Shell/ModelPages.h"
#include "Shell/ModelToolbar.h"
#include "Theme/Components.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/Sidebar.h"
#include "Workspace/Toolbar.h"
#include "Workspace/UndoToastView.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {

RootView::RootView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // These five fields decide which content shows or what the error page says. Several may change
  // in a row for one read, and `rebuild` itself drops the calls that need no new page.
  const auto watch = [this](auto& field) { watches_.push_back(field.subscribe([this] { rebuild(); })); };
  watch(publishedOf(model_).wallets);
  watch(publishedOf(model_).review);
  watch(publishedOf(model_).book);
  watch(reviewOf(model_).error);
  watch(reviewOf(model_).errorCause);
  watches_.push_back(workspaceOf(model_).askedFocus.subscribe([this] { applyFocus(); }));
  watches_.push_back(undoOf(model_).toast.subscribe([this] { showToast(); }));
  // The toast's height above the bottom edge depends on how many rows are selected.
  watches_.push_back(workspaceOf(model_).selection.subscribe([this] { placeToast(); }));
  watches_.push_back(workspaceOf(model_).commanding.subscribe([this] { showCommandBar(); }));
  // Folding comes first, so whoever hears the signal finds the sidebar already shown or hidden.
  watches_.push_back(workspaceOf(model_).pane.subscribe([this] {
    fold();
    emit chromeChanged();
  }));
  // The history records a place after the page changed: the buttons are updated once the
  // whole navigation change is done.
  watches_.push_back(workspaceOf(model_).page.subscribe([this] {
    // The view is the context object, so a queued call is dropped if the view is destroyed before
    // it runs.
    QMetaObject::invokeMethod(
        this, [this] { emit chromeChanged(); }, Qt::QueuedConnection);
  }));
  // The palette holds a colour value, not a link to the theme, so it has to be set again on each
  // theme change.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
    setPalette(palette);
  });
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
  setPalette(palette);
  rebuild();
  // Takes up a focus that was asked for before this view subscribed.
  applyFocus();
}

// The order of the checks matters. Having no wallets wins over everything, and a review with its
// book wins over an error, so a failed new read leaves the last report on screen. The error page
// shows only while the review or the book is missing, and the reading page is what remains.
RootView::Content RootView::contentFor(const AppModel& model) {
  if (publishedOf(model).wallets->empty()) return Content::welcome;
  if (*publishedOf(model).review && *publishedOf(model).book) return Content::workspace;
  if (*reviewOf(model).error) return Content::error;
  return Content::reading;
}

// Looks at the review alone: with a review but no book yet, the title is already the page's.
std::string RootView::title(const AppModel& model) {
  if (!*publishedOf(model).review) return "Vornacle";
  return workspaceOf(model).page->title();
}

void RootView::rebuild() {
  const auto content = contentFor(model_);
  // The workspace is made again only for another review or book, not for every change.
  const bool sameFailure = *reviewOf(model_).error == shownError_ && *reviewOf(model_).errorCause == shownCause_;
  // Review and book are compared by pointer, so a new object counts as another one even with equal
  // contents. The error page is kept only while both text and cause are unchanged. `built_` lets
  // the first call through, when there is no page to keep.
  if (built_ && content == content_ &&
      (content != Content::workspace ||
       (*publishedOf(model_).review == shownReview_ && *publishedOf(model_).book == shownBook_)) &&
      (content != Content::error || sameFailure)) {
    emit chromeChanged();
    return;
  }
  built_ = true;
  content_ = content;
  if (current_) {
    // The old page may hold the very button whose click led here, such as "Read Again", so it is
    // hidden now and deleted once control is back in the event loop.
    current_->hide();
    current_->deleteLater();
  }
  current_ = nullptr;
  // Both pointers lead into the page being deleted. `setSidebarShown` tests `sidebar_`, so a stale
  // value would make it touch a dead widget.
  sidebar_ = nullptr;
  workspace_ = nullptr;
  // Stored before the switch because `sidebar()` and the page column are built from these copies,
  // and the next call compares against them.
  shownReview_ = *publishedOf(model_).review;
  shownBook_ = *publishedOf(model_).book;
  shownError_ = *reviewOf(model_).error;
  shownCause_ = *reviewOf(model_).errorCause;
  switch (content) {
    case Content::welcome:
      current_ = WelcomeView::over(walletsOf(model_), settingsOf(model_), this);
      break;
    case Content::reading: {
      auto* reading = new ReadingView(reviewOf(model_), std::nullopt, this);
      connect(reading, &ReadingView::settingsRequested, this, &RootView::settingsRequested);
      current_ = reading;
      break;
    }
    case Content::error: current_ = errorPage(); break;
    case Content::workspace: {
      auto* split = new QWidget(this);
      auto* row = new QHBoxLayout(split);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(0);
      sidebar_ = sidebar();
      sidebar_->setParent(split);
      row->addWidget(sidebar_);
      // The detail column: the toolbar strip over the page and its pane.
      row->addWidget(pageColumn(model_, shownReview_, shownBook_, true, workspace_, split), 1);
      // A sidebar that was hidden or folded stays so in the new page.
      sidebar_->setVisible(sidebarShown_);
      current_ = split;
      break;
    }
  }
  // Without a review the window's toolbar holds the wallets menu, so no state leaves the
  // trader without a way to another wallet or the sample.
  if (content != Content::workspace) current_ = withWalletsToolbar(current_);
  // `current_` is the outermost widget here, including the frame with the wallets toolbar, so the
  // next rebuild removes all of it at once.
  layout()->addWidget(current_);
  // A palette built over the review it replaced goes; a new one comes over the new review.
  if (palette_) {
    palette_->hide();
    palette_->deleteLater();
    palette_ = nullptr;
  }
  showCommandBar();
  emit chromeChanged();
}

// Brings the palette in line with the `commanding` flag, and can be called at any time. The flag
// alone is not enough: the palette needs the workspace with a review and a book. If the flag is
// set earlier, the palette opens when `rebuild` reaches the workspace and calls this again.
void RootView::showCommandBar() {
  const bool wanted = *workspaceOf(model_).commanding && content_ == Content::workspace && shownReview_ && shownBook_;
  if (!wanted) {
    if (palette_) {
      // Deleted later: the palette may be running the entry that closed it.
      palette_->hide();
      palette_->deleteLater();
      palette_ = nullptr;
    }
    return;
  }
  // An open palette is kept, so a repeated call does not lose what was typed in it.
  if (palette_) return;
  palette_ = new CommandPalette(
      workspaceOf(model_), rulesOf(model_), notesOf(model_),
      ModelPages(model_).commandBar(shownReview_, shownBook_, [this] { ownRulesOf(model_).sharingCard = true; }), this);
  palette_->setGeometry(rect());
  palette_->show();
  palette_->raise();
  // The toast stays over everything but the palette, which is drawn last.
}

QWidget* RootView::withWalletsToolbar(QWidget* content) {
  auto* frame = new QWidget(this);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(
      new WalletsToolbar(publishedOf(model_), reviewOf(model_), walletsOf(model_), settingsOf(model_), frame));
  // The content was made as a child of this view. It moves into the frame, which then owns it and
  // is deleted with it.
  content->setParent(frame);
  column->addWidget(content, 1);
  return frame;
}

QWidget* RootView::errorPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(48, 48, 48, 48);
  // The rhythm of the lists' empty states: the symbol, the heading, the texts close under
  // it, and room before the buttons.
  column->setSpacing(0);
  column->addStretch(1);
  auto* symbol = new QLabel(symbolGlyph("exclamationmark.triangle").value_or(QString()), page);
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setFont(Theme::ui(28));
  column->addWidget(symbol);
  column->addSpacing(8);
  auto* heading = new ThemedLabel(qtext(L10n("Vornacle can't build the report")), 20, QFont::Bold, PaletteColor::ink, page);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  column->addSpacing(6);
  // The error text is outside text: it shows as written.
  auto* text = new ThemedLabel(qtext(reviewOf(model_).error->value_or("")), 13, QFont::Normal, PaletteColor::muted, page);
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  // Not every cause has a help; without one the page shows the error text and "Read Again" alone.
  const auto help = ReadHelp::of(*reviewOf(model_).errorCause);
  if (help) {
    auto* sentence = new ThemedLabel(qtext(help->sentence), 13, QFont::Normal, PaletteColor::body, page);
    sentence->setObjectName(QStringLiteral("readHelp"));
    sentence->setTextFormat(Qt::PlainText);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    column->addSpacing(4);
    column->addWidget(sentence);
  }
  column->addSpacing(18);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  actions->addStretch(1);
  auto* again = new AppButton(qtext(L10n("Read Again")), ButtonKind::edged, ControlSize::regular, page);
  connect(again, &QAbstractButton::clicked, this, [this] { reviewOf(model_).runReview(true, false); });
  actions->addWidget(again);
  // "Read Again" already covers a help whose step is reading again.
  if (help && help->step != ReadHelp::Step::readAgain)
    actions->addWidget(new ReadHelpButton(publishedOf(model_), reviewOf(model_), problemsOf(model_), *help,
                                          reviewOf(model_).error->value_or(""), page));
  actions->addStretch(1);
  column->addLayout(actions);
  column->addStretch(1);
  return page;
}

QWidget* RootView::sidebar() {
  auto* column = new Sidebar(workspaceOf(model_), rulesOf(model_), positionsOf(model_), lensesOf(model_),
                             bandReadsOf(model_), std::make_unique<ModelSidebarAsks>(model_), shownReview_, shownBook_,
                             false);
  column->setObjectName(QStringLiteral("sidebar"));
  column->setFixedWidth(static_cast<int>(zoomed(240)));
  return column;
}

// The wish is kept even when no sidebar exists, and `rebuild` applies it to the next one.
void RootView::setSidebarShown(bool shown) {
  sidebarShown_ = shown;
  if (sidebar_) sidebar_->setVisible(shown);
}

// Works from its arguments alone and touches no member of a view. `workspace` is an output: it is
// set to the view inside the returned column, which owns it, so the pointer must not outlive the
// column.
QWidget* RootView::pageColumn(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                              bool embedsPane, WorkspaceView*& workspace, QWidget* parent) {
  auto* detail = new QWidget(parent);
  auto* column = new QVBoxLayout(detail);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ToolbarStrip(publishedOf(model), workspaceOf(model), navigatorOf(model), dayOf(model),
                                     toolbarReadsOf(model), std::make_shared<ModelToolbar>(model), review, book,
                                     detail));
  workspace = new WorkspaceView(publishedOf(model), workspaceOf(model), std::make_shared<ModelPages>(model), review,
                                book, embedsPane, detail);
  column->addWidget(workspace, 1);
  return detail;
}

// A rule's pane never folds the sidebar. For other kinds the limit grows with the zoom: where
// `zoomed(1200)` gives 1200, a width of 1199 folds and 1200 does not.
bool RootView::folds(const std::optional<Workspace::Pane>& pane, int width) {
  return pane && pane->kind != Workspace::Pane::Kind::rule && zoomed(1200) > width;
}

void RootView::fold() {
  const auto& pane = *workspaceOf(model_).pane;
  if (pane && pane->kind != Workspace::Pane::Kind::rule) {
    if (folds(pane, width()) && sidebarShown_) {
      // `foldedForPane_` is set only when this method hid a visible sidebar. One that was already
      // hidden leaves the flag false, so closing the pane does not bring it back.
      setSidebarShown(false);
      foldedForPane_ = true;
    }
    // Going from one such pane to another leaves the sidebar as it is. It returns only when the
    // pane closes or becomes a rule's.
    return;
  }
  if (foldedForPane_) {
    setSidebarShown(true);
    foldedForPane_ = false;
  }
}

void RootView::showToast() {
  // `toast_` can still be null after this call, when there is nothing to undo, and the rest is
  // then skipped.
  if (UndoToastView::follow(toast_, undoOf(model_), this)) toast_->show();
  if (!toast_) return;
  toast_->raise();
  // An open command bar stays on top of the toast.
  if (palette_) palette_->raise();
  placeToast();
}

// Centres the toast near the bottom edge. In a view of 1000 by 700, a toast of 300 by 40 sits at x
// 350 and y 642; with two rows selected it moves up to y 588.
void RootView::placeToast() {
  if (!toast_) return;
  toast_->adjustSize();
  // Above the bulk bar while several rows are selected.
  const int bottom = workspaceOf(model_).selection->size() >= 2 ? 72 : 18;
  // Bounded by the view's own size, so in a narrow window the toast shrinks and its x does not go
  // below zero.
  const QSize size = toast_->sizeHint().boundedTo(this->size());
  toast_->setGeometry((width() - size.width()) / 2, height() - bottom - size.height(), size.width(), size.height());
}

void RootView::applyFocus() {
  if (!*workspaceOf(model_).askedFocus) return;
  // A copy, since applying the focus may change the field it came from.
  const auto focus = **workspaceOf(model_).askedFocus;
  workspaceOf(model_).apply(focus);
  // Clearing marks the request as done, so it is not applied twice. The subscription may call this
  // method again for the reset, which ends at the check at the top.
  workspaceOf(model_).askedFocus = std::nullopt;
}

// A spontaneous show event comes from the window system, for example when a minimized window is
// restored, and starts no read.
void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first visible read of the wallets each time the window's content comes on screen;
  // the render harness runs its own.
  if (!event->spontaneous() && !RenderMode::drawingImages()) reviewOf(model_).runReview(false, false);
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The toast is in no layout, so nothing else would move it when the size changes.
  placeToast();
  emit chromeChanged();
}

}  // namespace qx::app
