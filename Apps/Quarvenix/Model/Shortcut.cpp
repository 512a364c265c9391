/*
 * Holds the shortcut constants, spells a shortcut as text, escapes menu titles and answers the "?"
 * key. The constants never change; the one mutable thing is the callback behind `opener`, which
 * `handle` looks up only after the key has passed its checks.
 */
#include "Model/Shortcut.h"

#include <QKeyEvent>

#include <cctype>

namespace qx::app {

namespace {
constexpr std::uint8_t kCommand = static_cast<std::uint8_t>(Shortcut::Modifier::command);
constexpr std::uint8_t kShift = static_cast<std::uint8_t>(Shortcut::Modifier::shift);
constexpr std::uint8_t kOption = static_cast<std::uint8_t>(Shortcut::Modifier::option);
}  // namespace

const Shortcut Shortcut::readAgain{'r', kCommand};
const Shortcut Shortcut::addWallet{'n', static_cast<std::uint8_t>(kCommand | kShift)};
const Shortcut Shortcut::ownRules{'r', static_cast<std::uint8_t>(kCommand | kOption)};
const Shortcut Shortcut::overview{'1', kCommand};
const Shortcut Shortcut::trades{'2', kCommand};
const Shortcut Shortcut::positions{'3', kCommand};
const Shortcut Shortcut::rules{'4', kCommand};
const Shortcut Shortcut::habits{'5', kCommand};
const Shortcut Shortcut::command{'k', kCommand};
const Shortcut Shortcut::back{'[', kCommand};
const Shortcut Shortcut::forward{']', kCommand};
const Shortcut Shortcut::findToken{'f', kCommand};
const Shortcut Shortcut::largerText{'+', kCommand};
const Shortcut Shortcut::smallerText{'-', kCommand};
const Shortcut Shortcut::usualText{'0', kCommand};

std::string Shortcut::label() const {
  std::string text;
  if (has(Modifier::control)) text += "Meta+";
  if (has(Modifier::command)) text += "Ctrl+";
  if (has(Modifier::option)) text += "Alt+";
  if (has(Modifier::shift)) text += "Shift+";
  // `toupper` is undefined for negative values, hence the unsigned char; '[' and digits come back
  // unchanged.
  text += static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  return text;
}

std::string menuText(std::string_view title) {
  std::string text;
  text.reserve(title.size());
  // "P&L" becomes "P&&L".
  for (const char c : title) {
    text += c;
    if (c == '&') text += '&';
  }
  return text;
}

bool KeysHelpKey::handle(const QKeyEvent& event) {
  // Compares the typed text, not a key code, so "?" works wherever the keyboard layout puts it.
  if (event.text() != QStringLiteral("?")) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const auto& open = opener();
  if (!open) return false;
  open();
  return true;
}

std::function<void()>& KeysHelpKey::opener() {
  // Built on first use, so it can be set in any start-up order; assigning through the reference
  // replaces it for the whole process.
  static std::function<void()> open;
  return open;
}

}  // namespace qx::app
