#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/FigureMove.h"
#include "Foundation/Calendar.h"
#include "Foundation/Estimate.h"
#include "Model/Async.h"
#include "Records/Examined.h"
#include "Records/RoundTrip.h"
#include "Reports/EVReport.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradePeriod.h"

class QVBoxLayout;

namespace qx::app {

class AppButton;
class HoverButton;
class Published;
class Workspace;
class ReviewModel;
class RulesModel;
class ThemedLabel;
class WalletsModel;

/// The figures and texts of the replay hero, apart from any drawing.
namespace HeroFigures {

/// What the rules keep, coloured: loss below −0.005, the accent otherwise (so −0.005 itself,
/// which reads "−$0.01", stays in the accent). A figure that is not a number is neither: it
/// reads as the dash in muted.
PaletteColor keptColor(double kept);

/// Whether the page shows every closed trade of the book: only then do the likely range
/// and the line on why the figure moved apply.
bool coversAll(std::size_t rows, std::size_t closed);

/// The rows whose result with the rules differs from their own by $0.005 or more, in row
/// order; a row the replay has no entry for keeps its own result and never counts.
std::vector<RoundTrip> changed(const std::vector<RoundTrip>& rows, const std::map<std::string, double>& replayed);
/// "on 3 of 12 trades", or that the replay changes none of them.
std::string changedText(std::size_t changed, std::size_t rows);

/// "+$12.00 since Mar 3, 2026: 2 new trades +$10.00, changes to your rules +$2.00." The parts
/// in the order the move gives them. A last report of the day of `now` is named by its time
/// ("since 9:40 AM"): its day would be today's.
std::string line(const FigureMove& move, Date now, const Calendar& calendar = Calendar::current());
/// The lines under the changed trades: why the figure moved, then that price histories are
/// still read. Nothing unless the page shows every closed trade.
std::vector<std::string> moved(const std::optional<FigureMove>& move, std::int64_t pending, bool coversAll, Date now,
                               const Calendar& calendar = Calendar::current());

/// One count cell: title, value, the grey figure for the stretch before, the help.
struct Cell {
  std::string title{};
  std::string value{};
  PaletteColor tint = PaletteColor::ink;
  std::optional<std::string> sub{};
  std::string help{};
  bool operator==(const Cell&) const = default;
};
/// Trades, Won, Each trade, Fees; `then` is the tally of the stretch before and `when` its
/// title ("The 7 days before").
std::array<Cell, 4> counts(const Tally& tally, const std::optional<Tally>& then, const std::optional<std::string>& when);
/// The count row's help: "The grey figures are for the 7 days before."; empty without a span.
std::string countsHelp(const std::optional<std::string>& when);
/// The title of the stretch before the span, its first letter upper-cased; none without a span.
std::optional<std::string> earlierStretch(const std::optional<TradeSpan>& span, const Calendar& calendar);

/// The line on expected value; none without a report, with nothing covered, or with a
/// result or EV that is not a number.
struct EVLine {
  std::string ev{};    // "EV +$40.00"
  bool above = true;   // the result is at or above EV
  std::string gap{};   // "$12.00 above EV"
  std::string sigma{};
  std::optional<std::string> coverage{};  // "8 of 10 trades" while not every trade is covered
  bool operator==(const EVLine&) const = default;
};
std::optional<EVLine> evLine(const EVReport* report);

/// The message while no rule is in the replay.
std::string noRuleMessage(std::size_t rules);
/// The state when the book has no rules but habit checks ran: the sentence of the nearest
/// check, or how many checks found no cost; and whether adding a wallet would help.
struct NoRule {
  std::string text{};
  bool addWallet = false;
  bool operator==(const NoRule&) const = default;
};
NoRule noRule(const std::vector<Examined>& examined);
/// How the likely range stands with the held-out chip in a column `available` wide: beside
/// it with a 190-point bar, else with a 150-point one, else above it with the 190-point bar.
/// `chip` is the chip's width, none when it shows nothing.
struct RangeFit {
  double bar = 190;
  bool stacked = false;
  bool operator==(const RangeFit&) const = default;
};
RangeFit fitRange(double available, bool range, std::optional<double> chip);
/// The likely range's help: the estimate's known sentence, else how the range is sampled.
std::string rangeHelp(const Estimate& estimate);

}  // namespace HeroFigures

/// The overview's first card: what the rules that are on would have kept on the page's
/// trades, how that compares with the result as traded, its likely range, why it moved,
/// the line on expected value, the replay chart, and the count figures for the trades with
/// the stretch before beside them.
class ReplayHero : public QWidget {
  Q_OBJECT
 public:
  /// `rows`: the closed trades the page shows; `before`: those of the stretch just before
  /// the page's span, absent without a span.
  ReplayHero(const Published& published, Workspace& workspace, ReviewModel& reviewModel, RulesModel& rulesModel,
             WalletsModel& walletsModel, std::vector<RoundTrip> rows, std::optional<std::vector<RoundTrip>> before,
             QWidget* parent = nullptr);

  /// Side by side from this width (before the text zoom).
  static constexpr double kBreakpoint = 860;
  bool sideBySide() const { return sideBySide_; }
  /// The headline figure; none while no rule is in the replay.
  HoverButton* headline() const { return headline_; }
  ThemedLabel* headlineLabel() const { return headlineLabel_; }
  HoverButton* moreButton() const { return more_; }
  /// The open popovers, for tests; none while closed.
  QWidget* splitPopover() const { return splitPopover_; }
  QWidget* morePopover() const { return morePopover_; }
  void openSplit();
  void openMore();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* summary(const Tally& tally, double ruled, const std::vector<RuleBook::Rule>& inReplay);
  QWidget* countRow(const Tally& tally);
  QFrame* popover(QWidget* anchor, QWidget* content);

  const Published& published_;
  Workspace& workspace_;
  ReviewModel& reviewModel_;
  RulesModel& rulesModel_;
  WalletsModel& walletsModel_;
  std::vector<RoundTrip> rows_;
  std::optional<std::vector<RoundTrip>> before_;
  bool sideBySide_ = true;
  QWidget* body_ = nullptr;
  HoverButton* headline_ = nullptr;
  ThemedLabel* headlineLabel_ = nullptr;
  HoverButton* more_ = nullptr;
  QPointer<QFrame> splitPopover_;
  QPointer<QFrame> morePopover_;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
