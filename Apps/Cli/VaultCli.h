#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qx::cli {

/// What the command line asks for.
struct CreateOptions {
  std::string family;  ///< "evm" or "solana"
  std::string rpc;
  std::optional<std::string> chain;  ///< "sepolia", "base-sepolia" or "local"
  std::string ownerKey;
  double price = 0;  ///< dollars a coin
  std::optional<std::string> cosigner;  ///< 66 hexadecimal digits, compressed
  std::optional<std::string> keeper;    ///< "0x" and 40 hexadecimal digits
  std::optional<std::string> markets;   ///< with --chain local: the file of the chain's contracts
  double delayHours = 24;
  double keeperGas = 0.01;  ///< ETH
  double deposit = 0;       ///< ETH
};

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
/// sentence, to `err`; the exit status.
int create(const CreateOptions& options, std::ostream& out, std::ostream& err);

/// The Solana side: the vault program is not on any cluster yet, so no Solana vault can be
/// made; says so and fails.
int createSolana(const CreateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qx::cli
