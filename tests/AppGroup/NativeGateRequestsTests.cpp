// The browser's gate requests: "gate" with its answer and events, and the trader's
// "override" and "cancel" of a hold, with the week's override slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/InboxEvent.h"
#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "BrowserRequestFakes.h"
#include "Foundation/Calendar.h"
#include "PreTrade/OverrideSlots.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace native_gate_requests_tests {

namespace fs = std::filesystem;
using namespace browser_request_fakes;
using test::TempDir;

// Sends gate, override and cancel messages through answerOf with a fake review and a temporary
// group folder, then checks the JSON answer and what the request left in that folder. The folder
// is the state that calls share within a test: posted events wait there until drained, tries
// gather in one subfolder, and override slots are files in another. A second call in a test
// therefore meets what the first one left, and the order of the calls matters.
const std::string kPage = "https://pump.fun/coin/" + std::string(kMint);
// This address names no token and no side, which is why a hold on it can only say that buy or sell
// couldn't be told.
const std::string kUnknownSwap = "https://app.uniswap.org/swap";

/// A gate-on snapshot during the trader's own stop, which holds every buy until 18:00 UTC.
Snapshot stoppedSnapshot() {
  Snapshot snapshot = readSnapshot();
  snapshot.gate = true;
  // Set ten minutes before kNow and ending two hours after it, so the stop is in force at the
  // instant of the tests.
  snapshot.manualStop = ManualStop{kNow - 600, kNow + 2 * 3'600};
  return snapshot;
}

// Draining removes the events, so each call returns only those posted since the last one. An empty
// result after an earlier check means that the latest request posted nothing.
std::vector<InboxEvent::Kind> events(const fs::path& group) {
  std::vector<InboxEvent::Kind> kinds;
  for (const InboxEvent& event : InboxEvent::drain(group)) kinds.push_back(event.kind);
  return kinds;
}

// Comparing the whole list of names also catches a field too many, such as an end time on a hold
// that has none. The expected lists are alphabetical.
std::vector<std::string> keys(const Json& answer) {
  std::vector<std::string> out;
  for (const auto& [key, value] : answer.items()) out.push_back(key);
  return out;
}

// Marks the week's first slots as taken by writing empty files named with the week's key and a
// number from 1. A second call writes over the same names, so 2 and then 3 leave three slots used,
// not five. The key has to come from the current calendar, as in the checks of used slots below.
void slots(const fs::path& group, int count) {
  const std::string key = *OverrideSlots::weekKey(kNow, Calendar::current());
  for (int slot = 1; slot <= count; ++slot) test::writeFileText(group / "overrides" / (key + std::to_string(slot)), "");
}

// A missing folder sets the error code instead of throwing, and the count is then 0.
std::size_t triesIn(const fs::path& group) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator it(group / "tries", error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

class GateRequests : public ::testing::Test {
 protected:
  // Held for the length of each test, because the answers' titles are compared as English text.
  test::LocaleScope locale_{"en_US"};
};

TEST_F(GateRequests, AHoldCarriesTheBudgetAndTheOverridesLeft) {
  TempDir group;
  FakeReview review;
  const Json message{{"type", "gate"}, {"url", kUnknownSwap}};
  const Json held = answerOf(message, stoppedSnapshot(), group.path(), review);
  EXPECT_EQ(keys(held), (std::vector<std::string>{"budget", "hold", "left", "lines", "ok", "title", "until"}));
  EXPECT_EQ(held["ok"], true);
  EXPECT_EQ(held["hold"], true);
  EXPECT_EQ(held["budget"], 2);
  EXPECT_EQ(held["left"], 2);
  EXPECT_EQ(held["until"], 1'731'952'800'000);  // 18:00 UTC in milliseconds
  EXPECT_EQ(held["lines"], Json::array({"Vornacle couldn't tell if this request is a buy or a sell."}));
  EXPECT_TRUE(held["title"].get<std::string>().starts_with("Don't trade until "));

  slots(group.path(), 2);
  // What is left is the budget less the slots used, and not below zero: 2 - 2 is 0, and with three
  // used 2 - 3 still gives 0.
  EXPECT_EQ(answerOf(message, stoppedSnapshot(), group.path(), review)["left"], 0);
  slots(group.path(), 3);  // the budget was lowered after three were taken
  EXPECT_EQ(answerOf(message, stoppedSnapshot(), group.path(), review)["left"], 0);
  Snapshot raised = stoppedSnapshot();
  raised.overrideBudget = 5;
  const Json more = answerOf(message, raised, group.path(), review);
  EXPECT_EQ(more["budget"], 5);
  // The three slot files from above still count: 5 - 3 leaves 2.
  EXPECT_EQ(more["left"], 2);
  // Without a group folder no slot counts as used.
  EXPECT_EQ(answerOf(message, raised, std::nullopt, review)["left"], 5);
}

TEST_F(GateRequests, WhatPassesAnswersHoldFalseAndARefusalNeedsNoURL) {
  TempDir group;
  FakeReview review;
  EXPECT_EQ(answerOf(Json{{"type", "gate"}, {"url", kUnknownSwap}}, readSnapshot(), group.path(), review),
            (Json{{"ok", true}, {"hold", false}}))
      << "the gate off";
  EXPECT_EQ(answerOf(Json{{"type", "gate"}, {"url", kUnknownSwap}}, std::nullopt, group.path(), review),
            (Json{{"ok", true}, {"hold", false}}))
      << "no snapshot";
  // A URL that is missing or no string refuses the message: ok is false and there is no hold
  // field, unlike a pass, which has ok true and hold false.
  EXPECT_EQ(answerOf(Json{{"type", "gate"}, {"url", 7}}, stoppedSnapshot(), group.path(), review), (Json{{"ok", false}}));
  EXPECT_EQ(answerOf(Json{{"type", "gate"}}, stoppedSnapshot(), group.path(), review), (Json{{"ok", false}}));
  EXPECT_TRUE(events(group.path()).empty());
}

TEST_F(GateRequests, TheTransactionIsReadOnlyWhileTheGateIsOn) {
  TempDir group;
  const Json request{{"instructions", Json::array({1, 2})}, {"program", "x"}};
  const Json message{{"type", "gate"}, {"url", kPage}, {"request", request}};
  Snapshot off = stoppedSnapshot();
  off.gate = false;
  FakeReview review;
  // The stop is still set in this snapshot, so the pass comes from the gate being off alone.
  EXPECT_EQ(answerOf(message, off, group.path(), review)["hold"], false);
  EXPECT_EQ(review.readCalls, 0);

  // On: the object's bytes go to the reader, and a sell it reads passes even during a stop.
  review.gateRequest = GateRequest{OrderIntent::Side::sell, mintToken()};
  EXPECT_EQ(answerOf(message, stoppedSnapshot(), group.path(), review)["hold"], false);
  EXPECT_EQ(review.readCalls, 1);
  // Parsed before comparing, so that spacing and the order of names in the bytes don't matter.
  EXPECT_EQ(Json::parse(review.readBytes), request);
  // A "request" that is no object is not read.
  FakeReview other;
  answerOf(Json{{"type", "gate"}, {"url", kPage}, {"request", "tx"}}, stoppedSnapshot(), group.path(), other);
  EXPECT_EQ(other.readCalls, 0);
}

TEST_F(GateRequests, TheRequestsSlippageAndFeeArePostedAsReadingsOfItsNetwork) {
  TempDir group;
  Snapshot snapshot = stoppedSnapshot();
  snapshot.examine = true;
  FakeReview review;
  GateRequest read;
  read.side = OrderIntent::Side::buy;
  read.asset = mintToken();
  read.slippage = 0.05;
  review.gateRequest = read;
  const Json message{{"type", "gate"}, {"url", kPage}, {"request", Json::object()}};
  answerOf(message, snapshot, group.path(), review);
  auto posted = events(group.path());
  ASSERT_EQ(posted.size(), 1U);
  ASSERT_TRUE(std::holds_alternative<InboxEvent::Pulses>(posted[0]));
  // The network's name comes from the token that was read, and the fee left unset adds no reading.
  EXPECT_EQ(std::get<InboxEvent::Pulses>(posted[0]).pulses,
            (std::vector<Pulse>{Pulse{kNow, Pulse::Kind::slippage, 0.05, "solana"}}));

  // Without a token the cash asset names the network; both readings, slippage first.
  read.asset.reset();
  // With the side gone too, this shows that the readings don't depend on knowing buy from sell.
  read.side.reset();
  read.cashAsset = AssetID::native(Network::base());
  read.priorityFee = 2;
  review.gateRequest = read;
  answerOf(message, snapshot, group.path(), review);
  posted = events(group.path());
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(std::get<InboxEvent::Pulses>(posted[0]).pulses,
            (std::vector<Pulse>{Pulse{kNow, Pulse::Kind::slippage, 0.05, "base"},
                                Pulse{kNow, Pulse::Kind::priorityFee, 2, "base"}}));

  // A repeat posts nothing.
  Json again = message;
  // The fake still reads the same slippage and fee; the flag alone keeps them from being posted
  // twice.
  again["again"] = true;
  answerOf(again, snapshot, group.path(), review);
  EXPECT_TRUE(events(group.path()).empty());
}

TEST_F(GateRequests, AThesisHoldAsksTheAppForTheCardButNotOnARepeat) {
  TempDir group;
  // No stop is set here, so the hold comes from the thesis rule and its answer has a rule but no
  // end time.
  Snapshot snapshot = readSnapshot();
  snapshot.gate = true;
  snapshot.thesisFloor = 500;
  FakeReview review;
  review.facts.firstTraded = kNow - 30 * 86'400;  // old enough for the age rule
  const Json message{{"type", "gate"}, {"url", kPage}, {"family", "solana"}};
  const Json held = answerOf(message, snapshot, group.path(), review);
  EXPECT_EQ(keys(held), (std::vector<std::string>{"budget", "hold", "left", "lines", "ok", "rule", "thesis", "title"}));
  EXPECT_EQ(held["rule"], "thesis");
  EXPECT_EQ(held["thesis"], true);
  EXPECT_EQ(held["title"], "Stamp a thesis first.");
  EXPECT_EQ(events(group.path()), (std::vector<InboxEvent::Kind>{InboxEvent::Focus{mintToken(), true}}));
  // Tries aren't drained as events are, so the same count after the repeat below proves that it
  // added none.
  EXPECT_EQ(triesIn(group.path()), 1U);

  // A repeat records no try and asks for no card, but still counts the week's slots.
  slots(group.path(), 1);
  Json again = message;
  again["again"] = true;
  const Json repeated = answerOf(again, snapshot, group.path(), review);
  EXPECT_EQ(repeated["thesis"], true);
  EXPECT_EQ(repeated["left"], 1);
  EXPECT_TRUE(events(group.path()).empty());
  EXPECT_EQ(triesIn(group.path()), 1U);
}

TEST_F(GateRequests, AnOverrideTakesASlotAndPostsTheEvent) {
  TempDir group;
  FakeReview review;
  // Longer than the 100 characters that the event keeps of a rule.
  const std::string rule(150, 'r');
  std::string host = std::string(10, 'a');
  // Eleven labels of 10 letters and ten dots make 120 characters. A single label that long would
  // be no valid host name, since DNS allows 63 in one.
  for (int label = 1; label < 11; ++label) host += "." + std::string(10, static_cast<char>('a' + label));
  ASSERT_EQ(host.size(), 120U);
  const Json message{{"type", "override"}, {"url", kPage}, {"rule", rule}};
  EXPECT_EQ(answerOf(message, stoppedSnapshot(), group.path(), review), (Json{{"ok", true}}));
  EXPECT_EQ(OverrideSlots::used(group.path(), kNow, Calendar::current()), 1);
  EXPECT_EQ(events(group.path()),
            (std::vector<InboxEvent::Kind>{
                InboxEvent::Gated{GateEvent{GateEvent::Kind::overrode, kNow, std::string(100, 'r'), mintToken(), "pump.fun"}}}));

  // The second slot of the default budget, then none: refused, nothing posted.
  const Json long_host{{"type", "override"}, {"url", "https://" + host + "/x"}};
  EXPECT_EQ(answerOf(long_host, stoppedSnapshot(), group.path(), review), (Json{{"ok", true}}));
  const auto second = events(group.path());
  ASSERT_EQ(second.size(), 1U);
  const GateEvent& cut = std::get<InboxEvent::Gated>(second[0]).event;
  // The cut goes by characters, not labels: nine labels with their dots take 99, so the site ends
  // with the first letter of the tenth.
  EXPECT_EQ(cut.site, host.substr(0, 100));
  // A rule not sent and a token not found stay absent in the event, and the override is still
  // accepted.
  EXPECT_EQ(cut.rule, std::nullopt);
  EXPECT_EQ(cut.asset, std::nullopt);
  // The same message was accepted as the first override; only the two slots now used make the
  // difference.
  EXPECT_EQ(answerOf(message, stoppedSnapshot(), group.path(), review), (Json{{"ok", false}}));
  EXPECT_TRUE(events(group.path()).empty());

  // A cancel in the same state claims nothing and is posted.
  const Json cancel{{"type", "cancel"}, {"url", kPage}, {"rule", "age"}};
  // Accepted although the budget is spent, since giving up the trade uses no slot.
  EXPECT_EQ(answerOf(cancel, stoppedSnapshot(), group.path(), review), (Json{{"ok", true}}));
  EXPECT_EQ(events(group.path()),
            (std::vector<InboxEvent::Kind>{
                InboxEvent::Gated{GateEvent{GateEvent::Kind::held, kNow, "age", mintToken(), "pump.fun"}}}));
  EXPECT_EQ(OverrideSlots::used(group.path(), kNow, Calendar::current()), 2);
}

TEST_F(GateRequests, OverrideAndCancelNeedTheGateAHostAndTheGroup) {
  TempDir group;
  Snapshot off = stoppedSnapshot();
  off.gate = false;
  for (const std::string type : {"override", "cancel"}) {
    FakeReview review;
    // Each row takes away one thing that the request needs. The address in the row without a host
    // has no scheme, so its pump.fun is not read as a host.
    const struct {
      const char* name;
      Json message;
      std::optional<Snapshot> snapshot;
      bool withGroup;
    } cases[] = {
        {"the gate off", {{"type", type}, {"url", kPage}}, off, true},
        {"no snapshot", {{"type", type}, {"url", kPage}}, std::nullopt, true},
        {"no URL", {{"type", type}}, stoppedSnapshot(), true},
        {"no host", {{"type", type}, {"url", "pump.fun/coin/x"}}, stoppedSnapshot(), true},
        {"no group", {{"type", type}, {"url", kPage}}, stoppedSnapshot(), false},
    };
    for (const auto& c : cases) {
      const auto folder = c.withGroup ? std::optional<fs::path>(group.path()) : std::nullopt;
      EXPECT_EQ(answerOf(c.message, c.snapshot, folder, review), (Json{{"ok", false}})) << type << ": " << c.name;
    }
    // The refusals come before any work by the review, so even its reader is not called.
    EXPECT_EQ(review.calls(), 0) << type;
  }
  // Checked once after both types, because a slot claimed by any of the refused requests would
  // have left this folder behind.
  EXPECT_FALSE(fs::exists(group / "overrides")) << "no slot claimed before the checks";
  EXPECT_TRUE(events(group.path()).empty());
}

}  // namespace native_gate_requests_tests
}  // namespace
}  // namespace qx
