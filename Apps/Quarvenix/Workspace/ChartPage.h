#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/Band.h"
#include "Overview/DaysGrid.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradePeriod.h"
#include "Trades/TradeQuery.h"

class QFrame;

namespace qx::app {

class AppButton;
class BandContent;
class BareButton;
class ChartMaker;
class DayModel;
class ExcursionsPanel;
class NotesModel;
class OutlookCard;
class Published;
class RulesModel;
class RunsLabel;
class ShadowBooksTab;
class ThemedLabel;
class Workspace;

/// The page of the main window that shows one chart tab of the review full size: the tab's
/// content, and on the days tab the chip of the list's narrowing that the days follow, the bar
/// of the picked days and the calendar grid. A tab without data shows an empty state that
/// leads to the other charts. The page builds itself again whenever what it read changes.
class ChartPage : public QWidget {
  Q_OBJECT
 public:
  /// A picked span of days: the range of the two dates becomes the workspace's picked days,
  /// or, when exactly that range is picked already, the pick is cleared.
  static void pick(Workspace& workspace, Date a, Date b, const Calendar& calendar);
  /// The chart's query: the trade list's whole query on the days tab, only its span elsewhere.
  static TradeQuery query(const Workspace& workspace, const BandTab& tab);
  /// The colour of a picked result: muted under half a cent either way, else by its sign.
  static PaletteColor resultTint(double amount);
  /// Whether the rules' difference is worth its button: half a cent or more either way.
  static bool keepsShown(double delta);
  /// "Only trades in this list: …" of the filters, the typed text and the focus set; none
  /// when nothing narrows the list.
  static std::optional<std::string> chipText(const std::vector<TradeFilter>& filters, const std::string& text,
                                             const std::optional<TradeFocus>& set, const RuleBook& book);

  /// The page reads the clock and the calendar, the notes, the rules followed and the days
  /// kept and stopped, and writes the workspace's picked days, narrowing and page; its tab's
  /// view and what decides the tabs come from the maker.
  ChartPage(const Published& published, Workspace& workspace, ChartMaker& maker, const RulesModel& rulesModel,
            const DayModel& dayModel, const NotesModel& notesModel, std::shared_ptr<const Review> review,
            std::shared_ptr<const RuleBook> book, BandTab tab, QWidget* parent = nullptr);

  /// Whether the tab has content here; false shows the empty state.
  bool available() const { return available_; }
  BandContent* content() const { return content_; }
  /// The days tab's grid; none on another tab or without closed trades that have a close.
  DaysGrid* grid() const { return grid_; }
  /// The days tab's narrowing chip; none when nothing narrows the list.
  QWidget* chip() const { return chip_; }
  /// The picked-days bar; none without picked days.
  QWidget* picked() const { return picked_; }
  /// The bar's parts, for tests and assistive technology.
  ThemedLabel* pickedResult() const { return pickedResult_; }
  BareButton* keepsButton() const { return keeps_; }
  RunsLabel* keepsLabel() const { return keepsLabel_; }
  AppButton* clearButton() const { return clear_; }
  AppButton* showButton() const { return showTrades_; }
  /// The popover of what each rule keeps, while it is open.
  QFrame* split() const { return split_; }
  /// The empty state's button to the chart gallery.
  AppButton* moreCharts() const { return more_; }

  /// The outlook tab's card; none on another tab or without an outlook.
  OutlookCard* outlook() const;
  /// The inside lens's panel; none on another tab.
  ExcursionsPanel* excursions() const;
  /// The shadows tab's books; none on another tab or while the model holds no report.
  ShadowBooksTab* shadows() const;

 private:
  void build();
  void clearPage();
  /// Builds the page again on the next turn of the event loop, once for any number of changes.
  void schedule();
  QWidget* emptyState();
  QWidget* pickedBar(const DayRange& range, const std::vector<RoundTrip>& trips);
  void openSplit(const std::vector<RoundTrip>& trips);
  DaysGrid::Inputs daysInputs(const std::vector<RoundTrip>& matching) const;

  const Published& published_;
  Workspace& workspace_;
  ChartMaker& maker_;
  const RulesModel& rulesModel_;
  const DayModel& dayModel_;
  const NotesModel& notesModel_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  BandTab tab_;
  bool available_ = false;
  bool scheduled_ = false;
  BandContent* content_{};
  DaysGrid* grid_{};
  QWidget* chip_{};
  QWidget* picked_{};
  ThemedLabel* pickedResult_{};
  BareButton* keeps_{};
  RunsLabel* keepsLabel_{};
  AppButton* clear_{};
  AppButton* showTrades_{};
  AppButton* more_{};
  QFrame* split_{};
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
