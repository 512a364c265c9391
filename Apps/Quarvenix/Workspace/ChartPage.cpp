#include "Workspace/ChartPage.h"

#include <QVBoxLayout>

#include <algorithm>

#include "Charts/ExcursionsPanel.h"
#include "Model/AppModel.h"
#include "Overview/DaysGrid.h"
#include "Overview/HabitsPage.h"
#include "Overview/OutlookCard.h"
#include "OwnRules/ShadowBooksTab.h"

namespace qx::app {

bool ChartPage::draws(const BandTab& tab) {
  switch (tab.which) {
    case BandTab::Case::days:
    case BandTab::Case::habits:
    case BandTab::Case::outlook:
    case BandTab::Case::shadows: return true;
    case BandTab::Case::lens: return tab.lens == Lens::inside;
    default: return false;
  }
}

void ChartPage::pick(Workspace& workspace, Date a, Date b, const Calendar& calendar) {
  const auto range = DayRange::make(a, b, calendar);
  if (*workspace.days == range) {
    workspace.days = std::nullopt;
  } else {
    workspace.days = range;
  }
}

ChartPage::ChartPage(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                     BandTab tab, QWidget* parent)
    : QWidget(parent), model_(model), review_(std::move(review)), book_(std::move(book)), tab_(tab) {
  setObjectName("chart-page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  build();
}

void ChartPage::build() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  switch (tab_.which) {
    case BandTab::Case::habits:
      layout->addWidget(new HabitsPage(model_, review_, book_,
                                       [this](const TradeFocus& focus) { model_.workspace.apply(focus); }, this));
      break;
    case BandTab::Case::days: {
      if (!book_ || book_->closed.empty() || !book_->closed.front().closedAt || !book_->closed.back().closedAt) break;
      layout->addSpacing(6);
      grid_ = new DaysGrid(daysInputs(), this);
      layout->addWidget(grid_);
      // The pick comes back from the workspace, whoever set it.
      watches_.push_back(model_.workspace.days.subscribe([this] { grid_->setPicked(*model_.workspace.days); }));
      const auto redraw = [this] { refreshDays(); };
      watches_.push_back(model_.dayLogs.subscribe(redraw));
      watches_.push_back(model_.checkIns.subscribe(redraw));
      break;
    }
    case BandTab::Case::outlook: {
      holder_ = new QWidget(this);
      auto* column = new QVBoxLayout(holder_);
      column->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(holder_);
      rebuildOutlook();
      // A new size, or other rules on, make another outlook.
      const auto redraw = [this] { rebuildOutlook(); };
      watches_.push_back(model_.accountSize.subscribe(redraw));
      watches_.push_back(model_.ruleChoices.subscribe(redraw));
      watches_.push_back(model_.adopted.subscribe(redraw));
      break;
    }
    case BandTab::Case::shadows: {
      holder_ = new QWidget(this);
      auto* column = new QVBoxLayout(holder_);
      column->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(holder_);
      rebuildShadows();
      // A saved book or a new review replays the books again.
      watches_.push_back(model_.shadows.subscribe([this] { rebuildShadows(); }));
      break;
    }
    case BandTab::Case::lens:
      if (tab_.lens == Lens::inside && review_ && !review_->excursions.empty()) {
        excursions_ = new ExcursionsPanel(review_->excursions, book_, this);
        layout->addWidget(excursions_);
      }
      break;
    default: break;
  }
  layout->addStretch(1);
}

DaysGrid::Inputs ChartPage::daysInputs() const {
  const auto& calendar = model_.setup().calendar;
  const Date now = *model_.clock;
  DaysGrid::Inputs in;
  in.days = DayPnL::days(book_->closed, *book_->closed.front().closedAt,
                         std::max(*book_->closed.back().closedAt, now), calendar);
  in.picked = *model_.workspace.days;
  in.kept = model_.keptDays();
  in.stops = model_.stopDays();
  in.log = [this](Date day) { return model_.dayLog(day); };
  in.pick = [this](Date a, Date b) { ChartPage::pick(model_.workspace, a, b, model_.setup().calendar); };
  in.calendar = calendar;
  in.firstWeekday = firstWeekday();
  in.now = now;
  in.cellHeight = 62;
  in.spacing = 4;
  return in;
}

void ChartPage::refreshDays() {
  if (grid_) grid_->setInputs(daysInputs());
}

void ChartPage::rebuildOutlook() {
  if (!holder_) return;
  if (outlook_) {
    outlook_->hide();
    outlook_->deleteLater();
    outlook_ = nullptr;
  }
  const auto outlook = model_.outlook();
  if (!outlook) return;
  outlook_ = new OutlookCard(
      *outlook, *model_.accountSize, [this](std::optional<double> size) { model_.accountSize = size; },
      model_.walletSize(), holder_);
  holder_->layout()->addWidget(outlook_);
}

}  // namespace qx::app

namespace qx::app {

void ChartPage::rebuildShadows() {
  auto* column = static_cast<QVBoxLayout*>(holder_->layout());
  while (auto* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  shadows_ = nullptr;
  // Without a report the tab shows nothing.
  if (const auto report = *model_.shadows) {
    shadows_ = new ShadowBooksTab(model_, report, review_, holder_);
    column->addWidget(shadows_);
  }
}

}  // namespace qx::app
