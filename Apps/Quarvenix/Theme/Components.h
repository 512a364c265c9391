#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Theme/ButtonMetrics.h"
#include "Theme/Palette.h"
#include "Theme/TextZoom.h"

class QVBoxLayout;
class QFrame;

namespace qx::app {

/// A label in a theme font and colour that restyles itself with the theme. Its text is
/// always shown as written (never as markup).
class ThemedLabel : public QLabel {
  Q_OBJECT
 public:
  ThemedLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent = nullptr);
  void setTint(PaletteColor tint);
  void setFontSize(double size);

 private:
  void restyle();
  double size_;
  QFont::Weight weight_;
  PaletteColor tint_;
};

/// Paints a panel's ground: a surface-filled rounded rectangle with a hairline border when
/// flat, or its contact and drop shadows (which vanish in the dark appearance) otherwise.
void paintPanelBackground(QPainter& painter, const QRectF& rect, double radius, bool flat);

/// The frame of cards and pages. Inside a container that already draws a panel's frame (one
/// that sets the property "qxInPanel") it draws nothing and adds no padding; "qxFlatPanels"
/// above it draws it flat, with a hairline border in place of shadows.
class Panel : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kPadding = 24;
  static constexpr double kRadius = 16;
  explicit Panel(QWidget* parent = nullptr, double padding = kPadding, double radius = kRadius);
  QVBoxLayout* body() const { return body_; }
  bool nested() const { return nested_; }
  /// Room kept around the panel for its shadow.
  static QMargins shadowMargins();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QVBoxLayout* body_;
  double padding_;
  double radius_;
  bool nested_ = false;
};

/// A one-line label that ends in an ellipsis where its column is narrower than its text, and
/// gives way down to the ellipsis alone. Its text stays whole (what assistive technologies read);
/// only the drawing is shortened.
class ElidingLabel : public ThemedLabel {
  Q_OBJECT
 public:
  ElidingLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  /// The text as drawn at the label's width.
  QString shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A panel's title (hidden inside a panel) and its wrapping caption.
class PanelHeader : public QWidget {
  Q_OBJECT
 public:
  PanelHeader(const QString& title, const QString& caption = {}, QWidget* parent = nullptr);
  ThemedLabel* titleLabel() const { return title_; }
  ThemedLabel* captionLabel() const { return caption_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  ThemedLabel* title_;
  ThemedLabel* caption_;
};

/// The small label above a figure.
class Eyebrow : public ThemedLabel {
  Q_OBJECT
 public:
  Eyebrow(const QString& text, PaletteColor tint, QWidget* parent = nullptr);
};

/// A button that knows whether the pointer is over it; every themed button draws from that.
/// `setHovered` is also the tests' hook for the pointer state.
class HoverButton : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;
  bool hovered() const { return hover_; }
  virtual void setHovered(bool hovered);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool hover_ = false;
};

/// The information button: a circled "i" that opens a pop-over with the explanation.
class AboutButton : public HoverButton {
  Q_OBJECT
 public:
  explicit AboutButton(const QString& text, QWidget* extra = nullptr, QWidget* parent = nullptr);
  bool isOpen() const { return popover_ != nullptr; }
  QString explanation() const { return text_; }
  /// The explanation from the next opening on.
  void setExplanation(const QString& text);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggle();
  QString text_;
  QWidget* extra_;
  QFrame* popover_ = nullptr;
};

/// A one-line summary: the whole text up to 140 characters, else its first sentence with
/// the whole text behind an information button.
class Summary : public QWidget {
  Q_OBJECT
 public:
  explicit Summary(const std::string& text, QWidget* parent = nullptr);
  ThemedLabel* label() const { return label_; }
  AboutButton* about() const { return about_; }

 private:
  ThemedLabel* label_;
  AboutButton* about_ = nullptr;
};

/// A tag chip: text on one line in `tint` on a capsule of `fill`.
class Tag : public QWidget {
  Q_OBJECT
 public:
  Tag(const QString& text, PaletteColor tint, PaletteColor fill, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  PaletteColor tint_;
  PaletteColor fill_;
};

/// Children left to right at their ideal sizes, wrapping into rows.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, double spacing = 6);
  ~FlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QLayoutItem*> items_;
  double spacing_;
};

/// The application's push button in one of four kinds, at the control size it asks for; the
/// text zoom shifts that size as it shifts every control of a window, so the button keeps its
/// size class and grows with the text.
class AppButton : public HoverButton {
  Q_OBJECT
 public:
  AppButton(const QString& title, ButtonKind kind, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);
  ButtonKind kind() const { return kind_; }
  ButtonMetrics metrics() const;
  ButtonFace face() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ButtonKind kind_;
  ControlSize size_;
};

/// A borderless square symbol button (a glyph of the font in place of a named symbol).
class IconButton : public HoverButton {
  Q_OBJECT
 public:
  IconButton(const QString& glyph, const QString& label, double size, double symbolSize, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  double size_;
  double symbolSize_;
};

/// The round close button, zoomed(26) across.
class CloseButton : public HoverButton {
  Q_OBJECT
 public:
  explicit CloseButton(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
};

/// A button without chrome around any content: a selectedRow wash while the pointer is over
/// it (reaching 5 points beyond the content left and right and 3 above and below), the
/// content at 0.7 while pressed.
class BareButton : public HoverButton {
  Q_OBJECT
 public:
  explicit BareButton(QWidget* content, QWidget* parent = nullptr);
  bool washed() const { return hovered() && isEnabled(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
};

/// A button whose content is itself a tile: a selectedRow layer at 0.7 over it while the
/// pointer is over it, the whole at 0.8 while pressed. It has no disabled look.
class TileButton : public HoverButton {
  Q_OBJECT
 public:
  TileButton(QWidget* tile, double radius, QWidget* parent = nullptr);
  double layerOpacity() const { return hovered() ? 0.7 : 0; }
  QSize sizeHint() const override;
  void setHovered(bool hovered) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Layer;
  QWidget* tile_;
  Layer* layer_;
  double radius_;
};

/// The frame of a text field: the surface colour with a hairline border in a rounded
/// rectangle, and a 3-point focus ring around it while the field has focus in the key window.
class FieldChrome : public QWidget {
  Q_OBJECT
 public:
  /// `focused` none: the ring follows the field's own keyboard focus.
  FieldChrome(QWidget* field, double radius, std::optional<bool> focused = std::nullopt, QWidget* parent = nullptr);
  void setFocused(std::optional<bool> focused);
  bool ringShown() const;
  static constexpr int kRing = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* field_;
  double radius_;
  std::optional<bool> focused_;
};

/// The body font of forms whose texts use the platform's default: none (leave it) at the
/// usual text size, 13 points zoomed otherwise.
std::optional<QFont> zoomedBodyFont();

/// How a floating bar or list is drawn.
enum class GlassLook { opaque, translucent, glass };
/// Opaque when transparency is reduced, translucent while the render harness writes images,
/// the platform's glass otherwise.
GlassLook glassLook(bool reduceTransparency, bool rendering);

/// The surface of a floating bar (capsule) or pop-up list (rounded rectangle).
class FloatingGlass : public QWidget {
  Q_OBJECT
 public:
  /// A radius of none draws a capsule.
  explicit FloatingGlass(std::optional<double> radius = std::nullopt, QWidget* parent = nullptr);
  void setReduceTransparency(bool reduce);
  GlassLook look() const;
  static QMargins shadowMargins();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> radius_;
  bool reduceTransparency_ = false;
};

/// A card: `padding` around the content on the surface colour, in a rounded rectangle with
/// a 1-point hairline border inside its outline, so the card's outer size is the padded
/// content's. No shadow and no clipping: content reaching into a corner is drawn whole.
/// Neither length follows the text zoom. It repaints when the appearance changes.
class Card : public QWidget {
  Q_OBJECT
 public:
  Card(double radius, double padding, QWidget* parent = nullptr);
  /// Wraps `content`, which becomes the card's one child.
  Card(QWidget* content, double radius, double padding, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  double radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
  double radius_;
};

/// A rounded rectangle filled with one theme colour behind its children, with no border; it
/// repaints when the appearance changes. The radius does not follow the text zoom.
class FilledBox : public QWidget {
  Q_OBJECT
 public:
  FilledBox(PaletteColor fill, double radius, QWidget* parent = nullptr);
  PaletteColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PaletteColor fill_;
  double radius_;
};

/// A 1-point rule in the hairline colour: across the width it is given (horizontal) or down
/// the height (vertical), never widening or heightening its column along its length.
class HairlineRule : public QWidget {
  Q_OBJECT
 public:
  explicit HairlineRule(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qx::app
