#pragma once

#include <string>

#include "Model/Workspace.h"

class QWidget;

namespace qx::app {

class Published;
class Workspace;

class LensesModel;
class NotesModel;
class PositionsModel;
class ReviewModel;
class RulesModel;

/// The one line under a page's title that sums the page up in numbers: the window subtitle,
/// the toolbar strip's second line and the command bar's page preview. While a read runs it
/// is the read's progress line on every page. Keeps nothing; GUI thread only. The Trades
/// page and a narrowed Days chart run the trade query over every closed trip at each call.
/// The figures of the line are recorded as shown in `shownIn` (see Figures).
std::string subtitle(const Published& published, Workspace& workspace, const ReviewModel& reviewModel,
                     const RulesModel& rulesModel, const PositionsModel& positionsModel, const NotesModel& notesModel,
                     const LensesModel& lensesModel, const Workspace::Page& page, const Review& review,
                     const RuleBook& book, const QWidget* shownIn = nullptr);

}  // namespace qx::app
