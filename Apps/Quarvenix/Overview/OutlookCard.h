#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/Outlook.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"

class QLineEdit;

namespace qx::app {

class ThemedLabel;

/// The outlook card's texts and scales, apart from any window.
namespace OutlookText {

/// A chance as text: "less than 1%" below 0.01, "more than 99%" above 0.99, else the
/// percentage.
std::string risk(double chance);
/// The last entry of the band's middle line; 0 for an empty band.
double median(const Outlook::Band& band);
/// The account size the third sentence names: the entered one, else the wallets'; only a
/// positive amount counts.
std::optional<double> namedSize(std::optional<double> entered, std::optional<double> fromWallets);
/// The card's sentences: the medians, the drawdown risk and, when the outlook has the chance
/// of halving and a size is known, the risk of losing half the account.
std::vector<std::string> sentences(const Outlook& outlook, std::optional<double> entered,
                                   std::optional<double> fromWallets);
/// The empty field's prompt: "Not given", or the size the wallets give.
std::string prompt(std::optional<double> fromWallets);
/// The field's width before the text zoom: 110 for "Not given", 200 with the wallets' size.
double fieldWidth(std::optional<double> fromWallets);
std::string footnote(std::int64_t basedOn);

/// What the trader typed in the account-size field: cleared (none), a size, or a text that is
/// no amount. A size that is not above 0 counts as cleared, as no account is that size.
struct Typed {
  bool understood{};
  std::optional<double> size{};
  bool operator==(const Typed&) const = default;
};
Typed typed(const std::string& text);
/// The field's text for a size: whole dollars; empty for none.
std::string shown(std::optional<double> size);

/// The chart's vertical scale: its domain and the values that get a label and a grid line.
struct Scale {
  double lo{};
  double hi{};
  std::vector<double> ticks{};
};
/// Around every band value and 0, widened to whole steps of its ticks.
Scale scale(const Outlook& outlook);
/// A vertical axis label: "$0" for 0, else the dollars unsigned (a loss keeps its minus).
std::string axisLabel(double value);
/// The trade numbers that get a label on the horizontal axis.
const std::vector<int>& tradeTicks();

}  // namespace OutlookText

/// The fan of the next 100 trades' cumulative result, as traded and with the rules, over a
/// zero line, with the trade numbers below and the dollars on the leading side.
class OutlookChart : public QWidget {
  Q_OBJECT
 public:
  explicit OutlookChart(Outlook outlook, QWidget* parent = nullptr);
  /// The plot area, once laid out.
  QRectF plotRect() const;
  /// Where a trade number's label is drawn.
  QRectF tradeLabelRect(int trade) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double leftInset() const;
  Outlook outlook_;
  OutlookText::Scale scale_;
};

/// Where the trader's next 100 trades could lead, as traded and with the rules that are on: the
/// fan chart, the three sentences and the account-size field. It draws one outlook; a changed
/// size goes to the model through `setSize`, which builds the next outlook.
class OutlookCard : public Panel {
  Q_OBJECT
 public:
  using SetSize = std::function<void(std::optional<double>)>;
  OutlookCard(Outlook outlook, std::optional<double> accountSize, SetSize setSize, std::optional<double> fromWallets,
              QWidget* parent = nullptr);

  QLineEdit* sizeField() const { return field_; }
  /// The line under the field that says its text is no amount; hidden otherwise.
  ThemedLabel* problemLine() const { return problem_; }
  OutlookChart* chart() const { return chart_; }
  /// The sentences as shown.
  std::vector<QString> sentenceTexts() const;
  /// Whether the card is laid out side by side (inside another panel).
  bool sideBySide() const { return sideBySide_; }
  /// The header, outside a panel only.
  QWidget* header() const { return header_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void build();
  void commit();

  Outlook outlook_;
  std::optional<double> accountSize_;
  SetSize setSize_;
  std::optional<double> fromWallets_;
  bool sideBySide_ = false;
  bool built_ = false;
  QWidget* content_{};
  QWidget* header_{};
  OutlookChart* chart_{};
  QLineEdit* field_{};
  ThemedLabel* problem_{};
  std::vector<ThemedLabel*> sentences_{};
};

}  // namespace qx::app
