#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QKeyEvent;

namespace qx::app {

/// The Keyboard Shortcuts window: every key of the application in groups, each as keycaps
/// beside what it does. One window at a time; opening it again brings it forward.
class KeysWindow : public QWidget {
  Q_OBJECT
 public:
  /// One line: its keycaps in order and what they do.
  struct Key {
    std::vector<std::string> keys;
    std::string does;
    bool operator==(const Key&) const = default;
  };
  struct KeyGroup {
    std::string title;
    std::vector<Key> keys;
  };
  /// The groups in order: pages, the two lists, rules, days, the command bar, wallets, text.
  /// Keys the menus define read as their menu shortcut, so a changed shortcut shows here too.
  static std::vector<KeyGroup> groups();
  /// How a reader hears a line's keys: the keycaps joined with ", ".
  static std::string spokenKeys(const Key& key);

  explicit KeysWindow(QWidget* parent = nullptr);

  /// Shows the window (made on first use), raised and active.
  static KeysWindow* open();
  /// The window when it is open; none otherwise.
  static KeysWindow* shown();
};

}  // namespace qx::app
