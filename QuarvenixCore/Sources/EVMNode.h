#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Http.h"
#include "Foundation/Network.h"

namespace qx {

/// The built-in key-less JSON-RPC node of each EVM network, by network id. A setting, so a
/// trader's configuration or a test can point a network elsewhere.
struct EVMPublicNodes {
  std::map<std::string, std::string, std::less<>> byNetwork = {
      {"ethereum", "https://ethereum-rpc.publicnode.com"},
      {"base", "https://base-rpc.publicnode.com"},
      {"arbitrum", "https://arbitrum-one-rpc.publicnode.com"},
      {"optimism", "https://optimism-rpc.publicnode.com"},
      {"polygon", "https://polygon-bor-rpc.publicnode.com"},
      {"bsc", "https://bsc-rpc.publicnode.com"},
      {"avalanche", "https://avalanche-c-chain-rpc.publicnode.com"},
  };
  bool operator==(const EVMPublicNodes&) const = default;
};

/// A direct client of one EVM JSON-RPC node for one-shot calls and simulations. Every
/// operation is one POST with the caller's time-out: no pacing, no retries, no cache, and
/// every failure reaches the caller at once. A plain value; copies share the HTTP client.
class EVMNode {
 public:
  /// The error of a node call that got a reply: one message, from us or from the node.
  /// Never holds the node's URL.
  struct Failure : std::exception {
    std::string message;
    /// The "data" text of a JSON-RPC error object, when it has one (a revert's encoded reason).
    std::optional<std::string> errorData;
    explicit Failure(std::string text, std::optional<std::string> data = std::nullopt)
        : message(std::move(text)), errorData(std::move(data)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const Failure& other) const { return message == other.message; }
  };

  /// One call to simulate. An absent or empty value sends none.
  struct Call {
    std::string to;
    std::optional<std::string> value;  ///< native amount as a "0x" hex quantity
    std::string data;
    bool operator==(const Call&) const = default;
  };

  /// One log of a simulated call; address and topics lower-cased.
  struct Log {
    std::string address;
    std::vector<std::string> topics;
    std::string data = "0x";
    bool operator==(const Log&) const = default;
  };

  /// What one simulated call did.
  struct Outcome {
    bool ok = false;
    std::vector<Log> logs;
    bool operator==(const Outcome&) const = default;
  };

  /// The pseudo-address under which a tracing node reports native-coin moves as logs.
  static constexpr std::string_view coinMoves = "0xeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";

  EVMNode(std::string url, std::shared_ptr<const HttpClient> session);

  /// The node address. It may hold a key: never put it in a message or a log line.
  const std::string& url() const { return url_; }
  const std::shared_ptr<const HttpClient>& session() const { return session_; }

  /// The built-in public node of an EVM network; none for other networks or when the
  /// configured address is not an http(s) URL.
  static std::optional<EVMNode> publicNode(const Network& network, std::shared_ptr<const HttpClient> session,
                                           const EVMPublicNodes& nodes = {});

  /// One JSON-RPC request; the reply's "result", whatever its type (null included).
  /// Throws `Failure` for unreadable replies, node errors and a missing result, and
  /// `TransportError` unchanged when no reply came.
  nlohmann::json call(std::string_view method, const nlohmann::json& params, double timeout,
                      std::stop_token stop = {}) const;

  /// `eth_call` at "latest"; the return data as "0x" text.
  std::string ethCall(const std::string& to, const std::string& data, double timeout, std::stop_token stop = {}) const;
  /// The same call with the code at `to` replaced for this call only.
  std::string ethCall(const std::string& to, const std::string& data, const std::string& code, double timeout,
                      std::stop_token stop = {}) const;

  /// Simulates the calls in order, in one block on top of the latest, as sent by `from`;
  /// one outcome per call the node reports.
  std::vector<Outcome> simulate(const std::string& from, const std::vector<Call>& calls, double timeout,
                                std::stop_token stop = {}) const;

  /// The request routine shared with the one-shot Solana reads: the reply's "result", or
  /// none when the reply has neither "result" nor an "error" object.
  static std::optional<nlohmann::json> rpc(const HttpClient& session, const std::string& url, std::string_view method,
                                           const nlohmann::json& params, double timeout, std::stop_token stop = {});

 private:
  std::string url_;
  std::shared_ptr<const HttpClient> session_;
};

}  // namespace qx
