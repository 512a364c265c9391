#pragma once

#include <QWidget>

#include <string>
#include <string_view>

#include "Foundation/Network.h"
#include "Records/Replay.h"
#include "Theme/Palette.h"

class QPainter;

namespace qx::app {

/// A chain or venue as one to three letters on a small rounded tile; its name is the
/// tooltip and what assistive technologies read.
class NetworkMark : public QWidget {
  Q_OBJECT
 public:
  /// The letters drawn: HL, AR, AV, BNB and OP for the five networks with a shorthand, the
  /// first character of the name in upper case for every other (none for an empty name).
  static std::string letters(const Network& network);

  /// Lengths before the text zoom (the font is zoomed, the tile's least size is not).
  struct Metrics {
    double fontSize = 0;
    double padding = 0;  // left and right of the letters
    double radius = 0;
    bool operator==(const Metrics&) const = default;
  };
  static Metrics metrics(std::string_view letters, double size);
  /// Paints a mark of `letters` at `size` into `box` (a list's delegate draws it this way).
  static void paint(QPainter& painter, const QRectF& box, std::string_view letters, double size);

  NetworkMark(const Network& network, double size, QWidget* parent = nullptr);
  const Network& network() const { return network_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Network network_;
  QString letters_;
  double size_;
};

/// What the replayed rules do to a trade: a symbol and a short word.
class OutcomeLabel : public QWidget {
  Q_OBJECT
 public:
  /// The short word in the trader's language ("Not bought", "Sold sooner", ...).
  static std::string word(Replay::Change change);
  /// The named symbol of the change, and the glyph that draws it.
  static std::string_view symbolName(Replay::Change change);
  static QString glyph(Replay::Change change);
  /// The word is muted when nothing changes, in the body colour otherwise; the symbol is
  /// always muted.
  static PaletteColor wordColor(Replay::Change change);
  static constexpr PaletteColor kSymbolColor = PaletteColor::muted;

  explicit OutcomeLabel(Replay::Change change, QWidget* parent = nullptr);
  Replay::Change change() const { return change_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Replay::Change change_;
  QString word_;
};

/// The red counter of items that need the trader's attention.
class AttentionBadge : public QWidget {
  Q_OBJECT
 public:
  /// The count's decimal digits, as written in every language.
  static QString digits(long long count);

  explicit AttentionBadge(long long count, QWidget* parent = nullptr);
  long long count() const { return count_; }
  void setCount(long long count);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  long long count_;
};

}  // namespace qx::app
