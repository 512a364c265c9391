#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Http.h"
#include "Vault/VaultNetwork.h"
#include "VaultSolana/FirewallSolanaSigner.h"

namespace qx::cli {

/// What the command line asks for.
struct CreateOptions {
  std::string family;  ///< "evm" or "solana"
  std::string rpc;
  std::optional<std::string> chain;  ///< EVM: "sepolia", "base-sepolia" or "local"
  std::optional<std::string> cluster;  ///< Solana, when given: "devnet" or "local"
  std::string ownerKey;
  double price = 0;  ///< dollars a coin
  std::optional<std::string> cosigner;  ///< 66 hexadecimal digits, compressed
  std::optional<std::string> keeper;    ///< EVM: "0x" and 40 hexadecimal digits; Solana: base58
  std::optional<std::string> markets;   ///< with --chain local: the file of the chain's contracts
  std::optional<std::string> program;   ///< Solana: the vault program's id, as its deployment gave it
  double delayHours = 24;
  std::optional<double> keeperGas;  ///< coins; 0.01 ETH or 0.05 SOL when not given
  double deposit = 0;               ///< coins: WETH or SOL
};

/// A problem of a run: its one sentence, which the tool prints and ends with.
struct Stop {
  std::string sentence;
};

/// The owner wallet's Solana key pair from its file. Throws Stop naming the file's problem.
std::unique_ptr<Ed25519Signer> solanaOwner(const std::string& file);
/// The cluster of the node at `rpc`: devnet, or a cluster of a node on this computer that is
/// not the main one; `cluster`, when given ("devnet" or "local"), must be it. Throws Stop.
VaultNetwork solanaCluster(const std::string& rpc, const std::optional<std::string>& cluster,
                           const std::shared_ptr<const HttpClient>& session);

/// The exit statuses: done, a failure on the way, a command line that does not read.
enum Exit { done = 0, failed = 1, usage = 2 };

/// The usage text of --help.
std::string helpText();

/// Reads the arguments after the program's name into what to do; a command line that does
/// not read gives its problem in `problem`.
struct Parsed {
  bool help = false;
  std::optional<CreateOptions> create;
  std::string problem;
};
Parsed parse(const std::vector<std::string>& arguments);

/// Makes the vault the options ask for, printing what it does to `out` and any failure, one
/// sentence, to `err`; the exit status. A node URL that may carry a key (a user and password,
/// a path, a query) is never printed, nor what a node's error quotes of it.
int create(const CreateOptions& options, std::ostream& out, std::ostream& err);

/// Runs `run` with streams whose text reaches `out` and `err` with the node's secrets taken
/// out (as `create` does); its status.
int withNodeRedacted(const std::string& node, std::ostream& out, std::ostream& err,
                     const std::function<int(std::ostream&, std::ostream&)>& run);

/// The EVM side of `create`: the vault contract on a test network or a development node.
int createEVM(const CreateOptions& options, std::ostream& out, std::ostream& err);

/// The Solana side of `create`: the vault program's vault on devnet or a local cluster.
int createSolana(const CreateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qx::cli
