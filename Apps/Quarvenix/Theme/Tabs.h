#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Theme/Components.h"
#include "Theme/Palette.h"
#include "Trades/TradeFocus.h"

class QSpacerItem;
class QVariantAnimation;

namespace qx::app {

/// The glyph of the font that stands for one of the platform's named symbols ("nosign",
/// "timer", ...); none for a name the table does not hold, which views then leave out.
std::optional<QString> symbolGlyph(std::string_view name);
/// That glyph as text, empty for a name the table does not hold.
QString symbolText(std::string_view name);

/// Marks `widget` as a heading for assistive technologies.
void markAsHeading(QWidget* widget);

/// The four tints of pills and tiles.
enum class CardTone { loss, rule, neutral, gain };

struct ToneColors {
  PaletteColor text = PaletteColor::body;  // the text and the symbol
  PaletteColor fill = PaletteColor::well;
  bool operator==(const ToneColors&) const = default;
};
ToneColors toneColors(CardTone tone);

/// A row of tabs on a track with a thumb behind the selected one. Tabs are identified by
/// their values (distinct texts); the selection may match none of them, and then no thumb is
/// drawn. Each tab is a checkable button, so assistive technologies read the row as a group
/// named by `label` with one option per tab.
class SegmentedTabs : public QWidget {
  Q_OBJECT
 public:
  enum class Look { capsule, rounded };

  struct Item {
    std::string value;
    std::string title;                     // shown as written
    std::optional<std::string> count;      // a short text after the title
    std::optional<std::string> attention;  // a red dot, and this text in the accessible name
  };

  /// Heights, radii and paddings are not zoomed; the title size is.
  struct Metrics {
    double tabHeight = 0;
    double thumbRadius = 0;
    double trackPadding = 0;
    double trackRadius = 0;
    double titleSize = 0;
    double tabPadding = 0;
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(Look look);

  /// How one tab's title is drawn.
  struct TitleLook {
    PaletteColor color = PaletteColor::body;
    bool semibold = false;
    bool operator==(const TitleLook&) const = default;
  };
  static TitleLook titleLook(bool selected, bool windowActive);

  /// How the thumb is drawn: its fill's and its shadow's opacity.
  struct ThumbLook {
    double fillOpacity = 1;
    double shadowOpacity = 0.12;
    bool operator==(const ThumbLook&) const = default;
  };
  static ThumbLook thumbLook(bool windowActive);

  /// The tab's accessible name: the title, then ", " and the attention text when there is one.
  static QString accessibleText(const Item& item);

  SegmentedTabs(const QString& label, std::vector<Item> items, std::string selection, Look look, PaletteColor track,
                QWidget* parent = nullptr);

  const std::vector<Item>& items() const { return items_; }
  /// Replaces the tabs (their counts and attention change while the page is shown).
  void setItems(std::vector<Item> items);
  const std::string& selection() const { return selection_; }
  /// Moves the thumb to the tab of `value` (or takes it away when no tab has it) and tells
  /// `selectionChanged` when the selection changed.
  void setSelection(const std::string& value);

  QAbstractButton* tab(std::size_t index) const;
  /// The index of the selected tab; none when the selection matches no item.
  std::optional<std::size_t> selectedIndex() const;
  /// Where the thumb is drawn now (on its way while it slides); none without a thumb.
  std::optional<QRectF> thumbRect() const;
  bool sliding() const;
  /// The window's state as the tabs draw it.
  bool windowActive() const;

  /// With every tab's count; the least is the titles alone, which the tabs show while the row
  /// is narrower than their counts need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  /// Whether the counts are left out for want of room.
  bool compact() const { return compact_; }

 signals:
  /// A click on a tab, or `setSelection`, changed the selection.
  void selectionChanged(const std::string& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Tab;
  QSize measure(bool withCounts) const;
  void rebuild();
  void syncTabs();
  std::optional<QRectF> targetThumb() const;

  std::vector<Item> items_;
  std::string selection_;
  Look look_;
  PaletteColor track_;
  std::vector<Tab*> tabs_;
  QVariantAnimation* slide_;
  bool compact_ = false;
};

/// A capsule with a short status text, and a symbol before it when one is named.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  /// Lengths before the text zoom; the height itself is never zoomed.
  struct Metrics {
    double textSize = 0;
    double padding = 0;
    double symbolSize = 0;
    double spacing = 6;
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(double height);

  StatusPill(std::optional<std::string> systemImage, const QString& text, CardTone tone, double height,
             QWidget* parent = nullptr);
  QString text() const { return text_; }
  /// The glyph drawn before the text; none when no symbol was named or the name is unknown.
  std::optional<QString> glyph() const { return glyph_; }
  /// Where the text starts, from the pill's left edge.
  double textOffset() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> glyph_;
  QString text_;
  CardTone tone_;
  double height_;
};

/// One keyboard key, its glyphs shown as written.
class Keycap : public QWidget {
  Q_OBJECT
 public:
  explicit Keycap(const QString& keys, QWidget* parent = nullptr);
  QString keys() const { return keys_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString keys_;
};

/// A small section heading.
class SectionLabel : public ThemedLabel {
  Q_OBJECT
 public:
  explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
};

/// A symbol on a tinted rounded square of `size` (not zoomed; the symbol is).
class IconTile : public QWidget {
  Q_OBJECT
 public:
  struct Metrics {
    double symbolSize = 0;  // before the text zoom
    double radius = 0;
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(double size);

  IconTile(const std::string& systemImage, CardTone tone, double size, QWidget* parent = nullptr);
  std::optional<QString> glyph() const { return glyph_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> glyph_;
  CardTone tone_;
  double size_;
};

/// A thin progress bar across the width it is given. A progress bar to assistive
/// technologies, its value the fraction done out of 1.
class InkProgress : public QProgressBar {
  Q_OBJECT
 public:
  /// The fraction drawn: `value` held to 0…1 (a value that is not a number gives 0).
  static double fraction(double value);

  InkProgress(double value, double height, QWidget* parent = nullptr);
  /// Slides the fill to the new value (at once while the render harness draws).
  void setFraction(double value);
  double target() const { return target_; }
  /// The fraction drawn now, on its way to `target` while it slides.
  double shown() const;
  bool sliding() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double target_;
  double height_;
  QVariantAnimation* slide_;
};

/// A card's title row: the title and a caption on the right. Inside a panel (a container that
/// sets "qxInPanel"), only the caption, or the panel caption when given, wrapped.
class CardTitle : public QWidget {
  Q_OBJECT
 public:
  /// The title's letter spacing: −0.3 above 16 points, none otherwise.
  static double tracking(double size);

  CardTitle(const QString& title, const QString& caption, std::optional<QString> panelCaption, double size,
            QWidget* parent = nullptr);
  bool inPanel() const { return inPanel_; }
  ThemedLabel* titleLabel() const { return title_; }
  ThemedLabel* captionLabel() const { return caption_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  void restyleTitle();
  void alignBaselines();
  void stackIfNarrow();
  ThemedLabel* title_;
  ThemedLabel* caption_;
  QSpacerItem* gap_;
  QString caption0_;
  std::optional<QString> panelCaption_;
  double size_;
  bool inPanel_ = false;
  bool stacked_ = false;
};

/// The button that opens the trade list (or the open positions) narrowed to a focus.
class ShowTrades : public AppButton {
  Q_OBJECT
 public:
  explicit ShowTrades(TradeFocus focus, QWidget* parent = nullptr);
  const TradeFocus& focus() const { return focus_; }
  /// The glyph before the title: the hourglass for open positions, the list for trades.
  QString glyph() const;

 signals:
  void showFocus(const qx::TradeFocus& focus);

 private:
  TradeFocus focus_;
};

}  // namespace qx::app
