#pragma once

#include <QWidget>

#include "Onboarding/NeedsItem.h"
#include "Theme/Palette.h"

class QAction;
class QMenu;

namespace qx::app {

class AppButton;
class IconButton;
class ThemedLabel;

/// One item of the attention list as a row of its card: the icon tile, the title and detail,
/// the figure or the explanation, then the amount and the buttons. It shows the item's texts
/// as they were built and keeps no state of its own.
class NeedsRow : public QWidget {
  Q_OBJECT
 public:
  /// The colour of an amount: muted under half a cent either way, else gain or loss.
  static PaletteColor amountTint(double amount);

  /// `wide` puts the words and the middle column side by side, else one above the other.
  NeedsRow(NeedsItem item, bool wide, QWidget* parent = nullptr);

  const NeedsItem& item() const { return item_; }
  bool wide() const { return wide_; }
  ThemedLabel* titleLabel() const { return title_; }
  ThemedLabel* detailLabel() const { return detail_; }
  /// The explanation as text; none while a figure carries it as its tooltip.
  ThemedLabel* infoLabel() const { return info_; }
  QWidget* figure() const { return figure_; }
  ThemedLabel* amountLabel() const { return amount_; }
  AppButton* actionButton() const { return action_; }
  IconButton* dismissButton() const { return dismiss_; }
  QWidget* words() const { return words_; }
  QWidget* middle() const { return middle_; }
  /// The context menu's one entry, "Copy Address"; none without a text to copy.
  QAction* copyAction() const { return copy_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QWidget* makeWords();
  QWidget* makeMiddle();
  QWidget* makeControls();

  NeedsItem item_;
  bool wide_;
  ThemedLabel* title_{};
  ThemedLabel* detail_{};
  ThemedLabel* info_{};
  QWidget* figure_{};
  ThemedLabel* amount_{};
  AppButton* action_{};
  IconButton* dismiss_{};
  QWidget* words_{};
  QWidget* middle_{};
  QAction* copy_{};
};

}  // namespace qx::app
