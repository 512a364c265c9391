#include "Harness/SurfaceRender.h"

#include <algorithm>

#ifndef QX_APP_IDENTIFIER
#define QX_APP_IDENTIFIER "app.quarvenix.app"
#endif

namespace qx::app {

std::string_view appIdentifier() { return QX_APP_IDENTIFIER; }

bool isTestBuild() { return appIdentifier().ends_with(".test"); }

std::optional<std::filesystem::path>& SurfaceRender::storage() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

const std::optional<std::filesystem::path>& SurfaceRender::folder() { return storage(); }

void SurfaceRender::configure(const std::vector<std::string>& arguments) { storage() = parse(arguments, isTestBuild()); }

std::optional<std::filesystem::path> SurfaceRender::parse(const std::vector<std::string>& arguments, bool testBuild) {
  if (!testBuild) return std::nullopt;
  const auto flag = std::find(arguments.begin(), arguments.end(), "--render-surfaces");
  if (flag == arguments.end() || flag + 1 == arguments.end() || flag[1].empty() || flag[1].starts_with("--")) return std::nullopt;
  std::error_code error;
  auto folder = std::filesystem::absolute(flag[1], error);
  if (error) return std::nullopt;
  return folder;
}

}  // namespace qx::app
