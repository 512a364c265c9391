#pragma once

// The render harness changes settings, drafts, tag keys and notes through the model's ordinary
// operations, so a run never uses the trader's own profile.

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qx::app::ProfileGuard {

/// Whether the variables `variable` reads keep the application away from the trader's own
/// profile: XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME each set to an absolute folder
/// that is not its usual place below HOME.
bool temporary(const std::function<std::optional<std::string>(const char*)>& variable);

/// Before the run's model is made: when the process's environment would use the trader's own
/// profile, points the three XDG homes at a new temporary folder (and the session bus away,
/// so the keyring is not used either) and says so on the error stream. Returns that folder,
/// removed when it is destroyed; none when the environment was a temporary profile already;
/// an invalid folder when none could be made, and the run must then not start.
std::unique_ptr<QTemporaryDir> isolate();

}  // namespace qx::app::ProfileGuard
