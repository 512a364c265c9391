// libFuzzer target: the information file the native-messaging host reads to find its group
// folder (GroupFolder::forHost), beside a build's host or in an installed tree. Whatever the
// file holds, the host finds one of the two group folders of the data folder or none, the
// test build's only for a group id that ends in ".test", and never one the file's text names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AppGroup/GroupFolder.h"
#include "FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto root = qx::fuzz::freshFolder("info");
  // The first byte picks a build's layout ("<app>/libexec/quarvenix-host" beside
  // "<app>/Info.json") or an installed tree's ("<prefix>/share/Quarvenix/Info.json").
  const bool installed = data[0] % 2 == 1;
  const auto info = installed ? root / "share" / "Quarvenix" / "Info.json" : root / "Info.json";
  std::filesystem::create_directories(info.parent_path());
  {
    std::ofstream out(info, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto executable = root / (installed ? "bin" : "libexec") / "quarvenix-host";
  const auto environment = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_DATA_HOME") return std::string("/data");
    if (std::string_view(name) == "HOME") return std::string("/home/trader");
    return std::nullopt;
  };
  const auto found = qx::GroupFolder::forHost(executable, environment);
  if (!found) return 0;
  // A folder came out of it: the file is a JSON object with a non-empty text id.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) std::abort();
  const auto id = parsed.find(qx::GroupFolder::kGroupKey);
  if (id == parsed.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) std::abort();
  const bool test = id->get_ref<const std::string&>().ends_with(qx::GroupFolder::kTestSuffix);
  if (*found != std::filesystem::path(test ? "/data/Quarvenix-test/group" : "/data/Quarvenix/group")) std::abort();
  return 0;
}
