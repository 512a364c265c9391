#pragma once

#include <QWidget>

#include <string>

#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Theme/Palette.h"

namespace qx::app {

/// A small capsule naming the market regime of now and the network family it was read for:
/// "Market: risk-off · EVM", tinted by the regime.
class RegimeChip : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    PaletteColor ink{};
    PaletteColor fill{};
    bool operator==(const Look&) const = default;
  };
  /// "Market: " with the regime's title in lower case, " · " and the family's name, which is
  /// never translated ("Solana", "EVM").
  static std::string text(Regime regime, MarketFamily family);
  /// Gain on its soft fill for an expansion, loss ink on the soft loss fill for risk-off, body
  /// on the well for chop.
  static Look look(Regime regime);
  /// What the hover help says the regime is read from.
  static std::string help();

  RegimeChip(Regime regime, MarketFamily family, QWidget* parent = nullptr);
  Regime regime() const { return regime_; }
  MarketFamily family() const { return family_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Regime regime_;
  MarketFamily family_;
};

}  // namespace qx::app
