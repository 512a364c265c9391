#include "Trades/TagKeyMenu.h"

#include <algorithm>

#include "Foundation/L10n.h"
#include "Foundation/TagKeys.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Shortcut.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace tag_key_menu {

constexpr int kKeyCount = 9;

}  // namespace tag_key_menu
}  // namespace

// ---- TagKeyMenu ---------------------------------------------------------------------------------

std::optional<int> TagKeyMenu::currentKey(const std::vector<std::optional<std::string>>& keyed, std::string_view tag) {
  const std::string wanted = TagKeys::folded(tag);
  const int keys = std::min<int>(tag_key_menu::kKeyCount, static_cast<int>(keyed.size()));
  for (int key = 1; key <= keys; ++key) {
    const auto& held = keyed[static_cast<std::size_t>(key - 1)];
    if (held && TagKeys::folded(*held) == wanted) return key;
  }
  return std::nullopt;
}

std::vector<TagKeyMenu::Item> TagKeyMenu::items(const std::vector<std::optional<std::string>>& keyed, std::string_view tag) {
  const auto current = currentKey(keyed, tag);
  const std::string mine = TagKeys::folded(tag);
  std::vector<Item> list;
  for (int key = 1; key <= tag_key_menu::kKeyCount; ++key) {
    const std::size_t index = static_cast<std::size_t>(key - 1);
    const std::optional<std::string> held = index < keyed.size() ? keyed[index] : std::nullopt;
    Item item{key, {}, current == key};
    // A number key and the tag on it.
    if (held && TagKeys::folded(*held) != mine) {
      item.label = L10n("Key %lld: %@", {key, *held});
    } else {
      item.label = L10n("Key %lld", {key});
    }
    list.push_back(std::move(item));
  }
  return list;
}

TagKeyMenu::TagKeyMenu(NotesModel& notesModel, std::string tag, QWidget* parent)
    : QMenu(parent), notesModel_(notesModel), tag_(std::move(tag)) {
  setTitle(qtext(L10n("Key")));
  rebuild();
  // Built again at every showing, from the key table as it is then.
  connect(this, &QMenu::aboutToShow, this, &TagKeyMenu::rebuild);
}

void TagKeyMenu::rebuild() {
  clear();
  for (const Item& item : items(notesModel_.keyedTags(), tag_)) {
    QAction* action = addAction(qtext(menuText(item.label)));
    action->setCheckable(true);
    action->setChecked(item.on);
    const int key = item.key;
    connect(action, &QAction::triggered, this, [this, key] { choose(key); });
  }
}

void TagKeyMenu::choose(int key) {
  if (key < 1 || key > tag_key_menu::kKeyCount) return;
  if (currentKey(notesModel_.keyedTags(), tag_) == key) {
    // Turning the key that is on off: nothing changes, and the item stays on.
    const auto list = actions();
    if (static_cast<std::size_t>(key - 1) < static_cast<std::size_t>(list.size())) list[key - 1]->setChecked(true);
    return;
  }
  notesModel_.moveTag(tag_, key);
  const auto fresh = items(notesModel_.keyedTags(), tag_);
  const auto list = actions();
  for (std::size_t i = 0; i < fresh.size() && i < static_cast<std::size_t>(list.size()); ++i) {
    list[static_cast<qsizetype>(i)]->setChecked(fresh[i].on);
    list[static_cast<qsizetype>(i)]->setText(qtext(menuText(fresh[i].label)));
  }
}

}  // namespace qx::app
