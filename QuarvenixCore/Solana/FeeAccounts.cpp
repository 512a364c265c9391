#include "Solana/FeeAccounts.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/TextHeads.h"

namespace qx::FeeAccounts {

namespace {

struct Entry {
  Kind kind;
  std::string label;
};

// Jito's tip accounts: a transfer to one of them buys block-engine priority, so it is a cost.
const std::unordered_map<std::string_view, Entry>& table() {
  static const std::unordered_map<std::string_view, Entry> accounts = {
      {"96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5", {Kind::tip, "Jito"}},
      {"HFqU5x63VTqvQss8hp11i4wVV8bD44PvwucfZ2bU7gRe", {Kind::tip, "Jito"}},
      {"Cw8CFyM9FkoMi7K7Crf6HNQqf4uEMzpKw6QNghXLvLkY", {Kind::tip, "Jito"}},
      {"ADaUMid9yfUytqMBgopwjb2DTLSokTSzL1zt6iGPaS49", {Kind::tip, "Jito"}},
      {"DfXygSm4jCyNCybVYYK6DwvWqjKee8pbDmJGcLWNDXjh", {Kind::tip, "Jito"}},
      {"ADuUkR4vqLUMWXxW9gh6D6L8pMSawimctcNZ5pGwDcEt", {Kind::tip, "Jito"}},
      {"DttWaMuVvTiduZRnguLF7jNxTgiMBZ1hyAumKUiL2KRL", {Kind::tip, "Jito"}},
      {"3AVi9Tg9Uo68tJfuvoKvqKNWKkC5wPdSSdeBnizKZ6jT", {Kind::tip, "Jito"}},
  };
  return accounts;
}

}  // namespace

std::string_view rawValue(Kind kind) {
  switch (kind) {
    case Kind::tip: return "tip";
    case Kind::platform: return "platform";
  }
  return "tip";
}

std::optional<Kind> kindFromRawValue(std::string_view text) {
  if (text == "tip") return Kind::tip;
  if (text == "platform") return Kind::platform;
  return std::nullopt;
}

void to_json(nlohmann::json& json, Kind kind) { json = std::string(rawValue(kind)); }

void from_json(const nlohmann::json& json, Kind& kind) {
  auto text = json_coding::toText(json, "");
  auto read = kindFromRawValue(text);
  if (!read) throw DecodingError::dataCorrupted("Unknown fee account kind \"" + text + "\"");
  kind = *read;
}

namespace {

/// The first eight letters of every account of the table, read as a word. Every payment of
/// a transaction is asked about, and nearly all go elsewhere: one word tells most of those
/// apart without a comparison per account.
bool mayBeKnown(std::string_view address) {
  static const TextHeads heads = [] {
    TextHeads words;
    for (const auto& [account, entry] : table()) words.add(account);
    return words;
  }();
  return heads.mayHold(address);
}

}  // namespace

std::optional<Kind> kind(std::string_view address) {
  if (!mayBeKnown(address)) return std::nullopt;
  const auto& accounts = table();
  if (auto found = accounts.find(address); found != accounts.end()) return found->second.kind;
  return std::nullopt;
}

std::optional<std::string> name(std::string_view address) {
  const auto& accounts = table();
  if (auto found = accounts.find(address); found != accounts.end()) return found->second.label;
  return std::nullopt;
}

}  // namespace qx::FeeAccounts
