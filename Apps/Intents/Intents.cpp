/*
 * Turns one command line into one answer and one exit status. The run function parses the words,
 * settles whether the group folder may be used, then calls the function for the command, which
 * reads the snapshot through snapshotIn and posts an event when the application has to learn
 * something. What could not be done comes back through optional bool out-parameters, a failed
 * write as an exception, and run turns both into a status. Nothing is kept between calls: folder,
 * time and readers come in as arguments.
 */
#include "Intents.h"

#include <fstream>
#include <istream>
#include <memory>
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
#ifndef QX_VERSION
#error "QX_VERSION names the build's version; the build sets it"
#endif

namespace qx::intents {

namespace {

// Having no folder and finding no snapshot in one both come back as nullopt, so callers test one
// thing.
std::optional<Snapshot> snapshotIn(const std::optional<std::filesystem::path>& folder) {
  return folder ? Snapshot::read(*folder) : std::nullopt;
}

/// Writes the event, then tells the application; the write's failure ends the run first.
void deliver(const std::filesystem::path& folder, const InboxEvent& event) {
  // The other order could wake the application before there is an event to read.
  event.post(folder);
  DarwinNotice::post(folder, InboxEvent::posted);
}

}  // namespace

std::optional<std::filesystem::path> groupFolder() { return GroupFolder::url(QX_APP_GROUP); }

std::string canITrade(const std::optional<std::filesystem::path>& folder, Date now, const Calendar& calendar,
                      bool* answered) {
  return IntentAnswers::canITrade(snapshotIn(folder), now, calendar, answered);
}

std::string tagLast(const std::optional<std::filesystem::path>& folder, std::string_view tag, Date now, bool* posted) {
  auto tagging = IntentAnswers::tagLast(tag, snapshotIn(folder), now);
  // An event with no folder has nowhere to go, so both are needed. The answer is returned either
  // way, which leaves `posted` as the caller's only sign that the tag went out.
  const bool goes = tagging.event && folder;
  if (goes) deliver(*folder, *tagging.event);
  if (posted) *posted = goes;
  return tagging.answer;
}

std::string examine(const std::optional<std::filesystem::path>& folder, std::string_view text, Date now,
                    const IntentAnswers::Resolve& resolve, const IntentAnswers::Facts& facts, bool* done,
                    std::optional<std::string>* lookLost) {
  std::optional<std::string> lost;
  // Posts by itself rather than through deliver, whose exception would skip the notice and end the
  // check. The reason is kept in `lost`, which outlives the callback and is read once the core has
  // answered.
  const auto looked = [&folder, &lost, now](const Look& look) {
    if (!folder) return;
    try {
      InboxEvent{InboxEvent::Looked{look}, now}.post(*folder);
    } catch (const std::exception& error) {
      // A look is a nicety beside a check: the answer stands without it, and the notice
      // still goes out.
      lost = error.what();
    }
    DarwinNotice::post(*folder, InboxEvent::posted);
  };
  // Read once, so the check and the emptiness test below judge the same snapshot.
  const auto snapshot = snapshotIn(folder);
  // Feeds `done` together with `lost`. With an answer and a lost look, an empty snapshot gives
  // done = false and run reports a failure; a snapshot with content gives done = true, and run
  // prints the answer and adds the loss on standard error.
  bool answered = false;
  std::string answer =
      IntentAnswers::examine(text, snapshot, now, resolve, facts, looked, Calendar::current(), &answered);
  // Over an empty snapshot the look is all there is to do: the answer says it was added.
  if (done) *done = answered && !(lost && snapshot && snapshot->isEmpty());
  // Moved out only after the line above has tested it.
  if (lookLost) *lookLost = std::move(lost);
  return answer;
}

std::string stopForToday(const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns,
                         bool* posted) {
  // Cleared first, so the early return and an exception from deliver both leave it false.
  if (posted) *posted = false;
  const auto snapshot = snapshotIn(folder);
  if (!folder || !snapshot || !snapshot->readAt) return L10n("Couldn't set the stop. Open Vornacle to set it.");
  deliver(*folder, InboxEvent{InboxEvent::StopForToday{}, now});
  if (posted) *posted = true;
  // The event is already posted here; whether the application runs changes only the wording.
  if (applicationRuns) return L10n("Your stop for today is set.");
  return L10n("Sets your stop for today as soon as you open Vornacle today.");
}

bool focusStop(const std::optional<std::filesystem::path>& folder, bool stop, Date now) {
  if (!folder) return false;
  // An end skips the snapshot altogether, so a missing or unread one cannot keep a stop from being
  // lifted.
  if (stop) {
    const auto snapshot = snapshotIn(folder);
    if (!snapshot || !snapshot->readAt) return false;
  }
  deliver(*folder, InboxEvent{InboxEvent::FocusStop{stop}, now});
  return true;
}

bool applicationRuns(const std::filesystem::path& processes) {
  std::error_code error;
  // With the error argument, a directory that cannot be opened gives an empty loop, and the answer
  // is false.
  for (const auto& entry : std::filesystem::directory_iterator(processes, error)) {
    const auto name = entry.path().filename().string();
    // Process directories are named by digits alone, so "1234" is looked at and "self" is passed
    // over. The empty name needs its own test, because the search finds no wrong character in it.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string program;
    // A process that ended since the listing makes the read fail and is passed over. The kernel
    // cuts this name at 15 characters; the 9 compared here fit whole.
    if (std::getline(comm, program) && program == "Quarvenix") return true;
  }
  return false;
}

ExamineReaders satelliteReaders() {
  // The review object reads only while the run lasts; its settings are checked at once.
  const std::shared_ptr<Reviewer> reviewer = ReviewerRecipe::satellite();
  // Each reader holds its own share of the review object, which therefore lives as long as either
  // of them.
  return ExamineReaders{[reviewer](const TokenLink& link) { return reviewer->resolve(link); },
                        [reviewer](const AssetID& asset, const PreTrade::Needs& needs) {
                          return reviewer->facts(asset, needs);
                        }};
}

int run(const std::vector<std::string>& givenArguments, std::ostream& out, std::ostream& err,
        const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns, std::istream* in,
        const MakeReaders& readers) {
  // Returned directly by its callers, so a wrong command line ends without the pause of --dialog.
  const auto usage = [&err] {
    err << "usage: quarvenix-intents can-i-trade | tag-last TAG | examine TEXT | stop-for-today | focus-stop on|off\n"
           "       quarvenix-intents --help | --version\n";
    return usageStatus;
  };
  std::vector<std::string> arguments = givenArguments;
  // Counts only as the first word: "examine --dialog" takes it as the text to examine.
  const bool dialog = !arguments.empty() && arguments.front() == "--dialog";
  if (dialog) arguments.erase(arguments.begin());
  if (arguments.empty()) return usage();
  if (arguments.front() == "--help" && arguments.size() == 1) {
    out << help();
    return answeredStatus;
  }
  if (arguments.front() == "--version" && arguments.size() == 1) {
    out << "quarvenix-intents " << QX_VERSION << "\n";
    return answeredStatus;
  }
  const std::string command = arguments.front();  // a copy: an asked text grows the list
  // A command that needs a text and came without it asks for the text by its title.
  if (arguments.size() == 1 && in) {
    // The answer is appended to `arguments`, not to the table being walked. "tag-last" alone thus
    // becomes two words and passes the check below; without `in` it stays one word and gets the
    // usage.
    for (const auto& shortcut : shortcuts()) {
      if (shortcut.command != command || shortcut.parameter.empty()) continue;
      out << L10n(shortcut.parameter) << ": " << std::flush;
      std::string text;
      // At the end of input the text stays empty but is still appended, so it counts as given.
      std::getline(*in, text);
      arguments.push_back(text);
    }
  }
  // Checked after the prompt, so an asked text counts. The last branch below relies on this check:
  // it reads every word but "on" as off, and only "on" and "off" get that far.
  const bool known = (command == "can-i-trade" && arguments.size() == 1) ||
                     (command == "tag-last" && arguments.size() == 2) ||
                     (command == "examine" && arguments.size() == 2) ||
                     (command == "stop-for-today" && arguments.size() == 1) ||
                     (command == "focus-stop" && arguments.size() == 2 && (arguments[1] == "on" || arguments[1] == "off"));
  if (!known) return usage();
  // A lambda, so that each early return yields a status and still reaches the pause at the end.
  const int status = [&] {
    // What could not be done is one sentence on standard error and a status a script can
    // trust, whatever the answer says.
    const auto notDone = [&err](const std::string& why) {
      err << why << "\n";
      return notDoneStatus;
    };
    if (!folder) {
      return notDone(L10n("Vornacle has no folder to share with its widgets and browser: neither XDG_DATA_HOME nor "
                          "HOME names one."));
    }
    // Another user could have put a snapshot there that lifts a stop, or read the events.
    if (const auto why = GroupFolder::refusal(*folder)) return notDone(GroupFolder::refusedText(*why));
    // Each branch prints to `out` only once its command has succeeded, which keeps standard output
    // empty under notDoneStatus.
    try {
      if (command == "can-i-trade") {
        bool answered = false;
        const std::string answer = canITrade(folder, now, Calendar::current(), &answered);
        if (!answered) return notDone(answer);
        out << answer << "\n";
      } else if (command == "tag-last") {
        bool posted = false;
        const std::string answer = tagLast(folder, arguments[1], now, &posted);
        if (!posted) return notDone(answer);
        out << answer << "\n";
      } else if (command == "examine") {
        // Made only for this command, so a refused setting leaves the others working, and made
        // inside the try, so the refusal becomes a sentence and a status.
        const ExamineReaders made = readers ? readers() : satelliteReaders();
        bool done = false;
        std::optional<std::string> lookLost;
        const std::string answer = examine(folder, arguments[1], now, made.resolve, made.facts, &done, &lookLost);
        // When a look was lost, its reason is told in place of the answer.
        if (!done) return notDone(lookLost ? L10n("Vornacle couldn't add the token to your checked tokens: %@", {*lookLost}) : answer);
        out << answer << "\n";
        if (lookLost) err << L10n("Vornacle couldn't keep this look: %@", {*lookLost}) << "\n";
      } else if (command == "stop-for-today") {
        bool posted = false;
        const std::string answer = stopForToday(folder, now, applicationRuns, &posted);
        if (!posted) return notDone(answer);
        out << answer << "\n";
      } else if (!focusStop(folder, arguments[1] == "on", now)) {
        // Only a start is refused: a Focus that ends always ends the stop it set.
        return notDone(L10n("Couldn't set the stop. Open Vornacle to set it."));
      }
    } catch (const FileError& error) {
      return notDone(error.what());
    } catch (const ReviewerRecipe::SettingError& error) {
      // No check from readers pointed somewhere no one chose.
      return notDone(error.what());
    }
    return answeredStatus;
  }();
  // Reached after failures as well, so their sentence also stays on the screen. The end of input
  // ends the wait like a line does.
  if (dialog && in) {
    out << L10n("Press Enter to close.") << std::flush;
    std::string line;
    std::getline(*in, line);
  }
  return status;
}

}  // namespace qx::intents
