#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Records/SolanaKey.h"
#include "VaultSolana/FirewallSolanaClient.h"

namespace qx::cli {

/// What `--firewall deploy solana` is asked.
struct DeployOptions {
  std::string rpc;
  std::string ownerKey;                ///< the wallet that pays for the program
  std::optional<std::string> cluster;  ///< "devnet" or "local", when given
};

/// Whether the arguments ask for the deploy step: "--firewall deploy" and what follows.
bool asksDeploy(const std::vector<std::string>& arguments);

struct ParsedDeploy {
  std::optional<DeployOptions> deploy;
  std::string problem;
};
ParsedDeploy parseDeploy(const std::vector<std::string>& arguments);

/// Deploys the vault program of this installation on the node's cluster, paid by the owner's
/// wallet, at a new id that nobody can change afterwards; prints the id, or one sentence of
/// what failed to `err`. The exit status.
int deploySolana(const DeployOptions& options, std::ostream& out, std::ostream& err);

/// What keeps a vault from being made of the program at `program`, as the tool's sentence: not
/// deployed there, or (for a program named on the command line) not running exactly this
/// installation's build, or changeable by someone. None when it may be used.
std::optional<std::string> vaultProgramProblem(const FirewallSolanaClient& client, const SolanaKey& program, bool named,
                                               const std::string& networkName);

}  // namespace qx::cli
