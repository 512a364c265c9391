#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FirewallKeys.h"
#include "Foundation/UInt128.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallVault.h"
#include "VaultEVM/FirewallEVMClient.h"

namespace qx::test {

using Bytes = std::vector<std::uint8_t>;
using Address = std::array<std::uint8_t, 20>;

/// A local EVM development chain (the Hardhat network of the pinned npm packages in
/// tools/chain): started on a free port of 127.0.0.1 with a fixed mnemonic and chain id 31337,
/// offline, and stopped (its whole process group) when this is dropped.
class LocalChain {
 public:
  /// The chain id of tools/chain/hardhat.config.js, which also fixes the mnemonic.
  static constexpr std::uint64_t chainId = 31337;

  /// A chain of `id`: another than the usual one stands in for a test network, such as Base
  /// Sepolia's 84532. Throws std::runtime_error naming what is missing when the chain cannot
  /// be started.
  explicit LocalChain(std::uint64_t id = chainId);
  ~LocalChain();
  LocalChain(const LocalChain&) = delete;
  LocalChain& operator=(const LocalChain&) = delete;

  const std::string& url() const { return url_; }
  std::uint64_t id() const { return id_; }
  const std::shared_ptr<const HttpClient>& session() const { return session_; }
  VaultNetwork network() const;
  /// The chain's funded accounts, in the mnemonic's order.
  const std::vector<FirewallKeys::EVMKeeper>& accounts() const { return accounts_; }
  /// Their private keys as "0x" and 64 hexadecimal digits, for programs given a key file.
  const std::vector<std::string>& privateKeys() const { return privateKeys_; }

  nlohmann::json rpc(std::string_view method, const nlohmann::json& params = nlohmann::json::array()) const;
  /// The latest block's time.
  std::uint64_t now() const;
  /// Moves the clock on and mines a block at the new time.
  void advance(std::uint64_t seconds) const;
  /// Moves the clock to a minute after the next UTC midnight, so that a test's day does not end.
  void startNextDay() const;

  /// A client of nothing in particular on this chain, for deploying and calling the markets.
  FirewallEVMClient client(const FirewallVault::EVMChain& chain = {}) const;
  /// Deploys creation code with its arguments; the contract's address.
  Address deploy(const FirewallEVMSigner& from, const Bytes& creation) const;
  /// Sends a call and waits for it; the transaction hash.
  std::string send(const FirewallEVMSigner& from, const Address& to, const Bytes& data, std::uint64_t value = 0) const;
  Bytes call(const Address& to, const Bytes& data) const;
  /// Signs and sends without waiting for a block, for transactions a test mines together:
  /// between `holdBlocks()` and `mineHeld()` the chain makes no block of its own. A higher
  /// tip goes first in the block.
  std::string sendUnmined(const FirewallEVMSigner& from, const Address& to, const Bytes& data,
                          std::uint64_t tip = 1'000'000'000) const;
  void holdBlocks() const;
  void mineHeld() const;
  /// Whether a landed transaction succeeded.
  bool succeeded(const std::string& hash) const;
  /// The gas a landed transaction used.
  std::uint64_t gasUsed(const std::string& hash) const;
  Bytes code(const Address& at) const;

  /// The creation code of a packaged artifact of tools/chain/node_modules.
  static Bytes artifact(const std::string& relativePath);
  static std::filesystem::path tools();

 private:
  std::uint64_t id_;
  std::string url_;
  std::shared_ptr<const HttpClient> session_;
  std::vector<FirewallKeys::EVMKeeper> accounts_;
  std::vector<std::string> privateKeys_;
  std::filesystem::path folder_;
  std::jthread process_;
};

// Calldata helpers over the system's own ABI encoders.
Bytes calldata(std::string_view signature, std::initializer_list<Bytes> words = {});
Bytes word(UInt128 value);
Bytes word(const Address& address);
/// A negative number as a two's-complement word.
Bytes negativeWord(std::uint64_t magnitude);
Bytes joined(std::initializer_list<Bytes> parts);
Address addressOf(std::span<const std::uint8_t> reply);
UInt128 number(std::span<const std::uint8_t> reply);
std::string hex0x(std::span<const std::uint8_t> bytes);

}  // namespace qx::test
