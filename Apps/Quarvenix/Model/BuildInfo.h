#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx::app {

/// The application's identifier, fixed when it is compiled: its name on the session bus and
/// the key of its one running copy. Test builds end it in ".test".
std::string_view appIdentifier();
/// Whether this is a test build, the only kind that carries the render harness.
bool isTestBuild();

/// The addresses that differ between builds (the product's website, the support mail
/// address, the update feed): the build writes them into the application's information file
/// ("Info.json" beside the program), and these read them from there. A build that leaves a
/// key out lacks what needs it. Every lookup fails soft: none for a missing, empty or
/// malformed value.
namespace BuildInfo {

inline constexpr std::string_view kWebsiteKey = "QuarvenixWebsiteURL";
inline constexpr std::string_view kSupportEmailKey = "QuarvenixSupportEmail";
inline constexpr std::string_view kUpdatesKey = "QuarvenixUpdatesURL";

/// The information file of the running program, found once: beside the program in a build,
/// in the data folder of an installed tree ("<prefix>/share/Quarvenix") when none is beside it.
const std::optional<std::filesystem::path>& infoFile();
/// The information file for a program in `programFolder`, by the rule above.
std::filesystem::path infoFile(const std::filesystem::path& programFolder);
/// Whether the running program is an installed one: its information file is the tree's.
bool installed();

/// The text under `key` when it is text and not empty; none for a missing key, another
/// type or an empty text, and for a file that is missing or is no JSON object.
std::optional<std::string> value(std::string_view key);
std::optional<std::string> value(std::string_view key, const std::optional<std::filesystem::path>& file);

/// The website's address with `path` appended after the base's own path (an empty path
/// gives the base); none without an address or when it is no http or https address.
std::optional<std::string> website(std::string_view path);
std::optional<std::string> website(std::string_view path, const std::optional<std::string>& base);

}  // namespace BuildInfo

}  // namespace qx::app
