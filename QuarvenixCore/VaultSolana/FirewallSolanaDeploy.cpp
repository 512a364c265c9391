/*
 * Builds the upgradeable loader's instructions and sends them in a fixed order: a buffer is
 * created, filled with code chunk by chunk, then made into a program whose upgrade authority is
 * dropped in the same transaction. deploy runs that path and tries to close the buffer if a step
 * after its creation fails. standing goes the other way, from a program id through its data
 * account to the bytes held there, and vaultProgramOf relies on it to judge the owner of the
 * vault's account. The payer is also the authority of buffer and program until finalize, so its
 * signature covers those roles too.
 */
#include "VaultSolana/FirewallSolanaDeploy.h"

#include <algorithm>
#include <map>

#include "Foundation/Base64.h"
#include "Foundation/Bundle.h"
#include "Foundation/Hex.h"
#include "Vault/FirewallRoute.h"
#include "Vault/FirewallSolanaKeys.h"
#include "VaultSolana/SolanaMessageV0.h"

namespace qx::FirewallSolanaDeploy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Meta = SolanaInstruction::Meta;

// The loader's account layouts: a buffer's authority before its code, a program's data
// account's slot and authority before its code; the code starts at the same place whether an
// authority is set or not.
constexpr std::uint64_t kBufferHeader = 37;
// The four-byte state number and the 32-byte address of the data account.
constexpr std::uint64_t kProgramSize = 36;
// Four bytes of state, eight of slot, one that tells whether an authority is set and 32 for the
// authority: 4 + 8 + 1 + 32 = 45. A buffer has no slot, hence its 37.
constexpr std::uint64_t kDataHeader = 45;
constexpr std::uint32_t kProgramState = 2;
constexpr std::uint32_t kDataState = 3;
constexpr std::uint64_t kSignatureFee = 5'000;
// How long the writes of a deployment are waited for once all are sent.
constexpr int kStatusPolls = 240;
constexpr std::size_t kStatusesPerCall = 200;

// Appends the low bytes of the value, lowest first: 960 at width 4 becomes C0 03 00 00. Bytes
// beyond the width are dropped.
void putLittle(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// Reads from the highest byte down, so 02 00 00 00 gives 2. It does not check bounds: the caller
// must know that four bytes exist at the offset.
std::uint32_t u32At(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint32_t out = 0;
  for (int i = 3; i >= 0; --i) out = (out << 8) | data[at + static_cast<std::size_t>(i)];
  return out;
}

const SolanaKey& rentSysvar() {
  static const SolanaKey key = SolanaKey::fromText("SysvarRent111111111111111111111111111111111").value();
  return key;
}

// The loader reads the instruction number from the first four bytes; callers append the arguments
// after it.
Bytes loaderData(std::uint32_t instruction) {
  Bytes out;
  putLittle(out, instruction, 4);
  return out;
}

std::vector<std::uint8_t> signatureOf(const FirewallSolanaSigner& signer, std::span<const std::uint8_t> message) {
  auto signature = signer.sign(message);
  return {signature.begin(), signature.end()};
}

/// Sends every write of the code without waiting between them, then waits until all landed.
void writeAll(const FirewallSolanaClient& client, const FirewallSolanaSigner& payer, const SolanaKey& buffer,
              std::span<const std::uint8_t> code, std::size_t& sent) {
  std::vector<std::string> signatures;
  // Without preflight the node does not simulate a write first, so one that fails on chain shows
  // up only in the status poll below.
  const nlohmann::json options{{"encoding", "base64"}, {"skipPreflight", true}, {"maxRetries", 5}};
  // 2,000 bytes of code go out at offsets 0, 960 and 1,920, the last with 80 bytes. A write
  // carries its own offset, so they may land in any order.
  for (std::size_t offset = 0; offset < code.size(); offset += chunk) {
    const auto part = code.subspan(offset, std::min(chunk, code.size() - offset));
    // Asked for again at each write, because a blockhash expires and a long code can take longer
    // to send than one stays valid.
    const auto blockhash = client.latestBlockhash();
    SolanaMessageV0 message(payer.key(), {write(buffer, payer.key(), static_cast<std::uint32_t>(offset), part)},
                            blockhash.hash, {});
    auto wire = message.transaction({{payer.key(), signatureOf(payer, message.bytes)}});
    if (!wire) throw FirewallFailure::failed("a signer is missing");
    auto signature = client.send(FirewallRoute::publicNode(), base64Encode(*wire), options, *wire);
    if (!signature) throw FirewallFailure::node("no signature");
    signatures.push_back(*signature);
    ++sent;
  }
  std::vector<std::string> waiting = signatures;
  for (int poll = 0; !waiting.empty(); ++poll) {
    // 240 rounds with half a second between them give about two minutes, besides the time of the
    // calls. The failure carries the first signature still waiting.
    if (poll == kStatusPolls) throw FirewallFailure::notLanded(waiting.front());
    std::vector<std::string> still;
    for (std::size_t from = 0; from < waiting.size(); from += kStatusesPerCall) {
      const std::vector<std::string> asked(waiting.begin() + static_cast<std::ptrdiff_t>(from),
                                           waiting.begin() + static_cast<std::ptrdiff_t>(std::min(waiting.size(), from + kStatusesPerCall)));
      const nlohmann::json statuses =
          client.rpc.call("getSignatureStatuses", nlohmann::json::array({asked}), FirewallSolanaClient::timeout);
      const nlohmann::json* values =
          statuses.is_object() && statuses.contains("value") && statuses["value"].is_array() ? &statuses["value"] : nullptr;
      for (std::size_t i = 0; i < asked.size(); ++i) {
        // Answers match the asked signatures by position. A null entry means the node has no
        // status for that signature yet; an answer of the wrong shape is treated alike, and the
        // signature is asked for again in the next round.
        const nlohmann::json* entry = values && i < values->size() && (*values)[i].is_object() ? &(*values)[i] : nullptr;
        if (!entry) {
          still.push_back(asked[i]);
          continue;
        }
        if (entry->contains("err") && !(*entry)["err"].is_null())
          throw FirewallFailure::failed("a write of the program's code failed: " + (*entry)["err"].dump());
        const auto status = entry->value("confirmationStatus", std::string());
        // A status of processed is not enough, since that block can still be dropped.
        if (status != "confirmed" && status != "finalized") still.push_back(asked[i]);
      }
    }
    waiting = std::move(still);
    if (!waiting.empty() && !client.sleeper->sleep(0.5)) throw FirewallFailure::notLanded(waiting.front());
  }
}

}  // namespace

const SolanaKey& loader() {
  static const SolanaKey key = SolanaKey::fromText("BPFLoaderUpgradeab1e11111111111111111111111").value();
  return key;
}

// The address follows from the program's key alone, so standing can derive it again and compare.
SolanaKey programData(const SolanaKey& program) { return SolanaKey::pda({program.data()}, loader()); }

std::vector<std::uint8_t> vaultProgram() {
  // Text that does not decode gives an empty vector too, which deploy refuses and vaultProgramOf
  // takes as no match.
  return bytesFromHex(coreResource("QuarvenixVaultSolana", "hex")).value_or(std::vector<std::uint8_t>{});
}

std::uint64_t cost(const FirewallSolanaClient& client, std::size_t codeSize) {
  // Rounds up: 2,000 bytes need (2,000 + 959) / 960 = 3 writes. With the buffer's creation and the
  // final transaction the payer signs 5 times, and the buffer and program keys sign once each, so
  // the fees are 7 * 5,000 = 35,000 lamports.
  const std::uint64_t writes = (codeSize + chunk - 1) / chunk;
  return client.rentMinimum(kProgramSize) + client.rentMinimum(kDataHeader + codeSize) + (writes + 2) * kSignatureFee +
         2 * kSignatureFee;
}

// The new account must sign as well as the payer, which is why deploy hands over the signers of
// buffer and program. The data has 52 bytes: the instruction in four, lamports and space in eight
// each, and the owner's 32.
SolanaInstruction createAccount(const SolanaKey& payer, const SolanaKey& account, std::uint64_t lamports, std::uint64_t space,
                                const SolanaKey& owner) {
  Bytes data;
  putLittle(data, 0, 4);
  putLittle(data, lamports, 8);
  putLittle(data, space, 8);
  data.insert(data.end(), owner.bytes.begin(), owner.bytes.end());
  return SolanaInstruction{SolanaKey::system(), {Meta::w(payer, true), Meta::w(account, true)}, std::move(data)};
}

SolanaInstruction initializeBuffer(const SolanaKey& buffer, const SolanaKey& authority) {
  return SolanaInstruction{loader(), {Meta::w(buffer), Meta::r(authority)}, loaderData(0)};
}

SolanaInstruction write(const SolanaKey& buffer, const SolanaKey& authority, std::uint32_t offset,
                        std::span<const std::uint8_t> bytes) {
  // 16 bytes precede the code: instruction, offset and an eight-byte length. A full chunk makes
  // 976 bytes of data, which must fit into one transaction beside the keys and the signature.
  Bytes data = loaderData(1);
  putLittle(data, offset, 4);
  putLittle(data, bytes.size(), 8);
  data.insert(data.end(), bytes.begin(), bytes.end());
  return SolanaInstruction{loader(), {Meta::w(buffer), Meta::r(authority, true)}, std::move(data)};
}

SolanaInstruction deployWithMaxDataLen(const SolanaKey& payer, const SolanaKey& program, const SolanaKey& buffer,
                                       const SolanaKey& authority, std::uint64_t maxDataLen) {
  Bytes data = loaderData(2);
  putLittle(data, maxDataLen, 8);
  // The loader finds these accounts by position, so their order must stay. The length sets how
  // much code the data account can hold; deploy passes the code's own size, which matches the rent
  // that cost counts.
  return SolanaInstruction{loader(),
                           {Meta::w(payer, true), Meta::w(programData(program)), Meta::w(program), Meta::w(buffer),
                            Meta::r(rentSysvar()), Meta::r(FirewallSolanaClient::clock()), Meta::r(SolanaKey::system()),
                            Meta::r(authority, true)},
                           std::move(data)};
}

// This is the loader's change of authority sent without the account of a new one; leaving that
// account out is what clears the authority.
SolanaInstruction finalize(const SolanaKey& program, const SolanaKey& authority) {
  return SolanaInstruction{loader(), {Meta::w(programData(program)), Meta::r(authority, true)}, loaderData(4)};
}

SolanaInstruction closeBuffer(const SolanaKey& buffer, const SolanaKey& recipient, const SolanaKey& authority) {
  return SolanaInstruction{loader(), {Meta::w(buffer), Meta::w(recipient), Meta::r(authority, true)}, loaderData(5)};
}

Deployed deploy(const FirewallSolanaClient& client, const FirewallSolanaSigner& payer, const FirewallSolanaSigner& program,
                const FirewallSolanaSigner& buffer, std::span<const std::uint8_t> code) {
  if (code.empty()) throw FirewallFailure::failed("no program to deploy");
  const SolanaKey payerKey = payer.key(), programKey = program.key(), bufferKey = buffer.key();
  Deployed out{programKey, 0};
  const std::uint64_t bufferSize = kBufferHeader + code.size();
  // Creation and initialisation share a transaction, so the buffer never stands on chain without
  // its authority.
  client.submit({createAccount(payerKey, bufferKey, client.rentMinimum(bufferSize), bufferSize, loader()),
                 initializeBuffer(bufferKey, payerKey)},
                payer, {&buffer}, {}, FirewallRoute::publicNode());
  ++out.transactions;
  try {
    writeAll(client, payer, bufferKey, code, out.transactions);
    // The program, made from the buffer (whose rent comes back to the payer), and left with no
    // authority that could replace its code.
    client.submit({SolanaInstruction::computeLimit(400'000),
                   createAccount(payerKey, programKey, client.rentMinimum(kProgramSize), kProgramSize, loader()),
                   deployWithMaxDataLen(payerKey, programKey, bufferKey, payerKey, code.size()),
                   finalize(programKey, payerKey)},
                  payer, {&program}, {}, FirewallRoute::publicNode());
    ++out.transactions;
  } catch (...) {
    try {
      // There may be nothing to close, as when the last transaction landed but its outcome was not
      // learned.
      if (client.accountInfo(bufferKey))
        client.submit({closeBuffer(bufferKey, payerKey, payerKey)}, payer, {}, {}, FirewallRoute::publicNode());
    } catch (const std::exception&) {
      // The deployment's own failure is the one told; the buffer's rent stays claimable.
    }
    // Passes on the outer failure, since one from the cleanup has been handled by now.
    throw;
  }
  return out;
}

Standing standing(const FirewallSolanaClient& client, const SolanaKey& program, std::span<const std::uint8_t> code) {
  const auto account = client.accountInfo(program);
  if (!account) return Standing::missing;
  // The size is tested before the state number is read, because u32At relies on it.
  if (account->owner != loader() || account->data.size() < kProgramSize || u32At(account->data, 0) != kProgramState)
    return Standing::otherCode;
  SolanaKey dataKey;
  std::copy(account->data.begin() + 4, account->data.begin() + 36, dataKey.bytes.begin());
  // The address stored in the program account must also be the one derived from its id.
  if (dataKey != programData(program)) return Standing::otherCode;
  const auto data = client.accountInfo(dataKey);
  if (!data || data->owner != loader() || data->data.size() < kDataHeader + code.size() ||
      u32At(data->data, 0) != kDataState)
    return Standing::otherCode;
  const auto held = std::span<const std::uint8_t>(data->data).subspan(kDataHeader);
  // The data account may be longer than the code, but the rest must be zeros: code 01 02 matches
  // 01 02 00 00 and not 01 02 00 05.
  if (!std::equal(code.begin(), code.end(), held.begin()) ||
      !std::all_of(held.begin() + static_cast<std::ptrdiff_t>(code.size()), held.end(), [](std::uint8_t b) { return b == 0; }))
    return Standing::otherCode;
  // Byte 12 comes right after state and slot and is zero when no authority is set. It is looked at
  // last, so other code is reported as such even if it could be changed.
  return data->data[12] == 0 ? Standing::thisBuild : Standing::changeable;
}

std::optional<SolanaKey> vaultProgramOf(const FirewallSolanaClient& client) {
  const auto account = client.accountInfo(client.vaultKey());
  if (!account) return std::nullopt;
  // The built-in program is accepted by its id; another owner has to pass the comparison with the
  // local build.
  if (account->owner == FirewallSolana::builtInProgram()) return account->owner;
  const std::vector<std::uint8_t> code = vaultProgram();
  if (code.empty() || standing(client, account->owner, code) != Standing::thisBuild) return std::nullopt;
  return account->owner;
}

}  // namespace qx::FirewallSolanaDeploy
