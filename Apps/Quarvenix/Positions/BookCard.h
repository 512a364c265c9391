#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/BookReport.h"
#include "Theme/Palette.h"
#include "Trades/TradeFocus.h"

class QBoxLayout;

namespace qx::app {

/// The open book at the head of the positions page: what selling every quoted position would
/// fetch against its value at the price, how many separate bets the positions make, what a
/// bad hour for all of them would leave, and the groups that move together, each with a
/// button that narrows the list to it. It changes nothing; its one action hands a focus to
/// `show`.
class BookCard : public QWidget {
  Q_OBJECT
 public:
  // ---- What the card shows, from the report alone ----------------------------------------
  /// "Pools read for the full amount." from a quoted share of 0.995, else "Pools read for
  /// %@ of the value.".
  static std::string coverage(const BookReport& report);
  /// The sale figure is shown: some position has a quote worth something.
  static bool showsSale(const BookReport& report);
  /// The loss tint from a haircut of 0.1, else ink.
  static PaletteColor saleTint(const BookReport& report);
  /// "of $1,200 · −8.5% in the pool".
  static std::string saleDetail(const BookReport& report);
  /// after ÷ now of the bad hour; none without a crash figure or with nothing now.
  static std::optional<double> badHourRatio(const BookReport& report);
  /// The loss tint from a ratio of 0.85 down, else ink.
  static PaletteColor badHourTint(double ratio);
  /// The separate bets with one decimal and a full stop whatever the locale; "—" without.
  static std::string betsValue(const BookReport& report);
  /// How full each bet cell is, at most 12 cells (one per position); none without bets.
  static std::vector<double> cells(const BookReport& report);
  /// The positions that appear in any group, each once.
  static std::int64_t grouped(const BookReport& report);
  static std::string betsSentence(const BookReport& report);
  /// The symbols of the group's positions, in its order, as "A, B and C".
  static std::string names(const BookReport& report, const BookReport::Group& group);
  /// The focus a group's button hands over: every id of the group, positions listed.
  static TradeFocus focus(const BookReport& report, const BookReport::Group& group);

  BookCard(BookReport report, std::function<void(const TradeFocus&)> show, QWidget* parent = nullptr);
  const BookReport& report() const { return report_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* figure(const std::string& title, const std::string& value, const std::string& detail, PaletteColor tint,
                  double first, double second);
  QWidget* bets();
  QWidget* group(const BookReport::Group& group);
  void arrange();

  BookReport report_;
  std::function<void(const TradeFocus&)> show_;
  QWidget* figuresRow_{};
  QBoxLayout* figuresLayout_{};
  std::vector<QWidget*> blocks_{};
};

}  // namespace qx::app
