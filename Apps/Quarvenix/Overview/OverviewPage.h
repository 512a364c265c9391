#pragma once

#include <memory>
#include <optional>

#include "Model/Async.h"
#include "Model/Costliest.h"
#include "Model/OverviewReads.h"
#include "Records/Insight.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/PageScroll.h"

namespace qx::app {

class Published;
class Workspace;
class NeedsYouList;
class OverviewMaker;
class OverviewCardsRow;
class PositionsModel;
class ReplayHero;
class RulesModel;
class StartHereView;

namespace OverviewPage {

/// The blocks the page stacks, top to bottom.
struct Blocks {
  /// The first-steps checklist: not closed, and a costliest habit to start from.
  bool startHere{};
  /// The cards row: a next rule or a costliest habit.
  bool cards{};
};
Blocks blocks(bool startHereClosed, bool hasNextRule, bool hasCostliest);

}  // namespace OverviewPage

/// The page the main window opens on: the first-steps checklist, the replay hero and the row
/// of the next-rule and costliest-habit cards, in a scrolling column.
class OverviewPageView : public PageScroll {
  Q_OBJECT
 public:
  /// `sections` makes the checklist, the needs-you list and the replay hero; the page reads the
  /// rules and `reads`, and tells the positions when it is on screen.
  OverviewPageView(const Published& published, Workspace& workspace, OverviewMaker& sections, RulesModel& rulesModel,
                   PositionsModel& positionsModel, OverviewReads reads, std::shared_ptr<const Review> review,
                   std::shared_ptr<const RuleBook> book, QWidget* parent = nullptr);
  /// A page destroyed while on screen tells the model it left.
  ~OverviewPageView() override;
  /// None while the page shows no checklist.
  StartHereView* startHere() const { return startHere_; }
  ReplayHero* hero() const { return hero_; }
  OverviewCardsRow* cards() const { return cards_; }
  /// The needs-you list; none without a review.
  NeedsYouList* needs() const { return needs_; }
  /// The last measured width; 1000 until the first measurement.
  double pageWidth() const { return width_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  /// The model's look watch follows the page coming on screen and leaving it.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();

  const Published& published_;
  Workspace& workspace_;
  OverviewMaker& maker_;
  RulesModel& rulesModel_;
  PositionsModel& positionsModel_;
  OverviewReads reads_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  double width_ = 1000;
  std::vector<QWidget*> sections_;
  StartHereView* startHere_ = nullptr;
  ReplayHero* hero_ = nullptr;
  OverviewCardsRow* cards_ = nullptr;
  NeedsYouList* needs_ = nullptr;
  std::vector<Subscription> watches_;
  /// This page told the model it is on screen and has not told it that it left.
  bool shown_ = false;
  void setShown(bool shown);
};

}  // namespace qx::app
