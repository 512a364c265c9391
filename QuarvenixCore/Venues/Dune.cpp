/*
 * Runs saved queries on Dune over HTTP and collects their rows. A run goes from execute, which
 * starts it and returns an execution id, to rows, which polls that id until the execution finishes
 * and then reads the result page by page; all does both. Every request goes through send, which
 * applies the key, the stop token and the deadline and accepts only a JSON object as a reply.
 * Bounds is passed down unchanged, so one deadline covers the whole run and not each request.
 * DuneQueries finds a query's number by name in a bundled JSON file.
 */
#include "Venues/Dune.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Bundle.h"
#include "Foundation/DecimalText.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/Redaction.h"
#include "Foundation/UnicodeText.h"
#include "Venues/ServiceEndpoint.h"

namespace qx {

using nlohmann::json;

namespace {

constexpr std::size_t kBodyShown = 300;

// Paths are appended to the base directly, so it has to end in exactly the slash that joins them.
std::string withSlash(std::string base) {
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base;
}

const json* memberOf(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Only whole numbers that fit are taken. An unsigned value above INT64_MAX would turn negative in
// the cast, and a float such as 10.0 counts as no integer.
std::optional<std::int64_t> integerOf(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto raw = value->get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// The cut at 300 bytes can fall inside a multi-byte character, so the text is made valid UTF-8
// after cutting.
[[noreturn]] void answered(long status, const std::string& body) {
  throw Dune::Failure("Dune answered " + std::to_string(status) + ": " +
                          validUTF8(std::string_view(body).substr(0, kBodyShown)),
                      status);
}

}  // namespace

// The sleeper and the clock are kept as pointers and not owned, so both have to outlive this
// object.
Dune::Dune(std::string key, std::shared_ptr<const HttpClient> session, std::string base, const Sleeper& sleeper,
           const Clock& continuous)
    : key_(std::move(key)),
      session_(std::move(session)),
      base_(withSlash(std::move(base))),
      sleeper_(&sleeper),
      continuous_(&continuous) {
  // Registered at once, before any request or error text could carry the key.
  Redact::addSecret(key_);
}

// Number cells may come as JSON numbers or as decimal text; both give a double. A missing column,
// a null or unreadable text gives none.
std::optional<double> Dune::cellNumber(const json& row, std::string_view column) {
  if (!row.is_object()) return std::nullopt;
  const auto found = row.find(column);
  if (found == row.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) return parseDecimalText(found->get_ref<const std::string&>());
  return std::nullopt;
}

// The id becomes part of a URL path, so characters with a meaning there, such as "/", "?" or "%",
// are refused, and so is an empty id.
bool Dune::isExecutionID(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Gives a failure only for the three states that end an execution without a result. Any other
// state, even an unknown or empty one, gives none, and the caller goes on.
std::optional<Dune::Failure> Dune::stoppedFailure(const std::string& execution, const std::string& state) {
  if (state != "QUERY_STATE_FAILED" && state != "QUERY_STATE_CANCELLED" && state != "QUERY_STATE_EXPIRED") {
    return std::nullopt;
  }
  return Failure("Execution " + execution + " stopped on Dune (" + state + ").", 0, true);
}

json Dune::send(HttpRequest request, const Bounds& bounds) const {
  // The key goes in a header; it never travels in the clear to another machine.
  if (!acceptsServiceEndpoint(base_)) throw TransportError(TransportFailure::unsupportedURL);
  if (bounds.stop.stop_requested()) throw TransportError(TransportFailure::cancelled);
  // The time limit is the smaller of the usual one and what the deadline leaves. With 5 seconds
  // left, a longer usual limit is cut to 5; with nothing left the request is not sent.
  double timeout = timeoutSeconds;
  if (bounds.deadline) {
    const double left = *bounds.deadline - continuous_->now();
    if (!(left > 0)) throw TransportError(TransportFailure::timedOut);
    timeout = std::min(timeout, left);
  }
  request.timeoutSeconds = timeout;
  request.headers.emplace_back("X-Dune-Api-Key", key_);
  // An empty value keeps the HTTP client's own User-Agent out of the request.
  request.headers.emplace_back("User-Agent", "");
  const HttpResponse response = session_->send(request, bounds.stop);
  if (response.status >= 200 && response.status <= 299) {
    std::size_t leftOut = 0;
    auto parsed = json_coding::parseBounded(response.body, &leftOut);
    // A parse that had to leave something out is refused as well, since missing rows would
    // otherwise look like a complete result.
    if (!parsed || leftOut > 0) throw DecodingError::dataCorrupted("Dune's reply is not JSON that can be read.");
    if (parsed->is_object()) return std::move(*parsed);
  }
  // Reached for a status outside 200 to 299, but also for a 2xx reply whose JSON is not an object,
  // so the failure's status can be 200.
  answered(response.status, response.body);
}

std::string Dune::execute(std::int64_t query, const json& parameters, std::string_view performance,
                          const Bounds& bounds) const {
  json body{{"query_parameters", parameters}, {"performance", std::string(performance)}};
  // JSON has no NaN or infinity and dump() would write them as null, so the query would run with
  // another parameter than the one given.
  json_coding::requireFinite(body);
  HttpRequest request;
  request.method = "POST";
  request.url = base_ + "query/" + std::to_string(query) + "/execute";
  request.body = body.dump();  // throws for text that is not UTF-8, before anything is sent
  request.headers = {{"Content-Type", "application/json"}};
  const json reply = send(std::move(request), bounds);
  const json* id = memberOf(reply, "execution_id");
  // An id that could not be put into a request path is as good as none.
  if (id == nullptr || !id->is_string() || !isExecutionID(id->get_ref<const std::string&>())) {
    throw Failure("Dune gave no execution id for query " + std::to_string(query) + ".");
  }
  return id->get<std::string>();
}

Dune::Page Dune::results(const std::string& execution, std::int64_t limit, std::int64_t offset,
                         const Bounds& bounds) const {
  // The id can come straight from a caller and not from execute, so it is checked again before it
  // goes into the path.
  if (!isExecutionID(execution)) {
    throw Failure("Dune execution ids hold only letters, digits, \"_\" and \"-\".");
  }
  HttpRequest request;
  request.url = withQuery(base_ + "execution/" + execution + "/results",
                          {{"limit", std::to_string(limit)}, {"offset", std::to_string(offset)}});
  const json reply = send(std::move(request), bounds);
  Page page;
  // Fields of the wrong type are passed over and keep the Page's initial values, so a reply
  // without them is not an error here.
  if (const json* finished = memberOf(reply, "is_execution_finished"); finished && finished->is_boolean()) {
    page.finished = finished->get<bool>();
  }
  if (const json* state = memberOf(reply, "state"); state && state->is_string()) page.state = state->get<std::string>();
  page.next = integerOf(memberOf(reply, "next_offset"));
  if (const json* result = memberOf(reply, "result"); result && result->is_object()) {
    if (const json* rows = memberOf(*result, "rows"); rows && rows->is_array()) {
      for (const json& row : *rows) {
        if (row.is_object()) page.rows.push_back(row);
      }
    }
    if (const json* metadata = memberOf(*result, "metadata"); metadata && metadata->is_object()) {
      page.metadata = *metadata;
    }
  }
  return page;
}

Dune::Result Dune::rows(const std::string& execution, double poll, bool firstPage, const Bounds& bounds) const {
  // 1–4. Look at the execution until it finishes or stops; only a stop, the deadline or a
  // failed request ends the wait otherwise.
  for (;;) {
    // One row is enough to learn the state, which keeps the polling replies small.
    const Page probe = results(execution, 1, 0, bounds);
    // Checked before finished, so that an execution that ended in failure raises its error instead
    // of being read as a result.
    if (auto stopped = stoppedFailure(execution, probe.state)) throw *stopped;
    if (probe.finished) break;
    // A negative, NaN or infinite interval becomes 0, as the sleeper should only get a finite
    // wait.
    double wait = std::isfinite(poll) ? std::max(poll, 0.0) : 0.0;
    if (bounds.deadline) {
      const double left = *bounds.deadline - continuous_->now();
      if (!(left > 0)) throw TransportError(TransportFailure::timedOut);
      // With a poll of 2 seconds and 0.5 left the wait is 0.5, so the deadline is noticed on time
      // and not a full interval late.
      wait = std::min(wait, left);
    }
    // A false return means the sleep was stopped early, which is reported as a cancellation.
    if (!sleeper_->sleep(wait, bounds.stop)) throw TransportError(TransportFailure::cancelled);
  }

  // 5–6. The rows, page after page, with the first page's metadata.
  Result result;
  std::int64_t offset = 0;
  for (bool first = true;; first = false) {
    // The offset follows the reply's next_offset and not the number of rows received, so a page
    // shorter than asked for does not end the reading or shift it.
    Page page = results(execution, pageRows, offset, bounds);
    result.rows.insert(result.rows.end(), std::make_move_iterator(page.rows.begin()),
                       std::make_move_iterator(page.rows.end()));
    if (first) result.metadata = std::move(page.metadata);
    // Ends after one page if the caller wants no more, or when the reply names no next page.
    if (firstPage || !page.next) break;
    // A next page that does not lie further on would be read again and again.
    if (*page.next <= offset) throw Failure("Dune named a next page that does not move forward.");
    offset = *page.next;
  }
  return result;
}

Dune::Result Dune::all(std::int64_t query, const json& parameters, double poll, bool firstPage,
                       const Bounds& bounds) const {
  // The query is started before the first poll, and a failure to start it throws before any
  // waiting.
  return rows(execute(query, parameters, "medium", bounds), poll, firstPage, bounds);
}

namespace DuneQueries {

// Returns 0 when the file is missing or unreadable or the name is unknown, so callers have to
// treat 0 as no query. The file is decoded as a whole: one bad entry makes every name come back as
// 0. If a name occurs twice, the first entry counts.
std::int64_t id(std::string_view name, const std::optional<std::filesystem::path>& bundle) {
  const std::string text = bundleResource(bundle, "queries", "json");
  if (text.empty()) return 0;
  try {
    const auto parsed = json_coding::parseBounded(text);
    if (!parsed) return 0;
    const File file = parsed->get<File>();
    for (const Query& query : file.queries) {
      if (query.name == name) return query.id;
    }
  } catch (const std::exception&) {
    // A file that does not decode names no query.
  }
  return 0;
}

std::int64_t id(std::string_view name) { return id(name, coreBundle()); }

void to_json(json& out, const Query& query) { out = json{{"name", query.name}, {"id", query.id}}; }

// nlohmann finds these functions by their name and namespace, so get<File>() and get<Query>()
// depend on both.
void from_json(const json& in, Query& query) {
  using namespace json_coding;
  requireObject(in);
  query = Query{text(in, "name"), integer(in, "id")};
}

void to_json(json& out, const File& file) { out = json{{"queries", file.queries}}; }

void from_json(const json& in, File& file) {
  using namespace json_coding;
  requireObject(in);
  const json& queries = member(in, "queries");
  if (!queries.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "queries is not a list");
  // Filled aside and moved at the end, so an entry that throws leaves the caller's file as it was.
  File read;
  for (const json& query : queries) read.queries.push_back(query.get<Query>());
  file = std::move(read);
}

}  // namespace DuneQueries
}  // namespace qx
