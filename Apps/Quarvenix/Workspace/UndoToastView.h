#pragma once

#include <QAccessible>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <string>

#include "Model/Undo/UndoModel.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"

class QHBoxLayout;
class QLabel;

namespace qx::app {

class AppButton;
class ThemedLabel;

/// The capsule at the foot of the main window after an undoable change: what was done, what
/// the rules that are on keep before and after when the change moved it, Undo and close. It
/// goes by itself 6 seconds after it came or after the pointer last left it, never while the
/// pointer rests on it or a screen reader runs; a newer toast starts its own 6 seconds. The
/// after-figure starts at the before-value and rolls to the new one a quarter of a second
/// after the toast arrives (at once with reduced motion).
///
/// The window root makes it while the model holds a toast and hands it each newer toast with
/// `setToast`. GUI thread only.
class UndoToastView : public FloatingGlass, private QAccessible::ActivationObserver {
  Q_OBJECT
 public:
  static constexpr int kDismissMs = 6000;
  static constexpr int kRollMs = 250;

  UndoToastView(UndoModel& undoModel, UndoModel::UndoToast toast, QWidget* parent = nullptr);
  ~UndoToastView() override;

  /// Brings `toast` in line with the model's toast: made under `parent` when one comes,
  /// handed each newer one, and taken away (later, since it may be running the Undo that
  /// cleared it) when none is left. True only when it was just made, so the holder can set it
  /// up and show it.
  static bool follow(UndoToastView*& toast, UndoModel& undoModel, QWidget* parent);

  /// Shows a newer toast: both timers start again for it.
  void setToast(UndoModel::UndoToast toast);
  const UndoModel::UndoToast& toast() const { return toast_; }

  /// The pointer is over the capsule (set by enter and leave events; tests set it directly).
  void setHovering(bool hovering);
  bool hovering() const { return hovering_; }
  /// A screen reader is listening (the toolkit's accessibility is active: followed by itself;
  /// tests set it directly).
  void setVoiceOver(bool running);
  void setReduceMotion(bool on);
  /// Shorter waits for tests; the running waits start again with them.
  void setIntervals(int dismissMs, int rollMs);
  /// Ends the roll at once: the figure shows the after-value, as the trader reads the toast
  /// for all but its first quarter of a second (for an image of it).
  void showRolled();

  /// Undo: clears the toast first, then asks the window's undo history to undo (only clears
  /// when the window is gone).
  void undo();
  /// Close: clears the toast; nothing is undone.
  void close();

  /// Whether the Undo button can be pressed: a window's undo history with something to undo.
  bool canUndo() const;
  /// Whether the dismissal timer runs.
  bool dismissing() const { return dismiss_.isActive(); }
  /// The after-value the figure shows now; none without a figure.
  std::optional<double> shownAfter() const;

  /// The after-value a figure shows, given the rolled state and the reduce-motion setting.
  static double shownAfter(std::optional<double> rolled, const UndoModel::UndoToast::Keeps& keeps, bool reduceMotion);
  /// The after-value's colour: loss below 0, accent ink from 0 up.
  static PaletteColor afterTint(double value);
  /// The figure's accessible text.
  static std::string figureLabel(const UndoModel::UndoToast::Keeps& keeps);

  AppButton* undoButton() const { return undoButton_; }
  QWidget* closeButton() const { return closeButton_; }
  QWidget* figure() const { return figure_; }
  QLabel* textLabel() const { return text_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void accessibilityActiveChanged(bool active) override;
  void restartDismissal();
  void restartRoll();
  void dismissed();
  void refresh();

  UndoModel& undoModel_;
  UndoModel::UndoToast toast_;
  bool hovering_ = false;
  bool voiceOver_ = false;
  bool reduceMotion_ = false;
  /// The rolled after-value; none before the toast's roll task set it.
  std::optional<double> keeps_{};
  QTimer dismiss_;
  QTimer roll_;
  Subscription toastWatch_;

  QLabel* text_{};
  QWidget* figure_{};
  ThemedLabel* was_{};
  ThemedLabel* after_{};
  AppButton* undoButton_{};
  QWidget* closeButton_{};
};

}  // namespace qx::app
