#include "Workspace/BandContent.h"

#include <QVBoxLayout>

#include <algorithm>

#include "Charts/MoneyCard.h"
#include "Charts/PassBookCard.h"
#include "Charts/TwinsCard.h"
#include "Foundation/L10n.h"
#include "LensViews/ReplayChart.h"
#include "Model/Day/DayModel.h"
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
#include "PreTrade/Thesis.h"
#include "Records/CapitalFlows.h"
#include "Records/People.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Trades/DayStrip.h"
#include "Workspace/LensContent.h"

namespace qx::app {

std::optional<ThesisReport> BandContent::thesis(const PositionsModel& positionsModel, const Review& review) {
  return ThesisReport::make(positionsModel.thesisGrades(review));
}

bool BandContent::hasThesis(const PositionsModel& positionsModel, const Review& review) {
  return ThesisReport::enough(positionsModel.thesisGrades(review));
}

std::optional<std::pair<Date, Date>> BandContent::daySpan(const RuleBook& book, Date now) {
  if (book.closed.empty() || !book.closed.front().closedAt || !book.closed.back().closedAt) return std::nullopt;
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
  if (!ups || ups->days.empty()) return std::nullopt;
  MoneyCard::VaultFigures figures;
  if (const auto& vault = *vaultModel.vault) figures.limit = AllowanceVault::due(*vault, published.now()).limit;
  figures.ups = std::move(*ups);
  return figures;
}

BandContent::BandContent(const Published& published, Workspace& workspace, ReviewModel& reviewModel,
                         RulesModel& rulesModel, OwnRulesModel& ownRulesModel, DayModel& dayModel,
                         PositionsModel& positionsModel, VaultModel& vaultModel, SettingsModel& settingsModel,
                         std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, BandTab tab,
                         const Slices& slices, std::vector<RoundTrip> matching,
                         std::optional<std::pair<Date, Date>> marked, Pick pick, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      reviewModel_(reviewModel),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      dayModel_(dayModel),
      positionsModel_(positionsModel),
      vaultModel_(vaultModel),
      settingsModel_(settingsModel),
      review_(std::move(review)),
      book_(std::move(book)),
      tab_(tab) {
  setObjectName(QString::fromStdString("band-content:" + tab_.id()));
  // Everything inside draws as part of the page's panel.
  setProperty("qxInPanel", true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  view_ = build(slices, std::move(matching), std::move(marked), std::move(pick));
  if (view_) column->addWidget(view_);
}

QWidget* BandContent::build(const Slices& slices, std::vector<RoundTrip> matching,
                            std::optional<std::pair<Date, Date>> marked, Pick pick) {
  auto& workspace = workspace_;
  const auto show = [&workspace](const TradeFocus& focus) { workspace.apply(focus); };
  const Review& review = *review_;
  switch (tab_.which) {
    case BandTab::Case::rules:
      return new ReplayChart(published_, rulesModel_, std::nullopt, 230, this);
    case BandTab::Case::days: {
      const auto span = daySpan(*book_, *published_.clock);
      if (!span) {
        auto* empty = new ThemedLabel(qtext(L10n("No closed trades.")), 13, QFont::Normal, PaletteColor::muted, this);
        empty->setObjectName("no-closed-trades");
        return empty;
      }
      const auto& calendar = published_.calendar();
      std::function<void()> clear;
      if (workspace.days->has_value()) clear = [&workspace] { workspace.days = std::nullopt; };
      strip_ = new DayStrip(
          DayPnL::days(matching, span->first, span->second, calendar), marked, std::move(pick), std::move(clear),
          calendar, [this] { return *published_.clock; }, this);
      return strip_;
    }
    case BandTab::Case::habits:
      return new HabitsPage(rulesModel_, dayModel_, review_, book_, show, this);
    case BandTab::Case::lens:
      return LensContent::make(
          tab_.lens, slices, review, book_, show,
          [&workspace](const HoldReport::Moment& moment) { openMoment(workspace, moment); }, published_.calendar(),
          this);
    case BandTab::Case::shadows:
      if (!*rulesModel_.shadows) return nullptr;
      return new ShadowBooksTab(published_, rulesModel_, ownRulesModel_, *rulesModel_.shadows, review_, this);
    case BandTab::Case::thesis: {
      auto report = thesis(positionsModel_, review);
      if (!report) return nullptr;
      return new ThesisTab(std::move(*report), show, this);
    }
    case BandTab::Case::money:
      if (!review.capital) return nullptr;
      return new MoneyCard(*review.capital, moneyVault(published_, vaultModel_), this);
    case BandTab::Case::outlook: {
      const auto outlook = rulesModel_.outlook();
      if (!outlook) return nullptr;
      return new OutlookCard(
          *outlook, *settingsModel_.accountSize,
          [this](std::optional<double> size) { settingsModel_.accountSize = size; }, reviewModel_.walletSize(), this);
    }
    case BandTab::Case::people:
      // The trader who turned public comparison off sees none, even on a page kept from before.
      if (!review.people || !*settingsModel_.comparePublic) return nullptr;
      return new TwinsCard(*review.people, this);
    case BandTab::Case::passBook:
      if (!positionsModel_.passBook->has_value()) return nullptr;
      return new PassBookCard(**positionsModel_.passBook, this);
  }
  return nullptr;
}

}  // namespace qx::app
