#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "RuleBooks/RuleBook.h"
#include "Theme/ButtonMetrics.h"
#include "Theme/Palette.h"

class QPainter;

namespace qx::app {

/// The mark of a rule's state: a muted ring for Off, an accent ring for Test, a pin for
/// Follow. Decorative: the text beside it says the state, so assistive technologies skip it.
class StateDot : public QWidget {
  Q_OBJECT
 public:
  /// How the mark is drawn at the current text size.
  struct Look {
    bool pin = false;            // the pin glyph; else a ring
    PaletteColor color = PaletteColor::muted;
    double box = 0;              // the square the mark is centred in
    double diameter = 0;         // the ring's outer size (rings only)
    double lineWidth = 0;        // drawn inside the ring's edge (rings only)
    double pinSize = 0;          // the pin's font size before the text zoom (pins only)
    bool operator==(const Look&) const = default;
  };
  /// `muted` only changes the Follow pin.
  static Look look(RuleState state, bool muted);
  /// Draws the mark centred in `box`: for list delegates, which draw many rows without widgets.
  static void paint(QPainter& painter, const QRectF& box, RuleState state, bool muted);

  StateDot(RuleState state, bool muted, QWidget* parent = nullptr);
  RuleState state() const { return state_; }
  bool muted() const { return muted_; }
  void setState(RuleState state, bool muted);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RuleState state_;
  bool muted_;
};

/// One clickable row of the main window's sidebar (a page or a followed rule): the owner's
/// content in a row, with the sidebar's hover and selection highlight behind it. The row is as
/// wide as its content; 8 points on either side keep the highlight off the sidebar's edges.
class SidebarRow : public QWidget {
  Q_OBJECT
 public:
  /// The highlight behind the row (a translucent tint); none when it has none.
  static std::optional<Tint> highlight(bool selected, bool hovering, bool windowActive);
  /// Draws the highlight into `rect` (the row's label, without the outer margin).
  static void paintHighlight(QPainter& painter, const QRectF& rect, bool selected, bool hovering, bool windowActive);

  /// `content` is laid out left to right, 8 points apart, vertically centred; the row takes it
  /// over. Text in it that keeps the inherited font is drawn at 13 points.
  SidebarRow(bool selected, std::function<void()> action, const std::vector<QWidget*>& content,
             QWidget* parent = nullptr);

  bool selected() const;
  void setSelected(bool selected);
  bool hovering() const;
  /// The clickable part: the label, without the outer margin.
  QAbstractButton* button() const;
  bool windowActive() const { return isActiveWindow(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  class Button;
  void restyle();
  std::function<void()> action_;
  Button* button_;
};

}  // namespace qx::app
