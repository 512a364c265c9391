/*
 * Talks to a model server on this computer through its HTTP chat interface. available asks which
 * models the server has and picks one; chat then sends that model the instructions, the schema and
 * the message, and keeps the conversation going until decode accepts a reply or the tries run out.
 * decode turns free text into a Coaching, and its error text is what chat sends back to the model
 * as the reason to try again.
 */
#include "Coaching/LocalModelAdvisor.h"

#include <nlohmann/json.hpp>

#include "Coaching/ReplyText.h"
#include "Foundation/L10n.h"

namespace qx::LocalModelAdvisor {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kQuotedReplyBytes = 300;

/// `base` with `path` below it, as a path component is appended.
std::string below(const std::string& base, std::string_view path) {
  // A base ending in "/v1" and one ending in "/v1/" both give "/v1/models", so the setting may be
  // written either way.
  std::string url = base;
  if (url.empty() || url.back() != '/') url += '/';
  return url + std::string(path);
}

// A server without a key gets no Authorization header at all, rather than an empty one.
void authorize(HttpRequest& request, const LocalModelServer& server) {
  if (server.apiKey()) request.headers.emplace_back("Authorization", "Bearer " + *server.apiKey());
}

// Reads choices[0].message.content, checking each level. Any other shape gives an empty text,
// which decode rejects, so chat treats it like any unreadable reply and asks again.
std::string modelReplyText(const Json& body) {
  const auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array() || choices->empty() || !choices->front().is_object()) return {};
  const auto message = choices->front().find("message");
  if (message == choices->front().end() || !message->is_object()) return {};
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return {};
  return content->get<std::string>();
}

// Prefers the server's own error.message. Otherwise it quotes the start of the raw body, which
// still works when the body was not JSON and chat passed an empty object.
std::string serverMessage(const Json& body, const std::string& raw) {
  if (auto error = body.find("error"); error != body.end() && error->is_object()) {
    if (auto message = error->find("message"); message != error->end() && message->is_string())
      return message->get<std::string>();
  }
  return replyPrefix(raw, kQuotedReplyBytes);
}

// The text names 3 tries, so it has to change together with maxTries.
CoachError notValidAfterTries() {
  // Translator: Why a model's reply cannot be read.
  return CoachError::unreadable(L10n("the local model didn't return valid JSON after 3 tries"));
}

}  // namespace

std::shared_ptr<const HttpClient> session() {
  // One client is made on first use and shared by later callers. Its timeout suits a slow chat
  // answer; available sets its own on the request.
  static const auto client = [] {
    HttpSettings settings;
    settings.userAgent.clear();
    settings.timeoutSeconds = chatSeconds;
    return HttpClient::make(settings);
  }();
  return client;
}

std::optional<std::string> available(const LocalModelServer& server, const HttpClient& http, std::stop_token stop) {
  HttpRequest request;
  request.url = below(server.baseURL(), "models");
  request.timeoutSeconds = probeSeconds;
  authorize(request, server);
  HttpResponse response;
  try {
    response = http.send(request, stop);
  } catch (const std::exception&) {
    return std::nullopt;  // not answering, or not in time
  }
  // Parsing with exceptions turned off gives a discarded value for bad JSON, so a server that
  // answers with something else counts as unavailable instead of throwing.
  const auto body = Json::parse(response.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  const auto data = body.find("data");
  if (data == body.end() || !data->is_array()) return std::nullopt;
  std::vector<std::string> models;
  for (const auto& entry : *data) {
    // An entry that is not an object rejects the whole list, while an object without a text id is
    // merely skipped.
    if (!entry.is_object()) return std::nullopt;
    if (auto id = entry.find("id"); id != entry.end() && id->is_string()) models.push_back(id->get<std::string>());
  }
  if (models.empty()) return std::nullopt;
  // The preferred model wins wherever it stands in the list; otherwise the first one listed is
  // used.
  for (const auto& model : models)
    if (model == preferredModel) return model;
  return models.front();
}

Coaching chat(const LocalModelServer& server, const std::string& model, const std::string& instructions,
              const std::string& message, const nlohmann::json& schema, const HttpClient& http, std::stop_token stop) {
  // 1. The schema with its keys sorted (the library keeps them so) below the instructions.
  Json messages = Json::array({
      Json{{"role", "system"},
           {"content", instructions + "\n\nReply with only one JSON object that agrees with this schema:\n" + schema.dump()}},
      Json{{"role", "user"}, {"content", message}},
  });
  bool structured = true;
  // The loop has no end condition: it leaves by returning an answer or by throwing. Repairs and
  // the retry without structured output share one count, so with three tries a 400 followed by two
  // unreadable replies ends it.
  for (int attempt = 0;; ++attempt) {
    // Built anew on each pass, because messages grows with every repair and structured may have
    // been turned off.
    Json body{{"model", model}, {"messages", messages}, {"max_tokens", 16000}, {"temperature", 0.3}};
    if (structured)
      body["response_format"] = Json{{"type", "json_schema"},
                                     {"json_schema", Json{{"name", "coaching"}, {"schema", schema}, {"strict", true}}}};
    // 2. One try; a request that gets no reply ends the exchange.
    HttpRequest request;
    request.method = "POST";
    request.url = below(server.baseURL(), "chat/completions");
    request.timeoutSeconds = chatSeconds;
    authorize(request, server);
    request.headers.emplace_back("content-type", "application/json");
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto response = http.send(request, stop);
    // 3. The reply's object, or an empty one.
    auto reply = Json::parse(response.body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) reply = Json::object();

    if (response.status == 200) {
      // 4. An answer, or a repair request with the reason.
      const auto text = modelReplyText(reply);
      // Catching CoachError alone is enough, as decode converts its parsing failures to that type.
      try {
        return decode(text);
      } catch (const CoachError& failure) {
        // The rejected reply goes back as the assistant's own turn, so the model can see what the
        // complaint after it refers to.
        messages.push_back(Json{{"role", "assistant"}, {"content", text}});
        messages.push_back(Json{{"role", "user"},
                                {"content", std::string("That reply is not one JSON object that agrees with the schema (") +
                                                failure.what() + "). Reply again with only the JSON object."}});
        if (attempt + 1 >= maxTries) throw notValidAfterTries();
        continue;
      }
    }
    // 5. A server that does not take structured output is asked once more without it.
    if (response.status == 400 && structured) {
      if (attempt + 1 >= maxTries) throw notValidAfterTries();
      // Stays off for the remaining tries, so a second 400 falls through to the HTTP error below.
      structured = false;
      continue;
    }
    // Translator: An error. The placeholders are an HTTP status code and the server's message.
    throw CoachError::failed(L10n("Local model: HTTP %lld %@", {static_cast<long long>(response.status),
                                                               serverMessage(reply, response.body)}));
  }
}

// Cuts from the first "{" to the last "}", which drops any prose or code fence around the object:
// 'Here: {"a":1} Done' leaves '{"a":1}'. Two separate objects are cut out as one piece and then
// fail to parse.
Coaching decode(std::string_view reply) {
  const auto first = reply.find('{');
  const auto last = reply.rfind('}');
  // Translator: Why a model's reply cannot be read.
  if (first == std::string_view::npos || last == std::string_view::npos || first >= last)
    throw CoachError::unreadable(L10n("no JSON object in response"));
  try {
    // Broken JSON and well-formed JSON with missing or mistyped fields end the same way, as an
    // unreadable error carrying the reason.
    return Json::parse(reply.substr(first, last - first + 1)).get<Coaching>();
  } catch (const std::exception& failure) {
    throw CoachError::unreadable(failure.what());
  }
}

}  // namespace qx::LocalModelAdvisor
