// The workspace's pages over the whole model.
#include "Shell/ModelPages.h"

#include <algorithm>
#include <utility>

#include "Advisor/SecondOpinion.h"
#include "Inspector/TripInspector.h"
#include "LensViews/ReplayHero.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/BandReads.h"
#include "Model/Day/DayModel.h"
#include "Model/FollowingReads.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OverviewReads.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsYouList.h"
#include "Onboarding/WalletsMenu.h"
#include "Overview/FirstSteps.h"
#include "Overview/OverviewPage.h"
#include "Positions/OpenPositions.h"
#include "Positions/PositionCard.h"
#include "RulesPage/RulePane.h"
#include "RulesPage/RulesPage.h"
#include "Settings/BrowsersTab.h"
#include "Settings/DataTab.h"
#include "Settings/JournalTab.h"
#include "Settings/NotificationsTab.h"
#include "Settings/OpinionTab.h"
#include "Shell/ModelCommands.h"
#include "Trades/RowMenus.h"
#include "Trades/TradesView.h"
#include "VaultViews/VaultPane.h"
#include "Workspace/ChartGallery.h"
#include "Workspace/ChartPage.h"
#include "Workspace/CommandBar.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {

ListPage* ModelPages::listPage(ReviewPtr review, BookPtr book, QWidget* parent) {
  // `*this` goes in as the maker of further views, so this object has to outlive the page. The
  // review and the book are taken by value and moved on, here and in the other makers, so neither
  // may be read after the call that receives them.
  return new ListPage(publishedOf(model_), workspaceOf(model_), *this, positionsOf(model_), notesOf(model_),
                      std::move(review), std::move(book), parent);
}

QWidget* ModelPages::rulesPage(ReviewPtr review, BookPtr book, QWidget* parent) {
  return new RulesPage(publishedOf(model_), workspaceOf(model_), rulesOf(model_), ownRulesOf(model_),
                       settingsOf(model_), std::move(review), std::move(book), parent);
}

QWidget* ModelPages::overviewPage(ReviewPtr review, BookPtr book, QWidget* parent) {
  return new OverviewPageView(publishedOf(model_), workspaceOf(model_), *this, rulesOf(model_), positionsOf(model_),
                              overviewReadsOf(model_), std::move(review), std::move(book), parent);
}

StartHereView* ModelPages::startHere(RuleBook::Rule habit, QWidget* parent) {
  // The rule is taken by value and moved in, so the view does not lean on a rule book that may be
  // replaced later.
  return new StartHereView(publishedOf(model_), workspaceOf(model_), rulesOf(model_), walletsOf(model_),
                           settingsOf(model_), std::move(habit), parent);
}

NeedsYouList* ModelPages::needsYou(ReviewPtr review, QWidget* parent) {
  // The context is filled by position: the capabilities have to stay in the order
  // NeedsYou::Context expects, with the review last. The parent belongs to the list and stays
  // outside the braces.
  return new NeedsYouList(NeedsYou::Context{publishedOf(model_), workspaceOf(model_), reviewOf(model_), rulesOf(model_),
                                            dayOf(model_), positionsOf(model_), walletsOf(model_), notesOf(model_),
                                            weekOf(model_), problemsOf(model_), std::move(review)},
                          parent);
}

ReplayHero* ModelPages::hero(std::vector<RoundTrip> rows, std::optional<std::vector<RoundTrip>> before,
                             QWidget* parent) {
  // `before` is passed on as an optional, so no earlier rows (nullopt) stays distinct from an
  // empty list of them.
  return new ReplayHero(publishedOf(model_), workspaceOf(model_), reviewOf(model_), rulesOf(model_), walletsOf(model_),
                        std::move(rows), std::move(before), parent);
}

QWidget* ModelPages::chartPage(ReviewPtr review, BookPtr book, const BandTab& tab) {
  // The page gets `charts_` to make its views with. That is a member and not a local, so it is
  // still there when the page asks for a view after this call has returned. No parent is given, so
  // the caller has to place the page in a widget or delete it.
  return new ChartPage(publishedOf(model_), workspaceOf(model_), charts_, rulesOf(model_), dayOf(model_),
                       notesOf(model_), std::move(review), std::move(book), tab);
}

QWidget* ModelPages::chartGallery(ReviewPtr review, BookPtr book) {
  // Unlike chartPage(), the gallery is not given `charts_`: it gets the band's reads, the
  // positions and the lenses. It too starts without a parent.
  return new ChartGallery(publishedOf(model_), workspaceOf(model_), bandReadsOf(model_), positionsOf(model_),
                          lensesOf(model_), std::move(review), std::move(book));
}

OpenPositions* ModelPages::openPositions(ReviewPtr review, BookPtr book, std::vector<RoundTrip> open,
                                         std::vector<Network> networks) {
  // The menu's hooks are built anew for each view, over the wallets and the navigator. The trade
  // list and the two panes below build theirs alike, so a change to what the hooks need touches
  // all four. The view has no parent yet and is the caller's to place.
  return new OpenPositions(publishedOf(model_), workspaceOf(model_), rulesOf(model_), positionsOf(model_),
                           notesOf(model_), TripMenu::Hooks::live(walletsOf(model_), navigatorOf(model_)),
                           std::move(review), std::move(book), std::move(open), std::move(networks));
}

TradesView* ModelPages::tradesView(ReviewPtr review, BookPtr book, std::vector<Network> networks) {
  return new TradesView(publishedOf(model_), workspaceOf(model_), reviewOf(model_), rulesOf(model_), notesOf(model_),
                        TripMenu::Hooks::live(walletsOf(model_), navigatorOf(model_)), std::move(review),
                        std::move(book), std::move(networks));
}

QWidget* ModelPages::tradePane(const RoundTrip& trip, ReviewPtr review, BookPtr book, std::set<std::string> first,
                               std::function<void()> close, QWidget* parent) {
  // `first` and `close` are moved in with the review and the book. Unlike positionPane(), this
  // needs no lookup, since the caller already holds the trip, and so it has no null result.
  return new TripInspector(trip, publishedOf(model_), workspaceOf(model_), rulesOf(model_), sealsOf(model_),
                           notesOf(model_), TripMenu::Hooks::live(walletsOf(model_), navigatorOf(model_)),
                           std::move(review), std::move(book), std::move(first), std::move(close), parent);
}

QWidget* ModelPages::positionPane(const std::string& id, ReviewPtr review, BookPtr book, std::function<void()> close,
                                  QWidget* parent) {
  // A named local, because `found` points into it: searching the call's result directly would
  // leave the iterator without a list to point into.
  const auto calls = positionsOf(model_).positionCalls();
  const auto found = std::ranges::find_if(calls, [&](const PositionCall& call) { return call.id() == id; });
  // An id that is no longer among the position calls, such as one kept from before the position
  // went, gives no pane. The caller has to handle null, and `close` is then dropped without being
  // called.
  if (found == calls.end()) return nullptr;
  // The same inspector as tradePane() makes, over the trip of the call that was found. The empty
  // braces stand for `first`, which this pane's caller has no way to give.
  auto* inspector =
      new TripInspector(found->trip, publishedOf(model_), workspaceOf(model_), rulesOf(model_), sealsOf(model_),
                        notesOf(model_), TripMenu::Hooks::live(walletsOf(model_), navigatorOf(model_)),
                        std::move(review), std::move(book), {}, std::move(close), parent);
  // The card is added after the inspector is made, which is what sets this pane apart from a plain
  // trade's. By now the review, the book and `close` have been moved away, so the card is built
  // from the capabilities and the id alone.
  inspector->showPosition(PositionCard::inPane(publishedOf(model_), workspaceOf(model_), rulesOf(model_),
                                               positionsOf(model_), notesOf(model_), id));
  return inspector;
}

QWidget* ModelPages::rulePane(BookPtr book, const std::string& id, QWidget* parent) {
  // Made through a factory and not with `new` here; it gets the id together with the book to find
  // the rule in.
  return RulePane::make(publishedOf(model_), workspaceOf(model_), rulesOf(model_), ownRulesOf(model_),
                        followingReadsOf(model_), std::move(book), id, parent);
}

QWidget* ModelPages::opinion(ReviewPtr review) {
  return new SecondOpinion(publishedOf(model_), advisorsOf(model_), std::move(review));
}

std::unique_ptr<CommandBar> ModelPages::commandBar(ReviewPtr review, BookPtr book, std::function<void()> share,
                                                   std::function<void()> openSettings) const {
  // The bar shares ownership of a ModelCommands made just for it, which holds nothing but a
  // reference to the model. The bar may therefore outlive this object, but not the model.
  // `openSettings` may be an empty function, as that is its default in the header.
  return std::make_unique<CommandBar>(publishedOf(model_), workspaceOf(model_), navigatorOf(model_), rulesOf(model_),
                                      std::make_shared<ModelCommands>(model_), std::move(review), std::move(book),
                                      std::move(share), std::move(openSettings));
}

DataTab* ModelSettingsTabs::data(Edited edited, std::optional<bool> tokensLikeYours) const {
  // `tokensLikeYours` is passed on as an optional, so "not known" stays distinct from false. None
  // of the tabs made here gets a parent; the caller has to place them.
  return new DataTab(publishedOf(model_), reviewOf(model_), walletsOf(model_), settingsOf(model_), std::move(edited),
                     tokensLikeYours);
}

OpinionTab* ModelSettingsTabs::opinion(Edited edited) const {
  return new OpinionTab(publishedOf(model_), advisorsOf(model_), std::move(edited));
}

NotificationsTab* ModelSettingsTabs::notifications() const {
  // Takes no `Edited` callback, unlike the data and opinion tabs.
  return new NotificationsTab(dayOf(model_), positionsOf(model_), sealsOf(model_), notesOf(model_), settingsOf(model_));
}

JournalTab* ModelSettingsTabs::journal() const {
  return new JournalTab(publishedOf(model_), dayOf(model_), journalOf(model_), settingsOf(model_));
}

BrowsersTab* ModelSettingsTabs::browsers() const { return new BrowsersTab(publishedOf(model_), gateOf(model_)); }

QWidget* ModelSettingsTabs::vault() const {
  return new VaultPane(publishedOf(model_), rulesOf(model_), vaultOf(model_), settingsOf(model_));
}

QWidget* ModelSidebarAsks::walletsMenu(QWidget* parent) {
  return new WalletsMenu(publishedOf(model_), walletsOf(model_), true, parent);
}

// Raises the same flag as the command bar's request, so whatever follows the wallets model need
// not know who asked.
void ModelSidebarAsks::addWallet() { walletsOf(model_).addingWallet = true; }

void ModelSidebarAsks::writeOwnRules() { ownRulesOf(model_).editingRules = true; }

// The mark is kept in the settings model and not here, so a sidebar made anew with another
// ModelSidebarAsks still finds the tip done.
bool ModelSidebarAsks::chartsTipDone() const { return settingsOf(model_).chartsTipDone(); }

void ModelSidebarAsks::finishChartsTip() { settingsOf(model_).finishChartsTip(); }

}  // namespace qx::app
