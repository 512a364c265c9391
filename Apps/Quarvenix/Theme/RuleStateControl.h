#pragma once

#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"

class QVariantAnimation;

namespace qx::app {

/// The three-way control that sets a rule Off, in Test or to Follow. It keeps no state: it
/// shows the state its owner passes and hands the state of a clicked segment to `set`, also
/// for the segment already selected. One widget draws the three segments and tells them apart
/// by where the pointer is, so a disabled Follow segment still shows its help and reports
/// hovering while it ignores clicks.
class RuleStateControl : public QWidget {
  Q_OBJECT
 public:
  using Set = std::function<void(RuleState)>;
  using Preview = std::function<std::optional<std::string>(RuleState)>;
  using Hover = std::function<void(RuleState, bool entered)>;

  /// The segments, left to right.
  static constexpr std::array<RuleState, 3> kStates = {RuleState::off, RuleState::trying, RuleState::following};

  /// The state word, "Off", "Test" or "Follow": the one source of these words.
  static std::string title(RuleState state);
  /// What choosing a segment does; Follow says why it is unavailable when it cannot be chosen,
  /// and where the followed rule shows: the tray, or without one the standing panel.
  static std::string help(RuleState state, bool canFollow, bool tray = true);

  /// How one segment is drawn.
  struct SegmentLook {
    bool selected = false;
    bool enabled = true;
    double opacity = 1;                         // 0.45 for a disabled segment
    PaletteColor text = PaletteColor::body;
    bool semibold = false;
    bool dotMuted = false;
    double backgroundOpacity = 1;               // of the selected segment's raised fill
    double shadowOpacity = 0.10;
    bool operator==(const SegmentLook&) const = default;
  };
  static SegmentLook segmentLook(RuleState segment, RuleState state, bool canFollow, bool windowActive);

  /// Where the segments lie in a control of `width` (only used with `fill`) whose segments ask
  /// for `natural` widths: inset 2 on every side, side by side without gaps.
  struct Geometry {
    QRectF track;
    std::array<QRectF, 3> segments;
  };
  static Geometry geometry(const std::array<double, 3>& natural, double segmentHeight, bool fill, double width);

  RuleStateControl(std::string name, RuleState state, bool canFollow, Set set, bool fill, Preview preview = {},
                   Hover hover = {}, QWidget* parent = nullptr);
  ~RuleStateControl() override;

  const std::string& name() const { return name_; }
  RuleState state() const { return state_; }
  /// Slides the selection to the new state.
  void setState(RuleState state);
  bool canFollow() const { return canFollow_; }
  void setCanFollow(bool canFollow);
  /// Whether the desktop has a tray, which the Follow segment's help names (true until told).
  void setTray(bool tray) { tray_ = tray; }
  bool fill() const { return fill_; }
  bool isSegmentEnabled(RuleState segment) const;

  /// The segment's help tag: its help, then a space and the preview sentence when there is one.
  std::string toolTipText(RuleState segment) const;
  /// The preview sentence for the segment, or empty: the segment's accessibility hint.
  std::string hint(RuleState segment) const;

  /// The segment's whole rectangle, which takes its clicks.
  QRectF segmentRect(RuleState segment) const;
  std::optional<RuleState> segmentAt(const QPointF& point) const;
  /// Whether the segment shows its dot (it fits) or its word alone.
  bool showsDot(RuleState segment) const;
  /// Where the selection is drawn now, on its way while it slides.
  QRectF selectionRect() const;
  bool sliding() const;
  /// The segment under the pointer; none when the pointer is outside.
  std::optional<RuleState> hovered() const { return hovered_; }

  /// Clicks a segment as the pointer would: nothing happens on a disabled one.
  void click(RuleState segment);

  bool windowActive() const { return isActiveWindow(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::array<double, 3> naturalWidths() const;
  Geometry currentGeometry() const;
  void moveHover(std::optional<RuleState> segment);

  std::string name_;
  RuleState state_;
  bool canFollow_;
  bool tray_ = true;
  Set set_;
  bool fill_;
  Preview preview_;
  Hover hover_;
  std::optional<RuleState> hovered_;
  std::optional<RuleState> pressed_;
  QVariantAnimation* slide_;
};

}  // namespace qx::app
