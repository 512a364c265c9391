#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Trades/TradeQuery.h"

namespace qx::app {

class Published;
class Workspace;
class RulesModel;
class ThemedLabel;
class TileButton;

/// How the panel of each rule's part reads its figures, apart from any drawing.
namespace Split {

/// The tint of what a rule adds: muted under $1 either way, loss ink from −$1, accent ink
/// from +$1. An amount that is not a number reads as muted.
PaletteColor tint(double adds);
/// The row's help: the plain name, or, under $1 either way, that it adds less than $1.
std::string help(double adds, const std::string& fullName);
/// Whether the footnote on overlapping rules shows: an overlap of $0.50 or more either way.
bool footnote(double overlap);
/// "Multiple rules affect some of these trades. Together, they keep +$40.00. The “Only this
/// rule” values add up to +$55.00." (the column's heading quoted), summed over every share,
/// also one without a row.
std::string footnoteText(const RuleShares& split);
/// What assistive technologies read as a row's value.
std::string spokenValue(const RuleShare& share);

}  // namespace Split

/// Which of the rules that are on does the work on `rows`: per rule, what it adds on top of
/// the other rules and what it would keep alone, with a footnote where the rules overlap.
/// A click on a rule first calls `close` (the caller's popover), then opens the rule on the
/// Rules page.
class KeepsSplit : public QWidget {
  Q_OBJECT
 public:
  KeepsSplit(const Published& published, Workspace& workspace, RulesModel& rulesModel,
             std::shared_ptr<const RuleBook> book, std::vector<RoundTrip> rows, std::function<void()> close,
             QWidget* parent = nullptr);

  const RuleShares& split() const { return split_; }
  /// One button per shown row, in order.
  const std::vector<TileButton*>& rowButtons() const { return rows_; }
  ThemedLabel* footnoteLabel() const { return footnote_; }

 private:
  void rebuild();
  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  std::shared_ptr<const RuleBook> book_;
  std::vector<RoundTrip> trips_;
  std::function<void()> close_;
  RuleShares split_;
  QWidget* table_ = nullptr;
  std::vector<TileButton*> rows_;
  ThemedLabel* footnote_ = nullptr;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
