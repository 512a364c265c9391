#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/ShadowBook.h"
#include "Evaluation/ShadowReport.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Records/Regime.h"
#include "Records/RoundTrip.h"
#include "Theme/ButtonMetrics.h"
#include "Theme/Palette.h"

namespace qx {
struct Review;
}

namespace qx::app {

class AppButton;
class LensHeader;
class Published;
class OwnRulesModel;
class RulesModel;
class ThemedLabel;

/// What the shadow-books tab draws, apart from any painting. Every figure comes from the
/// report; only the regime stretches are worked out here, from the trips.
namespace ShadowTab {

/// A stretch of one market regime behind the books' lines.
struct Stretch {
  Regime regime{};
  Date from{};
  Date to{};
  bool operator==(const Stretch&) const = default;
};
/// The expansion and risk-off runs of the trader's main market family, in time order: the
/// family with the most trips (Solana on a tie), its trips with a regime by open time, one
/// run per change of regime. Chop runs split the others but are not drawn.
std::vector<Stretch> stretches(const std::vector<RoundTrip>& trips);
/// Every stretch is at least an hour wide, so a run of one trip still shows.
Date drawnEnd(const Stretch& stretch);
PaletteColor stretchFill(Regime regime);

/// One colour per book: the followed rules in the accent, the trades as made muted, written
/// and starter books in the chart colour at full, 0.6 and 0.35 strength in turn.
std::vector<Tint> colors(const std::vector<ShadowBook::Result>& books);

/// A book's line: the followed rules drawn heavier, the trades as made dashed 4 on 3 off.
struct Stroke {
  double width{};
  std::vector<double> dash{};
  bool operator==(const Stroke&) const = default;
};
Stroke stroke(ShadowBook::Policy::Kind kind);

/// What the book is and what it changed, the parts joined by " · ".
std::string detail(const ShadowBook::Result& book);
/// The y axis's label of a value: the zero text for either zero, else dollars.
std::string axisLabel(double value);
/// The total in the loss ink only below zero.
PaletteColor totalTint(double total);

}  // namespace ShadowTab

/// The books' running results over time with the regime stretches behind them, the books'
/// legend on top, a dollar axis at the leading edge and dates along the bottom.
class ShadowBooksChart : public QWidget {
  Q_OBJECT
 public:
  ShadowBooksChart(std::vector<ShadowBook::Result> books, std::vector<ShadowTab::Stretch> stretches,
                   Calendar calendar, QWidget* parent = nullptr);
  const std::vector<ShadowTab::Stretch>& stretches() const { return stretches_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ShadowBook::Result> books_;
  std::vector<ShadowTab::Stretch> stretches_;
  std::vector<Tint> colors_;
  Calendar calendar_;
};

/// The chart band's shadows tab: the books of the shadow report replayed across the trader's
/// trades, one line and one row each, with the two actions a book the trader does not follow
/// offers: follow a written book, save a starter as a written book. It writes nothing itself.
class ShadowBooksTab : public QWidget {
  Q_OBJECT
 public:
  ShadowBooksTab(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                 std::shared_ptr<const ShadowReport> report, std::shared_ptr<const Review> review,
                 QWidget* parent = nullptr);

  LensHeader* header() const { return header_; }
  ShadowBooksChart* chart() const { return chart_; }
  std::size_t rows() const { return rows_.size(); }
  /// A row's action: "Use This Book", "Make a Book", or none for the followed rules and the
  /// trades as made.
  AppButton* action(std::size_t row) const { return rows_.at(row).action; }
  ThemedLabel* detailLabel(std::size_t row) const { return rows_.at(row).detail; }
  ThemedLabel* totalLabel(std::size_t row) const { return rows_.at(row).total; }
  bool dividerAbove(std::size_t row) const { return rows_.at(row).divider; }
  /// Why the last "Make a Book" wrote nothing; none after one that worked.
  std::optional<std::string> failure() const;

  /// The text of the starter book of `name` for the followed rules now; none when no starter
  /// has that name.
  std::optional<std::string> starterText(const std::string& name) const;
  /// What the two buttons do.
  void useBook(const std::string& name);
  void makeBook(const std::string& name);

 private:
  struct Row {
    AppButton* action{};
    ThemedLabel* detail{};
    ThemedLabel* total{};
    bool divider = false;
  };
  QWidget* row(const ShadowBook::Result& book);
  QWidget* legend();
  void refreshButtons();

  const Published& published_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  std::shared_ptr<const ShadowReport> report_;
  std::shared_ptr<const Review> review_;
  LensHeader* header_{};
  ShadowBooksChart* chart_{};
  ThemedLabel* failure_{};
  std::vector<Row> rows_;
  Subscription walletsWatch_;
};

}  // namespace qx::app
