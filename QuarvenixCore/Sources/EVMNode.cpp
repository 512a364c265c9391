/*
 * Sends single JSON-RPC requests to one EVM node and turns each reply into a value or a thrown
 * `Failure`. Both `ethCall` forms and `simulate` build their parameters and go through `call`,
 * which goes through the static `rpc`, where the POST is made and the reply sorted into a result,
 * an error or neither. The helpers at the top then read the parts of a result. The request methods
 * change no member, so requests share only the HTTP client.
 */
#include "Sources/EVMNode.h"

#include "Foundation/AsciiText.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qx {
namespace {

// Appends because `std::string` has no `operator+` for a `string_view` in C++20.
std::string joined(std::string_view head, std::string_view tail) {
  std::string text(head);
  text.append(tail);
  return text;
}

// Gives none for a log without a text address or a list of topics. One topic that is not a text
// drops the whole log, since leaving out just that topic would shift the later ones to wrong
// positions. Absent data keeps the default "0x", and data that is there keeps its case.
std::optional<EVMNode::Log> readLog(const nlohmann::json& entry) {
  const auto address = entry.find("address");
  const auto topics = entry.find("topics");
  if (address == entry.end() || !address->is_string() || topics == entry.end() || !topics->is_array()) {
    return std::nullopt;
  }
  EVMNode::Log log;
  log.address = asciiLowered(address->get<std::string>());
  for (const auto& topic : *topics) {
    if (!topic.is_string()) return std::nullopt;
    log.topics.push_back(asciiLowered(topic.get<std::string>()));
  }
  if (const auto data = entry.find("data"); data != entry.end() && data->is_string()) log.data = data->get<std::string>();
  return log;
}

// A bare "0x" passes as a valid answer here; only a result that is not a text is refused.
std::string callText(const nlohmann::json& result) {
  if (!result.is_string()) throw EVMNode::Failure("unreadable eth_call");
  return result.get<std::string>();
}

// The revert data of an error reply: "data" as hex text, as most nodes send it; development
// nodes wrap it one level deeper, in "data" (Hardhat) or "result" (Ganache) of a "data" object,
// most of all for a gas estimate that the contract refuses.
std::optional<std::string> revertData(const nlohmann::json& error) {
  const auto data = error.find("data");
  if (data == error.end()) return std::nullopt;
  if (data->is_string()) return data->get<std::string>();
  if (!data->is_object()) return std::nullopt;
  // The order matters when both are texts: "data" wins over "result".
  for (const char* key : {"data", "result"})
    if (const auto inner = data->find(key); inner != data->end() && inner->is_string()) return inner->get<std::string>();
  return std::nullopt;
}

}  // namespace

EVMNode::EVMNode(std::string url, std::shared_ptr<const HttpClient> session)
    : url_(std::move(url)), session_(std::move(session)) {}

std::optional<EVMNode> EVMNode::publicNode(const Network& network, std::shared_ptr<const HttpClient> session,
                                           const EVMPublicNodes& nodes) {
  const auto entry = nodes.byNetwork.find(network.id());
  if (entry == nodes.byNetwork.end() || !isHttpURL(entry->second)) return std::nullopt;
  return EVMNode(entry->second, std::move(session));
}

// The optional separates two cases: a "result" of null comes back as a JSON null, while none means
// that the reply had no "result" at all. Only `call` turns the second into a failure.
std::optional<nlohmann::json> EVMNode::rpc(const HttpClient& session, const std::string& url, std::string_view method,
                                           const nlohmann::json& params, double timeout, std::stop_token stop) {
  const nlohmann::json body = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"content-type", "application/json"}, {"User-Agent", "Vornacle/0.1"}};
  // A text that is not UTF-8 makes the writer throw here, before anything is sent.
  request.body = body.dump();
  request.timeoutSeconds = timeout;

  // The status is not consulted: nodes answer errors with 4xx/5xx and a JSON-RPC body.
  const HttpResponse response = session.send(request, std::move(stop));
  // With exceptions turned off, a body that is not JSON, such as an HTML error page, gives a
  // discarded value, which the next line turns into a `Failure`.
  const auto reply = nlohmann::json::parse(response.body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) throw Failure(joined("unreadable reply to ", method));
  // The error is looked at before the result, so a reply with both fails. Only an object counts:
  // "error": null beside a result is passed over.
  if (const auto error = reply.find("error"); error != reply.end() && error->is_object()) {
    const auto message = error->find("message");
    throw Failure(message != error->end() && message->is_string() ? message->get<std::string>() : "error",
                  revertData(*error));
  }
  if (const auto result = reply.find("result"); result != reply.end()) return *result;
  return std::nullopt;
}

nlohmann::json EVMNode::call(std::string_view method, const nlohmann::json& params, double timeout,
                             std::stop_token stop) const {
  auto result = rpc(*session_, url_, method, params, timeout, std::move(stop));
  if (!result) throw Failure(joined("no result for ", method));
  return std::move(*result);
}

std::string EVMNode::ethCall(const std::string& to, const std::string& data, double timeout,
                             std::stop_token stop) const {
  // The inner pairs become an object and the outer list an array, giving [{"to": …, "data": …},
  // "latest"].
  const nlohmann::json params = {{{"to", to}, {"data", data}}, "latest"};
  return callText(call("eth_call", params, timeout, std::move(stop)));
}

std::string EVMNode::ethCall(const std::string& to, const std::string& data, const std::string& code, double timeout,
                             std::stop_token stop) const {
  // The third parameter of `eth_call` maps addresses to state that the node assumes for this call;
  // nothing is changed on the chain.
  nlohmann::json override = nlohmann::json::object();
  override[to] = {{"code", code}};  // keyed by the address exactly as the caller wrote it
  const nlohmann::json params = {{{"to", to}, {"data", data}}, "latest", override};
  return callText(call("eth_call", params, timeout, std::move(stop)));
}

std::vector<EVMNode::Outcome> EVMNode::simulate(const std::string& from, const std::vector<Call>& calls,
                                                double timeout, std::stop_token stop) const {
  nlohmann::json callObjects = nlohmann::json::array();
  for (const auto& c : calls) {
    nlohmann::json object = {{"from", from}, {"to", c.to}, {"data", c.data}};
    // The key is left out rather than sent as an empty text, which is not a valid hex quantity.
    if (c.value && !c.value->empty()) object["value"] = *c.value;
    callObjects.push_back(std::move(object));
  }
  // All calls go into one block, so that each sees the effects of those before it, and only the
  // first element of the result is read below. `traceTransfers` asks the node to report
  // native-coin moves as logs too.
  const nlohmann::json params = {
      {{"blockStateCalls", {{{"calls", callObjects}}}}, {"traceTransfers", true}, {"validation", false}}, "latest"};
  const auto result = call("eth_simulateV1", params, timeout, std::move(stop));

  const Failure unreadable("unreadable eth_simulateV1");
  if (!result.is_array() || result.empty() || !result.front().is_object()) throw unreadable;
  const auto reported = result.front().find("calls");
  if (reported == result.front().end() || !reported->is_array()) throw unreadable;
  // The entries are checked before any outcome is built, because skipping a bad one would shift
  // the outcomes after it against the calls.
  for (const auto& entry : *reported) {
    if (!entry.is_object()) throw unreadable;
  }

  std::vector<Outcome> outcomes;
  outcomes.reserve(reported->size());
  for (const auto& entry : *reported) {
    Outcome outcome;
    const auto status = entry.find("status");
    // Only the exact text "0x1" is success; a missing status or one of another type leaves the
    // call as failed.
    outcome.ok = status != entry.end() && status->is_string() && status->get<std::string>() == "0x1";
    const auto logs = entry.find("logs");
    // One entry that is not an object discards the whole list of logs, but not the outcome. An
    // object that `readLog` cannot use is left out alone.
    if (logs != entry.end() && logs->is_array() &&
        std::all_of(logs->begin(), logs->end(), [](const nlohmann::json& log) { return log.is_object(); })) {
      for (const auto& log : *logs) {
        if (auto read = readLog(log)) outcome.logs.push_back(std::move(*read));
      }
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace qx
