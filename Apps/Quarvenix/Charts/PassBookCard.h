#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <utility>

#include "PreTrade/PassBook.h"

namespace qx::app {

class ThemedLabel;

/// The card of the tokens the trader checked: whether the tokens passed on did better than the
/// ones bought, from the priced looks of the pass book. It only reads the book.
class PassBookCard : public QWidget {
  Q_OBJECT
 public:
  /// The mean simulated return of the bought and of the passed-on looks: matched by day and
  /// band as the verdict matches them while the book has one, else plain; none for an empty side.
  static std::pair<std::optional<double>, std::optional<double>> means(const PassBook& book);
  /// The larger absolute mean, never under 0.01.
  static double top(std::optional<double> bought, std::optional<double> passed);
  /// The verdict's range turned to the side the sentence speaks of: as it stands when the
  /// passed-on tokens did better, mirrored otherwise.
  static std::pair<double, double> oriented(const Estimate& edge);
  /// Where a bar lies across a track `width` wide: its left edge and its width.
  static std::pair<double, double> bar(std::optional<double> mean, double top, double width);

  /// What the card waits for, while the book has no verdict.
  static std::string waiting(const PassBook& book);
  /// The verdict, its range and (with a position size) its dollar translation.
  static std::string verdict(const Estimate& edge);
  static std::string range(const Estimate& edge);
  static std::optional<std::string> perToken(const Estimate& edge, std::optional<double> size);
  static std::string footnote(const PassBook& book);

  explicit PassBookCard(PassBook book, QWidget* parent = nullptr);

  /// The waiting text or the verdict's first line.
  ThemedLabel* verdictLabel() const { return verdict_; }
  /// The bars block; none when neither side has a priced look.
  QWidget* bars() const { return bars_; }

 private:
  PassBook book_;
  ThemedLabel* verdict_{};
  QWidget* bars_{};
};

}  // namespace qx::app
