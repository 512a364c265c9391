#pragma once

#include <QString>

#include <functional>

#include "Theme/Components.h"
#include "Theme/Palette.h"
#include "Trades/DayMark.h"

class QVariantAnimation;

namespace qx::app {

/// The tray panel's line on yesterday's trades: a seal in the gain colour on the soft gain
/// ground when every judged trade kept the rules, else an exclamation mark in the muted colour
/// on the well, beside the mark's sentence. A click anywhere on it runs `open`, which shows
/// those trades in the main window. A kept day's seal bounces once when the row first appears,
/// unless the desktop asks for reduced motion.
class KeptDayRow : public HoverButton {
  Q_OBJECT
 public:
  KeptDayRow(DayMark mark, std::function<void()> open, QWidget* parent = nullptr);

  const DayMark& mark() const { return mark_; }
  /// The symbol's glyph and colour, and the row's ground, by whether a trade broke a rule.
  QString symbol() const;
  PaletteColor symbolColor() const;
  PaletteColor fill() const;
  /// "Shows trades that broke a rule" or "Shows yesterday's trades".
  static QString hint(bool broke);

  /// The desktop's own answer unless set: tests and the trader's desktop decide alike.
  void setReduceMotion(bool on);
  bool reduceMotion() const;
  /// How many times the seal has bounced, and whether it is bouncing now.
  int bounces() const { return bounces_; }
  bool bouncing() const;
  /// The seal's scale at this moment of its bounce (1 at rest).
  double symbolScale() const { return scale_; }

  /// Whether the desktop asks for reduced motion: its settings portal's
  /// "org.gnome.desktop.interface" "enable-animations" turned off. Read once per process;
  /// false when the portal does not answer within a quarter of a second.
  static bool desktopReducesMotion();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Symbol;
  /// Whether the seal should bounce now: shown, kept and motion allowed.
  bool wantsBounce() const;
  void bounceIfWanted(bool before);

  DayMark mark_;
  std::function<void()> open_;
  std::optional<bool> reduceMotion_;
  bool shown_ = false;
  int bounces_ = 0;
  double scale_ = 1;
  Symbol* symbol_;
  QVariantAnimation* bounce_;
};

}  // namespace qx::app
