/*
 * Builds the area beside the sidebar from the shared Workspace state: the current page and, if
 * embedded, the open pane in a column at its right. Controls write to Workspace; subscriptions to
 * its page, pane and selection then swap the page, rebuild the pane's content, scroll the list and
 * show or drop the bulk bar. The content changes at once, while the column around it moves through
 * InspectorColumn, which can hold a move back with a timer. The review and the book stay the same
 * for a widget's life, and either may be null. Constructors that subscribe also apply the current
 * state once themselves.
 */
#include "Workspace/WorkspaceView.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <set>

#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Onboarding/Waiting.h"
#include "Positions/OpenPositions.h"
#include "Records/SkippedTx.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PageScroll.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Trades/SkippedPanel.h"
#include "Trades/TradesView.h"
#include "Workspace/BulkBar.h"

namespace qx::app {

namespace {

// Seconds of a clock that doesn't jump with the system time, so a wait can't stretch or shrink.
// Only the difference between two readings means anything.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// What a page or pane shows until its own view is built: its title on the ground, muted.
QWidget* placeholder(const std::string& title, QWidget* parent, QMargins margins = {}) {
  auto* holder = new QWidget(parent);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(margins);
  auto* label = new ThemedLabel(qtext(title), 20, QFont::Bold, PaletteColor::muted, holder);
  // Plain text, so a character such as "<" in a title is shown as it is, not read as markup.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  layout->addStretch(1);
  holder->setObjectName(QString::fromStdString("placeholder:" + title));
  return holder;
}

/// A plain text button without chrome: a symbol and a text in one colour, the link pointer.
class LinkButton : public HoverButton {
 public:
  LinkButton(QString glyph, QString text, QWidget* parent) : HoverButton(parent), glyph_(std::move(glyph)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured in the text size: a new size asks the layout for room again.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }
  void setTint(PaletteColor tint) {
    tint_ = tint;
    updateGeometry();
    update();
  }
  PaletteColor tint() const { return tint_; }
  // Measures the same string in the same font as paintEvent draws; the two have to change
  // together, or the text no longer fits its button. The width is rounded up with 2 to spare: a
  // text 83.2 wide gets 84 + 2 = 86.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(Theme::ui(12));
    const double width = metrics.horizontalAdvance(glyph_ + QStringLiteral(" ") + text());
    return {static_cast<int>(std::ceil(width)) + 2, static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(Theme::ui(12));
    painter.setPen(Theme::color(tint_));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, glyph_ + QStringLiteral(" ") + text(),
                  "WorkspaceView link button");
  }

 private:
  QString glyph_;
  PaletteColor tint_ = PaletteColor::muted;
};

}  // namespace

// ---- The inspector column ---------------------------------------------------------------------

std::optional<double> InspectorColumn::want(bool wanted, double now) {
  // The first call takes the wanted state as it is and leaves settles_ at its start of -1e300, far
  // before any reading of the clock, so the first real change after it is immediate too.
  if (!shown_) {
    shown_ = wanted;
    return std::nullopt;
  }
  // Also the way out when a pane closes and opens again within the quiet time: the column still
  // shows the wanted state, so nothing moves.
  if (*shown_ == wanted) return std::nullopt;
  // A move at 10.0 s sets settles_ to 10.4. A change wanted at 10.25 is answered with about 0.15
  // and leaves shown_ alone; one wanted at 10.5 has a negative wait and settles at once.
  const double wait = settles_ - now;
  if (wait > 0) return wait;
  settle(wanted, now);
  return std::nullopt;
}

// Each settling, at once or after a wait, starts a new quiet time counted from `now`.
void InspectorColumn::settle(bool wanted, double now) {
  shown_ = wanted;
  settles_ = now + settleTime;
}

// ---- The skipped link -------------------------------------------------------------------------

std::string SkippedLink::text(long long count) {
  return Display::inflected("^[%lld transaction](inflect: true) left out", {count});
}

SkippedLink::SkippedLink(const Published& published, Workspace& workspace, long long count, QWidget* parent)
    : QWidget(parent), published_(published), workspace_(workspace) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // With nothing left out the widget hides and gets neither a button nor a subscription, so
  // restyle, which uses button_ without a test, is never called.
  if (count < 1) {
    hide();
    return;
  }
  auto* button = new LinkButton(symbolGlyph("archivebox").value_or(QString()), qtext(text(count)), this);
  button->setToolTip(qtext(L10n("Show multi-token transactions. They aren't counted here.")));
  button->setAccessibleName(qtext(text(count)));
  button_ = button;
  layout->addWidget(button_);
  layout->addStretch(1);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // Read at the click, so the link also closes a skipped pane that was opened elsewhere. Opening
    // replaces whatever pane is there; closing leaves the selection alone, unlike
    // WorkspacePane::close.
    const bool open = *workspace_.pane && (*workspace_.pane)->kind == Workspace::Pane::Kind::skipped;
    workspace_.pane = open ? std::nullopt : std::optional(Workspace::Pane::skipped());
  });
  paneWatch_ = workspace_.pane.subscribe([this] { restyle(); });
  restyle();
}

// The cast holds because the constructor stores nothing but a LinkButton in button_. The tint
// follows the pane's value, not the click, so it is right whoever opens or closes the pane.
void SkippedLink::restyle() {
  auto* button = static_cast<LinkButton*>(button_);
  const bool open = *workspace_.pane && (*workspace_.pane)->kind == Workspace::Pane::Kind::skipped;
  button->setTint(open ? PaletteColor::ink : PaletteColor::muted);
}

// ---- The pane ---------------------------------------------------------------------------------

WorkspacePane::WorkspacePane(Workspace& workspace, PageMaker& pages, std::shared_ptr<const Review> review,
                             std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent), workspace_(workspace), pages_(pages), review_(std::move(review)), book_(std::move(book)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(1, 0, 0, 0);  // room for the hairline at the leading edge
  paneWatch_ = workspace_.pane.subscribe([this] { rebuild(); });
  rebuild();
}

void WorkspacePane::paintEvent(QPaintEvent*) {
  // The column on the surface colour, parted from the page by a hairline.
  QPainter painter(this);
  painter.fillRect(rect(), Theme::color(PaletteColor::surface));
  painter.fillRect(QRect(0, 0, 1, height()), Theme::color(PaletteColor::hairline));
}

// A key other than a bare Esc, or Esc with no pane open, goes to the base class, which lets it
// travel on to the parent widgets.
void WorkspacePane::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && *workspace_.pane) {
    WorkspacePane::close(workspace_);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Clears the selection as well, where WorkspaceView::closeColumn and the skipped link clear the
// pane alone. It works on the state only; the widgets follow through their subscriptions.
void WorkspacePane::close(Workspace& workspace) {
  workspace.pane = std::nullopt;
  workspace.selection = std::set<std::string>{};
}

// Frames content that brings no title or scrolling of its own. The header stands outside the
// scroll area, so the title and the Close button stay in place while the content moves. `content`
// becomes a descendant of the frame and is deleted with it at the next rebuild.
QWidget* WorkspacePane::titled(const std::string& title, QWidget* content) {
  auto* frame = new QWidget(this);
  fillGround(frame, PaletteColor::surface);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(frame);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(18, 16, 14, 8);
  auto* heading = new ThemedLabel(qtext(title), 20, QFont::Bold, PaletteColor::ink, header);
  heading->setTextFormat(Qt::PlainText);
  QFont font = heading->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  heading->setFont(font);
  markAsHeading(heading);
  row->addWidget(heading, 0, Qt::AlignTop);
  row->addStretch(1);
  auto* close = new CloseButton(qtext(L10n("Close")), header);
  connect(close, &QAbstractButton::clicked, this, [this] { WorkspacePane::close(workspace_); });
  row->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(header);

  auto* scroll = new QScrollArea(frame);
  // Named for a screen reader after the pane it scrolls.
  scroll->setAccessibleName(qtext(title));
  scroll->setFrameShape(QFrame::NoFrame);
  // The inner widget follows the viewport's width, so no horizontal bar is needed. The vertical
  // bar is always on, which keeps that width the same whether the content is short or long.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* margins = new QVBoxLayout(inner);
  margins->setContentsMargins(18, 6, 18, 24);
  content->setParent(inner);
  margins->addWidget(content);
  margins->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return frame;
}

// Makes the content for the current pane value from scratch. With no pane, or one that can't be
// shown, it returns early with current_ null and showing_ empty, and the column is blank.
void WorkspacePane::rebuild() {
  if (current_) {
    // Hidden now but deleted later: the change can come from the Close button inside this content,
    // whose click handler is still running.
    current_->hide();
    current_->deleteLater();
    current_ = nullptr;
  }
  showing_.clear();
  const auto& pane = *workspace_.pane;
  if (!pane) return;
  switch (pane->kind) {
    case Workspace::Pane::Kind::trade: {
      if (!book_) return;
      // Only closed trips are searched, so the id of an open one finds nothing here; open
      // positions have their own kind of pane.
      const auto found = std::find_if(book_->closed.begin(), book_->closed.end(),
                                      [&](const RoundTrip& trip) { return trip.id() == pane->id; });
      if (found == book_->closed.end()) return;
      showing_ = "trade";
      // The rules of the focus set the trader came from are listed first.
      const auto& set = *workspace_.set;
      current_ = pages_.tradePane(
          *found, review_, book_, set ? set->rules : std::set<std::string>{},
          [this] { WorkspacePane::close(workspace_); }, this);
      break;
    }
    case Workspace::Pane::Kind::position: {
      current_ = pages_.positionPane(
          pane->id, review_, book_, [this] { WorkspacePane::close(workspace_); }, this);
      // A null from the maker means there is nothing to show for this id, so showing_ must not be
      // set before this test.
      if (!current_) return;
      showing_ = "position";
      break;
    }
    case Workspace::Pane::Kind::rule: {
      current_ = pages_.rulePane(book_, pane->id, this);
      if (!current_) return;
      showing_ = "rule";
      break;
    }
    case Workspace::Pane::Kind::skipped: {
      showing_ = "skipped";
      // This pane needs no id and opens without a review too, with an empty list.
      const std::vector<SkippedTx> skipped = review_ ? review_->skipped : std::vector<SkippedTx>{};
      // The pane that lists the transactions the results leave out
      current_ = titled(L10n("Not counted here"), new SkippedPanel(skipped, true, true));
      break;
    }
    case Workspace::Pane::Kind::opinion: {
      showing_ = "opinion";
      // The pane of a second opinion on the trader's rules
      current_ = titled(L10n("Second Opinion"), pages_.opinion(review_));
      break;
    }
  }
  if (current_) layout_->addWidget(current_);
}

// ---- The list page ----------------------------------------------------------------------------

std::vector<std::string> ListPage::rows(Workspace& workspace, const PositionsModel& positionsModel,
                                        const NotesModel& notesModel, const Review& review, const RuleBook& book,
                                        Date now, const Calendar& calendar) {
  const auto query = workspace.query();
  const auto note = [&notesModel](const std::string& id) { return notesModel.note(id); };
  std::vector<std::string> ids;
  if (workspace.page->kind == Workspace::Page::Kind::positions) {
    // The query is given a list of trips and answers pointers, so `open` has to outlive the loop
    // that reads them.
    std::vector<RoundTrip> open;
    for (const auto& trip : review.trips) {
      if (!trip.isClosed()) open.push_back(trip);
    }
    // The query decides which positions are shown, positionCalls in what order: with A and C
    // picked and the calls in the order C, B, A, the ids are C, A.
    std::set<std::string> shown;
    for (const RoundTrip* trip : query.pick(open, book, note, now, calendar).rows) shown.insert(trip->id());
    for (const auto& call : positionsModel.positionCalls()) {
      if (shown.contains(call.id())) ids.push_back(call.id());
    }
    return ids;
  }
  for (const RoundTrip* trip : query.pick(book.closed, book, note, now, calendar).rows) ids.push_back(trip->id());
  return ids;
}

std::optional<std::string> ListPage::scrollTarget(const std::optional<Workspace::Pane>& pane) {
  if (pane && pane->isRow()) return pane->id;
  return std::nullopt;
}

ListPage::ListPage(const Published& published, Workspace& workspace, PageMaker& pages,
                   const PositionsModel& positionsModel, NotesModel& notesModel, std::shared_ptr<const Review> review,
                   std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      pages_(pages),
      positionsModel_(positionsModel),
      notesModel_(notesModel),
      review_(std::move(review)),
      book_(std::move(book)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new PageScroll(18, this);
  const bool positions = workspace_.page->kind == Workspace::Page::Kind::positions;
  // The positions list needs only a review, the trades list a review and a book; without them the
  // branch below puts in the placeholder.
  if (positions && review_) {
    std::vector<RoundTrip> open;
    for (const auto& trip : review_->trips) {
      if (!trip.isClosed()) open.push_back(trip);
    }
    std::vector<Network> networks;
    for (const auto& entry : review_->byNetwork) networks.push_back(entry.network);
    positions_ = pages_.openPositions(review_, book_, std::move(open), std::move(networks));
    positions_->setMinimumHeight(320);
    scroll_->addSection(positions_, 1);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else if (positions || !review_ || !book_) {
    // Before the first review the list's place shows its title.
    scroll_->addSection(placeholder(positions ? L10n("Open positions") : L10n("Trades"), scroll_->column()));
  } else {
    // The list scrolls itself: it takes the page's height.
    std::vector<Network> networks;
    for (const auto& entry : review_->byNetwork) networks.push_back(entry.network);
    trades_ = pages_.tradesView(review_, book_, std::move(networks));
    trades_->setMinimumHeight(320);
    // The link to the transactions left out ends the list's filter bar.
    trades_->setSkippedLink(new SkippedLink(published_, workspace_, static_cast<long long>(review_->skipped.size())));
    scroll_->addSection(trades_, 1);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  layout->addWidget(scroll_);

  // At most one of the two lists exists, and neither does on a placeholder page. A pane that isn't
  // a row, or no pane, empties scrolledTo_ and leaves the list where it stands. The first call
  // comes after the lists are made, so a pane already open is scrolled to as well.
  const auto follow = [this] {
    scrolledTo_ = scrollTarget(*workspace_.pane);
    if (scrolledTo_ && trades_) trades_->scrollTo(*scrolledTo_);
    if (scrolledTo_ && positions_) positions_->scrollTo(*scrolledTo_);
  };
  follow();
  paneWatch_ = workspace_.pane.subscribe(follow);
  selectionWatch_ = workspace_.selection.subscribe([this] { updateBar(); });
  updateBar();
}

// Runs at every change of the selection: the bar is made when a second row is selected, gets fresh
// rows while it stays, and goes when fewer than two are left.
void ListPage::updateBar() {
  const bool wanted = workspace_.selection->size() >= 2 && review_ && book_;
  if (!wanted) {
    if (bar_) {
      bar_->hide();
      bar_->deleteLater();
      bar_ = nullptr;
    }
    return;
  }
  // Worked out only after the test above, since it dereferences both the review and the book.
  const auto ids =
      rows(workspace_, positionsModel_, notesModel_, *review_, *book_, published_.clock.get(), published_.calendar());
  if (!bar_) {
    bar_ = new BulkBar(published_, workspace_, notesModel_, ids, this);
    // It floats over the list's foot on purpose.
    TextFit::markOverlay(bar_);
    // The bar sizes itself to its content: centred again whenever it does.
    bar_->installEventFilter(this);
    bar_->show();
  } else {
    bar_->setRows(ids);
  }
  // The bar is a sibling of the scrolling frame and stands in no layout, so it has to be raised
  // above the frame and placed by hand.
  bar_->raise();
  placeBar();
}

void ListPage::placeBar() {
  // The page is resized without a bar too, and a placement queued by eventFilter can run after
  // updateBar has dropped it.
  if (!bar_) return;
  bar_->adjustSize();
  // The capsule, not the room kept around it for its shadow, stands 18 points above the foot.
  const QSize size = bar_->size().boundedTo(QSize(width(), height()));
  const int shadow = FloatingGlass::shadowMargins().bottom();
  // The shadow's room is added back to y. On a page of 1000 by 700, a bar of 400 by 80 with 20 of
  // shadow room below goes to x 300 and y 700 - 18 - 80 + 20 = 622: it ends at 702, its capsule at
  // 682, 18 above the foot.
  bar_->setGeometry((width() - size.width()) / 2, height() - 18 - size.height() + shadow, size.width(), size.height());
}

bool ListPage::eventFilter(QObject* watched, QEvent* event) {
  // Queued, so the bar is placed once its resize is through and not from inside it; placeBar sets
  // the bar's size itself. The event is only watched and still reaches the bar.
  if (watched == bar_ && event->type() == QEvent::Resize) QMetaObject::invokeMethod(this, [this] { placeBar(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void ListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBar();
}

// ---- The workspace view -----------------------------------------------------------------------

WorkspaceView::WorkspaceView(const Published& published, Workspace& workspace, std::shared_ptr<PageMaker> pages,
                             std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                             bool embedsPane, QWidget* parent, Now now)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      pages_(std::move(pages)),
      review_(std::move(review)),
      book_(std::move(book)),
      embedsPane_(embedsPane),
      now_(now ? std::move(now) : Now(steadySeconds)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  pageHost_ = new QWidget(this);
  auto* pageLayout = new QVBoxLayout(pageHost_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->setSpacing(0);
  // Above every page of a review made offline, what of the page waits for the network, in
  // the column the page's sections stand in.
  waitingRow_ = new QWidget(pageHost_);
  auto* waitingLayout = new QHBoxLayout(waitingRow_);
  waitingLayout->setContentsMargins(static_cast<int>(zoomed(24)), static_cast<int>(zoomed(10)),
                                    static_cast<int>(zoomed(24)), 0);
  waiting_ = plainLabel({}, 13, QFont::Normal, PaletteColor::muted, waitingRow_, true);
  waiting_->setObjectName("waitingForTheNetwork");
  waiting_->setMaximumWidth(static_cast<int>(zoomed(1240)));
  waiting_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  waitingLayout->addStretch(0);
  waitingLayout->addWidget(waiting_, 1);
  waitingLayout->addStretch(0);
  waitingRow_->hide();
  pageLayout->addWidget(waitingRow_);
  row->addWidget(pageHost_, 1);
  // Made before the first paneChanged at the end of the constructor, which sizes the pane and
  // shows or hides it.
  pane_ = new WorkspacePane(workspace_, *pages_, review_, book_, this);
  row->addWidget(pane_);
  settle_.setSingleShot(true);
  // Reads the pane again when the wait ends instead of keeping the state that started it. Without
  // embedsPane_ the wanted state is always false, so the column stays closed whatever pane is
  // open.
  connect(&settle_, &QTimer::timeout, this, [this] {
    column_.settle(embedsPane_ && workspace_.pane->has_value(), now_());
    applyColumn();
  });
  connect(&Theme::shared(), &Theme::changed, this, &WorkspaceView::applyColumn);
  pageWatch_ = workspace_.page.subscribe([this] { showPage(); });
  paneWatch_ = workspace_.pane.subscribe([this] { paneChanged(); });
  showPage();
  paneChanged();
}

// Before the first settling the column counts as closed.
bool WorkspaceView::columnShown() const { return column_.shown().value_or(false); }

void WorkspaceView::closeColumn() {
  settle_.stop();
  // Marked closed before the pane is cleared: paneChanged then finds the wanted state already
  // shown and starts no wait. The other way round, a close within the quiet time would be held
  // back.
  column_.closedByUser();
  workspace_.pane = std::nullopt;
  applyColumn();
}

void WorkspaceView::paneChanged() {
  // A new wanted state drops the wait of the earlier one.
  settle_.stop();
  const bool wanted = embedsPane_ && workspace_.pane->has_value();
  if (const auto wait = column_.want(wanted, now_())) {
    // QTimer takes whole milliseconds, so the wait is rounded up: 0.1234 s becomes 124 ms.
    settle_.start(static_cast<int>(std::ceil(*wait * 1000)));
  }
  // Called even when a wait has just started; the column then keeps its earlier visibility until
  // the timer fires.
  applyColumn();
}

// The widths of 300, 440 and 340 are given before zoom, so a Theme change has to run this again.
void WorkspaceView::applyColumn() {
  pane_->setMinimumWidth(static_cast<int>(zoomed(300)));
  pane_->setMaximumWidth(static_cast<int>(zoomed(440)));
  pane_->resize(static_cast<int>(zoomed(340)), pane_->height());
  pane_->setVisible(columnShown());
}

void WorkspaceView::showPage() {
  if (page_) {
    // Hidden at once so the old page doesn't stand beside the new one, and deleted later because
    // the change may come from a handler inside the old page.
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  const auto& page = *workspace_.page;
  // Without a review there is no line to work out. The row is then hidden and takes no room above
  // the page.
  const auto waiting = review_ ? Waiting::line(*review_, page.kind) : std::nullopt;
  waiting_->setText(waiting ? qtext(*waiting) : QString());
  waiting_->setAccessibleName(waiting_->text());
  waitingRow_->setVisible(waiting.has_value());
  // Every branch has to leave a widget in page_, which is searched and laid out after the switch.
  switch (page.kind) {
    case Workspace::Page::Kind::trades:
    case Workspace::Page::Kind::positions:
      page_ = pages_->listPage(review_, book_, pageHost_);
      break;
    case Workspace::Page::Kind::rules:
      page_ = pages_->rulesPage(review_, book_, pageHost_);
      break;
    case Workspace::Page::Kind::overview:
      // Without a review or a book the overview falls through both cases below. Their tests of
      // page.kind turn it away from the chart and the gallery, so it ends at the placeholder with
      // its own title. A chart page lacking either takes the same way.
      if (review_ && book_) {
        page_ = pages_->overviewPage(review_, book_, pageHost_);
        break;
      }
      [[fallthrough]];
    case Workspace::Page::Kind::chart:
      if (page.kind == Workspace::Page::Kind::chart && review_ && book_) {
        auto* scroll = new PageScroll(18, pageHost_);
        scroll->addSection(pages_->chartPage(review_, book_, page.tab));
        page_ = scroll;
        break;
      }
      [[fallthrough]];
    case Workspace::Page::Kind::moreCharts: {
      if (page.kind == Workspace::Page::Kind::moreCharts) {
        auto* scroll = new PageScroll(22, pageHost_);
        // The gallery is asked for even without a review or a book, so its maker has to take null
        // for both.
        scroll->addSection(pages_->chartGallery(review_, book_));
        page_ = scroll;
        break;
      }
      // A page that needs a review before there is one shows its title in its frame.
      auto* scroll = new PageScroll(18, pageHost_);
      scroll->addSection(placeholder(page.title(), scroll->column()));
      page_ = scroll;
      break;
    }
  }
  // A screen reader names the page's scrolling frame, which takes the focus to scroll with the
  // keys, by the page's title.
  const QString title = qtext(page.title());
  const auto name = [&title](PageScroll* frame) {
    // A name the page gave its own frame is kept.
    if (frame->accessibleName().isEmpty()) frame->setAccessibleName(title);
  };
  // findChildren looks below page_ and leaves out page_ itself, which is a PageScroll in the cases
  // built here, so it is named separately.
  if (auto* frame = qobject_cast<PageScroll*>(page_)) name(frame);
  for (auto* frame : page_->findChildren<PageScroll*>()) name(frame);
  pageHost_->layout()->addWidget(page_);
}

}  // namespace qx::app
