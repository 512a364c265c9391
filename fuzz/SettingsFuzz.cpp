// libFuzzer target: "settings.json" as a hand edit, a newer build or a damaged disk leaves it.
// The domain reads it; a change written over it keeps every other entry: a second domain
// over the written file reads each key of the file exactly as the first one did, and the
// changed key with its new value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Defaults.h"
#include "FuzzFolder.h"

namespace {

/// Everything the domain says of one key, kind by kind.
nlohmann::json reading(const qx::Defaults& domain, const std::string& key) {
  nlohmann::json out = nlohmann::json::object();
  out["contains"] = domain.contains(key);
  if (auto v = domain.boolean(key)) out["bool"] = *v;
  if (auto v = domain.integer(key)) out["int"] = *v;
  if (auto v = domain.real(key)) out["double"] = *v;
  if (auto v = domain.text(key)) out["string"] = nlohmann::json::binary({v->begin(), v->end()});
  if (auto v = domain.bytes(key)) out["bytes"] = nlohmann::json::binary(*v);
  if (auto v = domain.date(key)) out["date"] = *v;
  if (auto v = domain.texts(key)) {
    auto& list = out["strings"] = nlohmann::json::array();
    for (const auto& text : *v) list.push_back(nlohmann::json::binary({text.begin(), text.end()}));
  }
  if (auto v = domain.textMap(key)) {
    auto& map = out["map"] = nlohmann::json::array();
    for (const auto& [name, text] : *v) {
      map.push_back({nlohmann::json::binary({name.begin(), name.end()}),
                     nlohmann::json::binary({text.begin(), text.end()})});
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto folder = qx::fuzz::freshFolder("settings");
  {
    std::ofstream file(folder / qx::Defaults::kFileName, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> keys;
  const auto parsed = nlohmann::json::parse(bytes, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object())
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);

  const std::string added = "fuzz.added";
  std::vector<nlohmann::json> before;
  bool written = false;
  {
    qx::Defaults domain(folder, [&](const qx::Defaults::Notice&) {});
    for (const auto& key : keys) before.push_back(reading(domain, key));
    domain.set(added, std::string("kept"));
    written = domain.file().has_value();
  }
  if (!written) return 0;
  qx::Defaults again(folder, [](const qx::Defaults::Notice&) {});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == added) continue;
    if (reading(again, keys[i]) != before[i]) std::abort();
  }
  if (again.text(added) != std::optional<std::string>("kept")) std::abort();
  return 0;
}
