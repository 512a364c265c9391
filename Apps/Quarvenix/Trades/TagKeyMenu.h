#pragma once

#include <QMenu>

#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace qx::app {

class NotesModel;

/// The "Key" menu of one tag: nine toggle items that put the tag on a number key 1 to 9. It
/// is the context menu's submenu of the keyed suggestion chips, and of the inspector's tag
/// chips. It holds no state: every showing reads the key table of the model.
class TagKeyMenu : public QMenu {
  Q_OBJECT
 public:
  struct Item {
    int key{};
    /// "Key 2: Late" when the key holds another tag, else "Key 2".
    std::string label{};
    bool on{};
    bool operator==(const Item&) const = default;
  };
  /// The tag's key: the first key, counting from 1, whose tag equals it ignoring letter case.
  static std::optional<int> currentKey(const std::vector<std::optional<std::string>>& keyed, std::string_view tag);
  /// The nine items, key 1 first.
  static std::vector<Item> items(const std::vector<std::optional<std::string>>& keyed, std::string_view tag);

  TagKeyMenu(NotesModel& notesModel, std::string tag, QWidget* parent = nullptr);
  const std::string& tag() const { return tag_; }
  /// Turns item `key` on: the tag moves to the key, and the tag that held it takes the
  /// tag's old key. Turning the item that is on off does nothing: a tag leaves its key only
  /// when another tag takes it.
  void choose(int key);

 private:
  void rebuild();
  NotesModel& notesModel_;
  std::string tag_;
};

}  // namespace qx::app
