/*
 * Asks a block explorer's HTTP API for contract code, receipts, transactions, logs, block numbers,
 * balances and token figures. The functions that send explorer queries build the query fields and
 * give `EVMSource::request` a reader for the reply body. The readers share one contract: a value
 * ends the request, none means a rate limit and asks for another try, and an exception reports a
 * failure. Where "not there" is itself an answer, the reader returns an optional within an
 * optional. No state is kept between calls; pacing and retries are left to the source.
 */
#include "Sources/EVMProxy.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Foundation/Http.h"
#include "Foundation/L10n.h"
#include "Records/SourceError.h"

namespace qx::EVMProxy {
namespace {

// Every reply is read loosely: a member of an unexpected type counts as absent.
std::optional<nlohmann::json> parseObject(const std::string& body) {
  // The third argument turns parse exceptions off; bad JSON becomes a discarded value and so none.
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// The pointer leads into `object` and is valid only while that lives. A member holding JSON null
// gives a pointer, not `nullptr`, which is how the readers tell "result": null from a missing
// result.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* name) {
  const auto* value = member(object, name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::string orEmptyReply(std::string text) { return text.empty() ? L10n("empty reply") : text; }

// The explorer's text: a rate limit is retried (none), anything else fails with the text.
template <class T>
std::optional<T> refuse(const Network& network, const std::string& testText, const std::string& detail) {
  // `testText` only decides whether this is a rate limit, and `detail` is what the user sees. They
  // differ where the sign of a limit may stand in another member than the text worth showing.
  if (EVMSource::isRateLimit(asciiLowered(testText))) return std::nullopt;
  throw SourceError::api(network, orEmptyReply(detail));
}

// `result` when it is a text, else `message` when it is a text, else empty.
std::string resultOrMessage(const nlohmann::json& json) {
  // An empty "result" text still counts as a text, so "message" is not consulted then.
  if (auto result = textMember(json, "result")) return *result;
  return textMember(json, "message").value_or("");
}

// Hex digits of either case with an optional "0x", accumulated in a real; empty gives 0.
std::optional<double> hexAmount(std::string_view text) {
  // Only a lower-case "0x" is taken off; in "0X12" the X is no hex digit and gives none. "0x12"
  // runs 0, 1, then 1 * 16 + 2 = 18. A real holds 256-bit amounts that no built-in integer could,
  // but values above 2^53 may be rounded.
  if (text.starts_with("0x")) text.remove_prefix(2);
  double value = 0;
  for (const char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

bool digitsOnly(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "no [a-z ]*(found|records)" anywhere in the lower-cased text.
bool saysNothingFound(const std::string& loweredText) {
  // For "no transactions found" the run after "no " is "transactions found", which matches. The
  // run ends at the first character that is neither a letter nor a space, so "no. 5 found" does
  // not match. After a miss the search goes on from the next "no ".
  for (std::size_t at = loweredText.find("no "); at != std::string::npos; at = loweredText.find("no ", at + 1)) {
    std::size_t end = at + 3;
    while (end < loweredText.size() &&
           ((loweredText[end] >= 'a' && loweredText[end] <= 'z') || loweredText[end] == ' ')) {
      ++end;
    }
    const std::string_view run(loweredText.data() + at + 3, end - at - 3);
    if (run.find("found") != std::string_view::npos || run.find("records") != std::string_view::npos) return true;
  }
  return false;
}

// Address and topics are required, and one bad topic drops the log so that topic positions stay
// true. The block, index, hash and time are optional and stay unset when unreadable. Address and
// transaction hash are lower-cased, but topics keep the case they came in, which matters when
// comparing them.
std::optional<EVMLog> readLog(const nlohmann::json& entry) {
  const auto address = textMember(entry, "address");
  const auto* topics = member(entry, "topics");
  if (!address || !topics || !topics->is_array()) return std::nullopt;
  EVMLog log;
  log.address = asciiLowered(*address);
  for (const auto& topic : *topics) {
    if (!topic.is_string()) return std::nullopt;
    log.topics.push_back(topic.get<std::string>());
  }
  log.data = textMember(entry, "data").value_or("0x");
  if (const auto* v = member(entry, "blockNumber")) log.block = hexInt(*v);
  if (const auto* v = member(entry, "logIndex")) log.index = hexInt(*v);
  if (auto hash = textMember(entry, "transactionHash")) log.txID = asciiLowered(*hash);
  if (const auto* v = member(entry, "timeStamp")) {
    if (auto seconds = hexInt(*v)) log.time = static_cast<Date>(*seconds);
  }
  return log;
}

// Entries that `readLog` refuses are left out, so the list can be shorter than what the explorer
// sent.
std::vector<EVMLog> readLogs(const nlohmann::json& list) {
  std::vector<EVMLog> logs;
  for (const auto& entry : list) {
    if (auto log = readLog(entry)) logs.push_back(std::move(*log));
  }
  return logs;
}

// True for an empty list as well, so a page with no logs is read as an empty answer and not as an
// error.
bool allObjects(const nlohmann::json& list) {
  return list.is_array() && std::all_of(list.begin(), list.end(), [](const auto& e) { return e.is_object(); });
}

// Called before the query is sent, so that an unavailable network fails with the source's own note
// and costs no request.
void requireAvailable(const EVMSource& source, const Network& network) {
  const auto status = source.status(network);
  if (!status.available) throw SourceError::unavailable(network, status.note.value_or(""));
}

// ---- reply readers -------------------------------------------------------------------

std::optional<bool> readCode(const std::string& body, const Network& network) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "eth_getCode");
  const auto result = textMember(*json, "result");
  // An address without code answers a bare "0x", giving false; "0x6080" gives true. A result that
  // does not start with "0x" is treated as an error text below.
  if (result && result->starts_with("0x")) return *result != "0x";
  // The text is sought in the error object first, then in "result", then in the top-level
  // "message"; the first one found is used both for the rate-limit test and for the error shown.
  std::optional<std::string> text;
  if (const auto* error = member(*json, "error")) text = textMember(*error, "message");
  if (!text) text = result;
  if (!text) text = textMember(*json, "message");
  const std::string detail = text.value_or("");
  return refuse<bool>(network, detail, detail);
}

// The outer optional is none for a rate limit. The inner one is none when the node answered null,
// meaning that it has no receipt for this hash; that is a final answer and is not retried.
std::optional<std::optional<EVMReceipt>> readReceipt(const std::string& body, const Network& network) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "eth_getTransactionReceipt");
  const auto* result = member(*json, "result");
  if (result && result->is_object()) {
    EVMReceipt receipt;
    if (const auto* v = member(*result, "blockNumber")) receipt.block = hexInt(*v);
    // One entry that is not an object leaves the logs unread, while the rest of the receipt is
    // still used.
    if (const auto* logs = member(*result, "logs"); logs && allObjects(*logs)) receipt.logs = readLogs(*logs);
    // An absent fee leaves `l1Fee` unset, but one that is not hex fails the whole read, so that it
    // cannot pass for a receipt without a fee. Wei become coins: "0x2386f26fc10000" is 1e16,
    // giving 0.01.
    if (const auto fee = textMember(*result, "l1Fee")) {
      const auto wei = hexAmount(*fee);
      if (!wei) throw SourceError::unreadable(network, "eth_getTransactionReceipt");
      receipt.l1Fee = *wei / 1e18;
    }
    return std::optional<EVMReceipt>(std::move(receipt));
  }
  if (result && result->is_null()) return std::optional<EVMReceipt>();
  const std::string text = resultOrMessage(*json);
  return refuse<std::optional<EVMReceipt>>(network, text, text);
}

// Uses the same two levels as `readReceipt`: outer none for a rate limit, inner none for a
// transaction the node does not know.
std::optional<std::optional<EVMTransaction>> readTransaction(const std::string& body, const Network& network) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "eth_getTransactionByHash");
  const auto* result = member(*json, "result");
  if (result && result->is_object()) {
    // The sender is not kept; it only shows that the object really is a transaction.
    if (!textMember(*result, "from")) throw SourceError::unreadable(network, "eth_getTransactionByHash");
    EVMTransaction transaction;
    // "to" is null when a transaction creates a contract, and then stays unset.
    if (auto to = textMember(*result, "to")) transaction.to = asciiLowered(*to);
    transaction.input = textMember(*result, "input").value_or("0x");
    return std::optional<EVMTransaction>(std::move(transaction));
  }
  if (result && result->is_null()) return std::optional<EVMTransaction>();
  const std::string text = resultOrMessage(*json);
  return refuse<std::optional<EVMTransaction>>(network, text, text);
}

std::optional<std::vector<EVMLog>> readLogPage(const std::string& body, const Network& network) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "getLogs");
  const auto* result = member(*json, "result");
  if (result && allObjects(*result)) return readLogs(*result);
  const std::string first = resultOrMessage(*json);
  // The test covers "result" and "message" together, as either may hold the words, while a failure
  // shows only the first text. "Nothing found" is tested before `refuse`, which would throw for
  // it.
  const std::string testText = first + " " + textMember(*json, "message").value_or("");
  if (saysNothingFound(asciiLowered(testText))) return std::vector<EVMLog>{};
  return refuse<std::vector<EVMLog>>(network, testText, first);
}

std::optional<std::optional<std::int64_t>> readBlock(const std::string& body, const Network& network) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, "getblocknobytime");
  if (const auto result = textMember(*json, "result")) {
    std::string_view digits = *result;
    // `from_chars` reads a minus but not a plus, so a plus is skipped by hand. The sign is taken
    // off `digits` only for the check, which also keeps out a second sign: "+12" gives 12, "-5"
    // gives -5 and "+-5" is refused. A number too large for 64 bits falls through and is reported
    // as an error text.
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    if (digitsOnly(digits)) {
      std::int64_t number = 0;
      const char* begin = result->data() + (result->starts_with('+') ? 1 : 0);
      const auto [end, error] = std::from_chars(begin, result->data() + result->size(), number);
      if (error == std::errc{} && end == result->data() + result->size()) return std::optional<std::int64_t>(number);
    }
  }
  const std::string text = resultOrMessage(*json);
  const std::string lower = asciiLowered(text);
  if (EVMSource::isRateLimit(lower)) return std::nullopt;
  // The explorer's way of saying that no block fits the moment: the outer optional is filled and
  // the inner one empty, so the caller gets none without a retry.
  if (lower.find("no closest block") != std::string::npos) return std::optional<std::int64_t>();
  throw SourceError::api(network, orEmptyReply(text));
}

// `call` only names the request in the error for an unreadable reply.
std::optional<double> readAccountNumber(const std::string& body, const Network& network, const std::string& call) {
  const auto json = parseObject(body);
  if (!json) throw SourceError::unreadable(network, call);
  const std::string text = resultOrMessage(*json);
  // The check comes first because `from_chars` for a real would also accept "1e5", "inf" or a
  // minus sign. An empty text fails it too and is reported as an empty reply.
  if (digitsOnly(text)) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc{} && end == text.data() + text.size()) return value;
  }
  const std::string testText = text + " " + textMember(*json, "message").value_or("");
  return refuse<double>(network, testText, text);
}

}  // namespace

// Gives none for anything but a text starting with "0x" whose digits fit a signed 64-bit number:
// "0x10" gives 16, while "10" gives none.
std::optional<std::int64_t> hexInt(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!text.starts_with("0x")) return std::nullopt;
  // A bare "0x" counts as zero; `from_chars` would report an error for the empty range.
  if (text.size() == 2) return 0;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), number, 16);
  // `from_chars` accepts a minus sign, so "0x-5" would parse as -5; the last test refuses it.
  // Comparing `end` refuses trailing characters.
  if (error != std::errc{} || end != text.data() + text.size() || number < 0) return std::nullopt;
  return number;
}

// The index in `topics` is the topic's position in the log, and an empty entry leaves that
// position open. Without `to` the range runs to the latest block.
HttpFields logQuery(const std::string& address, const std::vector<std::optional<std::string>>& topics,
                    std::int64_t from, std::optional<std::int64_t> to, int page, int pageSize) {
  HttpFields items{{"module", "logs"},
                   {"action", "getLogs"},
                   {"address", address},
                   {"fromBlock", std::to_string(from)},
                   {"toBlock", to ? std::to_string(*to) : "latest"}};
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (!topics[i]) continue;
    present.push_back(i);
    items.emplace_back("topic" + std::to_string(i), *topics[i]);
  }
  // Every given topic must match together.
  for (std::size_t a = 0; a < present.size(); ++a) {
    // Each pair of given topics needs its own operator. With topics 0 and 2 given, the query gets
    // "topic0_2_opr=and"; with three topics it gets three such fields.
    for (std::size_t b = a + 1; b < present.size(); ++b) {
      items.emplace_back("topic" + std::to_string(present[a]) + "_" + std::to_string(present[b]) + "_opr", "and");
    }
  }
  items.emplace_back("page", std::to_string(page));
  // In this API "offset" is the number of entries per page, not a count of entries to skip.
  items.emplace_back("offset", std::to_string(pageSize));
  return items;
}

// None means "not known", never "no contract": it covers an unavailable network as well as every
// standard exception from the request. Callers must keep it apart from false.
std::optional<bool> isContract(const EVMSource& source, const std::string& address, const Network& network,
                               std::stop_token stop) {
  if (!source.status(network).available) return std::nullopt;
  const HttpFields items{{"module", "proxy"}, {"action", "eth_getCode"}, {"address", address}, {"tag", "latest"}};
  try {
    return source.request<bool>(
        network, "eth_getCode", items, [&network](const std::string& body) { return readCode(body, network); },
        std::move(stop));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Returns none only when the node answered null, as for a transaction not yet mined; other
// failures are thrown.
std::optional<EVMReceipt> receipt(const EVMSource& source, const std::string& hash, const Network& network,
                                  std::stop_token stop) {
  requireAvailable(source, network);
  const HttpFields items{{"module", "proxy"}, {"action", "eth_getTransactionReceipt"}, {"txhash", hash}};
  return source.request<std::optional<EVMReceipt>>(
      network, "eth_getTransactionReceipt", items,
      [&network](const std::string& body) { return readReceipt(body, network); }, std::move(stop));
}

std::optional<EVMTransaction> transaction(const EVMSource& source, const std::string& hash, const Network& network,
                                          std::stop_token stop) {
  requireAvailable(source, network);
  const HttpFields items{{"module", "proxy"}, {"action", "eth_getTransactionByHash"}, {"txhash", hash}};
  return source.request<std::optional<EVMTransaction>>(
      network, "eth_getTransactionByHash", items,
      [&network](const std::string& body) { return readTransaction(body, network); }, std::move(stop));
}

// Fetches a single page; going on to the next is up to the caller. The page size comes from the
// source's paging settings.
std::vector<EVMLog> logs(const EVMSource& source, const std::string& address,
                         const std::vector<std::optional<std::string>>& topics, std::int64_t from,
                         std::optional<std::int64_t> to, int page, const Network& network, std::stop_token stop) {
  requireAvailable(source, network);
  return source.request<std::vector<EVMLog>>(
      network, "getLogs", logQuery(address, topics, from, to, page, source.paging().pageSize),
      [&network](const std::string& body) { return readLogPage(body, network); }, std::move(stop));
}

std::optional<std::int64_t> block(const EVMSource& source, Date at, const Network& network, std::stop_token stop) {
  requireAvailable(source, network);
  // Whole seconds, the fraction dropped toward zero; the moment is sent unclamped.
  const double seconds = std::trunc(at);
  // Converting NaN, an infinity or a value beyond the 64-bit range to an integer is undefined, so
  // such moments are sent as "0". The limit 9e18 lies just below 2^63, about 9.22e18. A moment of
  // 1700000000.9 is sent as "1700000000".
  const std::string timestamp =
      std::isfinite(seconds) && std::fabs(seconds) < 9e18 ? std::to_string(static_cast<std::int64_t>(seconds)) : "0";
  const HttpFields items{
      {"module", "block"}, {"action", "getblocknobytime"}, {"timestamp", timestamp}, {"closest", "before"}};
  return source.request<std::optional<std::int64_t>>(
      network, "getblocknobytime", items, [&network](const std::string& body) { return readBlock(body, network); },
      std::move(stop));
}

// Wraps the caller's fields in the module, action and tag that account queries share. The action
// also serves as the request's name and appears in the error for an unreadable reply.
double accountQuery(const EVMSource& source, const std::string& action, const HttpFields& items,
                    const Network& network, std::stop_token stop) {
  requireAvailable(source, network);
  HttpFields all{{"module", "account"}, {"action", action}};
  all.insert(all.end(), items.begin(), items.end());
  all.emplace_back("tag", "latest");
  return source.request<double>(
      network, action, all,
      [&network, &action](const std::string& body) { return readAccountNumber(body, network, action); },
      std::move(stop));
}

double balance(const EVMSource& source, const std::string& address, const Network& network, std::stop_token stop) {
  // The explorer answers in wei, so "1500000000000000000" becomes 1.5 coins.
  return accountQuery(source, "balance", {{"address", address}}, network, std::move(stop)) / 1e18;
}

// Unlike `balance`, this gives the token's smallest units: the caller must divide by ten to the
// power of the token's decimals.
double tokenBalance(const EVMSource& source, const std::string& token, const std::string& holder,
                    const Network& network, std::stop_token stop) {
  return accountQuery(source, "tokenbalance", {{"contractaddress", token}, {"address", holder}}, network,
                      std::move(stop));
}

// The reply is a hex word, so one ending in 12 with zeros before it gives 18. A value above
// `maxDecimals` gives none, which keeps absurd replies out of later powers of ten. A bare "0x"
// reads as 0.
std::optional<double> decimals(std::string_view reply) {
  const auto value = hexAmount(reply);
  if (!value || *value > maxDecimals) return std::nullopt;
  return value;
}

std::optional<double> tokenDecimals(const EVMSource& source, const std::string& token, const Network& network,
                                    std::stop_token stop) {
  // The call data is a four-byte selector alone, since the function takes no arguments. Errors of
  // the call reach the caller, and none means that the reply made no sense as a number of
  // decimals.
  return decimals(source.ethCall(token, "0x313ce567", network, std::move(stop)));
}

// Needs two calls, and gives none when either fails or cannot be read, since a supply without its
// decimals has no usable scale.
std::optional<double> totalSupply(const EVMSource& source, const std::string& token, const Network& network,
                                  std::stop_token stop) {
  std::string supplyText;
  std::optional<double> places;
  try {
    // `stop` is copied here and not moved, because the second call needs it too.
    supplyText = source.ethCall(token, "0x18160ddd", network, stop);
    places = tokenDecimals(source, token, network, stop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto supply = hexAmount(supplyText);
  if (!supply || !places) return std::nullopt;
  // A raw supply of 5000000 with 6 decimals gives 5 whole tokens.
  return *supply / std::pow(10.0, *places);
}

}  // namespace qx::EVMProxy
