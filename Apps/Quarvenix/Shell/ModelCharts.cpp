// The chart pages' views over the whole model.
#include "Shell/ModelCharts.h"

#include <optional>
#include <utility>

#include "Charts/MoneyCard.h"
#include "Charts/PassBookCard.h"
#include "Charts/TwinsCard.h"
#include "LensViews/KeepsSplit.h"
#include "LensViews/ReplayChart.h"
#include "Model/BandReads.h"
#include "Model/Day/DayModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Workspace.h"
#include "Overview/HabitsPage.h"
#include "Overview/OutlookCard.h"
#include "OwnRules/ShadowBooksTab.h"
#include "Positions/ThesisTab.h"
#include "Records/CapitalFlows.h"
#include "Records/People.h"
#include "Workspace/BandContent.h"
#include "Workspace/Sidebar.h"

namespace qx::app {

std::vector<BandTab> bandTabsOf(AppModel& model, const Review& review, const RuleBook& book) {
  // The one place that gathers what Sidebar::tabs needs from the model. ModelCharts::tabs() and
  // ModelCommands::charts() both come here, so the chart pages and the command bar list the same
  // tabs for the same review and book.
  return Sidebar::tabs(publishedOf(model), bandReadsOf(model), positionsOf(model), lensesOf(model), review, book);
}

std::vector<BandTab> ModelCharts::tabs(const Review& review, const RuleBook& book) const {
  return bandTabsOf(model_, review, book);
}

const Slices& ModelCharts::slices(const Review& review, const RuleBook& book) const {
  // The lenses model's own slices are handed on by reference, not copied, so a caller may use them
  // only as long as that model keeps them.
  return lensesOf(model_).slices(review, book);
}

std::vector<Subscription> ModelCharts::watch(const std::function<void()>& changed) const {
  const RulesModel& rules = rulesOf(model_);
  const SettingsModel& settings = settingsOf(model_);
  // One callback serves all of these values, so it learns that something changed but not what. The
  // list has to cover what the views below read: shadows() reads `shadows`, passBook() reads
  // `passBook`, people() reads `comparePublic` and outlook() reads `accountSize`. A view that
  // starts to read another changing value needs a line here, or its page is not told of the
  // change.
  std::vector<Subscription> watches;
  watches.push_back(rules.shadows.subscribe(changed));
  watches.push_back(positionsOf(model_).passBook.subscribe(changed));
  watches.push_back(settings.comparePublic.subscribe(changed));
  watches.push_back(settings.accountSize.subscribe(changed));
  watches.push_back(rules.ruleChoices.subscribe(changed));
  watches.push_back(rules.adopted.subscribe(changed));
  watches.push_back(dayOf(model_).dayLogs.subscribe(changed));
  watches.push_back(rules.checkIns.subscribe(changed));
  return watches;
}

QWidget* ModelCharts::replay(QWidget* parent) {
  return new ReplayChart(publishedOf(model_), rulesOf(model_), std::nullopt, 230, parent);
}

QWidget* ModelCharts::habits(ReviewPtr review, BookPtr book, Show show, QWidget* parent) {
  return new HabitsPage(rulesOf(model_), dayOf(model_), std::move(review), std::move(book), std::move(show), parent);
}

QWidget* ModelCharts::shadows(ReviewPtr review, QWidget* parent) {
  RulesModel& rules = rulesOf(model_);
  // Null means there is nothing to show, as in the other views here that test their data first.
  // Callers have to expect it.
  if (!*rules.shadows) return nullptr;
  return new ShadowBooksTab(publishedOf(model_), rules, ownRulesOf(model_), *rules.shadows, std::move(review), parent);
}

QWidget* ModelCharts::thesis(const Review& review, Show show, QWidget* parent) {
  // Kept in a local that is not const, so that the report can be moved into the tab once it is
  // known to be there.
  auto report = BandContent::thesis(positionsOf(model_), review);
  if (!report) return nullptr;
  return new ThesisTab(std::move(*report), std::move(show), parent);
}

QWidget* ModelCharts::money(const Review& review, QWidget* parent) {
  if (!review.capital) return nullptr;
  return new MoneyCard(*review.capital, BandContent::moneyVault(publishedOf(model_), vaultOf(model_)), parent);
}

QWidget* ModelCharts::outlook(QWidget* parent) {
  // Asked for once and kept, so the outlook tested on the next line is the very one the card
  // shows.
  const auto outlook = rulesOf(model_).outlook();
  if (!outlook) return nullptr;
  SettingsModel& settings = settingsOf(model_);
  // The size the trader enters goes back through the callback into `accountSize`, a value watch()
  // subscribes to. The callback refers to the settings model itself, not to this object, so that
  // model has to live as long as the card.
  return new OutlookCard(
      *outlook, *settings.accountSize, [&settings](std::optional<double> size) { settings.accountSize = size; },
      reviewOf(model_).walletSize(), parent);
}

QWidget* ModelCharts::people(const Review& review, QWidget* parent) {
  // The trader who turned public comparison off sees none, even on a page kept from before.
  if (!review.people || !*settingsOf(model_).comparePublic) return nullptr;
  return new TwinsCard(*review.people, parent);
}

QWidget* ModelCharts::passBook(QWidget* parent) {
  const PositionsModel& positions = positionsOf(model_);
  // The observed value is itself an optional: `->` reaches that optional to ask whether it holds a
  // book, and below the first `*` gives the optional and the second the book.
  if (!positions.passBook->has_value()) return nullptr;
  return new PassBookCard(**positions.passBook, parent);
}

QWidget* ModelCharts::keepsSplit(BookPtr book, std::vector<RoundTrip> trips, std::function<void()> close,
                                 QWidget* parent) {
  return new KeepsSplit(publishedOf(model_), workspaceOf(model_), rulesOf(model_), std::move(book), std::move(trips),
                        std::move(close), parent);
}

}  // namespace qx::app
