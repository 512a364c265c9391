/*
 * Drives the web extension's request handler as a browser would, with items carrying a JSON
 * message, and checks the replies that come back. Requests go in through beginRequest(), whose
 * replies are collected by a thread-safe sink, or through reply(), which returns the answer
 * directly. A counting setup shows how often the handler makes its costly parts: the group lookup
 * and the Reviewer. Other tests replace the answer function to control timing, reply text or
 * resolver use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "Review/BrowserFront.h"
#include "Review/ReviewerFixture.h"
#include "WebExtensionHandler.h"

namespace {

using namespace qx;
using namespace qx::test;
using namespace qx::webext;
using nlohmann::json;

/// Replies that complete their requests, waited for by the test.
class Completions {
 public:
  // The function holds a pointer to this object, which must therefore outlive the requests it was
  // given to. The lock lets replies arrive on several threads at once.
  std::function<void(ExtensionItem)> sink() {
    return [this](ExtensionItem item) {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      changed_.notify_all();
    };
  }
  std::vector<ExtensionItem> wait(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Gives up after 60 seconds instead of hanging, so the result may hold fewer items than asked
    // for and callers check its size first. Items stand in order of completion, not of request.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return items_.size() >= count; });
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ExtensionItem> items_;
};

ExtensionItem carrying(json message) { return ExtensionItem{json{{"message", std::move(message)}}}; }

/// A handler over the core's own request handler, with no group folder; counts how often it
/// makes its group and its review object.
struct Counted {
  // The handler's setup points at this object and at the clock in parts, so a Counted must outlive
  // the handlers it makes.
  ReviewerParts parts;
  // Atomic because requests can run on different threads, and these are counted there.
  std::atomic<int> groups{0}, reviewers{0};
  std::shared_ptr<WebExtensionHandler> make(WebExtensionHandler::Answer answer = {}) {
    WebExtensionHandler::Setup setup;
    setup.group = [this]() -> std::optional<std::filesystem::path> {
      ++groups;
      return std::nullopt;
    };
    setup.makeReviewer = [this]() -> std::shared_ptr<Reviewer> {
      ++reviewers;
      // Slow enough that a second request arrives while the first is making it.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return parts.make();
    };
    setup.answer = std::move(answer);
    setup.clock = &parts.clock;
    return WebExtensionHandler::make(std::move(setup));
  }
};

TEST(WebExtensionHandler, MessagesThatAreNoRequestAreAnsweredBadRequest) {
  const json bad = {{"error", "bad request"}, {"ok", false}};
  struct Case {
    const char* name;
    std::vector<ExtensionItem> items;
    json reply;
  };
  // Seven messages are refused and one is answered. The last also shows that a valid request with
  // no link to look up needs no Reviewer.
  const std::vector<Case> cases = {
      {"no input item", {}, bad},
      {"an item without user information", {ExtensionItem{}}, bad},
      {"user information without the message", {ExtensionItem{json{{"other", 1}}}}, bad},
      {"an array", {carrying(json::array({1, 2}))}, bad},
      {"a bare text, written as an empty body", {carrying("status")}, bad},
      {"a number", {carrying(7)}, bad},
      {"a type that is no text", {carrying({{"type", 7}})}, bad},
      {"a request needing no token lookup", {carrying({{"type", "status"}})}, {{"sites", json::array()}, {"stop", false}}},
  };
  Counted counted;
  const auto handler = counted.make();
  Completions done;
  // All requests are begun before any is waited for, so their replies may come in any order.
  for (const auto& c : cases) handler->beginRequest(ExtensionContext{c.items, done.sink()});
  const auto items = done.wait(cases.size());
  // The wait ends at this many items or at its time limit; this tells the two apart before the
  // items are searched.
  ASSERT_EQ(items.size(), cases.size()) << "every request is completed once";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The direct path must give the same answer as the completed request.
    EXPECT_EQ(handler->reply(c.items), c.reply);
    // Each reply item carries the reply under the message key, as the browser reads it.
    const auto found = std::count_if(items.begin(), items.end(), [&](const ExtensionItem& item) {
      return item.userInfo && *item.userInfo == json{{"message", c.reply}};
    });
    // At least one, not exactly one: the seven refused cases share the same reply, and a completed
    // item does not say which request it belongs to.
    EXPECT_GE(found, 1);
  }
  // By now sixteen requests have run, eight begun and eight answered directly, and they share one
  // lookup. Having found no folder is remembered too.
  EXPECT_EQ(counted.groups, 1) << "the group is looked up by the first request only";
  EXPECT_EQ(counted.reviewers, 0) << "no request called a resolver";
  EXPECT_FALSE(handler->reviewerMade());
}

TEST(WebExtensionHandler, RequestsArrivingTogetherMakeTheReviewObjectOnce) {
  Counted counted;
  // Both requests must run at the same time on different threads: if the handler took them one
  // after the other, the first would wait here for good.
  std::barrier bothIn(2);
  std::atomic<int> resolved{0};
  const auto handler = counted.make([&](std::string_view body, const std::optional<std::filesystem::path>&, Date,
                                        const NativeRequests::Resolvers& resolvers) {
    bothIn.arrive_and_wait();  // both requests are in flight before either looks anything up
    const auto asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000006");
    // A token link resolves to its own asset, so an equal result shows that the call went through
    // the Reviewer and came back.
    if (resolvers.resolve(TokenLink::token(asset)) == asset) ++resolved;
    // Echoes the request, so that a reply can be matched to the one that caused it by its n.
    return json{{"echo", json::parse(body)}}.dump();
  });
  Completions done;
  handler->beginRequest(ExtensionContext{{carrying({{"type", "check"}, {"n", 1}})}, done.sink()});
  handler->beginRequest(ExtensionContext{{carrying({{"type", "check"}, {"n", 2}})}, done.sink()});
  const auto items = done.wait(2);
  ASSERT_EQ(items.size(), 2u);
  std::set<int> answered;
  // A set, because either request may finish first. If both got the same reply it would hold one
  // number instead of two.
  for (const auto& item : items) answered.insert(item.userInfo->at("message").at("echo").at("n").get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 2})) << "each request gets its own reply";
  EXPECT_EQ(resolved, 2) << "both resolvers reached the review object";
  // Each request needed the Reviewer, and the pause in makeReviewer leaves time for a second one
  // to be made if the handler did not guard the step.
  EXPECT_EQ(counted.reviewers, 1);
  EXPECT_TRUE(handler->reviewerMade());
}

TEST(WebExtensionHandler, RepliesPassUnboundedAndOnlyObjectsOrArraysReachTheBrowser) {
  Counted counted;
  // The text is one character longer than 1,048,576, that is 1 MiB, so a limit of that size would
  // show.
  const std::string large = json{{"text", std::string(1'048'577, 'a')}}.dump();
  struct Case {
    std::string reply;
    json received;
  };
  const std::vector<Case> cases = {
      {large, json::parse(large)},
      {"[1]", json::array({1})},
      {"7", json::object()},
      {"not json", json::object()},
  };
  for (const auto& c : cases) {
    const auto handler = counted.make(
        [&](std::string_view, const std::optional<std::filesystem::path>&, Date, const NativeRequests::Resolvers&) {
          // Refers to the loop's case, which is fine as the handler does not outlive this round.
          return c.reply;
        });
    EXPECT_EQ(handler->reply({carrying({{"type", "status"}})}), c.received) << c.reply.substr(0, 20);
  }
}

TEST(WebExtensionHandler, AReaderSettingThatIsNoWebAddressMakesNoReviewObjectAndSaysWhy) {
  // The value lacks a scheme such as https. It is set before the setup is made and removed after
  // the reply, so it holds for both.
  setenv("QUARVENIX_HYPERLIQUID_URL", "hyperliquid.test/info", 1);
  auto setup = WebExtensionHandler::Setup::standard();
  // Replaces the standard lookup, so the test does not depend on a group folder on the machine.
  setup.group = [] { return std::optional<std::filesystem::path>{}; };
  // Starts with a value on purpose: it can end up empty only if the answer ran and its resolver
  // found nothing.
  std::optional<AssetID> resolved = AssetID::native(Network::base());
  setup.answer = [&](std::string_view, const std::optional<std::filesystem::path>&, Date,
                     const NativeRequests::Resolvers& resolvers) {
    resolved = resolvers.resolve(TokenLink::token(AssetID::token(Network::base(), "0x4200000000000000000000000000000000000006")));
    return std::string("{}");
  };
  const auto handler = WebExtensionHandler::make(std::move(setup));
  std::ostringstream said;
  // Catches the handler's message on standard error. The old buffer goes back before the checks,
  // because the stream must not keep pointing at a local buffer, and failures should print as
  // usual.
  auto* before = std::cerr.rdbuf(said.rdbuf());
  handler->reply({carrying({{"type", "check"}})});
  std::cerr.rdbuf(before);
  unsetenv("QUARVENIX_HYPERLIQUID_URL");
  EXPECT_EQ(resolved, std::nullopt) << "a resolver answered from readers no one chose";
  EXPECT_FALSE(handler->reviewerMade());
  EXPECT_NE(said.str().find("QUARVENIX_HYPERLIQUID_URL"), std::string::npos) << said.str();
}

}  // namespace
