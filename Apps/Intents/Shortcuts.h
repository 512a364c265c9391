#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The intents the desktop offers without any set-up, and the Focus stop's labels: one table
/// each, from which the program's help and the launcher's desktop entry are made, so what a
/// launcher lists and what the program runs cannot drift apart.
namespace qx::intents {

/// One offered intent: the command of quarvenix-intents it runs, the intent's own title, its
/// text parameter's title (empty without one: the program asks for the text by it when the
/// command comes without), the phrases that find it (each completed by the application's
/// name), its short title and its symbol, with the desktop icon that stands in for the symbol.
struct Shortcut {
  std::string_view command;
  std::string_view title;
  std::string_view parameter;
  std::vector<std::string_view> phrases;
  std::string_view shortTitle;
  std::string_view symbol;
  std::string_view icon;
};

/// The offered intents, in the order a launcher lists them.
const std::vector<Shortcut>& shortcuts();

/// The Focus stop, which a Focus of the desktop runs as it starts and ends: its title, its
/// yes/no parameter's title, and how a set-up filter is described for each value.
struct FocusFilterLabels {
  std::string_view command;
  std::string_view title;
  std::string_view parameter;
  std::string_view on;
  std::string_view off;
};
const FocusFilterLabels& focusFilter();

/// The name every phrase ends with.
inline constexpr std::string_view applicationName = "Vornacle";

/// A phrase as a launcher searches for it: the phrase, in the trader's language, followed by
/// the application's name.
std::string spokenPhrase(std::string_view phrase);

/// The program's description of itself: each command with its intent's title and parameter,
/// then the Focus stop with its labels.
std::string help();

/// The desktop entry of the offered intents: one action per shortcut, named by its short
/// title, with its icon, running `program` with its command; the phrases are the entry's
/// keywords. `program` is quoted for the desktop's command line, whatever it holds.
std::string desktopEntry(const std::filesystem::path& program);

/// The desktop entry's file name, beside the program.
inline constexpr std::string_view desktopEntryName = "quarvenix-intents.desktop";

}  // namespace qx::intents
