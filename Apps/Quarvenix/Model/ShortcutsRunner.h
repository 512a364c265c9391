#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::app {

/// The trader's Shortcuts: the executable files of the configuration folder's "shortcuts"
/// (`$XDG_CONFIG_HOME/Quarvenix/shortcuts/`), which the trader names to run when a stop starts
/// and when it ends. A Shortcut is run by its path and an argument list, never through a shell,
/// with stdin from /dev/null, stderr to /dev/null and a time-out. No state: every call may run
/// on any thread, several at once, and every call that runs a program blocks until it ends, so
/// callers run them off the GUI thread.
namespace Shortcuts {

/// What a launch gives: `ok` exactly when the program ran and ended with exit status 0 within
/// its time, `out` everything it wrote to stdout as UTF-8 (invalid bytes replaced by U+FFFD).
struct Launch {
  bool ok{false};
  std::string out;
};

/// How long a Shortcut may run before it is killed and counts as failed: generous, since a
/// Shortcut may wait on other programs, but a hung one must not hold its caller for ever.
inline constexpr std::chrono::milliseconds timeLimit{std::chrono::seconds(120)};
/// How much of a program's output is kept; the rest is read and dropped.
inline constexpr std::size_t outputLimit = std::size_t{4} << 20;

/// The folder of the trader's Shortcuts; none when no configuration folder is known.
std::optional<std::filesystem::path> folder();

/// A Shortcut name is a plain name: not empty, no "/", no control character (NUL and the
/// C1 block included), no "..", not starting with "." (hidden files are not Shortcuts).
bool nameAllowed(std::string_view name);

/// The file a name runs: none when the name is not plain, or when it does not lead to an
/// executable regular file inside the folder (a link leading out of it included).
std::optional<std::filesystem::path> program(std::string_view name);

/// The Shortcuts tool of this system. "list": `out` holds the names `list()` gives, one a
/// line. "run", a name and any further arguments: runs the Shortcut of that name with the
/// further arguments as its own, each one argument unchanged; a program still running after
/// `limit` is killed with every process it started in its group. Anything else, a refused
/// name, a missing or non-executable file and a failed start all give `ok` false.
Launch launch(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = timeLimit);

/// The non-empty lines of a listing, whole, sorted by plain byte order.
std::vector<std::string> names(std::string_view listing);

/// The names of the Shortcuts there are (the runnable files of the folder, hidden ones and
/// non-executables left out), sorted; empty when the folder cannot be read.
std::vector<std::string> list();

/// Runs the Shortcut `name` and says whether it succeeded; its output is ignored.
bool run(const std::string& name);

}  // namespace Shortcuts

}  // namespace qx::app
