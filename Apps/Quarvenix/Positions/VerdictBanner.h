#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Records/PreTradeCheck.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"

namespace qx::app {

/// A label wrapping onto as many lines as it needs at the width it is given, and no more: its
/// least height is one line, so a layout takes its height from its width alone (a wrapped
/// label's own least size is that of a narrow column, which kept short lines two lines tall).
class WrappedText : public ThemedLabel {
  Q_OBJECT
 public:
  WrappedText(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
};

/// The coloured banner that states what the followed rules say about buying a token ("Your
/// rules allow it", "Wait", "Do not buy") and, for a negative verdict, which rule or how many
/// rules are behind it. Its tooltip is the check's headline. The compact banner is the pre-trade
/// result's, the full one the execution card's.
class VerdictBanner : public QWidget {
  Q_OBJECT
 public:
  /// The banner's colours and symbol for a verdict.
  struct Look {
    PaletteColor background{};
    std::string symbol{};
    PaletteColor symbolColor{};
    PaletteColor textColor{};
    bool operator==(const Look&) const = default;
  };
  /// The lengths of one layout, in points before the text zoom.
  struct Sizes {
    double spacing{};
    double symbol{};
    double title{};
    double horizontal{};
    double vertical{};
    double radius{};
    bool operator==(const Sizes&) const = default;
  };

  VerdictBanner(PreTradeCheck check, bool compact, QWidget* parent = nullptr);

  /// "Your rules allow it", "Wait" or "Do not buy".
  static std::string title(PreTradeCheck::Verdict::Case verdict);
  /// The reason line: none when the rules allow the token or no line explains the verdict;
  /// the one rule behind it, or how many.
  static std::optional<std::string> why(const PreTradeCheck& check);
  static Look look(PreTradeCheck::Verdict::Case verdict, bool compact);
  static Sizes sizes(bool compact);

  const PreTradeCheck& check() const { return check_; }
  bool compact() const { return compact_; }
  ThemedLabel* titleLabel() const { return title_; }
  /// None without a reason line.
  ThemedLabel* whyLabel() const { return why_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PreTradeCheck check_;
  bool compact_;
  ThemedLabel* title_;
  ThemedLabel* why_ = nullptr;
};

/// The bar under a token-age or market-cap line: the token's value against the rule's minimum,
/// with a tick at the minimum and both values written under the bar. The larger of the two ends
/// at 1 ÷ 1.3 of the width.
class MeasureBar : public QWidget {
  Q_OBJECT
 public:
  /// What the bar shows, worked out from the line.
  struct Values {
    double fill{};
    double tick{};
    bool below{};
    std::string value{};
    std::string minimum{};
    bool operator==(const Values&) const = default;
  };
  /// Where the marks lie on a bar `width` wide, with a minimum caption `label` wide; x from the
  /// bar's left edge.
  struct Geometry {
    double fillWidth{};
    double tickX{};
    /// The value caption sits at the left end (else at the right end).
    bool valueAtLeft{};
    double minimumX{};
    bool operator==(const Geometry&) const = default;
  };

  /// The fill's height and least width, which do not follow the text zoom.
  static constexpr double kFillHeight = 6;

  /// The values of a line's bar: none without a measure, with a minimum not above 0, or for a
  /// rule that is neither a token-age nor a market-cap rule.
  static std::optional<Values> values(const PreTradeCheck::Line& line);
  /// The bar of a line on a track of `track`, or none (as `values`).
  static std::unique_ptr<MeasureBar> make(const PreTradeCheck::Line& line, PaletteColor track,
                                          QWidget* parent = nullptr);
  static Geometry geometry(const Values& values, double width, double label);

  MeasureBar(Values values, PaletteColor track, QWidget* parent = nullptr);
  const Values& shown() const { return values_; }
  PaletteColor track() const { return track_; }
  /// "your minimum <minimum>".
  QString minimumCaption() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Values values_;
  PaletteColor track_;
};

}  // namespace qx::app
