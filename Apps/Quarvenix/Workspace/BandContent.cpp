/*
 * Picks and builds the one view that a chart page shows for its tab, and derives the smaller
 * inputs such views need from the models. The constructor stores the review, rule book and tab
 * first and calls build last, because build reads those members and hands this widget out as
 * parent. The days strip is put together here, while the other tabs pass their inputs to the chart
 * maker or to the lens factory. What the trader picks in a view comes back through callbacks that
 * write to the workspace, so the workspace must outlive this widget.
 */
#include "Workspace/BandContent.h"

#include <QVBoxLayout>

#include <algorithm>

#include "Charts/MoneyCard.h"
#include "Foundation/L10n.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Workspace.h"
#include "PreTrade/Thesis.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Trades/DayStrip.h"
#include "Workspace/ChartMaker.h"
#include "Workspace/LensContent.h"

namespace qx::app {

std::optional<ThesisReport> BandContent::thesis(const PositionsModel& positionsModel, const Review& review) {
  return ThesisReport::make(positionsModel.thesisGrades(review));
}

// Grades the same review as thesis does and stops at the count, so both answers rest on the same
// input.
bool BandContent::hasThesis(const PositionsModel& positionsModel, const Review& review) {
  return ThesisReport::enough(positionsModel.thesisGrades(review));
}

std::optional<std::pair<Date, Date>> BandContent::daySpan(const RuleBook& book, Date now) {
  // Trusts the order of book.closed: the front is taken as the first close and the back as the
  // last, with no search. A missing close at either end gives no span.
  if (book.closed.empty() || !book.closed.front().closedAt || !book.closed.back().closedAt) return std::nullopt;
  // The end never falls before the last close: a last close on day 10 with now on day 8 ends on
  // day 10, and with now on day 12 it ends on day 12.
  return std::pair{*book.closed.front().closedAt, std::max(*book.closed.back().closedAt, now)};
}

void BandContent::openMoment(Workspace& workspace, const HoldReport::Moment& moment) {
  if (workspace.page->kind != Workspace::Page::Kind::trades) workspace.go(Workspace::Page::trades());
  workspace.open(moment.id.trip);
  workspace.moment = moment.id;
}

std::optional<MoneyCard::VaultFigures> BandContent::moneyVault(const Published& published,
                                                               const VaultModel& vaultModel) {
  auto ups = vaultModel.topUps();
  // A missing result and an empty list of days both count as nothing to show.
  if (!ups || ups->days.empty()) return std::nullopt;
  MoneyCard::VaultFigures figures;
  if (const auto& vault = *vaultModel.vault) figures.limit = AllowanceVault::due(*vault, published.now()).limit;
  figures.ups = std::move(*ups);
  return figures;
}

BandContent::BandContent(const Published& published, Workspace& workspace, ChartMaker& maker,
                         std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, BandTab tab,
                         std::vector<RoundTrip> matching, std::optional<std::pair<Date, Date>> marked, Pick pick,
                         QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      maker_(maker),
      review_(std::move(review)),
      book_(std::move(book)),
      tab_(tab) {
  setObjectName(QString::fromStdString("band-content:" + tab_.id()));
  // Everything inside draws as part of the page's panel.
  setProperty("qxInPanel", true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  view_ = build(std::move(matching), std::move(marked), std::move(pick));
  // A null view is allowed and leaves the body empty.
  if (view_) column->addWidget(view_);
}

QWidget* BandContent::build(std::vector<RoundTrip> matching, std::optional<std::pair<Date, Date>> marked, Pick pick) {
  auto& workspace = workspace_;
  // Captures the workspace and not this, so the action depends only on the workspace's lifetime.
  const auto show = [&workspace](const TradeFocus& focus) { workspace.apply(focus); };
  const Review& review = *review_;
  switch (tab_.which) {
    case BandTab::Case::rules:
      return maker_.replay(this);
    case BandTab::Case::days: {
      const auto span = daySpan(*book_, *published_.clock);
      // Here the label becomes the view and strip_ stays null.
      if (!span) {
        auto* empty = new ThemedLabel(qtext(L10n("No closed trades.")), 13, QFont::Normal, PaletteColor::muted, this);
        empty->setObjectName("no-closed-trades");
        return empty;
      }
      const auto& calendar = published_.calendar();
      std::function<void()> clear;
      // Only a picked window of days gets a clear action; otherwise the strip receives an empty
      // function.
      if (workspace.days->has_value()) clear = [&workspace] { workspace.days = std::nullopt; };
      // The clock goes in as a function, so the strip can read the current time later instead of
      // keeping the time of this build.
      strip_ = new DayStrip(
          DayPnL::days(matching, span->first, span->second, calendar), marked, std::move(pick), std::move(clear),
          calendar, [this] { return *published_.clock; }, this);
      return strip_;
    }
    case BandTab::Case::habits:
      return maker_.habits(review_, book_, show, this);
    case BandTab::Case::lens:
      return LensContent::make(
          tab_.lens, maker_.slices(review, *book_), review, book_, show,
          [&workspace](const HoldReport::Moment& moment) { openMoment(workspace, moment); }, published_.calendar(),
          this);
    case BandTab::Case::shadows:
      return maker_.shadows(review_, this);
    case BandTab::Case::thesis:
      return maker_.thesis(review, show, this);
    case BandTab::Case::money:
      return maker_.money(review, this);
    case BandTab::Case::outlook:
      return maker_.outlook(this);
    case BandTab::Case::people:
      return maker_.people(review, this);
    case BandTab::Case::passBook:
      return maker_.passBook(this);
  }
  // Each case above returns, so only a value that no case names gets here.
  return nullptr;
}

}  // namespace qx::app
