#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/Async.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Geometry.h"
#include "Theme/Palette.h"

namespace qx::app {

class Published;
class RulesModel;

/// The figures that set two amounts side by side: the result as traded against the result
/// with the rules on one scale (`GapBar`), the one-line summary above the trade list
/// (`GapStrip`), and a bar split in proportion to two amounts (`SplitBar`). Their shapes are
/// computed here apart from any drawing; every length that comes out is finite and not
/// negative, whatever the amounts put in.
namespace Gap {

/// A dollar amount's colour: muted below half a cent either way (it reads as no change) and
/// for an amount that is not a number; gain above, loss below.
PaletteColor signColor(double amount);
/// What the rules keep: loss when it is below −0.005, the accent otherwise.
PaletteColor keptColor(double kept);

/// The scale of a gap bar: from lo − pad to hi + pad, where lo and hi take in zero and both
/// amounts and pad = max(0.01, 6% of their span). Amounts that are not finite count as 0.
struct Scale {
  double from = 0;
  double to = 0;
  /// Where `amount` lies across a bar `width` wide.
  double x(double amount, double width) const;
  bool operator==(const Scale&) const = default;
};
Scale scale(double traded, double ruled);

/// The marks of a gap bar `width` wide, from back to front. Centres and sizes in points from
/// the bar area's top left.
struct BarShape {
  double height = 0;  ///< 24, 30 when big
  double y0 = 0;      ///< the line every mark is centred on
  Rect track;
  /// The zero mark and the centre of its "0", only when the amounts lie on both sides of zero.
  std::optional<Rect> zero;
  std::optional<Point> zeroLabel;
  Rect band;
  Point traded;
  double tradedDiameter = 0;
  double tradedBorder = 0;
  Point ruled;
  double ruledDiameter = 0;
  /// The traded end's caption goes on the left (the lower amount; a tie puts it left).
  bool tradedLeft = true;
  bool operator==(const BarShape&) const = default;
};
BarShape bar(double traded, double ruled, double width, bool big);

/// The two parts of a split bar `width` wide and `height` high; none for a part not drawn.
struct SplitShape {
  std::optional<Rect> first;
  std::optional<Rect> second;
  bool operator==(const SplitShape&) const = default;
};
SplitShape split(double first, double second, double width, double height);

/// The figures of the strip above the trade list.
struct StripFigures {
  double traded = 0;   ///< Σ realised results of the rows
  double ruled = 0;    ///< the same rows had the rules that are on been followed
  double kept = 0;     ///< ruled − traded
  bool replaying = false;  ///< some rule that is on has a replayed amount
  bool operator==(const StripFigures&) const = default;
};
StripFigures stripFigures(const RuleBook& book, const std::vector<RoundTrip>& rows, const RuleBook::RuleIDs& on);

/// "All 12 trades" when every trip is shown, else "5 of 12 trades".
std::string countText(std::int64_t rows, std::int64_t all);

/// The three ways the strip reads, longest first: with the count and "Your rules keep",
/// without the count, and with "Keeps" in place of "Your rules keep".
struct StripVariant {
  bool counted = true;
  bool named = true;
  bool operator==(const StripVariant&) const = default;
};
inline constexpr std::array<StripVariant, 3> kStripVariants = {{{true, true}, {false, true}, {false, false}}};
/// The first variant whose width fits `available`; the last when none does.
std::size_t fittingVariant(const std::array<double, 3>& widths, double available);

}  // namespace Gap

/// The result as traded (a hollow dot) against the result with the rules (a filled accent
/// dot) on one scale that takes in zero, a tinted band between them, and under each end,
/// when captions are given, its caption and amount.
class GapBar : public QWidget {
  Q_OBJECT
 public:
  using Labels = std::pair<std::string, std::string>;
  GapBar(double traded, double ruled, std::optional<Labels> labels = std::nullopt, bool big = false,
         QWidget* parent = nullptr);

  void setAmounts(double traded, double ruled);
  double traded() const { return traded_; }
  double ruled() const { return ruled_; }
  Gap::BarShape shape() const;
  /// "As you traded +$12.00. With your rules +$30.00.", whatever the captions.
  static std::string spoken(double traded, double ruled);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double captionsHeight() const;
  double traded_;
  double ruled_;
  std::optional<Labels> labels_;
  bool big_;
};

/// The one-line summary above the trade list: how many trades are shown, their result as
/// traded, a small gap bar, their result with the rules that are on and what the rules
/// keep. It drops the count, then shortens "Your rules keep", to fit its width.
class GapStrip : public QWidget {
  Q_OBJECT
 public:
  /// `all`: the number of trips the shown ones are counted against (the list's set before
  /// its filters).
  GapStrip(const Published& published, RulesModel& rulesModel, std::shared_ptr<const RuleBook> book,
           std::vector<RoundTrip> rows, std::int64_t all, QWidget* parent = nullptr);

  void setRows(std::shared_ptr<const RuleBook> book, std::vector<RoundTrip> rows, std::int64_t all);
  const Gap::StripFigures& figures() const { return figures_; }
  /// The variant that fits the current width.
  Gap::StripVariant variant() const;
  /// The texts of the variant shown, in order (for tests and assistive technologies).
  std::vector<std::string> texts() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Piece;
  std::vector<Piece> pieces(const Gap::StripVariant& variant) const;
  double naturalWidth(const std::vector<Piece>& pieces) const;
  std::vector<Piece> laidOut() const;
  void recompute();

  const Published& published_;
  RulesModel& rulesModel_;
  std::shared_ptr<const RuleBook> book_;
  std::vector<RoundTrip> rows_;
  std::int64_t all_;
  Gap::StripFigures figures_;
  std::vector<Subscription> watches_;
};

/// A bar divided in two tinted capsules in proportion to two non-negative amounts.
class SplitBar : public QWidget {
  Q_OBJECT
 public:
  SplitBar(double first, double second, PaletteColor firstTint, PaletteColor secondTint, double height,
           QWidget* parent = nullptr);
  Gap::SplitShape shape() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double first_;
  double second_;
  PaletteColor firstTint_;
  PaletteColor secondTint_;
  double height_;
};

}  // namespace qx::app
