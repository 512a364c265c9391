// libFuzzer target: the trader's vault file as the firewall store reads it. Whatever the file
// holds, reading it never fails; a vault read from it, saved again, reads back equal, last in
// the file, with every other record (those that do not decode too) kept as it was; and a file
// that cannot be read is set aside whole, never lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ProblemLog.h"
#include "FuzzFolder.h"
#include "Platform/SystemLogMemory.h"
#include "Vault/FirewallVault.h"

namespace {

using namespace qx;
using Json = nlohmann::json;

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The records of the file's list, as text; none when it is no list.
std::optional<std::vector<Json>> records(const std::filesystem::path& file) {
  const Json parsed = Json::parse(contents(file), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  return std::vector<Json>(parsed.begin(), parsed.end());
}

bool hasAddress(const Json& record, const std::string& address) {
  if (!record.is_object()) return false;
  const auto found = record.find("address");
  return found != record.end() && found->is_string() && found->get_ref<const std::string&>() == address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto folder = fuzz::freshFolder("vaults");
  const auto file = folder / "vaults-v1.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // One per run: a log that kept every run's lines would look like a leak to the fuzzer.
  SystemLogMemory system;
  const ProblemLog problems(folder / "problems.json", system);
  const FirewallStore store(file, &problems);
  const std::vector<FirewallVault> before = store.all();
  if (before.empty()) {
    if (store.setAsideUnreadable()) {
      // Set aside whole, under the name the sentence gives.
      if (std::filesystem::exists(file) || contents(folder / "vaults-v1.json.unreadable") != bytes) std::abort();
    }
    return 0;
  }
  const auto listed = records(file);
  if (!listed) std::abort();  // vaults came out of it, so it is a list
  const FirewallVault& vault = before.front();
  try {
    store.save(vault);
  } catch (const EncodingError&) {
    return 0;  // nothing written: the file is as before
  }
  const std::vector<FirewallVault> after = store.all();
  if (after.empty() || !(after.back() == vault)) std::abort();
  std::vector<FirewallVault> others;
  for (const auto& one : before)
    if (one.address != vault.address) others.push_back(one);
  if (!std::equal(others.begin(), others.end(), after.begin(), after.end() - 1)) std::abort();
  // The records that do not decode are still there, all but those of the saved address.
  const auto kept = records(file);
  std::size_t same = 0;
  for (const auto& record : *listed) same += hasAddress(record, vault.address);
  if (!kept || kept->size() != listed->size() - same + 1) std::abort();
  return 0;
}
