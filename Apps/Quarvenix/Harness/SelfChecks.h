#pragma once

// The render harness's scripted self-checks. Each drives the run's central model and its
// navigation model the way the trader's actions would and writes one line per observation
// to its own text file in the output folder; a line that tests an expectation ends in "ok" or
// "FAIL" (or carries a fixed text beginning with "FAIL"). A check whose starting data is
// missing writes no file and leaves an older file of its name as it was. They run on the GUI
// thread, in one pass, in the order undo, widths, round 3, moments.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Records/HoldReport.h"

class QWidget;

namespace qx::app {

class AppModel;

/// `lines` joined by line feeds, with one after the last when `finalFeed`, written whole to
/// `file`; a file that cannot be written is said on the error stream and the run goes on.
void writeCheckLines(const std::filesystem::path& file, const std::vector<std::string>& lines, bool finalFeed);
/// Lets the window's views lay out and drop what the last step replaced, without running any
/// other queued work; the checks call it after each step.
void settleWindow();
/// In a pass that ends the program, delivers what is left queued and drops on the way the
/// work that would never run before it quits, so that the queue is empty again; in any other
/// pass, does nothing.
void dropUnrunWork();

/// "undo.txt": every undoable step of a fixed script (rule states, tags, wallets, the week,
/// the growth, a rule at another value, the tag keys, a token), whether Undo and Redo bring
/// back exactly the saved state before and after it and the toast it showed; then the list
/// gestures, the page changes and the command-bar searches. Nothing without a rule book. The
/// check runs on a history of its own, installed for the run; the window's comes back after.
void checkUndo(AppModel& model, const std::filesystem::path& folder);

/// "widths.txt": whether the rule inspector and the overview's replay hero take exactly the
/// width offered them at the run's text size. Nothing without a review whose book has a rule
/// with a likely range.
void checkWidths(AppModel& model, const std::filesystem::path& folder);
namespace Widths {
/// The widths offered to the rule inspector: 300, 340 and 440 points at the text size.
std::vector<double> inspector();
/// The widths the windows of 960, 1,280 and 1,440 points leave the overview's hero: the
/// window never narrower than its zoomed minimum of 960, less the zoomed sidebar of 240 and
/// the page's 56 points.
std::vector<double> hero();
/// The width `view` takes when `offered` that width (and all the height it asks for): the
/// offered width unless the view cannot shrink to it or will not grow to it.
double taken(QWidget& view, double offered);
/// "<what> offered W: takes T ok", both whole (T rounded half away from zero); "FAIL" in
/// place of "ok" when T is a point or more off.
std::string line(std::string_view what, double offered, double taken);
}  // namespace Widths

/// "round3.txt": rule previews and frequencies, the followed rules, the days grid, the
/// yesterday lines, the habit checks, the number keys and notification buttons, the "No tag"
/// list with tagging by key, and the weekly catch-up. Nothing without a review and a book.
/// Leaves "Late" on key 2 and the workspace reset; every note it changed is put back.
void checkRound3(AppModel& model, const std::filesystem::path& folder);
/// Whether a preview says "keep X, not X." with the same figure twice.
bool sameFigureTwice(const std::string& preview);

/// The step of "]" and "[" over the hold moments (`HoldMap::step`'s form), replaceable so a
/// test can hand the check a faulty one.
using MomentStep = std::function<std::optional<HoldReport::Moment>(
    const HoldReport&, const std::optional<HoldReport::Moment::ID>&, const std::optional<std::string>&,
    const std::vector<std::string>&, bool)>;
/// "moments.txt": the "]" walk over the moments of the review's hold report on the trades
/// list, the "[" walk back, and a row without moments. Nothing without a review, its hold
/// report and a book. Resets the workspace before and after.
void checkMoments(AppModel& model, const std::filesystem::path& folder, const MomentStep& step = {});

}  // namespace qx::app
