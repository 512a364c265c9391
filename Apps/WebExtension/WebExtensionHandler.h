#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/NativeRequests.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"

namespace qx {
class Reviewer;
}

/// The browser's web-extension front end. The browser's extension machinery hands each
/// native message of the companion extension to an `ExtensionRequestHandling` object as an
/// `ExtensionContext`; the handler answers it through the core's request handler, exactly as
/// the native-messaging host does, and completes the context with one reply item. Linux has
/// no such machinery of its own: whatever carries the browser's messages here (a second
/// native-messaging entry, a test) builds the contexts and reads the reply items.
namespace qx::webext {

/// The key of an item's user information that holds the extension's message, and the reply.
inline constexpr std::string_view messageKey = "message";

/// One item of a request or of its reply.
struct ExtensionItem {
  /// The item's user information: a JSON object when the item carries one.
  std::optional<nlohmann::json> userInfo{};
};

/// One request in flight: what the browser sent and where the one reply goes.
struct ExtensionContext {
  std::vector<ExtensionItem> inputItems{};
  /// Called exactly once with the reply item, on any thread.
  std::function<void(ExtensionItem)> complete{};
};

/// What the extension machinery calls, once per message.
class ExtensionRequestHandling {
 public:
  virtual ~ExtensionRequestHandling() = default;
  /// Returns at once; the context is completed later, from another thread.
  virtual void beginRequest(ExtensionContext context) = 0;
};

/// The handler. One per extension process: it makes the group folder on the first request
/// and the review object on the first resolver call, each exactly once however many
/// requests race for it, and keeps both for its life. Requests run side by side, each on
/// its own thread; their replies come in no set order. Unlike the native-messaging host, it
/// puts no size limit on replies.
class WebExtensionHandler final : public ExtensionRequestHandling,
                                  public std::enable_shared_from_this<WebExtensionHandler> {
 public:
  /// The core's answer to one message body (BrowserFront::answer in the program).
  using Answer = std::function<std::string(std::string_view body, const std::optional<std::filesystem::path>& group,
                                           Date now, const NativeRequests::Resolvers& resolvers)>;

  struct Setup {
    /// The group folder; called once, by the first request.
    std::function<std::optional<std::filesystem::path>()> group{};
    /// The review object; called once, by the first resolver call.
    std::function<std::shared_ptr<Reviewer>()> makeReviewer{};
    Answer answer{};
    const Clock* clock{&Clock::system()};

    /// The extension's own: the group of this build's id (the application's), the review
    /// object of the browser front ends' recipe, the core's handler, the system clock.
    static Setup standard();
  };

  static std::shared_ptr<WebExtensionHandler> make(Setup setup);

  void beginRequest(ExtensionContext context) override;

  /// The reply object to one request's input items, as `beginRequest` completes it: the
  /// message under `messageKey` of the first item's user information (an empty object when
  /// there is none), written as JSON (an empty body for anything but an object or an
  /// array), answered by the core, and read back (an empty object when the reply is not
  /// an object or an array). Runs on the calling thread; never throws.
  nlohmann::json reply(const std::vector<ExtensionItem>& inputItems);

  /// Whether the review object has been made (for the checks that a request needing no
  /// token lookup leaves it unmade).
  bool reviewerMade() const;

 private:
  explicit WebExtensionHandler(Setup setup);
  const std::optional<std::filesystem::path>& group();
  Reviewer& reviewer();

  Setup setup_;
  std::once_flag groupOnce_, reviewerOnce_;
  std::optional<std::filesystem::path> group_{};
  std::shared_ptr<Reviewer> reviewer_{};
  std::atomic<bool> reviewerMade_{false};
  NativeRequests::Resolvers resolvers_{};
};

}  // namespace qx::webext
