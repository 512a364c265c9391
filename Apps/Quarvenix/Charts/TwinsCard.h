#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "Records/People.h"

namespace qx::app {

class ThemedLabel;

/// The card of the public wallets that traded like the trader: how many, how many still trade
/// and are profitable after 6 months, their results by bucket and what the profitable ones did
/// differently. The finding is the core's; the card lays it out.
class TwinsCard : public QWidget {
  Q_OBJECT
 public:
  /// The first bucket of results above 0: the result edges below 0, plus one.
  static int firstGain();
  /// The count the histogram scales to: the fullest bucket from 2 wallets up, else 1.
  static std::int64_t top(const std::array<std::int64_t, 9>& results);
  /// A bar's height in points (not zoomed): 56 for the top, never under a 2-point stub.
  static double barHeight(std::int64_t count, std::int64_t top);
  static std::string introduction(std::int64_t count);

  explicit TwinsCard(People people, QWidget* parent = nullptr);

  /// The histogram row; its bars are painted.
  QWidget* histogram() const { return histogram_; }
  /// The block of differences; none when the core found none.
  QWidget* differences() const { return differences_; }

 private:
  People people_;
  QWidget* histogram_{};
  QWidget* differences_{};
};

}  // namespace qx::app
