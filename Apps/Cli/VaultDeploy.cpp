/*
 * Parses the deploy command and carries it out, and judges whether a program already on the chain
 * may hold vaults. main asks asksDeploy first, hands the same arguments to parseDeploy and passes
 * the resulting options to deploySolana. Problems in the arguments come back as text, while
 * failures during the deployment travel as exceptions that deploySolana turns into a message on
 * err and an exit status. vaultProgramProblem stands apart from that path and shares with it only
 * the installed build.
 */
#include "VaultDeploy.h"

#include <openssl/rand.h>

#include <array>
#include <map>
#include <ostream>

#include <fmt/format.h>

#include "Vault/FirewallRPC.h"
#include "Vault/FirewallSolanaKeys.h"
#include "VaultCli.h"
#include "VaultSolana/FirewallSolanaDeploy.h"

namespace qx::cli {
namespace {

constexpr double kLamportsPerSol = 1e9;

// For display only, rounded to four decimals: 1,234,567,890 lamports give "1.2346 SOL" and 40,000
// give "0.0000 SOL". Balances are compared in whole lamports.
std::string sol(std::uint64_t lamports) { return fmt::format("{:.4f} SOL", static_cast<double>(lamports) / kLamportsPerSol); }

/// A key of its own for the program or its buffer, used once.
std::unique_ptr<Ed25519Signer> freshKey() {
  std::array<std::uint8_t, 32> seed{};
  // RAND_bytes returns 1 on success; going on after another result could derive the key from the
  // zeroed seed.
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) throw Stop{"no random key can be made here"};
  return std::make_unique<Ed25519Signer>(std::span<const std::uint8_t, 32>(seed));
}

}  // namespace

// The length is tested first, so neither index runs past a short command line. A bare "--firewall
// deploy" also answers true, which leaves parseDeploy to say what is missing.
bool asksDeploy(const std::vector<std::string>& arguments) {
  return arguments.size() >= 2 && arguments[0] == "--firewall" && arguments[1] == "deploy";
}

ParsedDeploy parseDeploy(const std::vector<std::string>& arguments) {
  ParsedDeploy out;
  if (arguments.size() < 3 || arguments[2] != "solana") {
    out.problem = "the command is --firewall deploy solana followed by its options: only the Solana vault is a program "
                  "to deploy";
    return out;
  }
  std::map<std::string, std::string> given;
  // Options are read as name and value pairs from index 3, and a value is taken even when it looks
  // like an option: in "--rpc --cluster devnet" the next name read is "devnet", reported as
  // unknown.
  for (std::size_t i = 3; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (name != "--rpc" && name != "--owner-key" && name != "--cluster") {
      out.problem = "unknown option " + name + " for deploy solana";
      return out;
    }
    // With "--firewall deploy solana --rpc" there are 4 arguments and i is 3, so 4 >= 4 stops here
    // before a value is read out of range.
    if (i + 1 >= arguments.size()) {
      out.problem = name + " needs a value";
      return out;
    }
    if (arguments[i + 1].starts_with("<") || arguments[i + 1].ends_with(">")) {
      out.problem = "fill in the parts in angle brackets, such as <your key file>: they are yours to give";
      return out;
    }
    // emplace keeps the first value and reports false for a repeated name, so neither value
    // silently wins.
    if (!given.emplace(name, arguments[i + 1]).second) {
      out.problem = name + " is given twice";
      return out;
    }
  }
  // Past this loop the at() calls for both names are sure to find them.
  for (const char* required : {"--rpc", "--owner-key"}) {
    if (!given.contains(required)) {
      out.problem = std::string(required) + " is missing";
      return out;
    }
  }
  DeployOptions options{given.at("--rpc"), given.at("--owner-key"), std::nullopt};
  if (given.contains("--cluster")) {
    options.cluster = given.at("--cluster");
    if (*options.cluster != "devnet" && *options.cluster != "local") {
      out.problem = "--cluster takes devnet or local, not " + *options.cluster;
      return out;
    }
  }
  out.deploy = std::move(options);
  return out;
}

std::optional<std::string> vaultProgramProblem(const FirewallSolanaClient& client, const SolanaKey& program, bool named,
                                               const std::string& networkName) {
  const std::string id = program.description();
  const std::string deployIt = "deploy it with quarvenix-cli --firewall deploy solana and name the id it prints with --program";
  // This path returns before the installed build is loaded, so a missing build does not matter to
  // it.
  if (!named) {
    if (FirewallSolanaClient::deployed(client.rpc, program)) return std::nullopt;
    return fmt::format("the vault program {} is not deployed on {}, so no vault can be made there: {}", id, networkName,
                       deployIt);
  }
  const std::vector<std::uint8_t> code = FirewallSolanaDeploy::vaultProgram();
  if (code.empty()) return std::string("the vault program's build is missing from this installation");
  switch (FirewallSolanaDeploy::standing(client, program, code)) {
    case FirewallSolanaDeploy::Standing::thisBuild: return std::nullopt;
    case FirewallSolanaDeploy::Standing::missing:
      return fmt::format("no program is deployed at {} on {}: {}", id, networkName, deployIt);
    case FirewallSolanaDeploy::Standing::changeable:
      return fmt::format("the program at {} on {} is this vault program, but someone can still replace its code, which "
                         "could take every vault's money: {} instead",
                         id, networkName, deployIt);
    // Leaves the switch for the refusal below, so this case too ends in an answer.
    case FirewallSolanaDeploy::Standing::otherCode: break;
  }
  return fmt::format("the program at {} on {} is not this installation's vault program: a vault of it would hold your "
                     "money under code nobody checked. Check --program, or {}",
                     id, networkName, deployIt);
}

int deploySolana(const DeployOptions& options, std::ostream& out, std::ostream& err) {
  try {
    // The key file is read before the node is asked anything, so a problem with the file is
    // reported first.
    const std::unique_ptr<Ed25519Signer> payer = solanaOwner(options.ownerKey);
    const auto session = FirewallRPC::defaultSession();
    const VaultNetwork network = solanaCluster(options.rpc, options.cluster, session);
    const std::vector<std::uint8_t> code = FirewallSolanaDeploy::vaultProgram();
    if (code.empty()) throw Stop{"the vault program's build is missing from this installation"};

    // The client is constructed from a vault and none exists yet, so this one carries just the
    // network and the text of a default key as its address.
    FirewallVault probe;
    probe.network = network;
    probe.address = SolanaKey{}.description();
    const FirewallSolanaClient client(probe, session);
    // The buffer's rent is held while the code is written and comes back when the program is made.
    const std::uint64_t cost = FirewallSolanaDeploy::cost(client, code.size());
    const std::uint64_t buffer = client.rentMinimum(37 + code.size());
    // The wallet must cover the peak, not just the final cost. With a cost of 1.5 SOL, a buffer of
    // 1.4 and a minimum of 0.001, need is 2.901 SOL, so a wallet holding 2.9 is refused before any
    // key is made.
    const std::uint64_t need = cost + buffer + client.rentMinimum(0);
    const std::uint64_t held = client.balance(payer->key());
    if (held < need)
      throw Stop{fmt::format("the wallet {} holds {}; deploying the vault program needs about {}, of which {} stays "
                             "locked as the program's rent. Send SOL to the wallet and run the command again",
                             payer->key().description(), sol(held), sol(need), sol(cost))};

    // The program and its buffer are separate accounts, so each gets its own key.
    const auto program = freshKey(), staging = freshKey();
    const auto deployed = FirewallSolanaDeploy::deploy(client, *payer, *program, *staging, code);
    const std::string id = deployed.program.description();
    out << fmt::format("Deployed the vault program {} on {}.\n", id, network.name());
    out << fmt::format("  code       {} bytes, written in {} transactions\n", code.size(), deployed.transactions);
    out << fmt::format("  paid by    {} (about {}, most of it the program's rent)\n", payer->key().description(), sol(cost));
    out << "  nobody can change it: it has no upgrade authority\n";
    out << fmt::format("\nMake vaults of it with quarvenix-cli --firewall create solana ... --program {}.\n", id);
    return done;
  } catch (const Stop& stop) {
    // Stop does not derive from std::exception, so it needs its own handler. Its sentences carry
    // no final full stop; this line adds it.
    err << "quarvenix-cli: " << stop.sentence << ".\n";
  } catch (const FirewallFailure& failure) {
    err << "quarvenix-cli: the vault program was not deployed: " << failure.what() << "\n";
  } catch (const std::exception& error) {
    err << "quarvenix-cli: " << error.what() << "\n";
  }
  // Reached from each handler above; the usage status comes from main when the arguments do not
  // parse.
  return failed;
}

}  // namespace qx::cli
