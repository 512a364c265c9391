#include "Model/NativeHosts.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Model/BuildInfo.h"
#include "Model/DesktopPlaces.h"

#ifndef QX_EXTENSION_ID
#error "QX_EXTENSION_ID names the companion browser extension; the build sets it"
#endif
#ifndef QX_HOST_FOLDER
#error "QX_HOST_FOLDER names the host's folder below the application's; the build sets it"
#endif
#ifndef QX_INSTALLED_HOST_FOLDER
#error "QX_INSTALLED_HOST_FOLDER names the installed host's folder from the programs' one; the build sets it"
#endif

namespace qx::app {

namespace {

/// A manifest is a few hundred bytes; anything bigger is not one of ours.
constexpr std::size_t kManifestLimit = std::size_t{64} << 10;

bool isExtensionID(std::string_view id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (c < 'a' || c > 'p') return false;
  }
  return true;
}

}  // namespace

const std::vector<NativeHosts::Browser>& NativeHosts::browsers() {
  static const std::vector<Browser> list = {
      {"Chrome", "google-chrome"},
      {"Brave", "BraveSoftware/Brave-Browser"},
      {"Chromium", "chromium"},
      {"Edge", "microsoft-edge"},
  };
  return list;
}

NativeHosts::NativeHosts(std::filesystem::path support, std::filesystem::path host, std::string_view extensionID)
    : support_(std::move(support)), host_(std::move(host)) {
  if (!host_.is_absolute()) throw std::invalid_argument("the host's path must be absolute: " + host_.string());
  if (!isExtensionID(extensionID)) throw std::invalid_argument("not an extension identifier: " + std::string(extensionID));
  host_ = host_.lexically_normal();
  origin_ = "chrome-extension://" + std::string(extensionID) + "/";
}

std::optional<NativeHosts> NativeHosts::standard() {
  try {
    auto support = DesktopPlaces::folder({}, "browsers");
    const auto program = DesktopPlaces::runningProgram();
    if (!program) return std::nullopt;
    // A build keeps the host in its folder below the program's; an installed tree in its own
    // folder for helper programs beside the programs' one.
    const auto folder = BuildInfo::installed() ? program->parent_path() / QX_INSTALLED_HOST_FOLDER
                                               : program->parent_path() / QX_HOST_FOLDER;
    return NativeHosts(std::move(support), folder / "quarvenix-host", QX_EXTENSION_ID);
  } catch (const std::exception&) {
    return std::nullopt;  // no home folder is known
  }
}

std::filesystem::path NativeHosts::folder(const Browser& browser) const { return support_ / browser.folder; }

std::filesystem::path NativeHosts::manifest(const Browser& browser) const {
  return support_ / browser.folder / "NativeMessagingHosts" / fileName;
}

std::string NativeHosts::contents() const {
  // nlohmann's objects keep their keys sorted.
  const nlohmann::json object = {
      {"allowed_origins", nlohmann::json::array({origin_})},
      {"description", "Quarvenix"},
      {"name", hostName},
      {"path", host_.string()},
      {"type", "stdio"},
  };
  return object.dump(2);
}

void NativeHosts::connect(const Browser& browser) const {
  const auto file = manifest(browser);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw FileError(file.parent_path(), error.message());
  AtomicFile::write(file, contents(), 0644);
}

void NativeHosts::disconnect(const Browser& browser) const noexcept {
  std::error_code error;
  std::filesystem::remove(manifest(browser), error);
}

void NativeHosts::refresh() const noexcept {
  std::string wanted;
  try {
    wanted = contents();
  } catch (const std::exception&) {
    return;
  }
  for (const auto& browser : browsers()) {
    try {
      const auto file = manifest(browser);
      std::error_code error;
      if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) continue;
      std::optional<std::string> held;
      try {
        held = AtomicFile::read(file, kManifestLimit);
      } catch (const FileError&) {
        held.reset();  // unreadable or too big: written again
      }
      if (held && *held == wanted) continue;
      connect(browser);
    } catch (const std::exception&) {
      // This browser's manifest stays as it was; the next launch tries again.
    }
  }
}

}  // namespace qx::app
