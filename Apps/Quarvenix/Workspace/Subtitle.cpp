#include "Workspace/Subtitle.h"

#include <QString>

#include <memory>
#include <optional>

#include "Foundation/L10n.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Slices.h"
#include "Model/Workspace.h"
#include "Sample/Sample.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Trades/TradePeriod.h"

namespace qx::app {
namespace {

constexpr std::string_view kSeparator = " \u00b7 ";

std::string fromAll(const RuleBook& book) {
  return Display::inflected("From all ^[%lld trade](inflect: true)", {book.closed.size()});
}

TradeQuery::Picks listed(const Published& published, Workspace& workspace, const NotesModel& notesModel,
                         const RuleBook& book) {
  const TradeQuery::NoteLookup note = [&notesModel](const std::string& id) { return notesModel.note(id); };
  return workspace.query().pick(book.closed, book, note, published.now(), published.calendar());
}

std::string chartLine(const Published& published, Workspace& workspace, const NotesModel& notesModel,
                      const LensesModel& lensesModel, const BandTab& tab, const Review& review, const RuleBook& book) {
  switch (tab.which) {
    case BandTab::Case::lens: {
      const std::string summary = lensesModel.slices(review, book).subtitle(tab.lens);
      return summary.empty() ? fromAll(book) : Display::prose(summary);
    }
    case BandTab::Case::days: {
      // Only the focus set, the filters and the search text narrow here: a period or a span
      // of days alone leaves the chart's own line.
      const Workspace& ws = workspace;
      if (!ws.filters->empty() || !ws.text->empty() || ws.set->has_value())
        return Display::inflected("From ^[%lld trade](inflect: true) in the list",
                                  {listed(published, workspace, notesModel, book).matching.size()});
      break;
    }
    default:
      break;
  }
  if (auto about = tab.about()) return *about;
  return fromAll(book);
}

std::string overviewLine(const Published& published, const Review& review, const QWidget* shownIn) {
  const std::string wallets = published.showsSample()
                                  ? L10n("Sample trader")
                                  : Display::inflected("^[%lld wallet](inflect: true)", {published.wallets->size()});
  const std::int64_t scored = review.stats.scored;
  std::int64_t closed = 0;
  for (const auto& trip : review.trips) closed += trip.isClosed() ? 1 : 0;
  const std::int64_t left = closed - scored;
  Figures::count(shownIn, Figures::Key::countedTrades(), scored);
  Figures::count(shownIn, Figures::Key::notCountedTrades(), left);
  // The wallets, then counts of trades
  if (left > 0)
    return Display::inflected("%@ · ^[%lld trade](inflect: true) · %lld not counted", {wallets, scored, left});
  // The wallets, then a count of trades
  return Display::inflected("%@ · ^[%lld trade](inflect: true)", {wallets, scored});
}

std::string tradesLine(const Published& published, Workspace& workspace, const NotesModel& notesModel,
                       const RuleBook& book, const QWidget* shownIn) {
  const auto rows = listed(published, workspace, notesModel, book).rows;
  // Every row counted, as the list's bar and its days count them: a trade not counted in the
  // results still has the result of what it sold.
  const double result = listedResult(rows);
  std::string period;
  const Workspace& ws = workspace;
  if (!ws.narrowed()) {
    Figures::count(shownIn, Figures::Key::closedTrades(), static_cast<long long>(rows.size()));
    Figures::usd(shownIn, Figures::Key::closedResult(), result);
  }
  if (ws.days->has_value()) {
    // The trades shown are those of the days picked on the Days chart
    period = L10n("days picked");
  } else if (ws.period->has_value()) {
    period = QString::fromStdString(title(**ws.period)).toLower().toStdString();
  } else {
    // A period of trades: all trades
    period = L10n("all time");
  }
  // A count of closed trades, their P&L, then the period
  return L10n("%lld closed · %@ · %@", {rows.size(), Display::usd(result, true), period});
}

std::string positionsLine(const PositionsModel& positionsModel, const Review& review) {
  std::int64_t open = 0;
  double value = 0;
  for (const auto& trip : review.trips) {
    if (trip.isClosed()) continue;
    ++open;
    if (trip.markPrice) value += trip.held * *trip.markPrice;
  }
  // A count of open positions, then their value at the price now
  std::string line = L10n("%lld open · %@ at current price", {open, Display::usd(value)});
  const auto waiting = positionsModel.undecided();
  if (!waiting.empty())
    line += std::string(kSeparator) + Display::inflected("^[%lld decision](inflect: true)", {waiting.size()});
  return line;
}

/// What the rules that are on keep over the book's trips. The last sum is kept for the book
/// (known by its results, which its copies share) and the rules: the subtitle asks on every
/// change of the rules, and moving a rule between Test and Follow leaves the rules on as
/// they were.
double keptSum(const RuleBook& book, const RuleBook::RuleIDs& on) {
  struct Last {
    std::weak_ptr<RuleBook::Memo> book{};
    RuleBook::RuleIDs on{};
    double kept{};
  };
  thread_local std::optional<Last> last;
  const auto same = [&](const std::weak_ptr<RuleBook::Memo>& kept) {
    return !kept.owner_before(book.memo) && !book.memo.owner_before(kept) && !kept.expired();
  };
  if (last && same(last->book) && last->on == on) return last->kept;
  double kept = 0;
  for (const auto& [trip, dollars] : book.kept(on)) kept += dollars;
  last = Last{book.memo, on, kept};
  return kept;
}

std::string rulesLine(const RulesModel& rulesModel, const RuleBook& book, const QWidget* shownIn) {
  const auto on = rulesModel.rulesOn();
  if (on.empty()) return Display::inflected("^[%lld rule](inflect: true) from your trades", {book.rules.size()});
  const double kept = keptSum(book, on);
  Figures::usd(shownIn, Figures::Key::rulesKeep(), kept);
  Figures::count(shownIn, Figures::Key::rulesOn(), static_cast<long long>(on.size()));
  // A count of rules, then how many are in the replay and what they keep
  return L10n("%lld from your trades · %lld in the replay keep %@", {book.rules.size(), on.size(), Display::usd(kept, true)});
}

}  // namespace

std::string subtitle(const Published& published, Workspace& workspace, const ReviewModel& reviewModel,
                     const RulesModel& rulesModel, const PositionsModel& positionsModel, const NotesModel& notesModel,
                     const LensesModel& lensesModel, const Workspace::Page& page, const Review& review,
                     const RuleBook& book, const QWidget* shownIn) {
  if (const auto& progress = *reviewModel.progress) return *progress;
  switch (page.kind) {
    case Workspace::Page::Kind::chart:
      return chartLine(published, workspace, notesModel, lensesModel, page.tab, review, book);
    case Workspace::Page::Kind::overview:
      return overviewLine(published, review, shownIn);
    case Workspace::Page::Kind::trades:
      return tradesLine(published, workspace, notesModel, book, shownIn);
    case Workspace::Page::Kind::positions:
      return positionsLine(positionsModel, review);
    case Workspace::Page::Kind::rules:
      return rulesLine(rulesModel, book, shownIn);
    case Workspace::Page::Kind::moreCharts: return L10n("Every trade chart without its own row");
  }
  return {};
}

}  // namespace qx::app
