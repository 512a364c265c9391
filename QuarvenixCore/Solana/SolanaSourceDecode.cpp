// Turning one parsed transaction into the wallet's movement with its costs.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Foundation/ProgramAddress.h"
#include "Solana/FeeAccounts.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"

namespace qx {

namespace sj = solanajson;
using nlohmann::json;

namespace {

// Multiplied by the number of signatures to split a fee into its base and priority parts.
constexpr double kBaseFeeLamports = 5000;
// A share of the larger gross flow, not a fixed amount: with 1000 units on the larger side, a net
// change must exceed 0.000001 to be kept.
constexpr double kNetTolerance = 1e-9;
constexpr double kNativeShare = 0.5;
// Half a lamport, in SOL. A smaller remainder can only come from rounding in the sums of doubles,
// so paidTo takes it as zero.
constexpr double kZeroNative = 5e-10;
// Either limit is enough in paidTo: unnamed payments count when they total at most a tenth of the
// adjusted native change, or at most kSmallSOL, whichever is easier to meet.
constexpr double kSmallShare = 0.1;
constexpr double kSmallSOL = 0.05;

// Gains and losses of one asset, kept apart and both non-negative. The rounding limit scales with
// the gross amounts, which a single running net would lose.
struct Flow {
  double in = 0;
  double out = 0;
  void add(double change) {
    if (change > 0) in += change;
    else if (change < 0) out -= change;
  }
};

// Owners and accounts are views of the reply's texts, which outlive the decoding.
using OwnerAmounts = std::map<std::string_view, double>;
using BalanceTable = std::map<std::string, OwnerAmounts>;

/// One entry of a token balance list, its members looked up once for the balance tables and
/// the account owners.
struct TokenEntry {
  // Position in the message's account keys, not an address. It comes straight from the reply, so
  // it must be range-checked before use.
  std::optional<std::int64_t> accountIndex;
  // This and the pointers below borrow from the reply's JSON and are null when the member is
  // missing, so an entry must not outlive the reply.
  const std::string* owner;
  const std::string* mint;
  const json* uiTokenAmount;
  const std::string* uiAmountText;
};

// A missing list reads as empty. Incomplete entries are kept, because the users need different
// members: the balance tables want owner, mint and amount, the owner lookup only index and owner.
std::vector<TokenEntry> tokenEntries(const json* list) {
  std::vector<TokenEntry> entries;
  if (list == nullptr || !list->is_array()) return entries;
  entries.reserve(list->size());
  for (const json& entry : *list) {
    const json* amount = sj::object(&entry, "uiTokenAmount");
    entries.push_back({sj::integer(&entry, "accountIndex"), sj::text(&entry, "owner"), sj::text(&entry, "mint"),
                       amount, sj::text(amount, "uiAmountString")});
  }
  return entries;
}

// Balances by asset, then owner. Several token accounts of one owner add up, so a move between two
// accounts of the same owner leaves no change.
BalanceTable tokenBalances(const std::vector<TokenEntry>& entries, const Network& network) {
  BalanceTable table;
  for (const TokenEntry& entry : entries) {
    if (entry.owner == nullptr || entry.mint == nullptr || entry.uiTokenAmount == nullptr) continue;
    std::string key = AssetID::normalizedAddress(*entry.mint, network.family());
    // An alias of the native coin shares the "native" key, so its balance changes net against the
    // lamport change in movement.
    if (network.nativeAliases().contains(key)) key = "native";
    // A missing or unreadable amount counts as 0, but the owner is still listed.
    const double amount = entry.uiAmountText == nullptr ? 0 : sj::decimal(*entry.uiAmountText).value_or(0);
    table[std::move(key)][*entry.owner] += amount;
  }
  return table;
}

double sum(const std::map<std::string, double>& table) {
  double total = 0;
  for (const auto& [key, amount] : table) total += amount;
  return total;
}

/// The entry with the largest amount; a later one wins only when strictly larger.
std::optional<std::pair<std::string, double>> largest(const std::map<std::string, double>& table) {
  // Stays empty for an empty table. Map order settles ties: of two equal amounts, the address that
  // sorts first is returned.
  std::optional<std::pair<std::string, double>> best;
  for (const auto& [key, amount] : table) {
    if (!best || amount > best->second) best = {key, amount};
  }
  return best;
}

constexpr std::size_t kKnownWallets = 4096;

/// Whether an address is an ordinary wallet, a key on the curve. The test is a field
/// exponentiation, and a history pays the same pools and peers again and again, so answers
/// are kept (a bounded table, shared by every reader).
bool isOrdinaryWallet(const std::string& address) {
  static std::mutex lock;
  static std::unordered_map<std::string, bool> known;
  {
    // The lock is let go before the curve test, so a slow test holds up no other reader. Two
    // threads may work out the same address at once; both get the same answer and emplace keeps
    // the first.
    std::lock_guard guard(lock);
    if (auto found = known.find(address); found != known.end()) return found->second;
  }
  auto bytes = base58Decode(address);
  // Program-derived addresses lie off the curve and so answer false, as does text that is not 32
  // bytes of base58. Those answers are remembered too.
  const bool ordinary = bytes && bytes->size() == 32 && isOnCurve(*bytes);
  std::lock_guard guard(lock);
  // A full table is emptied whole rather than entry by entry; the cost is only that some answers
  // are worked out again.
  if (known.size() >= kKnownWallets) known.clear();
  known.emplace(address, ordinary);
  return ordinary;
}

/// An instruction with its program, kind and details looked up once: every step below asks
/// for them again.
struct Instruction {
  // Borrowed from the reply, like the pointers below, which are null where the member is missing.
  // An instruction without a "parsed" object matches no is() test but still counts for its
  // programId.
  const json* value;
  const std::string* program;
  const std::string* type;
  const json* info;

  explicit Instruction(const json& item)
      : value(&item), program(sj::text(&item, "program")), type(nullptr), info(nullptr) {
    const json* parsed = sj::object(&item, "parsed");
    type = sj::text(parsed, "type");
    info = sj::object(parsed, "info");
  }
  const std::string* infoText(std::string_view key) const { return sj::text(info, key); }
  // In SOL, and 0 when the instruction carries no amount.
  double lamports() const { return sj::number(info, "lamports").value_or(0) / kLamportsPerSol; }
  bool is(std::string_view program, std::string_view type) const {
    return this->program != nullptr && this->type != nullptr && *this->program == program && *this->type == type;
  }
};

// Outer instructions first, then the inner ones, which hold the transfers and account creations
// that programs made through calls of their own. Items that are not objects are dropped here, so
// later steps need not check.
std::vector<Instruction> instructionList(const json* message, const json* meta) {
  std::vector<Instruction> list;
  if (const json* outer = sj::array(message, "instructions")) {
    for (const json& item : *outer) {
      if (item.is_object()) list.emplace_back(item);
    }
  }
  if (const json* groups = sj::array(meta, "innerInstructions")) {
    for (const json& group : *groups) {
      if (const json* inner = sj::array(&group, "instructions")) {
        for (const json& item : *inner) {
          if (item.is_object()) list.emplace_back(item);
        }
      }
    }
  }
  return list;
}

// Sums system transfers by peer, in SOL. A transfer from an account to itself is skipped, so one
// transfer can never count as both received and sent.
SolanaSource::NativeTransfers nativeTransfersOf(std::string_view wallet, std::span<const Instruction> instructions) {
  SolanaSource::NativeTransfers moved;
  for (const Instruction& instruction : instructions) {
    if (!instruction.is("system", "transfer") && !instruction.is("system", "transferWithSeed")) continue;
    const std::string* source = instruction.infoText("source");
    const std::string* destination = instruction.infoText("destination");
    if (source == nullptr || destination == nullptr || *source == *destination) continue;
    const double amount = instruction.lamports();
    if (*destination == wallet) moved.received[*source] += amount;
    if (*source == wallet) moved.sent[*destination] += amount;
  }
  return moved;
}

}  // namespace

SolanaSource::NativeTransfers SolanaSource::nativeTransfers(std::string_view wallet,
                                                            std::span<const json* const> instructions) {
  std::vector<Instruction> read;
  read.reserve(instructions.size());
  // Pointers are followed unchecked: callers must pass no null.
  for (const json* value : instructions) read.emplace_back(*value);
  return nativeTransfersOf(wallet, read);
}

SolanaSource::NativeTransfers SolanaSource::nativeTransfers(std::string_view wallet,
                                                            const std::vector<json>& instructions) {
  // The range constructor builds one Instruction from each JSON value; they point into the
  // caller's vector, which outlives this call.
  std::vector<Instruction> read(instructions.begin(), instructions.end());
  return nativeTransfersOf(wallet, read);
}

std::map<std::string, double> SolanaSource::paidTo(const std::map<std::string, double>& named,
                                                   const std::map<std::string, double>& unnamed,
                                                   const std::map<std::string, double>& deltas, double rent) {
  std::map<std::string, double> paid = named;
  double native = 0;
  if (auto it = deltas.find("native"); it != deltas.end()) native = it->second;
  // Rent and payments lowered the native change, so adding them back leaves what the exchange
  // itself moved. The rent passed in is net of refunds and can be negative.
  double adjusted = native + rent + sum(named) + sum(unnamed);
  std::map<std::string, double> copy = deltas;
  // Native that went wholly into rent and payments must be neither a gain nor a loss. In a
  // token-for-token exchange with native -0.003, all of it payments, only the two tokens then
  // decide.
  if (std::fabs(adjusted) < kZeroNative) {
    copy.erase("native");
    adjusted = 0;
  } else {
    copy["native"] = adjusted;
  }
  bool gained = std::any_of(copy.begin(), copy.end(), [](const auto& e) { return e.second > 0; });
  bool lost = std::any_of(copy.begin(), copy.end(), [](const auto& e) { return e.second < 0; });
  double s = sum(unnamed);
  // Sending 1 SOL to an ordinary wallet leaves an adjusted native of 0 and no gain, so the
  // recipient does not become a cost. In an exchange, an adjusted native of exactly 0 admits
  // unnamed payments of any size.
  if (gained && lost && (adjusted == 0 || s <= kSmallShare * std::fabs(adjusted) || s <= kSmallSOL)) {
    for (const auto& [address, amount] : unnamed) paid[address] += amount;
  }
  return paid;
}

std::optional<Movement> SolanaSource::movement(const std::string& wallet, const Network& network,
                                               const std::string& signature, const json& tx) {
  // 1. The frame.
  const json* meta = sj::object(&tx, "meta");
  const json* message = sj::object(sj::object(&tx, "transaction"), "message");
  const json* keys = sj::array(message, "accountKeys");
  std::optional<double> blockTime = sj::number(&tx, "blockTime");
  // Without these parts there is no movement at all. A wallet missing from the keys is no reason
  // to stop: token balances name owners, so its tokens can change without its own key being
  // listed.
  if (meta == nullptr || message == nullptr || keys == nullptr || !blockTime) return std::nullopt;

  // Keys stay at their positions, which the token balances and balance lists index; a key
  // without a readable address is an empty text that matches no account. Views of the
  // reply's texts, as are the owners and accounts below.
  std::vector<std::string_view> keyList;
  keyList.reserve(keys->size());
  std::optional<std::size_t> walletIndex;
  bool initiated = false;
  for (const json& key : *keys) {
    const std::string* pubkey = sj::text(&key, "pubkey");
    keyList.push_back(pubkey != nullptr ? std::string_view(*pubkey) : std::string_view());
    // Only the first match counts, and its signer flag decides whether the wallet initiated the
    // transaction.
    if (!walletIndex && pubkey != nullptr && *pubkey == wallet) {
      walletIndex = keyList.size() - 1;
      initiated = sj::flag(&key, "signer").value_or(false);
    }
  }

  // 2. Who paid the fee.
  const bool feePayer = walletIndex && *walletIndex == 0;
  const double fee = feePayer ? sj::number(meta, "fee").value_or(0) / kLamportsPerSol : 0;

  // 3. A failed transaction moved nothing but its fee.
  const json* err = sj::member(meta, "err");
  const bool failed = err != nullptr && !err->is_null();

  Movement movement;
  movement.network = network;
  movement.txID = signature;
  movement.time = *blockTime;
  movement.wallet = wallet;
  movement.initiated = initiated;
  movement.fee = fee;
  movement.peersRead = true;

  const json* preBalances = sj::array(meta, "preBalances");
  const json* postBalances = sj::array(meta, "postBalances");
  const json* preTokens = sj::array(meta, "preTokenBalances");
  const json* postTokens = sj::array(meta, "postTokenBalances");
  // Read for failed transactions too, because step 11 lists their programs.
  std::vector<Instruction> instructions = instructionList(message, meta);
  const std::vector<TokenEntry> preEntries = tokenEntries(preTokens);
  const std::vector<TokenEntry> postEntries = tokenEntries(postTokens);

  if (!failed) {
    std::map<std::string, Flow> flows;
    // Token changes of every owner but the wallet, by asset: filled in step 5, read in steps 7 and
    // 10.
    BalanceTable others;

    // 4. Native change, with the fee added back.
    if (walletIndex && preBalances && postBalances && *walletIndex < preBalances->size() &&
        *walletIndex < postBalances->size() && (*preBalances)[*walletIndex].is_number() &&
        (*postBalances)[*walletIndex].is_number()) {
      double pre = (*preBalances)[*walletIndex].get<double>();
      double post = (*postBalances)[*walletIndex].get<double>();
      // The fee is reported on its own, so it must not also sit in the change. From 2000000000 to
      // 1499995000 lamports with a fee of 5000 gives -0.500005 + 0.000005 = -0.5 SOL.
      flows["native"].add((post - pre) / kLamportsPerSol + fee);
    }

    // 5. Token balances, per owner.
    const BalanceTable before = tokenBalances(preEntries, network);
    const BalanceTable after = tokenBalances(postEntries, network);
    // Both tables are sorted: walk them side by side, assets and then owners, in order.
    const OwnerAmounts none;
    for (auto pre = before.begin(), post = after.begin(); pre != before.end() || post != after.end();) {
      // Both flags hold when the two sides stand at the same asset; otherwise only the side with
      // the smaller key is taken. At least one side advances each round, so the walk ends.
      const bool fromPre = post == after.end() || (pre != before.end() && pre->first <= post->first);
      const bool fromPost = pre == before.end() || (post != after.end() && post->first <= pre->first);
      const std::string& asset = fromPre ? pre->first : post->first;
      const OwnerAmounts& held = fromPre ? pre->second : none;
      const OwnerAmounts& holds = fromPost ? post->second : none;
      for (auto was = held.begin(), is = holds.begin(); was != held.end() || is != holds.end();) {
        const bool wasListed = is == holds.end() || (was != held.end() && was->first <= is->first);
        const bool isListed = was == held.end() || (is != holds.end() && is->first <= was->first);
        // Taken before the iterators move on. It views the reply's text, so it stays valid after
        // that.
        const std::string_view owner = wasListed ? was->first : is->first;
        // A side that does not list the owner counts as 0: a balance of 5 present only afterwards
        // is +5, one present only before is -5.
        const double change = (isListed ? is->second : 0) - (wasListed ? was->second : 0);
        if (wasListed) ++was;
        if (isListed) ++is;
        if (change == 0) continue;
        // An alias of the native coin lands in the same Flow as the lamport change of step 4.
        if (owner == wallet) flows[asset].add(change);
        else others[asset][owner] = change;
      }
      if (fromPre) ++pre;
      if (fromPost) ++post;
    }

    // 6. Net changes that are more than rounding.
    for (const auto& [asset, flow] : flows) {
      // When 1 SOL is wrapped and the wrapped mint is an alias, native has about 1 out and 1 in.
      // The net is rounding dust, and no delta is recorded.
      double net = flow.in - flow.out;
      if (std::fabs(net) > std::max(flow.in, flow.out) * kNetTolerance) movement.deltas[asset] = net;
    }

    // 7. Token counterparties: the one other owner that moved the opposite way.
    std::map<std::string, std::string> sentTo;
    std::map<std::string, std::string> receivedFrom;
    for (const auto& [asset, net] : movement.deltas) {
      // Native peers come from the transfers in step 9, not from balances.
      if (asset == "native") continue;
      std::vector<std::string_view> candidates;
      if (auto it = others.find(asset); it != others.end()) {
        for (const auto& [owner, change] : it->second) {
          if ((net < 0 && change > 0) || (net > 0 && change < 0)) candidates.push_back(owner);
        }
      }
      // With two or more owners on the opposite side, nothing here tells which one dealt with the
      // wallet, so no one is named.
      if (candidates.size() != 1) continue;
      if (net < 0) sentTo[asset] = std::string(candidates.front());
      else receivedFrom[asset] = std::string(candidates.front());
    }

    // 9. Native counterparty from system transfers.
    if (auto native = movement.deltas.find("native"); native != movement.deltas.end()) {
      auto [incoming, outgoing] = nativeTransfersOf(wallet, instructions);
      // A receipt names its sender only when there is exactly one; a spend is looser and takes the
      // largest recipient.
      if (native->second > 0 && incoming.size() == 1) {
        receivedFrom["native"] = incoming.begin()->first;
      } else if (native->second < 0) {
        // Known fee accounts go first, so that a fee cannot be picked as the counterparty.
        std::erase_if(outgoing, [](const auto& e) { return FeeAccounts::kind(e.first).has_value(); });
        // The net is negative here, so the minus makes the limit positive: for -2 SOL the best
        // recipient must have got at least 1 SOL.
        if (auto best = largest(outgoing); best && best->second >= -kNativeShare * native->second) {
          sentTo["native"] = best->first;
        }
      }
    }
    if (!sentTo.empty()) movement.sentTo = std::move(sentTo);
    if (!receivedFrom.empty()) movement.receivedFrom = std::move(receivedFrom);

    // 10. Who a pure receipt drew from.
    if (!movement.deltas.empty() &&
        std::all_of(movement.deltas.begin(), movement.deltas.end(), [](const auto& e) { return e.second > 0; })) {
      // Amounts are stored positive: an owner's change of -30 becomes 30. Each asset that another
      // owner lost is listed, even one the wallet did not receive.
      std::map<std::string, std::map<std::string, double>> drawn;
      for (const auto& [asset, owners] : others) {
        if (asset == "native") continue;
        for (const auto& [owner, change] : owners) {
          if (change < 0) drawn[asset][std::string(owner)] = -change;
        }
      }
      if (!drawn.empty()) movement.drawnFrom = std::move(drawn);
    }
  }

  // 11. Programs, failed transactions included.
  std::set<std::string> programs;
  for (const Instruction& instruction : instructions) {
    const std::string* id = sj::text(instruction.value, "programId");
    // The set drops repeats and sorts, so the list does not depend on instruction order.
    if (id != nullptr && !infrastructurePrograms().contains(*id)) programs.insert(*id);
  }
  if (!programs.empty()) movement.programs = std::vector<std::string>(programs.begin(), programs.end());

  // 12. Costs.
  if (!failed) {
    // All three are gathered before any cost is worked out, because the rules below compare them:
    // an account may be closed, or paid, after the instruction that created it.
    std::map<std::string, double> created;
    std::map<std::string, double> sent;
    std::set<std::string> closed;
    for (const Instruction& instruction : instructions) {
      const std::string* source = instruction.infoText("source");
      if (instruction.is("system", "createAccount") || instruction.is("system", "createAccountWithSeed")) {
        const std::string* account = instruction.infoText("newAccount");
        if (source != nullptr && *source == wallet && account != nullptr) created[*account] += instruction.lamports();
      } else if (instruction.is("system", "transfer")) {
        const std::string* destination = instruction.infoText("destination");
        if (source != nullptr && *source == wallet && destination != nullptr && *destination != wallet) {
          sent[*destination] += instruction.lamports();
        }
      } else if (instruction.is("spl-token", "closeAccount")) {
        const std::string* destination = instruction.infoText("destination");
        const std::string* account = instruction.infoText("account");
        // Only a close that pays out to this wallet counts; one that pays someone else brings no
        // rent back.
        if (destination != nullptr && *destination == wallet && account != nullptr) closed.insert(*account);
      }
    }

    std::map<std::string_view, std::string_view, std::less<>> ownerOf;
    std::map<std::string_view, double, std::less<>> wrappedBefore;
    // Both lists are needed: an account opened here appears only in the later one, a closed one
    // only in the earlier. Where both name an owner, the later list wins.
    for (const std::vector<TokenEntry>* list : {&preEntries, &postEntries}) {
      for (const TokenEntry& entry : *list) {
        const auto index = entry.accountIndex;
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= keyList.size() || entry.owner == nullptr) {
          continue;
        }
        const std::string_view account = keyList[static_cast<std::size_t>(*index)];
        if (account.empty()) continue;
        ownerOf[account] = *entry.owner;
        // Only the balance before matters, as it is taken off the lamports the account held before
        // it was closed.
        if (list == &preEntries && entry.mint != nullptr && *entry.mint == wrappedSOLMint &&
            entry.uiAmountText != nullptr) {
          if (auto amount = sj::decimal(*entry.uiAmountText)) wrappedBefore[account] = *amount;
        }
      }
    }

    Costs costs;
    if (feePayer) {
      double signatures = 1;
      if (const json* list = sj::array(sj::object(&tx, "transaction"), "signatures")) {
        signatures = static_cast<double>(list->size());
      }
      // Capped at the fee, so base and priority add up to what was paid. Two signatures and a fee
      // of 15000 lamports give 10000 base and 5000 priority; a fee of 4000 is all base.
      costs.base = std::min(std::max(signatures, 1.0) * kBaseFeeLamports / kLamportsPerSol, fee);
      costs.priority = std::max(fee - costs.base, 0.0);
    }
    for (const auto& [account, amount] : created) {
      // Opened and closed to the wallet within one transaction: the deposit came back, so it is
      // neither rent paid nor, below, a refund.
      if (closed.contains(account)) continue;
      auto owner = ownerOf.find(account);
      // Owners are known for token accounts only, so a new account of any other sort falls under
      // rentOther, as does a token account opened for someone else.
      if (owner != ownerOf.end() && owner->second == wallet) costs.rentPaid += amount;
      else costs.rentOther += amount;
    }
    for (const std::string& account : closed) {
      if (account.empty() || created.contains(account)) continue;
      auto position = std::find(keyList.begin(), keyList.end(), account);
      if (position == keyList.end() || preBalances == nullptr) continue;
      auto index = static_cast<std::size_t>(position - keyList.begin());
      if (index >= preBalances->size() || !(*preBalances)[index].is_number()) continue;
      double refund = (*preBalances)[index].get<double>() / kLamportsPerSol;
      // A wrapped SOL account holds its coins as lamports on top of the rent. With 1.002 SOL in it
      // and 1 wrapped, only 0.002 is refunded rent.
      if (auto wrapped = wrappedBefore.find(account); wrapped != wrappedBefore.end()) refund -= wrapped->second;
      // Floored for each account, so a shortfall in one cannot eat into the refund of another.
      costs.rentRefunded += std::max(refund, 0.0);
    }

    std::map<std::string, double> named;
    std::map<std::string, double> unnamed;
    for (const auto& [destination, amount] : sent) {
      // Lamports sent to a token account or to an account just created fund that account and are
      // not a payment to someone.
      if (ownerOf.contains(destination) || created.contains(destination) || !(amount > 0)) continue;
      if (FeeAccounts::kind(destination)) named[destination] += amount;
      else if (isOrdinaryWallet(destination)) unnamed[destination] += amount;
    }
    // Must run before unnamed is moved away below. That table is kept in full, even when paidTo
    // turned its entries down.
    costs.paidTo = paidTo(named, unnamed, movement.deltas.toMap<std::string>(), costs.rentOther + costs.rentPaid - costs.rentRefunded);
    if (!unnamed.empty()) costs.unnamed = std::move(unnamed);
    movement.costs = std::move(costs);
  }
  return movement;
}

}  // namespace qx
