/*
 * Turns EVM logs and parsed Solana transactions into PoolSwap records. For EVM pools, raws orders
 * the logs and decodes their words, and swaps then picks which side is the traded token. For
 * Solana, curveSwap reads an event payload, while vaultSwap and poolOfBuy compare token balances
 * before and after the transaction and tie them to accounts by their position in accountKeys. Both
 * routes share one sign rule: an amount going into the pool is positive and an amount leaving it
 * is negative.
 */
#include "Pools/PoolReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Base64.h"
#include "Foundation/Keccak.h"
#include "Market/PlaceInLine.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaJsonRead.h"

namespace qx::PoolReader {
namespace {

namespace sj = solanajson;
using nlohmann::json;

// Gives -1 for a character that is not hex, which word relies on to notice a damaged chunk.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pump.fun trade event, as the program writes it after "Program data: ".
constexpr std::string_view kProgramData = "Program data: ";
// A payload is taken as a trade event only when its first eight bytes equal these.
constexpr std::array<std::uint8_t, 8> kTradeEventTag{0xbd, 0xdb, 0x7f, 0xd3, 0x4e, 0xe6, 0x61, 0xee};
// The last field curveSwap reads starts at byte 105 and is 8 bytes long, so 113 bytes cover all
// its reads.
constexpr std::size_t kTradeEventSize = 113;

// Does no bounds check: the caller must make sure that at + 8 bytes exist. The lowest byte comes
// first, so 00 01 followed by six zero bytes reads as 256.
std::uint64_t littleEndian64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
  return value;
}

// Carries the reserves from a Sync log to the Swap logs after it in raws, with the transaction id
// that a Swap is matched against.
struct PendingSync {
  std::optional<std::string> txID;
  double reserve0 = 0;
  double reserve1 = 0;
};

// The first balance entry of an account among the keys, by its position.
const Balance* firstOf(const std::vector<Balance>& balances, const std::vector<std::string>& keys,
                       std::string_view account) {
  // The index comes from chain data, so it is checked against the key list before use. The result
  // points into `balances` and is valid only as long as that vector is.
  for (const auto& balance : balances) {
    if (balance.accountIndex < 0 || balance.accountIndex >= static_cast<std::int64_t>(keys.size())) continue;
    if (keys[static_cast<std::size_t>(balance.accountIndex)] == account) return &balance;
  }
  return nullptr;
}

}  // namespace

const std::string& syncTopic() {
  static const std::string topic = Keccak::hexOfText("Sync(uint112,uint112)");
  return topic;
}

std::optional<double> word(std::string_view data, std::int64_t k, bool isSigned) {
  if (data.starts_with("0x")) data.remove_prefix(2);
  // The division ignores an unfinished tail: 130 digits hold two words, so k = 2 gives none, as
  // does any k on empty data.
  if (k < 0 || static_cast<std::uint64_t>(k) >= data.size() / 64) return std::nullopt;
  const std::string_view chunk = data.substr(static_cast<std::size_t>(k) * 64, 64);
  std::array<int, 64> digits{};
  std::size_t count = 0;
  for (char c : chunk) {
    const int digit = hexDigit(c);
    if (digit >= 0) digits[count++] = digit;  // other characters are passed over
  }
  // A skipped character leaves fewer than 64 digits, so a damaged word gives none instead of a
  // number with its digits shifted.
  if (count != 64) return std::nullopt;
  double value = 0;
  // A first digit of 8 or more has the top bit set, which makes a signed word negative. Large
  // values are rounded to the precision of a double.
  if (!isSigned || digits[0] <= 7) {
    for (int digit : digits) value = value * 16 + digit;
    return value;
  }
  // Two's complement: −(N + 1), N being the digits complemented.
  for (int digit : digits) value = value * 16 + (15 - digit);
  // A word of 64 f digits complements to 0 and gives -1. Reading it unsigned and then subtracting
  // 2^256 would round that small difference away.
  return -(value + 1);
}

std::vector<Raw> raws(const std::vector<EVMLog>& logs) {
  std::vector<const EVMLog*> ordered;
  ordered.reserve(logs.size());
  for (const auto& log : logs) ordered.push_back(&log);
  // A Swap uses the Sync seen before it, so this order decides which reserves it gets. A missing
  // block or index counts as 0, and logs with equal positions keep the order they came in.
  std::stable_sort(ordered.begin(), ordered.end(), [](const EVMLog* a, const EVMLog* b) {
    const auto ab = a->block.value_or(0);
    const auto bb = b->block.value_or(0);
    if (ab != bb) return ab < bb;
    return a->index.value_or(0) < b->index.value_or(0);
  });

  const std::string& v2 = PlaceInLine::swapTopicV2();
  const std::string& v3 = PlaceInLine::swapTopicV3();
  const std::string& v4 = PlaceInLine::swapTopicV4();
  std::vector<Raw> out;
  std::optional<PendingSync> pending;
  for (const EVMLog* log : ordered) {
    if (log->topics.empty()) continue;
    const std::string topic = asciiLowered(log->topics.front());
    if (topic == syncTopic()) {
      const auto r0 = word(log->data, 0, false);
      const auto r1 = word(log->data, 1, false);
      if (r0 && r1) pending = PendingSync{log->txID, *r0, *r1};
    } else if (topic == v2) {
      // The pending Sync is kept after use, so several Swaps of one transaction each read the
      // latest Sync before them.
      if (!pending || pending->txID != log->txID) continue;
      const auto in0 = word(log->data, 0, false);
      const auto in1 = word(log->data, 1, false);
      const auto out0 = word(log->data, 2, false);
      const auto out1 = word(log->data, 3, false);
      if (!in0 || !in1 || !out0 || !out1) continue;
      // The words hold both inputs and then both outputs, and the net is input less output: 100 in
      // and 0 out gives +100, while 0 in and 40 out gives -40.
      out.push_back(Raw{*log, *in0 - *out0, *in1 - *out1, pending->reserve0, pending->reserve1});
    } else if (topic == v3 || topic == v4) {
      const auto amount0 = word(log->data, 0, true);
      const auto amount1 = word(log->data, 1, true);
      const auto sqrtPriceX96 = word(log->data, 2, false);
      const auto liquidity = word(log->data, 3, false);
      // The root price is a divisor below, so zero must not pass.
      if (!amount0 || !amount1 || !sqrtPriceX96 || !liquidity || !(*sqrtPriceX96 > 0)) continue;
      // The root price is a fixed-point number with 96 fractional bits, so a raw 2^97 becomes 2.
      const double sqrtPrice = std::ldexp(*sqrtPriceX96, -96);
      // The pool manager reports amounts from the swapper's side, pools from their own.
      const double sign = topic == v3 ? 1.0 : -1.0;
      // These events carry no reserves, so virtual ones are worked out from liquidity L and root
      // price s as L / s and L * s. With L = 100 and s = 2 they are 50 and 200, and their ratio 4
      // is the price s * s.
      out.push_back(Raw{*log, sign * *amount0, sign * *amount1, *liquidity / sqrtPrice, *liquidity * sqrtPrice});
    }
  }
  return out;
}

std::vector<PoolSwap> swaps(const std::vector<Raw>& raws, bool tokenIsToken0,
                            const std::function<Date(const EVMLog&)>& time, double scale) {
  std::vector<PoolSwap> out;
  out.reserve(raws.size());
  for (const auto& raw : raws) {
    PoolSwap swap;
    // The four choices below must stay paired: token fields from one side, cash fields from the
    // other. Mixing them would turn the price upside down.
    swap.tokenIn = (tokenIsToken0 ? raw.in0 : raw.in1) * scale;
    swap.token = (tokenIsToken0 ? raw.after0 : raw.after1) * scale;
    swap.cashIn = tokenIsToken0 ? raw.in1 : raw.in0;
    swap.cash = tokenIsToken0 ? raw.after1 : raw.after0;
    // Topic 2 is the recipient of a pool's Swap and the sender of the pool manager's.
    if (raw.log.topics.size() >= 3 && raw.log.topics[2].size() >= 40) {
      // An indexed address is padded on the left to 32 bytes, so the last 40 hex digits are the
      // address itself.
      const std::string& topic = raw.log.topics[2];
      swap.trader = "0x" + asciiLowered(std::string_view(topic).substr(topic.size() - 40));
    }
    swap.time = time(raw.log);
    swap.block = raw.log.block.value_or(0);
    swap.index = raw.log.index.value_or(0);
    // The swaps of one transaction come together: they share one text of its id.
    if (raw.log.txID && !out.empty() && !out.back().txID.empty() && out.back().txID == *raw.log.txID) {
      swap.txID = out.back().txID;
    } else {
      swap.txID = raw.log.txID.value_or("");
    }
    out.push_back(std::move(swap));
  }
  return out;
}

std::optional<PoolSwap> curveSwap(const json& transaction, std::string_view mint, const std::string& signature,
                                  std::int64_t index) {
  const json* meta = sj::object(&transaction, "meta");
  const auto mintKey = SolanaKey::fromText(mint);
  if (meta == nullptr || !mintKey) return std::nullopt;
  const json* messages = sj::array(meta, "logMessages");
  if (messages == nullptr) return std::nullopt;
  for (const auto& line : *messages) {
    if (!line.is_string()) continue;
    const auto& text = line.get_ref<const std::string&>();
    if (!text.starts_with(kProgramData)) continue;
    const auto bytes = base64Decode(std::string_view(text).substr(kProgramData.size()));
    // This check must come before the comparisons and reads below, which do not look at the size.
    // A longer payload is accepted and its extra bytes are ignored.
    if (!bytes || bytes->size() < kTradeEventSize) continue;
    if (!std::equal(kTradeEventTag.begin(), kTradeEventTag.end(), bytes->begin())) continue;
    // Bytes 8 to 39 hold the mint of the event. One transaction may carry trades of several mints,
    // so the others are passed over.
    if (!std::equal(mintKey->bytes.begin(), mintKey->bytes.end(), bytes->begin() + 8)) continue;

    // Raw integers become whole units: 2000000000 gives 2 SOL, and 1500000 gives 1.5 tokens.
    const double sol = static_cast<double>(littleEndian64(*bytes, 40)) / 1e9;
    const double tokens = static_cast<double>(littleEndian64(*bytes, 48)) / 1e6;
    const bool isBuy = (*bytes)[56] != 0;
    std::array<std::uint8_t, 32> user{};
    std::copy(bytes->begin() + 57, bytes->begin() + 89, user.begin());

    PoolSwap swap;
    // The event's amounts are unsigned, so the buy flag sets the signs. A buy of 1.5 tokens for 2
    // SOL gives tokenIn -1.5 and cashIn +2.
    swap.tokenIn = isBuy ? -tokens : tokens;
    swap.cashIn = isBuy ? sol : -sol;
    swap.cash = static_cast<double>(littleEndian64(*bytes, 97)) / 1e9;
    swap.token = static_cast<double>(littleEndian64(*bytes, 105)) / 1e6;
    swap.trader = SolanaKey::fromBytes(user).description();
    swap.time = blockTime(transaction);
    swap.block = slot(transaction);
    swap.txID = signature;
    swap.index = index;
    return swap;
  }
  return std::nullopt;
}

std::optional<PoolSwap> vaultSwap(const json& transaction, std::string_view tokenVault, std::string_view cashVault,
                                  const std::string& signature, std::int64_t index) {
  const json* meta = sj::object(&transaction, "meta");
  if (meta == nullptr) return std::nullopt;
  const auto keys = accountKeys(transaction);
  const auto post = tokenBalances(*meta, "postTokenBalances");
  const auto pre = tokenBalances(*meta, "preTokenBalances");

  // The balances after the trade become the reserves, so both vaults must have an entry there.
  const Balance* tokenAfter = firstOf(post, keys, tokenVault);
  const Balance* cashAfter = firstOf(post, keys, cashVault);
  if (tokenAfter == nullptr || cashAfter == nullptr) return std::nullopt;
  const Balance* tokenBefore = firstOf(pre, keys, tokenVault);
  const Balance* cashBefore = firstOf(pre, keys, cashVault);
  // A vault without an earlier entry counts as having held 0, so its whole later balance is the
  // change.
  const double tokenWas = tokenBefore ? tokenBefore->amount : 0;
  const double cashWas = cashBefore ? cashBefore->amount : 0;
  // A transaction that did not move the pool's tokens is no swap.
  if (!(tokenAfter->amount > 0) || tokenAfter->amount == tokenWas || !(cashAfter->amount > 0)) return std::nullopt;

  PoolSwap swap;
  // A token vault going from 1000 to 900 while the cash vault goes from 10 to 11 gives tokenIn
  // -100 and cashIn +1, which is a buy.
  swap.tokenIn = tokenAfter->amount - tokenWas;
  swap.cashIn = cashAfter->amount - cashWas;
  swap.token = tokenAfter->amount;
  swap.cash = cashAfter->amount;
  swap.trader = PlaceInLine::signerOf(transaction);
  swap.time = blockTime(transaction);
  swap.block = slot(transaction);
  swap.txID = signature;
  swap.index = index;
  return swap;
}

std::optional<PoolOfBuy> poolOfBuy(const json& transaction, std::string_view mint,
                                   const std::set<std::string, std::less<>>& cash,
                                   const std::set<std::string, std::less<>>& own) {
  const json* meta = sj::object(&transaction, "meta");
  if (meta == nullptr) return std::nullopt;
  const auto keys = accountKeys(transaction);
  const auto pre = tokenBalances(*meta, "preTokenBalances");
  const auto post = tokenBalances(*meta, "postTokenBalances");
  // An account not listed before the transaction counts as 0, so a newly funded one shows its full
  // balance as movement.
  const auto before = [&pre](std::int64_t accountIndex) {
    for (const auto& balance : pre) {
      if (balance.accountIndex == accountIndex) return balance.amount;
    }
    return 0.0;
  };
  const auto inKeys = [&keys](std::int64_t accountIndex) {
    return accountIndex >= 0 && accountIndex < static_cast<std::int64_t>(keys.size());
  };

  // One owner's token account with its best cash account. The pointers refer to entries of `post`,
  // which must stay unchanged until the result is built.
  struct Candidate {
    const Balance* token = nullptr;
    const Balance* partner = nullptr;
    bool cashAgainstToken = false;
    double delta = 0;
  };
  std::optional<Candidate> best;
  for (const auto& entry : post) {
    if (entry.mint != mint || own.contains(entry.owner)) continue;
    const double delta = entry.amount - before(entry.accountIndex);
    // Accounts that did not move took no part in the trade, and a NaN would upset the comparisons
    // in beats.
    if (delta == 0 || std::isnan(delta)) continue;

    const Balance* opposite = nullptr;
    const Balance* any = nullptr;
    for (const auto& partner : post) {
      if (partner.owner != entry.owner || !cash.contains(partner.mint)) continue;
      if (any == nullptr || partner.amount > any->amount) any = &partner;
      const double change = partner.amount - before(partner.accountIndex);
      // A negative product means the two moved in opposite directions: tokens -500 and cash +2
      // give -1000. The largest such cash account is preferred, and `any` is the fallback when
      // there is none.
      if (change * delta < 0 && (opposite == nullptr || partner.amount > opposite->amount)) opposite = &partner;
    }
    Candidate candidate{&entry, opposite ? opposite : any, opposite != nullptr, delta};
    // This must precede beats, which reads the partner without a check.
    if (candidate.partner == nullptr) continue;
    // Both positions are checked here because the result indexes `keys` with them directly.
    if (!inKeys(entry.accountIndex) || !inKeys(candidate.partner->accountIndex)) continue;

    const auto beats = [](const Candidate& a, const Candidate& b) {
      if (a.cashAgainstToken != b.cashAgainstToken) return a.cashAgainstToken;
      if (std::fabs(a.delta) != std::fabs(b.delta)) return std::fabs(a.delta) > std::fabs(b.delta);
      return a.partner->amount > b.partner->amount;
    };
    // An exact tie keeps the earlier entry, so the result follows the order of the list.
    if (!best || beats(candidate, *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return PoolOfBuy{best->token->owner, keys[static_cast<std::size_t>(best->token->accountIndex)],
                   keys[static_cast<std::size_t>(best->partner->accountIndex)], best->partner->mint};
}

std::vector<std::string> accountKeys(const json& transaction) {
  const json* keys = sj::array(sj::object(sj::object(&transaction, "transaction"), "message"), "accountKeys");
  if (keys == nullptr) return {};
  std::vector<std::string> out;
  out.reserve(keys->size());
  for (const auto& key : *keys) {
    // One malformed key empties the whole list, so no balance can then be matched to an account.
    if (!key.is_object()) return {};
    const std::string* pubkey = sj::text(&key, "pubkey");
    // The empty text holds the place: accountIndex counts positions in this list, and leaving an
    // entry out would shift all later accounts.
    out.push_back(pubkey ? *pubkey : std::string());
  }
  return out;
}

std::vector<Balance> tokenBalances(const json& meta, std::string_view key) {
  const json* list = sj::array(&meta, key);
  if (list == nullptr) return {};
  std::vector<Balance> out;
  for (const auto& entry : *list) {
    const auto accountIndex = sj::integer(&entry, "accountIndex");
    const std::string* owner = sj::text(&entry, "owner");
    const std::string* mint = sj::text(&entry, "mint");
    if (!accountIndex || owner == nullptr || mint == nullptr) continue;
    Balance balance{*accountIndex, *owner, *mint, 0};
    const json* amount = sj::object(&entry, "uiTokenAmount");
    std::optional<double> value;
    // The text form is tried first, and the number is used only when the text is absent or does
    // not parse.
    if (const std::string* text = sj::text(amount, "uiAmountString")) value = sj::decimal(*text);
    if (!value) value = sj::number(amount, "uiAmount");
    balance.amount = value.value_or(0);
    out.push_back(std::move(balance));
  }
  return out;
}

Date blockTime(const json& transaction) { return sj::number(&transaction, "blockTime").value_or(0); }

std::int64_t slot(const json& transaction) { return sj::integer(&transaction, "slot").value_or(0); }

}  // namespace qx::PoolReader
