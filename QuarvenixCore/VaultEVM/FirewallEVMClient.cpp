/*
 * Reads and operates one vault contract through a node's JSON-RPC, from deploying and funding it
 * to buying and selling tokens against WETH. Reads go out as eth_call and come back as bytes,
 * which are cut into 32-byte words and then into numbers or addresses. Whatever is sent goes
 * through transact, which prices, signs and sends under a lock per signer and returns once the
 * receipt shows success. A buy chains most of this: it compares the policy with the chain, fills
 * and cosigns an attestation, simulates the buy and a sale, and then sends. Trouble surfaces as a
 * thrown FirewallFailure, whose kind decides whether a caller catches it, so changing a kind
 * changes control flow.
 */
#include "VaultEVM/FirewallEVMClient.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>

#include "Foundation/Hex.h"
#include "Sources/CallData.h"
#include "Vault/WideMath.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/RevertText.h"

namespace qx {
namespace {

using Bytes = FirewallEVMClient::Bytes;
using ByteView = FirewallEVMClient::ByteView;
using Address = FirewallEVMClient::Address;

// Empty bytes give a bare "0x", which is how a plain ether transfer carries its data.
std::string hex0x(ByteView bytes) { return "0x" + hexLower(bytes); }

// JSON-RPC quantities have no leading zeros, so digits are made from the low end until nothing is
// left: 26 gives "a", then "1" in front of it, hence "0x1a". Zero would leave the loop without a
// digit and has its own answer.
std::string quantityText(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (value == 0) return "0x0";
  std::string digits;
  for (; value != 0; value >>= 4) digits.insert(digits.begin(), kDigits[value & 0xF]);
  return "0x" + digits;
}

// The rest of a node's text after its first two characters as a base-16 number of at most
// 128 bits; none for an empty rest, a character that is no digit, or a larger value.
std::optional<UInt128> hexRest128(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() <= 2) return std::nullopt;
  UInt128 out = 0;
  for (char c : std::string_view(text).substr(2)) {
    int digit = hexDigitValue(c);
    // The test comes before the shift: once any of the top four bits is set, another digit would
    // push them out. So 32 significant digits fit and a 33rd is refused, while leading zeros cost
    // nothing.
    if (digit < 0 || (out >> 124) != 0) return std::nullopt;
    out = (out << 4) | static_cast<unsigned>(digit);
  }
  return out;
}

// The words are appended exactly as given, so each must already be padded to 32 bytes. A call with
// two addresses comes to 4 + 64 = 68 bytes.
Bytes calldata(std::string_view signature, std::initializer_list<ByteView> words = {}) {
  auto selector = FirewallEVM::selector(signature);
  Bytes out(selector.begin(), selector.end());
  for (ByteView word : words) out.insert(out.end(), word.begin(), word.end());
  return out;
}

Bytes addressWord(ByteView address) { return ABI::padWord(address); }

// The last 20 bytes of a reply as an address; none when they are all zero or there are none.
std::optional<Address> replyAddress(ByteView reply) {
  if (reply.empty()) return std::nullopt;
  Address out{};
  // An address sits at the right end of its 32-byte word, so the 12 bytes before it are skipped. A
  // reply shorter than 20 bytes is aligned to the right too, with zeros in front.
  std::size_t count = std::min<std::size_t>(reply.size(), 20);
  std::copy(reply.end() - static_cast<std::ptrdiff_t>(count), reply.end(), out.end() - static_cast<std::ptrdiff_t>(count));
  // The Uniswap factories answer the zero address for a pair or pool that does not exist, so it
  // must not pass for a real one.
  if (std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  return out;
}

// The form with both end iterators also compares lengths, so views of different sizes are unequal
// and neither is read past its end.
bool sameAddress(ByteView a, ByteView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// A whole 32-byte word as a double, all of it (a V3 price root takes 160 bits).
double wordDouble(ByteView word) {
  // Beyond 53 bits each step rounds, so this suits prices and not exact amounts. The largest word,
  // just under 2^256, is well within a double's range.
  double out = 0;
  for (std::uint8_t byte : word) out = out * 256 + byte;
  return out;
}

std::string decimal(UInt128 value) {
  if (value == 0) return "0";
  std::string digits;
  for (; value != 0; value /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
  return digits;
}

// Throws where a plain cast would wrap: 4294967296 read as a 32-bit number would otherwise turn
// into 0 without a sign.
template <class T>
T narrowed(UInt128 value) {
  if (value > static_cast<UInt128>(std::numeric_limits<T>::max())) throw FirewallFailure::node("value out of range");
  return static_cast<T>(value);
}

// Zero is how the contract's time fields say "not set", so it becomes no value instead of the
// first second of 1970.
std::optional<Date> instantAbove0(UInt128 seconds) {
  if (seconds == 0) return std::nullopt;
  return static_cast<Date>(narrowed<std::int64_t>(seconds));
}

// Returns a copy. The field that chainAddress picks from it lives until the end of that one
// expression, so no reference to it may be kept.
FirewallVault::EVMChain chainOf(const FirewallVault& vault) {
  if (!vault.evm) throw FirewallFailure::noPool();
  return *vault.evm;
}

// The chain's contract address; noPool when the record has none that reads.
Bytes chainAddress(const FirewallVault& vault, std::string FirewallVault::EVMChain::*field) {
  auto bytes = bytesFromHex0x(chainOf(vault).*field);
  if (!bytes || bytes->size() != 20) throw FirewallFailure::noPool();
  return *bytes;
}

// A network that is not an EVM one gives 0.
std::uint64_t chainIdOf(const VaultNetwork& network) {
  const auto* evm = std::get_if<VaultNetwork::EVM>(&network.chain);
  return evm ? evm->chainId : 0;
}

// Compares before adding, since an unsigned sum past the maximum would wrap to a small number and
// pass as a gas limit or fee.
std::uint64_t checkedSum(std::uint64_t a, std::uint64_t b) {
  if (a > std::numeric_limits<std::uint64_t>::max() - b) throw FirewallFailure::node("no gas price");
  return a + b;
}

// One lock per signing address for the whole process: from the nonce read to the send, two
// transactions of one signer never overlap, so they never get the same nonce.
std::mutex& signerLock(const Address& address) {
  static std::mutex registry;
  static std::map<Address, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(registry);
  // The map holds pointers, and entries are not removed, so the returned reference stays valid
  // after the registry lock is released. The registry lock covers the lookup alone; waiting for a
  // busy signer does not block the others.
  auto& lock = locks[address];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

std::uint64_t randomNonce() {
  std::uint64_t nonce = 0;
  // Zero is drawn again, so an attestation's nonce is never 0. A failing random source throws, as
  // the bytes could then not be relied on to be random.
  while (nonce == 0) {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce)) != 1)
      throw FirewallFailure::failed("no random nonce");
  }
  return nonce;
}

// Uniswap V3 fees in millionths, so 10000 is 1% and 100 is 0.01%. The order matters for ties in
// bestMarket, where the earlier pool stays.
constexpr std::array<std::uint32_t, 4> kFeeTiers{10000, 3000, 500, 100};

}  // namespace

// The parameter has the member's name and has been moved from by the time rpc is built, hence
// this->vault. That relies on the class declaring vault before rpc, because members are
// initialised in declaration order.
FirewallEVMClient::FirewallEVMClient(FirewallVault vault, std::shared_ptr<const HttpClient> session)
    : vault(std::move(vault)), rpc{this->vault.network.rpc, std::move(session)} {}

// The record's text is parsed on every use, so a client may exist without an address yet; create
// depends on that. Text that is not exactly 20 bytes throws before the copy into the fixed array.
Address FirewallEVMClient::vaultAddress() const {
  auto bytes = bytesFromHex0x(vault.address);
  if (!bytes || bytes->size() != 20) throw FirewallFailure::failed("no vault at " + vault.address);
  Address out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// The chain id comes from the node itself, so the network that is checked against the allowed ones
// is the one the node really serves, whatever the caller took the address for.
VaultNetwork FirewallEVMClient::network(const std::string& url, std::shared_ptr<const HttpClient> session) {
  FirewallRPC node{url, std::move(session)};
  auto chainId = hexQuantity(node.call("eth_chainId", nlohmann::json::array(), timeout));
  if (!chainId) throw FirewallFailure::node("no chain id");
  VaultNetwork network{VaultNetwork::EVM{*chainId}, url};
  if (!network.allowed()) throw FirewallFailure::networkNotAllowed();
  return network;
}

// Runs against the latest block and changes nothing on the chain. The bytes can be shorter than
// the function's usual answer, so callers that index words count them first.
Bytes FirewallEVMClient::ethCall(ByteView to, ByteView data, std::optional<ByteView> from) const {
  nlohmann::json call{{"to", hex0x(to)}, {"data", hex0x(data)}};
  if (from) call["from"] = hex0x(*from);
  nlohmann::json result = rpc.call("eth_call", nlohmann::json::array({call, "latest"}), timeout);
  if (!result.is_string()) throw FirewallFailure::node("unreadable eth_call");
  auto bytes = bytesFromHex0x(result.get<std::string>());
  if (!bytes) throw FirewallFailure::node("unreadable eth_call");
  return *bytes;
}

// Bytes after the last whole word are dropped: 70 bytes give two words. An empty reply gives an
// empty list.
std::vector<FirewallEVMClient::Word> FirewallEVMClient::words(ByteView bytes) {
  std::vector<Word> out;
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    Word word{};
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 32),
              word.begin());
    out.push_back(word);
  }
  return out;
}

// Reads the last 16 bytes at most, so of a 32-byte word the lower half counts. An empty view gives
// 0.
UInt128 FirewallEVMClient::bigEndianUInt128(ByteView bytes) {
  ByteView tail = bytes.size() > 16 ? bytes.last(16) : bytes;
  UInt128 out = 0;
  for (std::uint8_t byte : tail) out = (out << 8) | byte;
  return out;
}

Bytes FirewallEVMClient::readGetter(std::string_view name) const {
  Address address = vaultAddress();
  return ethCall(address, calldata(std::string(name) + "()"));
}

UInt128 FirewallEVMClient::tokenBalance(ByteView token, ByteView holder) const {
  return bigEndianUInt128(ethCall(token, calldata("balanceOf(address)", {addressWord(holder)})));
}

UInt128 FirewallEVMClient::balance(ByteView address) const {
  nlohmann::json result = rpc.call("eth_getBalance", nlohmann::json::array({hex0x(address), "latest"}), timeout);
  // 128 bits are needed here because 2^64 wei is only about 18.4 ether. An answer that does not
  // read as a quantity counts as 0, while a failed request still throws.
  return hexRest128(result).value_or(0);
}

// Starts the single getters on threads of their own, reads the queued changes on this thread
// meanwhile, and then collects the getters' results. A limit or time too large for its field
// throws instead of being cut, so a returned state has no wrapped numbers.
FirewallState FirewallEVMClient::state() const {
  const Address address = vaultAddress();
  auto weth = bytesFromHex0x(vault.evm ? vault.evm->weth : std::string());
  if (!weth || weth->size() != 20) throw FirewallFailure::failed("no vault at " + vault.address);

  // The single values, read side by side; waiting in a fixed order fixes which failure
  // is reported, and leaving waits for every read.
  static constexpr std::array<const char*, 12> kGetters{"owner",      "keeper",    "cosignerX",  "cosignerY",
                                                         "policyHash", "limits",    "delay",      "pausedUntil",
                                                         "spentToday", "buysToday", "lastBuyAt", "openCount"};
  std::vector<std::future<Bytes>> reads;
  // The name is captured by value because the loop variable changes while the threads run.
  // Capturing this is sound because the futures are local and their destructors wait for the
  // tasks.
  for (const char* name : kGetters)
    reads.push_back(std::async(std::launch::async, [this, name] { return readGetter(name); }));
  Bytes wethBytes = *weth;
  auto cash = std::async(std::launch::async, [this, wethBytes, address] { return tokenBalance(wethBytes, address); });
  // The index is the position in kGetters, so reordering that list means changing the numbers
  // below: 5 is limits, 7 is pausedUntil, 10 is lastBuyAt. A future hands out its result once, so
  // each index may be asked for a single time. A read that failed throws here.
  auto value = [&reads](std::size_t index) { return reads[index].get(); };

  FirewallState state;
  for (FirewallKind kind : kAllFirewallKinds) {
    auto reply = ethCall(address, FirewallEVM::pending(kind));
    auto all = words(reply);
    // Word 1 holds the time the change falls due, and 0 there means nothing of this kind is
    // queued. Word 2 is 1 when the owner queued it, and the arguments start at word 4.
    if (all.size() < 4 || bigEndianUInt128(all[1]) == 0) continue;
    // A reply of exactly four words leaves this empty, which is why each branch below tests the
    // count before indexing.
    std::vector<Word> args(all.begin() + 4, all.end());
    FirewallState::Pending entry;
    entry.kind = kind;
    entry.eta = static_cast<Date>(narrowed<std::int64_t>(bigEndianUInt128(all[1])));
    entry.byOwner = bigEndianUInt128(all[2]) == 1;
    auto argumentDecimal = [&args] { return args.empty() ? std::string() : decimal(bigEndianUInt128(args[0])); };
    // Seven arguments are the policy hash and the six limits. With fewer, the entry falls through
    // to the last branch and shows its first word as a number; a withdrawal with fewer than two
    // does the same.
    if (kind == FirewallKind::policy && args.size() >= 7) {
      entry.policy = FirewallState::Pending::Policy{
          Bytes(args[0].begin(), args[0].end()),
          FirewallLimits{bigEndianUInt128(args[1]), bigEndianUInt128(args[2]), narrowed<std::uint32_t>(bigEndianUInt128(args[3])),
                         narrowed<std::uint32_t>(bigEndianUInt128(args[4])), narrowed<std::uint32_t>(bigEndianUInt128(args[5])),
                         narrowed<std::uint16_t>(bigEndianUInt128(args[6]))}};
    } else if (kind == FirewallKind::cosigner) {
      for (std::size_t i = 0; i < std::min<std::size_t>(2, args.size()); ++i)
        entry.detail += (i ? " " : "") + hex0x(args[i]);
    } else if (kind == FirewallKind::keeper) {
      // The argument is a padded word, so the address is its last 20 bytes.
      if (!args.empty()) entry.detail = hex0x(ByteView(args[0]).last(20));
    } else if (kind == FirewallKind::withdraw && args.size() >= 2) {
      entry.detail = hex0x(ByteView(args[0]).last(20)) + " " + decimal(bigEndianUInt128(args[1]));
    } else {
      // For the remaining kinds the first argument is shown in decimal, and a change without
      // arguments gets an empty detail.
      entry.detail = argumentDecimal();
    }
    state.pending.push_back(std::move(entry));
  }

  auto limitWords = words(value(5));
  // The count is checked before the six words are indexed. They stand in the order of the limits'
  // fields, one place earlier than in a queued policy, where the hash comes first.
  if (limitWords.size() < 6) throw FirewallFailure::failed("no vault at " + vault.address);
  state.limits = FirewallLimits{bigEndianUInt128(limitWords[0]),
                                bigEndianUInt128(limitWords[1]),
                                narrowed<std::uint32_t>(bigEndianUInt128(limitWords[2])),
                                narrowed<std::uint32_t>(bigEndianUInt128(limitWords[3])),
                                narrowed<std::uint32_t>(bigEndianUInt128(limitWords[4])),
                                narrowed<std::uint16_t>(bigEndianUInt128(limitWords[5]))};

  // A block without a readable timestamp leaves chainTime at its initial value; the rest of the
  // state is still returned.
  nlohmann::json block = rpc.call("eth_getBlockByNumber", nlohmann::json::array({"latest", false}), timeout);
  if (block.is_object() && block.contains("timestamp"))
    if (auto time = hexQuantity(block["timestamp"])) state.chainTime = static_cast<Date>(*time);

  state.pausedUntil = instantAbove0(bigEndianUInt128(value(7)));
  state.lastBuyAt = instantAbove0(bigEndianUInt128(value(10)));
  auto addressText = [](const Bytes& reply) {
    std::string text = hex0x(reply);
    // A 32-byte word makes 66 characters, "0x" and 64 digits, and the last 40 are the address
    // without its padding.
    return "0x" + (text.size() > 40 ? text.substr(text.size() - 40) : text);
  };
  state.owner = addressText(value(0));
  state.keeper = addressText(value(1));
  // The cosigner's key is kept as x followed by y, 64 bytes when both getters answer one word.
  state.cosigner = value(2);
  Bytes y = value(3);
  state.cosigner.insert(state.cosigner.end(), y.begin(), y.end());
  state.policyHash = value(4);
  state.delay = static_cast<double>(bigEndianUInt128(value(6)));
  state.spentToday = bigEndianUInt128(value(8));
  state.buysToday = narrowed<std::uint32_t>(bigEndianUInt128(value(9)));
  state.openCount = narrowed<std::int64_t>(bigEndianUInt128(value(11)));
  state.cash = cash.get();
  return state;
}

// Pools and quotes.

std::vector<FirewallEVMClient::Market> FirewallEVMClient::markets(ByteView token) const {
  // All three addresses are looked up first, so an incomplete record fails before the node is
  // asked anything.
  Bytes v2 = chainAddress(vault, &FirewallVault::EVMChain::v2Factory);
  Bytes v3 = chainAddress(vault, &FirewallVault::EVMChain::v3Factory);
  Bytes weth = chainAddress(vault, &FirewallVault::EVMChain::weth);

  std::vector<Market> candidates;
  // V2 has one pair for two tokens, whichever is named first. V3 has a separate pool per fee tier,
  // so at most five candidates come back, the V2 pair in front.
  if (auto pair = replyAddress(ethCall(v2, calldata("getPair(address,address)", {addressWord(token), addressWord(weth)}))))
    candidates.push_back({Attestation::Venue::uniswapV2, *pair});
  for (std::uint32_t tier : kFeeTiers) {
    auto reply = ethCall(v3, calldata("getPool(address,address,uint24)",
                                      {addressWord(token), addressWord(weth), ABI::uintWord(tier)}));
    if (auto found = replyAddress(reply)) candidates.push_back({Attestation::Venue::uniswapV3, *found});
  }
  return candidates;
}

// Quotes each candidate for the real amount, so a pool's depth counts and not just its price: a
// shallow pool may win for a small trade and lose for a large one. Leaving the record without a
// quoter takes the V3 pools out of the choice, since their quotes throw, but a V2 pair can still
// win.
FirewallEVMClient::Market FirewallEVMClient::bestMarket(ByteView token, bool selling, UInt128 amount) const {
  Bytes weth = chainAddress(vault, &FirewallVault::EVMChain::weth);
  std::optional<Market> best;
  UInt128 bestQuote = 0;
  for (const Market& candidate : markets(token)) {
    UInt128 out = 0;
    try {
      out = selling ? quote(candidate.venue, candidate.pool, token, weth, amount)
                    : quote(candidate.venue, candidate.pool, weth, token, amount);
    } catch (const FirewallFailure&) {
      continue;  // a market that cannot be quoted is not traded in
    }
    // Strictly greater, starting from 0: a pool that would pay nothing is not chosen, and on a tie
    // the earlier one stays. Quotes of 0, 700 and 700 pick the second. If none pays, the result is
    // noPool.
    if (out > bestQuote) {
      best = candidate;
      bestQuote = out;
    }
  }
  if (!best) throw FirewallFailure::noPool();
  return *best;
}

// The spend is in WETH units here; salePool takes its amount in the token's own units.
FirewallEVMClient::Market FirewallEVMClient::pool(ByteView token, UInt128 spend) const {
  return bestMarket(token, false, spend);
}

FirewallEVMClient::Market FirewallEVMClient::salePool(ByteView token, UInt128 amount) const {
  return bestMarket(token, true, amount);
}

// Works out a V2 trade locally from the pair's reserves, and asks the quoter contract for a V3
// trade, whose result depends on liquidity spread over price ranges. Both give the output in the
// base units of tokenOut.
UInt128 FirewallEVMClient::quote(Attestation::Venue venue, ByteView pool, ByteView tokenIn, ByteView tokenOut,
                                 UInt128 amount) const {
  if (venue == Attestation::Venue::uniswapV2) {
    auto reserves = words(ethCall(pool, calldata("getReserves()")));
    if (reserves.size() < 2) throw FirewallFailure::noPool();
    Bytes token0 = ethCall(pool, calldata("token0()"));
    UInt128 reserve0 = bigEndianUInt128(reserves[0]), reserve1 = bigEndianUInt128(reserves[1]);
    auto first = replyAddress(token0);
    // The pair orders its reserves by its own token0 and token1, so this decides which one the
    // input is added to. Swapping them would quote the trade in the opposite direction.
    bool inIsToken0 = first && sameAddress(*first, tokenIn);
    UInt128 reserveIn = inIsToken0 ? reserve0 : reserve1;
    UInt128 reserveOut = inIsToken0 ? reserve1 : reserve0;
    // V2 keeps 0.3% of the input, so 997000 parts of a million take part in the trade. With 1000
    // in and reserves of 10000 and 50000, 997 count, and the output is 997 * 50000 / (10000 +
    // 997), about 4533.
    UInt128 inWithFee = WideMath::mulDiv(amount, 997000, 1000000);
    // The product of two 128-bit numbers can need 256 bits, so it is kept wide until the division.
    return WideMath::divide(WideMath::multiply(inWithFee, reserveOut), WideMath::add(reserveIn, inWithFee));
  }
  Bytes quoter = chainAddress(vault, &FirewallVault::EVMChain::quoter);
  // The quoter finds the pool by its two tokens and fee, not by its address, so the fee is read
  // from the pool itself. The last word of the call, 0, sets no price limit, and the first word of
  // the reply is the output amount.
  UInt128 fee = bigEndianUInt128(ethCall(pool, calldata("fee()")));
  auto reply = words(ethCall(quoter, calldata("quoteExactInputSingle((address,address,uint256,uint24,uint160))",
                                              {addressWord(tokenIn), addressWord(tokenOut), ABI::uintWord(amount),
                                               ABI::uintWord(fee), ABI::uintWord(0)})));
  if (reply.empty()) throw FirewallFailure::noPool();
  return bigEndianUInt128(reply[0]);
}

// The vault answers with an address alone, so the venue has to be found by asking the pool. A zero
// address means the vault has no pool noted for the token.
std::optional<FirewallEVMClient::Market> FirewallEVMClient::heldPool(ByteView token) const {
  auto found = replyAddress(ethCall(vaultAddress(), calldata("poolOf(address)", {addressWord(token)})));
  if (!found) return std::nullopt;
  return Market{venueOf(*found), *found};
}

// Starts from the record and replaces its contract addresses with those the vault itself reports.
// Only a missing WETH address is fatal, since the vault's cash is counted in it.
FirewallVault::EVMChain FirewallEVMClient::ownChain() const {
  FirewallVault::EVMChain out = vault.evm.value_or(FirewallVault::EVMChain{});
  // The record's text of an address stays when the vault names the same one, in whatever case.
  auto take = [this](const char* getter, std::string& into) {
    auto found = replyAddress(readGetter(getter));
    const auto kept = bytesFromHex0x(into);
    if (found && kept && sameAddress(*found, *kept)) return true;
    // The target is overwritten with the zero address even when the result is false. Callers that
    // want to keep the old text must pass a copy.
    into = found ? hex0x(*found) : "0x" + std::string(40, '0');
    return found.has_value();
  };
  if (!take("weth", out.weth)) throw FirewallFailure::failed("no vault at " + vault.address);
  // A chain without one of the factories names the zero address, which the vault then never
  // trades on.
  take("v2Factory", out.v2Factory);
  take("v3Factory", out.v3Factory);
  // The earlier contract has no such getter: its call reverts, which the node reports as its
  // failure, a moment after the same node answered the others. Its record's quoter stays.
  std::string quoting = out.quoter;
  try {
    if (take("quoter", quoting)) out.quoter = quoting;
  } catch (const FirewallFailure& failure) {
    // Just the two kinds a reverted call can show up as are tolerated; anything else is passed on
    // unchanged.
    if (failure.kind() != FirewallFailure::Case::node && failure.kind() != FirewallFailure::Case::refused) throw;
  }
  return out;
}

// A yes-or-no probe: a failed request counts as no, just like a zero address.
bool FirewallEVMClient::namesQuoter() const {
  try {
    return replyAddress(readGetter("quoter")).has_value();
  } catch (const FirewallFailure&) {
    return false;
  }
}

// Tells the venues apart by getReserves, which a V2 pair answers with its reserves and a V3 pool
// does not have. Everything that fails to answer counts as V3, so this is meant for addresses
// already known to be pools.
Attestation::Venue FirewallEVMClient::venueOf(ByteView pool) const {
  try {
    if (words(ethCall(pool, calldata("getReserves()"))).size() >= 2) return Attestation::Venue::uniswapV2;
  } catch (const FirewallFailure&) {
    // A V3 pool has no reserves to answer.
  }
  return Attestation::Venue::uniswapV3;
}

// Gives the token's price in the pool's other token, base unit for base unit without regard to
// decimals, and the amount of WETH in the pool as a measure of its depth. It ignores trade size
// and fee, so it is no substitute for quote.
FirewallEVMClient::Spot FirewallEVMClient::spot(Attestation::Venue venue, ByteView pool, ByteView token) const {
  auto first = replyAddress(ethCall(pool, calldata("token0()")));
  bool tokenIs0 = first && sameAddress(*first, token);
  if (venue == Attestation::Venue::uniswapV2) {
    auto reserves = words(ethCall(pool, calldata("getReserves()")));
    if (reserves.size() < 2) throw FirewallFailure::noPool();
    double reserve0 = static_cast<double>(bigEndianUInt128(reserves[0]));
    double reserve1 = static_cast<double>(bigEndianUInt128(reserves[1]));
    double own = tokenIs0 ? reserve0 : reserve1;
    double other = tokenIs0 ? reserve1 : reserve0;
    // Also keeps the division below from running on an empty pair. A token reserve of 200 against
    // 50 WETH gives a price of 0.25 and a depth of 50.
    if (!(own > 0)) throw FirewallFailure::noPool();
    return {other / own, other};
  }
  auto slot = words(ethCall(pool, calldata("slot0()")));
  if (slot.empty()) throw FirewallFailure::noPool();
  // slot0 starts with the square root of the price times 2^96. The square is the amount of token1
  // for one token0: a word of 2^97 gives a root of 2 and a price of 4, or 1/4 when the token is
  // token1.
  double root = std::ldexp(wordDouble(slot[0]), -96);
  double squared = root * root;
  // A pool that was created but not initialised has a root of 0, which would make the inverse
  // below infinite.
  if (!(squared > 0) || !std::isfinite(squared)) throw FirewallFailure::noPool();
  Bytes weth = chainAddress(vault, &FirewallVault::EVMChain::weth);
  // V3 pools have no reserves to read, so the WETH balance they hold is used instead.
  double cash = static_cast<double>(tokenBalance(weth, pool));
  return {tokenIs0 ? squared : 1 / squared, cash};
}

// Transactions.

std::optional<std::uint64_t> FirewallEVMClient::hexQuantity(const nlohmann::json& value) {
  // A number that needs more than 64 bits gives none instead of its lower part.
  auto wide = hexRest128(value);
  if (!wide || *wide > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(*wide);
}

// Leaving out "to" is what makes a request a contract creation, so a missing address must not be
// replaced by a zero one. transact uses the same object again to replay a reverted transaction.
nlohmann::json FirewallEVMClient::requestObject(ByteView from, const std::optional<Address>& to, ByteView data,
                                                std::uint64_t value) {
  nlohmann::json request{{"from", hex0x(from)}, {"data", hex0x(data)}, {"value", quantityText(value)}};
  if (to) request["to"] = hex0x(*to);
  return request;
}

// Estimates against the pending state, so a transaction that is sent but not yet mined is taken
// into account. A call that would revert normally fails at this point, before anything is signed
// or paid for.
std::uint64_t FirewallEVMClient::gasLimit(ByteView from, const std::optional<Address>& to, ByteView data,
                                          std::uint64_t value) const {
  auto estimate =
      hexQuantity(rpc.call("eth_estimateGas", nlohmann::json::array({requestObject(from, to, data, value), "pending"}), timeout));
  if (!estimate) throw FirewallFailure::node("no gas price");
  // A quarter and 10000 on top leave room for state that changes before the transaction is mined:
  // an estimate of 100000 becomes 135000.
  return checkedSum(checkedSum(*estimate, *estimate / 4), 10000);
}

FirewallEVMClient::Fees FirewallEVMClient::fees() const {
  nlohmann::json block = rpc.call("eth_getBlockByNumber", nlohmann::json::array({"latest", false}), timeout);
  std::optional<std::uint64_t> baseFee;
  if (block.is_object() && block.contains("baseFeePerGas")) baseFee = hexQuantity(block["baseFeePerGas"]);
  // Without a base fee there is nothing to price a type 2 transaction by, so a chain that lacks
  // one is refused.
  if (!baseFee) throw FirewallFailure::node("no gas price");
  std::uint64_t tip = 1'000'000'000;
  try {
    if (auto reported = hexQuantity(rpc.call("eth_maxPriorityFeePerGas", nlohmann::json::array(), timeout))) tip = *reported;
  } catch (const FirewallFailure&) {
    // A node without the method: one gwei, as most test networks take.
  }
  // The base fee can rise by an eighth per block, so twice its present value still covers five
  // full blocks in a row. At a base fee of 20 gwei and a tip of 1 the cap is 41 gwei; the chain
  // charges the actual base fee plus the tip, not the cap.
  return {tip, checkedSum(checkedSum(*baseFee, *baseFee), tip)};
}

// Returns the hash only after a receipt with success, so a caller may build its next step on the
// result. The kind of failure matters: notLanded means the transaction was sent and may still be
// mined, so sending it again could carry it out twice, while a revert is final.
std::string FirewallEVMClient::transact(const FirewallEVMSigner& signer, const std::optional<Address>& to, ByteView data,
                                        std::uint64_t value, const FirewallRoute& route, std::stop_token stop) const {
  const Address from = signer.address();
  const nlohmann::json request = requestObject(from, to, data, value);
  // Estimated before the lock is taken, so a call that would fail neither holds up the signer's
  // other transactions nor uses a nonce.
  const std::uint64_t gas = gasLimit(from, to, data, value);

  std::string hash;
  {
    // Held until the node has accepted the transaction, and released before the wait for the
    // receipt, so a slow block does not stall the signer's next one.
    std::lock_guard serial(signerLock(from));
    // "pending" also counts transactions that are sent but not yet mined; "latest" would hand out
    // their nonces a second time.
    auto nonce = hexQuantity(rpc.call("eth_getTransactionCount", nlohmann::json::array({hex0x(from), "pending"}), timeout));
    if (!nonce) throw FirewallFailure::node("no gas price");
    const Fees priced = fees();

    EIP1559 transaction;
    transaction.chainId = chainIdOf(vault.network);
    transaction.nonce = *nonce;
    transaction.maxPriorityFee = priced.tip;
    transaction.maxFee = priced.maxFee;
    transaction.gas = gas;
    transaction.to = to;
    transaction.value = value;
    transaction.data.assign(data.begin(), data.end());
    Bytes signedBytes = signer.sign(transaction);

    nlohmann::json params = nlohmann::json::array({hex0x(signedBytes)});
    const auto* privateRoute = std::get_if<FirewallRoute::Flashbots>(&route.value);
    // A private route changes just where the signed bytes go. Nonce, fees and receipt are still
    // asked of the vault's own node.
    FirewallRPC sendTo = privateRoute ? FirewallRPC{privateRoute->endpoint, rpc.session} : rpc;
    nlohmann::json sent = sendTo.call("eth_sendRawTransaction", params, timeout);
    if (!sent.is_string()) throw FirewallFailure::node("no hash");
    hash = sent.get<std::string>();
  }

  for (int read = 0; read < receiptReads; ++read) {
    // Once sent, a stop leaves the outcome open: it may still land, so it is not a failure.
    if (stop.stop_requested()) throw FirewallFailure::notLanded(hash);
    nlohmann::json receipt = rpc.call("eth_getTransactionReceipt", nlohmann::json::array({hash}), timeout);
    if (receipt.is_object()) {
      if (receipt.contains("status") && receipt["status"] == "0x1") return hash;
      nlohmann::json at = receipt.contains("blockNumber") ? receipt["blockNumber"] : nlohmann::json("latest");
      // A receipt says that a transaction reverted but not why. Running the same request at that
      // block makes the node repeat the revert, which the call throws with its reason; the plain
      // failure below is reached only if the replay goes through.
      rpc.call("eth_call", nlohmann::json::array({request, at}), timeout);
      throw FirewallFailure::failed("reverted: " + hash);
    }
    // The sleep returns false when it is cut short by a stop, and the outcome is then as open as
    // after the last read.
    if (!sleeper->sleep(receiptPause, stop)) throw FirewallFailure::notLanded(hash);
  }
  throw FirewallFailure::notLanded(hash);
}

// For calls that carry no ether, such as the calldata of pause or queue. It comes back once the
// transaction has landed.
std::string FirewallEVMClient::act(ByteView calldata, const FirewallEVMSigner& signer) const {
  return transact(signer, vaultAddress(), calldata, 0, FirewallRoute::publicNode());
}

FirewallVault FirewallEVMClient::create(const FirewallEVMSigner& owner, ByteView keeper, const VaultNetwork& network,
                                        const FirewallVault::EVMChain& chain, std::span<const std::uint8_t, 32> cosignerX,
                                        std::span<const std::uint8_t, 32> cosignerY,
                                        std::span<const std::uint8_t, 32> policyHash, const FirewallLimits& limits,
                                        std::uint64_t delay, std::uint64_t floatWei,
                                        std::shared_ptr<const HttpClient> session, Date now, const Sleeper* sleeper) {
  const Address ownerAddress = owner.address();
  auto deployChain = chain.deployChain();
  // Everything is checked before the first request. The keeper's length matters further down as
  // well, where its bytes are copied into a fixed 20-byte address.
  if (!network.allowed() || network.isSolana() || !deployChain || keeper.size() != 20) throw FirewallFailure::networkNotAllowed();
  auto creation = FirewallEVM::deploy(ownerAddress, *deployChain, keeper, cosignerX, cosignerY, policyHash, limits, delay);
  if (!creation) throw FirewallFailure::networkNotAllowed();

  FirewallVault record;
  record.network = network;
  record.owner = hex0x(ownerAddress);
  record.keeper = hex0x(keeper);
  record.createdAt = now;
  record.evm = chain;
  // The client gets a copy of the record with no address yet. That is enough here, because
  // transact is given its target and does not look up the vault's.
  FirewallEVMClient client(record, std::move(session));
  if (sleeper) client.sleeper = sleeper;
  auto nonce = hexQuantity(client.rpc.call("eth_getTransactionCount",
                                           nlohmann::json::array({hex0x(ownerAddress), "pending"}), timeout));
  if (!nonce) throw FirewallFailure::node("no nonce");
  // A created contract's address follows from the sender and its nonce, so it is known before the
  // deployment is sent. It holds on the condition that the deployment takes exactly this nonce:
  // the owner's address must send nothing else in between.
  record.address = hex0x(FirewallEVM::createdAddress(ownerAddress, *nonce));

  client.transact(owner, std::nullopt, *creation, 0, FirewallRoute::publicNode());
  // The keeper's ether for gas is sent after the deployment has landed, so a failed deployment
  // leaves it with the owner.
  if (floatWei > 0) {
    Address keeperAddress{};
    std::copy(keeper.begin(), keeper.end(), keeperAddress.begin());
    client.transact(owner, keeperAddress, {}, floatWei, FirewallRoute::publicNode());
  }
  return record;
}

// Wraps the ether as WETH in the owner's account and then transfers it to the vault, which takes
// two transactions. The returned hash is that of the transfer.
std::string FirewallEVMClient::deposit(const FirewallEVMSigner& owner, std::uint64_t wei) const {
  Bytes wethBytes = chainAddress(vault, &FirewallVault::EVMChain::weth);
  Address weth{};
  std::copy(wethBytes.begin(), wethBytes.end(), weth.begin());
  // Read before the first transaction, so a record without a usable address fails while the ether
  // is still unwrapped.
  Address to = vaultAddress();
  // Waits until it has landed; otherwise the gas estimate of the transfer could find too little
  // WETH and fail.
  transact(owner, weth, calldata("deposit()"), wei, FirewallRoute::publicNode());
  return transact(owner, weth, calldata("transfer(address,uint256)", {addressWord(to), ABI::uintWord(wei)}), 0,
                  FirewallRoute::publicNode());
}

// Buys and exits.

FirewallEVMClient::Bought FirewallEVMClient::buy(const FirewallEVMSigner& keeper, ByteView token,
                                                 Attestation::Venue venue, ByteView pool, UInt128 spend, UInt128 minOut,
                                                 std::span<const std::uint8_t, 32> commit,
                                                 std::span<const std::uint8_t, 32> policyHash,
                                                 const CosignFunction& cosign, Date now) const {
  const Address address = vaultAddress();
  FirewallState current = state();
  // Compares the policy the caller decided under with the one on the chain now. After a change the
  // buy stops here, before anything is cosigned.
  if (!std::equal(current.policyHash.begin(), current.policyHash.end(), policyHash.begin(), policyHash.end()))
    throw FirewallFailure::policyChanged();

  if (!(now >= 0)) throw FirewallFailure::failed("no local time");
  // The later of the local clock and the newest block counts, so a slow local clock does not
  // produce an attestation that is already old. Local 1000 and chain 1012 give 1012, an expiry of
  // 1057 and a simulated block at 1013.
  std::uint64_t t0 = static_cast<std::uint64_t>(now);
  nlohmann::json block = rpc.call("eth_getBlockByNumber", nlohmann::json::array({"latest", false}), timeout);
  if (block.is_object() && block.contains("timestamp"))
    if (auto chainTime = hexQuantity(block["timestamp"])) t0 = std::max(t0, *chainTime);

  Attestation attestation;
  attestation.token.assign(token.begin(), token.end());
  attestation.venue = venue;
  attestation.pool.assign(pool.begin(), pool.end());
  attestation.maxIn = spend;
  attestation.minOut = minOut;
  attestation.expiry = t0 + 45;
  attestation.nonce = randomNonce();
  std::copy(policyHash.begin(), policyHash.end(), attestation.policyHash.begin());
  std::copy(commit.begin(), commit.end(), attestation.commit.begin());

  std::array<std::uint8_t, 64> signature{};
  // All fields must be set before the digest is taken, since the calldata below has to carry the
  // very attestation that was signed. Without a cosign function the signature stays 64 zero bytes.
  if (cosign) signature = cosign(attestation.evmDigest(chainIdOf(vault.network), address));
  Bytes buyCall = FirewallEVM::buy(attestation, signature);

  Bought out;
  // Throws when the simulated buy or sale fails, so nothing is sent in that case. A false result
  // means the node could not run the check; the buy then goes ahead and the caller learns of it
  // from sellChecked.
  out.sellChecked = checkSell(keeper.address(), buyCall, token, venue, pool, minOut, t0 + 1);
  UInt128 before = tokenBalance(token, address);
  out.hash = transact(keeper, address, buyCall, 0, FirewallRoute::publicNode());
  UInt128 after = tokenBalance(token, address);
  // What arrived is measured by balance, which also holds for tokens that take a cut of each
  // transfer. If the balance fell, an unsigned difference would wrap to a huge number, so it
  // counts as 0.
  out.got = after > before ? after - before : 0;
  return out;
}

// Compares bytes and not text, so upper and lower case in the record make no difference. A record
// whose owner does not parse belongs to nobody.
bool FirewallEVMClient::isOwner(const FirewallEVMSigner& signer) const {
  const auto owner = bytesFromHex0x(vault.owner);
  const auto from = signer.address();
  return owner && std::equal(owner->begin(), owner->end(), from.begin(), from.end());
}

// The receipt is awaited, so markedAt can be asked for the new time as soon as this returns.
std::string FirewallEVMClient::mark(const FirewallEVMSigner& signer, ByteView token, const FirewallRoute& route) const {
  return transact(signer, vaultAddress(), FirewallEVM::mark(token), 0, route);
}

std::optional<Date> FirewallEVMClient::markedAt(ByteView token, bool byOwner) const {
  const UInt128 at = bigEndianUInt128(ethCall(vaultAddress(), FirewallEVM::markedAt(token, byOwner)));
  if (at == 0) return std::nullopt;
  return static_cast<Date>(narrowed<std::int64_t>(at));
}

FirewallEVMClient::Reference FirewallEVMClient::reference(ByteView token, UInt128 amount, bool byOwner) const {
  // Three words come back: value, venue and pool. A venue number other than V2's is taken as V3,
  // and the pool is the last 20 bytes of its word.
  const auto reply = words(ethCall(vaultAddress(), FirewallEVM::exitValue(token, amount, byOwner)));
  if (reply.size() < 3) throw FirewallFailure::node("unreadable eth_call");
  Reference out;
  out.value = bigEndianUInt128(reply[0]);
  out.market.venue = bigEndianUInt128(reply[1]) == rawValue(Attestation::Venue::uniswapV2) ? Attestation::Venue::uniswapV2
                                                                                          : Attestation::Venue::uniswapV3;
  std::copy(reply[2].end() - 20, reply[2].end(), out.market.pool.begin());
  return out;
}

// An unreadable block gives no value, while a failed request still throws.
std::optional<Date> FirewallEVMClient::chainTime() const {
  nlohmann::json block = rpc.call("eth_getBlockByNumber", nlohmann::json::array({"latest", false}), timeout);
  if (!block.is_object() || !block.contains("timestamp")) return std::nullopt;
  auto time = hexQuantity(block["timestamp"]);
  if (!time) return std::nullopt;
  return static_cast<Date>(*time);
}

FirewallEVMClient::Sold FirewallEVMClient::exit(const FirewallEVMSigner& signer, ByteView token,
                                                Attestation::Venue venue, ByteView pool, std::optional<UInt128> amount,
                                                UInt128 minOut, const FirewallRoute& route) const {
  const Address address = vaultAddress();
  // No amount means the whole balance. An explicit 0 ends in the same failure as an empty vault,
  // before any transaction is sent.
  UInt128 selling = amount ? *amount : tokenBalance(token, address);
  if (selling == 0) throw FirewallFailure::failed("the vault holds none");
  Bytes weth = chainAddress(vault, &FirewallVault::EVMChain::weth);
  UInt128 before = tokenBalance(weth, address);
  Sold out;
  out.hash = transact(signer, address, FirewallEVM::exit(token, venue, pool, selling, minOut), 0, route);
  UInt128 after = tokenBalance(weth, address);
  // The proceeds are the growth of the vault's WETH between the two readings, held at 0 if it
  // shrank, as in buy.
  out.got = after > before ? after - before : 0;
  return out;
}

// Runs the buy and then a sale in one simulated block, where the second call sees what the first
// one changed, so the tokens being sold are those just bought. The sale is for minOut, the least
// the buy may bring. Nothing reaches the chain.
bool FirewallEVMClient::checkSell(ByteView keeper, ByteView buyCalldata, ByteView token, Attestation::Venue venue,
                                  ByteView pool, UInt128 minOut, std::uint64_t blockTime) const {
  nlohmann::json calls = nlohmann::json::array(
      {{{"from", hex0x(keeper)}, {"to", vault.address}, {"data", hex0x(buyCalldata)}},
       // The owner's sale for a least amount of its own, which needs no mark.
       {{"from", vault.owner}, {"to", vault.address}, {"data", hex0x(FirewallEVM::exit(token, venue, pool, minOut, 1))}}});
  // The time is set because the block is imaginary; buy passes one second after its reference
  // time, well inside the attestation's 45. With validation off, the senders need no funds for gas
  // and no matching nonces.
  nlohmann::json options{
      {"blockStateCalls", nlohmann::json::array({{{"blockOverrides", {{"time", quantityText(blockTime)}}}, {"calls", calls}}})},
      {"validation", false}};
  nlohmann::json reply;
  try {
    reply = rpc.call("eth_simulateV1", nlohmann::json::array({options, "latest"}), timeout);
  } catch (const FirewallFailure& failure) {
    std::string text = failure.text();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A node without this method names it in its error, in varying case, hence the lower-case
    // text. That means "not checked"; any other failure is passed on, because it says nothing
    // about whether the method exists.
    if (failure.kind() == FirewallFailure::Case::node &&
        (text.find("method") != std::string::npos || text.find("not supported") != std::string::npos))
      return false;
    throw;
  }
  if (!reply.is_array() || reply.empty() || !reply[0].is_object() || !reply[0].contains("calls")) return false;
  const nlohmann::json& results = reply[0]["calls"];
  // Exactly two results are expected, one per call. Any other shape counts as not checked, not as
  // a failed trade.
  if (!results.is_array() || results.size() != 2 || !results[0].is_object() || !results[1].is_object()) return false;
  // The buy is judged first: if it failed there are no tokens to sell, and blaming the sale would
  // hide the real reason.
  if (auto failure = callFailure(results[0])) throw *failure;
  if (callFailure(results[1])) throw FirewallFailure::refused("CannotSell");
  return true;
}

// Gives no value for a call that succeeded. A missing status counts as a failure, so an incomplete
// result cannot pass for success.
std::optional<FirewallFailure> FirewallEVMClient::callFailure(const nlohmann::json& call) {
  if (call.contains("status") && call["status"] == "0x1") return std::nullopt;
  auto hexField = [](const nlohmann::json& object, const char* key) -> std::optional<Bytes> {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
    return bytesFromHex0x(object[key].get<std::string>());
  };
  const nlohmann::json error = call.contains("error") ? call["error"] : nlohmann::json();
  Bytes data;
  // Nodes differ in where they put the revert bytes, so the error object is consulted when
  // returnData is missing or empty.
  if (auto returned = hexField(call, "returnData"); returned && !returned->empty()) data = *returned;
  else if (auto errorData = hexField(error, "data")) data = *errorData;
  // The first four bytes are the error's selector. A known one is reported by its name; otherwise
  // the text is made from the bytes and the node's message, and with fewer than four bytes no
  // selector is looked up.
  if (data.size() >= 4) {
    std::array<std::uint8_t, 4> selector{data[0], data[1], data[2], data[3]};
    const auto& known = FirewallRPC::knownErrors();
    if (auto found = known.find(selector); found != known.end()) return FirewallFailure::refused(found->second);
  }
  std::optional<std::string> message;
  if (error.is_object() && error.contains("message") && error["message"].is_string()) message = error["message"].get<std::string>();
  return FirewallFailure::refused(revertText(data, message));
}

std::string FirewallEVMClient::revertText(ByteView data, const std::optional<std::string>& message) {
  return FirewallEVM::revertText(data, message);
}

}  // namespace qx
