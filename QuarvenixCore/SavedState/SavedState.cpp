#include "SavedState/SavedState.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Redaction.h"
#include "Foundation/UnicodeText.h"
#include "Vault/Allowance.h"

namespace qx {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kArea = "settings";

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

/// Where the authority (user info, host and port) of a typed address starts: after every
/// leading white-space and invisible format character (a zero-width space, a byte-order
/// mark, a direction mark), after a scheme that a slash follows ("http:/", "http://",
/// "http:\\"), and after every slash or backslash that comes next, so "//host",
/// "http:/host" and "http:///host" are read alike. A "name:" that no slash follows is taken
/// as the start of the authority ("user:password@host", "localhost:11434").
std::size_t authorityStart(std::string_view url) {
  std::size_t at = leadingInvisibleLength(url);
  const auto isSlash = [&](std::size_t i) { return i < url.size() && (url[i] == '/' || url[i] == '\\'); };
  const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto isSchemeChar = [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
  if (at < url.size() && isAlpha(url[at])) {
    std::size_t end = at + 1;
    while (end < url.size() && isSchemeChar(url[end])) ++end;
    if (end < url.size() && url[end] == ':' && isSlash(end + 1)) at = end + 1;
  }
  while (isSlash(at)) ++at;
  return at;
}

/// Whether an authority without user info is a password cut short by a "/", "?", "#" or
/// backslash it holds unescaped ("bob:hun/ter@host" reads as the authority "bob:hun"): an "@" follows
/// later, and the authority's port (after its last ":" outside brackets) is not a number.
bool cutPassword(std::string_view authority, std::string_view rest) {
  if (rest.find('@') == std::string_view::npos) return false;
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return false;
  const auto port = authority.substr(colon + 1);
  return port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The address without a "user:password@" part (in every form of the address's start) and
/// without the query parameters whose names say they carry a key; the same text when it has
/// none. None when the address holds a password that cannot be told from the rest of it.
std::optional<std::string> withoutCredentials(const std::string& url) {
  const auto start = authorityStart(url);
  const auto authorityEnd = std::min(url.find_first_of("/\\?#", start), url.size());
  const auto at = std::string_view(url).substr(start, authorityEnd - start).rfind('@');
  std::string out = url;
  if (at != std::string_view::npos) out = url.substr(0, start) + url.substr(start + at + 1);
  // What stands as the authority now holds no "@"; a password that ran on past a
  // delimiter ("bob:hun/ter@host", "bob@x:hun/ter@host") leaves part of itself there.
  const auto hostEnd = std::min(out.find_first_of("/\\?#", start), out.size());
  if (cutPassword(std::string_view(out).substr(start, hostEnd - start), std::string_view(out).substr(hostEnd)))
    return std::nullopt;

  auto queryStart = out.find('?');
  if (queryStart == std::string::npos) return out;
  auto queryEnd = std::min(out.find('#', queryStart), out.size());
  std::string query;
  bool dropped = false;
  for (auto start = queryStart + 1; start < queryEnd;) {
    auto end = std::min(out.find_first_of("&;", start), queryEnd);
    std::string_view parameter(out.data() + start, end - start);
    if (Redact::isKeyName(parameter.substr(0, parameter.find('=')))) {
      dropped = true;
    } else if (!parameter.empty()) {
      if (!query.empty()) query += out[start - 1];  // the separator written before it
      query += parameter;
    }
    start = end + 1;
  }
  if (!dropped) return out;
  return out.substr(0, queryStart) + (query.empty() ? "" : "?" + query) + out.substr(queryEnd);
}

}  // namespace

void to_json(nlohmann::json& j, const RulesDraft& draft) { j = Json{{"text", draft.text}, {"base", draft.base}}; }

void from_json(const nlohmann::json& j, RulesDraft& draft) {
  draft = RulesDraft{json_coding::text(j, "text"), json_coding::text(j, "base")};
}

SavedState::SavedState(Defaults& defaults, const ProblemLog* problems, const Clock* clock)
    : defaults_(&defaults), problems_(problems), clock_(clock) {}

void SavedState::record(const std::string& message) const {
  if (problems_ == nullptr) return;
  problems_->record(kArea, message, clock_ != nullptr ? clock_->now() : nowDate());
}

// MARK: Simple values

bool SavedState::flag(std::string_view key, bool fallback) const { return defaults_->boolean(key).value_or(fallback); }
void SavedState::setFlag(std::string_view key, bool value) { defaults_->set(key, value); }

std::optional<Date> SavedState::time(std::string_view key) const { return defaults_->date(key); }

void SavedState::setTime(std::string_view key, std::optional<Date> value) {
  if (!value) return defaults_->remove(key);
  if (!std::isfinite(*value)) return record("The time for " + quoted(key) + " is not a finite number and was not saved.");
  defaults_->set(key, Defaults::Time{*value});
}

void SavedState::setText(std::string_view key, const std::optional<std::string>& value) {
  if (value) defaults_->set(key, *value);
  else defaults_->remove(key);
}

void SavedState::setBytes(std::string_view key, const std::optional<Defaults::Bytes>& value) {
  if (value) defaults_->set(key, *value);
  else defaults_->remove(key);
}

#define QX_FLAG(getter, setter, keyText, fallback)                   \
  bool SavedState::getter() const { return flag(keyText, fallback); } \
  void SavedState::setter(bool value) { setFlag(keyText, value); }

QX_FLAG(nativeIsPosition, setNativeIsPosition, "nativeIsPosition", false)
QX_FLAG(menuBar, setMenuBar, "menuBar", true)
QX_FLAG(journalAuto, setJournalAuto, "journalAuto", false)
QX_FLAG(logDays, setLogDays, "logDays", false)
QX_FLAG(examine, setExamine, "examine", false)
QX_FLAG(askThesis, setAskThesis, "askThesis", false)
QX_FLAG(startHereClosed, setStartHereClosed, "startHereClosed", false)
QX_FLAG(openedCostliest, setOpenedCostliest, "openedCostliest", false)
QX_FLAG(changedARule, setChangedARule, "changedARule", false)
QX_FLAG(cardOnPages, setCardOnPages, "cardOnPages", false)
QX_FLAG(blockSites, setBlockSites, "blockSites", false)
QX_FLAG(gate, setGate, "gate", false)
QX_FLAG(hotKeys, setHotKeys, "hotKeys", true)
QX_FLAG(askTags, setAskTags, "askTags", false)
QX_FLAG(keepLooks, setKeepLooks, "keepLooks", false)
QX_FLAG(sealOutside, setSealOutside, "sealOutside", false)
QX_FLAG(comparePublic, setComparePublic, "comparePublic", true)
QX_FLAG(watchClipboard, setWatchClipboard, "watchClipboard", false)
QX_FLAG(sessionHUD, setSessionHUD, "sessionHUD", false)
QX_FLAG(notify, setNotify, "notify", false)
#undef QX_FLAG

std::int64_t SavedState::overrideBudget() const { return defaults_->integer("overrideBudget").value_or(2); }
void SavedState::setOverrideBudget(std::int64_t value) { defaults_->set("overrideBudget", value); }

std::optional<double> SavedState::accountSize() const {
  // An account size of zero or below means none, also when an older file holds one.
  const auto value = defaults_->real("accountSize");
  if (value && *value > 0 && std::isfinite(*value)) return value;
  return std::nullopt;
}
void SavedState::setAccountSize(std::optional<double> value) {
  // NaN fails the comparison too, so it removes the key like zero and negatives.
  if (value && *value > 0 && std::isfinite(*value)) defaults_->set("accountSize", *value);
  else defaults_->remove("accountSize");
}

std::optional<std::string> SavedState::stopShortcut() const { return defaults_->text("stopShortcut"); }
void SavedState::setStopShortcut(const std::optional<std::string>& value) { setText("stopShortcut", value); }
std::optional<std::string> SavedState::endShortcut() const { return defaults_->text("endShortcut"); }
void SavedState::setEndShortcut(const std::optional<std::string>& value) { setText("endShortcut", value); }

std::string SavedState::localModelURL() const { return defaults_->text("localModelURL").value_or(""); }
void SavedState::setLocalModelURL(const std::string& value) {
  const std::optional<std::string> stored = withoutCredentials(value);
  if (!stored) {
    return record("The local model address held a password with a \"/\", \"?\" or \"#\" that is not escaped; it was "
                  "not saved and the key keeps its previous value.");
  }
  if (*stored != value) record("The local model address held a user name, password or key; it was saved without them.");
  defaults_->set("localModelURL", *stored);
}

std::optional<Defaults::Bytes> SavedState::journalBookmark() const { return defaults_->bytes("journalBookmark"); }
void SavedState::setJournalBookmark(const std::optional<Defaults::Bytes>& value) { setBytes("journalBookmark", value); }
std::optional<Defaults::Bytes> SavedState::rulesBookmark() const { return defaults_->bytes("rulesBookmark"); }
void SavedState::setRulesBookmark(const std::optional<Defaults::Bytes>& value) { setBytes("rulesBookmark", value); }

std::optional<RulesDraft> SavedState::rulesDraft() const {
  auto text = defaults_->text("rulesDraft");
  if (!text) return std::nullopt;
  return RulesDraft{*text, defaults_->text("rulesDraftBase").value_or("")};
}

void SavedState::setRulesDraft(const std::optional<RulesDraft>& value) {
  if (!value) {
    defaults_->remove("rulesDraft");
    defaults_->remove("rulesDraftBase");
    return;
  }
  defaults_->set("rulesDraft", value->text);
  defaults_->set("rulesDraftBase", value->base);
}

#define QX_TIME(getter, setter, keyText)                                    \
  std::optional<Date> SavedState::getter() const { return time(keyText); } \
  void SavedState::setter(std::optional<Date> value) { setTime(keyText, value); }

QX_TIME(weekClosed, setWeekClosed, "weekClosed")
QX_TIME(weekReviewed, setWeekReviewed, "weekReviewed")
QX_TIME(focusStopSet, setFocusStopSet, "focusStopSet")
QX_TIME(autopsyPosted, setAutopsyPosted, "autopsyPosted")
QX_TIME(weekPosted, setWeekPosted, "weekPosted")
#undef QX_TIME

std::vector<std::string> SavedState::readyNoted() const { return defaults_->texts("readyNoted").value_or(std::vector<std::string>{}); }
void SavedState::setReadyNoted(const std::vector<std::string>& value) { defaults_->set("readyNoted", value); }

std::optional<std::vector<std::string>> SavedState::tagKeys() const { return defaults_->texts("tagKeys"); }
void SavedState::setTagKeys(const std::optional<std::vector<std::string>>& value) {
  if (value) defaults_->set("tagKeys", *value);
  else defaults_->remove("tagKeys");
}

std::set<std::string> SavedState::notMine() const {
  auto list = defaults_->texts("notMine").value_or(std::vector<std::string>{});
  return {list.begin(), list.end()};
}
void SavedState::setNotMine(const std::set<std::string>& value) {
  defaults_->set("notMine", std::vector<std::string>(value.begin(), value.end()));  // a set iterates sorted
}

std::map<std::string, std::string> SavedState::leftOut() const { return defaults_->textMap("leftOut").value_or(Defaults::TextMap{}); }
void SavedState::setLeftOut(const std::map<std::string, std::string>& value) { defaults_->set("leftOut", value); }

// MARK: JSON values

namespace {

/// The elements of a stored array, each re-encoded when it reads as T (so that a new list
/// can be matched against it), none when it does not; nothing at all when every element
/// reads.
template <class T>
std::optional<std::vector<std::optional<Json>>> readability(const Json& stored) {
  std::vector<std::optional<Json>> out;
  bool unreadable = false;
  for (const auto& element : stored) {
    try {
      Json again = element.get<T>();
      out.emplace_back(std::move(again));
    } catch (const std::exception&) {
      out.emplace_back();
      unreadable = true;
    }
  }
  if (!unreadable) return std::nullopt;
  return out;
}

/// `fresh` with the elements of `stored` that this version cannot read put back where they
/// stood: after the readable element they followed, or where it was when `fresh` no longer
/// holds it. They were never shown, so nothing the caller did can have meant to drop them.
Json withUnreadable(const Json& stored, const std::vector<std::optional<Json>>& readable, Json fresh) {
  struct Anchor {
    const Json* encoded;
    std::vector<const Json*> followers;
  };
  std::vector<const Json*> leading;
  std::vector<Anchor> anchors;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (readable[i]) anchors.push_back({&*readable[i], {}});
    else (anchors.empty() ? leading : anchors.back().followers).push_back(&stored[i]);
  }
  Json out = Json::array();
  for (const Json* element : leading) out.push_back(*element);
  std::size_t next = 0;
  auto flushUpTo = [&](std::size_t end) {
    for (; next < end; ++next)
      for (const Json* element : anchors[next].followers) out.push_back(*element);
  };
  for (auto it = fresh.begin(); it != fresh.end(); ++it) {
    std::size_t found = next;
    while (found < anchors.size() && *anchors[found].encoded != *it) ++found;
    if (found < anchors.size()) {
      flushUpTo(found);
      out.push_back(std::move(*it));
      flushUpTo(found + 1);
      continue;
    }
    // Not a stored element: a changed one when it stands where the next stored element
    // stood and the new list no longer holds that one; otherwise a new one.
    bool replaces = next < anchors.size() && std::find(std::next(it), fresh.end(), *anchors[next].encoded) == fresh.end();
    out.push_back(std::move(*it));
    if (replaces) flushUpTo(next + 1);
  }
  flushUpTo(anchors.size());
  return out;
}

/// `fresh`, a new list, with the unreadable elements of the stored array `stored`.
template <class T>
Json keepUnreadableElements(const Json& stored, Json fresh) {
  if (!stored.is_array()) return fresh;
  auto readable = readability<T>(stored);
  if (!readable) return fresh;
  return withUnreadable(stored, *readable, std::move(fresh));
}

/// Adds to `fresh`, a new table, the stored members that do not read as T under names it
/// does not use; a name it uses holds the trader's newer value.
template <class T>
void keepUnreadableMembers(const Json& stored, Json& fresh) {
  if (!stored.is_object()) return;
  for (const auto& [name, element] : stored.items()) {
    if (fresh.contains(name)) continue;
    try {
      (void)element.template get<T>();
    } catch (const std::exception&) {
      fresh[name] = element;
    }
  }
}

}  // namespace

std::optional<nlohmann::json> SavedState::parseJSON(std::string_view text, std::size_t* tooDeep) {
  return json_coding::parseBounded(text, tooDeep);
}

std::optional<std::vector<Wallet>> SavedState::decodeWallets(std::string_view text) {
  return decodeJSON<std::vector<Wallet>>(text);
}

std::optional<nlohmann::json> SavedState::storedJSON(std::string_view key, bool quiet) const {
  if (!defaults_->contains(key)) return std::nullopt;
  auto text = defaults_->text(key);
  if (!text) {
    if (!quiet) record("The saved value of " + quoted(key) + " is not a text; it reads as its default.");
    return std::nullopt;
  }
  std::size_t tooDeep = 0;
  auto parsed = parseJSON(*text, &tooDeep);
  if (!parsed) {
    if (!quiet) record("The saved value of " + quoted(key) + " is not readable JSON; it reads as its default.");
    return std::nullopt;
  }
  if (tooDeep > 0)
    record(std::to_string(tooDeep) + " saved entries of " + quoted(key) +
           " are nested too deeply to keep; they are left out and not saved again.");
  return parsed;
}

void SavedState::recordNotEncoded(std::string_view key) const {
  record("A value for " + quoted(key) + " could not be encoded; it was not saved and the key keeps its previous value.");
}

void SavedState::storeJSONText(std::string_view key, const nlohmann::json& json) const {
  try {
    json_coding::requireFinite(json);
  } catch (const EncodingError&) {
    record("A value for " + quoted(key) + " holds a number that is not finite; it was not saved and the key keeps its previous value.");
    return;
  }
  defaults_->set(key, json_coding::compactText(json));
}

template <class T>
void SavedState::writeList(std::string_view key, const std::vector<T>& value, std::size_t limit, bool keepUnreadable) {
  Json fresh;
  try {
    // Only the newest `limit` are encoded: an older element that cannot be encoded does not
    // stop the write that drops it.
    fresh = value.size() <= limit ? Json(value) : Json(std::vector<T>(value.end() - static_cast<std::ptrdiff_t>(limit), value.end()));
  } catch (const std::exception&) {
    return recordNotEncoded(key);
  }
  Json merged = fresh;
  if (keepUnreadable) {
    if (auto stored = storedJSON(key, true)) merged = keepUnreadableElements<T>(*stored, std::move(fresh));
  }
  if (merged.size() > limit) merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(limit));
  storeJSONText(key, merged);
}

template <class T>
void SavedState::writeMap(std::string_view key, const std::map<std::string, T>& value, std::size_t greatest,
                          bool emptyRemovesKey) {
  Json fresh;
  try {
    // The map is ordered by plain text, so the greatest keys are its last entries.
    fresh = value.size() <= greatest
                ? Json(value)
                : Json(std::map<std::string, T>(std::prev(value.end(), static_cast<std::ptrdiff_t>(greatest)), value.end()));
  } catch (const std::exception&) {
    return recordNotEncoded(key);
  }
  if (auto stored = storedJSON(key, true)) keepUnreadableMembers<T>(*stored, fresh);
  while (fresh.size() > greatest) fresh.erase(fresh.begin());
  if (emptyRemovesKey && fresh.empty()) return defaults_->remove(key);
  storeJSONText(key, fresh);
}

template <class T>
std::vector<T> SavedState::readList(std::string_view key) const {
  auto json = storedJSON(key);
  if (!json) return {};
  if (!json->is_array()) {
    record("The saved value of " + quoted(key) + " is not a list; it reads as empty.");
    return {};
  }
  std::vector<T> out;
  std::size_t unreadable = 0;
  for (const auto& element : *json) {
    try {
      out.push_back(element.get<T>());
    } catch (const std::exception&) {
      ++unreadable;
    }
  }
  if (unreadable > 0)
    record(std::to_string(unreadable) + " saved entries of " + quoted(key) +
           " could not be read and were left out; they stay saved, and the others were kept.");
  return out;
}

template <class T>
std::map<std::string, T> SavedState::readMap(std::string_view key) const {
  auto json = storedJSON(key);
  if (!json) return {};
  if (!json->is_object()) {
    record("The saved value of " + quoted(key) + " is not a table; it reads as empty.");
    return {};
  }
  std::map<std::string, T> out;
  std::size_t unreadable = 0;
  for (const auto& [name, element] : json->items()) {
    try {
      out.emplace(name, element.template get<T>());
    } catch (const std::exception&) {
      ++unreadable;
    }
  }
  if (unreadable > 0)
    record(std::to_string(unreadable) + " saved entries of " + quoted(key) +
           " could not be read and were left out; they stay saved, and the others were kept.");
  return out;
}

template <class T>
std::optional<T> SavedState::readRecord(std::string_view key) const {
  auto json = storedJSON(key);
  if (!json || json->is_null()) return std::nullopt;
  try {
    return json->template get<T>();
  } catch (const std::exception&) {
    record("The saved value of " + quoted(key) + " could not be read; it reads as none.");
    return std::nullopt;
  }
}

std::vector<Wallet> SavedState::wallets() const { return readList<Wallet>("wallets"); }
void SavedState::setWallets(const std::vector<Wallet>& value) { writeList("wallets", value); }

std::optional<ManualStop> SavedState::manualStop() const { return readRecord<ManualStop>("manualStop"); }
void SavedState::setManualStop(const std::optional<ManualStop>& value) {
  if (value) storeJSON(*value, "manualStop");
  else defaults_->remove("manualStop");
}

std::vector<TradePlan> SavedState::plans() const { return readList<TradePlan>("plans"); }
void SavedState::setPlans(const std::vector<TradePlan>& value) { writeList("plans", value, logLimit); }

std::map<std::string, DayLog> SavedState::dayLogs() const { return readMap<DayLog>("dayLogs"); }
void SavedState::setDayLogs(const std::map<std::string, DayLog>& value) { writeMap("dayLogs", value); }

std::map<std::string, BodyDay> SavedState::bodyDays() const { return readMap<BodyDay>("bodyDays"); }
void SavedState::setBodyDays(const std::map<std::string, BodyDay>& value) { writeMap("bodyDays", value, bodyDayLimit); }

std::map<std::string, UnwindAlerts::First> SavedState::unwindFirsts() const {
  return readMap<UnwindAlerts::First>("unwindFirsts");
}
void SavedState::setUnwindFirsts(const std::map<std::string, UnwindAlerts::First>& value) { writeMap("unwindFirsts", value); }

std::vector<BumpEvent> SavedState::bumpLog() const {
  // Unlike the other logs, the bump log is read whole: one entry that does not read (damaged,
  // or of a kind this version does not know) makes all of it read as empty, and the next
  // event starts a new log. What is lost that way is told in the problem log.
  auto json = storedJSON("bumpLog");
  if (!json) return {};
  try {
    if (json->is_array()) return json->get<std::vector<BumpEvent>>();
  } catch (const std::exception&) {
    // Told below, like a value that is not a list.
  }
  record("The saved value of \"bumpLog\" could not be read as a list of events; it reads as empty, and the next "
         "event starts a new log.");
  return {};
}
void SavedState::setBumpLog(const std::vector<BumpEvent>& value) {
  // A log that read as empty is replaced, not merged with the entries that did not read: kept,
  // they would make every later read of the log empty again.
  writeList("bumpLog", value, logLimit, false);
}

std::optional<Vault> SavedState::vault() const {
  auto stored = readRecord<Vault>("vault");
  if (!stored) return std::nullopt;
  // Decoding checks types only; a record edited by hand or sent by a peer could pay itself
  // or name a Safe on Solana, so it meets the checks of a record the trader entered.
  auto vault = AllowanceVault::checked(*stored);
  if (!vault) record("The saved value of " + quoted("vault") + " is no vault this computer can keep; it reads as none.");
  return vault;
}
void SavedState::setVault(const std::optional<Vault>& value) {
  if (value) storeJSON(*value, "vault");
  else storeJSONText("vault", Json(nullptr));
}

std::map<std::string, double> SavedState::vaultLimits() const { return readMap<double>("vaultLimits"); }
void SavedState::setVaultLimits(const std::map<std::string, double>& value) { writeMap("vaultLimits", value); }

std::optional<BudgetRaise> SavedState::budgetRaise() const { return readRecord<BudgetRaise>("budgetRaise"); }
void SavedState::setBudgetRaise(const std::optional<BudgetRaise>& value) {
  if (value) storeJSON(*value, "budgetRaise");
  else storeJSONText("budgetRaise", Json(nullptr));
}

std::vector<GateEvent> SavedState::gateLog() const { return readList<GateEvent>("gateLog"); }
void SavedState::setGateLog(const std::vector<GateEvent>& value) { writeList("gateLog", value, logLimit); }

std::vector<StopEvent> SavedState::stopLog() const { return readList<StopEvent>("stopLog"); }
void SavedState::setStopLog(const std::vector<StopEvent>& value) { writeList("stopLog", value, logLimit); }

std::map<std::string, std::vector<Look>> SavedState::lookMirror() const {
  // Each token's list is read look by look, like the logs.
  auto json = storedJSON("lookMirror");
  if (!json) return {};
  if (!json->is_object()) {
    record("The saved value of \"lookMirror\" is not a table; it reads as empty.");
    return {};
  }
  std::map<std::string, std::vector<Look>> out;
  std::size_t unreadable = 0;
  for (const auto& [name, list] : json->items()) {
    if (!list.is_array()) {
      ++unreadable;
      continue;
    }
    auto& looks = out[name];
    for (const auto& element : list) {
      try {
        looks.push_back(element.get<Look>());
      } catch (const std::exception&) {
        ++unreadable;
      }
    }
  }
  if (unreadable > 0)
    record(std::to_string(unreadable) +
           " saved entries of \"lookMirror\" could not be read and were left out; they stay saved, and the others were kept.");
  return out;
}
void SavedState::setLookMirror(const std::map<std::string, std::vector<Look>>& value) {
  Json fresh;
  try {
    fresh = value;
  } catch (const std::exception&) {
    return recordNotEncoded("lookMirror");
  }
  auto stored = storedJSON("lookMirror", true);
  if (stored && stored->is_object()) {
    for (const auto& [name, list] : stored->items()) {
      if (!list.is_array()) {
        if (!fresh.contains(name)) fresh[name] = list;
        continue;
      }
      // A token's looks that do not read stay with that token, even when the trader
      // cleared the ones that did.
      Json merged = keepUnreadableElements<Look>(list, fresh.contains(name) ? fresh[name] : Json::array());
      if (!merged.empty()) fresh[name] = std::move(merged);
    }
  }
  storeJSONText("lookMirror", fresh);
}

std::map<std::string, Date> SavedState::ownRuleSeen() const {
  auto seconds = readMap<double>("ownRuleSeen");
  std::map<std::string, Date> out;
  for (const auto& [key, value] : seconds) out.emplace(key, dateFromReferenceSeconds(value));
  return out;
}
void SavedState::setOwnRuleSeen(const std::map<std::string, Date>& value) {
  std::map<std::string, double> seconds;
  for (const auto& [key, date] : value) seconds.emplace(key, referenceSecondsFromDate(date));
  writeMap("ownRuleSeen", seconds);
}

std::vector<std::string> SavedState::postedAlerts() const { return readList<std::string>("postedAlerts"); }
void SavedState::setPostedAlerts(const std::vector<std::string>& value) { writeList("postedAlerts", value); }

std::map<std::string, bool> SavedState::ruleChoices() const { return readMap<bool>("ruleChoices"); }
void SavedState::setRuleChoices(const std::map<std::string, bool>& value) { writeMap("ruleChoices", value); }

std::map<std::string, ReviewMark> SavedState::reviewMarks() const {
  DateFormScope dates(DateForm::iso8601);
  return readMap<ReviewMark>("reviewMarks");
}
void SavedState::setReviewMarks(const std::map<std::string, ReviewMark>& value) {
  DateFormScope dates(DateForm::iso8601);
  writeMap("reviewMarks", value);
}

std::map<std::string, TripNote> SavedState::tripNotes() const { return readMap<TripNote>("tripNotes"); }
void SavedState::setTripNotes(const std::map<std::string, TripNote>& value) { writeMap("tripNotes", value); }

std::map<std::string, RulesDraft> SavedState::bookDrafts() const { return readMap<RulesDraft>("bookDrafts"); }
void SavedState::setBookDrafts(const std::map<std::string, RulesDraft>& value) {
  writeMap("bookDrafts", value, SIZE_MAX, true);
}

// MARK: Adopted rules

AdoptedRule::List SavedState::storedRules() const {
  auto text = defaults_->text("adoptedRules");
  if (!text) return {};
  // A rule holds rules, and decoding one recurses once per level: an element nested deeper
  // than any rule is left out before the list is decoded.
  std::size_t tooDeep = 0;
  auto bounded = parseJSON(*text, &tooDeep);
  if (bounded && tooDeep > 0) {
    record(std::to_string(tooDeep) +
           " saved adopted rules are nested too deeply to keep; they are left out and not saved again.");
    *text = json_coding::compactText(*bounded);
  }
  try {
    return AdoptedRule::decodeList(*text);
  } catch (const std::exception&) {
    record("The saved list of adopted rules is not a JSON array; it reads as empty.");
    return {};
  }
}

std::vector<AdoptedRule> SavedState::adoptedRules() const { return storedRules().rules; }
std::vector<std::string> SavedState::unknownRules() const { return storedRules().unknown; }

void SavedState::setAdoptedRules(const std::vector<AdoptedRule>& value) {
  std::set<std::string> ids;
  for (const auto& rule : value) ids.insert(rule.id);
  std::vector<std::string> kept;
  for (auto& element : storedRules().unknown) {
    // An element whose rule now exists in readable form is replaced by it.
    auto id = AdoptedRule::readID(element);
    if (!id || !ids.contains(*id)) kept.push_back(std::move(element));
  }
  try {
    defaults_->set("adoptedRules", AdoptedRule::encodeList(value, kept));
  } catch (const std::exception&) {
    record("The adopted rules could not be encoded; they were not saved and the previous list stays.");
  }
}

void SavedState::setUnknownRules(const std::vector<std::string>& value) {
  // These come from a peer: an oversized or malformed entry is left out rather than let it
  // spoil the stored list of every followed rule.
  std::vector<std::string> entries;
  std::size_t refused = 0;
  for (const auto& entry : value) {
    if (entry.size() <= AdoptedRule::peerEntryLimit && AdoptedRule::keepable(entry)) entries.push_back(entry);
    else ++refused;
  }
  if (refused > 0) record(std::to_string(refused) + " received rule entries were not rule objects or were too large; they were left out.");
  try {
    defaults_->set("adoptedRules", AdoptedRule::encodeList(storedRules().rules, entries));
  } catch (const std::exception&) {
    record("The adopted rules could not be encoded; they were not saved and the previous list stays.");
  }
}

// MARK: Migration

void SavedState::moveRulesOff() {
  auto off = defaults_->texts("rulesOff");
  if (!off) return;
  auto choices = ruleChoices();
  for (const auto& key : *off) choices[key] = false;
  setRuleChoices(choices);
  defaults_->remove("rulesOff");
}

}  // namespace qx
