// The reading of a command line: outside text, which a later copy, the desktop's launcher or
// any program that starts this one hands over. Apart from following the commands, so that it
// builds (and is fuzzed) without the rest of the application.
#include <QUrl>

#include "Shell/DesktopCommands.h"

namespace qx::app::DesktopCommands {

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
