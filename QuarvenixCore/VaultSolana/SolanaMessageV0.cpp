/*
 * Compiles instructions into a version 0 Solana message and joins it with its signatures. The
 * constructor gathers the flags of every key, sorts the keys into groups, moves what it can into
 * lookup tables, and only then gives out indexes, because an index depends on the final place of
 * all keys before it. The result is encoded once into bytes, which the signers sign and
 * transaction() later wraps. The order of signers follows the message's header, and the signatures
 * have to follow it as well.
 */
#include "VaultSolana/SolanaMessageV0.h"

#include <algorithm>
#include <string>

#include "Solana/SolanaWire.h"

namespace qx {
namespace {

// What the instructions together ask of one key. Invoked marks a program, which has to stay among
// the static keys.
struct KeyFlags {
  bool signer = false;
  bool writable = false;
  bool invoked = false;
};

void checkCount(std::size_t count, std::size_t most, const std::string& what) {
  if (count > most)
    throw WireError(WireError::Case::outOfRange,
                    "A message holds at most " + std::to_string(most) + " " + what + ", not " + std::to_string(count));
}

// Takes out of `group` every key the table holds, keeping the rest in order; the indexes
// are each key's first place in the table.
std::vector<int> takeFromTable(std::vector<SolanaKey>& group, const std::map<SolanaKey, KeyFlags>& flags,
                               const std::vector<SolanaKey>& addresses, std::vector<SolanaKey>& taken) {
  std::vector<int> indexes;
  std::vector<SolanaKey> kept;
  // A lookup index is a single byte, so places from 256 on cannot be named.
  const std::size_t addressable = std::min<std::size_t>(addresses.size(), 256);
  for (const SolanaKey& key : group) {
    auto place = std::find(addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t>(addressable), key);
    // Version 0 does not let a program id be loaded from a table, so an invoked key stays static
    // even if the table holds it.
    if (flags.at(key).invoked || place == addresses.begin() + static_cast<std::ptrdiff_t>(addressable)) {
      kept.push_back(key);
      continue;
    }
    indexes.push_back(static_cast<int>(place - addresses.begin()));
    taken.push_back(key);
  }
  // Taken keys leave the group, so a later table that holds the same key does not load it a second
  // time.
  group = std::move(kept);
  return indexes;
}

}  // namespace

SolanaMessageV0::SolanaMessageV0(const SolanaKey& payer, const std::vector<SolanaInstruction>& instructions,
                                 std::span<const std::uint8_t> blockhash, const std::vector<Table>& tables) {
  if (blockhash.size() != 32)
    throw WireError(WireError::Case::badKey,
                    "A recent blockhash has 32 bytes, not " + std::to_string(blockhash.size()));

  // 1. Flags of every key, the payer signing and writable.
  std::map<SolanaKey, KeyFlags> flags;  // ordered by the key bytes: step 2's sort
  // Set before the instructions are read. The loop below only ever adds rights, so an instruction
  // that lists the payer as read-only cannot take its signature or writability away.
  flags[payer] = {true, true, false};
  for (const SolanaInstruction& ix : instructions) {
    flags[ix.program].invoked = true;
    for (const SolanaInstruction::Meta& meta : ix.accounts) {
      KeyFlags& f = flags[meta.key];
      // A key gets the strongest rights asked for anywhere: read-only in one instruction and
      // writable in another makes it writable in the whole message.
      f.signer = f.signer || meta.signer;
      f.writable = f.writable || meta.writable;
    }
  }

  // 3. The four groups, payer apart, in key order.
  std::vector<SolanaKey> signerWritable, signerReadonly, writable, readonly;
  for (const auto& [key, f] : flags) {
    // The payer has to be the first key of all, whatever its place in byte order, so it is added
    // separately.
    if (key == payer) continue;
    (f.signer ? (f.writable ? signerWritable : signerReadonly) : (f.writable ? writable : readonly)).push_back(key);
  }

  // 4. Keys loaded through the tables, table by table.
  std::vector<SolanaKey> loadedWritable, loadedReadonly;
  for (const Table& table : tables) {
    // Only the groups without a signature are offered to the tables, since a signer has to be a
    // static key.
    auto writableIndexes = takeFromTable(writable, flags, table.addresses, loadedWritable);
    auto readonlyIndexes = takeFromTable(readonly, flags, table.addresses, loadedReadonly);
    // A table that supplies no key would only add bytes to the message.
    if (writableIndexes.empty() && readonlyIndexes.empty()) continue;
    message.lookups.push_back({table.key.description(), std::move(writableIndexes), std::move(readonlyIndexes)});
  }

  // 5. The static keys, then the loaded ones; a key's index is its place in that list.
  std::vector<SolanaKey> staticKeys{payer};
  // This order is what the header's three counts rely on: signers first, and within signers and
  // non-signers the writable keys before the read-only ones.
  for (const auto* group : {&signerWritable, &signerReadonly, &writable, &readonly})
    staticKeys.insert(staticKeys.end(), group->begin(), group->end());
  // Writable keys of all tables come before the read-only keys of any. With 5 static keys, a first
  // table loading 2 writable and 1 read-only and a second loading 1 writable, the first has 5 and
  // 6, the second 7, and the read-only key is 8.
  std::vector<SolanaKey> allKeys = staticKeys;
  allKeys.insert(allKeys.end(), loadedWritable.begin(), loadedWritable.end());
  allKeys.insert(allKeys.end(), loadedReadonly.begin(), loadedReadonly.end());
  // An account index is one byte, giving 256 places, while the header's counts are one byte each
  // and stop at 255.
  checkCount(allKeys.size(), 256, "account keys");
  checkCount(1 + signerWritable.size() + signerReadonly.size(), 255, "signers");
  checkCount(signerReadonly.size(), 255, "read-only signers");
  checkCount(readonly.size(), 255, "read-only unsigned keys");
  std::map<SolanaKey, int> indexOf;
  for (std::size_t i = 0; i < allKeys.size(); ++i) indexOf.emplace(allKeys[i], static_cast<int>(i));

  // 6. The message, written through the one wire writer, every key checked first.
  message.version = 0;
  message.header = {static_cast<int>(1 + signerWritable.size() + signerReadonly.size()),
                    static_cast<int>(signerReadonly.size()), static_cast<int>(readonly.size())};
  for (const SolanaKey& key : staticKeys) message.keys.push_back(key.description());
  message.blockhash = SolanaKey::base58Encode(blockhash);
  for (const SolanaInstruction& ix : instructions) {
    // at() finds every key, because step 1 entered each program and account and the later steps
    // only moved them between lists.
    SolanaMessage::Instruction compiled{indexOf.at(ix.program), {}, ix.data};
    for (const SolanaInstruction::Meta& meta : ix.accounts) compiled.accounts.push_back(indexOf.at(meta.key));
    message.instructions.push_back(std::move(compiled));
  }
  // Encoded after all fields are filled. A later change to message would not reach bytes.
  bytes = message.encodeForSigning();

  // 7. The signers, in header order.
  signers.push_back(payer);
  // The same order as the front of the static keys, so the n-th signature belongs to the n-th key.
  signers.insert(signers.end(), signerWritable.begin(), signerWritable.end());
  signers.insert(signers.end(), signerReadonly.begin(), signerReadonly.end());
}

// Signatures are looked up by key and put into signer order, so the map's own order does not
// matter and entries for other keys are ignored.
std::optional<std::vector<std::uint8_t>> SolanaMessageV0::transaction(
    const std::map<SolanaKey, std::vector<std::uint8_t>>& signatures) const {
  std::vector<std::vector<std::uint8_t>> ordered;
  for (const SolanaKey& signer : signers) {
    auto found = signatures.find(signer);
    if (found == signatures.end() || found->second.size() != 64) return std::nullopt;
    ordered.push_back(found->second);
  }
  return SolanaWire::transaction(ordered, bytes);
}

}  // namespace qx
