// The live pool state of a held token: the tables, the dispatch by family, the whole EVM
// reading and the exit quotes.

#include "Pools/PoolNow.h"

#include <cmath>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolCalls.h"
#include "Sources/EVMProxy.h"

namespace qx {
namespace {

/// quoteExactInputSingle((address,address,uint256,uint24,uint160))
constexpr std::string_view kQuoteExactInputSingle = "0xc6a5026a";
constexpr std::size_t kWordHexDigits = 64;
constexpr std::size_t kAddressLength = 42;
/// A fee tier is a uint24 of the quoter's call.
constexpr double kFeeTiers = 16'777'216;

/// An eth_call with the 4-second time-out; none for any failure, a revert included.
std::optional<std::string> call(const EVMNode& node, const std::string& to, std::string_view data) {
  try {
    return node.ethCall(to, std::string(data), PoolNow::callTimeout);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Word `i` of a reply: the 64 hex digits from character 2 + 64·i, fewer when the reply is
/// shorter, read as a real.
std::optional<double> word(const std::string& reply, std::size_t i) {
  const std::size_t start = 2 + kWordHexDigits * i;
  if (start >= reply.size()) return hexDoubleValue("");
  return hexDoubleValue(std::string_view(reply).substr(start, kWordHexDigits));
}

/// The address a token0()/token1() reply names: "0x" and its last 40 characters; none for a
/// reply shorter than one word.
std::optional<std::string> tokenFromReply(const std::optional<std::string>& reply) {
  if (!reply || reply->size() < 66) return std::nullopt;
  return "0x" + asciiLowered(std::string_view(*reply).substr(reply->size() - 40));
}

/// An address as a call-data word: without its "0x", lower-cased, left-padded with zeros.
std::string wordOfAddress(std::string_view address) {
  std::string digits = asciiLowered(address.size() >= 2 ? address.substr(2) : std::string_view{});
  if (digits.size() < kWordHexDigits) digits.insert(0, kWordHexDigits - digits.size(), '0');
  return digits;
}

}  // namespace

PoolNow::PoolNow(DataSources sources, NodeResolver node) : sources_(std::move(sources)), node_(std::move(node)) {}

PoolNow::PoolNow(DataSources sources)
    : PoolNow(std::move(sources), [session = HttpClient::shared()](const Network& network) {
        return EVMNode::publicNode(network, session);
      }) {}

const std::map<std::string, std::string, std::less<>>& PoolNow::quoters() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"ethereum", "0x61ffe014ba17989e743c5f6cb21bf9697530b21e"},
      {"base", "0x3d4e44eb1374240ce5f1b871ab261cd16335b76a"},
      {"arbitrum", "0x61ffe014ba17989e743c5f6cb21bf9697530b21e"},
      {"optimism", "0x61ffe014ba17989e743c5f6cb21bf9697530b21e"},
  };
  return table;
}

// ---- The tables ------------------------------------------------------------------------

std::optional<PoolState> PoolNow::kept(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(key);
  if (found == kept_.end()) return std::nullopt;
  return found->second;
}

std::optional<PoolState> PoolNow::fresh(const AssetID& asset, Date now) const {
  auto state = kept(key(asset));
  if (state && now - state->at < keep) return state;
  return std::nullopt;
}

void PoolNow::setKept(const std::string& key, PoolState state) {
  std::lock_guard lock(mutex_);
  kept_.insert_or_assign(key, std::move(state));
}

std::map<std::string, PoolState> PoolNow::keptStates() const {
  std::lock_guard lock(mutex_);
  return kept_;
}

std::map<std::string, int> PoolNow::decimals() const {
  std::lock_guard lock(mutex_);
  return decimals_;
}

std::map<std::string, std::string> PoolNow::cashTokens() const {
  std::lock_guard lock(mutex_);
  return cashToken_;
}

// ---- Dispatch --------------------------------------------------------------------------

std::optional<PoolState> PoolNow::read(const AssetID& token, const Fill* buy, const Texts& own,
                                       const std::vector<TokenInfo::Pool>& pools, Date now) {
  std::optional<PoolState> state;
  switch (token.network.family()) {
    case Network::Family::evm: state = evmState(token, buy, pools, now); break;
    case Network::Family::solana: state = solanaState(token.address, buy, own, pools, now); break;
    case Network::Family::hyperliquid:
    case Network::Family::venue: break;
  }
  // A failed read leaves an older state in place; it is only no longer served.
  if (state) setKept(key(token), *state);
  return state;
}

std::optional<PoolState> PoolNow::state(const AssetID& token, const Fill* buy, const Texts& own,
                                        const std::vector<TokenInfo::Pool>& pools, Date now) {
  if (auto kept = fresh(token, now)) return kept;
  return read(token, buy, own, pools, now);
}

std::optional<ExitQuote> PoolNow::exit(const AssetID& token, double qty, const Fill* buy, const Texts& own,
                                       const std::vector<TokenInfo::Pool>& pools, Date now) {
  // An endless quantity has no sale: along the curve it would come out as ∞ ÷ ∞.
  if (!(qty > 0) || !std::isfinite(qty)) return std::nullopt;
  const auto pool = state(token, buy, own, pools, now);
  if (!pool) return std::nullopt;
  if (pool->kind == PoolState::Kind::v3) {
    if (const auto cash = quote(*pool, token, qty)) {
      return ExitQuote{*cash, pool->cashAsset, qty * pool->mid(), ExitQuote::Method::quoter, pool->pool};
    }
  }
  return ExitQuote{pool->sell(qty), pool->cashAsset, qty * pool->mid(), ExitQuote::Method::exact, pool->pool};
}

// ---- EVM -------------------------------------------------------------------------------

std::optional<PoolState> PoolNow::evmState(const AssetID& token, const Fill* buy,
                                           const std::vector<TokenInfo::Pool>& pools, Date now) {
  // 1.
  const auto node = node_ ? node_(token.network) : std::nullopt;
  if (!node) return std::nullopt;

  // 2. The pool the buy swapped in, unless it sits inside a pool manager.
  std::vector<std::string> candidates;
  if (buy != nullptr) {
    std::optional<EVMReceipt> receipt;
    try {
      receipt = EVMProxy::receipt(sources_.evm, buy->txID, token.network);
    } catch (const std::exception&) {
      // A failed receipt only takes the buy's candidate away.
    }
    if (receipt) {
      std::vector<std::string> addresses;
      for (const auto& listed : pools) addresses.push_back(listed.address);
      const auto log = EVMLogs::swaps(*receipt, addresses);
      if (log && !log->topics.empty() && asciiLowered(log->topics.front()) != PlaceInLine::swapTopicV4()) {
        candidates.push_back(asciiLowered(log->address));
      }
    }
  }

  // 3. The listed pool contracts; a listed twin of the buy's pool is not tried twice.
  const std::optional<std::string> fromBuy =
      candidates.empty() ? std::nullopt : std::optional<std::string>(candidates.front());
  for (const auto& listed : pools) {
    std::string address = asciiLowered(listed.address);
    if (address.size() != kAddressLength || address == fromBuy) continue;
    candidates.push_back(std::move(address));
  }

  // 4.
  for (std::size_t i = 0; i < candidates.size() && i < candidatesTried; ++i) {
    if (auto state = readPool(candidates[i], token, *node, now)) return state;
  }
  return std::nullopt;
}

std::optional<PoolState> PoolNow::readPool(const std::string& pool, const AssetID& token, const EVMNode& node,
                                           Date now) {
  // 1.
  const auto reply0 = call(node, pool, PoolCalls::token0);
  if (!reply0) return std::nullopt;
  const auto reply1 = call(node, pool, PoolCalls::token1);
  if (!reply1) return std::nullopt;
  const auto token0 = tokenFromReply(reply0);
  const auto token1 = tokenFromReply(reply1);
  if (!token0 || !token1) return std::nullopt;

  // 2.
  bool tokenIsToken0 = false;
  if (token.address == *token0) {
    tokenIsToken0 = true;
  } else if (token.address != *token1) {
    return std::nullopt;
  }
  const std::string& other = tokenIsToken0 ? *token1 : *token0;

  // 3.
  const Network& network = token.network;
  std::string cashAddress = AssetID::normalizedAddress(other, network.family());
  if (network.nativeAliases().contains(cashAddress)) cashAddress = std::string(AssetID::kNative);
  const AssetID cashAsset{network, cashAddress};
  if (!cashAsset.isNative() && !cashAsset.isStable()) return std::nullopt;

  // 4.
  const auto tokenDigits = tokenDecimals(token.address, node);
  if (!tokenDigits) return std::nullopt;
  const auto cashDigits = cashAsset.isNative() ? std::optional<int>(18) : tokenDecimals(cashAddress, node);
  if (!cashDigits) return std::nullopt;
  const double tokenScale = std::pow(10.0, *tokenDigits);
  const double cashScale = std::pow(10.0, *cashDigits);

  // 5.
  {
    std::lock_guard lock(mutex_);
    cashToken_.insert_or_assign(pool, other);
  }

  PoolState state;
  state.pool = pool;
  state.cashAsset = cashAsset;
  state.at = now;

  // 6. A pair states its reserves.
  if (const auto reserves = call(node, pool, PoolCalls::getReserves); reserves && reserves->size() >= 130) {
    const auto reserve0 = word(*reserves, 0);
    const auto reserve1 = word(*reserves, 1);
    if (reserve0 && reserve1) {
      state.kind = PoolState::Kind::v2;
      state.token = (tokenIsToken0 ? *reserve0 : *reserve1) / tokenScale;
      state.cash = (tokenIsToken0 ? *reserve1 : *reserve0) / cashScale;
      state.fee = 0.003;
      return state;
    }
  }

  // 7. Otherwise the reserves at the current price of a concentrated-liquidity pool.
  const auto slot0 = call(node, pool, PoolCalls::slot0);
  if (!slot0 || slot0->size() < 66) return std::nullopt;
  const auto sqrtPriceX96 = word(*slot0, 0);
  if (!sqrtPriceX96 || !(*sqrtPriceX96 > 0)) return std::nullopt;
  const auto liquidityReply = call(node, pool, PoolCalls::liquidity);
  if (!liquidityReply) return std::nullopt;
  const auto feeReply = call(node, pool, PoolCalls::fee);
  if (!feeReply) return std::nullopt;
  const double liquidity = word(*liquidityReply, 0).value_or(0);
  const double feeWord = word(*feeReply, 0).value_or(0);

  // 8.
  const double s = std::ldexp(*sqrtPriceX96, -96);
  const double reserve0 = liquidity / s;
  const double reserve1 = liquidity * s;
  state.kind = PoolState::Kind::v3;
  state.token = (tokenIsToken0 ? reserve0 : reserve1) / tokenScale;
  state.cash = (tokenIsToken0 ? reserve1 : reserve0) / cashScale;
  state.fee = feeWord / 1'000'000;
  return state;
}

std::optional<int> PoolNow::tokenDecimals(const std::string& address, const EVMNode& node) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = decimals_.find(address); found != decimals_.end()) return found->second;
  }
  const auto reply = call(node, address, PoolCalls::decimals);
  if (!reply) return std::nullopt;
  // Unlike the pool price reads, an empty reply here reads as 0 decimals and is kept.
  const auto value = hexDoubleValue(*reply);
  if (!value || *value > largestDecimals) return std::nullopt;
  const int digits = static_cast<int>(*value);
  std::lock_guard lock(mutex_);
  decimals_.insert_or_assign(address, digits);
  return digits;
}

// ---- Exit quotes -----------------------------------------------------------------------

std::optional<std::string> PoolNow::quoteCall(const std::string& tokenIn, const std::string& tokenOut,
                                              double amountIn, double fee) {
  // The amount and the fee tier are checked before they become words: a word of a number
  // that is not finite, negative or too wide would be no word of this call.
  if (!(amountIn >= 0) || !(amountIn < largestAmountIn)) return std::nullopt;
  const double tier = std::round(fee * 1'000'000);
  if (!(tier >= 0) || !(tier < kFeeTiers)) return std::nullopt;
  std::string data(kQuoteExactInputSingle);
  data += wordOfAddress(tokenIn);
  data += wordOfAddress(tokenOut);
  data += hexWord(amountIn);
  data += hexWord(tier);
  data += hexWord(0.0);
  return data;
}

std::optional<double> PoolNow::quote(const PoolState& state, const AssetID& token, double qty) {
  // 1-2.
  const auto quoter = quoters().find(token.network.id());
  if (quoter == quoters().end()) return std::nullopt;
  const auto node = node_ ? node_(token.network) : std::nullopt;
  if (!node) return std::nullopt;
  // 3.
  const auto tokenDigits = tokenDecimals(token.address, *node);
  if (!tokenDigits) return std::nullopt;
  const auto cashDigits =
      state.cashAsset.isNative() ? std::optional<int>(18) : tokenDecimals(state.cashAsset.address, *node);
  if (!cashDigits) return std::nullopt;
  // 4.
  std::optional<std::string> cashToken;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = cashToken_.find(state.pool); found != cashToken_.end()) cashToken = found->second;
  }
  if (!cashToken) return std::nullopt;
  // 5-6.
  const double amountIn = qty * std::pow(10.0, *tokenDigits);
  const auto data = quoteCall(token.address, *cashToken, amountIn, state.fee);
  if (!data) return std::nullopt;
  // 7.
  const auto reply = call(*node, quoter->second, *data);
  if (!reply || reply->size() < 66) return std::nullopt;
  const auto amountOut = word(*reply, 0);
  if (!amountOut) return std::nullopt;
  return *amountOut / std::pow(10.0, *cashDigits);
}

}  // namespace qx
