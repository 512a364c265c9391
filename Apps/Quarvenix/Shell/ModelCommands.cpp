// The command bar's reads and requests over the whole model.
#include "Shell/ModelCommands.h"

#include "Shell/ModelCharts.h"
#include "Shell/ModelToolbar.h"

#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Trades/ExportTrades.h"

namespace qx::app {

std::vector<BandTab> ModelCommands::charts(const Review& review, const RuleBook& book) const {
  return bandTabsOf(model_, review, book);
}

// A reference to the notes the model holds now, not a copy.
const TripNotes& ModelCommands::notes() const { return *notesOf(model_).notes; }

bool ModelCommands::offersYear() const { return weekOf(model_).thisYear().has_value(); }

// Goes with exportTrades(): this asks by the published state alone, while the export itself also
// takes the notes.
bool ModelCommands::offersExport() const { return ExportTrades::available(publishedOf(model_)); }

std::optional<TokenLink> ModelCommands::pastedToken(std::string_view text) const {
  return positionsOf(model_).pastedToken(text);
}

std::string ModelCommands::pageLine(const Workspace::Page& page, const Review& review, const RuleBook& book) const {
  // Leaves out `shownIn`, which is then null, as the command bar previews a page that no widget
  // need be showing.
  return pageSubtitleOf(model_, page, review, book);
}

std::string ModelCommands::lensLine(Lens lens, const Review& review, const RuleBook& book) const {
  return lensesOf(model_).slices(review, book).subtitle(lens);
}

void ModelCommands::readAgain() { reviewOf(model_).runReview(true, false); }

// Only sets a flag in the wallets model and returns; ModelSidebarAsks::addWallet() sets the same
// one, so both ways in lead to the same place. writeOwnRules() is shared in the same manner.
void ModelCommands::addWallet() { walletsOf(model_).addingWallet = true; }

void ModelCommands::writeOwnRules() { ownRulesOf(model_).editingRules = true; }

void ModelCommands::showYear() { weekOf(model_).showingYear = true; }

void ModelCommands::exportTrades() { ExportTrades::run(publishedOf(model_), notesOf(model_)); }

void ModelCommands::keepSettingsTab(const std::string& tab) { settingsOf(model_).keepSettingsTab(tab); }

}  // namespace qx::app
