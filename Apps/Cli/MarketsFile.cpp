#include "MarketsFile.h"

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Foundation/Hex.h"

namespace qx::cli {

FirewallVault::EVMChain readMarketsFile(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw MarketsFileError(fmt::format("cannot read the markets file {}", file));
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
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
