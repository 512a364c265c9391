#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "Records/Regime.h"
#include "Standings/Session.h"
#include "Theme/Palette.h"

namespace qx::app {

class ThemedLabel;

/// The heads-up strip of a trading session: one rounded line with how far the session ran
/// against the session rules' limits, and the trader's drift and the market regime when known.
/// It turns to the loss colours near the limit and shows a raised hand once it is reached.
class SessionHUDView : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    std::string symbol{};
    PaletteColor symbolColour{};
    PaletteColor textColour{};
    PaletteColor fill{};
    bool border{};
    bool operator==(const Look&) const = default;
  };
  static Look look(SessionStatus::Level level);
  /// The session line as shown: "Stop · …" at the limit.
  static std::string sessionLine(const SessionStatus& status);
  /// "drift 1.2": one fraction digit in the trader's locale.
  static std::string driftText(double drift, const QLocale& locale);

  SessionHUDView(const SessionStatus& status, std::optional<double> drift, std::optional<Regime> regime,
                 QWidget* parent = nullptr);
  /// The texts of the strip in order, the symbol first.
  QStringList texts() const;
  const Look& shownLook() const { return look_; }
  /// The strip's own width: every text whole, with its padding.
  int idealWidth() const { return ideal_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  std::vector<ThemedLabel*> labels_;
  int ideal_ = 0;
};

}  // namespace qx::app
