// The reading of a command line: outside text, which a later copy, the desktop's launcher or
// any program that starts this one hands over. Apart from following the commands, so that it
// builds (and is fuzzed) without the rest of the application.
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/DesktopCommands.h"

namespace qx::app::DesktopCommands {

std::optional<std::string> printed(const std::vector<std::string>& arguments, std::string_view version) {
  static constexpr std::string_view usage = R"(Usage: Quarvenix [LINK]
       Quarvenix [--read-again | --add-wallet | --stop-for-today]
       Quarvenix --help | --version

Vornacle, the review of a crypto trader's own wallets. One copy runs per desktop session:
a later start hands its link or action to the running copy and ends.

  LINK              a link of the program's own scheme: quarvenix://positions,
                    quarvenix://trade/ID, quarvenix://rule/ID or quarvenix://check?token=TEXT
  --read-again      reads the wallets again
  --add-wallet      opens the window on adding a wallet
  --stop-for-today  stops trading for the rest of the day
  --help            shows this text and ends
  --version         shows the version and ends

Every other argument is ignored. See Quarvenix(1).
)";
  for (const std::string& argument : arguments) {
    if (argument == "--help") return std::string(usage);
    if (argument == "--version") return "Quarvenix " + std::string(version) + "\n";
  }
  return std::nullopt;
}

std::vector<Command> read(const QStringList& arguments) {
  std::vector<Command> commands;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String(readAgainOption.data(), readAgainOption.size())) {
      commands.emplace_back(Action::readAgain);
    } else if (argument == QLatin1String(addWalletOption.data(), addWalletOption.size())) {
      commands.emplace_back(Action::addWallet);
    } else if (argument == QLatin1String(stopForTodayOption.data(), stopForTodayOption.size())) {
      commands.emplace_back(Action::stopForToday);
    } else {
      const QUrl url(argument, QUrl::StrictMode);
      if (url.scheme() != QLatin1String(AppLink::scheme)) continue;
      if (auto link = AppLink::from(url)) commands.emplace_back(std::move(*link));
    }
  }
  return commands;
}

}  // namespace qx::app::DesktopCommands
