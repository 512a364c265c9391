#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Sources/ChainSource.h"

namespace qx {

/// One explorer record: the members the conversion reads, each as its text (numbers and
/// flags as the explorer's values written out; nulls, lists and objects left out, and so are
/// members no conversion reads). A flat record, filled in one pass over the reply, so the
/// conversion reads its fields without a search by name.
struct EVMRow {
  std::optional<std::string> hash;
  std::optional<std::string> timeStamp;
  std::optional<std::string> blockNumber;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> value;
  std::optional<std::string> gasUsed;
  std::optional<std::string> gasPrice;
  std::optional<std::string> isError;
  std::optional<std::string> input;
  std::optional<std::string> contractAddress;
  std::optional<std::string> tokenDecimal;
  std::optional<std::string> tokenSymbol;

  EVMRow() = default;
  /// From member names and texts; a name the record does not keep is left out.
  EVMRow(std::initializer_list<std::pair<std::string_view, std::string>> members);
  template <class Iterator>
  EVMRow(Iterator first, Iterator last) {
    for (; first != last; ++first) set(first->first, first->second);
  }

  /// The member of that name; none when the row lacks it or the record keeps no such member.
  const std::string* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  /// The member of that name; throws std::out_of_range when the row lacks it.
  const std::string& at(std::string_view name) const;
  /// Sets the member of that name; false, and nothing kept, for a name the record does not keep.
  bool set(std::string_view name, std::string text);
  /// The member of that name, made empty when missing; throws std::out_of_range for a name
  /// the record does not keep.
  std::string& operator[](std::string_view name);

  /// Whether the record keeps a member of that name.
  static bool keeps(std::string_view name) { return memberOf(name) != nullptr; }

  bool operator==(const EVMRow&) const = default;

 private:
  using Member = std::optional<std::string> EVMRow::*;
  static Member memberOf(std::string_view name);
  std::optional<std::string>* slot(std::string_view name);
};

/// The raw history of one wallet on one network, newest first per list.
struct EVMHistory {
  std::vector<EVMRow> normal;
  std::vector<EVMRow> tokens;
  std::vector<EVMRow> internal_;
  bool operator==(const EVMHistory&) const = default;
};

/// Where the two explorer services live. Settings, so tests point them at a local server.
struct EVMExplorerOrigins {
  /// The keyed explorer (its v2 API under "/v2/api").
  std::string keyed = "https://api.etherscan.io";
  /// The key-less explorer of the same shape, for the networks that need no key.
  std::string keyless = "https://api.routescan.io";
  bool operator==(const EVMExplorerOrigins&) const = default;
};

/// How the account lists and the event-log searches are paged: the explorer's own limits, so
/// a settings value only in name. Tests shrink it to show every page and window boundary
/// with a few hundred rows.
struct EVMPaging {
  /// Rows asked per request (the "offset" item), of a list and of a log search alike.
  int pageSize = 1000;
  /// Full pages of one block window before the next window starts.
  int pagesPerWindow = 10;
  /// Full windows of one list read before it ends cut short.
  int windows = 5;
  bool operator==(const EVMPaging&) const = default;
};

/// The reader of every EVM network, over block-explorer APIs. An immutable value: it keeps
/// no cache and no clock of its own, so copies are interchangeable and reads may run at
/// once on any thread. Every request waits its own 0.4 seconds first and retries rate
/// limits after 2, 4, 8, 16, 32 and 64 seconds.
class EVMSource final : public ChainSource {
 public:
  /// An empty key counts as none. `sleeper` must outlive the reader. Throws
  /// std::invalid_argument when a paging number is below 1.
  explicit EVMSource(std::optional<std::string> etherscanKey = std::nullopt,
                     std::shared_ptr<const HttpClient> http = HttpClient::shared(), EVMExplorerOrigins origins = {},
                     const Sleeper& sleeper = Sleeper::system(), EVMPaging paging = {});

  const std::optional<std::string>& etherscanKey() const { return etherscanKey_; }
  const EVMExplorerOrigins& origins() const { return origins_; }
  const EVMPaging& paging() const { return paging_; }

  /// Networks a free key may read (for the screens that explain paid plans).
  static const std::set<std::string, std::less<>>& freeKey();
  /// Networks read without any key, through the key-less explorer.
  static const std::set<std::string, std::less<>>& keyless();
  /// `loweredText` mentions a rate limit.
  static bool isRateLimit(std::string_view loweredText);

  // ChainSource
  SourceStatus status(const Network& network) const override;
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

  /// Whether the address has any normal transaction or token transfer; none when the network
  /// cannot be read or a request fails. Never throws.
  std::optional<bool> hasActivity(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;

  /// A contract call through the explorer's proxy module; "0x" and the returned bytes.
  std::string ethCall(const std::string& to, const std::string& data, const Network& network,
                      std::stop_token stop = {}) const;

  /// The explorer's rows turned into one movement per transaction (no request).
  static std::vector<Movement> movements(const std::string& wallet, const Network& network, const EVMHistory& history);

  /// The three lists from `firstBlock` on; the flag tells whether a list hit the caps.
  std::pair<EVMHistory, bool> history(const std::string& wallet, const Network& network, std::int64_t firstBlock,
                                      std::stop_token stop = {}) const;
  /// One account list, paged newest first across block windows.
  std::pair<std::vector<EVMRow>, bool> list(std::string_view action, const std::string& address,
                                            const Network& network, std::int64_t firstBlock,
                                            std::stop_token stop = {}) const;
  /// Previous movements below `bound` that were not read again, then the new ones.
  static std::vector<Movement> merge(const std::vector<Movement>& previous, const std::vector<Movement>& fresh,
                                     std::int64_t bound);
  /// "<newest normal hash>|<newest token hash>"; none when both are absent.
  static std::optional<std::string> newestMarker(const std::optional<std::string>& normalHash,
                                                 const std::optional<std::string>& tokenHash);

  /// What a reply reader makes of a body: a value, or none when the explorer said it is
  /// rate-limited (the request is then retried). Failures are thrown.
  template <class T>
  using ReplyReader = std::function<std::optional<T>(const std::string& body)>;

  /// The one road of every explorer request: endpoint and key, the 0.4-second wait, the
  /// retries on 429, 5xx and rate-limit texts. `call` names the request in failure texts.
  /// Assumes the network has an EVM chain id; callers check `status` first.
  template <class T>
  T request(const Network& network, std::string_view call, const HttpFields& items, const ReplyReader<T>& reader,
            std::stop_token stop = {}) const {
    std::optional<T> value;
    send(network, call, items,
         [&](const std::string& body) {
           value = reader(body);
           return value.has_value();
         },
         std::move(stop));
    return std::move(*value);
  }

  /// The account-list reader: rows, an empty list for "no ... found" texts, a retry for rate
  /// limits, key refusals and explorer texts as failures.
  static std::optional<std::vector<EVMRow>> readRows(const std::string& body, const Network& network,
                                                     std::string_view call);
  /// The proxy reader of `ethCall`.
  static std::optional<std::string> readCallResult(const std::string& body, const Network& network);

  /// The URL of a request: endpoint items first ("chainid", "apikey"), then the call's.
  std::string requestURL(const Network& network, const HttpFields& items) const;

 private:
  void send(const Network& network, std::string_view call, const HttpFields& items,
            const std::function<bool(const std::string&)>& take, std::stop_token stop) const;
  void requireAvailable(const Network& network) const;

  std::optional<std::string> etherscanKey_;
  std::shared_ptr<const HttpClient> http_;
  EVMExplorerOrigins origins_;
  const Sleeper* sleeper_;
  EVMPaging paging_;
};

/// A JSON value as an explorer row member: strings as they are, whole numbers in decimal,
/// other numbers in their shortest exact decimal, true/false as "1"/"0"; none otherwise.
/// Declared here for the node readers that share the explorer's leniency.
std::optional<std::string> looseText(const nlohmann::json& value);

}  // namespace qx
