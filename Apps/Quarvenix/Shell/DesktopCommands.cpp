#include "Shell/DesktopCommands.h"

#include <QLoggingCategory>
#include <QUrl>

#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"
#include "Shell/AppLinks.h"
#include "Shell/MainWindow.h"

namespace qx::app::DesktopCommands {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="qx.desktop.info=true"): says which kind of
// command arrived, never its text.
Q_LOGGING_CATEGORY(desktopCommands, "qx.desktop", QtWarningMsg)

const char* kindOf(const Command& command) {
  if (const auto* action = std::get_if<Action>(&command)) {
    switch (*action) {
      case Action::readAgain: return "read-again";
      case Action::addWallet: return "add-wallet";
      case Action::stopForToday: return "stop-for-today";
    }
  }
  const auto& link = std::get<AppLink>(command);
  if (std::holds_alternative<AppLink::Rule>(link.target)) return "rule link";
  if (std::holds_alternative<AppLink::Trade>(link.target)) return "trade link";
  if (std::holds_alternative<AppLink::Check>(link.target)) return "check link";
  return "positions link";
}

void run(Action action, AppModel& model) {
  MainWindow::show({});
  const bool sample = Sample::isSample(ModelGround::normalised(*groundOf(model).wallets));
  switch (action) {
    case Action::readAgain:
      if (!groundOf(model).wallets->empty() && !*reviewOf(model).progress) reviewOf(model).runReview(true, false);
      break;
    case Action::addWallet: walletsOf(model).addingWallet = true; break;
    case Action::stopForToday:
      if (!dayOf(model).stopHolds() && !sample && !groundOf(model).wallets->empty()) dayOf(model).stopForToday();
      break;
  }
}

}  // namespace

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

bool follow(const QStringList& arguments, AppModel& model, LinkRouter& links) {
  const auto commands = read(arguments);
  for (const Command& command : commands) {
    qCInfo(desktopCommands, "following a %s", kindOf(command));
    if (const auto* link = std::get_if<AppLink>(&command)) links.openLink(*link);
    else run(std::get<Action>(command), model);
  }
  return !commands.empty();
}

}  // namespace qx::app::DesktopCommands
