/*
 * Runs the claude command as a child process and turns the JSON it prints into a Coaching.
 * executable picks the program from the folders that searchFolders lists; run then builds the
 * arguments and a reduced environment, launches the child and waits for its result. A timeout or a
 * stop is reported by run itself, and everything else goes to read, which separates output that is
 * not a JSON object, an error the command reports, and an answer that does not fit.
 */
#include "Coaching/ClaudeCodeAdvisor.h"

#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Coaching/LocalModelServer.h"
#include "Coaching/ReplyText.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx::ClaudeCodeAdvisor {

namespace fs = std::filesystem;

namespace {

/// The error text the exit-status failure quotes.
constexpr std::size_t kQuotedErrorCharacters = 300;

// A HOME that is set but relative gives none; only a missing or empty one falls back to the
// process's home.
std::optional<fs::path> claudeHome(const ChildProcess::Environment& environment) {
  if (auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
    fs::path path(home->second);
    return path.is_absolute() ? std::optional<fs::path>(path) : std::nullopt;
  }
  auto home = LocalModelServer::processHome();
  if (home && home->is_absolute()) return home;
  return std::nullopt;
}

// Execute permission alone is not enough, since a folder can carry it too. The error code overload
// makes a file that cannot be examined count as not runnable instead of throwing.
bool runnable(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

/// The first characters of the error text; empty when it is not UTF-8.
std::string quotedError(const std::string& bytes) {
  const auto text = replyPrefix(bytes);
  std::string quoted;
  std::size_t count = 0;
  // Counts graphemes, not bytes, so the cut never splits a character.
  for (auto character : graphemes(text)) {
    if (count++ == kQuotedErrorCharacters) break;
    quoted += character;
  }
  return quoted;
}

}  // namespace

// Order decides here: executable takes the first match, so PATH wins over the home folders, and
// those over the two fixed ones.
std::vector<fs::path> searchFolders(const ChildProcess::Environment& environment) {
  std::vector<fs::path> folders;
  if (auto path = environment.find("PATH"); path != environment.end()) {
    std::string_view rest = path->second;
    while (true) {
      const auto end = rest.find(':');
      const auto piece = rest.substr(0, end);
      // Empty and relative entries are skipped, as they would depend on the working folder:
      // "/usr/bin::bin:/opt/x" gives /usr/bin and /opt/x.
      if (!piece.empty() && piece.front() == '/') folders.emplace_back(piece);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  if (auto home = claudeHome(environment)) {
    folders.push_back(*home / ".local/bin");
    folders.push_back(*home / ".claude/local");
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

std::optional<fs::path> executable(const ChildProcess::Environment& environment) {
  for (const auto& folder : searchFolders(environment)) {
    auto file = folder / "claude";
    if (runnable(file)) return file;
  }
  return std::nullopt;
}

ChildProcess::Environment childEnvironment(const ChildProcess::Environment& environment) {
  ChildProcess::Environment kept;
  for (const auto& entry : environment) {
    const std::string& name = entry.first;
    // Names must match whole and in the same case; a variable that merely starts with a listed
    // name is kept.
    const auto listed = [&name](std::string_view listedName) { return listedName == name; };
    if (std::any_of(strippedVariables.begin(), strippedVariables.end(), listed) ||
        std::any_of(ownVariables.begin(), ownVariables.end(), listed))
      continue;
    kept.insert(entry);
  }
  return kept;
}

// An option's value directly follows it, so a new argument must not come between the two. The
// message is not among the arguments; run passes it as the child's input.
std::vector<std::string> arguments(const std::string& schemaText, const std::string& instructions) {
  return {"-p",      "--output-format", "json", "--json-schema", schemaText, "--model", std::string(model),
          "--effort", "high",           "--tools", "",           "--no-session-persistence", "--system-prompt",
          instructions};
}

Coaching run(const fs::path& executable, const std::string& instructions, const std::string& message,
             const nlohmann::json& schema, const RunOptions& options) {
  ChildProcess::Launch launch;
  launch.program = executable;
  // Strict handling throws on text that is not valid UTF-8, before any child is started.
  launch.arguments = arguments(schema.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict), instructions);
  launch.environment = childEnvironment(options.environment ? *options.environment : ChildProcess::current());
  std::error_code error;
  // If no temporary folder is found, the launch keeps its default working folder.
  if (auto temporary = fs::temp_directory_path(error); !error) launch.workingFolder = temporary;
  launch.input = message;
  launch.timeLimit = options.timeLimit;
  launch.stop = options.stop;
  const auto result = ChildProcess::run(launch);
  // Both early ends are checked before read, which never looks at how the child ended and would
  // report cut-off output as an exit code.
  if (result.end == ChildProcess::Result::End::timedOut) {
    // Rounds up, so a limit of 90 seconds is reported as 2 minutes and one below a minute never as
    // 0.
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(options.timeLimit).count();
    throw CoachError::failed(Inflection::inflected("Claude Code didn't answer within ^[%lld minute](inflect: true).", {static_cast<long long>(minutes)}));
  }
  if (result.end == ChildProcess::Result::End::stopped) throw CoachError::failed(L10n("Claude Code was stopped."));
  return read(result);
}

Coaching read(const ChildProcess::Result& result) {
  // Parsing without exceptions marks bad output as discarded. A nonzero exit status alone is no
  // failure here: if an object was printed, its own error text is the better message.
  const auto output = nlohmann::json::parse(result.out, nullptr, false);
  if (output.is_discarded() || !output.is_object()) {
    const int status = result.status;
    // Translator: An error. "claude" is the name of a command. The last placeholder is its error text.
    throw CoachError::failed(L10n("claude exited with code %lld: %@", {status, quotedError(result.error)}));
  }
  if (auto failed = output.find("is_error"); failed != output.end() && failed->is_boolean() && failed->get<bool>()) {
    const auto text = output.find("result");
    throw CoachError::failed("Claude Code: " +
                             (text != output.end() && text->is_string() ? text->get<std::string>() : std::string("error")));
  }
  const auto answer = output.find("structured_output");
  // Translator: Why a model's reply cannot be read.
  if (answer == output.end()) throw CoachError::unreadable(L10n("no JSON output"));
  // Whatever standard exception the conversion throws reaches the caller as an unreadable reply,
  // the same kind of error as a missing answer.
  try {
    return answer->get<Coaching>();
  } catch (const std::exception& failure) {
    throw CoachError::unreadable(failure.what());
  }
}

}  // namespace qx::ClaudeCodeAdvisor
