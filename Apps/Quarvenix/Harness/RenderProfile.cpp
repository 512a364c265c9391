/*
 * Gives a render run an environment of its own and takes it back at the end: make() records the
 * old values, then points the folder variables into a new temporary folder, and the destructor
 * restores what was recorded.
 */
#include "Harness/RenderProfile.h"

#include <QDir>

#include <cstdlib>

namespace qx::app {

const std::vector<const char*>& RenderProfile::folderVariables() {
  static const std::vector<const char*> names = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  return names;
}

std::optional<RenderProfile> RenderProfile::make() {
  RenderProfile profile;
  profile.root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quarvenix-render-XXXXXX"));
  if (!profile.root_->isValid()) return std::nullopt;
  const QDir root(profile.root_->path());
  std::vector<const char*> names = folderVariables();
  names.push_back(kBusVariable);
  // Every value is recorded before the first one changes, so when a later mkpath fails, destroying
  // the half-made profile still restores them all. The copy into a string matters, as setenv may
  // invalidate the pointer getenv returned.
  for (const char* name : names) {
    const char* value = std::getenv(name);
    profile.saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  for (const char* name : folderVariables()) {
    // The variable's name in lower case names its folder: XDG_CACHE_HOME points to
    // "xdg_cache_home" below the root.
    const QString folder = root.filePath(QString::fromLatin1(name).toLower());
    if (!root.mkpath(folder)) return std::nullopt;
    setenv(name, folder.toLocal8Bit().constData(), 1);
  }
  unsetenv(kBusVariable);
  return profile;
}

RenderProfile::~RenderProfile() {
  // A moved-from profile owns nothing.
  if (!root_) return;
  // Runs before the members are destroyed, so the variables have stopped naming the temporary
  // folder by the time root_ removes it. A variable that was unset is unset again rather than left
  // empty.
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

}  // namespace qx::app
