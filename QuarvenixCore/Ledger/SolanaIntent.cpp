/*
 * Works out a swap's token, side, amounts and limit price from a parsed transaction. Both public
 * readers run one routine and differ only in how they recognise cash. It notes the router, then
 * tries each instruction, outer before inner, and returns at the first curve or pool call it can
 * decode. If none decodes, the wallet's token balances and associated-token instructions may still
 * name the token and show a buy, but give no amounts. The failure check uses the same instruction
 * list, since the reported index counts outer instructions.
 */
#include "Foundation/Hex.h"
#include "Ledger/SolanaIntent.h"

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Ledger/SolanaSwapOrder.h"
#include "Records/SwapOrder.h"
#include "Solana/SolanaJsonRead.h"

namespace qx::SolanaIntent {

namespace sj = solanajson;
using nlohmann::json;

namespace {

// The caller must pass at least eight bytes, since first(8) on a shorter span is undefined;
// readWith checks the length beforehand.
std::string hex8(std::span<const std::uint8_t> bytes) { return hexLower(bytes.first(8)); }

using CashTest = bool (*)(const std::string& mint, const Network& network);

bool isCash(const std::string& mint, const Network& network) {
  return network.nativeAliases().contains(mint) || network.stablecoins().contains(mint);
}

// Only the stablecoin lookup is normalised; native aliases are compared as written, just as in
// isCash.
bool isCashRequest(const std::string& mint, const Network& network) {
  return network.nativeAliases().contains(mint) ||
         network.stablecoins().contains(AssetID::normalizedAddress(mint, network.family()));
}

/// The instruction's accounts by position. An entry that is not text stays in its place as
/// an empty key, which names no token and no quote, so the accounts after it keep their
/// meaning.
std::vector<std::string> accountsOf(const json& instruction) {
  std::vector<std::string> out;
  if (const json* list = sj::array(&instruction, "accounts")) {
    out.reserve(list->size());
    for (const json& entry : *list) out.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
  }
  return out;
}

OrderIntent readWith(const json& transaction, const std::string& wallet, const Network& network, CashTest cash) {
  OrderIntent intent;
  auto [outer, inner] = instructions(transaction);
  // The router is the first outer program outside the infrastructure set. It is kept even when the
  // amounts come from an inner call to another program.
  for (const json& instruction : outer) {
    const std::string* program = sj::text(&instruction, "programId");
    if (program != nullptr && !SolanaSwapOrder::infrastructurePrograms().contains(*program)) {
      intent.router = *program;
      break;
    }
  }
  // These pointers refer to elements of outer and inner, so neither vector may grow or be
  // reordered while the list is in use.
  std::vector<const json*> all;
  for (const json& instruction : outer) all.push_back(&instruction);
  for (const json& instruction : inner) all.push_back(&instruction);

  for (const json* instruction : all) {
    const std::string* program = sj::text(instruction, "programId");
    const std::string* data = sj::text(instruction, "data");
    if (program == nullptr || data == nullptr) continue;
    auto bytes = base58Decode(*data);
    // 24 bytes hold the 8-byte discriminator and the two 8-byte amounts at offsets 8 and 16.
    if (!bytes || bytes->size() < 24) continue;
    const std::string discriminator = hex8(*bytes);
    const std::vector<std::string> accounts = accountsOf(*instruction);
    std::optional<Shape> shape;
    std::string token;
    if (*program == curveProgram) {
      if (auto it = curveShapes().find(discriminator); it != curveShapes().end()) {
        if (accounts.size() < 3) continue;
        shape = it->second;
        token = accounts[2];
      } else {
        // This account layout has the token at 1 and the quote at 2, while the layout above has
        // the token at 2. A quote that is not cash skips the instruction, because its amounts
        // would not be a cash price.
        if (accounts.size() < 3 || !cash(accounts[2], network)) continue;
        intent.quote = accounts[2];
        auto quoted = curveQuoteShapes().find(discriminator);
        if (quoted == curveQuoteShapes().end()) continue;
        shape = quoted->second;
        token = accounts[1];
      }
    } else if (*program == poolProgram) {
      if (accounts.size() < 5 || !cash(accounts[4], network)) continue;
      intent.quote = accounts[4];
      auto it = poolShapes().find(discriminator);
      if (it == poolShapes().end()) continue;
      shape = it->second;
      token = accounts[3];
    } else if (*program == jupiterProgram) {
      const std::size_t n = bytes->size();
      // The slippage sits just before the last byte, low byte first, in hundredths of a percent:
      // bytes 44 and 1 give 44 + 256 = 300, so 0.03. The loop then goes on, because a later curve
      // or pool call can still supply the token and amounts.
      if (n >= 27) intent.slippage = ((*bytes)[n - 3] + 256.0 * (*bytes)[n - 2]) / 10000.0;
      continue;
    } else {
      continue;
    }
    if (token.empty()) continue;
    auto a = u64At(*bytes, 8);
    auto b = u64At(*bytes, 16);
    // The first amount divides in two of the shapes below, so zero is turned away here. The second
    // may be zero and then just leaves the limit price unset.
    if (!a || !b || *a == 0) continue;
    // The limit price is cash per token in raw units, whichever amount comes first: buyTokens with
    // 4000 and 1000, or buyCash with 1000 and 4000, both give 0.25.
    switch (*shape) {
      case Shape::buyTokens:
        intent.side = OrderIntent::Side::buy;
        intent.tokenAmount = *a;
        intent.cashAmount = *b;
        if (*b != 0) intent.limitPrice = *b / *a;
        break;
      case Shape::buyCash:
        intent.side = OrderIntent::Side::buy;
        intent.cashAmount = *a;
        intent.tokenAmount = *b;
        if (*b != 0) intent.limitPrice = *a / *b;
        break;
      case Shape::sell:
        intent.side = OrderIntent::Side::sell;
        intent.tokenAmount = *a;
        intent.cashAmount = *b;
        if (*b != 0) intent.limitPrice = *b / *a;
        break;
    }
    intent.token = token;
    return intent;
  }

  // No instruction said it: fall back to the wallet's token balances.
  std::set<std::string> seen;
  std::set<std::string> created;
  std::map<std::string, double> preBalance;
  if (const json* meta = sj::object(&transaction, "meta")) {
    // Both lists add to the mints seen, so a token first received in this transaction counts. Only
    // opening balances are summed, across all the wallet's accounts for a mint.
    for (std::string_view key : {"preTokenBalances", "postTokenBalances"}) {
      const json* list = sj::array(meta, key);
      if (list == nullptr) continue;
      for (const json& entry : *list) {
        const std::string* owner = sj::text(&entry, "owner");
        const std::string* mint = sj::text(&entry, "mint");
        if (owner == nullptr || *owner != wallet || mint == nullptr || cash(*mint, network)) continue;
        seen.insert(*mint);
        if (key == "preTokenBalances") {
          const std::string* text = sj::text(sj::object(&entry, "uiTokenAmount"), "uiAmountString");
          preBalance[*mint] += text != nullptr ? sj::decimal(*text).value_or(0) : 0;
        }
      }
    }
  }
  for (const json* instruction : all) {
    const std::string* program = sj::text(instruction, "programId");
    if (program == nullptr || *program != associatedTokenProgram) continue;
    const json* info = sj::object(sj::object(instruction, "parsed"), "info");
    const std::string* owner = sj::text(info, "wallet");
    const std::string* mint = sj::text(info, "mint");
    if (owner == nullptr || *owner != wallet || mint == nullptr || cash(*mint, network)) continue;
    seen.insert(*mint);
    created.insert(*mint);
  }
  // With two or more mints the traded one is ambiguous, so token and side stay unset. An opening
  // balance leaves the side open too, since a holder may be buying more or selling.
  if (seen.size() == 1) {
    const std::string& mint = *seen.begin();
    intent.token = mint;
    auto pre = preBalance.find(mint);
    bool heldBefore = !created.contains(mint) && pre != preBalance.end() && pre->second != 0;
    if (!heldBefore) intent.side = OrderIntent::Side::buy;
  }
  return intent;
}

}  // namespace

const std::map<std::string, Shape, std::less<>>& curveShapes() {
  static const std::map<std::string, Shape, std::less<>> table{
      {"66063d1201daebea", Shape::buyTokens}, {"38fc74089edfcd5f", Shape::buyCash}, {"33e685a4017f83ad", Shape::sell}};
  return table;
}

// Must share no key with curveShapes, which is tried first and would read the token from the wrong
// account.
const std::map<std::string, Shape, std::less<>>& curveQuoteShapes() {
  static const std::map<std::string, Shape, std::less<>> table{
      {"b817ee6167c5d33d", Shape::buyTokens}, {"07051dc4f5176550", Shape::buyTokens},
      {"c2ab1c46684d5b2f", Shape::buyCash},   {"e1f7501ed5b38488", Shape::buyCash},
      {"5df6823ce7e940b2", Shape::sell},      {"1c92de7726c469d5", Shape::sell}};
  return table;
}

// Some discriminators also appear in the curve tables, so the program must be matched before the
// lookup.
const std::map<std::string, Shape, std::less<>>& poolShapes() {
  static const std::map<std::string, Shape, std::less<>> table{
      {"66063d1201daebea", Shape::buyTokens}, {"c62e1552b4d9e870", Shape::buyCash}, {"33e685a4017f83ad", Shape::sell},
      {"b817ee6167c5d33d", Shape::buyTokens}, {"c2ab1c46684d5b2f", Shape::buyCash}, {"5df6823ce7e940b2", Shape::sell}};
  return table;
}

const std::map<std::string, std::set<std::int64_t>, std::less<>>& slippageErrors() {
  static const std::map<std::string, std::set<std::int64_t>, std::less<>> table{
      {std::string(curveProgram), {6002, 6003, 6042}},
      {std::string(poolProgram), {6004, 6040}},
      {std::string(jupiterProgram), {6001}}};
  return table;
}

std::pair<std::vector<json>, std::vector<json>> instructions(const json& transaction) {
  std::vector<json> outer;
  std::vector<json> inner;
  const json* list = sj::array(sj::object(sj::object(&transaction, "transaction"), "message"), "instructions");
  // One entry that is not an object empties the whole outer list; dropping just that entry would
  // shift the positions instructionError relies on.
  if (list != nullptr && std::all_of(list->begin(), list->end(), [](const json& e) { return e.is_object(); })) {
    outer.assign(list->begin(), list->end());
  }
  if (const json* groups = sj::array(sj::object(&transaction, "meta"), "innerInstructions")) {
    for (const json& group : *groups) {
      if (const json* items = sj::array(&group, "instructions")) {
        for (const json& item : *items) inner.push_back(item);
      }
    }
  }
  return {std::move(outer), std::move(inner)};
}

OrderIntent read(const json& transaction, const std::string& wallet, const Network& network) {
  return readWith(transaction, wallet, network, &isCash);
}

OrderIntent readRequest(const json& transaction, const std::string& wallet, const Network& network) {
  return readWith(transaction, wallet, network, &isCashRequest);
}

// Codes are looked up per program, as the same number can mean different things: [2, {"Custom":
// 6001}] is true if outer instruction 2 is Jupiter's and false if it is the pool's. A failure of
// another form also gives false, not none.
std::optional<bool> instructionError(const json& transaction) {
  const json* meta = sj::object(&transaction, "meta");
  const json* err = sj::member(meta, "err");
  if (err == nullptr || err->is_null()) return std::nullopt;
  const json* failure = sj::array(err, "InstructionError");
  if (failure == nullptr || failure->size() != 2) return false;
  const json& index = (*failure)[0];
  auto code = sj::integer(&(*failure)[1], "Custom");
  if (!(index.is_number_integer() || index.is_number_unsigned()) || !code) return false;
  auto outer = instructions(transaction).first;
  if (index.is_number_integer() && index.get<std::int64_t>() < 0) return false;
  auto at = index.get<std::uint64_t>();
  if (at >= outer.size()) return false;
  const std::string* program = sj::text(&outer[at], "programId");
  if (program == nullptr) return false;
  auto codes = slippageErrors().find(*program);
  return codes != slippageErrors().end() && codes->second.contains(*code);
}

std::optional<double> u64At(std::span<const std::uint8_t> bytes, long long offset) {
  if (offset < 0 || static_cast<unsigned long long>(offset) + 8 > bytes.size()) return std::nullopt;
  std::uint64_t value = 0;
  // Starts at the highest byte so the lowest ends up last: 16, 39 and six zeros give 39 * 256 + 16
  // = 10000. Values above 2^53 may be rounded when turned into a double.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(offset) + static_cast<std::size_t>(i)];
  return static_cast<double>(value);
}

}  // namespace qx::SolanaIntent
