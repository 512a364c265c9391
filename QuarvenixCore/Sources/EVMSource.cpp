/*
 * Reads wallet histories from an Etherscan-style explorer and turns their rows into movements, one
 * per transaction. A read goes from list through the request routine and send, which paces and
 * repeats it, to a reply reader that gives rows, gives none for a rate limit, or throws. history
 * gathers three lists, and Conversion folds their rows into accumulators found by transaction hash
 * before assemble makes the movements. The conversion keeps views and pointers into the history's
 * texts, so the history must stay alive and unchanged until assemble is done. catchUp reads again
 * from the highest known block and merges the result into an earlier one.
 */
#include "Sources/EVMSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <boost/container/small_vector.hpp>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/AssetID.h"
#include "Foundation/DecimalText.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Records/OrderIntent.h"
#include "Records/SourceError.h"
#include "Sources/SwapCalls.h"

namespace qx {

namespace {

// The end block sent when no upper bound is wanted: in the first window of a list and in the
// one-row queries.
constexpr std::int64_t kEndBlock = 999999999;
// Counts the first send too, so a request makes at most seven sends with six waits between them.
constexpr int kMaxSends = 7;
// Waited once before a request's first send; repeats wait by the growing delay in send instead.
constexpr double kPacing = 0.4;

// The whole text must be a number that fits 64 bits: "12a", an empty text and an overflow give
// none. The leading plus is skipped by hand because from_chars does not accept one.
std::optional<std::int64_t> readInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

/// "no [a-z ]*(found|records)" anywhere in the text.
bool saysNothingFound(std::string_view text) {
  // Expects lower-case text. Each "no " gets its own try, since an early one may lead nowhere: in
  // "no key, no transactions found" the first run is "key" and the second "transactions found"
  // matches.
  for (size_t at = text.find("no "); at != std::string_view::npos; at = text.find("no ", at + 1)) {
    size_t end = at + 3;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == ' ')) ++end;
    // The run ends at the first character that is neither a letter nor a space, so a "found" in a
    // later sentence does not count.
    std::string_view run = text.substr(at + 3, end - at - 3);
    if (run.find("found") != std::string_view::npos || run.find("records") != std::string_view::npos) return true;
  }
  return false;
}

// Parsing runs with exceptions off: a malformed body comes back as a discarded value and ends as
// none, like a body that is no object. The callers turn that into their own "unreadable" error.
std::optional<nlohmann::json> parseObject(const std::string& body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// A member of another type counts as absent; without the type test, get would throw on a number or
// null.
std::optional<std::string> textMember(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Members the row type does not keep are skipped before their text is made. A null, array or
// object has no loose text and leaves its member unset.
EVMRow rowOf(const nlohmann::json& object) {
  EVMRow row;
  for (const auto& [name, value] : object.items()) {
    if (!EVMRow::keeps(name)) continue;
    if (auto text = looseText(value)) row.set(name, std::move(*text));
  }
  return row;
}

// What one transaction moved of one asset. Peers and symbols are views of the history's own
// texts, lowered or copied only when the movement is made.
struct AssetFlow {
  std::uint32_t asset = 0;  // the conversion's number of the asset
  double in = 0;
  double out = 0;
  std::string_view symbol;  // trimmed; empty when no row named one
  const std::string* sentTo = nullptr;
  const std::string* receivedFrom = nullptr;
  bool sentSplit = false;
  bool receivedSplit = false;
};

// The conversion's per-transaction accumulator. Nearly every transaction moves one or two
// assets, so their flows live inline.
struct Acc {
  std::string txID;  // the hash in lower case
  // Time and block come from the first row that opened the transaction; later rows of the same
  // hash do not change them.
  Date time = 0;
  std::optional<std::int64_t> block;
  // Set when a normal row names the wallet as sender; internal and token rows leave it alone.
  bool initiated = false;
  // In whole coins, and counted just for normal rows the wallet sent, failed ones included.
  double fee = 0;
  boost::container::small_vector<AssetFlow, 2> flows;
  // Boxed: few transactions fail, and a small accumulator keeps several to a block of the deque.
  std::unique_ptr<Try> tried;

  // Finds the asset's flow or adds an empty one. The reference holds until the next call that adds
  // a flow, because the vector may then move its elements.
  AssetFlow& flow(std::uint32_t asset) {
    for (AssetFlow& flow : flows) {
      if (flow.asset == asset) return flow;
    }
    AssetFlow& added = flows.emplace_back();
    added.asset = asset;
    return added;
  }
};

// A row without the member counts as successful. A JSON true also counts as failed, since
// looseText writes it as "1".
bool failed(const EVMRow& row) { return row.isError == "1"; }

/// A text of ASCII digits only, read exactly as the general decimal reading would, without
/// it: nearly every explorer number is a whole amount in base units. The significant digits
/// and the power of ten from trailing zeros are each exact in a double when the digits stay
/// within 2^53 and the power within 10^22, so their one product rounds just as the decimal
/// reading does; a whole below 10^18 converts with one rounding too. None when the text is
/// not of that kind, for the general reading to take.
std::optional<double> readWholeDigits(std::string_view text) {
  // The index is the number of trailing zeros, so the 23 entries match the limit of 22 tested
  // below.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
  // 40 is 18 significant digits plus 22 zeros, the longest text that could pass the limits below.
  if (text.empty() || text.size() > 40) return std::nullopt;
  // At least one character stays, so "0" reads as the digit 0 with no zeros after it and "000" as
  // 0 times 100.
  std::size_t significant = text.size();
  while (significant > 1 && text[significant - 1] == '0') --significant;
  const std::size_t zeros = text.size() - significant;
  // Eighteen digits cannot overflow the 64-bit sum built below.
  if (significant > 18 || zeros > 22) return std::nullopt;
  std::uint64_t digits = 0;
  for (std::size_t i = 0; i < significant; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (std::size_t i = significant; i < text.size(); ++i) {
    if (text[i] != '0') return std::nullopt;
  }
  if (zeros == 0) return static_cast<double>(static_cast<std::int64_t>(digits));
  // Above 2^53 the conversion could round once and the product again, so the general reading takes
  // over.
  if (digits > kExactLimit) return std::nullopt;
  // For "1500000000000000000" the digits are 15 and the zeros 17, giving 15 * 1e17 = 1.5e18.
  return static_cast<double>(digits) * kPowers[zeros];
}

// The fast reading comes first; signs, fractions, exponents and long numbers fall through to the
// general one. None stays distinct from zero, which open needs to tell a missing time and token a
// missing number of decimals.
std::optional<double> readReal(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (auto whole = readWholeDigits(*text)) return whole;
  return parseDecimalText(*text);
}
// A missing or unreadable amount counts as zero, and add and nativeFlows then ignore it.
double realOrZero(const std::optional<std::string>& text) { return readReal(text).value_or(0.0); }


/// Whether two texts are the same once A to Z are made a to z.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Compares in place without making lowered copies, because it runs for repeated counterparties
  // while rows are read.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Serves one history: feed it the rows, then call assemble once, which moves texts out of the
// accumulators. It holds the network by reference.
struct Conversion {
  const Network& network;
  // Must already be in lower case, as isWallet lowers just the row's side of the comparison.
  std::string wallet;
  SharedText sharedWallet;  // what every movement names
  // Transactions in the order first seen (a deque: no accumulator moves as it grows), found by
  // hash through open addressing over one flat table, since nearly every row of a history
  // opens a transaction and a node per entry would cost an allocation each.
  struct Slot {
    // The full hash is kept so that a probe compares texts only when the hashes agree.
    std::size_t hash = 0;
    // An index into accs; kNoAcc marks a free slot and ends a probe.
    std::size_t acc = kNoAcc;
  };
  static constexpr std::size_t kNoAcc = std::numeric_limits<std::size_t>::max();
  std::deque<Acc> accs;
  std::vector<Slot> slots;
  std::string lowered;  // the row's hash in lower case, reused from row to row
  // The history's assets, numbered once: "native" is 0. A token's number is found by the
  // contract text as the row spells it, so a contract is normalized once per history, not
  // once per row (the views point into the history, which outlives the conversion).
  static constexpr std::uint32_t kNative = 0;
  // A deque, because the keys of assetOfText are views of these strings and must stay valid as
  // more assets are added.
  std::deque<std::string> assets{"native"};
  // Built from the first element of assets, so it must be declared after it.
  std::unordered_map<std::string_view, std::uint32_t> assetOfText{{assets.front(), kNative}};
  std::unordered_map<std::string_view, std::uint32_t> assetOfContract;
  // Each asset's, peer's and symbol's text made once per history and shared by every
  // movement that names it; peers and symbols found by the text as the rows spell it.
  std::vector<SharedText> assetTexts{SharedText(assets.front())};
  std::unordered_map<std::string_view, SharedText> peerOfSpelling;
  std::unordered_map<std::string_view, SharedText> symbolOfText;
  // Kept as a pair: scale is ten to the power of scalePlaces, and token changes both together.
  double scalePlaces = 18.0;
  double scale = std::pow(10.0, 18.0);

  Conversion(const Network& network, std::string wallet, std::size_t rows)
      : network(network), wallet(std::move(wallet)), sharedWallet(this->wallet) {
    // A power of two lets a mask replace the remainder. With at least twice as many slots as rows
    // a free slot always remains, so the probe in open ends; 100 rows get 256 slots. The table
    // never grows, so the row count passed in must cover all rows fed.
    std::size_t capacity = 16;
    while (capacity < 2 * rows) capacity *= 2;
    slots.assign(capacity, Slot{});
  }

  // Finds the row's transaction or starts it. A row without a hash or a readable time gives null,
  // and the callers skip it, even when its transaction is already known.
  Acc* open(const EVMRow& row) {
    if (!row.hash) return nullptr;
    auto time = readReal(row.timeStamp);
    if (!time) return nullptr;
    lowered.assign(*row.hash);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t hash = std::hash<std::string_view>{}(lowered);
    const std::size_t mask = slots.size() - 1;
    std::size_t place = hash & mask;
    // Steps to the next slot on a collision and wraps at the end. Nothing is ever removed from the
    // table, so a free slot proves the hash is new.
    for (; slots[place].acc != kNoAcc; place = (place + 1) & mask) {
      if (slots[place].hash == hash && accs[slots[place].acc].txID == lowered) return &accs[slots[place].acc];
    }
    // The size before the append is the index the new accumulator is about to get.
    slots[place] = {hash, accs.size()};
    Acc& acc = accs.emplace_back();
    acc.txID = lowered;
    acc.time = *time;
    acc.block = row.blockNumber ? readInteger(*row.blockNumber) : std::nullopt;
    return &acc;
  }

  /// The number of a token row's asset: its normalized contract, or native for the coin's
  /// wrapped forms.
  std::uint32_t tokenAsset(const std::string& contract) {
    // The quick path for a spelling seen before. A new spelling is normalized and looked up again
    // by the normalized text, so two spellings with one normalized form share a number.
    if (auto found = assetOfContract.find(contract); found != assetOfContract.end()) return found->second;
    std::string asset = AssetID::normalizedAddress(contract, network.family());
    std::uint32_t number = kNative;
    if (!network.nativeAliases().contains(asset)) {
      if (auto known = assetOfText.find(asset); known != assetOfText.end()) {
        number = known->second;
      } else {
        number = static_cast<std::uint32_t>(assets.size());
        // The string is stored first and the view taken from the stored copy; a view of the local
        // one would dangle.
        assetOfText.emplace(assets.emplace_back(std::move(asset)), number);
        // Appended in step with assets, since made uses one number to index both.
        assetTexts.emplace_back(assets.back());
      }
    }
    // The key is a view of the argument, so callers must pass a text of the history and not a
    // temporary.
    assetOfContract.emplace(contract, number);
    return number;
  }

  static void add(AssetFlow& flow, double amount, bool incoming) {
    // Written as a negation so that a NaN is dropped as well as zero and negative amounts.
    if (!(amount > 0)) return;
    (incoming ? flow.in : flow.out) += amount;
  }

  /// Notes the peer of an asset's flow; a second, different peer marks the asset as split.
  static void record(const std::string*& peer, bool& split, const std::optional<std::string>& counterparty) {
    // A row without a counterparty neither sets a peer nor splits one.
    if (!counterparty) return;
    if (!peer) {
      peer = &*counterparty;
    } else if (!equalsIgnoringCase(*counterparty, *peer)) {
      // Stays set once raised: after peers A, B and B again the asset is still split, and made
      // leaves its peer out.
      split = true;
      peer = &*counterparty;
    }
  }

  // A transfer from the wallet to itself passes both branches and is counted in and out, leaving
  // the net to made. Zero values open no flow, so a plain contract call adds no native asset.
  void nativeFlows(Acc& acc, const EVMRow& row, bool fromWallet, bool toWallet) {
    double value = realOrZero(row.value) / 1e18;
    if (fromWallet && value > 0) {
      AssetFlow& flow = acc.flow(kNative);
      add(flow, value, false);
      record(flow.sentTo, flow.sentSplit, row.to);
    }
    if (toWallet && value > 0) {
      AssetFlow& flow = acc.flow(kNative);
      add(flow, value, true);
      record(flow.receivedFrom, flow.receivedSplit, row.from);
    }
  }

  bool isWallet(const std::optional<std::string>& text) const { return text && equalsLowered(*text, wallet); }

  // The two fixed addresses count as cash beside the network's native aliases and stablecoins. The
  // token is lowered first because the comparisons are by exact text.
  bool cashLike(const std::string& token) const {
    std::string t = asciiLowered(token);
    return t == "0x0000000000000000000000000000000000000000" || t == "0xeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee" ||
           network.nativeAliases().contains(t) || network.stablecoins().contains(t);
  }

  // Describes a failed transaction the wallet sent. It copies the accumulator's fee, so normal
  // must add the fee before calling it.
  Try attempt(const Acc& acc, const EVMRow& row) const {
    Try tried;
    tried.network = network;
    tried.txID = acc.txID;
    tried.at = acc.time;
    tried.wallet = wallet;
    tried.fee = acc.fee;
    double gasPrice = realOrZero(row.gasPrice);
    // Scaled down by 1e9: a gas price of 30000000000 becomes 30. A missing or zero price leaves
    // the member as it was.
    if (gasPrice > 0) tried.priority = gasPrice / 1e9;
    if (row.to) tried.intent.router = asciiLowered(*row.to);
    if (row.input) {
      auto swap = SwapCalls::fromCalldata(*row.input, realOrZero(row.value));
      if (swap && swap->inAmount > 0) {
        bool cashIn = cashLike(swap->inToken);
        bool cashOut = cashLike(swap->outToken);
        // A side is chosen when exactly one end of the swap is cash. Swaps of token for token or
        // cash for cash leave side, token and limit price untouched.
        if (cashIn && !cashOut) {
          tried.intent.side = OrderIntent::Side::buy;
          tried.intent.token = asciiLowered(swap->outToken);
          // The most cash paid per token: 100 in for at least 50 out gives 2. A minimum of zero
          // sets no limit and would otherwise divide by zero.
          if (swap->outMinimum > 0) tried.intent.limitPrice = swap->inAmount / swap->outMinimum;
        } else if (cashOut && !cashIn) {
          tried.intent.side = OrderIntent::Side::sell;
          tried.intent.token = asciiLowered(swap->inToken);
          // The least cash taken per token: 50 in for at least 90 out gives 1.8. The divisor was
          // tested above zero before.
          if (swap->outMinimum > 0) tried.intent.limitPrice = swap->outMinimum / swap->inAmount;
        }
      }
    }
    return tried;
  }

  void normal(const EVMRow& row) {
    Acc* acc = open(row);
    if (!acc) return;
    bool fromWallet = isWallet(row.from);
    if (fromWallet) {
      // Done before the failure test, because a failed transaction still costs its sender gas.
      acc->initiated = true;
      // Gas used times price is in the coin's smallest unit: 21000 * 30000000000 / 1e18 = 0.00063
      // coins. The sum grows with each row, so a row fed twice would be charged twice.
      acc->fee += realOrZero(row.gasUsed) * realOrZero(row.gasPrice) / 1e18;
    }
    if (failed(row)) {
      if (fromWallet) acc->tried = std::make_unique<Try>(attempt(*acc, row));
      // Leaves before the flows: the value of a failed transaction was never transferred.
      return;
    }
    nativeFlows(*acc, row, fromWallet, isWallet(row.to));
  }

  void internal(const EVMRow& row) {
    // Tested before open, so a failed internal call does not start a transaction of its own. In
    // normal the order is reversed because the fee must still be counted.
    if (failed(row)) return;
    Acc* acc = open(row);
    if (!acc) return;
    // Adds value flows alone; the fee and the initiator come from the normal row.
    nativeFlows(*acc, row, isWallet(row.from), isWallet(row.to));
  }

  // The transaction is opened before the row is judged, so a token row with a hash and time yields
  // a movement even when it adds no flow.
  void token(const EVMRow& row) {
    Acc* acc = open(row);
    if (!acc) return;
    if (!row.contractAddress) return;
    // Nearly every token row of a history names one of few decimals: the scale of the last
    // one is kept rather than raised again.
    const double places = readReal(row.tokenDecimal).value_or(18.0);
    if (places != scalePlaces) {
      scalePlaces = places;
      scale = std::pow(10.0, places);
    }
    // With 6 decimals a value of 1500000 becomes 1.5.
    double amount = realOrZero(row.value) / scale;
    const std::uint32_t asset = tokenAsset(*row.contractAddress);
    const bool fromWallet = isWallet(row.from);
    const bool toWallet = isWallet(row.to);
    std::string_view symbol;
    // Wrapped forms are booked as the native coin, so their own symbol is not kept.
    if (asset != kNative && row.tokenSymbol) symbol = trimWhitespace(*row.tokenSymbol);
    // A row that moves nothing of the wallet's and names no symbol leaves no trace.
    if (!fromWallet && !toWallet && symbol.empty()) return;
    // May create a flow that holds just a symbol, when the row names one but the wallet is on
    // neither side.
    AssetFlow& flow = acc->flow(asset);
    if (fromWallet) {
      add(flow, amount, false);
      record(flow.sentTo, flow.sentSplit, row.to);
    }
    if (toWallet) {
      add(flow, amount, true);
      record(flow.receivedFrom, flow.receivedSplit, row.from);
    }
    // The last row that names a symbol wins; an empty one does not erase an earlier one.
    if (!symbol.empty()) flow.symbol = symbol;
  }

  // try_emplace makes an empty entry that is filled on first sight, so lowering happens once per
  // spelling. The key is a view of the history's text, and references into the map survive its
  // growth.
  const SharedText& peer(const std::string& spelled) {
    auto [at, added] = peerOfSpelling.try_emplace(spelled);
    if (added) at->second = asciiLowered(spelled);
    return at->second;
  }
  const SharedText& symbolText(std::string_view symbol) {
    auto [at, added] = symbolOfText.try_emplace(symbol);
    if (added) at->second = SharedText(symbol);
    return at->second;
  }

  // Moves the hash and the failed attempt out of the accumulator, so it works once per
  // accumulator.
  void made(Acc& acc, Movement& movement) {
    movement.network = network;
    movement.txID = std::move(acc.txID);
    movement.time = acc.time;
    movement.wallet = sharedWallet;
    movement.initiated = acc.initiated;
    movement.fee = acc.fee;
    movement.block = acc.block;
    if (acc.tried) movement.tried = std::move(*acc.tried);
    // The maps are keyed by asset text: the flows in that order are appended at their ends.
    std::sort(acc.flows.begin(), acc.flows.end(),
              [this](const AssetFlow& a, const AssetFlow& b) { return assets[a.asset] < assets[b.asset]; });
    // Collected apart so that the movement's own members are set just when there is a peer to
    // name.
    Movement::Texts sentTo;
    Movement::Texts receivedFrom;
    for (const AssetFlow& flow : acc.flows) {
      const SharedText& asset = assetTexts[flow.asset];
      // When netFlow gives none the asset gets no delta, but its symbol and peers can still be
      // kept below.
      if (auto net = Movement::netFlow(flow.in, flow.out)) movement.deltas.emplace_hint(movement.deltas.end(), asset, *net);
      if (!flow.symbol.empty()) movement.symbols.emplace_hint(movement.symbols.end(), asset, symbolText(flow.symbol));
      // A peer named two ways for one asset is no one peer.
      if (flow.sentTo && !flow.sentSplit) sentTo.emplace_hint(sentTo.end(), asset, peer(*flow.sentTo));
      if (flow.receivedFrom && !flow.receivedSplit) {
        receivedFrom.emplace_hint(receivedFrom.end(), asset, peer(*flow.receivedFrom));
      }
    }
    if (!sentTo.empty()) movement.sentTo = std::move(sentTo);
    if (!receivedFrom.empty()) movement.receivedFrom = std::move(receivedFrom);
  }

  std::vector<Movement> assemble() {
    // Each movement is made in its place: a movement is large, and moving it costs as much as
    // filling it.
    std::vector<Movement> out(accs.size());
    // Keeps the order in which transactions were first seen; nothing is sorted by time here.
    for (std::size_t i = 0; i < accs.size(); ++i) made(accs[i], out[i]);
    return out;
  }
};

// None means the list had no rows, while an empty text means its first row had no hash;
// newestMarker treats the two differently. Lists are asked for in descending order, so the front
// row is the newest.
std::optional<std::string> firstHash(const std::vector<EVMRow>& rows) {
  if (rows.empty()) return std::nullopt;
  return rows.front().hash.value_or(std::string());
}

// One row per page in descending order makes the reply the newest entry alone.
HttpFields oneRowQuery(std::string_view action, const std::string& wallet) {
  return {{"module", "account"}, {"action", std::string(action)}, {"address", wallet}, {"startblock", "0"},
          {"endblock", std::to_string(kEndBlock)}, {"sort", "desc"}, {"page", "1"}, {"offset", "1"}};
}

}  // namespace

// Names the row does not keep are dropped silently, because the result of set is not looked at.
EVMRow::EVMRow(std::initializer_list<std::pair<std::string_view, std::string>> members) {
  for (const auto& [name, text] : members) set(name, text);
}

// The table ties the explorer's spelling to a member pointer, and set, find, at and operator[] all
// go through it. A member missing from it cannot be reached by name.
EVMRow::Member EVMRow::memberOf(std::string_view name) {
  static constexpr std::pair<std::string_view, Member> kMembers[] = {
      {"hash", &EVMRow::hash},
      {"timeStamp", &EVMRow::timeStamp},
      {"blockNumber", &EVMRow::blockNumber},
      {"from", &EVMRow::from},
      {"to", &EVMRow::to},
      {"value", &EVMRow::value},
      {"gasUsed", &EVMRow::gasUsed},
      {"gasPrice", &EVMRow::gasPrice},
      {"isError", &EVMRow::isError},
      {"input", &EVMRow::input},
      {"contractAddress", &EVMRow::contractAddress},
      {"tokenDecimal", &EVMRow::tokenDecimal},
      {"tokenSymbol", &EVMRow::tokenSymbol},
  };
  for (const auto& [kept, member] : kMembers) {
    if (kept == name) return member;
  }
  return nullptr;
}

std::optional<std::string>* EVMRow::slot(std::string_view name) {
  Member member = memberOf(name);
  return member ? &(this->*member) : nullptr;
}

// Null stands both for a name that is not kept and for a member that is unset. The cast lets it
// share slot, and nothing is written through the pointer.
const std::string* EVMRow::find(std::string_view name) const {
  const std::optional<std::string>* member = const_cast<EVMRow*>(this)->slot(name);
  return member && *member ? &**member : nullptr;
}

// Throws for an unset member as well as for an unknown name; use find where absence is normal.
const std::string& EVMRow::at(std::string_view name) const {
  if (const std::string* text = find(name)) return *text;
  throw std::out_of_range("explorer row has no member " + std::string(name));
}

bool EVMRow::set(std::string_view name, std::string text) {
  std::optional<std::string>* member = slot(name);
  if (!member) return false;
  *member = std::move(text);
  return true;
}

// Turns an unset member into an empty text, even when the caller just reads it, after which find
// no longer gives null for it.
std::string& EVMRow::operator[](std::string_view name) {
  std::optional<std::string>* member = slot(name);
  if (!member) throw std::out_of_range("explorer rows keep no member " + std::string(name));
  if (!*member) member->emplace();
  return **member;
}

// Brings the spellings a service may use to one text: 5, 5.0 and "5" all become "5". Null, arrays
// and objects give none.
std::optional<std::string> looseText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return std::string(value.get<bool>() ? "1" : "0");
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      auto number = value.get<std::uint64_t>();
      // Numbers beyond the signed range go on to the real reading below, which may round them.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::to_string(number);
      [[fallthrough]];
    }
    case nlohmann::json::value_t::number_float: {
      double number = value.get<double>();
      // A whole number written as a real ("18000000.0", "1e5") is still an integer: block
      // numbers and amounts must read the same however the service spelled them.
      if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
        // The range test comes first because converting a real outside 64 bits is undefined. The
        // upper bound is exclusive: 2^63 is exact as a double but one too large for the integer.
        return std::to_string(static_cast<std::int64_t>(number));
      }
      // Without a precision argument to_chars writes the shortest text that reads back as the same
      // double, whatever the locale.
      char buffer[64];
      auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
      if (ec != std::errc()) return std::nullopt;
      return std::string(buffer, ptr);
    }
    default:
      return std::nullopt;
  }
}

// An empty key counts as no key, and a null client is replaced by the shared one. The sleeper is
// kept by address, so it must outlive the source.
EVMSource::EVMSource(std::optional<std::string> etherscanKey, std::shared_ptr<const HttpClient> http,
                     EVMExplorerOrigins origins, const Sleeper& sleeper, EVMPaging paging)
    : etherscanKey_(etherscanKey && !etherscanKey->empty() ? std::move(etherscanKey) : std::nullopt),
      http_(http ? std::move(http) : HttpClient::shared()),
      origins_(std::move(origins)),
      sleeper_(&sleeper),
      paging_(paging) {
  // With a page size of zero even an empty page would count as full, and list would take the last
  // row of an empty window.
  if (paging_.pageSize < 1 || paging_.pagesPerWindow < 1 || paging_.windows < 1) {
    throw std::invalid_argument("EVM paging needs at least one row, page and window");
  }
}

const std::set<std::string, std::less<>>& EVMSource::freeKey() {
  static const std::set<std::string, std::less<>> ids{"ethereum", "arbitrum", "polygon"};
  return ids;
}

const std::set<std::string, std::less<>>& EVMSource::keyless() {
  static const std::set<std::string, std::less<>> ids{"ethereum", "avalanche"};
  return ids;
}

// Matches lower-case phrases only, so callers lower the text first.
bool EVMSource::isRateLimit(std::string_view text) {
  return text.find("rate limit") != std::string_view::npos || text.find("too many requests") != std::string_view::npos ||
         text.find("max calls") != std::string_view::npos;
}

// The order matters: a network without an EVM chain number is refused even with a key. With a key
// the other networks are reported available, and a plan that excludes one shows up later, as
// keyRefused from readRows.
SourceStatus EVMSource::status(const Network& network) const {
  if (!network.evmChainID()) return {false, L10n("not an EVM network")};
  if (etherscanKey_) return {true, std::nullopt};
  if (keyless().contains(network.id())) return {true, std::nullopt};
  return {false, L10n("requires an Etherscan API key")};
}

void EVMSource::requireAvailable(const Network& network) const {
  auto checked = status(network);
  if (!checked.available) throw SourceError::unavailable(network, checked.note.value_or(""));
}

std::string EVMSource::requestURL(const Network& network, const HttpFields& items) const {
  // Zero is a filler for networks without a chain number; the reads in this class turn those away
  // beforehand.
  std::string chain = std::to_string(network.evmChainID().value_or(0));
  HttpFields all;
  std::string base;
  // Avalanche is always read key-less; a key never goes to the key-less service.
  if (etherscanKey_ && network.id() != "avalanche") {
    base = origins_.keyed + "/v2/api";
    all.emplace_back("chainid", chain);
    all.emplace_back("apikey", *etherscanKey_);
  } else {
    // Here the chain number is part of the path, where the keyed service takes it as a query item.
    base = origins_.keyless + "/v2/network/mainnet/evm/" + chain + "/etherscan/api";
  }
  all.insert(all.end(), items.begin(), items.end());
  return withQuery(base, all);
}

// Sends one request until take accepts the body. A false from take asks for another send, while an
// exception from it leaves the loop at once, so lasting errors are not repeated.
void EVMSource::send(const Network& network, std::string_view call, const HttpFields& items,
                     const std::function<bool(const std::string&)>& take, std::stop_token stop) const {
  HttpRequest request;
  request.url = requestURL(network, items);
  // A false from the sleeper means the wait was stopped, which ends the request as cancelled.
  if (!sleeper_->sleep(kPacing, stop)) throwCancelled();
  for (int attempt = 0;; ++attempt) {
    if (stop.stop_requested()) throwCancelled();
    HttpResponse response = http_->send(request, stop);
    // On 429 and server errors the body is not shown to take, since it need not be a reply of the
    // explorer. Other statuses are judged by their body.
    bool limited = response.status == 429 || response.status > 499;
    if (!limited && take(response.body)) return;
    // Tested before the wait, so the last failure is reported without another delay.
    if (attempt + 1 == kMaxSends) throw SourceError::retriesExhausted(network, call);
    // The delays double: 2, 4, 8, 16, 32 and 64, or 126 in all when each send but the last has
    // failed.
    if (!sleeper_->sleep(2.0 * std::pow(2.0, attempt), stop)) throwCancelled();
  }
}

// Gives the rows, an empty list when the explorer says it found nothing, or none to ask for
// another send; other replies throw.
std::optional<std::vector<EVMRow>> EVMSource::readRows(const std::string& body, const Network& network,
                                                       std::string_view call) {
  auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, call);
  std::optional<std::string> message = textMember(*json, "message");
  std::optional<std::string> resultText;
  if (auto result = json->find("result"); result != json->end()) {
    // An array decides the matter without a look at the message, and an empty one means no rows.
    // One element that is not an object rejects the whole array, so no rows are lost unnoticed.
    if (result->is_array() && std::all_of(result->begin(), result->end(), [](const auto& e) { return e.is_object(); })) {
      std::vector<EVMRow> rows;
      rows.reserve(result->size());
      for (const auto& element : *result) rows.push_back(rowOf(element));
      return rows;
    }
    if (result->is_string()) resultText = result->get<std::string>();
  }
  // The result text is preferred because the explorer puts its reason there, with a general word
  // in the message. It keeps its own case for display; the lowered copy below joins both texts for
  // the tests.
  std::string detail = resultText ? *resultText : message ? *message : L10n("empty reply");
  std::string test = asciiLowered(detail + " " + message.value_or(""));
  // Tested before the errors, since an address without entries is a normal answer that arrives as
  // text.
  if (saysNothingFound(test)) return std::vector<EVMRow>{};
  if (isRateLimit(test)) return std::nullopt;
  if (test.find("not supported for this chain") != std::string::npos ||
      test.find("upgrade your api plan") != std::string::npos) {
    // Translator: an error; the placeholder is a network's name.
    throw SourceError::keyRefused(network,
                                  L10n("a free Etherscan key can't read %@; a paid plan is required.", {network.name()}));
  }
  if (test.find("invalid api key") != std::string::npos) throw SourceError::keyRefused(network, detail);
  throw SourceError::api(network, detail);
}

// Like readRows, none asks for another send. A bare "0x" counts as a result, so callers must
// expect a reply without data.
std::optional<std::string> EVMSource::readCallResult(const std::string& body, const Network& network) {
  auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "eth_call");
  auto result = textMember(*json, "result");
  // The prefix tells an answer from a notice, because errors may arrive as text in the same
  // member.
  if (result && result->starts_with("0x")) return result;
  std::optional<std::string> errorMessage;
  if (auto error = json->find("error"); error != json->end() && error->is_object()) {
    errorMessage = textMember(*error, "message");
  }
  // The error object's message comes first, then a result text that was no hex, then the top-level
  // message.
  std::string text = errorMessage ? *errorMessage : result ? *result : textMember(*json, "message").value_or(L10n("empty reply"));
  if (isRateLimit(asciiLowered(text))) return std::nullopt;
  throw SourceError::api(network, text);
}

// Availability is checked before a request is spent; the call reads the state at the latest block.
std::string EVMSource::ethCall(const std::string& to, const std::string& data, const Network& network,
                               std::stop_token stop) const {
  requireAvailable(network);
  HttpFields items{{"module", "proxy"}, {"action", "eth_call"}, {"to", to}, {"data", data}, {"tag", "latest"}};
  return request<std::string>(
      network, "eth_call", items, [&network](const std::string& body) { return readCallResult(body, network); },
      std::move(stop));
}

// Reads a list newest first in windows of pages. The flag is true when the window limit stopped it
// with older rows possibly left. With pages of 2 and 2 pages per window, blocks 9, 8, 7, 7 keep 9
// and 8, and the next window ends at 7 and reads that block again in full.
std::pair<std::vector<EVMRow>, bool> EVMSource::list(std::string_view action, const std::string& address,
                                                     const Network& network, std::int64_t firstBlock,
                                                     std::stop_token stop) const {
  std::vector<EVMRow> collected;
  std::vector<EVMRow> window;
  std::int64_t endBlock = kEndBlock;
  int windowsDone = 0;
  int page = 1;
  std::string call(action);
  ReplyReader<std::vector<EVMRow>> reader = [&network, &call](const std::string& body) {
    return readRows(body, network, call);
  };
  while (true) {
    HttpFields items{{"module", "account"},
                     {"action", call},
                     {"address", address},
                     {"startblock", std::to_string(firstBlock)},
                     {"endblock", std::to_string(endBlock)},
                     {"sort", "desc"},
                     {"page", std::to_string(page)},
                     {"offset", std::to_string(paging_.pageSize)}};
    auto rows = request(network, call, items, reader, stop);
    // A short page is the end of the list. When the last page is exactly full, one more read is
    // needed to find that out.
    bool full = rows.size() >= static_cast<size_t>(paging_.pageSize);
    // Rows wait in the window because those of its oldest block may have to be dropped.
    std::move(rows.begin(), rows.end(), std::back_inserter(window));
    if (!full) {
      std::move(window.begin(), window.end(), std::back_inserter(collected));
      return {std::move(collected), false};
    }
    if (page < paging_.pagesPerWindow) {
      ++page;
      continue;
    }
    // A window of full pages: go on with a window that ends at the oldest block seen. That block may
    // hold more rows than this window showed, so its rows are left to the next window.
    const std::string* boundaryText = window.back().find("blockNumber");
    std::optional<std::int64_t> boundary = boundaryText ? readInteger(*boundaryText) : std::nullopt;
    if (!boundary) {
      std::move(window.begin(), window.end(), std::back_inserter(collected));
      return {std::move(collected), false};
    }
    // The pointer leads into the window, whose rows are moved from in the loop, so the text is
    // copied first.
    std::string boundaryCopy = *boundaryText;
    for (auto& row : window) {
      const std::string* block = row.find("blockNumber");
      // Rows without a block number are kept, as they cannot be matched to the boundary block.
      // Leaving out the boundary rows prevents duplicates, which would be counted twice in the
      // conversion.
      if (!block || *block != boundaryCopy) collected.push_back(std::move(row));
    }
    // At the limit the boundary block stays out, so the numbered blocks in the result are not cut
    // through the middle.
    if (windowsDone >= paging_.windows - 1) return {std::move(collected), true};
    ++windowsDone;
    // The end block is inclusive, so the next window begins with the block just left out.
    endBlock = *boundary;
    window.clear();
    page = 1;
  }
}

// The three lists are read one after another and have separate limits; if one of them is cut, the
// whole history counts as cut.
std::pair<EVMHistory, bool> EVMSource::history(const std::string& wallet, const Network& network,
                                               std::int64_t firstBlock, std::stop_token stop) const {
  requireAvailable(network);
  EVMHistory history;
  auto [normal, normalCut] = list("txlist", wallet, network, firstBlock, stop);
  auto [tokens, tokensCut] = list("tokentx", wallet, network, firstBlock, stop);
  auto [internal, internalCut] = list("txlistinternal", wallet, network, firstBlock, stop);
  history.normal = std::move(normal);
  history.tokens = std::move(tokens);
  history.internal_ = std::move(internal);
  return {std::move(history), normalCut || tokensCut || internalCut};
}

// Needs no network access. Normal rows go first, so a transaction's time and block come from its
// normal row when there is one, and transactions known just from internal or token rows follow at
// the end.
std::vector<Movement> EVMSource::movements(const std::string& wallet, const Network& network,
                                           const EVMHistory& history) {
  // The row count sizes the hash table and must therefore cover all three lists.
  Conversion conversion(network, asciiLowered(wallet),
                        history.normal.size() + history.internal_.size() + history.tokens.size());
  for (const auto& row : history.normal) conversion.normal(row);
  for (const auto& row : history.internal_) conversion.internal(row);
  for (const auto& row : history.tokens) conversion.token(row);
  return conversion.assemble();
}

SourceResult EVMSource::movements(const std::string& wallet, const Network& network, std::optional<Date>,
                                  const SourceProgressHandler&, std::stop_token stop) const {
  auto [history, truncated] = this->history(wallet, network, 0, std::move(stop));
  SourceResult result;
  result.movements = movements(wallet, network, history);
  result.truncated = truncated;
  result.olderUnread = 0;
  result.newest = newestMarker(firstHash(history.normal), firstHash(history.tokens));
  return result;
}

// Builds the same marker as a full read, from two one-row requests, so the two can be compared.
// Internal transfers take no part in it.
std::optional<std::string> EVMSource::newest(const std::string& wallet, const Network& network,
                                             std::stop_token stop) const {
  requireAvailable(network);
  ReplyReader<std::vector<EVMRow>> normalReader = [&network](const std::string& body) {
    return readRows(body, network, "txlist");
  };
  ReplyReader<std::vector<EVMRow>> tokenReader = [&network](const std::string& body) {
    return readRows(body, network, "tokentx");
  };
  auto normal = request(network, "txlist", oneRowQuery("txlist", wallet), normalReader, stop);
  auto tokens = request(network, "tokentx", oneRowQuery("tokentx", wallet), tokenReader, stop);
  return newestMarker(firstHash(normal), firstHash(tokens));
}

// Asks the token list just when the normal list is empty, and stops at the first row found. A
// cancelled read also ends as none.
std::optional<bool> EVMSource::hasActivity(const std::string& wallet, const Network& network,
                                           std::stop_token stop) const {
  if (!network.evmChainID()) return std::nullopt;
  if (!etherscanKey_ && !keyless().contains(network.id())) return std::nullopt;
  try {
    for (std::string_view action : {std::string_view("txlist"), std::string_view("tokentx")}) {
      std::string call(action);
      ReplyReader<std::vector<EVMRow>> reader = [&network, &call](const std::string& body) {
        return readRows(body, network, call);
      };
      if (!request(network, call, oneRowQuery(action, wallet), reader, stop).empty()) return true;
    }
    return false;
  } catch (...) {
    // The question is only a hint for the wallet screen: any failure means "can't tell".
    return std::nullopt;
  }
}

// Starts at the highest known block itself and not after it, because that block may have held more
// than the earlier read saw. With no known block it reads from 0.
SourceResult EVMSource::catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                                std::stop_token stop) const {
  std::optional<std::int64_t> bound;
  for (const auto& movement : previous.movements) {
    if (movement.block && (!bound || *movement.block > *bound)) bound = movement.block;
  }
  auto [history, truncated] = this->history(wallet, network, bound.value_or(0), std::move(stop));
  // The bound came from a known transaction, so an empty reply contradicts the earlier read.
  // Merging it would drop the movements of that block, as merge expects them among the fresh ones.
  if (bound && *bound > 0 && history.normal.empty() && history.tokens.empty() && history.internal_.empty()) {
    // Translator: an error; the placeholder is a block number.
    throw SourceError::api(network, L10n("explorer returned no transactions at or after block %lld", {*bound}));
  }
  SourceResult result;
  result.movements = merge(previous.movements, movements(wallet, network, history), bound.value_or(0));
  // A new read cut short at its caps leaves a gap between the old and the new part.
  result.truncated = previous.truncated || truncated;
  result.olderUnread = previous.olderUnread;
  result.newest = newestMarker(firstHash(history.normal), firstHash(history.tokens));
  // The fresh part may hold internal rows alone, which make no marker; the earlier one then stays.
  if (!result.newest) result.newest = previous.newest;
  return result;
}

// Replaces the part of the old result that was read again. With a bound of 100, old movements
// below block 100 stay and those at 100 or above give way to the fresh ones.
std::vector<Movement> EVMSource::merge(const std::vector<Movement>& previous, const std::vector<Movement>& fresh,
                                       std::int64_t bound) {
  std::unordered_set<std::string> freshIDs;
  freshIDs.reserve(fresh.size());
  for (const auto& movement : fresh) freshIDs.insert(movement.txID);
  std::vector<Movement> merged;
  merged.reserve(previous.size() + fresh.size());
  for (const auto& movement : previous) {
    // A movement without a block cannot be placed, so it is kept unless the fresh part has the
    // same transaction.
    bool below = !movement.block || *movement.block < bound;
    if (below && !freshIDs.contains(movement.txID)) merged.push_back(movement);
  }
  // Old movements come first and the fresh follow in their own order; the result is not sorted.
  merged.insert(merged.end(), fresh.begin(), fresh.end());
  return merged;
}

std::optional<std::string> EVMSource::newestMarker(const std::optional<std::string>& normalHash,
                                                   const std::optional<std::string>& tokenHash) {
  // None means both lists were empty. With one hash the bar still stands, as in "0xab|" or
  // "|0xcd", so the same hash in the other list gives a different marker.
  if (!normalHash && !tokenHash) return std::nullopt;
  return normalHash.value_or("") + "|" + tokenHash.value_or("");
}

}  // namespace qx
