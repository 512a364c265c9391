#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Market/KnownSellers.h"

namespace qx::app {

class ThemedLabel;

/// The sellers lens: the wallets that turned up beside the trader's losing Solana trades,
/// one bar each for the 12 with the largest losses, each opening those losing trades.
class SellersLens : public LensView {
  Q_OBJECT
 public:
  static constexpr std::size_t kShown = 12;
  static std::vector<LensColumn> columns(const KnownSellers& report);
  /// The small line under the chart: the makers still being looked up, or that no wallet
  /// appeared; none when the chart says it all.
  static std::optional<std::string> note(const KnownSellers& report, std::int64_t pending);

  SellersLens(KnownSellers report, std::int64_t pending, ShowFocus show, QWidget* parent = nullptr);
  ThemedLabel* noteLabel() const { return note_; }

 private:
  ThemedLabel* note_ = nullptr;
};

}  // namespace qx::app
