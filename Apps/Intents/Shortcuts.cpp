#include "Shortcuts.h"

#include <stdexcept>
#include <string>

#include "Foundation/L10n.h"
#include "Intents.h"

namespace qx::intents {

namespace {

/// A value of the desktop entry: its escapes for a backslash and the characters a line
/// cannot hold, and, in a list, for the separator.
std::string entryValue(std::string_view text, bool listItem = false) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      case ';':
        value += listItem ? "\\;" : ";";
        break;
      default: value += c;
    }
  }
  return value;
}

/// One argument of an Exec line, always in double quotes: inside them the desktop's command
/// line takes a quote, a backquote, a dollar and a backslash only escaped, and a percent sign
/// only doubled (it starts a field code). A control character cannot be written at all.
std::string execArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw std::invalid_argument("A program path with a control character cannot go into a desktop entry.");
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string execLine(const std::filesystem::path& program, std::string_view command) {
  // The answer stays on the screen until the trader has read it, as the desktop's own
  // dialogs do.
  return entryValue(execArgument(program.string()) + " --dialog " + std::string(command));
}

}  // namespace

const std::vector<Shortcut>& shortcuts() {
  static const std::vector<Shortcut> list = {
      {"can-i-trade", "Can I Trade", "", {"Can I trade in ", "Where do I stand in "}, "Can I Trade", "checkmark.circle",
       "emblem-default"},
      {"examine", "Check a Token", "Token address or link", {"Examine a token in "}, "Check a Token", "magnifyingglass",
       "edit-find"},
      {"tag-last", "Add a Tag to the Last Trade", "Tag", {"Add a tag to my last trade in "}, "Tag the Last Trade", "tag",
       "bookmark-new"},
      {"stop-for-today", "Stop for Today", "", {"Stop my trading for today in "}, "Stop for Today", "hand.raised",
       "process-stop"},
  };
  return list;
}

const FocusFilterLabels& focusFilter() {
  static const FocusFilterLabels labels{"focus-stop", "Stop Trading", "Stop trading during this Focus", "Stop trading",
                                        "Don't stop trading"};
  return labels;
}

std::string spokenPhrase(std::string_view phrase) { return L10n(phrase) + std::string(applicationName); }

std::string help() {
  std::string text = "usage: quarvenix-intents [--dialog] COMMAND\n       quarvenix-intents --help | --version\n\n";
  for (const auto& shortcut : shortcuts()) {
    text += "  " + std::string(shortcut.command);
    if (!shortcut.parameter.empty()) text += " TEXT";
    text += "\n      " + L10n(shortcut.title);
    if (!shortcut.parameter.empty()) text += " (TEXT: " + L10n(shortcut.parameter) + ")";
    text += "\n";
  }
  const auto& focus = focusFilter();
  text += "  " + std::string(focus.command) + " on|off\n      " + L10n(focus.title) + " (" + L10n(focus.parameter) +
          "): on \"" + L10n(focus.on) + "\", off \"" + L10n(focus.off) + "\"\n";
  text += "\nRun at a terminal without its TEXT, a command asks for it. --dialog keeps the answer on the screen\nuntil Enter is pressed.\n";
  text += "\nExit status:\n";
  text += "  " + std::to_string(answeredStatus) +
          "  answered: the answer is on standard output, whatever its verdict (\"Stop for today.\" too)\n";
  text += "  " + std::to_string(notDoneStatus) +
          "  not answered or not done: no snapshot yet, the sample trader shown, a text that names no\n"
          "     token, nothing to tag, a shared folder others can write in, an event that could not be\n"
          "     written or a refused setting; one sentence on standard error says why\n";
  text += "  " + std::to_string(usageStatus) + "  a command line the program does not know; the usage is on standard error\n";
  return text;
}

std::string desktopEntry(const std::filesystem::path& program) {
  std::string keywords;
  std::string actions;
  std::string groups;
  for (const auto& shortcut : shortcuts()) {
    for (const auto phrase : shortcut.phrases) keywords += entryValue(spokenPhrase(phrase), true) + ";";
    actions += std::string(shortcut.command) + ";";
    groups += "\n[Desktop Action " + std::string(shortcut.command) + "]\n";
    groups += "Name=" + entryValue(L10n(shortcut.shortTitle)) + "\n";
    groups += "Icon=" + std::string(shortcut.icon) + "\n";
    groups += "Exec=" + execLine(program, shortcut.command) + "\n";
  }
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Version=1.4\n";
  // Named after what opening it does, apart from the application's own entry.
  entry += "Name=" + entryValue(std::string(applicationName) + ": " + L10n(shortcuts().front().shortTitle)) + "\n";
  entry += "Icon=" + std::string(shortcuts().front().icon) + "\n";
  // Opened by itself the entry asks the first question; the answers need a terminal to show.
  entry += "Exec=" + execLine(program, shortcuts().front().command) + "\n";
  entry += "Terminal=true\n";
  entry += "Categories=Office;Finance;\n";
  entry += "Keywords=" + keywords + "\n";
  entry += "Actions=" + actions + "\n";
  return entry + groups;
}

}  // namespace qx::intents
