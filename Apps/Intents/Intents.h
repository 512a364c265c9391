#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppGroup/IntentAnswers.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

/// The intents of the desktop: can I trade, tag the last trade, stop for today and the Focus
/// stop, run without the application. Each reads the snapshot the application published in
/// the group folder afresh and tells the application something only by posting an inbox
/// event followed by the inbox notice. What each answers comes from the core
/// (AppGroup/IntentAnswers.h); these functions gather the inputs and write back.
namespace qx::intents {

/// The group folder of this build's group, found by the core's one lookup (the same the
/// application, the widget and the browser front ends use); none when it has no place.
std::optional<std::filesystem::path> groupFolder();

/// Whether the trader can trade now, from the published snapshot. `answered` as
/// IntentAnswers::canITrade tells it.
std::string canITrade(const std::optional<std::filesystem::path>& folder, Date now, const Calendar& calendar,
                      bool* answered = nullptr);

/// Tags the trade closed last within 24 hours: posts the tag event when there is one and
/// answers. Throws FileError when the event cannot be written (and posts no notice).
/// `posted`, when given, tells whether the tag went out.
std::string tagLast(const std::optional<std::filesystem::path>& folder, std::string_view tag, Date now,
                    bool* posted = nullptr);

/// What the followed rules say about the token `text` names, read with `reviewer`'s readers
/// (the token behind a link, its live facts). A look the trader keeps is posted as an event;
/// a look that cannot be written is let go, and the notice goes out all the same. Never fails:
/// every problem is an answer. `done`, when given, tells whether the answer is the check's
/// (whatever its verdict) or a look that was kept, rather than why there is neither;
/// `lookLost`, why a look the trader keeps could not be written.
std::string examine(const std::optional<std::filesystem::path>& folder, std::string_view text, Date now,
                    const IntentAnswers::Resolve& resolve, const IntentAnswers::Facts& facts, bool* done = nullptr,
                    std::optional<std::string>* lookLost = nullptr);

/// Asks the application for a stop for the rest of today. Without a group folder or a read
/// snapshot nothing is written and the answer says the stop was not set; otherwise the event
/// is posted and the answer says whether the running application sets it now or will when
/// it opens today. Throws FileError when the event cannot be written. `posted`, when given,
/// tells whether the stop went out.
std::string stopForToday(const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns,
                         bool* posted = nullptr);

/// A Focus began (`stop` true) or ended: posts the focus-stop event. A start is posted only
/// over a read snapshot; an end always (with a group folder). Throws FileError when the
/// event cannot be written; false when nothing was posted.
bool focusStop(const std::optional<std::filesystem::path>& folder, bool stop, Date now);

/// Whether the application runs for this user: a process of the program "Quarvenix" is in
/// the process list (what the platform's list of running applications tells there).
bool applicationRuns(const std::filesystem::path& processes = "/proc");

/// The exit statuses of `run`, which its help and its manual page list: scripts and
/// launchers read the status, people the sentence.
/// The answer is on standard output, whatever its verdict ("Stop for today." too).
inline constexpr int answeredStatus = 0;
/// What was asked could not be answered or done: no snapshot yet, the sample trader shown,
/// a text that names no token, nothing to tag, a group folder refused or an event that could
/// not be written, a setting refused. One sentence on standard error says why; nothing is
/// on standard output.
inline constexpr int notDoneStatus = 1;
/// The command line is not one the program knows; the usage is on standard error.
inline constexpr int usageStatus = 2;

/// The readers "examine" asks: the token behind a link, the facts of a token.
struct ExamineReaders {
  IntentAnswers::Resolve resolve;
  IntentAnswers::Facts facts;
};
/// Makes the readers of one run of "examine"; throws ReviewerRecipe::SettingError for a
/// setting it refuses.
using MakeReaders = std::function<ExamineReaders()>;
/// A review object of the run's own over the satellites' recipe (ReviewerRecipe::satellite).
ExamineReaders satelliteReaders();

/// The command line: "can-i-trade", "tag-last TAG", "examine TEXT", "stop-for-today",
/// "focus-stop on|off", "--help" (see Shortcuts.h); "examine" reads with the readers
/// `readers` makes (by default `satelliteReaders`), made for the run. With `in`, a
/// "tag-last" or "examine" without its text asks for it there by the text's title (as a
/// launcher's entry runs them), and "--dialog" before the command keeps the answer shown
/// until a line is read. Prints the answer to `out`, or why there is none to `err`, and
/// gives one of the statuses above. A group folder that cannot be trusted
/// (GroupFolder::refusal) is neither read nor written by any command.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        const std::optional<std::filesystem::path>& folder, Date now, bool applicationRuns,
        std::istream* in = nullptr, const MakeReaders& readers = {});

}  // namespace qx::intents
