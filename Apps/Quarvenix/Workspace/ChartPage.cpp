/*
 * Shows one chart tab of a review, or an empty state when the maker no longer offers that tab.
 * `build` runs the tab's query over the closed trades and hands the result to the chart; the days
 * tab adds a chip naming the active narrowing, a bar for the picked days and a grid of days. The
 * controls do not touch the widgets themselves: they write to the workspace, whose subscriptions
 * lead to `schedule`, and that queues `clearPage` followed by `build`. The widget pointers are
 * therefore valid for one build only, and `clearPage` resets them before the next.
 */
#include "Workspace/ChartPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/ExcursionsPanel.h"
#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Overview/DaysGrid.h"
#include "Overview/OutlookCard.h"
#include "OwnRules/ShadowBooksTab.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/RunsLabel.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"
#include "Trades/TradesList.h"
#include "Workspace/BandContent.h"
#include "Workspace/ChartMaker.h"

namespace qx::app {

void ChartPage::pick(Workspace& workspace, Date a, Date b, const Calendar& calendar) {
  const auto range = DayRange::make(a, b, calendar);
  // Picking the range that is already picked clears it, so a second click on the same day acts as
  // a toggle.
  if (*workspace.days == range) {
    workspace.days = std::nullopt;
  } else {
    workspace.days = range;
  }
}

TradeQuery ChartPage::query(const Workspace& workspace, const BandTab& tab) {
  // The days tab follows the trade list's whole query. The other tabs take just the span, so a
  // filter or search text left in the list does not change their charts.
  if (tab.which == BandTab::Case::days) return workspace.query();
  TradeQuery query;
  query.span = workspace.span();
  return query;
}

PaletteColor ChartPage::resultTint(double amount) {
  // Amounts under half a cent count as zero: 0.004 is muted, 0.005 is a gain and -0.005 a loss.
  // This also keeps rounding residue in a sum from taking a colour.
  if (std::abs(amount) < 0.005) return PaletteColor::muted;
  return amount > 0 ? PaletteColor::gain : PaletteColor::loss;
}

// The same half-cent limit as in `resultTint`, so a difference that would be muted as zero gets no
// button.
bool ChartPage::keepsShown(double delta) { return std::abs(delta) >= 0.005; }

std::optional<std::string> ChartPage::chipText(const std::vector<TradeFilter>& filters, const std::string& text,
                                               const std::optional<TradeFocus>& set, const RuleBook& book) {
  std::vector<std::string> parts;
  for (const auto& filter : filters) parts.push_back(TradesList::title(filter, book));
  if (!text.empty()) parts.push_back("\u201c" + text + "\u201d");
  if (set) parts.push_back(set->title);
  // No value means that nothing narrows the list, and `build` then shows no chip.
  if (parts.empty()) return std::nullopt;
  std::string joined;
  // The separator goes before each part but the first. The text btc and a set titled Mondays give
  // “btc” · Mondays.
  for (const auto& part : parts) joined += (joined.empty() ? "" : " \u00b7 ") + part;
  // The chip above the days: the trade list's narrowing the days follow
  return L10n("Only trades in this list: %@", {joined});
}

ChartPage::ChartPage(const Published& published, Workspace& workspace, ChartMaker& maker, const RulesModel& rulesModel,
                     const DayModel& dayModel, const NotesModel& notesModel, std::shared_ptr<const Review> review,
                     std::shared_ptr<const RuleBook> book, BandTab tab, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      maker_(maker),
      rulesModel_(rulesModel),
      dayModel_(dayModel),
      notesModel_(notesModel),
      review_(std::move(review)),
      book_(std::move(book)),
      tab_(tab) {
  setObjectName("chart-page");
  // Without a rule book the page works on no trades.
  if (!book_) book_ = std::make_shared<const RuleBook>();
  // The first build dereferences the book and the review, so both defaults must be in place before
  // it.
  if (!review_) review_ = std::make_shared<const Review>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);
  build();
  // What the page reads of the model and the workspace; a change builds it again.
  const auto again = [this] { schedule(); };
  watches_.push_back(workspace.days.subscribe(again));
  watches_.push_back(workspace.filters.subscribe(again));
  watches_.push_back(workspace.text.subscribe(again));
  watches_.push_back(workspace.set.subscribe(again));
  watches_.push_back(workspace.period.subscribe(again));
  watches_.push_back(rulesModel_.ruleChoices.subscribe(again));
  watches_.push_back(rulesModel_.adopted.subscribe(again));
  watches_.push_back(dayModel_.dayLogs.subscribe(again));
  watches_.push_back(rulesModel_.checkIns.subscribe(again));
  // What the tabs and their views are built from; one change told twice builds once.
  for (auto& watch : maker_.watch(again)) watches_.push_back(std::move(watch));
}

void ChartPage::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  // Queued: a change made from inside one of the page's own controls must not delete it
  // while it is still handling its event.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change told while building queues another run.
    scheduled_ = false;
    clearPage();
    build();
  });
}

void ChartPage::clearPage() {
  // The popup is a window of its own and not an item of the layout, so the loop below would leave
  // it open over a page that has been replaced.
  if (split_) split_->close();
  auto* column = static_cast<QVBoxLayout*>(layout());
  // `takeAt` hands over the layout item but not its widget, so the two are freed separately. The
  // widget is hidden now and deleted later, as it may still be finishing the event that led here;
  // spacers have no widget and lose only their item.
  while (auto* item = column->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old widgets still exist until the event loop deletes them. Resetting the pointers now
  // keeps the accessors from returning a view of the previous build.
  content_ = nullptr;
  grid_ = nullptr;
  chip_ = picked_ = nullptr;
  pickedResult_ = nullptr;
  keeps_ = nullptr;
  keepsLabel_ = nullptr;
  clear_ = showTrades_ = more_ = nullptr;
}

OutlookCard* ChartPage::outlook() const {
  // Null when the page is in its empty state, and also when the tab's view is of another type; the
  // two accessors below work the same way.
  return content_ ? qobject_cast<OutlookCard*>(content_->view()) : nullptr;
}
ExcursionsPanel* ChartPage::excursions() const {
  return content_ ? qobject_cast<ExcursionsPanel*>(content_->view()) : nullptr;
}
ShadowBooksTab* ChartPage::shadows() const {
  return content_ ? qobject_cast<ShadowBooksTab*>(content_->view()) : nullptr;
}

QWidget* ChartPage::emptyState() {
  auto* box = new QWidget(this);
  box->setObjectName("chart-empty");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 48, 0, 48);
  column->setSpacing(8);
  column->addWidget(new ThemedLabel(qtext(tab_.title()), 17, QFont::DemiBold, PaletteColor::ink, box), 0,
                    Qt::AlignHCenter);
  column->addWidget(new ThemedLabel(qtext(L10n("These trades have no data for this chart.")), 13, QFont::Normal,
                                    PaletteColor::muted, box),
                    0, Qt::AlignHCenter);
  more_ = new AppButton(qtext(L10n("Show More Charts")), ButtonKind::edged, ControlSize::regular, box);
  connect(more_, &QAbstractButton::clicked, this, [this] { workspace_.page = Workspace::Page::moreCharts(); });
  column->addSpacing(6);
  column->addWidget(more_, 0, Qt::AlignHCenter);
  return box;
}

void ChartPage::build() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  const auto tabs = maker_.tabs(*review_, *book_);
  // Checked afresh on every build, because a change in the model can take the tab away or bring it
  // back while the page is open.
  available_ = std::find(tabs.begin(), tabs.end(), tab_) != tabs.end();
  if (!available_) {
    layout->addWidget(emptyState());
    layout->addStretch(1);
    // Leaves the chart, chip, bar and grid pointers null, as `clearPage` set them.
    return;
  }
  // The chip's callback captures this reference by reference. That stays valid after `build`
  // returns, since it refers to the workspace object and not to the local name.
  auto& workspace = workspace_;
  const auto& calendar = published_.calendar();
  const Date now = *published_.clock;
  const auto result =
      query(workspace, tab_)
          .run(
              book_->closed, *book_, [this](const std::string& id) { return notesModel_.note(id); }, now, calendar);
  const bool days = tab_.which == BandTab::Case::days;

  if (days) {
    if (auto text = chipText(*workspace.filters, *workspace.text, *workspace.set, *book_)) {
      chip_ = new FocusChip(*text, L10n("Show all trading days"), [&workspace] {
        // Up to three changes are told here, one per value, and `schedule` folds them into one
        // rebuild. Because that rebuild is queued, the chip outlives its own callback.
        workspace.text = std::string();
        workspace.filters = std::vector<TradeFilter>{};
        workspace.set = std::nullopt;
      }, this);
      layout->addWidget(chip_, 0, Qt::AlignLeft);
    }
  }

  std::optional<std::pair<Date, Date>> marked;
  // Stays empty when the query yields no windows, and the chart then receives no period to mark.
  if (result.windows) marked = std::pair{result.windows->current.lower, result.windows->current.upper};
  auto* frame = new Panel(this);
  content_ = new BandContent(
      published_, workspace_, maker_, review_, book_, tab_, result.matching, marked,
      [this](Date a, Date b) { pick(workspace_, a, b, published_.calendar()); }, frame);
  frame->body()->addWidget(content_);
  layout->addWidget(frame);

  if (days && workspace.days->has_value()) {
    // The bar sums `result.rows`, while the chart and the grid are given `result.matching`.
    picked_ = pickedBar(**workspace.days, result.rows);
    layout->addWidget(picked_);
  }
  // `daysInputs` dereferences the day span without testing it, so the grid is made only when there
  // are closed trades and both the first and the last carry a closing time.
  if (days && !book_->closed.empty() && book_->closed.front().closedAt && book_->closed.back().closedAt) {
    grid_ = new DaysGrid(daysInputs(result.matching), this);
    layout->addWidget(grid_);
  }
  layout->addStretch(1);
}

DaysGrid::Inputs ChartPage::daysInputs(const std::vector<RoundTrip>& matching) const {
  const auto& calendar = published_.calendar();
  const Date now = *published_.clock;
  DaysGrid::Inputs in;
  // Relies on the condition in `build` that guards the call; a new caller has to make the same
  // check first.
  const auto span = BandContent::daySpan(*book_, now);
  in.days = DayPnL::days(matching, span->first, span->second, calendar);
  in.picked = *workspace_.days;
  in.kept = rulesModel_.keptDays();
  in.stops = dayModel_.stopDays();
  // The log is looked up when the grid asks for it, whereas the kept and stop days are taken once
  // here. A changed day log reaches those through a rebuild.
  in.log = [this](Date day) { return dayModel_.dayLog(day); };
  in.pick = [this](Date a, Date b) { ChartPage::pick(workspace_, a, b, published_.calendar()); };
  in.calendar = calendar;
  in.firstWeekday = firstWeekday();
  in.now = now;
  in.cellHeight = 62;
  in.spacing = 4;
  return in;
}

QWidget* ChartPage::pickedBar(const DayRange& range, const std::vector<RoundTrip>& trips) {
  double actual = 0;
  for (const auto& trip : trips) actual += trip.realizedPnL();
  // What the rules would have made of these trades, less what was really made. An actual -120
  // against -40 with the rules gives +80, shown in the accent colour; 200 against 150 gives -50,
  // shown as a loss.
  const double delta = resultWithRules(*book_, trips, rulesModel_.rulesOn()) - actual;
  // Widened to match the `%lld` placeholder in the two inflected texts below.
  const auto count = static_cast<long long>(trips.size());

  auto* bar = new FilledBox(PaletteColor::well, 12, this);
  bar->setObjectName("picked-days");
  bar->setFixedHeight(static_cast<int>(std::lround(zoomed(46))));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(14);
  auto* glyph = new ThemedLabel(QStringLiteral("\u25A6"), 14, QFont::Medium, PaletteColor::muted, bar);
  glyph->setAccessibleName({});
  row->addWidget(glyph);
  row->addWidget(new ThemedLabel(qtext(TradesList::title(range, published_.calendar())), 12.5, QFont::DemiBold,
                                 PaletteColor::ink, bar));
  row->addWidget(new ThemedLabel(qtext(Display::inflected("^[%lld trade](inflect: true)", {count})), 12.5,
                                 QFont::Normal, PaletteColor::muted, bar));
  pickedResult_ = new ThemedLabel(qtext(Display::usd(actual, true)), 12.5, QFont::DemiBold, resultTint(actual), bar);
  row->addWidget(pickedResult_);
  // Without a difference worth showing `keeps_` stays null, which `openSplit` allows for when it
  // places the popup.
  if (keepsShown(delta)) {
    const auto tint = delta < 0 ? PaletteColor::loss : PaletteColor::accentInk;
    // The button of what the rules would have kept on the picked days
    auto* label = new RunsLabel(RunsLabel::filled(L10n("Your rules keep %@", {"%@"}),
                                                  {{Display::usd(delta, true), tint, true}}),
                                12.5, QFont::Normal, tint, bar);
    keeps_ = new BareButton(label, bar);
    keeps_->setObjectName("keeps");
    keepsLabel_ = label;
    keeps_->setCursor(Qt::PointingHandCursor);
    keeps_->setToolTip(plainToolTip(L10n("Show what each rule keeps")));
    // The trades are captured by value: the parameter refers to the query result, a local of
    // `build` that is gone by the time of the click.
    connect(keeps_, &QAbstractButton::clicked, this, [this, trips] { openSplit(trips); });
    row->addWidget(keeps_);
  }
  row->addStretch(1);
  row->addSpacing(8);
  clear_ = new AppButton(qtext(L10n("Clear")), ButtonKind::quiet, shifted(ControlSize::small, zoomStep()), bar);
  clear_->setToolTip(plainToolTip(L10n("Clear selected days and return to the period")));
  // Clearing the days removes this bar too, but only in the queued rebuild, after the click has
  // been handled.
  connect(clear_, &QAbstractButton::clicked, this, [this] { workspace_.days = std::nullopt; });
  row->addWidget(clear_);
  showTrades_ = new AppButton(qtext(Display::inflected("Show These ^[%lld Trade](inflect: true)", {count})),
                              ButtonKind::ink, shifted(ControlSize::small, zoomStep()), bar);
  // A picked range can hold no trades; the bar still appears, so that the range can be cleared,
  // but there is nothing to open.
  showTrades_->setEnabled(count > 0);
  // The button says how many trades it opens: the row gives way elsewhere, never its count.
  showTrades_->setMinimumWidth(showTrades_->sizeHint().width());
  connect(showTrades_, &QAbstractButton::clicked, this, [this] { workspace_.go(Workspace::Page::trades()); });
  row->addWidget(showTrades_);
  return bar;
}

void ChartPage::openSplit(const std::vector<RoundTrip>& trips) {
  // One popup at a time. The pointer stays set until the popup is really destroyed, so a click
  // between closing and deletion opens nothing.
  if (split_) return;
  split_ = new QFrame(this, Qt::Popup);
  split_->setObjectName("keeps-split");
  // Closing deletes the popup, whether the split's own callback, a click outside or `clearPage`
  // closes it.
  split_->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(split_);
  column->setContentsMargins(12, 12, 12, 12);
  column->addWidget(maker_.keepsSplit(
      book_, trips,
      [this] {
        // The callback may run when the popup has already gone, hence the test.
        if (split_) split_->close();
      },
      split_));
  // Lets the next click on the button open a new popup.
  connect(split_, &QObject::destroyed, this, [this] { split_ = nullptr; });
  // Sized before it is moved and shown, so it does not appear at a default size first.
  split_->adjustSize();
  // The popup's top left corner goes to the button's lower left corner, or to the page's top left
  // corner when there is no button.
  const QPoint below = keeps_ ? keeps_->mapToGlobal(QPoint(0, keeps_->height())) : mapToGlobal(QPoint(0, 0));
  split_->move(below);
  split_->show();
}

}  // namespace qx::app
