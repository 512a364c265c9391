/*
 * Carries out the commands read from a command line, in the order given: links go to the
 * LinkRouter, actions to the model that owns them. An action brings the main window forward first
 * and then acts only if the model's present state allows it.
 */
#include "Shell/DesktopCommands.h"

#include <QLoggingCategory>

#include "Model/Day/DayModel.h"
#include "Model/Published.h"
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
  // The remaining kind of target, so a new one added to AppLink would be logged under this name.
  return "positions link";
}

void run(Action action, AppModel& model) {
  MainWindow::show({});
  const bool sample = publishedOf(model).showsSample();
  switch (action) {
    case Action::readAgain:
      // Skipped when there are no wallets to read or a review is already in progress.
      if (!publishedOf(model).wallets->empty() && !*reviewOf(model).progress) reviewOf(model).runReview(true, false);
      break;
    case Action::addWallet: walletsOf(model).addingWallet = true; break;
    case Action::stopForToday:
      // Does nothing if a stop already holds, the sample is showing or there are no wallets.
      if (!dayOf(model).stopHolds() && !sample && !publishedOf(model).wallets->empty()) dayOf(model).stopForToday();
      break;
  }
}

}  // namespace

bool follow(const QStringList& arguments, AppModel& model, LinkRouter& links) {
  const auto commands = read(arguments);
  for (const Command& command : commands) {
    qCInfo(desktopCommands, "following a %s", kindOf(command));
    if (const auto* link = std::get_if<AppLink>(&command)) links.openLink(*link);
    else run(std::get<Action>(command), model);
  }
  // Tells whether a command was recognised, not whether it had an effect: "--read-again" with no
  // wallets still gives true.
  return !commands.empty();
}

}  // namespace qx::app::DesktopCommands
