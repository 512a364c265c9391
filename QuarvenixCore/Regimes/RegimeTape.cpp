/*
 * Counts token launches per hour from Solana signatures and from pool-creation logs on EVM
 * networks, and joins the counts with coin prices into hourly series per market family. `load`
 * drives everything under one lock: it takes in what the file holds, reads Solana, then each EVM
 * network while budget is left, saves, and builds the series. Counts, covered hours and cursors
 * form one state: a cursor says where the next read resumes, and covered hours say which counts
 * are complete. A cursor may therefore move past launches whose hours are never marked covered.
 * The private readers touch `saved_` without locking, so they may run only inside `load`.
 */
#include "Regimes/RegimeTape.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/CacheFile.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Sources/EVMProxy.h"

namespace qx {
namespace {

using nlohmann::json;

// One sample an hour, in seconds like the two spans below, to match the hourly launch counts.
constexpr double kSeriesStep = 3'600;
constexpr double kRecentSpan = 20'736'000;  // 240 days
constexpr double kWholeSpan = 31'363'200;   // 363 days
constexpr double kBlockNumberTimeout = 4;
constexpr double kLogsTimeout = 20;
constexpr double kBlockTimeout = 4;
// Block numbers beyond this are no real chain's; refusing them keeps every +1 in range.
constexpr std::int64_t kHighestBlock = std::int64_t{1} << 53;

const std::string kSolana{toString(MarketFamily::solana)};
const std::string kEVM{toString(MarketFamily::evm)};

/// A "0x" hexadecimal quantity with at least one digit.
std::optional<std::int64_t> quantity(const json* value) {
  // A bare "0x" has size 2 and is refused here, so it never passes for zero; a null pointer is
  // accepted so that a `tapeMember` result can be handed straight in.
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().size() <= 2) return std::nullopt;
  return EVMProxy::hexInt(*value);
}

// The digits have no leading zeros, as Ethereum nodes expect: 255 becomes "0xff". The buffer holds
// any 64-bit number in base 16, sign included.
std::string hexQuantity(std::int64_t number) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number, 16);
  return "0x" + std::string(digits, error == std::errc{} ? end : digits);
}

// The whole text must be the number: "12a", an empty text, a leading "+" and a value outside 64
// bits all give none, while "-5" is read.
std::optional<std::int64_t> decimal(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The pointer leads into `object` and lives no longer than it. A value that is no object gives
// null instead of throwing, so node replies of any shape can be asked.
const json* tapeMember(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void malformed(const std::string& what) {
  throw DecodingError(DecodingError::Case::dataCorrupted, "The regime tape's " + what + " is not in the tape's form");
}

// The JSON library keeps non-negative integers as unsigned, and its `is_number_integer` is true
// for both kinds. An unsigned value above the signed maximum would turn negative when converted,
// so it is refused, as are fractions such as 5.0.
std::int64_t hourIn(const json& value) {
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMost) return value.get<std::int64_t>();
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  malformed("covered");
}

// An absent key and a value of the wrong type throw different cases, keyNotFound and
// dataCorrupted.
const json& requiredObject(const json& object, const char* name) {
  const json* value = tapeMember(object, name);
  if (value == nullptr) throw DecodingError(DecodingError::Case::keyNotFound, std::string("No value for key ") + name);
  if (!value->is_object()) malformed(name);
  return *value;
}

}  // namespace

// The end of a load's budget on the monotonic clock. The comparison is negated so that the exact
// end counts as reached, and so does a time that is not a number.
struct RegimeTape::Deadline {
  const Clock* clock;
  double at;
  bool reached(const std::stop_token& stop) const { return stop.stop_requested() || !(clock->now() < at); }
};

// ---- Tables -------------------------------------------------------------------------------

const std::vector<RegimeTape::EVMMarket>& RegimeTape::evmMarkets() {
  // The last two numbers of each entry are how many blocks back a read may reach and how many
  // blocks one log request spans. Ethereum's 7,200 back from the latest block are 7,201 blocks, so
  // at most 4 pages of 2,000; Base needs at most 5 of 10,000.
  static const std::vector<EVMMarket> markets{
      {Network::ethereum(),
       {"0x5C69bEe701ef814a2B6a3EDD4B1652CB9cc5aA6f", "0x1F98431c8aD98523631AE4a59f267346ea31F984",
        "0x000000000004444c5dc75cB358380D2e3dE08A90"},
       7'200,
       2'000},
      {Network::base(),
       {"0x8909Dc15e40173Ff4699343b6eB8132c65e18eC6", "0x33128a8fC17869897dcE68Ed026d694621f6FDfD",
        "0x498581ff718922c3f8e6a244956af099b2652b2b"},
       43'200,
       10'000},
  };
  return markets;
}

const std::vector<std::string>& RegimeTape::poolTopics() {
  static const std::vector<std::string> topics{
      "0x0d3648bd0f6ba80134a33ba9275ac585d9d315f0ad8355cddefde31afa28d0e9",  // a pair created
      "0x783cca1c0412dd0d695e784568c96da2e9c22ff989357a2e8b1d9b2b4e6b7118",  // a pool created
      "0xdd466e674ea557f56295e2d0218a125ea4b4f0f6f3307b95f85e6110838d6438",  // a pool initialised
  };
  return topics;
}

// A missing cache folder becomes none, which the constructor takes as a tape held in memory only.
std::optional<std::filesystem::path> RegimeTape::defaultFile() {
  try {
    return Folders::cache() / fileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The returned function owns its share of the session and its own list of nodes, so it can outlive
// the caller's.
RegimeTape::NodeFor RegimeTape::publicNodes(std::shared_ptr<const HttpClient> session, EVMPublicNodes nodes) {
  return [session = std::move(session), nodes = std::move(nodes)](const Network& network) {
    return EVMNode::publicNode(network, session, nodes);
  };
}

// ---- The tape -----------------------------------------------------------------------------

RegimeTape::RegimeTape(std::optional<std::filesystem::path> file, NodeFor node, const Clock& monotonic,
                       const ProblemLog* problems)
    : file_(std::move(file)), node_(std::move(node)), monotonic_(&monotonic) {
  if (!file_) return;
  store_ = std::make_unique<StoreFile>(
      *file_, StoreFile::Options{.area = "regimes", .title = "The regime tape file", .problems = problems});
  // Both copies start equal. `save` and the reload in `load` compare them to tell whether this
  // tape holds anything the file does not.
  if (auto stored = CacheFile::load<Saved>(*store_).value) saved_ = base_ = std::move(*stored);
}

// Waits for a running load, which holds the same lock to its end.
RegimeTape::Saved RegimeTape::saved() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

std::map<MarketFamily, MarketHours> RegimeTape::load(PriceBook& prices, const SolanaSource& solana, double budget,
                                                     Date now, std::stop_token stop) {
  // Written so that a budget that is not a number is refused too, and placed before the lock so
  // that such a call does not wait for another load.
  if (!(budget > 0)) return {};
  std::lock_guard lock(mutex_);
  // What another tape saved since is read on from, not read again.
  if (store_) {
    // The file's content is taken only while this tape has nothing unsaved. After a stopped load
    // or a failed write `saved_` differs from `base_`, and replacing it would drop what was read.
    if (auto stored = CacheFile::load<Saved>(*store_).value; stored && !(*stored == base_) && saved_ == base_)
      saved_ = base_ = std::move(*stored);
  }
  // The budget starts once the lock is held, so waiting for another load does not use it up.
  const Deadline deadline{monotonic_, monotonic_->now() + budget};
  // Solana goes first and may spend the whole budget; the EVM networks get what is left.
  readSolana(solana, deadline, now, stop);
  for (const EVMMarket& market : evmMarkets())
    if (!deadline.reached(stop)) readEVM(market, stop);
  // A cancelled caller waits for nothing: what was read stays in memory, the file is left alone.
  if (!stop.stop_requested()) save();

  std::map<MarketFamily, MarketHours> hours;
  for (MarketFamily family : allMarketFamilies()) {
    // Both EVM networks are judged by Ethereum's native coin, since they share one family.
    const AssetID coin = AssetID::native(family == MarketFamily::solana ? Network::solana() : Network::ethereum());
    // The recent prices decide whether the family appears at all; without them the older ones are
    // not even asked for.
    auto samples = prices.series(coin, now - kRecentSpan, now, kSeriesStep, stop);
    if (samples.empty()) continue;
    // Ends one step before the recent window begins, so that the hour where they meet is not asked
    // for twice. The older samples then go in front of the recent ones.
    auto older = prices.series(coin, now - kWholeSpan, now - kRecentSpan - kSeriesStep, kSeriesStep, stop);
    samples.insert(samples.begin(), older.begin(), older.end());
    const auto counts = saved_.counts.find(std::string(toString(family)));
    hours.emplace(family, MarketHours(samples, counts == saved_.counts.end() ? std::map<std::int64_t, double>{}
                                                                            : counts->second,
                                      covered(family)));
  }
  return hours;
}

// Takes no lock, because `load` already holds the mutex and it cannot be locked twice. With
// Ethereum complete for hours 10 to 20 and Base for 15 to 30, the EVM family is covered for 15 to
// 20; if either list is absent, for nothing.
std::vector<HourRange> RegimeTape::covered(MarketFamily family) const {
  const auto listOf = [&](const std::string& key) {
    const auto it = saved_.covered.find(key);
    return it == saved_.covered.end() ? std::vector<HourRange>{} : it->second;
  };
  if (family == MarketFamily::solana) return listOf(kSolana);
  // An hour counts for the family only when every EVM network's count of it is complete.
  return intersect(listOf(Network::ethereum().id()), listOf(Network::base().id()));
}

// A time that has no hour number is dropped silently. The first launch of an hour creates its
// entry at zero before adding one.
void RegimeTape::count(MarketFamily family, Date at) {
  if (const auto hour = hourNumber(at)) saved_.counts[std::string(toString(family))][*hour] += 1;
}

// Pages run from the newest signature back towards the saved cursor, so the new cursor is known
// from the first page but the covered hours only at the end. Whatever ends the read, `finish`
// records it exactly once.
void RegimeTape::readSolana(const SolanaSource& solana, const Deadline& deadline, Date now, std::stop_token stop) {
  std::optional<std::string> cursor;
  if (const auto it = saved_.cursors.find(kSolana); it != saved_.cursors.end()) cursor = it->second;
  std::optional<std::string> newest;
  std::optional<Date> oldestTime;
  std::optional<std::string> before;
  int pages = 0;

  // `reached`: every signature down to the cursor was listed, so the covered hours may run
  // on from where they ended. Otherwise only the hours after the oldest signature seen were
  // listed whole.
  const auto finish = [&](bool reached) {
    // With nothing listed the old cursor stays. Otherwise it jumps to the newest signature even
    // after a read cut short; the signatures between the old cursor and the oldest one seen are
    // then not read later, and their hours stay uncovered.
    if (newest) saved_.cursors[kSolana] = *newest;
    const auto hourNow = hourNumber(now);
    if (!hourNow) return;
    auto& list = saved_.covered[kSolana];
    std::optional<std::int64_t> start;
    // Example with covered hours 100 to 110 and the time now in hour 113: a read that reached the
    // cursor joins 110 to 113, giving 100 to 113. One cut short with its oldest signature in hour
    // 112 joins only 113, and the gap remains.
    if (reached && !list.empty()) {
      start = list.back().upper;
    } else if (oldestTime) {
      // The oldest signature's own hour may hold earlier ones that were not listed, so coverage
      // begins an hour later.
      if (const auto oldest = hourNumber(*oldestTime)) start = *oldest + 1;
    }
    // When the oldest signature seen lies in the current hour, the start falls after the present
    // and nothing is joined.
    if (start && *start <= *hourNow) list = merge(std::move(list), {*start, *hourNow});
    // The lookup above creates an entry when there was none. Left empty, it would make `saved_`
    // differ from `base_` and cause a needless write.
    if (list.empty()) saved_.covered.erase(kSolana);
  };

  while (true) {
    // With no page read this changes nothing; after full pages it keeps what they listed.
    if (deadline.reached(stop)) return finish(false);
    std::vector<SolanaSource::Signature> page;
    try {
      page = solana.signatures(std::string(solanaLaunchAddress), before, cursor, signaturesAPage, stop);
    } catch (const std::exception&) {
      // The pages before the failure were listed whole, down to the oldest signature seen,
      // and the cursor moves past them: the same ending as a read cut short.
      return finish(false);
    }
    // An empty page means nothing lies between the last position and the cursor, so with a cursor
    // the hours up to now are complete even if nothing was new. Without a cursor there is no
    // earlier coverage to run on from.
    if (page.empty()) return finish(cursor.has_value());
    if (!newest) newest = page.front().signature;
    // Failed signatures and those without a time are not counted, yet they still serve as cursor
    // and page position.
    for (const auto& signature : page)
      if (!signature.failed && signature.time) count(MarketFamily::solana, *signature.time);
    // If the last signature has no time, the previous page's later time stays, which can only
    // shorten the covered range.
    if (page.back().time) oldestTime = page.back().time;
    if (static_cast<int>(page.size()) < signaturesAPage) return finish(cursor.has_value());
    // Eight full pages, 8,000 signatures, end the read as if the budget had run out.
    if (++pages >= mostSignaturePages) return finish(false);
    before = page.back().signature;
  }
}

// Unlike Solana this reads forwards, oldest block first, so the cursor can move after each page
// and a failure midway loses only the pages not yet read.
void RegimeTape::readEVM(const EVMMarket& market, std::stop_token stop) {
  std::optional<EVMNode> node;
  try {
    node = node_(market.network);
  } catch (const std::exception&) {
    return;
  }
  if (!node) return;
  const std::string& id = market.network.id();

  std::optional<std::int64_t> latest;
  try {
    const json reply = node->call("eth_blockNumber", json::array(), kBlockNumberTimeout, stop);
    latest = quantity(&reply);
  } catch (const std::exception&) {
    return;
  }
  if (!latest || *latest > kHighestBlock) return;

  // The saved cursor's block, or -1 when there is none (or it is out of range).
  std::int64_t cursorBlock = -1;
  if (const auto it = saved_.cursors.find(id); it != saved_.cursors.end()) {
    // A cursor that is no number or is out of range is treated as absent, so it can neither
    // overflow the sum below nor pass for a continued read.
    if (const auto block = decimal(it->second); block && *block >= 0 && *block <= kHighestBlock) cursorBlock = *block;
  }
  // Resumes after the cursor but reaches back at most one day's blocks. On Ethereum with the
  // latest block at 20,000, a cursor at 19,000 gives 19,001, while one at 1,000 gives 12,800 and
  // skips the blocks between.
  const std::int64_t from = std::max(std::max<std::int64_t>(cursorBlock, 0) + 1, *latest - market.blocksADay);
  // No new block, or a node that lags behind the cursor: nothing is changed.
  if (*latest < from) return;

  const json addresses = market.contracts;
  // The inner list makes the topics alternatives for a log's first topic; a flat list would
  // require them at successive positions.
  const json topics = json::array({poolTopics()});
  std::optional<Date> startTime;
  // A log whose time cannot be read cannot be counted in its hour: its read then covers
  // nothing, rather than passing off its hours as complete with launches missing.
  bool allCounted = true;
  std::int64_t pageFrom = from;
  // Both ends of a page are included, hence the minus one: 2,000 blocks from 12,800 end at 14,799,
  // and the next page starts at 14,800.
  std::int64_t pageTo = std::min(from + market.blocksAPage - 1, *latest);
  std::int64_t next = from;
  while (true) {
    json logs;
    try {
      const json filter{{"fromBlock", hexQuantity(pageFrom)},
                        {"toBlock", hexQuantity(pageTo)},
                        {"address", addresses},
                        {"topics", topics}};
      logs = node->call("eth_getLogs", json::array({filter}), kLogsTimeout, stop);
    } catch (const std::exception&) {
      // `next` is the block after the last one read, so a failed first page leaves it equal to
      // `from` and nothing is marked covered.
      next = pageFrom;
      break;
    }
    // The whole page is checked before any log is counted. A page refused halfway would be read
    // again from the unmoved cursor and its first logs counted twice.
    if (!logs.is_array() || !std::all_of(logs.begin(), logs.end(), [](const json& log) { return log.is_object(); })) {
      next = pageFrom;
      break;
    }
    for (const json& log : logs) {
      if (const auto seconds = quantity(tapeMember(log, "blockTimestamp"))) {
        count(MarketFamily::evm, static_cast<Date>(*seconds));
      } else {
        allCounted = false;
      }
    }
    // Moves together with the page's counts, even when a log had no readable time, so no page is
    // counted twice.
    saved_.cursors[id] = std::to_string(pageTo);
    // Asked once the first page has been read. If it fails, the next page's start is asked for
    // instead, which only shortens the covered range.
    if (!startTime) startTime = blockTime(pageFrom, *node, stop);
    if (pageTo >= *latest) {
      next = pageTo + 1;
      break;
    }
    pageFrom = pageTo + 1;
    pageTo = std::min(pageTo + market.blocksAPage, *latest);
  }

  if (!(from < next) || !startTime || !allCounted) return;
  const auto endTime = blockTime(next - 1, *node, stop);
  if (!endTime) return;
  auto startHour = hourNumber(*startTime);
  const auto endHour = hourNumber(*endTime);
  if (!startHour || !endHour) return;
  auto& list = saved_.covered[id];
  // A read that picks up right after a covered one completes the hour it starts in; any
  // other read saw only part of that hour.
  const bool continues =
      cursorBlock >= 0 && from == cursorBlock + 1 && !list.empty() && list.back().upper >= *startHour - 1;
  // With hours covered up to 50, a read resuming right after the cursor in hour 50 or 51 keeps its
  // starting hour; resuming in hour 52 it starts at 53.
  if (!continues) *startHour += 1;
  // A read that is not continued and stays within one hour leaves an empty range, which is not
  // joined.
  if (*startHour <= *endHour) list = merge(std::move(list), {*startHour, *endHour});
  if (list.empty()) saved_.covered.erase(id);
}

// The `false` asks for transaction hashes instead of whole transactions, which keeps the reply
// small. Any failure becomes none, and the caller then marks no hours.
std::optional<Date> RegimeTape::blockTime(std::int64_t block, const EVMNode& node, std::stop_token stop) {
  try {
    const json header =
        node.call("eth_getBlockByNumber", json::array({hexQuantity(block), false}), kBlockTimeout, stop);
    if (const auto seconds = quantity(tapeMember(header, "timestamp"))) return static_cast<Date>(*seconds);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void RegimeTape::save() {
  if (!store_ || saved_ == base_) return;
  // The file's current content is replaced, not merged: adding two tapes' counts could count the
  // same launches twice.
  const auto written = CacheFile::update<Saved>(*store_, [&](Saved& current) {
    current = saved_;
    return true;
  });
  // After a failed write `base_` stays as it was, so the tape still counts as unsaved and the next
  // load tries again.
  if (written) base_ = *written;
}

// ---- Range lists --------------------------------------------------------------------------

std::vector<HourRange> RegimeTape::merge(std::vector<HourRange> list, HourRange range) {
  // Joining 4 to 6 into 1 to 3 and 7 to 9 gives 1 to 9, since neighbouring hours join as
  // overlapping ones do. The range must not be reversed; both readers and the decoder check that
  // first.
  list.push_back(range);
  std::stable_sort(list.begin(), list.end(), [](const HourRange& a, const HourRange& b) { return a.lower < b.lower; });
  std::vector<HourRange> out;
  for (const HourRange& next : list) {
    // upper + 1 ≥ lower, written so that neither end of the 64-bit range can overflow.
    const bool touches =
        !out.empty() && (next.lower == std::numeric_limits<std::int64_t>::min() || out.back().upper >= next.lower - 1);
    if (touches) {
      // The larger end is kept because the next range may lie wholly inside: 1 to 10 followed by 2
      // to 3 stays 1 to 10.
      out.back().upper = std::max(out.back().upper, next.upper);
    } else {
      out.push_back(next);
    }
  }
  return out;
}

// Both ends belong to a range, so 1 to 5 and 5 to 8 share hour 5. Sorted lists without overlaps
// give a sorted result.
std::vector<HourRange> RegimeTape::intersect(const std::vector<HourRange>& a, const std::vector<HourRange>& b) {
  std::vector<HourRange> out;
  for (const HourRange& x : a)
    for (const HourRange& y : b)
      if (y.upper >= x.lower && x.upper >= y.lower)
        out.push_back({std::max(x.lower, y.lower), std::min(x.upper, y.upper)});
  return out;
}

// ---- Coding -------------------------------------------------------------------------------

void to_json(json& out, const RegimeTape::Saved& saved) {
  json counts = json::object();
  for (const auto& [family, hours] : saved.counts) {
    json byHour = json::object();
    // JSON keys must be text, so hours are written in decimal and read back by `decimal`.
    for (const auto& [hour, launches] : hours) byHour[std::to_string(hour)] = launches;
    counts[family] = std::move(byHour);
  }
  json covered = json::object();
  for (const auto& [key, ranges] : saved.covered) {
    json list = json::array();
    for (const HourRange& range : ranges) list.push_back(json::array({range.lower, range.upper}));
    covered[key] = std::move(list);
  }
  out = json{{"counts", std::move(counts)}, {"covered", std::move(covered)}, {"cursors", saved.cursors}};
}

// Everything is decoded into a separate value and moved over at the end, so a throw midway leaves
// `saved` as it was.
void from_json(const json& in, RegimeTape::Saved& saved) {
  RegimeTape::Saved read;
  for (const auto& [family, hours] : requiredObject(in, "counts").items()) {
    if (!hours.is_object()) malformed("counts");
    auto& byHour = read.counts[family];
    for (const auto& [hourText, launches] : hours.items()) {
      const auto hour = decimal(hourText);
      if (!hour || !launches.is_number()) malformed("counts");
      byHour[*hour] = launches.get<double>();
    }
  }
  for (const auto& [key, ranges] : requiredObject(in, "covered").items()) {
    if (!ranges.is_array()) malformed("covered");
    std::vector<HourRange> list;
    for (const json& range : ranges) {
      if (!range.is_array() || range.size() != 2) malformed("covered");
      const HourRange hours{hourIn(range[0]), hourIn(range[1])};
      // Kept sorted and joined whatever the file held, so a range is never counted twice.
      if (hours.lower <= hours.upper) list = RegimeTape::merge(std::move(list), hours);
    }
    read.covered[key] = std::move(list);
  }
  for (const auto& [key, cursor] : requiredObject(in, "cursors").items()) {
    if (!cursor.is_string()) malformed("cursors");
    read.cursors[key] = cursor.get<std::string>();
  }
  saved = std::move(read);
}

}  // namespace qx
