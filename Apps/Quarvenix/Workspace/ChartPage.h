#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Model/Async.h"
#include "Model/Band.h"
#include "Overview/DaysGrid.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradePeriod.h"

namespace qx::app {

class AppModel;
class ExcursionsPanel;
class OutlookCard;
class ShadowBooksTab;
class Workspace;

/// One chart page's content for the tabs whose views exist: the days grid of the days tab,
/// the habits page, the outlook card, the shadow books and the high-and-low lens. It reads the model and the
/// workspace and draws again when what it shows changes; the other tabs keep the page's
/// title until their views join.
class ChartPage : public QWidget {
  Q_OBJECT
 public:
  /// Whether the tab's content is drawn here.
  static bool draws(const BandTab& tab);

  ChartPage(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, BandTab tab,
            QWidget* parent = nullptr);

  /// A picked span of days: the range of the two dates becomes the workspace's picked days,
  /// or, when exactly that range is picked already, the pick is cleared.
  static void pick(Workspace& workspace, Date a, Date b, const Calendar& calendar);

  /// The days tab's grid; none on another tab or without closed trades that have a close.
  DaysGrid* grid() const { return grid_; }
  /// The outlook tab's card; none on another tab or without an outlook.
  OutlookCard* outlook() const { return outlook_; }
  ExcursionsPanel* excursions() const { return excursions_; }
  /// The shadows tab's books; none on another tab or while the model holds no report.
  ShadowBooksTab* shadows() const { return shadows_; }

 private:
  void build();
  /// The grid's inputs from the book's closed trades and the model; only with closed trades.
  DaysGrid::Inputs daysInputs() const;
  void refreshDays();
  void rebuildOutlook();
  void rebuildShadows();

  AppModel& model_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  BandTab tab_;
  DaysGrid* grid_{};
  OutlookCard* outlook_{};
  ExcursionsPanel* excursions_{};
  ShadowBooksTab* shadows_{};
  QWidget* holder_{};
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
