#include "AppGroup/NativeGateRequests.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "AppGroup/Gate.h"
#include "Foundation/Calendar.h"
#include "Foundation/TokenLink.h"
#include "PreTrade/OverrideSlots.h"

namespace qx::NativeRequests {
namespace {

using Json = nlohmann::json;

/// The rule and the site an event keeps, in characters: enough for any rule key and host.
constexpr std::size_t kEventTextLimit = 100;

bool gateOn(const std::optional<Snapshot>& snapshot) { return snapshot && snapshot->gate.value_or(false); }

/// The transaction the extension intercepted, as the front end's reader makes it out; only
/// asked while the trader keeps the gate on.
std::optional<GateRequest> interceptedRequest(const BrowserRequest& request) {
  if (!gateOn(request.snapshot)) return std::nullopt;
  const auto found = request.message.find("request");
  if (found == request.message.end() || !found->is_object()) return std::nullopt;
  std::string bytes;
  try {
    bytes = found->dump();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return request.resolvers.read(bytes);
}

/// The slippage and priority fee the transaction allows, as behaviour readings keyed by
/// its token's network; false when they were not kept.
bool postRequestPulses(const BrowserRequest& request, const GateRequest& read) {
  const std::optional<AssetID>& token = read.asset ? read.asset : read.cashAsset;
  if (!token) return true;
  const std::string key = token->network.id();
  std::vector<Pulse> pulses;
  if (read.slippage) pulses.push_back(Pulse{request.now, Pulse::Kind::slippage, *read.slippage, key});
  if (read.priorityFee) pulses.push_back(Pulse{request.now, Pulse::Kind::priorityFee, *read.priorityFee, key});
  return postPulses(pulses, *request.group);
}

/// The trader's answer to a hold, posted as a gate event: the week's override slot is taken
/// first, so no override is posted that the budget did not grant.
Json answerHold(const BrowserRequest& request, GateEvent::Kind kind) {
  const std::string* url = textMember(request.message, "url");
  if (!gateOn(request.snapshot) || !url || !request.group) return refused();
  const auto host = urlHost(*url);
  if (!host) return refused();
  const Snapshot& snapshot = *request.snapshot;
  if (kind == GateEvent::Kind::overrode) {
    const std::int64_t budget = snapshot.overrideBudget.value_or(Gate::kDefaultBudget);
    if (!OverrideSlots::claim(*request.group, budget, request.now, Calendar::current())) return refused();
  }
  std::optional<std::string> rule;
  if (const std::string* text = textMember(request.message, "rule")) rule = firstCharacters(*text, kEventTextLimit);
  auto asset = Gate::resolveIntent(*url, snapshot, request.resolvers.resolve);
  GateEvent event{kind, request.now, std::move(rule), std::move(asset), firstCharacters(*host, kEventTextLimit)};
  return acceptedIf(post(InboxEvent{InboxEvent::Gated{std::move(event)}, request.now}, *request.group));
}

}  // namespace

Json gate(const BrowserRequest& request) {
  const std::string* url = textMember(request.message, "url");
  if (!url) return refused();
  const auto againValue = request.message.find("again");
  const bool again = againValue != request.message.end() && againValue->is_boolean() && againValue->get<bool>();
  const std::optional<GateRequest> read = interceptedRequest(request);
  bool kept = true;
  if (read && request.snapshot && request.snapshot->examine.value_or(false) && !again && request.group)
    kept = postRequestPulses(request, *read);

  std::optional<std::string> family;
  if (const std::string* text = textMember(request.message, "family")) family = *text;
  const auto seenValue = request.message.find("seen");
  const auto seen = seenValue == request.message.end() ? std::map<std::string, Origin>{} : seenOrigins(*seenValue);
  const Calendar calendar = Calendar::current();
  const Gate::Links links = [&](const AssetID& token) {
    return request.resolvers.links(token, request.snapshot ? request.snapshot->sellers : std::nullopt);
  };
  // A repeated ask records no second try.
  const std::optional<std::filesystem::path> group = again ? std::nullopt : request.group;
  const Gate::Decision decision = Gate::decide(*url, family, request.snapshot, read, request.now, calendar, group, seen,
                                               links, request.resolvers.resolve, request.resolvers.facts);
  if (!decision.hold || !request.snapshot) return markedKept(Json{{"ok", true}, {"hold", false}}, kept);

  // The slots are counted whatever `again` says: they are the week's, not this request's.
  const Gate::Overrides left = Gate::overrides(*request.snapshot, request.group, request.now, calendar);
  Json answer{{"ok", true},          {"hold", true},           {"title", decision.title},
              {"lines", decision.lines}, {"left", left.left}, {"budget", left.budget}};
  if (decision.rule) answer["rule"] = *decision.rule;
  if (decision.thesis) {
    answer["thesis"] = true;
    if (!again && request.group)
      kept = post(InboxEvent{InboxEvent::Focus{*decision.thesis, true}, request.now}, *request.group) && kept;
  }
  if (decision.until) answer["until"] = browserTime(*decision.until);
  return markedKept(std::move(answer), kept);
}

Json overrideGate(const BrowserRequest& request) { return answerHold(request, GateEvent::Kind::overrode); }

Json cancelGate(const BrowserRequest& request) { return answerHold(request, GateEvent::Kind::held); }

}  // namespace qx::NativeRequests
