#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Model/Async.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Tabs.h"

namespace qx {
struct Review;
}

namespace qx::app {

class AboutButton;
class GapChart;
class Published;
class RulesModel;
class ThemedLabel;

/// The texts of the replay chart, apart from any drawing.
namespace ReplayChartText {

/// "All 12 trades" when the caller's own figures cover a different number of trades than
/// the book's `closed`; none when `shown` is absent or equal to it.
std::optional<std::string> count(std::optional<std::int64_t> shown, std::int64_t closed);
/// The method behind the replay: the estimate sentence, then, for a book with rules but no
/// held-out test, why there is none (`scored` is the review's count of scored trades).
std::string method(const RuleBook& book, std::int64_t scored);

}  // namespace ReplayChartText

/// Whether the rules found in the earlier trades held up on the later, held-out trades.
namespace HeldOut {

/// Gain from +0.005 kept, loss from −0.005, neutral between.
CardTone tone(double kept);
std::string title(CardTone tone);
/// The symbol after the title: the checked shield, or the warning shield for a loss.
std::string symbol(CardTone tone);
/// What the chip says on hover, with the validation's counts of earlier and later trades.
std::string help(std::int64_t earlier, std::int64_t later, double kept);

struct Look {
  CardTone tone = CardTone::neutral;
  double kept = 0;
  std::string title{};
  std::string symbol{};
  std::string help{};
  bool operator==(const Look&) const = default;
};
/// The chip for the rules in `on`; none without a validation or when none of those rules
/// has a replay on the later trades.
std::optional<Look> look(const RuleBook& book, const RuleBook::RuleIDs& on);

}  // namespace HeldOut

/// A capsule that says whether the rules held up on the held-out trades. It draws nothing
/// (and takes no room) when there is nothing to say.
class HeldOutChip : public QWidget {
  Q_OBJECT
 public:
  HeldOutChip(const RuleBook& book, const RuleBook::RuleIDs& on, QWidget* parent = nullptr);
  const std::optional<HeldOut::Look>& look() const { return look_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text() const;
  std::optional<HeldOut::Look> look_;
};

/// The running result as traded against the same trades replayed with the rules that are
/// on: a key row, the gap chart, and the estimate notice with its method. Redrawn whenever
/// the review, the book or the rules that are on change.
class ReplayChart : public QWidget {
  Q_OBJECT
 public:
  /// `shown`: how many trades the caller's own figures cover; absent when they cover all.
  ReplayChart(const Published& published, RulesModel& rulesModel, std::optional<std::int64_t> shown, double height,
              QWidget* parent = nullptr);
  GapChart* chart() const { return chart_; }
  ThemedLabel* countLabel() const { return count_; }
  AboutButton* about() const { return about_; }

 private:
  void refresh();
  const Published& published_;
  RulesModel& rulesModel_;
  std::optional<std::int64_t> shown_;
  GapChart* chart_;
  ThemedLabel* count_;
  AboutButton* about_;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
