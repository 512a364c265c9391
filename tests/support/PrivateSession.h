#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qx::test {

/// What a child run of this test executable printed and how it ended.
struct ChildRun {
  /// False when dbus-run-session could not be started at all.
  bool started = false;
  std::string output;
  /// The wait status of the child (see WIFEXITED).
  int status = 0;
  /// The session bus itself failed to come up inside the child.
  bool noBus() const;
  /// The child ran its one test to a pass and exited with 0.
  bool passed() const;
};

/// Whether `program` is an executable file in one of the PATH folders.
bool onPath(const std::string& program);

/// Runs this executable again, filtered to `test`, inside a private D-Bus session, so a test
/// never touches the desktop's own bus services. `prepare` is shell text run first inside
/// the session (or empty); `environment` is added to the child's variables, which otherwise
/// are this process's without the sharding ones: the child runs the one test it is given,
/// whichever shard of the suite this process is.
ChildRun inPrivateSession(const std::string& test, const std::string& prepare,
                          const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace qx::test
