#include "MarketsFile.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Hex.h"

namespace qx::cli {
namespace {

/// The most a markets file may hold: a JSON object of four addresses is a few hundred bytes.
constexpr std::size_t kMarketsFileLimit = 64 * 1024;

/// The file's text. A folder, a pipe, a device or a file far larger than a markets file can be
/// is refused before any of it is read, so nothing waits on a writer or reads a file whole.
std::string marketsText(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw MarketsFileError(fmt::format("the markets file {} is a folder: name the JSON file in it", file));
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(file, kMarketsFileLimit);
  } catch (const FileError& error) {
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      throw MarketsFileError(
          fmt::format("the markets file {} is no plain file (a pipe or a device): name the JSON file itself", file));
    if (::stat(file.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMarketsFileLimit)
      throw MarketsFileError(fmt::format("the markets file {} is {} bytes; a markets file is a JSON object of four "
                                         "addresses, a few hundred bytes",
                                         file, info.st_size));
    // The system's reason, after the file's name that the error's text starts with.
    std::string reason = error.what();
    if (const auto colon = reason.rfind(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    throw MarketsFileError(fmt::format("cannot read the markets file {}: {}", file, reason));
  }
  if (!text) throw MarketsFileError(fmt::format("there is no markets file {}", file));
  return *text;
}

}  // namespace

FirewallVault::EVMChain readMarketsFile(const std::string& file) {
  const nlohmann::json json = nlohmann::json::parse(marketsText(file), nullptr, false);
  FirewallVault::EVMChain chain;
  const auto field = [&](const char* key, std::string& into) {
    const auto* value = json.is_object() && json.contains(key) ? &json.at(key) : nullptr;
    auto bytes = value && value->is_string() ? bytesFromHex0x(value->get<std::string>()) : std::nullopt;
    if (!bytes || bytes->size() != 20)
      throw MarketsFileError(fmt::format("the markets file {} names no address as \"{}\": it must be a JSON object with "
                                         "the addresses \"weth\", \"v2Factory\", \"v3Factory\" and \"quoter\"",
                                         file, key));
    into = "0x" + hexLower(*bytes);
  };
  field("weth", chain.weth);
  field("v2Factory", chain.v2Factory);
  field("v3Factory", chain.v3Factory);
  field("quoter", chain.quoter);
  return chain;
}

}  // namespace qx::cli
