/*
 * Builds by hand what the pool suites read: EVM logs as structs and as explorer JSON, Solana
 * transactions, and trips over fills. The Solana builders stack up: key makes addresses,
 * tradeEvent packs a curve trade into bytes, base64 turns those into text for a log message,
 * transaction wraps the messages, and account then adds token balances to the result. No state is
 * shared between calls, so equal arguments give equal data. Valid keys, room in the buffer and the
 * order of the fills are up to the caller.
 */
#pragma once

// Builders of chain data and trips for the pool suites.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Foundation/Network.h"
#include "Records/RoundTrip.h"
#include "Records/SolanaKey.h"
#include "Sources/EVMProxy.h"

namespace qx::pooltest {

using nlohmann::json;

/// One 64-digit ABI word of a whole number; a negative one in two's complement.
inline std::string word(std::int64_t value) {
  // Sixteen digits and the closing zero byte. The 48 digits put in front repeat the sign: 255
  // gives 62 zeros and "ff", -1 gives 64 times 'f'.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return std::string(48, value < 0 ? 'f' : '0') + digits;
}

// The words follow one "0x" without separators: two values give 2 + 128 characters, none gives
// just "0x".
inline std::string data(std::initializer_list<std::int64_t> words) {
  std::string out = "0x";
  for (auto w : words) out += word(w);
  return out;
}

/// A 32-byte topic holding an address.
inline std::string addressTopic(const std::string& address) { return "0x" + std::string(24, '0') + address.substr(2); }

// `topic` comes first and `more` follows in its own order. No time is set here, so a test that
// needs one sets it on the result.
inline EVMLog log(std::string topic, std::string data, std::int64_t block, std::int64_t index, std::string tx,
                  std::vector<std::string> more = {}, std::string address = "0xpair") {
  EVMLog out;
  out.address = std::move(address);
  out.topics = {std::move(topic)};
  out.topics.insert(out.topics.end(), more.begin(), more.end());
  out.data = std::move(data);
  out.block = block;
  out.index = index;
  out.txID = std::move(tx);
  return out;
}

/// The JSON form of a log as the explorer writes it.
inline json explorerLog(const EVMLog& log) {
  char hex[32];
  json out{{"address", log.address}, {"topics", log.topics}, {"data", log.data}};
  // Asks whether a block is present, not whether it is above zero: block 0 is written as "0x0",
  // while a missing one leaves its key out. The index and the time below work the same way.
  if (log.block) {
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*log.block));
    out["blockNumber"] = hex;
  }
  if (log.index) {
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*log.index));
    out["logIndex"] = hex;
  }
  if (log.txID) out["transactionHash"] = *log.txID;
  if (log.time) {
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*log.time));
    out["timeStamp"] = hex;
  }
  return out;
}

/// A base58 key of 32 bytes made from a seed.
inline std::string key(std::uint8_t seed) {
  // The bytes wrap at 256. Since 31 is odd, two different seeds never share a first byte, so their
  // keys differ; key(1) starts with 32, 39, 46.
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
  return SolanaKey::base58Encode(bytes);
}

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
  // Four characters for each three bytes begun, plus the zero byte EVP_EncodeBlock writes at the
  // end but leaves out of its count. 129 bytes need 172 + 1, and the resize drops the last one.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Lowest byte first: 1000 is stored as e8 03 and six zeros. Nothing checks the bounds, so `at` + 8
// must not pass the end.
inline void putU64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A pump.fun trade event of `size` bytes (113 is the shortest that is read).
inline std::vector<std::uint8_t> tradeEvent(const std::string& mint, bool buy, std::uint64_t lamports,
                                            std::uint64_t tokenUnits, const std::string& user,
                                            std::uint64_t virtualSol, std::uint64_t virtualTokens,
                                            std::size_t size = 129) {
  // The last field ends at 105 + 8 = 113, so the buffer has at least that length while it is
  // filled, even when a shorter event is asked for.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, 113), 0);
  const std::uint8_t tag[8] = {0xbd, 0xdb, 0x7f, 0xd3, 0x4e, 0xe6, 0x61, 0xee};
  std::copy(tag, tag + 8, bytes.begin());
  const auto mintKey = SolanaKey::fromText(mint);
  std::copy(mintKey->bytes.begin(), mintKey->bytes.end(), bytes.begin() + 8);
  putU64(bytes, 40, lamports);
  putU64(bytes, 48, tokenUnits);
  bytes[56] = buy ? 1 : 0;
  const auto userKey = SolanaKey::fromText(user);
  std::copy(userKey->bytes.begin(), userKey->bytes.end(), bytes.begin() + 57);
  // A fixed time, whatever block time the surrounding transaction is given.
  putU64(bytes, 89, 1'700'000'000);
  putU64(bytes, 97, virtualSol);
  putU64(bytes, 105, virtualTokens);
  // Cuts an event shorter than 113 bytes only now, after the writes; a longer one keeps zeros
  // after its fields.
  bytes.resize(size);
  return bytes;
}

/// A parsed transaction with a signer, log messages and token balances.
inline json transaction(const std::string& signer, std::vector<std::string> logMessages, double blockTime = 1'700'000'000,
                        std::int64_t slot = 250'000'000) {
  // The signer takes index 0, so the accounts added later count from 1.
  json keys = json::array({{{"pubkey", signer}, {"signer", true}, {"writable", true}}});
  return json{{"slot", slot},
              {"blockTime", blockTime},
              {"meta", {{"err", nullptr}, {"fee", 5000}, {"logMessages", logMessages},
                        {"preTokenBalances", json::array()}, {"postTokenBalances", json::array()}}},
              {"transaction", {{"signatures", json::array({"sig"})}, {"message", {{"accountKeys", keys},
                                                                                 {"instructions", json::array()}}}}}};
}

/// Appends an account key and its balances (none when absent) to a parsed transaction.
inline void account(json& tx, const std::string& address, const std::string& owner, const std::string& mint,
                    std::optional<double> before, std::optional<double> after) {
  auto& keys = tx["transaction"]["message"]["accountKeys"];
  // Taken before the key is appended, so it is the place the new key will get and the one both
  // balance entries point to.
  const auto index = static_cast<std::int64_t>(keys.size());
  keys.push_back({{"pubkey", address}, {"signer", false}, {"writable", true}});
  const auto entry = [&](double amount) {
    return json{{"accountIndex", index}, {"mint", mint}, {"owner", owner},
                {"uiTokenAmount", {{"uiAmountString", std::to_string(amount)}, {"uiAmount", amount}, {"decimals", 6}}}};
  };
  // A balance of 0 still gets an entry; only an absent one is left out.
  if (before) tx["meta"]["preTokenBalances"].push_back(entry(*before));
  if (after) tx["meta"]["postTokenBalances"].push_back(entry(*after));
}

inline Fill fill(Fill::Side side, double qty, double usd, Date time, std::string txID,
                 std::optional<std::int64_t> block = std::nullopt, std::optional<Venue> venue = std::nullopt) {
  Fill out;
  out.side = side;
  out.qty = qty;
  out.usd = usd;
  out.time = time;
  out.txID = std::move(txID);
  out.block = block;
  out.venue = venue;
  return out;
}

/// A closed, scored trip over its fills: the open and close times and the cost and
/// proceeds come from the buys and sells.
inline RoundTrip trip(Network network, std::string address, std::vector<Fill> fills) {
  RoundTrip out;
  out.asset = AssetID{network, std::move(address)};
  out.fills = std::move(fills);
  // Needs at least one fill, and the fills in time order, because the first and the last give the
  // times. They are read from `out`, as the argument has been moved from.
  out.openedAt = out.fills.front().time;
  out.closedAt = out.fills.back().time;
  double bought = 0;
  for (const auto& f : out.fills) {
    if (f.side == Fill::Side::buy) {
      out.costOfSold += f.usd;
      bought += f.qty;
    }
    if (f.side == Fill::Side::sell) out.proceeds += f.usd;
  }
  // The sum of all buys, whatever was sold in between: buys of 100 and 50 give 150.
  out.peak = bought;
  return out;
}

}  // namespace qx::pooltest
