#include "WebExtensionHandler.h"

#include <iostream>
#include <thread>
#include <utility>

#include "AppGroup/GroupFolder.h"
#include "Review/BrowserFront.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"

#ifndef QX_APP_GROUP
#error "QX_APP_GROUP names the application's group; the build sets it"
#endif

namespace qx::webext {

namespace {

/// The message of a request: the value under the message key of the first item's user
/// information, or an empty object when any step of the way is missing.
nlohmann::json messageOf(const std::vector<ExtensionItem>& items) {
  if (items.empty() || !items.front().userInfo || !items.front().userInfo->is_object()) {
    return nlohmann::json::object();
  }
  const auto& info = *items.front().userInfo;
  const auto found = info.find(messageKey);
  return found != info.end() ? *found : nlohmann::json::object();
}

/// The message as the core reads it: only an object or an array is written; anything else,
/// or a text that is not UTF-8, gives an empty body, which the core answers as a bad request.
std::string bodyOf(const nlohmann::json& message) {
  if (!message.is_object() && !message.is_array()) return {};
  try {
    return message.dump();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

/// The reply as the browser receives it: an object or an array, else an empty object.
nlohmann::json replyOf(std::string_view bytes) {
  auto parsed = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || (!parsed.is_object() && !parsed.is_array())) return nlohmann::json::object();
  return parsed;
}

ExtensionItem itemOf(nlohmann::json reply) {
  nlohmann::json info = nlohmann::json::object();
  info[std::string(messageKey)] = std::move(reply);
  return ExtensionItem{std::move(info)};
}

}  // namespace

WebExtensionHandler::Setup WebExtensionHandler::Setup::standard() {
  Setup setup;
  setup.group = [] { return GroupFolder::url(QX_APP_GROUP); };
  setup.makeReviewer = [] {
    try {
      return ReviewerRecipe::satellite();
    } catch (const ReviewerRecipe::SettingError& error) {
      // The resolver that asked answers none; the reason goes where the platform keeps
      // the extension's own output.
      std::cerr << "Vornacle web extension: " << error.what() << "\n";
      throw;
    }
  };
  setup.answer = BrowserFront::answer;
  setup.clock = &Clock::system();
  return setup;
}

std::shared_ptr<WebExtensionHandler> WebExtensionHandler::make(Setup setup) {
  return std::shared_ptr<WebExtensionHandler>(new WebExtensionHandler(std::move(setup)));
}

WebExtensionHandler::WebExtensionHandler(Setup setup)
    : setup_(std::move(setup)), resolvers_(BrowserFront::resolvers([this]() -> Reviewer& { return reviewer(); })) {
  if (!setup_.clock) setup_.clock = &Clock::system();
  if (!setup_.answer) setup_.answer = BrowserFront::answer;
}

const std::optional<std::filesystem::path>& WebExtensionHandler::group() {
  std::call_once(groupOnce_, [this] {
    if (setup_.group) group_ = setup_.group();
  });
  return group_;
}

Reviewer& WebExtensionHandler::reviewer() {
  // A maker that throws leaves the flag unset: that resolver answers none, and the next
  // call tries again.
  std::call_once(reviewerOnce_, [this] {
    auto made = setup_.makeReviewer ? setup_.makeReviewer() : nullptr;
    if (!made) throw std::runtime_error("no review object");
    reviewer_ = std::move(made);
    reviewerMade_ = true;
  });
  return *reviewer_;
}

bool WebExtensionHandler::reviewerMade() const { return reviewerMade_; }

nlohmann::json WebExtensionHandler::reply(const std::vector<ExtensionItem>& inputItems) {
  try {
    const std::string body = bodyOf(messageOf(inputItems));
    return replyOf(setup_.answer(body, group(), setup_.clock->now(), resolvers_));
  } catch (const std::exception&) {
    // The core never throws; a front end's own failure still completes the request.
    return nlohmann::json::object();
  }
}

void WebExtensionHandler::beginRequest(ExtensionContext context) {
  std::thread([self = shared_from_this(), context = std::move(context)]() mutable {
    auto item = itemOf(self->reply(context.inputItems));
    if (context.complete) context.complete(std::move(item));
  }).detach();
}

}  // namespace qx::webext
