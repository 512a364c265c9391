#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qx {

/// A child process could not be started (its pipes, its file actions or the spawn itself
/// failed). The message names the step and the system's reason, never the arguments, which
/// may carry the trader's records.
class ChildProcessError : public std::runtime_error {
 public:
  ChildProcessError(std::string step, int code);
  /// The errno of the failed step.
  int code() const noexcept { return code_; }

 private:
  int code_;
};

/// Runs one program as a child process: by its path and an argument list (never through a
/// shell), in a process group of its own, with its standard input fed from a text or
/// /dev/null and its output read all the while, so that neither side ever waits on a full
/// pipe. A program still running at its time limit, or when its caller asks to stop, is killed
/// with every process it started; when it ends by itself, what it left running in its group
/// is killed as the call returns; and every running child ends when this process exits. The call
/// blocks until the program has ended; any thread may call it, several at once.
namespace ChildProcess {

/// Variable names to values.
using Environment = std::map<std::string, std::string, std::less<>>;

/// The environment of this process as it is now.
Environment current();

struct Launch {
  /// An absolute path.
  std::filesystem::path program;
  /// The arguments after the program's own name, each passed unchanged.
  std::vector<std::string> arguments;
  /// The child's whole environment; none passes this process's own.
  std::optional<Environment> environment;
  /// The child's working folder; none keeps this process's.
  std::optional<std::filesystem::path> workingFolder;
  /// Written to the child's standard input, which is then closed; none gives it /dev/null.
  std::optional<std::string> input;
  /// Whether standard error is read (else it goes to /dev/null).
  bool readError = true;
  /// At most this many bytes of each output are kept; the rest is read and dropped.
  std::size_t outputLimit = std::size_t{16} << 20;
  std::size_t errorLimit = std::size_t{64} << 10;
  std::chrono::milliseconds timeLimit{std::chrono::minutes(2)};
  std::stop_token stop;
};

struct Result {
  enum class End {
    exited,    ///< `status` is the exit status
    signalled, ///< `status` is the signal that ended it
    timedOut,  ///< killed at the time limit
    stopped,   ///< killed because the caller asked to stop
  };
  End end{End::exited};
  int status{0};
  std::string out;
  std::string error;
  /// Whether the whole input reached the child; false when it ended before reading it all.
  bool inputComplete{true};

  bool succeeded() const { return end == End::exited && status == 0; }
};

/// Starts `launch.program` and waits for it. Once the program has ended, what it left in its
/// pipes is read and the call returns, even when something it started keeps a pipe open.
/// Throws ChildProcessError when the program cannot be started.
Result run(const Launch& launch);

}  // namespace ChildProcess

}  // namespace qx
