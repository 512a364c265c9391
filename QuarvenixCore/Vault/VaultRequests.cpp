/*
 * Builds what a multisig needs to grant a trading wallet a daily USDC limit, and reads back what a
 * Safe has already granted. For a Safe, the flags read by readSafe can be passed to safeCalls,
 * whose calls safeFile then writes out as JSON; readSafe encodes its own two queries through
 * Call::data and decodes the replies with resultWords. For Squads, squadsValues gives form fields
 * instead of calls. Each of these entry points checks the vault record first and returns none if
 * it fails. No state is kept beyond the two constant address tables.
 */
#include "Vault/VaultRequests.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/Keccak.h"
#include "Foundation/L10n.h"
#include "Sources/EVMSource.h"
#include "Vault/Allowance.h"

namespace qx::VaultRequests {

namespace {

// USDC has six decimals, so one dollar is 1,000,000 base units.
constexpr double kUSDCUnits = 1'000'000;
// Counted in hexadecimal characters: 32 bytes at two digits each.
constexpr std::size_t kAbiWordLength = 64;
constexpr const char* kSquadsUSDC = "USDC (EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v)";

// The module and the token of a Safe vault's chain; none off the tables.
struct SafeChain {
  std::int64_t id;
  std::string module;
  std::string usdc;
};

// A chain must be in both tables to count, so supporting another network means adding it to
// allowanceModules and usdcTokens alike. Every Safe path but safeFile goes through here.
std::optional<SafeChain> safeChain(const Network& network) {
  const auto id = network.evmChainID();
  if (!id) return std::nullopt;
  const auto module = allowanceModules().find(*id);
  const auto usdc = usdcTokens().find(*id);
  if (module == allowanceModules().end() || usdc == usdcTokens().end()) return std::nullopt;
  return SafeChain{*id, module->second, usdc->second};
}

// A stored or handed-in record held to the record's checks again: its addresses end up in
// calldata and files the trader signs, so nothing unchecked may reach them.
std::optional<Vault> revalidated(const Vault& vault, Vault::Kind kind) {
  // Callers carry on with the checked copy, not the record they were handed. A valid record of the
  // other kind is refused too, so a Squads vault can't reach the Safe calls.
  auto checked = AllowanceVault::checked(vault);
  if (!checked || checked->kind != kind) return std::nullopt;
  return checked;
}

// Rounds to whole dollars, halves away from zero: 2.5 gives "3". It serves text for people; the
// on-chain amount is worked out separately in safeCalls.
std::string usdWhole(double usd) { return std::to_string(static_cast<long long>(std::round(usd))); }

}  // namespace

// Keyed by chain id, because the module's address differs between chains. The table is built on
// first use and shared afterwards.
const std::map<std::int64_t, std::string>& allowanceModules() {
  static const std::map<std::int64_t, std::string> table{
      {1, "0xCFbFaC74C26F8647cBDb8c5caf80BB5b32E43134"},     {8453, "0xAA46724893dedD72658219405185Fb0Fc91e091C"},
      {42161, "0xAA46724893dedD72658219405185Fb0Fc91e091C"}, {10, "0xAA46724893dedD72658219405185Fb0Fc91e091C"},
      {137, "0xAA46724893dedD72658219405185Fb0Fc91e091C"},   {43114, "0x1Fb403834C911eB98d56E74F5182b0d64C3b3b4D"},
  };
  return table;
}

const std::map<std::int64_t, std::string>& usdcTokens() {
  static const std::map<std::int64_t, std::string> table{
      {1, "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"},     {8453, "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"},
      {42161, "0xaf88d065e77c8cc2239327c5edb3a432268e5831"}, {10, "0x0b2c639c533813f4aa9d7837caf62653d097ff85"},
      {137, "0x3c499c542cef5e3811e1192ce70d8cc03d5c3359"},   {43114, "0xb97ef9ef8734c71904d8002f8b6bc66dd9c48a6e"},
  };
  return table;
}

std::vector<Network> safeNetworks() {
  std::vector<Network> result;
  for (const auto& network : Network::all()) {
    if (safeChain(network)) result.push_back(network);
  }
  return result;
}

// Numbers must fit 64 bits: a larger one, an empty text or one with trailing characters becomes
// zero. "1440" turns into "5a0" behind 61 zeros. An "0x" text is not checked for hexadecimal
// digits, and one longer than 64 digits is neither cut nor refused, so callers pass addresses
// already checked.
std::string abiWord(const std::string& value) {
  std::string digits;
  if (value.starts_with("0x")) {
    digits = value.substr(2);
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  } else {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size()) number = 0;
    // Sixteen digits hold the largest 64-bit number.
    char buffer[17]{};
    const auto written = std::to_chars(buffer, buffer + 16, number, 16);
    digits.assign(buffer, written.ptr);
  }
  if (digits.size() < kAbiWordLength) digits.insert(0, kAbiWordLength - digits.size(), '0');
  return digits;
}

// The selector hashes the name and the bare types, such as "enableModule(address)", with no spaces
// or parameter names; any other spelling selects another function. The first ten characters are
// "0x" and eight digits, that is, four bytes. Inputs follow as one word each, so only fixed-size
// types can be encoded here.
std::string Call::data() const {
  std::string signature = name + "(";
  for (std::size_t i = 0; i < inputs.size(); ++i) signature += (i ? "," : "") + inputs[i].type;
  signature += ")";
  std::string result = Keccak::hexOfText(signature).substr(0, 10);
  for (const auto& input : inputs) result += abiWord(input.value);
  return result;
}

std::vector<double> resultWords(const std::string& result) {
  std::vector<double> words;
  if (result.size() < 2) return words;
  // Skips the "0x" prefix.
  const std::string_view body = std::string_view(result).substr(2);
  // A trailing piece shorter than a full word is dropped.
  for (std::size_t at = 0; at + kAbiWordLength <= body.size(); at += kAbiWordLength) {
    // Only the low 64 bits of a word are read, and the double is exact up to 2^53. A word whose
    // tail is not hexadecimal counts as 0, which keeps the later words at their positions.
    const auto tail = body.substr(at + kAbiWordLength - 16, 16);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), number, 16);
    words.push_back(error == std::errc{} && end == tail.data() + tail.size() ? static_cast<double>(number) : 0);
  }
  return words;
}

NotASafe::NotASafe() : std::runtime_error(L10n("This address is not a Safe.")) {}

// Order matters when the calls run in sequence: the module is enabled, then the delegate added,
// then the allowance set for that delegate. An unknown flag is treated like false, so its call is
// included; with both flags true only setAllowance remains.
std::optional<std::vector<Call>> safeCalls(const Vault& given, double perDay, std::optional<bool> enabled,
                                           std::optional<bool> delegate) {
  const auto vault = revalidated(given, Vault::Kind::safe);
  if (!vault || !AllowanceVault::takes(perDay)) return std::nullopt;
  const auto chain = safeChain(vault->network);
  if (!chain) return std::nullopt;
  std::vector<Call> calls;
  if (enabled != true) calls.push_back({vault->address, "enableModule", {{"address", "module", chain->module}}});
  if (delegate != true) calls.push_back({chain->module, "addDelegate", {{"address", "delegate", vault->trading}}});
  // Rounding absorbs the binary error of the product before the cast cuts off the fraction: 250.5
  // a day becomes 250500000 units.
  const auto amount = static_cast<std::uint64_t>(std::round(perDay * kUSDCUnits));
  calls.push_back({chain->module,
                   "setAllowance",
                   {{"address", "delegate", vault->trading},
                    {"address", "token", chain->usdc},
                    {"uint96", "allowanceAmount", std::to_string(amount)},
                    {"uint16", "resetTimeMin", std::to_string(dayMinutes)},
                    {"uint32", "resetBaseMin", "0"}}});
  return calls;
}

// The calls are written as given and are not compared with the vault or the limit, which feed only
// the chain id and the description. The caller must therefore pass calls made for the same vault
// and amount.
std::optional<std::string> safeFile(const std::vector<Call>& calls, const Vault& given, double perDay, Date now) {
  // The kind plays no part in the file; the addresses are checked all the same.
  const auto vault = AllowanceVault::checked(given);
  // A time that is NaN or infinite has to stop here, since converting it to an integer further
  // down would be undefined.
  if (!vault || !AllowanceVault::takes(perDay) || !std::isfinite(now)) return std::nullopt;
  const auto chainID = vault->network.evmChainID();
  if (!chainID) return std::nullopt;
  nlohmann::json transactions = nlohmann::json::array();
  for (const auto& call : calls) {
    nlohmann::json inputs = nlohmann::json::array();
    nlohmann::json values = nlohmann::json::object();
    for (const auto& input : call.inputs) {
      inputs.push_back({{"internalType", input.type}, {"name", input.name}, {"type", input.type}});
      // Values are keyed by input name, so names within one call must differ or the later value
      // replaces the earlier.
      values[input.name] = input.value;
    }
    transactions.push_back({{"to", call.to},
                            {"value", "0"},
                            {"contractMethod", {{"inputs", inputs}, {"name", call.name}, {"payable", false}}},
                            {"contractInputsValues", values}});
  }
  const nlohmann::json file{
      {"version", "1.0"},
      {"chainId", std::to_string(*chainID)},
      {"createdAt", static_cast<long long>(std::trunc(now * 1000))},
      {"meta",
       {{"name", "Vornacle allowance"},
        {"description", "A limit of " + usdWhole(perDay) + " USDC each day for " + vault->trading},
        {"createdFromSafeAddress", vault->address}}},
      {"transactions", transactions},
  };
  return file.dump(2);
}

std::optional<SafeState> readSafe(const Vault& given, const EthCall& call) {
  const auto vault = revalidated(given, Vault::Kind::safe);
  if (!vault) return std::nullopt;
  const auto chain = safeChain(vault->network);
  if (!chain) return std::nullopt;
  const Call enabledCall{vault->address, "isModuleEnabled", {{"address", "module", chain->module}}};
  const auto first = call(vault->address, enabledCall.data(), vault->network);
  // Fewer than three characters is at most a bare "0x": nothing came back. This is tested before
  // the second query, so the module is not asked about an address that is no Safe.
  if (first.size() < 3) throw NotASafe();
  const Call allowanceCall{chain->module,
                           "getTokenAllowance",
                           {{"address", "safe", vault->address},
                            {"address", "delegate", vault->trading},
                            {"address", "token", chain->usdc}}};
  const auto second = call(chain->module, allowanceCall.data(), vault->network);
  const auto flags = resultWords(first);
  const auto words = resultWords(second);
  SafeState state;
  state.enabled = !flags.empty() && flags.front() != 0;
  // A shorter reply leaves limit, spending, period and delegate at zero and false, though enabled
  // is still reported. The fourth word is not used.
  if (words.size() >= 5) {
    state.perDay = words[0] / kUSDCUnits;
    state.spent = words[1] / kUSDCUnits;
    // A period beyond any real one (only a contract that is not the module gives it)
    // reads as none rather than overflowing.
    state.resetMinutes = words[2] < 9.2e18 ? static_cast<std::int64_t>(words[2]) : 0;
    state.delegate = words[4] > 0;
  }
  return state;
}

std::optional<SafeState> readSafe(const Vault& vault, const EVMSource& evm) {
  // The lambda holds the source by reference, which is enough because it runs only while this call
  // lasts.
  return readSafe(vault, [&evm](const std::string& to, const std::string& data, const Network& network) {
    return evm.ethCall(to, data, network);
  });
}

// A vector of pairs keeps the fields in the order listed. The trading wallet is both the member
// who may spend and the destination of the funds.
std::optional<std::vector<std::pair<std::string, std::string>>> squadsValues(const Vault& given, double perDay) {
  const auto vault = revalidated(given, Vault::Kind::squads);
  if (!vault || !AllowanceVault::takes(perDay)) return std::nullopt;
  // Fields of the Squads spending-limit form, named as the form names them.
  return std::vector<std::pair<std::string, std::string>>{
      {L10n("Account"), vault->address},
      {L10n("Token"), kSquadsUSDC},
      {L10n("Maximum amount"), usdWhole(perDay)},
      // The limit starts again each day.
      {L10n("Time frame"), L10n("Day")},
      {L10n("Member"), vault->trading},
      {L10n("Destination"), vault->trading},
  };
}

}  // namespace qx::VaultRequests
