// The browser requests about one token page: "check", "look" and "seen".

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/BrowserRequest.h"
#include "AppGroup/IntentAnswers.h"
#include "Foundation/Calendar.h"
#include "Foundation/TokenLink.h"
#include "Foundation/UUID.h"
#include "PreTrade/Check.h"
#include "PreTrade/CheckNeeds.h"
#include "PreTrade/TokenChoice.h"
#include "Records/Look.h"

namespace qx::NativeRequests {
namespace {

using Json = nlohmann::json;

/// A "seen" text longer than this is read from its start only: an address or a token page's
/// link fits well within it.
constexpr std::size_t kSeenTextLimit = 300;

const Json& memberOrNull(const Json& message, std::string_view key) {
  static const Json none;
  const auto found = message.find(key);
  return found == message.end() ? none : *found;
}

std::string_view toneOf(PreTradeCheck::Verdict::Case verdict) {
  switch (verdict) {
    case PreTradeCheck::Verdict::Case::allowed: return "ok";
    case PreTradeCheck::Verdict::Case::no: return "no";
    case PreTradeCheck::Verdict::Case::notNow: return "wait";
  }
  return "ok";
}

/// The token a token page on a trading site names, by the front end's resolver; none for
/// any other page, before the resolver is asked.
std::optional<AssetID> pageToken(const BrowserRequest& request, const std::string& url) {
  const Network network = tokenNetwork(*request.snapshot);
  if (!TokenLink::isTradingSite(url)) return std::nullopt;
  const auto link = TokenLink::parse(url, network);
  if (!link) return std::nullopt;
  return request.resolvers.resolve(*link);
}

/// Where the trader met the token: where the extension saw it, else what the fallback says.
std::optional<Origin> originOf(const BrowserRequest& request, const AssetID& token, std::optional<Origin> fallback) {
  const auto seen = seenOrigins(memberOrNull(request.message, "seen"));
  const auto found = seen.find(token.savedKey());
  if (found != seen.end()) return found->second;
  return fallback;
}

/// A check with nothing to check by says why, as the intents program does: the application
/// shows the sample trader, or the trader follows no rule and has no stop.
Json nothingToCheckBy(const std::optional<Snapshot>& snapshot) {
  const bool sample = snapshot && snapshot->sample.value_or(false);
  return Json{{"ok", false}, {"reason", sample ? IntentAnswers::sampleShown() : IntentAnswers::noSnapshot()}};
}

}  // namespace

Json check(const BrowserRequest& request) {
  const std::string* url = textMember(request.message, "url");
  if (!url) return refused();
  if (!request.snapshot || request.snapshot->isEmpty()) return nothingToCheckBy(request.snapshot);
  const Snapshot& snapshot = *request.snapshot;
  const auto token = pageToken(request, *url);
  if (!token) return refused();

  const std::vector<AdoptedRule>& rules = snapshot.adopted;
  TokenFacts facts = request.resolvers.facts(*token, PreTrade::needs(rules, *token));
  if (PreTrade::needsLinks(rules, *token)) facts.links = request.resolvers.links(*token, snapshot.sellers);
  std::optional<Origin> known;
  if (snapshot.sources) {
    const auto found = snapshot.sources->find(token->savedKey());
    if (found != snapshot.sources->end()) known = found->second;
  }
  facts.origin = originOf(request, *token, std::move(known));

  const PreTradeCheck answer =
      PreTrade::check(facts, rules, snapshot.roundTrips(), Calendar::current(), request.now, snapshot.manualStop);

  bool kept = true;
  if (request.group && snapshot.examine.value_or(false))
    kept = postPulses({Pulse{request.now, Pulse::Kind::look, 1, token->savedKey()}}, *request.group) && kept;
  if (request.group && snapshot.cardOnPages.value_or(false))
    kept = post(InboxEvent{InboxEvent::Focus{*token, false}, request.now}, *request.group) && kept;

  Json lines = Json::array();
  for (const auto& line : answer.lines) lines.push_back(line.labelled());
  return markedKept(Json{{"ok", true},
                         {"token", answer.token},
                         {"badge", badge(answer, request.now)},
                         {"tone", toneOf(answer.verdict.kind)},
                         {"headline", answer.headline},
                         {"lines", std::move(lines)}},
                    kept);
}

Json look(const BrowserRequest& request) {
  const std::string* url = textMember(request.message, "url");
  if (!request.snapshot || !request.snapshot->keepLooks.value_or(false) || !url || !request.group) return refused();
  const Snapshot& snapshot = *request.snapshot;
  const auto token = pageToken(request, *url);
  if (!token) return refused();

  const std::vector<AdoptedRule>& rules = snapshot.adopted;
  const PreTrade::Needs needs{std::nullopt, PreTrade::needsWeekAgo(rules, *token)};
  const TokenFacts facts = request.resolvers.facts(*token, needs);
  const PreTradeCheck answer =
      PreTrade::check(facts, rules, snapshot.roundTrips(), Calendar::current(), request.now, snapshot.manualStop);

  Look seenNow(UUID::random().text(), *token, request.now, Look::Source::browser, facts.symbol, facts.marketCap,
               Look::saidNo(answer), originOf(request, *token, referrerOrigin(memberOrNull(request.message, "referrer"))));
  return acceptedIf(post(InboxEvent{InboxEvent::Looked{std::move(seenNow)}, request.now}, *request.group));
}

Json seen(const BrowserRequest& request) {
  if (!request.snapshot || !request.snapshot->readAt) return refused();
  const Snapshot& snapshot = *request.snapshot;
  const bool keepLooks = snapshot.keepLooks.value_or(false);
  if (!keepLooks && snapshot.isEmpty()) return refused();
  const std::string* text = textMember(request.message, "text");
  const std::string* host = textMember(request.message, "host");
  if (!text || !host) return refused();

  const Network network = tokenNetwork(snapshot);
  const std::string start = firstCharacters(*text, kSeenTextLimit);
  auto link = TokenLink::parse(start, network);
  if (!link) {
    if (auto pasted = PreTrade::token(start, network)) link = TokenLink::token(std::move(*pasted));
  }
  if (!link) return refused();
  const auto token = request.resolvers.resolve(*link);
  if (!token) return refused();
  // A network's own coin and the stablecoins are how a trade is paid, not where it began.
  if (token->address == AssetID::kNative || token->isStable()) return refused();

  Json page{{"host", *host}};
  if (const auto label = request.message.find("label"); label != request.message.end()) page["label"] = *label;
  auto origin = siteOrigin(page);
  if (!origin) return refused();

  bool kept = true;
  if (keepLooks && request.group) {
    Look spotted(UUID::random().text(), *token, request.now, Look::Source::browser, std::nullopt, std::nullopt, {},
                 std::move(origin));
    kept = post(InboxEvent{InboxEvent::Looked{std::move(spotted)}, request.now}, *request.group);
  }
  return markedKept(Json{{"ok", true}, {"asset", token->savedKey()}}, kept);
}

}  // namespace qx::NativeRequests
