#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/Workspace.h"

class QKeyEvent;

namespace qx::app {

/// The keyboard of a row list: the arrows move the cursor row and open it (Shift extends the
/// selection), Return opens the cursor row (the first row when there is none), X toggles the
/// cursor row, the digits tag, the brackets jump, slash goes to the search field, "?" opens
/// the keyboard help, Select All and Escape. A key that does not
/// apply passes on, so menu shortcuts keep working. It keeps no state: the cursor, selection
/// and pane live in the workspace. Installed on the list's view, whose focus it takes when
/// the workspace asks for it; while the list has focus and no cursor row it rings the list.
class RowKeys : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    /// The ids of the rows as listed, top to bottom.
    std::function<std::vector<std::string>()> rows;
    /// Moves the keyboard focus to the page's search field; a page without one leaves it empty.
    std::function<void()> search;
    /// A number key 1 to 9: whether it was used.
    std::function<bool(int)> tag;
    /// "]" (true) or "[" (false): the row moved to; none when there is nowhere to go. Lists
    /// without jumps leave it empty.
    std::function<std::optional<std::string>(bool)> jump;
    /// Scrolls a row into view by the least movement; none is the top of the list.
    std::function<void(const std::optional<std::string>&)> scroll;
  };

  /// The two scroll targets of a move onto `target`: the row above it (none: the list's
  /// top) and then the row itself. A target not listed counts as lying past the last row.
  struct ScrollPlan {
    std::optional<std::string> first{};
    std::string then{};
    bool operator==(const ScrollPlan&) const = default;
  };
  static ScrollPlan scrollPlan(const std::string& target, const std::vector<std::string>& rows);

  /// `ring` is the widget the focus ring is drawn around (the list's panel); `list` takes the
  /// keys and the focus.
  RowKeys(QWidget* list, QWidget* ring, Workspace& workspace, Hooks hooks, QObject* parent = nullptr);
  ~RowKeys() override;

  /// Handles one key press as the list would; false when it passes on.
  bool press(const QKeyEvent& event);
  /// Whether the focus ring shows now.
  bool ringShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void move(int step, bool shift);
  void scrollTo(const std::string& target);
  void takeFocusRequest();
  void refreshRing();

  QWidget* list_;
  QWidget* ringHost_;
  QWidget* ring_{};
  Workspace& ws_;
  Hooks hooks_;
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
