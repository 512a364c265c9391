#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::app {

/// The application's identifier; test builds end it in ".test".
std::string_view appIdentifier();
bool isTestBuild();

/// The render harness's output folder: set only when a test build is started with
/// "--render-surfaces DIR"; absent in every other run. Views ask only whether it is set (the
/// platform's translucent surfaces, for one, are drawn opaque for images).
class SurfaceRender {
 public:
  static const std::optional<std::filesystem::path>& folder();
  /// Reads the launch arguments once at start-up.
  static void configure(const std::vector<std::string>& arguments);
  /// The folder that `arguments` name, honoured only in a test build: the path after the
  /// first "--render-surfaces", when one follows.
  static std::optional<std::filesystem::path> parse(const std::vector<std::string>& arguments, bool testBuild);

 private:
  static std::optional<std::filesystem::path>& storage();
};

}  // namespace qx::app
