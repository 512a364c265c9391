#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Coaching/Coaching.h"
#include "Coaching/LocalModelServer.h"
#include "Foundation/Http.h"

namespace qx {

/// A coaching answer from the trader's own OpenAI-style model server: which model it offers
/// ("models"), and the chat ("chat/completions") that turns the record into an answer, asking
/// again when a reply is not one; at most three requests per answer.
namespace LocalModelAdvisor {

/// Taken when the server offers it; else the first model it lists.
inline constexpr std::string_view preferredModel = "Qwen3.8-27B-8bit";
inline constexpr double probeSeconds = 3;
inline constexpr double chatSeconds = 1800;
inline constexpr int maxTries = 3;

/// The session for the local server: no User-Agent; each request sets its own time-out.
std::shared_ptr<const HttpClient> session();

/// The model to ask, or none when the server does not answer with a list of models (the
/// status is not looked at). Never throws.
std::optional<std::string> available(const LocalModelServer& server, const HttpClient& http = *session(),
                                     std::stop_token stop = {});

/// Runs the chat exchange and returns the answer. Throws CoachError ("Local model: HTTP …" for
/// a status other than 200, unreadable after three tries) or the TransportError of a request
/// that got no reply.
Coaching chat(const LocalModelServer& server, const std::string& model, const std::string& instructions,
              const std::string& message, const nlohmann::json& schema, const HttpClient& http = *session(),
              std::stop_token stop = {});

/// The answer in one reply text: from its first "{" through its last "}", the rest (prose,
/// code fences) ignored. CoachError::unreadable otherwise.
Coaching decode(std::string_view reply);

}  // namespace LocalModelAdvisor

}  // namespace qx
