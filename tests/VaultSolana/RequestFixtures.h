#pragma once

// Wallet transaction requests as a browser extension sends them, and the nodes that answer
// the reader's calls about them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Foundation/Base64.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Solana/SolanaMessage.h"
#include "Solana/SolanaWire.h"
#include "support/FixtureServer.h"

namespace qx::test {

using Bytes = std::vector<std::uint8_t>;

// ---- Solana --------------------------------------------------------------------------------

inline constexpr const char* kComputeBudget = "ComputeBudget111111111111111111111111111111";
inline constexpr const char* kCurve = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
inline constexpr const char* kJupiter = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";
inline constexpr const char* kWrappedSOL = "So11111111111111111111111111111111111111112";
inline constexpr const char* kUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

/// The n-th made-up 32-byte key (n from 1).
inline std::string key(int n) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(n * 31 + static_cast<int>(i) * 7 + 1);
  return base58Encode(bytes);
}

inline void appendLE(Bytes& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes unitPrice(std::uint64_t microLamports) {
  Bytes data{3};
  appendLE(data, microLamports, 8);
  return data;
}

inline Bytes unitLimit(std::uint32_t units) {
  Bytes data{2};
  appendLE(data, units, 4);
  return data;
}

/// An instruction with an Anchor discriminator (16 hex digits) and two u64 amounts.
inline Bytes anchorCall(const std::string& discriminator, std::uint64_t first, std::uint64_t second) {
  Bytes data = *bytesFromHex(discriminator);
  appendLE(data, first, 8);
  appendLE(data, second, 8);
  return data;
}

/// A Jupiter route whose slippage (basis points) sits in its last three bytes.
inline Bytes jupiterRoute(std::uint16_t bps) {
  Bytes data(24, 0x11);
  appendLE(data, bps, 2);
  data.push_back(0);
  return data;
}

/// A legacy message: signer keys first, then writable accounts, then the read-only ones
/// (programs and mints). Instructions name keys by text.
struct MessageBuilder {
  std::vector<std::string> signers;
  std::vector<std::string> writable;
  std::vector<std::string> readonly;
  std::vector<std::pair<std::string, std::pair<std::vector<std::string>, Bytes>>> calls;
  std::optional<int> version;
  std::vector<SolanaMessage::Lookup> lookups;
  std::uint32_t configMask = 0;
  Bytes configValues;

  MessageBuilder& call(const std::string& program, std::vector<std::string> accounts, Bytes data) {
    calls.push_back({program, {std::move(accounts), std::move(data)}});
    return *this;
  }

  /// The keys in order; accounts only reachable through lookups are given as "#<index>".
  SolanaMessage message() const {
    SolanaMessage m;
    m.version = version;
    m.keys = signers;
    m.keys.insert(m.keys.end(), writable.begin(), writable.end());
    m.keys.insert(m.keys.end(), readonly.begin(), readonly.end());
    m.header = {static_cast<int>(signers.size()), 0, static_cast<int>(readonly.size())};
    m.blockhash = key(99);
    m.lookups = lookups;
    m.configMask = configMask;
    m.configValues = configValues;
    auto indexOf = [&](const std::string& name) {
      if (name.starts_with("#")) return std::stoi(name.substr(1));
      for (std::size_t i = 0; i < m.keys.size(); ++i) {
        if (m.keys[i] == name) return static_cast<int>(i);
      }
      throw std::logic_error("no key " + name);
    };
    for (const auto& [program, body] : calls) {
      SolanaMessage::Instruction instruction;
      instruction.program = indexOf(program);
      for (const auto& account : body.first) instruction.accounts.push_back(indexOf(account));
      instruction.data = body.second;
      m.instructions.push_back(std::move(instruction));
    }
    return m;
  }

  Bytes wire() const {
    const auto m = message();
    std::vector<Bytes> signatures(signers.size(), Bytes(64, 0));
    return SolanaWire::transaction(signatures, m.encode());
  }
  std::string base64() const { return base64Encode(wire()); }
};

/// A wallet's own account state ("jsonParsed").
inline nlohmann::json walletState(double lamports) {
  return {{"lamports", lamports}, {"owner", "11111111111111111111111111111111"}, {"data", {"", "base64"}}};
}

/// A token account of `owner` holding `amount` whole tokens of `mint`.
inline nlohmann::json tokenState(const std::string& owner, const std::string& mint, const std::string& amount) {
  return {{"lamports", 2039280},
          {"owner", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"},
          {"data",
           {{"program", "spl-token"},
            {"parsed",
             {{"type", "account"},
              {"info", {{"owner", owner}, {"mint", mint}, {"tokenAmount", {{"uiAmountString", amount}, {"decimals", 6}}}}}}}}}};
}

// ---- EVM -----------------------------------------------------------------------------------

inline std::string selector(std::string_view signature) { return Keccak::hexOfText(signature).substr(0, 10); }

inline std::string addressWord(const std::string& address) { return std::string(24, '0') + address.substr(2); }

/// swapExactETHForTokens(amountOutMin, path, to, deadline): pays the call's value.
inline std::string ethForTokens(double outMinimum, const std::vector<std::string>& path) {
  std::string data = selector("swapExactETHForTokens(uint256,address[],address,uint256)") + hexWord(outMinimum) +
                     hexWord(std::uint64_t{128}) + addressWord("0x00000000000000000000000000000000000000aa") +
                     hexWord(std::uint64_t{1}) + hexWord(static_cast<std::uint64_t>(path.size()));
  for (const auto& address : path) data += addressWord(address);
  return data;
}

/// swapExactTokensForTokens(amountIn, amountOutMin, path, to, deadline).
inline std::string tokensForTokens(double amountIn, double outMinimum, const std::vector<std::string>& path) {
  std::string data = selector("swapExactTokensForTokens(uint256,uint256,address[],address,uint256)") +
                     hexWord(amountIn) + hexWord(outMinimum) + hexWord(std::uint64_t{160}) +
                     addressWord("0x00000000000000000000000000000000000000aa") + hexWord(std::uint64_t{1}) +
                     hexWord(static_cast<std::uint64_t>(path.size()));
  for (const auto& address : path) data += addressWord(address);
  return data;
}

/// An ERC-20 Transfer log as a tracing node reports it.
inline nlohmann::json transferLog(const std::string& token, const std::string& from, const std::string& to,
                                  double amount) {
  return {{"address", token},
          {"topics",
           {"0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef", "0x" + addressWord(from),
            "0x" + addressWord(to)}},
          {"data", "0x" + hexWord(amount)}};
}

/// An EVM JSON-RPC node on the fixture server: each method answered by a function of its
/// params (a JSON-RPC error when unset), every call recorded.
class FakeEVMNode {
 public:
  using Answer = std::function<FixtureReply(const nlohmann::json& params)>;

  FakeEVMNode() {
    server_.handle("/rpc", [this](const FixtureRequest& request) {
      const auto body = nlohmann::json::parse(request.body, nullptr, false);
      const std::string method = body.value("method", "");
      const nlohmann::json params = body.value("params", nlohmann::json::array());
      Answer answer;
      {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(method, params);
        if (auto found = answers_.find(method); found != answers_.end()) answer = found->second;
      }
      if (!answer) return FixtureReply::json(error("method not found"));
      return answer(params);
    });
  }

  std::string url() const { return server_.baseURL() + "/rpc"; }

  void on(const std::string& method, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[method] = std::move(answer);
  }
  void result(const std::string& method, nlohmann::json value) {
    on(method, [value](const nlohmann::json&) { return FixtureReply::json(FakeEVMNode::body(value)); });
  }

  std::vector<nlohmann::json> calls(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& [name, params] : calls_) {
      if (name == method) out.push_back(params);
    }
    return out;
  }

  static std::string body(const nlohmann::json& result) {
    return nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump();
  }
  static std::string error(const std::string& message) {
    return nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", -32000}, {"message", message}}}}.dump();
  }

  /// One simulated block: per call its status and logs.
  static nlohmann::json block(const std::vector<std::pair<bool, nlohmann::json>>& calls) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [ok, logs] : calls) list.push_back({{"status", ok ? "0x1" : "0x0"}, {"logs", logs}});
    return nlohmann::json::array({{{"calls", list}}});
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::pair<std::string, nlohmann::json>> calls_;
  FixtureServer server_;  // last: it stops before the tables its handler reads go away
};

}  // namespace qx::test
