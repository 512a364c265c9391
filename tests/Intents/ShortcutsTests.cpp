// The offered intents' table against what a launcher is given: the desktop entry the build puts
// beside the program, its actions and their command lines (quoted whatever the program's path
// holds), the program's help with the Focus stop's labels, and a text asked for when missing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Intents.h"
#include "Shortcuts.h"
#include "Records/ManualStop.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace intents_shortcuts_tests {  // the file's own names, apart from its folder's in the unity build

namespace fs = std::filesystem;
constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC

/// A desktop entry's groups: name to keys to raw values.
using Groups = std::map<std::string, std::map<std::string, std::string>>;
Groups parse(const std::string& entry) {
  Groups groups;
  std::istringstream lines(entry);
  std::string line;
  std::string group;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      group = line.substr(1, line.size() - 2);
      EXPECT_EQ(groups.count(group), 0u) << "group twice: " << group;
      continue;
    }
    const auto equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    EXPECT_EQ(groups[group].count(line.substr(0, equals)), 0u) << "key twice: " << line;
    groups[group][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return groups;
}

/// The arguments of an Exec value as the desktop reads them: first the string escapes of the
/// file, then the quoting of the command line, then "%%" as one percent sign.
std::vector<std::string> execArguments(const std::string& raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      value += raw[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      EXPECT_TRUE(next == '"' || next == '`' || next == '$' || next == '\\') << "a needless escape in " << raw;
      current += next;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && c == ' ') {
      if (any || !current.empty()) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      EXPECT_FALSE(!quoted && (c == '$' || c == '`' || c == '\\')) << "unquoted " << c << " in " << raw;
      if (c == '%') {
        EXPECT_TRUE(i + 1 < value.size() && value[i + 1] == '%') << "a field code in " << raw;
        ++i;
      }
      current += c;
      any = true;
    }
  }
  EXPECT_FALSE(quoted) << raw;
  if (any || !current.empty()) arguments.push_back(current);
  return arguments;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '\\' && i + 1 < list.size()) {
      item += list[++i];
    } else if (list[i] == ';') {
      items.push_back(item);
      item.clear();
    } else {
      item += list[i];
    }
  }
  EXPECT_TRUE(item.empty()) << "a list ends with its separator: " << list;
  return items;
}

TEST(IntentShortcuts, TheOfferedIntentsInTheirOrder) {
  struct Expected {
    std::string command, shortTitle, symbol;
    std::vector<std::string> phrases;
    bool asksText;
  };
  const std::vector<Expected> expected = {
      {"can-i-trade", "Can I Trade", "checkmark.circle", {"Can I trade in ", "Where do I stand in "}, false},
      {"examine", "Check a Token", "magnifyingglass", {"Examine a token in "}, true},
      {"tag-last", "Tag the Last Trade", "tag", {"Add a tag to my last trade in "}, true},
      {"stop-for-today", "Stop for Today", "hand.raised", {"Stop my trading for today in "}, false},
  };
  const auto& shortcuts = intents::shortcuts();
  ASSERT_EQ(shortcuts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].command);
    EXPECT_EQ(shortcuts[i].command, expected[i].command);
    EXPECT_EQ(shortcuts[i].shortTitle, expected[i].shortTitle);
    EXPECT_EQ(shortcuts[i].symbol, expected[i].symbol);
    EXPECT_EQ(std::vector<std::string>(shortcuts[i].phrases.begin(), shortcuts[i].phrases.end()), expected[i].phrases);
    EXPECT_EQ(!shortcuts[i].parameter.empty(), expected[i].asksText);
    EXPECT_FALSE(shortcuts[i].icon.empty());
    for (const auto phrase : shortcuts[i].phrases) EXPECT_EQ(intents::spokenPhrase(phrase), std::string(phrase) + "Vornacle");
  }
  const auto& focus = intents::focusFilter();
  EXPECT_EQ(focus.title, "Stop Trading");
  EXPECT_EQ(focus.parameter, "Stop trading during this Focus");
  EXPECT_EQ(focus.on, "Stop trading");
  EXPECT_EQ(focus.off, "Don't stop trading");
}

TEST(IntentShortcuts, EveryOfferedCommandIsOneTheProgramRuns) {
  test::LocaleScope locale;
  test::TempDir group;
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  snapshot.recentCloses = {{"base:0xA:1", "WIF", kNow - 3'600, 5}};  // a trade to tag
  snapshot.manualStop = ManualStop{kNow - 7'200, kNow - 3'600};        // over: a standing to tell
  std::ofstream(group / std::string(Snapshot::fileName)) << snapshot.encoded();
  for (const auto& shortcut : intents::shortcuts()) {
    if (shortcut.command == "examine") continue;  // it reads over the network; the entry's line is checked below
    std::vector<std::string> arguments{"--dialog", std::string(shortcut.command)};
    if (!shortcut.parameter.empty()) arguments.emplace_back("fomo");
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream enter("\n");
    EXPECT_EQ(intents::run(arguments, out, err, group.path(), kNow, true, &enter), 0) << shortcut.command << err.str();
    EXPECT_TRUE(err.str().empty()) << err.str();
  }
}

TEST(IntentShortcuts, TheDesktopEntryListsEachShortcutAsAnAction) {
  test::LocaleScope locale;
  // A path with every character the desktop's command line treats apart.
  const fs::path program = "/opt/My \"Apps\" $HOME `x` 100%\\bin/quarvenix-intents";
  const auto groups = parse(intents::desktopEntry(program));
  ASSERT_EQ(groups.count("Desktop Entry"), 1u);
  const auto& entry = groups.at("Desktop Entry");
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(entry.at("Name"), "Vornacle: Can I Trade");
  EXPECT_EQ(entry.at("Terminal"), "true");
  EXPECT_EQ(execArguments(entry.at("Exec")), (std::vector<std::string>{program.string(), "--dialog", "can-i-trade"}));

  std::vector<std::string> commands;
  std::vector<std::string> phrases;
  for (const auto& shortcut : intents::shortcuts()) {
    commands.emplace_back(shortcut.command);
    for (const auto phrase : shortcut.phrases) phrases.push_back(std::string(phrase) + "Vornacle");
    const std::string name = "Desktop Action " + std::string(shortcut.command);
    ASSERT_EQ(groups.count(name), 1u) << name;
    const auto& action = groups.at(name);
    EXPECT_EQ(action.at("Name"), shortcut.shortTitle);
    EXPECT_EQ(action.at("Icon"), shortcut.icon);
    EXPECT_EQ(execArguments(action.at("Exec")),
              (std::vector<std::string>{program.string(), "--dialog", std::string(shortcut.command)}));
  }
  EXPECT_EQ(split(entry.at("Actions")), commands);
  EXPECT_EQ(split(entry.at("Keywords")), phrases);
  EXPECT_EQ(groups.size(), 1 + commands.size());

  // A line break cannot be written into a command line: no entry rather than a broken one.
  EXPECT_THROW(intents::desktopEntry("/opt/a\nb/quarvenix-intents"), std::invalid_argument);
}

TEST(IntentShortcuts, TheBuildPutsTheEntryBesideTheProgram) {
  test::LocaleScope locale;
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path program = folder / "quarvenix-intents";
  ASSERT_TRUE(fs::exists(program)) << program;
  const auto written = AtomicFile::read(folder / std::string(intents::desktopEntryName));
  ASSERT_TRUE(written.has_value()) << "the build writes " << intents::desktopEntryName;
  EXPECT_EQ(*written, intents::desktopEntry(program));
}

TEST(IntentShortcuts, TheHelpAndAMissingText) {
  test::LocaleScope locale;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(intents::run({"--help"}, out, err, std::nullopt, kNow, false), 0);
  for (const auto& shortcut : intents::shortcuts()) {
    EXPECT_NE(out.str().find(std::string(shortcut.command)), std::string::npos) << shortcut.command;
    EXPECT_NE(out.str().find(std::string(shortcut.title)), std::string::npos) << shortcut.title;
    if (!shortcut.parameter.empty()) { EXPECT_NE(out.str().find(std::string(shortcut.parameter)), std::string::npos); }
  }
  EXPECT_NE(out.str().find("focus-stop on|off\n      Stop Trading (Stop trading during this Focus): on \"Stop trading\", "
                           "off \"Don't stop trading\""),
            std::string::npos)
      << out.str();
  // The statuses a script reads, each with what it means.
  for (const std::string status : {"\n  0  answered", "\n  1  not answered or not done", "\n  2  a command line"})
    EXPECT_NE(out.str().find(status), std::string::npos) << status;

  // Run from a launcher without its text, the tag is asked for by its title; with --dialog the
  // answer waits for the trader to close it.
  test::TempDir group;
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  snapshot.recentCloses = {{"base:0xA:1", "WIF", kNow - 3'600, 5}};
  std::ofstream(group / std::string(Snapshot::fileName)) << snapshot.encoded();
  std::ostringstream asked;
  std::istringstream typed("  fomo \nleft over");
  EXPECT_EQ(intents::run({"--dialog", "tag-last"}, asked, err, group.path(), kNow, false, &typed), 0);
  EXPECT_EQ(asked.str(), "Tag: Vornacle will add the tag fomo to your WIF trade.\nPress Enter to close.");
  std::string rest;
  EXPECT_FALSE(std::getline(typed, rest) && rest == "left over") << "the dialog waits for a line";
  ASSERT_EQ(InboxEvent::drain(group.path()).size(), 1u);

  // Nothing typed before the input ends: the answer for an empty tag, nothing written, and
  // the run fails, as nothing was tagged.
  std::ostringstream none;
  std::ostringstream why;
  std::istringstream ended("");
  EXPECT_EQ(intents::run({"tag-last"}, none, why, group.path(), kNow, false, &ended), intents::notDoneStatus);
  EXPECT_EQ(none.str(), "Tag: ");
  EXPECT_EQ(why.str(), "Add a tag.\n");
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty());
}

TEST(IntentShortcuts, TheManualPageNamesEveryCommandAndStatusTheProgramHas) {
  // The page a script's author reads and the program's own help must not drift apart.
  const std::string page = test::fileText(QX_INTENTS_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  for (const auto& shortcut : intents::shortcuts())
    EXPECT_NE(page.find(".B " + std::string(shortcut.command)), std::string::npos) << shortcut.command;
  EXPECT_NE(page.find(".BR \"focus-stop on\" | off"), std::string::npos);
  const auto statuses = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(statuses, std::string::npos);
  for (const int status : {intents::answeredStatus, intents::notDoneStatus, intents::usageStatus})
    EXPECT_NE(page.find(".TP\n.B " + std::to_string(status) + "\n", statuses), std::string::npos) << status;
}

}  // namespace intents_shortcuts_tests
}  // namespace
}  // namespace qx
