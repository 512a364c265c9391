#include "Intents.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/GroupFolder.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/IntentAnswers.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"
#include "Shortcuts.h"

#ifndef QX_APP_GROUP
#error "QX_APP_GROUP names the application's group; the build sets it"
#endif

namespace qx::intents {

namespace {

std::optional<Snapshot> snapshotIn(const std::optional<std::filesystem::path>& folder) {
  return folder ? Snapshot::read(*folder) : std::nullopt;
}

/// Writes the event, then tells the application; the write's failure ends the run first.
void deliver(const std::filesystem::path& folder, const InboxEvent& event) {
  event.post(folder);
  DarwinNotice::post(folder, InboxEvent::posted);
}

}  // namespace

std::optional<std::filesystem::path> groupFolder() { return GroupFolder::url(QX_APP_GROUP); }

std::string canITrade(const std::optional<std::filesystem::path>& folder, Date now, const Calendar& calendar) {
  return IntentAnswers::canITrade(snapshotIn(folder), now, calendar);
}

std::string tagLast(const std::optional<std::filesystem::path>& folder, std::string_view tag, Date now, bool* posted) {
  auto tagging = IntentAnswers::tagLast(tag, snapshotIn(folder), now);
  const bool goes = tagging.event && folder;
  if (goes) deliver(*folder, *tagging.event);
  if (posted) *posted = goes;
  return tagging.answer;
}

std::string examine(const std::optional<std::filesystem::path>& folder, std::string_view text, Date now,
                    const IntentAnswers::Resolve& resolve, const IntentAnswers::Facts& facts) {
  const auto looked = [&folder, now](const Look& look) {
    if (!folder) return;
    try {
      InboxEvent{InboxEvent::Looked{look}, now}.post(*folder);
    } catch (const std::exception&) {
      // A look is a nicety: the answer stands without it, and the notice still goes out.
    }
    DarwinNotice::post(*folder, InboxEvent::posted);
  };
  return IntentAnswers::examine(text, snapshotIn(folder), now, resolve, facts, looked, Calendar::current());
}

std::string stopForToday(const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns,
                         bool* posted) {
  if (posted) *posted = false;
  const auto snapshot = snapshotIn(folder);
  if (!folder || !snapshot || !snapshot->readAt) return L10n("Couldn't set the stop. Open Vornacle to set it.");
  deliver(*folder, InboxEvent{InboxEvent::StopForToday{}, now});
  if (posted) *posted = true;
  if (applicationRuns) return L10n("Your stop for today is set.");
  return L10n("Sets your stop for today as soon as you open Vornacle today.");
}

bool focusStop(const std::optional<std::filesystem::path>& folder, bool stop, Date now) {
  if (!folder) return false;
  if (stop) {
    const auto snapshot = snapshotIn(folder);
    if (!snapshot || !snapshot->readAt) return false;
  }
  deliver(*folder, InboxEvent{InboxEvent::FocusStop{stop}, now});
  return true;
}

bool applicationRuns(const std::filesystem::path& processes) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(processes, error)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string program;
    if (std::getline(comm, program) && program == "Quarvenix") return true;
  }
  return false;
}

int run(const std::vector<std::string>& givenArguments, std::ostream& out, std::ostream& err,
        const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns, std::istream* in) {
  const auto usage = [&err] {
    err << "usage: quarvenix-intents can-i-trade | tag-last TAG | examine TEXT | stop-for-today | focus-stop on|off\n"
           "       quarvenix-intents --help\n";
    return 2;
  };
  std::vector<std::string> arguments = givenArguments;
  const bool dialog = !arguments.empty() && arguments.front() == "--dialog";
  if (dialog) arguments.erase(arguments.begin());
  if (arguments.empty()) return usage();
  if (arguments.front() == "--help" && arguments.size() == 1) {
    out << help();
    return 0;
  }
  const std::string command = arguments.front();  // a copy: an asked text grows the list
  // A command that needs a text and came without it asks for the text by its title.
  if (arguments.size() == 1 && in) {
    for (const auto& shortcut : shortcuts()) {
      if (shortcut.command != command || shortcut.parameter.empty()) continue;
      out << L10n(shortcut.parameter) << ": " << std::flush;
      std::string text;
      std::getline(*in, text);
      arguments.push_back(text);
    }
  }
  const int status = [&] {
    try {
      if (command == "can-i-trade" && arguments.size() == 1) {
        out << canITrade(folder, now, Calendar::current()) << "\n";
      } else if (command == "tag-last" && arguments.size() == 2) {
        bool posted = false;
        out << tagLast(folder, arguments[1], now, &posted) << "\n";
        // Scripts and launchers read the exit status: a command that did not do what was
        // asked fails, whatever its answer says.
        if (!posted) return 1;
      } else if (command == "examine" && arguments.size() == 2) {
        // The review object reads only while this run lasts.
        const auto reviewer = ReviewerRecipe::satellite();
        out << examine(
                   folder, arguments[1], now, [&](const TokenLink& link) { return reviewer->resolve(link); },
                   [&](const AssetID& asset, const PreTrade::Needs& needs) { return reviewer->facts(asset, needs); })
            << "\n";
      } else if (command == "stop-for-today" && arguments.size() == 1) {
        bool posted = false;
        out << stopForToday(folder, now, applicationRuns, &posted) << "\n";
        if (!posted) return 1;
      } else if (command == "focus-stop" && arguments.size() == 2 && (arguments[1] == "on" || arguments[1] == "off")) {
        if (!focusStop(folder, arguments[1] == "on", now)) return 1;
      } else {
        return usage();
      }
    } catch (const FileError& error) {
      err << error.what() << "\n";
      return 1;
    } catch (const ReviewerRecipe::SettingError& error) {
      // No check from readers pointed somewhere no one chose.
      err << error.what() << "\n";
      return 1;
    }
    return 0;
  }();
  if (dialog && in) {
    out << L10n("Press Enter to close.") << std::flush;
    std::string line;
    std::getline(*in, line);
  }
  return status;
}

}  // namespace qx::intents
