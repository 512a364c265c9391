/*
 * Assembles the overview page from the review, the rule book and the rules model, and remakes it
 * when something it watches changes. rebuild drops the old sections, decides which blocks apply,
 * has the maker or OverviewCardsRow build them and stacks them in the column. The needs-you list
 * is the exception: it is made once and moved back into place on each rebuild. Show and hide
 * events, and the destructor, keep the positions model informed of whether the page is on screen.
 */
#include "Overview/OverviewPage.h"

#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <cmath>

#include "LensViews/ReplayHero.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsYouList.h"
#include "Overview/FirstSteps.h"
#include "Overview/OverviewCards.h"
#include "Overview/OverviewMaker.h"
#include "Trades/TradeQuery.h"
#include "Trades/TripNotes.h"

namespace qx::app {

namespace OverviewPage {

// The checklist starts from the costliest habit, so a next rule alone is not enough for it: an
// open checklist with a next rule but no habit gives {false, true}.
Blocks blocks(bool startHereClosed, bool hasNextRule, bool hasCostliest) {
  return {!startHereClosed && hasCostliest, hasNextRule || hasCostliest};
}

}  // namespace OverviewPage

OverviewPageView::OverviewPageView(const Published& published, Workspace& workspace, OverviewMaker& sections,
                                   RulesModel& rulesModel, PositionsModel& positionsModel, OverviewReads reads,
                                   std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                                   QWidget* parent)
    : PageScroll(22, parent),
      published_(published),
      workspace_(workspace),
      maker_(sections),
      rulesModel_(rulesModel),
      positionsModel_(positionsModel),
      reads_(reads),
      review_(std::move(review)),
      book_(std::move(book)) {
  setObjectName("overview-page");
  const auto redraw = [this] { rebuild(); };
  watches_.push_back(reads_.startHereClosed.subscribe(redraw));
  watches_.push_back(workspace_.period.subscribe(redraw));
  watches_.push_back(workspace_.days.subscribe(redraw));
  // What the next rule is built from: the followed rules and the choices.
  watches_.push_back(rulesModel_.adopted.subscribe(redraw));
  watches_.push_back(rulesModel_.ruleChoices.subscribe(redraw));
  watches_.push_back(rulesModel_.checkIns.subscribe(redraw));
  rebuild();
}

void OverviewPageView::rebuild() {
  // Deletion waits for the event loop because a rebuild can start from a click inside one of these
  // sections, whose button must survive until its handler returns. Hiding them takes them off
  // screen meanwhile.
  for (auto* section : sections_) {
    section->hide();
    section->deleteLater();
  }
  sections_.clear();
  startHere_ = nullptr;
  hero_ = nullptr;
  cards_ = nullptr;
  if (!review_) return;

  const auto habit = book_ ? OverviewPage::costliest(*review_, *book_) : std::nullopt;
  const auto next = rulesModel_.nextRule();
  const auto blocks = OverviewPage::blocks(*reads_.startHereClosed, next.has_value(), habit.has_value());
  if (blocks.startHere) {
    // Dereferencing the habit is sound here because blocks.startHere is true only when there is
    // one.
    startHere_ = maker_.startHere(habit->rule, column());
    sections_.push_back(startHere_);
  }
  // The list outlives the page's rebuilds, so it stays expanded while the sections around it
  // are made again; it watches what its own items read.
  if (!needs_) needs_ = maker_.needsYou(review_, column());
  if (auto* layout = column()->layout()) layout->removeWidget(needs_);
  // Fixes the order: checklist, needs-you list, then the remaining sections as they were pushed.
  const auto stack = [this] {
    if (startHere_) addSection(startHere_);
    addSection(needs_);
    for (auto* section : sections_) {
      if (section != startHere_) addSection(section);
    }
    // Moving it back into the column hides it; it shows itself only with items.
    needs_->setVisible(!needs_->items().empty());
  };
  // Without a book there are no trades to query, so the hero and the cards are left out, even when
  // there is a next rule. The checklist is missing too, as no habit was looked up.
  if (!book_) {
    stack();
    return;
  }

  TradeQuery query;
  query.span = workspace_.span();
  const auto result = query.run(
      book_->closed, *book_, [this](const std::string& id) { return noteOf(*reads_.notes, id); }, *published_.clock,
      published_.calendar());
  hero_ = maker_.hero(result.rows, result.before, column());
  sections_.push_back(hero_);

  if (blocks.cards) {
    cards_ = new OverviewCardsRow(published_, workspace_, rulesModel_, next, habit, column());
    // A new row starts from its own default width, and a rebuild need not bring a resize event, so
    // the last measured width is handed on.
    cards_->setPageWidth(width_);
    sections_.push_back(cards_);
  }
  stack();
}

OverviewPageView::~OverviewPageView() {
  // This has to happen here: once the base destructors run, a hide event no longer reaches this
  // class's override.
  if (shown_) setShown(false);
}

void OverviewPageView::showEvent(QShowEvent* event) {
  PageScroll::showEvent(event);
  setShown(true);
}

void OverviewPageView::hideEvent(QHideEvent* event) {
  PageScroll::hideEvent(event);
  setShown(false);
}

void OverviewPageView::setShown(bool shown) {
  shown_ = shown;
  positionsModel_.overviewShown = shown;
  positionsModel_.lookFront(false);
}

void OverviewPageView::resizeEvent(QResizeEvent* event) {
  PageScroll::resizeEvent(event);
  width_ = event->size().width();
  if (cards_) cards_->setPageWidth(width_);
}

}  // namespace qx::app
