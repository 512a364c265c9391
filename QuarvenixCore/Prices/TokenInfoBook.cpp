#include "Prices/TokenInfoBook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/DecimalText.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/TextTrim.h"

namespace qx {

namespace {

std::optional<std::string> readInfoFile(const std::filesystem::path& path) {
  try {
    return AtomicFile::read(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// The cache file as records by key, symbols trimmed (a blank one dropped); none when any
/// record does not decode.
std::optional<std::unordered_map<std::string, TokenInfo>> decodeInfoCache(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  std::unordered_map<std::string, TokenInfo> known;
  try {
    DateFormScope dates(DateForm::sinceReference);
    for (const auto& [key, value] : json.items()) {
      json_coding::requireObject(value, key);
      TokenInfo info;
      from_json(value, info);
      if (info.symbol) {
        const std::string_view trimmed = trimWhitespace(*info.symbol);
        info.symbol = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
      }
      known.emplace(key, std::move(info));
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return known;
}

/// A JSON object whose members are all of one kind; none otherwise.
std::optional<nlohmann::json> objectFile(const std::filesystem::path& path) {
  const auto text = readInfoFile(path);
  if (!text) return std::nullopt;
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

std::unordered_map<std::string, TokenInfo> decodeTokenFacts(const std::string& text) {
  auto known = decodeInfoCache(text);
  if (!known) throw DecodingError::dataCorrupted("it is not a table of token facts");
  return std::move(*known);
}

std::string encodeCache(const std::unordered_map<std::string, TokenInfo>& known) {
  DateFormScope dates(DateForm::sinceReference);
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, info] : known) {
    nlohmann::json record;
    to_json(record, info);
    json[key] = std::move(record);
  }
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TokenInfo incomplete() {
  TokenInfo info;
  info.complete = false;
  return info;
}

/// A tokens reply read as the parser walks it, keeping only the members a pair holds. It
/// accepts and refuses what reading the whole JSON tree first would: the body is an array
/// of objects; a member written twice counts by its last value; "dexId", "pairAddress",
/// "priceUsd" and "baseToken.symbol" are text, "fdv", "pairCreatedAt" and "liquidity.usd"
/// numbers, each absent or null when missing; "baseToken" is an object with a text
/// "address", "liquidity" an object or null; every other member may hold anything.
class PairsReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;

  std::vector<TokenInfoBook::Pair> pairs{};

  bool null() override { return scalar(Kind::null); }
  bool boolean(bool) override { return scalar(Kind::other); }
  bool number_integer(json::number_integer_t value) override { return number(static_cast<double>(value)); }
  bool number_unsigned(json::number_unsigned_t value) override { return number(static_cast<double>(value)); }
  bool number_float(json::number_float_t value, const std::string&) override { return number(value); }
  bool binary(json::binary_t&) override { return scalar(Kind::other); }
  bool string(std::string& value) override {
    if (!scalar(Kind::text)) return false;
    if (slot_) slot_->text = std::move(value);
    return true;
  }

  bool start_array(std::size_t) override {
    if (skipping_ > 0) {
      ++skipping_;
    } else if (level_ == Level::top) {
      level_ = Level::array;
    } else if (inObject()) {
      structured();
    } else {
      return false;  // an element that is not an object
    }
    return true;
  }
  bool end_array() override {
    // Arrays inside the pairs are all passed over: an end outside one closes the reply.
    if (skipping_ > 0) {
      --skipping_;
    } else {
      level_ = Level::done;
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    switch (level_) {
      case Level::array:
        current_ = {};
        level_ = Level::pair;
        return true;
      case Level::pair:
        if (slot_ == &current_.baseToken || slot_ == &current_.liquidity) {
          // A later object of the same name replaces the earlier one whole.
          slot_->kind = Kind::object;
          if (slot_ == &current_.baseToken) {
            current_.address = {};
            current_.symbol = {};
            level_ = Level::baseToken;
          } else {
            current_.usd = {};
            level_ = Level::liquidity;
          }
          return true;
        }
        structured();
        return true;
      case Level::baseToken:
      case Level::liquidity:
        structured();
        return true;
      case Level::top:
      case Level::done:
        break;
    }
    return false;
  }
  bool key(std::string& name) override {
    if (skipping_ > 0) return true;
    slot_ = nullptr;
    const auto is = [&](std::string_view wanted) { return name == wanted; };
    switch (level_) {
      case Level::pair:
        // Told apart by length first: most members of a reply are not read.
        switch (name.size()) {
          case 3:
            if (is("fdv")) slot_ = &current_.fdv;
            break;
          case 5:
            if (is("dexId")) slot_ = &current_.dexId;
            break;
          case 8:
            if (is("priceUsd")) slot_ = &current_.priceUsd;
            break;
          case 9:
            if (is("baseToken")) slot_ = &current_.baseToken;
            else if (is("liquidity")) slot_ = &current_.liquidity;
            break;
          case 11:
            if (is("pairAddress")) slot_ = &current_.pairAddress;
            break;
          case 13:
            if (is("pairCreatedAt")) slot_ = &current_.pairCreatedAt;
            break;
          default:
            break;
        }
        break;
      case Level::baseToken:
        if (is("address")) slot_ = &current_.address;
        else if (is("symbol")) slot_ = &current_.symbol;
        break;
      case Level::liquidity:
        if (is("usd")) slot_ = &current_.usd;
        break;
      case Level::top:
      case Level::array:
      case Level::done:
        break;
    }
    return true;
  }
  bool end_object() override {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    slot_ = nullptr;
    if (level_ != Level::pair) {
      level_ = Level::pair;  // the end of "baseToken" or "liquidity"
      return true;
    }
    level_ = Level::array;
    return finish();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { absent, null, text, number, object, other };
  struct Member {
    Kind kind = Kind::absent;
    std::string text{};
    double number = 0;
  };
  struct Members {
    Member dexId, pairAddress, baseToken, address, symbol, priceUsd, liquidity, usd, fdv, pairCreatedAt;
  };
  enum class Level { top, array, pair, baseToken, liquidity, done };

  bool inObject() const { return level_ == Level::pair || level_ == Level::baseToken || level_ == Level::liquidity; }

  /// Notes a scalar value for the member named last; false where no scalar may stand. Inside
  /// a value passed over there is no such member.
  bool scalar(Kind kind) {
    if (skipping_ > 0) return true;
    if (!inObject()) return false;  // a top-level value or an element that is not an array or object
    if (slot_) slot_->kind = kind;
    return true;
  }
  bool number(double value) {
    if (!scalar(Kind::number)) return false;
    if (slot_) slot_->number = value;
    return true;
  }
  /// An array or object that no member reads into: passed over, and a kept member given
  /// one is of the wrong kind.
  void structured() {
    if (slot_) slot_->kind = Kind::other;
    slot_ = nullptr;
    skipping_ = 1;
  }

  static bool text(Member& member, std::optional<std::string>& out) {
    if (member.kind == Kind::text) out = std::move(member.text);
    return member.kind == Kind::absent || member.kind == Kind::null || member.kind == Kind::text;
  }
  static bool number(const Member& member, std::optional<double>& out) {
    if (member.kind == Kind::number) out = member.number;
    return member.kind == Kind::absent || member.kind == Kind::null || member.kind == Kind::number;
  }

  bool finish() {
    Members& m = current_;
    TokenInfoBook::Pair pair;
    if (!text(m.dexId, pair.dexId) || !text(m.pairAddress, pair.pairAddress)) return false;
    if (m.baseToken.kind != Kind::object || m.address.kind != Kind::text) return false;
    pair.baseToken.address = std::move(m.address.text);
    if (!text(m.symbol, pair.baseToken.symbol) || !text(m.priceUsd, pair.priceUsd)) return false;
    if (m.liquidity.kind == Kind::object) {
      std::optional<double> usd;
      if (!number(m.usd, usd)) return false;
      pair.liquidity = TokenInfoBook::Pair::Liquidity{usd};
    } else if (m.liquidity.kind != Kind::absent && m.liquidity.kind != Kind::null) {
      return false;
    }
    if (!number(m.fdv, pair.fdv) || !number(m.pairCreatedAt, pair.pairCreatedAt)) return false;
    pairs.push_back(std::move(pair));
    return true;
  }

  Level level_ = Level::top;
  /// The depth inside a value that is passed over; 0 outside one.
  int skipping_ = 0;
  /// Where the value after the last key goes; none for a member no pair keeps.
  Member* slot_ = nullptr;
  Members current_{};
};

double liquidityOf(const TokenInfoBook::Pair& pair) { return pair.liquidity ? pair.liquidity->usd.value_or(0.0) : 0.0; }

}  // namespace

TokenInfoBook::TokenInfoBook(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> http,
                             std::string dexScreenerOrigin, const Clock& clock)
    : cacheURL_(std::move(cacheURL)), http_(std::move(http)), origin_(std::move(dexScreenerOrigin)), clock_(&clock) {
  if (!cacheURL_) return;
  file_ = std::make_unique<StoreFile>(
      *cacheURL_, StoreFile::Options{.area = "token facts", .title = "The token facts cache", .clock = &clock});
  if (auto known = file_->load<std::unordered_map<std::string, TokenInfo>>(decodeTokenFacts).value) {
    known_ = std::move(*known);
    base_ = known_;
    return;
  }
  // Take over the two older files. Nothing is written now; the first save writes the new file.
  const auto folder = cacheURL_->parent_path();
  if (const auto names = objectFile(folder / kNamesFileName);
      names && std::all_of(names->begin(), names->end(), [](const auto& value) { return value.is_string(); })) {
    for (const auto& [key, symbol] : names->items()) {
      auto [record, added] = known_.try_emplace(key, incomplete());
      record->second.symbol = symbol.template get<std::string>();
    }
  }
  if (const auto ages = objectFile(folder / kAgesFileName);
      ages && std::all_of(ages->begin(), ages->end(), [](const auto& value) { return value.is_number(); })) {
    for (const auto& [key, age] : ages->items()) {
      auto [record, added] = known_.try_emplace(key, incomplete());
      record->second.firstTraded = age.template get<double>();
    }
  }
}

std::optional<std::filesystem::path> TokenInfoBook::defaultCacheURL() {
  try {
    return Folders::cache() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::unordered_map<std::string, TokenInfo> TokenInfoBook::known() const {
  std::lock_guard lock(mutex_);
  return known_;
}

std::optional<std::vector<TokenInfoBook::Pair>> TokenInfoBook::readPairs(std::string_view body) {
  PairsReader reader;
  if (const auto taken = DexScreener::walkPlain(body, reader)) {
    if (!*taken) return std::nullopt;
    return std::move(reader.pairs);
  }
  // Escapes, other letters, numbers at the edges of a double: the JSON library reads them.
  PairsReader again;
  if (!nlohmann::json::sax_parse(body, &again)) return std::nullopt;
  return std::move(again.pairs);
}

namespace {

const AssetID& assetOf(const AssetID& asset) { return asset; }
const AssetID& assetOf(const AssetID* asset) { return *asset; }

}  // namespace

std::map<AssetID, TokenInfo> TokenInfoBook::info(const std::set<AssetID>& assets, std::stop_token stop) {
  return infoOf(assets, std::move(stop));
}

std::map<AssetID, TokenInfo> TokenInfoBook::info(std::span<const AssetID* const> assets, std::stop_token stop) {
  return infoOf(assets, std::move(stop));
}

template <typename Assets>
std::map<AssetID, TokenInfo> TokenInfoBook::infoOf(const Assets& assets, std::stop_token stop) {
  const auto eligible = [](const AssetID& asset) {
    return !asset.isNative() && asset.network != Network::hyperliquid() &&
           asset.network.family() != Network::Family::venue;
  };
  std::map<Network, std::vector<std::string>> wanted;
  bool wantedAny = false;
  std::string key;
  const auto keyOf = [&key](const AssetID& asset) -> const std::string& {
    key.clear();
    asset.appendPriceKey(key);
    return key;
  };
  // The records as found on the way, for the answer when nothing is wanted.
  std::vector<std::pair<const AssetID*, const TokenInfo*>> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : assets) {
      const AssetID& asset = assetOf(entry);
      if (!eligible(asset)) continue;
      keyOf(asset);
      const auto record = known_.find(key);
      if (record != known_.end() && !wantedAny) found.emplace_back(&asset, &record->second);
      if ((record != known_.end() && record->second.complete) || misses_.contains(key)) continue;
      wantedAny = true;
      // An address outside its network's characters never goes into a request; it stays
      // unanswered instead of voiding the batch it would have joined.
      if (DexScreener::acceptsAddress(asset.network, asset.address)) wanted[asset.network].push_back(asset.address);
    }
    // Nothing to ask: the records found are the answer, read under the same lock. The assets
    // come in order, so each record goes in at the end.
    if (!wantedAny) {
      std::map<AssetID, TokenInfo> result;
      for (const auto& [asset, record] : found) result.emplace_hint(result.end(), *asset, *record);
      return result;
    }
  }
  for (auto& [network, addresses] : wanted) {
    std::sort(addresses.begin(), addresses.end());
    for (std::size_t from = 0; from < addresses.size(); from += kBatch) {
      const std::vector<std::string> batch(addresses.begin() + static_cast<std::ptrdiff_t>(from),
                                           addresses.begin() + static_cast<std::ptrdiff_t>(std::min(addresses.size(), from + kBatch)));
      fetch(network, batch, stop);
    }
  }
  // A cancelled caller waits for nothing: what was read stays in memory, the file is left alone.
  if (!stop.stop_requested()) save();

  std::map<AssetID, TokenInfo> result;
  std::lock_guard lock(mutex_);
  for (const auto& entry : assets) {
    const AssetID& asset = assetOf(entry);
    if (!eligible(asset)) continue;
    if (const auto record = known_.find(keyOf(asset)); record != known_.end())
      result.emplace_hint(result.end(), asset, record->second);
  }
  return result;
}

std::unordered_map<AssetID, std::string> TokenInfoBook::names(const std::set<AssetID>& assets, std::stop_token stop) {
  std::unordered_map<AssetID, std::string> names;
  for (auto& [asset, record] : info(assets, std::move(stop))) {
    if (record.symbol) names.emplace(asset, *record.symbol);
  }
  return names;
}

std::unordered_map<AssetID, Date> TokenInfoBook::firstTraded(const std::set<AssetID>& assets, std::stop_token stop) {
  std::set<AssetID> asked;
  for (const auto& asset : assets) {
    if (!asset.isStable()) asked.insert(asset);
  }
  std::unordered_map<AssetID, Date> times;
  for (auto& [asset, record] : info(asked, std::move(stop))) {
    if (record.firstTraded) times.emplace(asset, *record.firstTraded);
  }
  return times;
}

void TokenInfoBook::fetch(const Network& network, const std::vector<std::string>& addresses, std::stop_token stop) {
  const auto url = DexScreener::tokensURL(origin_, network, addresses);
  if (!url) return;
  const auto response = DexScreener::get(*http_, *url, kTokensTimeoutSeconds, std::move(stop));
  if (!response) return;
  // Whatever the status: an error body is not an array of pairs and changes nothing.
  const auto pairs = readPairs(response->body);
  if (!pairs) return;

  const Date readAt = clock_->now();
  std::set<std::string> askedKeys;
  for (const auto& address : addresses) askedKeys.insert(AssetID::token(network, address).priceKey());

  std::lock_guard lock(mutex_);
  // The record each found token gets, and its most liquid pair (the first of equals).
  struct Found {
    TokenInfo info;
    const Pair* best = nullptr;
  };
  std::map<std::string, Found> found;
  for (const auto& pair : *pairs) {
    std::string key = AssetID::token(network, pair.baseToken.address).priceKey();
    // A pool in which an asked token is only the quote token does not count.
    if (!askedKeys.contains(key)) continue;
    auto record = found.find(key);
    if (record == found.end()) {
      TokenInfo fresh;
      if (const auto earlier = known_.find(key); earlier != known_.end()) {
        fresh.symbol = earlier->second.symbol;
        fresh.firstTraded = earlier->second.firstTraded;
      }
      fresh.complete = true;
      record = found.emplace(std::move(key), Found{std::move(fresh), nullptr}).first;
    }
    TokenInfo& info = record->second.info;
    if (!info.symbol && pair.baseToken.symbol) {
      const std::string_view trimmed = trimWhitespace(*pair.baseToken.symbol);
      if (!trimmed.empty()) info.symbol = std::string(trimmed);
    }
    std::optional<Date> created;
    if (pair.pairCreatedAt) created = *pair.pairCreatedAt / 1000.0;
    if (created && (!info.firstTraded || *info.firstTraded > *created)) info.firstTraded = created;
    if (pair.pairAddress) {
      std::optional<double> liquidity;
      if (pair.liquidity) liquidity = pair.liquidity->usd;
      info.pools.push_back(TokenInfo::Pool{*pair.pairAddress, pair.dexId.value_or(""), created, liquidity});
    }
    const Pair*& best = record->second.best;
    if (!best || liquidityOf(pair) > liquidityOf(*best)) best = &pair;
  }

  for (auto& [key, one] : found) {
    TokenInfo& info = one.info;
    std::stable_sort(info.pools.begin(), info.pools.end(), [](const TokenInfo::Pool& a, const TokenInfo::Pool& b) {
      return a.liquidityUSD.value_or(0.0) > b.liquidityUSD.value_or(0.0);
    });
    const Pair* best = one.best;
    if (best && best->fdv && best->priceUsd) {
      const auto price = parseDecimalText(*best->priceUsd);
      // A supply that is not finite (a price so small the quotient overflows) is no supply.
      if (price && *price > 0 && std::isfinite(*best->fdv / *price)) {
        info.supply = *best->fdv / *price;
        info.supplyAt = readAt;
      }
    }
    known_[key] = std::move(info);
  }

  for (const auto& key : askedKeys) {
    if (found.contains(key)) continue;
    if (const auto record = known_.find(key); record != known_.end()) {
      record->second.complete = true;
    } else {
      misses_.insert(key);
    }
  }
}

void TokenInfoBook::addSupply(const std::unordered_map<AssetID, double>& supplies) {
  if (supplies.empty()) return;
  const Date now = clock_->now();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [asset, supply] : supplies) {
      if (!(supply > 0) || !std::isfinite(supply)) continue;
      auto [record, added] = known_.try_emplace(asset.priceKey(), incomplete());
      record->second.supply = supply;
      record->second.supplyAt = now;
    }
  }
  save();
}

std::optional<AssetID> TokenInfoBook::baseToken(std::string_view pool, const Network& network,
                                                std::stop_token stop) const {
  const auto url = DexScreener::pairsURL(origin_, network, pool);
  if (!url) return std::nullopt;
  const auto response = DexScreener::get(*http_, *url, kPairsTimeoutSeconds, std::move(stop));
  // A refusal ("{}" with 429, say) must not read as "no pairs", which would name the pool
  // itself as the token.
  if (!response || response->status != 200) return std::nullopt;
  const auto json = nlohmann::json::parse(response->body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  std::optional<std::string> first;
  try {
    using namespace json_coding;
    if (const auto* pairs = optionalMember(json, "pairs")) {
      if (!pairs->is_array()) return std::nullopt;
      for (const auto& pair : *pairs) {
        const auto& base = member(pair, "baseToken");
        requireObject(base, "baseToken");
        std::string address = text(base, "address");
        if (!first) first = std::move(address);
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return AssetID::token(network, first ? *first : std::string(pool));
}

void TokenInfoBook::save() {
  if (!file_) return;
  std::lock_guard saving(saving_);
  std::lock_guard lock(mutex_);
  if (known_ == base_) return;
  // A record that cannot be encoded leaves the previous file whole.
  const auto written = file_->update<std::unordered_map<std::string, TokenInfo>>(
      decodeTokenFacts,
      [&](std::unordered_map<std::string, TokenInfo>& current) {
        StoreMerge::apply(current, base_, known_);
        return true;
      },
      encodeCache);
  if (!written) return;
  known_ = *written;
  base_ = *written;
}

}  // namespace qx
