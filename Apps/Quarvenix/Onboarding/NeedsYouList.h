#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Model/Async.h"
#include "Onboarding/NeedsItems.h"

class QLabel;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class NeedsRow;
class ThemedLabel;

/// The "Needs you" list at the top of the overview: what the trader should look at or act on
/// now, one row per item, the first four unless expanded. It is rebuilt from the review and
/// the model whenever something its items read changes, and keeps only whether it is
/// expanded and how wide its card is. With no item it shows nothing at all.
class NeedsYouList : public QWidget {
  Q_OBJECT
 public:
  /// The title of the expand button for `count` items, collapsed or not; none under five.
  static std::optional<std::string> toggleTitle(std::size_t count, bool all);

  NeedsYouList(NeedsYou::Context context, QWidget* parent = nullptr);
  /// A list of given items that never rebuilds them (the render harness draws these).
  NeedsYouList(NeedsYou::Context context, std::vector<NeedsItem> fixed, bool all, QWidget* parent = nullptr);

  const std::vector<NeedsItem>& items() const { return items_; }
  /// The rows on screen, in order.
  const std::vector<NeedsRow*>& rows() const { return rows_; }
  /// None under five items.
  AppButton* toggle() const { return toggle_; }
  bool expanded() const { return all_; }
  /// Builds the items and rows again from the current values.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fill();
  /// One rebuild after the current change has returned (a row's button may have made it).
  void queue();

  NeedsYou::Context context_;
  std::optional<std::vector<NeedsItem>> fixed_;
  std::vector<NeedsItem> items_;
  std::vector<NeedsRow*> rows_;
  bool all_ = false;
  /// The card's last measured width; the first layout takes 900.
  double width_ = 900;
  ThemedLabel* count_{};
  AppButton* toggle_{};
  QWidget* header_{};
  QWidget* card_{};
  QVBoxLayout* rowsLayout_{};
  std::vector<Subscription> watches_;
  bool queued_ = false;
};

}  // namespace qx::app
