// The listing of every command the application offers: the main menu with its keys, the
// tray's menu and the command bar's entries.
#include <QApplication>
#include <QMenuBar>

#include <cstdio>
#include <exception>
#include <memory>

#include "Foundation/AtomicFile.h"
#include "Harness/SurfaceRender.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Shell/MainMenu.h"
#include "Shell/MainWindow.h"
#include "Shell/ModelCommands.h"
#include "Shell/TrayTile.h"
#include "Workspace/CommandBar.h"

namespace qx::app {

// Joins the sections with a blank line before each later one. An unset section is left out whole,
// while a set but empty one still prints its heading. A main menu of just "File" and a dock item
// "Open" that is off give "File", an empty line, "Dock menu" and "  Open (off)".
std::string MenuListing::text() const {
  std::vector<std::string> lines = mainMenu;
  if (dock) {
    lines.emplace_back();
    lines.emplace_back("Dock menu");
    for (const auto& [title, enabled] : *dock) lines.push_back("  " + title + (enabled ? "" : " (off)"));
  }
  if (commands) {
    lines.emplace_back();
    lines.emplace_back("Command bar");
    for (const auto& [kind, title] : *commands) lines.push_back("  " + kind + " · " + title);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

void listMenus(AppModel& model, const std::filesystem::path& folder) {
  MenuListing listing;
  // The first main window found supplies the menu; with none, that part stays empty and the file
  // is still written.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<MainWindow*>(widget)) {
      listing.mainMenu = MainMenu::lines(*window->menuBar(), false);
      break;
    }
  }
  std::vector<std::pair<std::string, bool>> dock;
  for (const auto& item : TrayMenu::items(model)) dock.emplace_back(item.title, item.enabled);
  listing.dock = std::move(dock);
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  // The command bar is built from both values, so if either is missing its section is left out,
  // heading included.
  if (review && book) {
    std::vector<std::pair<std::string, std::string>> entries;
    // This bar is made just to be asked for its items, so its two callbacks do nothing.
    for (const auto& item : CommandBar(publishedOf(model), workspaceOf(model), navigatorOf(model), rulesOf(model),
                                       std::make_shared<ModelCommands>(model), review, book, [] {}, [] {})
                                .items())
      entries.emplace_back(item.kind, item.title);
    listing.commands = std::move(entries);
  }
  // A failed write is reported on stderr and goes no further, so the caller isn't told. Exceptions
  // thrown while gathering the entries above are not caught here.
  try {
    AtomicFile::write(folder / "menus.txt", listing.text(), 0644);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "menus.txt was not written: %s\n", error.what());
  }
}

}  // namespace qx::app
