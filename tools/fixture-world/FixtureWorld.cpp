// fixture-world: a made-up trader's whole world on 127.0.0.1, for running the real programs
// end to end on a machine without a network. It serves the explorer's histories of an EVM
// wallet, a Solana node with the history of a Solana wallet, the coins' price feeds on an EVM
// node, the market service's pairs and the price paths' pools and candles, the Hyperliquid
// endpoint, and writes the trader's exchange file; it prints the environment that points every
// program at it and serves until it is stopped (Ctrl+C, SIGTERM).
//
//   fixture-world --csv-dir DIR [--env-file FILE] [--print-env] [--verbose]
//
// The times are the trader's recent days as of the moment it starts: two trades closed and one
// position still open on each chain, and four days of exchange fills with two buys still held.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Network.h"
#include "Prices/CoinFeed.h"
#include "Prices/CoinTape.h"
#include "Review/ReviewerRecipe.h"
#include "Solana/SolanaTxBuilder.h"
#include "support/FakeChainlinkNode.h"
#include "support/FakeSolanaNode.h"
#include "support/FixtureServer.h"

namespace {

using nlohmann::json;
using qx::Network;
using qx::test::FakeChainlinkNode;
using qx::test::FakeSolanaNode;
using qx::test::FixtureReply;
using qx::test::FixtureRequest;
using qx::test::FixtureServer;

constexpr double kDay = 86'400;
constexpr double kHour = 3'600;

// ---- The trader ----------------------------------------------------------------------------

const std::string kEVMWallet = "0x5a1e0c7d3b9f4e2a8c6d1b0f9e8d7c6b5a4f3e2d";
const std::string kRouter = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";
const std::string kWETH = "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2";
const std::string kSolWallet = qx::test::address(21);
const std::string kSolPool = qx::test::address(31);

/// One token the trader bought with the chain's coin, and what became of it.
struct Token {
  Network network;
  std::string address, symbol, name, pool;
  double price;      ///< USD now
  double ageDays;    ///< how long before now its pool was made
  double liquidity;  ///< USD in its pool
  double supply;     ///< tokens in existence
};

/// One round trip (or an open buy when `soldAgo` is none), ages before now.
struct Trade {
  std::size_t token;
  double boughtAgo;
  std::optional<double> soldAgo;
  double paidCoin, gotCoin, tokens;
};

const std::vector<Token>& tokens() {
  static const std::vector<Token> list{
      {Network::ethereum(), "0x6982508145454ce325ddbe47a25d4ec3d2311933", "PEPE", "Pepe",
       "0xa43fe16908251ee70ef74718545e4fe6c5ccec9f", 0.00001021, 1100, 4'200'000, 420'690'000'000'000},
      {Network::ethereum(), "0x5026f006b85729a8b14553fae6af249ad16c9aab", "WOJAK", "Wojak Coin",
       "0x0f23d49bc92ec52ff591d091b3e16c937034496e", 0.00031, 600, 380'000, 69'420'000'000},
      {Network::ethereum(), "0xaaee1a9723aadb7afa2810263653a34ba2c21c7a", "MOG", "Mog Coin",
       "0xc2eab7d33d3cb97692ecb231a5d0e4a649cb539d", 0.0000009, 500, 2'600'000, 390'570'159'911'439},
      {Network::solana(), qx::test::address(30), "MOON", "Moon Dog", kSolPool, 0.0021, 40, 210'000, 1'000'000'000},
      {Network::solana(), qx::test::address(33), "FROG", "Frog Hat", qx::test::address(35), 0.00008, 9, 95'000,
       1'000'000'000},
  };
  return list;
}

/// The wallets' trades: a win and a loss closed on each chain, and one position still held.
const std::vector<Trade>& trades() {
  static const std::vector<Trade> list{
      {0, 5 * kDay, 4 * kDay - 3 * kHour, 1.0, 1.4, 90'000'000},
      {1, 3 * kDay, 3 * kDay - 5 * kHour, 0.5, 0.3, 1'400'000},
      {2, 6 * kHour, std::nullopt, 0.8, 0, 1'900'000'000},
      {3, 2 * kDay + 6 * kHour, 2 * kDay + 4 * kHour, 2.0, 2.9, 110'000},
      {3, 2 * kDay, 2 * kDay - 2 * kHour, 2.0, 1.2, 95'000},
      {4, 3 * kHour, std::nullopt, 1.5, 0, 2'000'000},
  };
  return list;
}

/// The coins' levels in USD now; every other coin the store knows stands at 1.
const std::map<std::string, double>& coinLevels() {
  static const std::map<std::string, double> levels = {
      {"coingecko:bitcoin", 94'000}, {"coingecko:ethereum", 2080}, {"coingecko:solana", 108},
      {"coingecko:binancecoin", 610}, {"coingecko:avalanche-2", 36}, {"coingecko:polygon-ecosystem-token", 0.45}};
  return levels;
}

/// A small daily swing about a level.
double swing(double level, double at) { return level * (1 + 0.01 * std::sin(at * 2 * M_PI / kDay)); }

/// A token's price at `at`: its price now with a slow drift and a daily swing.
double tokenPrice(const Token& token, double at, double now) {
  const double days = (now - at) / kDay;
  return token.price * (1 + 0.03 * days) * (1 + 0.04 * std::sin(at * 2 * M_PI / kDay));
}

std::string integer(double value) { return std::to_string(static_cast<std::int64_t>(std::llround(value))); }

/// Whole units of an 18-decimal amount as the explorer writes it.
std::string wei(double amount) {
  // Thousandths of a unit, then 15 zeros: exact for the amounts of this world.
  return integer(amount * 1000) + std::string(15, '0');
}

// ---- The explorer --------------------------------------------------------------------------

json row(const std::string& hash, std::int64_t block, double time, const std::string& from, const std::string& to,
         const std::string& value) {
  return {{"hash", hash},  {"blockNumber", std::to_string(block)}, {"timeStamp", integer(time)}, {"from", from},
          {"to", to},      {"value", value},                       {"gasUsed", "142000"},        {"gasPrice", "9000000000"},
          {"isError", "0"}};
}

struct Lists {
  json normal = json::array(), tokens = json::array(), internal = json::array();
};

/// The EVM wallet's three lists, newest first.
Lists evmLists(double now) {
  Lists lists;
  std::int64_t block = 21'400'000;
  int index = 0;
  for (const Trade& trade : trades()) {
    const Token& token = tokens()[trade.token];
    ++index;
    if (token.network != Network::ethereum()) continue;
    const double bought = now - trade.boughtAgo;
    const std::string buy = "0x" + std::string(60, 'b') + std::to_string(1000 + index);
    lists.normal.push_back(row(buy, block, bought, kEVMWallet, kRouter, wei(trade.paidCoin)));
    json in = row(buy, block, bought, token.pool, kEVMWallet, wei(trade.tokens));
    in["contractAddress"] = token.address;
    in["tokenDecimal"] = "18";
    in["tokenSymbol"] = token.symbol;
    lists.tokens.push_back(in);
    if (trade.soldAgo) {
      const double sold = now - *trade.soldAgo;
      const std::int64_t soldBlock = block + static_cast<std::int64_t>((sold - bought) / 12);
      const std::string sell = "0x" + std::string(60, 'c') + std::to_string(1000 + index);
      lists.normal.push_back(row(sell, soldBlock, sold, kEVMWallet, kRouter, "0"));
      json out = row(sell, soldBlock, sold, kEVMWallet, token.pool, wei(trade.tokens));
      out["contractAddress"] = token.address;
      out["tokenDecimal"] = "18";
      out["tokenSymbol"] = token.symbol;
      lists.tokens.push_back(out);
      lists.internal.push_back(row(sell, soldBlock, sold, kRouter, kEVMWallet, wei(trade.gotCoin)));
    }
    block += 5000;
  }
  const auto newestFirst = [](json& rows) {
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
      return std::stoll(a["blockNumber"].get<std::string>()) > std::stoll(b["blockNumber"].get<std::string>());
    });
  };
  newestFirst(lists.normal);
  newestFirst(lists.tokens);
  newestFirst(lists.internal);
  return lists;
}

FixtureReply explorerReply(const FixtureRequest& request, const std::string& chain, const Lists& lists) {
  const auto list = [](const json& rows) {
    return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", rows}}.dump());
  };
  const auto none = FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})");
  if (request.param("module") == "proxy")
    return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})");
  const bool firstPage = request.param("page") == "1" || request.param("page").empty();
  std::string address = request.param("address");
  std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return std::tolower(c); });
  if (chain != "1" || request.param("module") != "account" || address != kEVMWallet || !firstPage) return none;
  const std::string action = request.param("action");
  const json* rows = action == "txlist" ? &lists.normal : action == "tokentx" ? &lists.tokens
                     : action == "txlistinternal" ? &lists.internal : nullptr;
  if (!rows || rows->empty()) return none;
  // A request for the newest row only is answered with the newest row.
  if (request.param("offset") == "1") return list(json::array({rows->front()}));
  return list(*rows);
}

// ---- The Solana node -----------------------------------------------------------------------

/// One swap of the Solana wallet: `sol` SOL out (negative: in) for the token's balance moving.
json solanaSwap(const std::string& signature, double time, const Token& token, const std::string& tokenAccount,
                double sol, double before, double after) {
  qx::test::TxBuilder tx(time, 5000);
  tx.key(kSolWallet, 40e9, 40e9 - sol * 1e9 - 5000, true);
  tx.key(token.pool, 900e9, 900e9 + sol * 1e9);
  const int account = tx.key(tokenAccount, 2'039'280, 2'039'280);
  tx.token(account, token.address, kSolWallet, before, after);
  tx.call("pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA");
  tx.json()["transaction"]["signatures"] = json::array({signature});
  return tx.json();
}

void fillSolana(FakeSolanaNode& node, double now) {
  std::vector<std::pair<double, json>> entries;
  std::map<std::string, double> held;
  int index = 0;
  for (const Trade& trade : trades()) {
    const Token& token = tokens()[trade.token];
    ++index;
    if (token.network != Network::solana()) continue;
    const std::string account = qx::test::address(40 + static_cast<int>(trade.token));
    const std::string buy = "buy" + std::to_string(index) + std::string(80, 'B');
    const double bought = now - trade.boughtAgo;
    double& balance = held[token.address];
    node.setTransaction(buy, solanaSwap(buy, bought, token, account, trade.paidCoin, balance, balance + trade.tokens));
    entries.emplace_back(bought, FakeSolanaNode::entry(buy, bought));
    balance += trade.tokens;
    if (trade.soldAgo) {
      const std::string sell = "out" + std::to_string(index) + std::string(80, 'S');
      const double sold = now - *trade.soldAgo;
      node.setTransaction(sell, solanaSwap(sell, sold, token, account, -trade.gotCoin, balance, balance - trade.tokens));
      entries.emplace_back(sold, FakeSolanaNode::entry(sell, sold));
      balance -= trade.tokens;
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<json> listing;
  for (auto& [at, entry] : entries) listing.push_back(std::move(entry));
  node.setSignatures(kSolWallet, std::move(listing));
  node.setResult("getBalance", json{{"context", {{"slot", 250'000'000}}}, {"value", 40'000'000'000LL}});
}

// ---- The market ----------------------------------------------------------------------------

std::string geckoNetwork(const Network& network) { return network == Network::solana() ? "solana" : "eth"; }

json pairs(const Token& token, double now) {
  const bool solana = token.network == Network::solana();
  return json::array({{{"chainId", token.network.id()},
                       {"dexId", solana ? "pumpswap" : "uniswap"},
                       {"pairAddress", token.pool},
                       {"baseToken", {{"address", token.address}, {"name", token.name}, {"symbol", token.symbol}}},
                       {"quoteToken",
                        solana ? json{{"address", qx::test::kWrappedSOL}, {"name", "Wrapped SOL"}, {"symbol", "SOL"}}
                               : json{{"address", kWETH}, {"name", "Wrapped Ether"}, {"symbol", "WETH"}}},
                       {"priceUsd", json(token.price).dump()},
                       {"fdv", token.price * token.supply},
                       {"marketCap", token.price * token.supply},
                       {"liquidity", {{"usd", token.liquidity}}},
                       {"pairCreatedAt", static_cast<std::int64_t>((now - token.ageDays * kDay) * 1000)}}});
}

json geckoPool(const Token& token, double now) {
  const std::string net = geckoNetwork(token.network);
  std::time_t created = static_cast<std::time_t>(now - token.ageDays * kDay);
  std::tm parts{};
  gmtime_r(&created, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {{"id", net + "_" + token.pool},
          {"type", "pool"},
          {"attributes", {{"address", token.pool}, {"pool_created_at", text}, {"reserve_in_usd", json(token.liquidity).dump()}}},
          {"relationships", {{"base_token", {{"data", {{"id", net + "_" + token.address}, {"type", "token"}}}}}}}};
}

/// A number of a query item; 0 when it is none.
double number(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

/// Candles of the pool's token up to `before_timestamp`, newest first, as the service sends them.
FixtureReply candles(const FixtureRequest& request, const Token& token, double now, double period) {
  const double aggregate = std::max(1.0, number(request.param("aggregate")));
  const double step = period * aggregate;
  double before = number(request.param("before_timestamp"));
  if (!(before > 0) || before > now) before = now;
  const auto limit = static_cast<long>(std::clamp(number(request.param("limit")), 1.0, 1000.0));
  const double born = now - token.ageDays * kDay;
  json list = json::array();
  for (double at = std::floor(before / step) * step; list.size() < static_cast<std::size_t>(limit) && at >= born; at -= step) {
    if (at >= before) continue;
    const double open = tokenPrice(token, at, now), close = tokenPrice(token, at + step, now);
    list.push_back({static_cast<std::int64_t>(at), open, std::max(open, close) * 1.01, std::min(open, close) * 0.99, close,
                    token.liquidity * 0.05});
  }
  return FixtureReply::json(json{{"data", {{"id", "candles"}, {"type", "ohlcv_request_response"},
                                           {"attributes", {{"ohlcv_list", list}}}}}}
                                .dump());
}

json geckoToken(const Token& token) {
  const std::string net = geckoNetwork(token.network);
  return {{"id", net + "_" + token.address},
          {"type", "token"},
          {"attributes", {{"address", token.address}, {"symbol", token.symbol}}},
          {"relationships", {{"top_pools", {{"data", json::array({{{"id", net + "_" + token.pool}, {"type", "pool"}}})}}}}}};
}

/// Every non-empty set of a network's tokens, each in address order: the readers ask for
/// several tokens in one request, their addresses joined by commas.
std::vector<std::vector<const Token*>> tokenSets(const Network& network) {
  std::vector<const Token*> all;
  for (const Token& token : tokens())
    if (token.network == network) all.push_back(&token);
  std::sort(all.begin(), all.end(), [](const Token* a, const Token* b) { return a->address < b->address; });
  std::vector<std::vector<const Token*>> sets;
  for (std::size_t mask = 1; mask < (std::size_t{1} << all.size()); ++mask) {
    std::vector<const Token*> set;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (mask & (std::size_t{1} << i)) set.push_back(all[i]);
    sets.push_back(std::move(set));
  }
  return sets;
}

void fillMarket(FixtureServer& market, double now) {
  for (const Network& network : {Network::ethereum(), Network::solana()}) {
    const std::string gecko = "/api/v2/networks/" + geckoNetwork(network);
    for (const auto& set : tokenSets(network)) {
      std::string joined;
      for (const Token* token : set) joined += (joined.empty() ? "" : ",") + token->address;
      market.handle("/tokens/v1/" + network.id() + "/" + joined, [set, now](const FixtureRequest&) {
        json all = json::array();
        for (const Token* token : set) all.push_back(pairs(*token, now)[0]);
        return FixtureReply::json(all.dump());
      });
      market.handle(gecko + "/tokens/multi/" + joined, [set, now](const FixtureRequest&) {
        json data = json::array(), included = json::array();
        for (const Token* token : set) {
          data.push_back(geckoToken(*token));
          included.push_back(geckoPool(*token, now));
        }
        return FixtureReply::json(json{{"data", data}, {"included", included}}.dump());
      });
    }
  }
  for (const Token& token : tokens()) {
    const std::string base = "/api/v2/networks/" + geckoNetwork(token.network);
    market.handle(base + "/tokens/" + token.address + "/pools", [&token, now](const FixtureRequest&) {
      return FixtureReply::json(json{{"data", json::array({geckoPool(token, now)})}}.dump());
    });
    for (const auto& [frame, seconds] : std::vector<std::pair<std::string, double>>{{"minute", 60}, {"hour", kHour}, {"day", kDay}}) {
      const double period = seconds;
      market.handle(base + "/pools/" + token.pool + "/ohlcv/" + frame,
                    [&token, now, period](const FixtureRequest& request) { return candles(request, token, now, period); });
    }
  }
  // Hyperliquid: the trader has no account there.
  market.reply("/hl", FixtureReply::json("[]"));
}

// ---- The coins -----------------------------------------------------------------------------

/// Every coin's feed with a round an hour for the last two weeks, in the phase after the one
/// the program's bundled tape reads, so a fresh program reads on from its tape into these.
void fillCoins(FakeChainlinkNode& node, double now) {
  const auto& bundled = qx::CoinTape::bundled();
  for (const auto& [key, feeds] : qx::CoinFeed::byCoin()) {
    const double level = coinLevels().contains(key) ? coinLevels().at(key) : 1;
    const auto found = bundled.coins.find(key);
    const std::uint16_t phase = static_cast<std::uint16_t>((found != bundled.coins.end() ? found->second.phase : 0) + 1);
    for (const auto& feed : feeds) {
      node.addFeed(feed.proxy, phase);
      std::vector<FakeChainlinkNode::Round> rounds;
      for (int hour = 14 * 24; hour >= 0; --hour) {
        const double at = std::floor(now / kHour) * kHour - hour * kHour;
        rounds.push_back({static_cast<std::uint32_t>(at), static_cast<std::int64_t>(std::llround(swing(level, at) * 1e8))});
      }
      node.addRounds(feed.proxy, phase, rounds);
    }
  }
  // A program without a coin tape of its own starts each feed at its latest round. These feeds
  // name the first round of phase 1 as the latest, so a fresh program reads the two weeks on
  // from there and prices the trader's past trades in the coins (a start asks once a feed).
  const std::string zero(64, '0');
  const std::string firstRound = std::string(32, '0') + "0000000000000001" + "0000000000000001";
  const std::string answer = "0x" + firstRound + zero + zero + zero + firstRound;
  node.failNext("latest", 20'000, FixtureReply::json(FakeChainlinkNode::resultBody(answer)));
}

// ---- The exchange file ---------------------------------------------------------------------

std::string stamp(double at) {
  const auto seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
  return std::string(text);
}

/// A Coinbase fills export of the same four days: 36 round trips on six coins, each bought for
/// about $1,000 and sold 40 minutes later, one in three up 10 % and the others down 25 %; one
/// round trip nine days back; then two buys still held, one of them today.
std::string fills(double now) {
  const std::vector<std::string> coins = {"SOL", "ETH", "AVAX", "LINK", "DOGE", "UNI"};
  std::ostringstream file;
  file << "portfolio,trade id,product,side,created at,size,size unit,price,fee,total,price/fee/total unit\n";
  int id = 9000;
  double at = now - 4 * kDay;
  const auto fill = [&](const std::string& coin, const char* side, double when, double size, double price) {
    const double total = (std::string(side) == "BUY" ? -1 : 1) * size * price;
    file << "Default," << ++id << "," << coin << "-USD," << side << "," << stamp(when) << "," << size << "," << coin << ","
         << price << ",0," << total << ",USD\n";
  };
  // A round trip nine days back: whatever the weekday, the last finished week (Sunday to
  // Saturday) holds a trade, so its review has something to show.
  fill("LINK", "BUY", now - 9 * kDay, 10, 100);
  fill("LINK", "SELL", now - 9 * kDay + 3600, 10, 92);
  for (int i = 0; i < 36; ++i) {
    const std::string& coin = coins[static_cast<std::size_t>(i) % coins.size()];
    const double exit = i % 3 == 0 ? 110 : 75;
    fill(coin, "BUY", at, 10, 100);
    fill(coin, "SELL", at + 2400, 10, exit);
    at += 2400 + 300;
    if (i % 9 == 8) at += 10 * 3600;  // nights apart: a few sessions a day
  }
  fill("SOL", "BUY", now - 2 * kDay, 5, 110);
  fill("ETH", "BUY", now - 7200, 0.5, 2100);
  return file.str();
}

// ---- The program ---------------------------------------------------------------------------

volatile sig_atomic_t stopping = 0;
void onSignal(int) { stopping = 1; }

int usage() {
  std::cerr << "usage: fixture-world --csv-dir DIR [--env-file FILE] [--print-env] [--ports-of FILE] [--verbose]\n"
               "  --csv-dir DIR    where the trader's exchange file (coinbase-fills.csv) is written\n"
               "  --env-file FILE  also write the environment's export lines to FILE\n"
               "  --print-env      print the export lines (the default when no --env-file is given)\n"
               "  --ports-of FILE  serve on the ports of the environment an earlier start wrote to FILE, so\n"
               "                   programs started with that environment find this world\n"
               "  --verbose        tell every request the servers see on the standard error\n";
  return 2;
}

/// The ports of an earlier start's servers (explorer, market, Solana node, coin node), read
/// from the environment it wrote; none when the file does not name all four at 127.0.0.1.
std::optional<std::array<int, 4>> portsOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::map<std::string, int> ports;
  const std::string prefix = "http://127.0.0.1:";
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (!line.starts_with("export ") || equals == std::string::npos) continue;
    const std::string name = line.substr(7, equals - 7);
    const std::string value = line.substr(equals + 1);
    if (!value.starts_with(prefix)) continue;
    int port = 0;
    const char* digits = value.data() + prefix.size();
    const auto [end, error] = std::from_chars(digits, value.data() + value.size(), port);
    if (error == std::errc() && end != digits && port > 0) ports[name] = port;
  }
  std::array<int, 4> found{};
  const char* names[] = {"QUARVENIX_EXPLORER_URL", "QUARVENIX_DEXSCREENER_URL", "QUARVENIX_SOLANA_PUBLIC_URL",
                         "QUARVENIX_ETHEREUM_NODE_URL"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!ports.contains(names[i])) return std::nullopt;
    found[i] = ports.at(names[i]);
  }
  return found;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::optional<std::filesystem::path> csvDir, envFile, portsFile;
  bool printEnv = false, verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--csv-dir" && i + 1 < argc) csvDir = argv[++i];
    else if (argument == "--env-file" && i + 1 < argc) envFile = argv[++i];
    else if (argument == "--print-env") printEnv = true;
    else if (argument == "--ports-of" && i + 1 < argc) portsFile = argv[++i];
    else if (argument == "--verbose") verbose = true;
    else return usage();
  }
  if (!csvDir) return usage();
  if (!envFile) printEnv = true;

  const double now = std::floor(static_cast<double>(std::time(nullptr)) / 60) * 60;
  std::error_code error;
  std::filesystem::create_directories(*csvDir, error);
  const auto csv = std::filesystem::absolute(*csvDir / "coinbase-fills.csv");
  {
    std::ofstream out(csv);
    out << fills(now);
    if (!out) {
      std::cerr << "fixture-world: cannot write " << csv << "\n";
      return 1;
    }
  }

  std::array<int, 4> ports{};
  if (portsFile) {
    const auto read = portsOf(*portsFile);
    if (!read) {
      std::cerr << "fixture-world: " << portsFile->string() << " names no ports of a world\n";
      return 1;
    }
    ports = *read;
  }
  FixtureServer explorer(ports[0]), market(ports[1]);
  FakeSolanaNode solana(ports[2]);
  FakeChainlinkNode coins(ports[3]);
  const Lists lists = evmLists(now);
  for (const auto& network : Network::all()) {
    const auto chain = network.evmChainID();
    if (!chain) continue;
    const std::string id = std::to_string(*chain);
    explorer.handle("/v2/network/mainnet/evm/" + id + "/etherscan/api",
                    [id, &lists](const FixtureRequest& request) { return explorerReply(request, id, lists); });
  }
  explorer.handle("/v2/api", [&lists](const FixtureRequest& request) {
    return explorerReply(request, request.param("chainid"), lists);
  });
  fillSolana(solana, now);
  fillMarket(market, now);
  fillCoins(coins, now);

  // One line per origin the programs read, in their own order; a variable the programs learn
  // later and this world does not set is caught here.
  std::map<std::string, std::string> values = {
      {"QUARVENIX_EXPLORER_URL", explorer.baseURL()},
      {"QUARVENIX_KEYLESS_EXPLORER_URL", explorer.baseURL()},
      {"QUARVENIX_SOLANA_PUBLIC_URL", solana.url()},
      {"QUARVENIX_HYPERLIQUID_URL", market.baseURL() + "/hl"},
      {"QUARVENIX_DEXSCREENER_URL", market.baseURL()},
      {"QUARVENIX_GECKOTERMINAL_URL", market.baseURL()},
      {"QUARVENIX_DUNE_URL", market.baseURL() + "/dune/"},
      {"QUARVENIX_LOCAL_MODEL_URL", market.baseURL() + "/v1"},
  };
  std::ostringstream env;
  env << "# fixture-world: the trader's EVM wallet " << kEVMWallet << " (Ethereum), Solana wallet " << kSolWallet
      << ", exchange file " << csv.string() << "\n";
  env << "export ETHERSCAN_API_KEY=fixture-world\nexport SOLANA_RPC_URL=\n";
  for (const auto& name : qx::ReviewerRecipe::originVariables()) {
    std::string value;
    if (name.ends_with("_NODE_URL")) value = coins.url();
    else if (values.contains(name)) value = values.at(name);
    else {
      std::cerr << "fixture-world: no fixture serves " << name << "\n";
      return 1;
    }
    env << "export " << name << "=" << value << "\n";
  }
  // How many of the wallets' trades are closed: the live suite sets the window's counts
  // against them and the exchange file's own.
  const auto walletClosed = std::count_if(trades().begin(), trades().end(), [](const Trade& t) { return t.soldAgo.has_value(); });
  env << "export QX_WORLD_EVM_WALLET=" << kEVMWallet << "\nexport QX_WORLD_SOLANA_WALLET=" << kSolWallet
      << "\nexport QX_WORLD_CSV=" << csv.string() << "\nexport QX_WORLD_WALLET_CLOSED=" << walletClosed << "\n";
  if (envFile) {
    const auto temporary = envFile->string() + ".part";
    std::ofstream(temporary) << env.str();
    std::filesystem::rename(temporary, *envFile, error);
    if (error) {
      std::cerr << "fixture-world: cannot write " << envFile->string() << "\n";
      return 1;
    }
  }
  if (printEnv) std::cout << env.str() << std::flush;

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // With --verbose, every request each server saw, as it comes (the query's key left out).
  std::map<const FixtureServer*, std::size_t> told;
  const std::vector<std::pair<const char*, const FixtureServer*>> servers = {
      {"explorer", &explorer}, {"market", &market}, {"solana", &solana.server()}, {"coins", &coins.server()}};
  while (!stopping) {
    sleep(1);
    if (!verbose) continue;
    for (const auto& [name, server] : servers) {
      const auto seen = server->requests();
      for (std::size_t i = told[server]; i < seen.size(); ++i) {
        std::string line = std::string(name) + " " + seen[i].method + " " + seen[i].path;
        for (const auto& [key, value] : seen[i].query)
          if (key != "apikey") line += " " + key + "=" + value;
        if (!seen[i].body.empty()) line += " " + seen[i].body.substr(0, 160);
        std::cerr << line << "\n";
      }
      told[server] = seen.size();
    }
  }
  return 0;
}
