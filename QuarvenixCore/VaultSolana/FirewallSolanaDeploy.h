#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Records/SolanaKey.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolana/FirewallSolanaSigner.h"
#include "VaultSolana/SolanaInstruction.h"

/// The vault program's deployment on a cluster: its code written into a buffer of the
/// upgradeable loader, then made a program at a new id that nobody can change afterwards, and
/// the check of what runs at a given id.
namespace qx::FirewallSolanaDeploy {

/// The upgradeable loader, BPFLoaderUpgradeab1e11111111111111111111111.
const SolanaKey& loader();
/// The program's data account, where the loader keeps its code.
SolanaKey programData(const SolanaKey& program);

/// The committed build of the vault program, from the core's resource "QuarvenixVaultSolana.hex"
/// (its bytes as hexadecimal text); empty when this installation lacks it.
std::vector<std::uint8_t> vaultProgram();

/// The lamports a deployment locks and spends: the program's and its data's rents, and the
/// fees of its transactions (the buffer's rent comes back when the program is made).
std::uint64_t cost(const FirewallSolanaClient& client, std::size_t codeSize);

/// How many bytes of code one transaction writes.
inline constexpr std::size_t chunk = 960;

struct Deployed {
  SolanaKey program;
  std::size_t transactions = 0;
};

/// Deploys `code` at the key of `program`, paid by `payer`, and takes the upgrade authority
/// away in the same transaction, so the program can never change. `buffer` is a fresh key the
/// code is staged in. Throws FirewallFailure: the failure of the step that failed; a buffer
/// left after a failed write is closed again (its rent back to the payer) where it can be.
Deployed deploy(const FirewallSolanaClient& client, const FirewallSolanaSigner& payer, const FirewallSolanaSigner& program,
                const FirewallSolanaSigner& buffer, std::span<const std::uint8_t> code);

/// What stands at a program id, compared with a build.
enum class Standing {
  thisBuild,    ///< a program of the upgradeable loader with exactly this code, that nobody can change
  missing,      ///< no program there
  changeable,   ///< this code, but with an upgrade authority that could replace it
  otherCode,    ///< a program running other code, or one of another loader
};
Standing standing(const FirewallSolanaClient& client, const SolanaKey& program, std::span<const std::uint8_t> code);

/// The program the vault at the client's address is an account of, when it is one a vault may
/// be kept of: the built-in id, or a deployment that runs exactly this installation's build and
/// that nobody can change. None for an account of any other program, or no account.
std::optional<SolanaKey> vaultProgramOf(const FirewallSolanaClient& client);

// The loader's instructions, as its deployment sends them.
SolanaInstruction initializeBuffer(const SolanaKey& buffer, const SolanaKey& authority);
SolanaInstruction write(const SolanaKey& buffer, const SolanaKey& authority, std::uint32_t offset,
                        std::span<const std::uint8_t> bytes);
SolanaInstruction deployWithMaxDataLen(const SolanaKey& payer, const SolanaKey& program, const SolanaKey& buffer,
                                       const SolanaKey& authority, std::uint64_t maxDataLen);
/// Leaves the program with no upgrade authority.
SolanaInstruction finalize(const SolanaKey& program, const SolanaKey& authority);
SolanaInstruction closeBuffer(const SolanaKey& buffer, const SolanaKey& recipient, const SolanaKey& authority);
/// The System Program's account creation for `owner`, paid by `payer`.
SolanaInstruction createAccount(const SolanaKey& payer, const SolanaKey& account, std::uint64_t lamports,
                                std::uint64_t space, const SolanaKey& owner);

}  // namespace qx::FirewallSolanaDeploy
