#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Http.h"
#include "Records/SolanaKey.h"

namespace qx::test {

/// A local Solana runtime (litesvm of the pinned npm packages in tools/chain) behind the JSON-RPC
/// endpoint of tools/chain/solana-node.mjs, started on a free port of 127.0.0.1 with the given
/// programs loaded at their ids, and stopped (its whole process group) when this is dropped.
class SolanaNode {
 public:
  struct Program {
    SolanaKey id;
    std::filesystem::path file;
  };

  /// Throws std::runtime_error naming what is missing when the node cannot be started.
  explicit SolanaNode(const std::vector<Program>& programs);
  ~SolanaNode();
  SolanaNode(const SolanaNode&) = delete;
  SolanaNode& operator=(const SolanaNode&) = delete;

  const std::string& url() const { return url_; }
  const std::shared_ptr<const HttpClient>& session() const { return session_; }

  nlohmann::json rpc(std::string_view method, const nlohmann::json& params = nlohmann::json::array()) const;
  void airdrop(const SolanaKey& to, std::uint64_t lamports) const;
  void setAccount(const SolanaKey& key, std::uint64_t lamports, const std::vector<std::uint8_t>& data,
                  const SolanaKey& owner) const;
  /// Moves the runtime's clock on; its new time.
  std::int64_t advance(std::int64_t seconds) const;
  /// The runtime's clock, from the Clock sysvar.
  std::int64_t now() const;
  /// Moves the clock to a minute after the next UTC midnight, so that a test's day does not end.
  void startNextDay() const;
  std::uint64_t rent(std::uint64_t size) const;
  std::uint64_t lamports(const SolanaKey& key) const;
  /// The compute units the program used in the landed transaction with that signature.
  std::uint64_t unitsOf(const std::string& signature, const SolanaKey& program) const;
  /// The signatures of every landed transaction, oldest first.
  std::vector<std::string> landed() const;

  static std::filesystem::path sourceRoot();

 private:
  std::string url_;
  std::shared_ptr<const HttpClient> session_;
  std::filesystem::path folder_;
  std::jthread process_;
};

}  // namespace qx::test
