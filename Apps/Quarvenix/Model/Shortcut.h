#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QKeyEvent;

namespace qx::app {

/// One keyboard shortcut of the application: a key with its modifiers. Every shortcut the
/// application offers is one of the constants below, so a key is defined once and reads the
/// same in menus, help texts and the command bar.
struct Shortcut {
  /// The modifier keys, as bits. `command` is the primary key (Ctrl here), `option` the
  /// alternate key (Alt), `control` the key beside them (Meta here).
  enum class Modifier : std::uint8_t { command = 1, shift = 2, option = 4, control = 8 };

  char key{};
  /// The held modifiers, as the bits of `Modifier`.
  std::uint8_t modifiers{};

  constexpr bool has(Modifier modifier) const { return (modifiers & static_cast<std::uint8_t>(modifier)) != 0; }

  /// The shortcut as the trader reads it, in the Linux way: "Ctrl+Shift+N", "Ctrl+Alt+R",
  /// "Ctrl+[". Modifiers in the order Meta, Ctrl, Alt, Shift, then the key in upper case
  /// (keys without case stay as they are). The same text names the key sequence to Qt.
  std::string label() const;

  bool operator==(const Shortcut&) const = default;

  static const Shortcut readAgain;
  static const Shortcut addWallet;
  static const Shortcut ownRules;
  static const Shortcut overview;
  static const Shortcut trades;
  static const Shortcut positions;
  static const Shortcut rules;
  static const Shortcut habits;
  static const Shortcut command;
  static const Shortcut back;
  static const Shortcut forward;
  static const Shortcut findToken;
  static const Shortcut largerText;
  static const Shortcut smallerText;
  static const Shortcut usualText;
};

/// A title as a menu item's text: "&" doubled, so that the menu shows it instead of taking
/// it for the mnemonic mark.
std::string menuText(std::string_view title);

/// The "?" key of a list with row keys: without Ctrl, Alt or Meta (Shift types it) it opens
/// the Keyboard Shortcuts window and takes the key; otherwise it leaves it to others. The
/// window belongs to the application's shell, which sets `opener` when it starts; while none
/// is set the key is left to others too.
struct KeysHelpKey {
  static bool handle(const QKeyEvent& event);
  static std::function<void()>& opener();
};

}  // namespace qx::app
