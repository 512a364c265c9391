// The browser requests about one token: "check" of a token page, "look" at it, and "seen"
// of a token spotted on some page.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/IntentAnswers.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "BrowserRequestFakes.h"
#include "Foundation/Fmt.h"
#include "Foundation/UUID.h"
#include "PreTrade/Check.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace native_token_requests_tests {

namespace fs = std::filesystem;
using namespace browser_request_fakes;
using test::TempDir;

const std::string kPage = "https://pump.fun/coin/" + std::string(kMint);
constexpr std::string_view kUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
constexpr std::string_view kWrappedSol = "So11111111111111111111111111111111111111112";

/// A token that traded for the first time an hour ago, worth $40k.
TokenFacts youngToken() {
  // Built to fail both rules used below: 3'600 s of trading is under the 86'400 s that the age
  // rule asks for, and a worth of 40'000 is under the 100'000 of the cap rule.
  TokenFacts facts;
  facts.symbol = "BONK";
  facts.firstTraded = kNow - 3'600;
  facts.marketCap = 40'000;
  return facts;
}

Json checkOf(std::string url) { return Json{{"type", "check"}, {"url", std::move(url)}}; }

// Reading is draining: a second call returns just what was posted since the first.
std::vector<InboxEvent::Kind> kindsPosted(const fs::path& group) {
  std::vector<InboxEvent::Kind> kinds;
  for (const InboxEvent& event : InboxEvent::drain(group)) kinds.push_back(event.kind);
  return kinds;
}

class NativeTokenRequests : public ::testing::Test {
 protected:
  // The tests compare whole sentences such as "wait 3 minutes", so the language is fixed for as
  // long as the fixture lives.
  test::LocaleScope locale_{"en_US"};
  TempDir group_;
  // Shared by all answers within one test, so its counts add up. A test that counts calls assigns
  // a new FakeReview before the request it looks at.
  FakeReview review_;

  // Turning withGroup off removes the folder from the request alone. The folder still exists on
  // disk, so a test can check afterwards that nothing was written to it.
  Json answer(const Json& message, const std::optional<Snapshot>& snapshot, bool withGroup = true) {
    return answerOf(message, snapshot, withGroup ? std::optional<fs::path>(group_.path()) : std::nullopt, review_);
  }
};

TEST_F(NativeTokenRequests, CheckReadsOnlyTokenPagesOfTradingSites) {
  const Snapshot snapshot = readSnapshot();
  const std::string mint(kMint);
  // A sub-domain of a trading site is that site.
  for (const std::string& url : {kPage, "https://neo.bullx.io/terminal?address=" + mint,
                                 "https://www.gmgn.ai/sol/token/" + mint, "https://PUMP.FUN/coin/" + mint}) {
    review_ = FakeReview{};
    EXPECT_EQ(answer(checkOf(url), snapshot)["ok"], true) << url;
    ASSERT_EQ(review_.asked.size(), 1u) << url;
    // The four addresses differ in site, path and letter case of the host, yet each must reach the
    // review as the same token.
    EXPECT_EQ(review_.asked[0], TokenLink::token(mintToken())) << url;
  }

  // Every other page is refused before the review is asked anything.
  for (const std::string& url : {"https://pump.fun.example.com/coin/" + mint, "https://notpump.fun/coin/" + mint,
                                 "https://example.com/coin/" + mint, "https://example.com/?u=pump.fun/coin/" + mint,
                                 mint, std::string("not a url")}) {
    review_ = FakeReview{};
    EXPECT_EQ(answer(checkOf(url), snapshot), Json({{"ok", false}})) << url;
    EXPECT_EQ(review_.calls(), 0) << url;
  }

  // The refusals before the page is read.
  struct Case {
    const char* name;
    Json message;
    std::optional<Snapshot> snapshot;
  };
  const Case refusals[] = {
      {"no url", {{"type", "check"}}, snapshot},
      {"url not a text", {{"type", "check"}, {"url", 5}}, snapshot},
  };
  for (const Case& c : refusals) {
    review_ = FakeReview{};
    EXPECT_EQ(answer(c.message, c.snapshot), Json({{"ok", false}})) << c.name;
    EXPECT_EQ(review_.calls(), 0) << c.name;
  }
  // With nothing to check by the answer says why, as the intents program does.
  Snapshot sample;
  sample.sample = true;
  // These refusals carry a reason, unlike those above. A message without a usable page gets a
  // plain ok false.
  const Json noRule = {{"ok", false}, {"reason", IntentAnswers::noSnapshot()}};
  // A snapshot that has rules but was not read counts as no snapshot. The sample has a reason of
  // its own, so the two cases stay distinct for the person who reads the answer.
  const std::pair<const char*, std::pair<std::optional<Snapshot>, Json>> unchecked[] = {
      {"no snapshot", {std::nullopt, noRule}},
      {"empty snapshot", {readSnapshot({}), noRule}},
      {"snapshot never read", {[] {
                                  Snapshot unread = readSnapshot();
                                  unread.readAt.reset();
                                  return unread;
                                }(),
                                noRule}},
      {"the sample shown", {sample, {{"ok", false}, {"reason", IntentAnswers::sampleShown()}}}},
  };
  for (const auto& [name, c] : unchecked) {
    review_ = FakeReview{};
    EXPECT_EQ(answer(checkOf(kPage), c.first), c.second) << name;
    EXPECT_EQ(review_.calls(), 0) << name;
  }

  // A pool the review cannot resolve is refused after the one lookup.
  review_ = FakeReview{};
  // This page names a pool and not a token, so it takes a lookup to find the token. The fake finds
  // none, and the request ends before any facts are fetched.
  EXPECT_EQ(answer(checkOf("https://axiom.trade/meme/" + mint), snapshot), Json({{"ok", false}}));
  EXPECT_EQ(review_.resolveCalls, 1);
  EXPECT_EQ(review_.factsCalls, 0);
}

TEST_F(NativeTokenRequests, CheckAnswersTheVerdictWithItsBadgeToneAndLines) {
  Snapshot snapshot = readSnapshot({adoptedRule("age", RuleSpec::TokenAge{86'400}),
                                    adoptedRule("cap", RuleSpec::CapLimit{100'000})});
  review_.facts = youngToken();
  Json reply = answer(checkOf(kPage), snapshot);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["token"], "BONK");
  EXPECT_EQ(reply["tone"], "no");
  EXPECT_EQ(reply["badge"], "Your rules: don't buy");
  // Runs the same check directly with the same facts, rules and time. The reply is compared with
  // its texts, so a change of wording in the check does not break this test, while a reply that
  // words things on its own does.
  const auto check = PreTrade::check(youngToken(), snapshot.adopted, {}, Calendar::current(), kNow, std::nullopt);
  EXPECT_EQ(reply["headline"], check.headline);
  ASSERT_EQ(reply["lines"].size(), 2u);
  // Each rule gives one line, in the order of the rules. The first is spelled out to pin the "Rule
  // age: " in front, and the second goes through labelled(), which must build the same form.
  EXPECT_EQ(reply["lines"][0], "Rule age: " + check.lines[0].text);
  EXPECT_EQ(reply["lines"][1], check.lines[1].labelled());
  // What the facts lookup is asked for is worked out from the adopted rules and the token.
  EXPECT_EQ(review_.needs, PreTrade::needs(snapshot.adopted, mintToken()));

  // An old enough token passes.
  review_.facts.firstTraded = kNow - 30 * 86'400;
  // Removes the cap rule, which would still refuse the token at 40'000. Only the age rule remains,
  // and 30 days of trading satisfy it.
  snapshot.adopted.pop_back();
  reply = answer(checkOf(kPage), snapshot);
  EXPECT_EQ(reply["tone"], "ok");
  EXPECT_EQ(reply["badge"], "Your rules: you can buy");

  // A stop that ends in 2 minutes 5 seconds: the wait shows as whole minutes, rounded up.
  snapshot.manualStop = ManualStop{kNow - 60, kNow + 125};
  reply = answer(checkOf(kPage), snapshot);
  EXPECT_EQ(reply["tone"], "wait");
  // The first comparison ties the badge to the shared duration format, and the second pins the
  // words a person reads. With the first alone, a change in that format would go unnoticed here.
  EXPECT_EQ(reply["badge"], "Your rules: wait " + Fmt::duration(180));
  EXPECT_EQ(reply["badge"], "Your rules: wait 3 minutes");
  EXPECT_TRUE(InboxEvent::drain(group_.path()).empty()) << "examine and card on pages are off";
}

TEST_F(NativeTokenRequests, TheBadgeRoundsTheWaitUpToWholeMinutes) {
  PreTradeCheck check;
  struct Case {
    double seconds;
    double shown;
  };
  // Whole minutes stay as they are, and any rest adds a minute: 61 becomes 120 and 3'601 becomes
  // 3'660. Rounding up keeps the badge from promising an end before the real one, and half a
  // second still shows as one minute, not zero.
  for (const Case c : {Case{60, 60}, Case{61, 120}, Case{125, 180}, Case{0.5, 60}, Case{3'600, 3'600},
                       Case{3'601, 3'660}}) {
    // The verdict is set by hand, so neither rules nor a snapshot take part and just the rounding
    // is tested.
    check.verdict = PreTradeCheck::Verdict::notNow(kNow + c.seconds);
    EXPECT_EQ(NativeRequests::badge(check, kNow), "Your rules: wait " + Fmt::duration(c.shown)) << c.seconds;
  }
}

TEST_F(NativeTokenRequests, CheckReadsLinkedWalletsOnlyWhenARuleNeedsThem) {
  Snapshot snapshot = readSnapshot();
  snapshot.sellers = KnownSellers::Live{"salt", {{"digest", 2}}};
  review_.facts = youngToken();
  review_.facts.firstTraded = kNow - 30 * 86'400;
  answer(checkOf(kPage), snapshot);
  // Known sellers in the snapshot are not enough to start the lookup. It takes an adopted rule
  // that uses the count.
  EXPECT_EQ(review_.linksCalls, 0);

  snapshot.adopted = {adoptedRule("seller", RuleSpec::KnownSeller{2})};
  review_ = FakeReview{};
  review_.facts = youngToken();
  review_.linkCount = 3;
  Json reply = answer(checkOf(kPage), snapshot);
  EXPECT_EQ(review_.linksCalls, 1);
  // The lookup receives the sellers of the snapshot as they are.
  EXPECT_EQ(review_.known, snapshot.sellers);
  EXPECT_EQ(reply["tone"], "no") << "the count reaches the rule through the facts";

  // With the rule set at 2, a count of 3 is refused above and a count of 1 passes here.
  review_.linkCount = 1;
  EXPECT_EQ(answer(checkOf(kPage), snapshot)["tone"], "ok");
  review_.linkCount.reset();
  // The lookup gives no count now, while the facts bring 9, well above the rule's 2. If that 9
  // were left in place the tone would be "no", so the missing count has to overwrite it.
  review_.facts.links = 9;  // the resolver's own value is replaced by the lookup's
  const auto unknown = answer(checkOf(kPage), snapshot);
  EXPECT_NE(unknown["tone"], "no");
}

TEST_F(NativeTokenRequests, CheckTakesTheOriginFromTheSeenListThenTheSnapshot) {
  Snapshot snapshot = readSnapshot({adoptedRule("mute", RuleSpec::SourceMute{"site:x.com", "X"})});
  review_.facts = youngToken();
  // This origin would trigger the mute rule by itself. The first answer below, with no origin from
  // the message or the snapshot, shows that it is cleared and not merely overridden.
  review_.facts.origin = Origin(Origin::Kind::site, "x.com");  // replaced, also by none
  const std::string key = mintToken().savedKey();
  const Json seenOnX = Json::array({{{"asset", key}, {"host", "x.com"}}});
  // The second entry names x.com, but for another asset. It must not mute this token.
  const Json seenOnReddit = Json::array({{{"asset", key}, {"host", "reddit.com"}}, {{"asset", "base:0x1"}, {"host", "x.com"}}});

  // With no origin the line is the rule's own sentence. Once an origin is known and allowed, the
  // line says where the token was found.
  EXPECT_EQ(answer(checkOf(kPage), snapshot)["lines"][0], "Rule mute: Don't buy tokens from X.") << "no origin";
  Json message = checkOf(kPage);
  message["seen"] = seenOnX;
  EXPECT_EQ(answer(message, snapshot)["tone"], "no");

  snapshot.sources = std::map<std::string, Origin>{{key, Origin(Origin::Kind::site, "x.com")}};
  EXPECT_EQ(answer(checkOf(kPage), snapshot)["tone"], "no") << "the snapshot's sources";
  // The snapshot still says x.com, which would refuse the token. The tone turns to "ok" because
  // the entry in the message is looked up first.
  message["seen"] = seenOnReddit;
  Json reply = answer(message, snapshot);
  EXPECT_EQ(reply["tone"], "ok") << "the message's seen entry wins";
  EXPECT_EQ(reply["lines"][0], "Rule mute: You found BONK on reddit.com.");

  // A page's title is data: placeholders in it stay as written in the line that shows it.
  message["seen"] = Json::array({{{"asset", key}, {"host", "reddit.com"}, {"label", "%@ %2$@ %lld"}}});
  // The title is joined on after a middle dot. Were the finished sentence used as a format again,
  // the placeholders in the title would be filled in or lost.
  EXPECT_EQ(answer(message, snapshot)["lines"][0], "Rule mute: You found BONK on reddit.com \u00B7 %@ %2$@ %lld.");
}

TEST_F(NativeTokenRequests, CheckPostsALookPulseAndTheCardWhenAsked) {
  Snapshot snapshot = readSnapshot();
  snapshot.examine = true;
  snapshot.cardOnPages = true;
  EXPECT_EQ(answer(checkOf(kPage), snapshot)["ok"], true);
  const auto events = InboxEvent::drain(group_.path());
  ASSERT_EQ(events.size(), 2u);
  // One event for examine and one for the card. Their order in the inbox is not part of the
  // contract, so each event may match either entry.
  std::vector<InboxEvent::Kind> expected = {
      InboxEvent::Pulses{{Pulse{kNow, Pulse::Kind::look, 1, mintToken().savedKey()}}},
      InboxEvent::Focus{mintToken(), false}};
  for (const auto& event : events) {
    EXPECT_EQ(event.at, kNow);
    EXPECT_TRUE(event.kind == expected[0] || event.kind == expected[1]);
  }
  // Without this line two copies of the same event would pass the loop above.
  EXPECT_NE(events[0].kind, events[1].kind);

  // Without a folder the answer is the same and nothing is written.
  const Json withFolder = answer(checkOf(kPage), snapshot);
  EXPECT_EQ(answer(checkOf(kPage), snapshot, false), withFolder);
  InboxEvent::drain(group_.path());
  snapshot.examine = false;
  answer(checkOf(kPage), snapshot);
  // The two settings are independent: with examine off the pulse goes and the card's event stays.
  EXPECT_EQ(kindsPosted(group_.path()), (std::vector<InboxEvent::Kind>{expected[1]}));
}

TEST_F(NativeTokenRequests, LookPostsWhatTheRulesSaidAndWhereTheTraderCameFrom) {
  Snapshot snapshot = readSnapshot({adoptedRule("age", RuleSpec::TokenAge{86'400}),
                                    adoptedRule("cap", RuleSpec::CapLimit{100'000})});
  snapshot.keepLooks = true;
  // A source that differs from the referrer, so the origin of the look shows which of the two was
  // used.
  snapshot.sources = std::map<std::string, Origin>{{mintToken().savedKey(), Origin(Origin::Kind::site, "t.me")}};
  review_.facts = youngToken();
  Json message{{"type", "look"}, {"url", kPage}, {"referrer", "www.reddit.com"}};
  EXPECT_EQ(answer(message, snapshot), Json({{"ok", true}}));
  // Neither rule here needs the price of a week ago, so it is not asked for. The run-up rule
  // further down turns this second field on.
  EXPECT_EQ(review_.needs, (PreTrade::Needs{std::nullopt, false}));
  EXPECT_EQ(review_.linksCalls, 0);

  auto events = InboxEvent::drain(group_.path());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at, kNow);
  const Look& look = std::get<InboxEvent::Looked>(events[0].kind).look;
  // The id is made anew for each look, so the test can check its form but not its value.
  EXPECT_TRUE(UUID::parse(look.id)) << look.id;
  EXPECT_EQ(look.asset, mintToken());
  EXPECT_EQ(look.at, kNow);
  EXPECT_EQ(look.sources, std::vector<Look::Source>{Look::Source::browser});
  EXPECT_EQ(look.symbol, "BONK");
  EXPECT_EQ(look.capAtLook, 40'000);
  // The ids of the rules that refused, in the order of the snapshot. A refusal does not keep the
  // look from being posted, since recording it is the purpose of the request.
  EXPECT_EQ(look.ruleSaidNo, (std::vector<std::string>{"age", "cap"}));
  EXPECT_EQ(look.origin, Origin(Origin::Kind::site, "reddit.com")) << "the referrer, not the snapshot's sources";

  // The seen entry beats the referrer; a trading-site referrer names no origin.
  message["seen"] = Json::array({{{"asset", mintToken().savedKey()}, {"host", "x.com"}, {"label", "calls"}}});
  answer(message, snapshot);
  events = InboxEvent::drain(group_.path());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<InboxEvent::Looked>(events[0].kind).look.origin, Origin(Origin::Kind::site, "x.com", "calls"));
  // The entry must go first, because it would win over the new referrer and hide the effect of it.
  message.erase("seen");
  message["referrer"] = "gmgn.ai";
  answer(message, snapshot);
  events = InboxEvent::drain(group_.path());
  ASSERT_EQ(events.size(), 1u);
  // The snapshot still names t.me for this token, and the look has no origin all the same. For a
  // look the snapshot's sources are no fallback, in contrast to "check".
  EXPECT_EQ(std::get<InboxEvent::Looked>(events[0].kind).look.origin, std::nullopt);

  // A run-up rule asks for the price a week ago.
  snapshot.adopted = {adoptedRule("runup", RuleSpec::EntryFilter{3})};
  answer(message, snapshot);
  EXPECT_EQ(review_.needs, (PreTrade::Needs{std::nullopt, true}));
  // Empties the inbox so that the refusals below start from nothing, since they are checked by
  // finding no events.
  InboxEvent::drain(group_.path());

  // Refusals post nothing.
  Snapshot notKept = snapshot;
  notKept.keepLooks = false;
  Snapshot unset = snapshot;
  unset.keepLooks.reset();
  struct Case {
    const char* name;
    Json message;
    std::optional<Snapshot> snapshot;
    bool withGroup;
  };
  // By now the message is complete and was answered with ok, so each row fails through the one
  // thing its name states. The review must not be asked anything, which means the conditions are
  // tested before any lookup.
  const Case refusals[] = {
      {"keep looks off", message, notKept, true},
      {"keep looks absent", message, unset, true},
      {"no snapshot", message, std::nullopt, true},
      {"no group folder", message, snapshot, false},
      {"no url", {{"type", "look"}}, snapshot, true},
      {"not a trading site", {{"type", "look"}, {"url", "https://example.com/coin/" + std::string(kMint)}}, snapshot, true},
  };
  for (const Case& c : refusals) {
    review_ = FakeReview{};
    EXPECT_EQ(answer(c.message, c.snapshot, c.withGroup), Json({{"ok", false}})) << c.name;
    EXPECT_EQ(review_.calls(), 0) << c.name;
    EXPECT_TRUE(InboxEvent::drain(group_.path()).empty()) << c.name;
  }
}

TEST_F(NativeTokenRequests, SeenRecordsATokenAndTheSiteItWasSeenOn) {
  Snapshot snapshot = readSnapshot();
  snapshot.keepLooks = true;
  // The host comes in mixed case and the label with blanks around it, so the origin below shows
  // that both are put through the same reading as other sites.
  const Json message{{"type", "seen"}, {"text", std::string(kMint)}, {"host", "X.com"}, {"label", " Alpha "}};
  EXPECT_EQ(answer(message, snapshot), Json({{"ok", true}, {"asset", mintToken().savedKey()}}));
  auto events = InboxEvent::drain(group_.path());
  ASSERT_EQ(events.size(), 1u);
  const Look& look = std::get<InboxEvent::Looked>(events[0].kind).look;
  EXPECT_EQ(look.asset, mintToken());
  EXPECT_EQ(look.sources, std::vector<Look::Source>{Look::Source::browser});
  // "Seen" asks the review for no facts, so symbol and worth stay unknown and no rule is applied.
  // The look holds the token, the browser as source and the site.
  EXPECT_EQ(look.symbol, std::nullopt);
  EXPECT_EQ(look.capAtLook, std::nullopt);
  EXPECT_TRUE(look.ruleSaidNo.empty());
  EXPECT_EQ(look.origin, Origin(Origin::Kind::site, "x.com", "Alpha"));
  EXPECT_EQ(review_.factsCalls, 0);

  // A link to a token page works as well as an address; an EVM address is read on the
  // snapshot's default network.
  review_ = FakeReview{};
  Json link = message;
  link["text"] = "https://gmgn.ai/sol/token/" + std::string(kMint);
  EXPECT_EQ(answer(link, snapshot)["asset"], mintToken().savedKey());
  link["text"] = "0xABCDEFabcdef0123456789abcdef0123456789ab";
  // The answer gives the network in front and the address in lower case, so one address typed in
  // different cases leads to one key.
  EXPECT_EQ(answer(link, snapshot)["asset"], "base:0xabcdefabcdef0123456789abcdef0123456789ab");
  InboxEvent::drain(group_.path());

  // Keep looks off: a snapshot with content still answers, but nothing is posted.
  snapshot.keepLooks = false;
  EXPECT_EQ(answer(message, snapshot), Json({{"ok", true}, {"asset", mintToken().savedKey()}}));
  EXPECT_TRUE(InboxEvent::drain(group_.path()).empty());

  // Only the first 300 characters are read: an address right at their end is found, though
  // the whole text is no address.
  const std::string padded = std::string(300 - kMint.size(), ' ') + std::string(kMint) + std::string(200, 'x');
  Json longText = message;
  longText["text"] = padded;
  EXPECT_EQ(answer(longText, snapshot)["asset"], mintToken().savedKey());
  // 280 blanks leave room for 20 characters of the address. A shortened address must be refused
  // and not taken for some other token.
  longText["text"] = std::string(280, ' ') + std::string(kMint);
  EXPECT_EQ(answer(longText, snapshot), Json({{"ok", false}})) << "only 20 characters of the address are read";
}

TEST_F(NativeTokenRequests, SeenRefusesCoinsInvalidSitesAndUnreadSnapshots) {
  // Four snapshots separate the conditions. To be answered, a request needs a snapshot that was
  // read and that either keeps looks or has content. The unread one keeps looks and still fails,
  // so the read time is required on its own.
  Snapshot kept = readSnapshot({});
  kept.keepLooks = true;
  const Snapshot empty = readSnapshot({});
  const Snapshot content = readSnapshot();
  Snapshot unread = kept;
  unread.readAt.reset();
  auto seenOf = [](std::string_view text, std::string_view host) {
    return Json{{"type", "seen"}, {"text", text}, {"host", host}};
  };
  const Json good = seenOf(kMint, "x.com");

  EXPECT_EQ(answer(good, kept)["ok"], true) << "an empty snapshot that keeps looks";
  EXPECT_EQ(answer(good, content)["ok"], true) << "a snapshot with content";
  // Clears what the accepted requests posted, so the loop at the end can demand an empty inbox
  // after each refusal.
  InboxEvent::drain(group_.path());

  struct Case {
    const char* name;
    Json message;
    std::optional<Snapshot> snapshot;
  };
  // The coins are valid addresses on a valid site and are refused for what they are. A wrong host
  // refuses the request even though the token itself was recognised, so no look is posted without
  // its site.
  const Case refusals[] = {
      {"empty snapshot without keep looks", good, empty},
      {"snapshot never read", good, unread},
      {"no snapshot", good, std::nullopt},
      {"no text", {{"type", "seen"}, {"host", "x.com"}}, kept},
      {"host not a text", {{"type", "seen"}, {"text", kMint}, {"host", 1}}, kept},
      {"stablecoin", seenOf(kUSDC, "x.com"), kept},
      {"wrapped native coin", seenOf(kWrappedSol, "x.com"), kept},
      {"a host with a blank", seenOf(kMint, "x .com"), kept},
      {"a full URL as host", seenOf(kMint, "https://x.com"), kept},
      {"no token in the text", seenOf("gm frens", "x.com"), kept},
  };
  for (const Case& c : refusals) {
    // Refusals of "seen" give no reason, even without a snapshot, where "check" explains itself.
    EXPECT_EQ(answer(c.message, c.snapshot), Json({{"ok", false}})) << c.name;
    EXPECT_TRUE(InboxEvent::drain(group_.path()).empty()) << c.name;
  }
}

}  // namespace native_token_requests_tests
}  // namespace
}  // namespace qx
