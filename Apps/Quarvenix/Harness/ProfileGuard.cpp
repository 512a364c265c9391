// The harness's profile guard: a run changes settings, drafts, tag keys and notes through the
// model's ordinary operations, so it never runs in the trader's own profile.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Harness/ProfileGuard.h"

namespace qx::app::ProfileGuard {

namespace {

/// The three homes the application keeps its files in, and where each lies without its
/// variable (below HOME).
struct ProfileHome {
  const char* variable;
  const char* fallback;
};
constexpr ProfileHome kProfileHomes[] = {
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},
};

/// The folder a path names, written the same way whatever its dots and trailing slashes.
std::filesystem::path sameForm(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  if (error) canonical = path.lexically_normal();
  auto text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool temporary(const std::function<std::optional<std::string>(const char*)>& variable) {
  const auto home = variable("HOME");
  for (const ProfileHome& place : kProfileHomes) {
    const auto value = variable(place.variable);
    // An unset, empty or relative home is ignored by the application, which then uses the
    // trader's usual folder below HOME.
    if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) return false;
    if (home && !home->empty() && sameForm(*value) == sameForm(std::filesystem::path(*home) / place.fallback))
      return false;
  }
  return true;
}

std::unique_ptr<QTemporaryDir> isolate() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  if (temporary(variable)) return nullptr;
  auto profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quarvenix-render-XXXXXX"));
  if (!profile->isValid()) {
    std::fprintf(stderr,
                 "The render harness runs only in a temporary profile, and none could be made (%s). Set "
                 "XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME to temporary folders.\n",
                 qPrintable(profile->errorString()));
    return profile;
  }
  const QDir root(profile->path());
  for (const ProfileHome& place : kProfileHomes) {
    const QString folder = root.filePath(QString::fromLatin1(place.variable).toLower());
    root.mkpath(folder);
    setenv(place.variable, QFile::encodeName(folder).constData(), 1);
  }
  // The keyring is part of the profile too: without a session bus the run neither reads nor
  // writes the trader's stored keys.
  setenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + root.filePath("no-bus")).constData(), 1);
  std::fprintf(stderr,
               "The render harness runs in a temporary profile (%s), removed when it ends; your own settings, "
               "records and keyring are not touched.\n",
               qPrintable(profile->path()));
  return profile;
}

}  // namespace qx::app::ProfileGuard
