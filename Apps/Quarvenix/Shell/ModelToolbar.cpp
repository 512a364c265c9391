// The window toolbar's controls and subtitle over the whole model.
#include "Shell/ModelToolbar.h"

#include <utility>

#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Workspace/Subtitle.h"
#include "Workspace/Toolbar.h"

namespace qx::app {

FreshnessButton* ModelToolbar::freshness() { return new FreshnessButton(publishedOf(model_), reviewOf(model_), true); }

RulesMenu* ModelToolbar::rulesMenu(std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book) {
  // Named so that the sharing callback below can capture the model itself and not `this`: it stays
  // good after this maker is gone, as long as the own rules' model lives.
  OwnRulesModel& ownRules = ownRulesOf(model_);
  return new RulesMenu(
      publishedOf(model_), workspaceOf(model_), rulesOf(model_), ownRules, weekOf(model_), std::move(review),
      std::move(book), [&ownRules] { ownRules.sharingCard = true; }, nullptr, true);
}

std::string pageSubtitleOf(AppModel& model, const Workspace::Page& page, const Review& review, const RuleBook& book,
                           const QWidget* shownIn) {
  // Called from a free function, where `subtitle` is the namespace's own; inside ModelToolbar the
  // member of that name would hide it.
  return subtitle(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model), positionsOf(model),
                  notesOf(model), lensesOf(model), page, review, book, shownIn);
}

std::string ModelToolbar::subtitle(const Workspace::Page& page, const Review& review, const RuleBook& book,
                                   const QWidget* shownIn) {
  // Shares its text with ModelCommands::pageLine(), so a page reads alike in the toolbar and the
  // command bar, save for what `shownIn` changes.
  return pageSubtitleOf(model_, page, review, book, shownIn);
}

}  // namespace qx::app
