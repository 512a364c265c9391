/*
 * Finds the JSON information file of the running program and reads single text values from it,
 * giving none at the first step that fails. The short lookups pass the located file, or the
 * website value read from it, to their longer forms, which hold the logic. The location is settled
 * once per process, while the file's content is read again on each lookup.
 */
#include "Model/BuildInfo.h"

#include <QCoreApplication>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "AppGroup/GroupFolder.h"
#include "Foundation/AtomicFile.h"

#ifndef QX_APP_IDENTIFIER
#define QX_APP_IDENTIFIER "app.quarvenix.app"
#endif

namespace qx::app {

std::string_view appIdentifier() { return QX_APP_IDENTIFIER; }

bool isTestBuild() { return appIdentifier().ends_with(".test"); }

}  // namespace qx::app

namespace qx::app::BuildInfo {

std::filesystem::path infoFile(const std::filesystem::path& programFolder) {
  auto beside = programFolder / GroupFolder::kInfoFile;
  std::error_code missing;
  if (std::filesystem::exists(beside, missing)) return beside;
  auto tree = GroupFolder::installedInfoFile(programFolder);
  if (std::filesystem::exists(tree, missing)) return tree;
  // With neither file there, the path beside the program is still returned, and a lookup in it
  // ends in none.
  return beside;
}

const std::optional<std::filesystem::path>& infoFile() {
  // Initialised on the first call only: if no QCoreApplication exists by then, none is kept for
  // the rest of the process, so the application object must be created before anything asks.
  static const std::optional<std::filesystem::path> file = []() -> std::optional<std::filesystem::path> {
    if (!QCoreApplication::instance()) return std::nullopt;
    return infoFile(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
  }();
  return file;
}

bool installed() {
  const auto& file = infoFile();
  if (!file) return false;
  // When both files exist the one beside the program wins, so such a program does not count as
  // installed.
  return *file == GroupFolder::installedInfoFile(QCoreApplication::applicationDirPath().toStdString());
}

std::optional<std::string> value(std::string_view key) { return value(key, infoFile()); }

std::optional<std::string> value(std::string_view key, const std::optional<std::filesystem::path>& file) {
  if (!file) return std::nullopt;
  try {
    const auto text = AtomicFile::read(*file, 1 << 20);
    if (!text) return std::nullopt;
    // With exceptions switched off, malformed text parses to a discarded value, which is no object
    // and so ends at the next test.
    const auto info = nlohmann::json::parse(*text, nullptr, false);
    if (!info.is_object()) return std::nullopt;
    const auto found = info.find(std::string(key));
    if (found == info.end() || !found->is_string()) return std::nullopt;
    auto result = found->get<std::string>();
    if (result.empty()) return std::nullopt;
    return result;
  } catch (const std::exception&) {
    // An unreadable file is a build without the value.
    return std::nullopt;
  }
}

std::optional<std::string> website(std::string_view path) { return website(path, value(kWebsiteKey)); }

std::optional<std::string> website(std::string_view path, const std::optional<std::string>& base) {
  if (!base) return std::nullopt;
  QUrl url(QString::fromStdString(*base), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") || url.host().isEmpty())
    return std::nullopt;
  if (!path.empty()) {
    // Exactly one slash joins the two: a base path "/app" and a path "//help" become "/app/" and
    // "help", so "/app/help". A base without a path starts from "/".
    QString joined = url.path();
    if (!joined.endsWith('/')) joined += '/';
    QString tail = QString::fromStdString(std::string(path));
    while (tail.startsWith('/')) tail.remove(0, 1);
    url.setPath(joined + tail);
  }
  return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace qx::app::BuildInfo
