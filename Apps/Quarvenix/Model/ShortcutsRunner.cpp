/*
 * Lists and runs the executable files of one folder. `list` and `run` both go through `launch`,
 * which finds the folder anew on each call and passes every name through `programIn` before it is
 * listed or started. Ordinary failures come back as `ok` false or an empty result, so a caller
 * can't tell a refused name from a program that failed.
 */
#include "Model/ShortcutsRunner.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "Foundation/ChildProcess.h"
#include "Foundation/Folders.h"
#include "Foundation/UnicodeText.h"

namespace qx::app::Shortcuts {

namespace fs = std::filesystem;

std::optional<fs::path> folder() {
  try {
    return Folders::config() / "shortcuts";
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool nameAllowed(std::string_view name) {
  // Two dots are refused anywhere in the name, so "a..b" is refused as well as "..".
  if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '/' || byte < 0x20 || byte == 0x7f) return false;
    // The second control block (U+0080 to U+009F) in UTF-8.
    if (byte == 0xc2 && i + 1 < name.size()) {
      // U+0085, for example, is the bytes C2 85 and is refused, while C2 A0 (a no-break space)
      // passes.
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  return true;
}

namespace {

/// Whether `file`, with every link resolved, lies inside `home` (itself resolved).
bool inside(const fs::path& home, const fs::path& file) {
  // The comparison is purely textual, so both paths must be resolved first. From /a/shortcuts,
  // /a/shortcuts/x gives "x" and lies inside, /a/other gives "../other" and doesn't, and the
  // folder itself gives ".".
  const auto relative = file.lexically_relative(home);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

/// The runnable file of `name` in `shortcuts`; see `program`.
std::optional<fs::path> programIn(const fs::path& shortcuts, std::string_view name) {
  // Must come before the join below: joining an absolute path would replace the folder altogether.
  if (!nameAllowed(name)) return std::nullopt;
  std::error_code error;
  const auto home = fs::canonical(shortcuts, error);
  if (error) return std::nullopt;
  const auto file = shortcuts / fs::path(std::string(name));
  const auto target = fs::canonical(file, error);
  if (error || !inside(home, target) || !fs::is_regular_file(target, error)) return std::nullopt;
  if (::access(target.c_str(), X_OK) != 0) return std::nullopt;
  // The path as named, so that the program sees its own name; the check above resolved it.
  return file;
}

/// Runs `argv[0]` with `argv` and waits for it, its output read all the while (see
/// ChildProcess::run); stdin and stderr are /dev/null.
Launch spawnAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ChildProcess::Launch child;
  child.program = argv.front();
  child.arguments.assign(argv.begin() + 1, argv.end());
  child.readError = false;
  child.outputLimit = outputLimit;
  child.timeLimit = limit;
  try {
    auto result = ChildProcess::run(child);
    // A run that did not succeed still hands back the output it gave; only a `ChildProcessError`
    // leaves `out` empty.
    return {result.succeeded(), validUTF8(result.out)};
  } catch (const ChildProcessError&) {
    return {};
  }
}

}  // namespace

std::optional<fs::path> program(std::string_view name) {
  const auto shortcuts = folder();
  if (!shortcuts) return std::nullopt;
  return programIn(*shortcuts, name);
}

Launch launch(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  const auto shortcuts = folder();
  if (!shortcuts || arguments.empty()) return {};
  if (arguments == std::vector<std::string>{"list"}) {
    std::error_code error;
    fs::directory_iterator entries(*shortcuts, error);
    if (error) return {};
    // A readable folder without any Shortcut is a success with empty output, unlike a folder that
    // can't be opened.
    Launch listing{true, {}};
    for (const auto& entry : entries) {
      const auto name = entry.path().filename().string();
      // The same check as for "run" keeps the listing to runnable names. It also refuses line
      // breaks in a name, so each name stays on one line.
      if (programIn(*shortcuts, name)) listing.out += name + "\n";
    }
    return listing;
  }
  if (arguments.size() < 2 || arguments[0] != "run") return {};
  const auto file = programIn(*shortcuts, arguments[1]);
  if (!file) return {};
  std::vector<std::string> argv{file->string()};
  // {"run", "pause", "5"} becomes the path of "pause" followed by "5".
  argv.insert(argv.end(), arguments.begin() + 2, arguments.end());
  return spawnAndWait(argv, limit);
}

std::vector<std::string> names(std::string_view listing) {
  std::vector<std::string> lines;
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    // Without a final line break `end` is npos and the rest of the text is the last line, so
    // "b\n\na" gives "a", "b".
    const auto line = listing.substr(0, end);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> list() {
  const auto listed = launch({"list"});
  return listed.ok ? names(listed.out) : std::vector<std::string>{};
}

bool run(const std::string& name) { return launch({"run", name}).ok; }

}  // namespace qx::app::Shortcuts
