#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Model/AppLink.h"

namespace qx::app {

class AppModel;
class LinkRouter;

/// What the desktop hands the program on its command line, at its start or through a later
/// copy: a link of the program's scheme (the desktop entry's "%u", from a browser, a widget
/// or `xdg-open`), or one of the entry's actions, which the launcher offers as the tray menu
/// offers its items. Every other argument is dropped: nothing else from outside is acted on.
namespace DesktopCommands {

enum class Action { readAgain, addWallet, stopForToday };

/// The options of the entry's actions, as its Exec lines write them.
inline constexpr std::string_view readAgainOption = "--read-again";
inline constexpr std::string_view addWalletOption = "--add-wallet";
inline constexpr std::string_view stopForTodayOption = "--stop-for-today";

using Command = std::variant<AppLink, Action>;

/// What the command line asks to be printed instead of starting the program, as every program
/// of the desktop answers them: the usage for "--help", the version for "--version", the
/// first of them that comes; none when it asks neither. `arguments` leaves out the program.
std::optional<std::string> printed(const std::vector<std::string>& arguments, std::string_view version);

/// The commands among `arguments`, in order; the first argument (the program) is skipped.
std::vector<Command> read(const QStringList& arguments);

/// Carries out the commands: a link through `links`; an action brings the main window
/// forward and does what the tray's item of that name does when that item is enabled
/// ("Read Again" with wallets and no read running, "Stop for Today" while no stop holds and
/// the wallets are the trader's own). False when the arguments held no command.
bool follow(const QStringList& arguments, AppModel& model, LinkRouter& links);

}  // namespace DesktopCommands

}  // namespace qx::app
