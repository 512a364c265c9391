/*
 * Picks the channel for a vault's exit transaction and turns a failed Solana simulation or
 * transaction into text for the trader. The failure path tries three sources in a fixed order: an
 * error name in the log, the numeric custom code of the vault program, then a digest of the log.
 * The first two give a refusal, the digest a plain failure. Numeric codes are resolved by position
 * in the name list, so its order is part of the contract with the chain.
 */
#include "Vault/FirewallRoute.h"

namespace qx {
namespace {

constexpr std::string_view kErrorCode = "Error Code: ";
constexpr std::string_view kProgramLog = "Program log: ";
constexpr std::string_view kInstructionLog = "Program log: Instruction: ";
constexpr std::int64_t kFirstCode = 6000;
constexpr std::int64_t kLastSolanaCode = 6025;  // the last name is the EVM side's alone

// The name after the last "Error Code: " of the last line that has one; none when that
// line names nothing (earlier lines are not searched).
std::optional<std::string> anchorName(const std::vector<std::string>& logs) {
  for (auto line = logs.rbegin(); line != logs.rend(); ++line) {
    auto at = line->rfind(kErrorCode);
    if (at == std::string::npos) continue;
    std::string_view rest = std::string_view(*line).substr(at + kErrorCode.size());
    // Pieces between dots are tried until one is not empty, so "NotAllowed. Error Number: 6000."
    // gives "NotAllowed" and "..Paused." gives "Paused". Text holding nothing but dots gives none.
    while (!rest.empty()) {
      auto dot = rest.find('.');
      std::string_view piece = rest.substr(0, dot);
      if (!piece.empty()) return std::string(piece);
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Reads the form {"InstructionError": [2, {"Custom": 6001}]}. Here programs[2] must be the vault
// program, and 6001 - 6000 = 1 gives "Paused". Any other shape gives none instead of throwing, so
// the caller can go on to the digest.
std::optional<std::string> customName(const nlohmann::json& error, const std::vector<SolanaKey>& programs,
                                      const SolanaKey& vaultProgram) {
  if (!error.is_object()) return std::nullopt;
  auto found = error.find("InstructionError");
  if (found == error.end() || !found->is_array() || found->size() != 2) return std::nullopt;
  const auto& index = (*found)[0];
  const auto& detail = (*found)[1];
  if (!index.is_number_integer() || !detail.is_object()) return std::nullopt;
  auto custom = detail.find("Custom");
  if (custom == detail.end() || !custom->is_number_integer()) return std::nullopt;
  std::int64_t at = index.get<std::int64_t>();
  std::int64_t code = custom->get<std::int64_t>();
  if (at < 0 || static_cast<std::uint64_t>(at) >= programs.size()) return std::nullopt;
  // Custom codes are numbered per program: another program's 6001 means something else, so the
  // failing instruction must belong to the vault program.
  if (programs[static_cast<std::size_t>(at)] != vaultProgram) return std::nullopt;
  if (code < kFirstCode || code > kLastSolanaCode) return std::nullopt;
  return firewallErrorNames()[static_cast<std::size_t>(code - kFirstCode)];
}

// Joins at most the last two program messages and the last log line. Messages a, b, c followed by
// "Program X failed" give "b / c / Program X failed".
std::string logDigest(const nlohmann::json& error, const std::vector<std::string>& logs) {
  std::vector<std::string> pieces;
  for (const std::string& line : logs)
    if (line.starts_with(kProgramLog) && !line.starts_with(kInstructionLog)) pieces.push_back(line.substr(kProgramLog.size()));
  if (pieces.size() > 2) pieces.erase(pieces.begin(), pieces.end() - 2);
  // With no log the error itself is the text; the replace handler keeps dump() from throwing on
  // bytes that are not UTF-8.
  pieces.push_back(logs.empty() ? error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : logs.back());
  std::string out;
  for (const std::string& piece : pieces) {
    if (!out.empty()) out += " / ";
    out += piece;
  }
  return out;
}

}  // namespace

// Append new names at the end only: inserting or reordering shifts the code of each name after
// that point.
const std::vector<std::string>& firewallErrorNames() {
  static const std::vector<std::string> names{
      "NotAllowed",  "Paused",       "CosignerMissing", "Expired",       "NonceUsed",  "WrongPolicy", "NotAToken",
      "BadVenue",    "NotThePool",   "WrongAccount",    "RefusedMint",   "OverBuyCap", "OverDayCap",  "TooManyBuys",
      "TooSoon",     "TooManyOpen",  "TooLittle",       "UnderFloor",    "TamperedAccount", "OwnersItem",
      "NothingQueued", "TooEarly",   "TooLate",         "NotTighter",    "BadValue",   "BelowRent",   "OverpaidCallback"};
  return names;
}

FirewallRoute FirewallRoute::exit(const VaultNetwork& network) {
  if (const auto* solana = std::get_if<VaultNetwork::Solana>(&network.chain))
    return solana->genesis == solanaMainGenesis ? jito(jitoEndpoint, jitoTip) : publicNode();
  return std::get<VaultNetwork::EVM>(network.chain).chainId == 1 ? flashbots(privateEndpoint) : publicNode();
}

FirewallFailure FirewallRoute::solanaFailureText(const nlohmann::json& error, const std::vector<std::string>& logs,
                                                 const std::vector<SolanaKey>& programs, const SolanaKey& vaultProgram) {
  if (auto name = anchorName(logs)) return FirewallFailure::refused(*name);
  if (auto name = customName(error, programs, vaultProgram)) return FirewallFailure::refused(*name);
  return FirewallFailure::failed(logDigest(error, logs));
}

}  // namespace qx
