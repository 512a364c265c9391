#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Charts/MoneyCard.h"
#include "Model/Band.h"
#include "PreTrade/ThesisReport.h"
#include "Records/HoldReport.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class ChartMaker;
class DayStrip;
class PositionsModel;
class Published;
class VaultModel;
class Workspace;

/// The body of one chart page: the view that belongs to its tab, handed the inputs that view
/// needs, with the two navigation actions the views share wired to the workspace. The views
/// that read a capability come from the maker. It keeps no state; the page builds it again when
/// what it reads changes.
class BandContent : public QWidget {
  Q_OBJECT
 public:
  using Pick = std::function<void(Date first, Date last)>;

  /// The thesis report of the trader's stamped trades; none under 5 graded trades.
  static std::optional<ThesisReport> thesis(const PositionsModel& positionsModel, const Review& review);
  /// Whether `thesis` has a report, known without making it.
  static bool hasThesis(const PositionsModel& positionsModel, const Review& review);
  /// The money card's vault figures: the model's top-ups with the recorded vault's limit after
  /// a due raise (none without a vault); none when there are no top-ups to show.
  static std::optional<MoneyCard::VaultFigures> moneyVault(const Published& published, const VaultModel& vaultModel);
  /// The days tab's span: the first close through the later of the last close and `now`; none
  /// when the book has no closed trade with a close at both ends.
  static std::optional<std::pair<Date, Date>> daySpan(const RuleBook& book, Date now);
  /// The open action of a lens: the trades page (unless it shows), the moment's trade and the
  /// moment itself.
  static void openMoment(Workspace& workspace, const HoldReport::Moment& moment);

  /// The body reads the clock and the calendar, and writes the workspace's picked days, focus
  /// and page; `matching` are the trades the days tab draws, `marked` its current window.
  BandContent(const Published& published, Workspace& workspace, ChartMaker& maker, std::shared_ptr<const Review> review,
              std::shared_ptr<const RuleBook> book, BandTab tab, std::vector<RoundTrip> matching,
              std::optional<std::pair<Date, Date>> marked, Pick pick, QWidget* parent = nullptr);

  /// The view shown; none when the tab's input is missing.
  QWidget* view() const { return view_; }
  /// The days tab's strip; none on another tab or without closed trades.
  DayStrip* strip() const { return strip_; }

 private:
  QWidget* build(std::vector<RoundTrip> matching, std::optional<std::pair<Date, Date>> marked, Pick pick);

  const Published& published_;
  Workspace& workspace_;
  ChartMaker& maker_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  BandTab tab_;
  QWidget* view_{};
  DayStrip* strip_{};
};

}  // namespace qx::app
