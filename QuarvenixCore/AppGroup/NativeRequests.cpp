#include "AppGroup/NativeRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "AppGroup/BrowserRequest.h"
#include "AppGroup/DarwinNotice.h"
#include "AppGroup/GroupFolder.h"
#include "AppGroup/NativeGateRequests.h"
#include "Foundation/AppLog.h"
#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Records/FactReadings.h"
#include "Standings/Seismograph.h"

namespace qx::NativeRequests {
namespace {

using Json = nlohmann::json;

// Limits on what one message may carry, in characters as the user sees them (grapheme
// clusters), so that no page can make the handler or the events it writes grow without bound.
constexpr std::size_t kSiteHostLimit = 100;
constexpr std::size_t kSeenItemLimit = 50;
constexpr std::size_t kSeenAssetLimit = 120;
constexpr std::size_t kPulseItemLimit = 200;
constexpr double kPulseAhead = 60;
constexpr double kPulseBehind = 600;
constexpr double kTimeframeLimit = 2'592'000;
constexpr std::size_t kContinueSiteLimit = 100;

// The link shortener of a social network, whose referrals stand for the network's own site.
constexpr std::string_view kSocialShortener = "t.co";
constexpr std::string_view kSocialSite = "x.com";

Json answerOf(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

bool allFinite(const Json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured())
    return std::all_of(value.begin(), value.end(), [](const Json& item) { return allFinite(item); });
  return true;
}

Json status(const BrowserRequest& request) {
  if (!request.snapshot) return Json{{"stop", false}, {"sites", Json::array()}};
  const Snapshot& snapshot = *request.snapshot;
  const auto summary = snapshot.summary(request.now, Calendar::current());
  if (summary) {
    if (const auto* stop = std::get_if<StandingSummary::Stop>(&summary->overall))
      return Json{{"stop", true}, {"until", browserTime(stop->until)}, {"sites", snapshot.blockedSites}};
  }
  return Json{{"stop", false}, {"sites", snapshot.blockedSites}};
}

Json continued(const BrowserRequest& request) {
  const std::string* site = textMember(request.message, "site");
  if (site && request.group)
    return acceptedIf(
        post(InboxEvent{InboxEvent::Continued{firstCharacters(*site, kContinueSiteLimit)}, request.now}, *request.group));
  return accepted();
}

Json pulses(const BrowserRequest& request) {
  if (!request.snapshot || !request.snapshot->examine.value_or(false) || !request.group) return refused();
  const auto items = request.message.find("pulses");
  if (items == request.message.end() || !items->is_array()) return refused();
  if (!std::all_of(items->begin(), items->end(), [](const Json& item) { return item.is_object(); })) return refused();
  std::vector<Pulse> kept;
  const std::size_t count = std::min(items->size(), kPulseItemLimit);
  for (std::size_t i = 0; i < count; ++i)
    if (auto one = pulse((*items)[i], request.now)) kept.push_back(std::move(*one));
  return acceptedIf(postPulses(kept, *request.group));
}

Json run(const std::string& type, const BrowserRequest& request) {
  using Answer = Json (*)(const BrowserRequest&);
  static const std::pair<std::string_view, Answer> kRequests[] = {
      {"check", check},  {"status", status},         {"look", look},
      {"seen", seen},    {"gate", gate},             {"pulse", pulses},
      {"override", overrideGate}, {"cancel", cancelGate}, {"continue", continued},
  };
  for (const auto& [name, answer] : kRequests)
    if (name == type) return answer(request);
  return answerOf("unknown request");
}

}  // namespace

Json refused() { return Json{{"ok", false}}; }

Json browserTime(Date date) {
  const double milliseconds = date * 1000;
  if (std::isfinite(milliseconds) && milliseconds == std::trunc(milliseconds) &&
      std::fabs(milliseconds) < 9.0e15)
    return static_cast<std::int64_t>(milliseconds);
  return milliseconds;
}

Json accepted() { return Json{{"ok", true}}; }

Json acceptedIf(bool kept) { return kept ? accepted() : answerOf("not kept"); }

Json markedKept(Json answer, bool kept) {
  if (!kept) answer["kept"] = false;
  return answer;
}

const std::string* textMember(const Json& message, std::string_view key) {
  if (!message.is_object()) return nullptr;
  const auto found = message.find(key);
  if (found == message.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  if (count == 0) return {};
  // One character more than is kept tells whether anything was cut, without walking on.
  const auto characters = graphemes(text, count + 1);
  if (characters.size() <= count) return std::string(text);
  const std::string_view last = characters[count - 1];
  return std::string(text.substr(0, static_cast<std::size_t>(last.data() + last.size() - text.data())));
}

Network tokenNetwork(const Snapshot& snapshot) {
  return Network::named(snapshot.defaultTokenNetwork).value_or(Network::ethereum());
}

const std::vector<std::string>& searchHosts() {
  static const std::vector<std::string> hosts = {"google.com", "bing.com", "duckduckgo.com"};
  return hosts;
}

std::optional<Origin> siteOrigin(const Json& value) {
  const std::string* rawHost = textMember(value, "host");
  if (!rawHost) return std::nullopt;
  // Too long a host is refused before any of it is copied or lowered.
  if (rawHost->empty() || graphemes(*rawHost, kSiteHostLimit + 1).size() > kSiteHostLimit) return std::nullopt;
  std::string host = lowercased(*rawHost);
  const auto characters = graphemes(host, kSiteHostLimit + 1);
  if (characters.empty() || characters.size() > kSiteHostLimit) return std::nullopt;
  for (const std::string_view character : characters)
    if (character != "." && character != "-" && !isLetterOrNumber(character)) return std::nullopt;

  std::optional<std::string> label;
  if (const std::string* rawLabel = textMember(value, "label")) {
    // The origin keeps the first characters of the label without the white space around
    // it; an empty label is none. The walk keeps no more than the origin does: past the
    // kept part it only looks for a character that is not white space, which tells whether
    // white space at the end of the kept part is inside the label or around it.
    const std::string_view text = *rawLabel;
    const char* begin = nullptr;
    const char* keptEnd = nullptr;  // the end of the kept part's last character that is not white space
    const char* cutEnd = nullptr;   // the end of the kept part's last character
    bool more = false;              // a character that is not white space comes after the kept part
    std::size_t kept = 0;
    eachGrapheme(text, [&](std::string_view character) {
      const bool white = isWhiteSpace(character);
      if (!begin) {
        if (white) return true;
        begin = character.data();
      }
      if (kept < Origin::maxLabelLength) {
        ++kept;
        cutEnd = character.data() + character.size();
        if (!white) keptEnd = cutEnd;
        return true;
      }
      more = !white;
      return !more;
    });
    if (begin) label = std::string(begin, static_cast<std::size_t>((more ? cutEnd : keptEnd) - begin));
  }
  return Origin(Origin::Kind::site, std::move(host), std::move(label));
}

std::map<std::string, Origin> seenOrigins(const Json& value) {
  std::map<std::string, Origin> origins;
  if (!value.is_array()) return origins;
  const std::size_t count = std::min(value.size(), kSeenItemLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const Json& item = value[i];
    const std::string* asset = textMember(item, "asset");
    if (!asset || graphemes(*asset, kSeenAssetLimit + 1).size() > kSeenAssetLimit) continue;
    auto origin = siteOrigin(item);
    if (!origin) continue;
    origins.insert_or_assign(*asset, std::move(*origin));
  }
  return origins;
}

std::optional<Origin> referrerOrigin(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string host = lowercased(value.get_ref<const std::string&>());
  if (host.empty()) return std::nullopt;
  if (host == kSocialShortener) host = kSocialSite;
  if (host.starts_with("www.")) host.erase(0, 4);
  for (const std::string& site : TokenLink::sites())
    if (hostMatches(host, site)) return std::nullopt;
  for (const std::string& search : searchHosts())
    if (hostMatches(host, search)) return std::nullopt;
  return siteOrigin(Json{{"host", host}});
}

std::optional<Pulse> pulse(const Json& value, Date now) {
  if (!value.is_object()) return std::nullopt;
  const auto atValue = value.find("at");
  if (atValue == value.end() || !atValue->is_number()) return std::nullopt;
  const Date at = atValue->get<double>() / 1000;
  if (!(at <= now + kPulseAhead) || !(at >= now - kPulseBehind)) return std::nullopt;
  const std::string* kind = textMember(value, "kind");
  if (!kind) return std::nullopt;
  if (*kind == "tabSwitch") return Pulse{at, Pulse::Kind::tabSwitch, 1, std::nullopt};
  if (*kind == "timeframe") {
    const auto seconds = value.find("value");
    if (seconds == value.end() || !seconds->is_number()) return std::nullopt;
    const double timeframe = seconds->get<double>();
    if (!(timeframe > 0) || !(timeframe <= kTimeframeLimit)) return std::nullopt;
    return Pulse{at, Pulse::Kind::timeframe, timeframe, std::nullopt};
  }
  return std::nullopt;
}

bool post(const InboxEvent& event, const std::filesystem::path& group) {
  bool kept = true;
  try {
    event.post(group);
  } catch (const std::exception& error) {
    // The browser hears it through the answer; the application through the count of
    // dropped events at its next drain; the log keeps the cause.
    kept = false;
    AppLog::logger("browser").error(std::string("An event of a browser request could not be written: ") + error.what());
  }
  // The application also drains at its next start, but a notice now lets it see whatever
  // did reach the inbox at once.
  DarwinNotice::post(group, InboxEvent::posted);
  return kept;
}

bool postPulses(const std::vector<Pulse>& pulses, const std::filesystem::path& group) {
  if (pulses.empty()) return true;
  Date latest = pulses.front().at;
  for (const Pulse& one : pulses) latest = std::max(latest, one.at);
  return post(InboxEvent{InboxEvent::Pulses{pulses}, latest}, group);
}

std::string badge(const PreTradeCheck& check, Date now) {
  switch (check.verdict.kind) {
    case PreTradeCheck::Verdict::Case::allowed: return L10n("Your rules: you can buy");
    case PreTradeCheck::Verdict::Case::no: return L10n("Your rules: don't buy");
    case PreTradeCheck::Verdict::Case::notNow: {
      // A wait already over reads as none rather than as a negative duration.
      const double seconds = std::max(0.0, std::ceil((check.verdict.until - now) / 60) * 60);
      return L10n("Your rules: wait %@", {Fmt::duration(seconds)});
    }
  }
  return L10n("Your rules: you can buy");
}

Json dispatch(std::string_view message, const std::optional<Snapshot>& snapshot,
              const std::optional<std::filesystem::path>& group, Date now, const Resolvers& resolvers) {
  const Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return answerOf("bad request");
  const std::string* type = textMember(parsed, "type");
  if (!type) return answerOf("bad request");
  try {
    return run(*type, BrowserRequest{parsed, snapshot, group, now, resolvers});
  } catch (const std::exception& error) {
    // A fault inside a request (a resolver that broke its promise not to throw) refuses
    // that request; the front end goes on with the next message.
    AppLog::logger("browser").error(std::string("A browser request failed: ") + error.what());
    return refused();
  }
}

std::string reply(const Json& answer) {
  // A number that is not finite has no JSON form; the browser gets the empty object rather
  // than a "null" it would take for a value.
  if (!allFinite(answer)) return "{}";
  try {
    return answer.dump();
  } catch (const std::exception&) {
    return "{}";
  }
}

std::string handle(std::string_view message, const std::optional<Snapshot>& snapshot,
                   const std::optional<std::filesystem::path>& group, Date now, const Resolvers& resolvers) {
  try {
    // Another user may have put the snapshot or the readings there: nothing of such a
    // folder is read or written, and the browser hears why.
    if (group && GroupFolder::refusal(*group)) return std::string(unsafeGroup);
    // The trader's state of the moment, fresher in "state.json" than in the snapshot, is what
    // the rules of the check and the gate read while this message is answered.
    const std::optional<FactReadings> state = group ? Seismograph::readState(*group) : std::nullopt;
    std::optional<FactReadings> readings = snapshot && snapshot->readings
                                               ? std::optional<FactReadings>(snapshot->readings->merging(state))
                                               : state;
    const FactReadingsScope bound(std::move(readings));
    return reply(dispatch(message, snapshot, group, now, resolvers));
  } catch (const std::exception&) {
    return reply(refused());
  }
}

}  // namespace qx::NativeRequests
