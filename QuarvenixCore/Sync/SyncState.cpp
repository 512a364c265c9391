#include "Sync/SyncState.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Defaults.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/UnicodeText.h"
#include "Foundation/Wallet.h"
#include "Records/AdoptedRule.h"
#include "Records/BodyDay.h"
#include "Records/DayLog.h"
#include "Records/Look.h"
#include "Records/ManualStop.h"
#include "Records/TradePlan.h"
#include "Records/TripNote.h"
#include "Records/Vault.h"
#include "Vault/Allowance.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"

namespace qx::SyncState {
namespace {

using Json = nlohmann::json;
using Bytes = SyncItem::Bytes;

/// The compact JSON of `value`, keys sorted, dates counted from 2001; none when it has no
/// JSON form (a number that is not finite).
template <class T>
std::optional<Bytes> encoded(const T& value) {
  DateFormScope dates(DateForm::sinceReference);
  try {
    Json json = value;
    json_coding::requireFinite(json);
    return json_coding::compactText(json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Json> parsed(std::string_view bytes) {
  std::size_t tooDeep = 0;
  auto json = json_coding::parseBounded(bytes, &tooDeep);
  if (!json || tooDeep > 0) return std::nullopt;
  return json;
}

/// `bytes` read as a T; none when they do not.
template <class T>
std::optional<T> decoded(std::string_view bytes, DateForm dates = DateForm::sinceReference) {
  DateFormScope scope(dates);
  auto json = parsed(bytes);
  if (!json) return std::nullopt;
  try {
    return json->template get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> decodedFlag(std::string_view bytes) {
  auto json = parsed(bytes);
  if (!json || !json->is_boolean()) return std::nullopt;
  return json->get<bool>();
}

std::optional<std::string> decodedText(std::string_view bytes) {
  auto json = parsed(bytes);
  if (!json || !json->is_string()) return std::nullopt;
  return json->get<std::string>();
}

bool isUTF8(std::string_view bytes) { return validUTF8(bytes) == bytes; }

// MARK: Whether a stored source reads whole

enum class Shape { list, table, record };

/// Whether the stored JSON under `key` reads whole as its type: a missing key does (it is
/// empty); a value of another kind, text that is not JSON, another shape or one element that
/// does not read does not.
template <class T>
bool readsWhole(const Defaults& defaults, std::string_view key, Shape shape) {
  if (!defaults.contains(key)) return true;
  auto text = defaults.text(key);
  if (!text) return false;
  auto json = parsed(*text);
  if (!json) return false;
  DateFormScope dates(DateForm::sinceReference);
  try {
    switch (shape) {
      case Shape::list:
        if (!json->is_array()) return false;
        for (const auto& element : *json) (void)element.template get<T>();
        break;
      case Shape::table:
        if (!json->is_object()) return false;
        for (const auto& [name, element] : json->items()) (void)element.template get<T>();
        break;
      case Shape::record:
        if (!json->is_null()) (void)json->template get<T>();
        break;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

/// Whether every stored rule element travels: as a rule, or as a raw entry with its id.
/// An element that is neither would look deleted to the phone.
bool rulesReadWhole(const Defaults& defaults) {
  if (!defaults.contains("adoptedRules")) return true;
  auto text = defaults.text("adoptedRules");
  if (!text) return false;
  auto json = parsed(*text);
  if (!json || !json->is_array()) return false;
  try {
    auto list = AdoptedRule::decodeList(*text);
    std::size_t travelling = list.rules.size();
    for (const auto& entry : list.unknown) travelling += AdoptedRule::readID(entry) ? 1 : 0;
    return travelling == json->size();
  } catch (const std::exception&) {
    return false;
  }
}

// MARK: Reading the log back

struct Entry {
  std::string suffix;
  const Bytes* bytes;
};

/// The live items under `prefix`, in key order, each with its key's suffix.
std::vector<Entry> entries(const SyncLog& log, std::string_view prefix) {
  std::vector<Entry> out;
  for (const auto& key : log.keys(prefix)) out.push_back({key.substr(prefix.size()), &*log.items.at(key).value});
  return out;
}

template <class T>
std::map<std::string, T> table(const SyncLog& log, std::string_view prefix) {
  std::map<std::string, T> out;
  for (const auto& entry : entries(log, prefix))
    if (auto value = decoded<T>(*entry.bytes)) out.emplace(entry.suffix, std::move(*value));
  return out;
}

template <class T>
std::optional<T> single(const SyncLog& log, const std::string& key) {
  auto bytes = log.value(key);
  if (!bytes) return std::nullopt;
  return decoded<T>(*bytes);
}

/// A peer's vault counts only when it could be a record entered here: one that pays itself
/// or names a Safe on Solana reads as no vault, as one of the wrong types does.
std::optional<Vault> decodedVault(std::string_view bytes) {
  auto vault = decoded<Vault>(bytes);
  return vault ? AllowanceVault::checked(*vault) : std::nullopt;
}

/// Whether the stored vault reads whole, the record's checks included, so that a local
/// record that reads as none does not delete the phone's.
bool vaultReadsWhole(const Defaults& defaults) {
  if (!readsWhole<Vault>(defaults, "vault", Shape::record)) return false;
  auto text = defaults.text("vault");
  if (!text) return true;  // not stored
  auto json = parsed(*text);
  if (!json || json->is_null()) return true;
  DateFormScope dates(DateForm::sinceReference);
  return AllowanceVault::checked(json->get<Vault>()).has_value();
}

}  // namespace

Values current(const SavedState& saved, const std::map<std::string, std::string>& keys) {
  Values out;
  const Defaults& defaults = saved.defaults();
  const auto put = [&out](const std::string& key, std::optional<Bytes> bytes) {
    if (bytes) out.items.insert_or_assign(key, std::move(*bytes));
    else out.items.erase(key);
  };
  const auto withhold = [&out](bool whole, std::string prefix) {
    if (!whole) out.withheld.insert(std::move(prefix));
  };

  // 1. Wallets, but never the sample trader's.
  withhold(readsWhole<Wallet>(defaults, "wallets", Shape::list), "wallet/");
  std::set<std::string> sample;
  for (const auto& wallet : Sample::wallets()) sample.insert(wallet.address);
  for (const auto& wallet : saved.wallets())
    if (!sample.contains(wallet.address)) put("wallet/" + wallet.address, encoded(wallet));

  // 2. Rules: the raw entries first, so that a readable rule of the same id wins.
  withhold(rulesReadWhole(defaults), "rule/");
  for (const auto& entry : saved.unknownRules())
    if (auto id = AdoptedRule::readID(entry)) put("rule/" + *id, entry);
  for (const auto& rule : saved.adoptedRules()) put("rule/" + rule.id, encoded(rule));

  // 3. Rule choices and trip notes.
  withhold(readsWhole<bool>(defaults, "ruleChoices", Shape::table), "choice/");
  for (const auto& [key, on] : saved.ruleChoices()) put("choice/" + key, Bytes(on ? "true" : "false"));
  withhold(readsWhole<TripNote>(defaults, "tripNotes", Shape::table), "note/");
  for (const auto& [id, note] : saved.tripNotes()) put("note/" + id, encoded(note));

  // 4. Plans without their thesis, which travels apart as the plan's stamp.
  if (!readsWhole<TradePlan>(defaults, "plans", Shape::list)) {
    out.withheld.insert("plan/");
    out.withheld.insert("stamp/");
  }
  for (const auto& plan : saved.plans()) {
    const std::string id = plan.id.text();
    TradePlan bare = plan;
    bare.thesis.reset();
    bare.anchor.reset();
    put("plan/" + id, encoded(bare));
    if (plan.thesis) put("stamp/" + id, encoded(TradePlan::Stamp{*plan.thesis, plan.anchor}));
  }

  // 5. The stop.
  withhold(readsWhole<ManualStop>(defaults, "manualStop", Shape::record), "stop/today");
  if (auto stop = saved.manualStop()) put("stop/today", encoded(*stop));

  // 6. Day logs and body days.
  withhold(readsWhole<DayLog>(defaults, "dayLogs", Shape::table), "day/");
  for (const auto& [day, log] : saved.dayLogs()) put("day/" + day, encoded(log));
  withhold(readsWhole<BodyDay>(defaults, "bodyDays", Shape::table), "body/");
  for (const auto& [day, body] : saved.bodyDays()) put("body/" + day, encoded(body));

  // 7, 8. The two synced preferences.
  withhold(!defaults.contains("keepLooks") || defaults.boolean("keepLooks").has_value(), "pref/keepLooks");
  if (saved.keepLooks()) put("pref/keepLooks", Bytes("true"));
  withhold(vaultReadsWhole(defaults), "pref/vault");
  if (auto vault = saved.vault()) put("pref/vault", encoded(*vault));

  // 9. Looks, then left-out tokens.
  withhold(readsWhole<std::vector<Look>>(defaults, "lookMirror", Shape::table), "looks/");
  for (const auto& [key, looks] : saved.lookMirror()) put("looks/" + key, encoded(looks));
  withhold(!defaults.contains("leftOut") || defaults.textMap("leftOut").has_value(), "leftout/");
  for (const auto& [key, symbol] : saved.leftOut()) put("leftout/" + key, encoded(symbol));

  // 10. The connection keys, as plain text.
  for (const auto& [name, text] : keys) {
    if (text.empty() || std::find(apiKeys.begin(), apiKeys.end(), name) == apiKeys.end()) continue;
    put(std::string(SyncLog::secretPrefix) + name, text);
  }
  return out;
}

bool deletable(std::string_view key, const Bytes& bytes) {
  const auto slash = key.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view part = key.substr(0, slash + 1);
  const std::string_view suffix = key.substr(slash + 1);
  if (part == "wallet/") return decoded<Wallet>(bytes).has_value();
  if (part == "rule/") return decoded<AdoptedRule>(bytes, DateForm::iso8601OrReference).has_value();
  if (part == "choice/") return decodedFlag(bytes).has_value();
  if (part == "note/") return decoded<TripNote>(bytes).has_value();
  if (part == "plan/") return decoded<TradePlan>(bytes).has_value();
  if (part == "stamp/") return decoded<TradePlan::Stamp>(bytes).has_value();
  if (part == "stop/") return suffix == "today" && decoded<ManualStop>(bytes).has_value();
  if (part == "day/") return decoded<DayLog>(bytes).has_value();
  if (part == "body/") return decoded<BodyDay>(bytes).has_value();
  if (part == "pref/")
    return (suffix == "keepLooks" && decodedFlag(bytes).has_value()) || (suffix == "vault" && decodedVault(bytes).has_value());
  if (part == "looks/") return decoded<std::vector<Look>>(bytes).has_value();
  if (part == "leftout/") return AssetID::fromSavedKey(suffix).has_value() && decodedText(bytes).has_value();
  if (part == SyncLog::secretPrefix)
    return std::find(apiKeys.begin(), apiKeys.end(), suffix) != apiKeys.end() && isUTF8(bytes);
  return false;
}

std::vector<SyncItem> record(const Values& values, SyncLog& log, Date now) {
  // A time without a stamp is refused before the first write, not halfway through.
  (void)HLC::physicalMillis(now);
  std::vector<SyncItem> written;
  for (const auto& [key, bytes] : values.items) {
    auto held = log.items.find(key);
    if (held != log.items.end() && held->second.value == bytes) continue;
    written.push_back(log.set(key, bytes, now));
  }
  std::vector<std::string> gone;
  for (const auto& [name, item] : log.items) {
    if (!item.value || values.items.contains(name)) continue;
    const std::string& key = name;
    const bool withheld = std::any_of(values.withheld.begin(), values.withheld.end(),
                                      [&key](const std::string& prefix) { return key.starts_with(prefix); });
    if (!withheld && deletable(key, *item.value)) gone.push_back(key);
  }
  for (const auto& key : gone) written.push_back(log.set(key, std::nullopt, now));
  return written;
}

Applied apply(const SyncLog& log, SavedState& saved) {
  // 1. Wallets, by address; a log without wallets leaves the sample trader in place.
  std::vector<Wallet> wallets;
  for (const auto& entry : entries(log, "wallet/"))
    if (auto wallet = decoded<Wallet>(*entry.bytes)) wallets.push_back(std::move(*wallet));
  if (!(wallets.empty() && Sample::isSample(saved.wallets()))) saved.setWallets(wallets);

  // 2. Rules, oldest adoption first; one that does not read is handed to the store as a raw
  // entry, which keeps it only when it is one rule object with an id (so a stray value
  // cannot turn the stored list into text that is not JSON and lose every rule).
  std::vector<AdoptedRule> rules;
  std::vector<std::string> unknown;
  for (const auto& entry : entries(log, "rule/")) {
    if (auto rule = decoded<AdoptedRule>(*entry.bytes, DateForm::iso8601OrReference)) rules.push_back(std::move(*rule));
    else unknown.push_back(*entry.bytes);
  }
  std::stable_sort(rules.begin(), rules.end(), [](const AdoptedRule& a, const AdoptedRule& b) { return a.adoptedAt < b.adoptedAt; });
  saved.setAdoptedRules(rules);
  saved.setUnknownRules(unknown);

  // 3, 4. Rule choices and trip notes.
  std::map<std::string, bool> choices;
  for (const auto& entry : entries(log, "choice/"))
    if (auto on = decodedFlag(*entry.bytes)) choices.emplace(entry.suffix, *on);
  saved.setRuleChoices(choices);
  saved.setTripNotes(table<TripNote>(log, "note/"));

  // 5. Plans, each with the thesis of its stamp, oldest first.
  const auto stamps = table<TradePlan::Stamp>(log, "stamp/");
  std::vector<TradePlan> plans;
  for (const auto& entry : entries(log, "plan/")) {
    auto plan = decoded<TradePlan>(*entry.bytes);
    if (!plan) continue;
    if (auto stamp = stamps.find(entry.suffix); stamp != stamps.end()) {
      plan->thesis = stamp->second.thesis;
      plan->anchor = stamp->second.anchor;
    }
    plans.push_back(std::move(*plan));
  }
  std::stable_sort(plans.begin(), plans.end(), [](const TradePlan& a, const TradePlan& b) { return a.madeAt < b.madeAt; });
  saved.setPlans(plans);

  // 6 to 11.
  const auto keepLooks = log.value("pref/keepLooks");
  saved.setKeepLooks(keepLooks ? decodedFlag(*keepLooks).value_or(false) : false);
  saved.setLookMirror(table<std::vector<Look>>(log, "looks/"));
  const auto vault = log.value("pref/vault");
  saved.setVault(vault ? decodedVault(*vault) : std::nullopt);
  saved.setManualStop(single<ManualStop>(log, "stop/today"));
  saved.setDayLogs(table<DayLog>(log, "day/"));
  saved.setBodyDays(table<BodyDay>(log, "body/"));
  std::map<std::string, std::string> leftOut;
  for (const auto& entry : entries(log, "leftout/")) {
    if (!AssetID::fromSavedKey(entry.suffix)) continue;
    if (auto symbol = decodedText(*entry.bytes)) leftOut.emplace(entry.suffix, std::move(*symbol));
  }
  saved.setLeftOut(leftOut);

  // 12. The connection keys, and what waits for the trader.
  Applied out;
  for (const auto name : apiKeys) {
    auto bytes = log.value(std::string(SyncLog::secretPrefix) + std::string(name));
    out.keys.emplace(std::string(name), bytes && isUTF8(*bytes) ? bytes : std::nullopt);
  }
  return out;
}

bool needsConfirmation(std::string_view key) {
  return std::find(confirmKeys.begin(), confirmKeys.end(), key) != confirmKeys.end();
}

Screened screen(const SyncLog& log, const std::vector<SyncItem>& received, Date now) {
  const std::int64_t limit = HLC::physicalMillis(now + 86'400.0);
  Screened out;
  std::map<std::string, SyncItem> held;
  for (const auto& item : received) {
    const auto kept = log.items.find(item.key);
    const bool wins = item.stamp.wall <= limit && (kept == log.items.end() || kept->second.stamp < item.stamp);
    const std::optional<SyncItem::Bytes> before =
        kept == log.items.end() ? std::nullopt : kept->second.value;
    if (!needsConfirmation(item.key) || !wins || before == item.value) {
      out.merge.push_back(item);
      continue;
    }
    auto [at, fresh] = held.emplace(item.key, item);
    if (!fresh && at->second.stamp < item.stamp) at->second = item;
  }
  for (auto& [key, item] : held) out.held.push_back(std::move(item));
  return out;
}

SyncItem answer(SyncLog& log, const SyncItem& held, bool accepted, Date now) {
  // Refused before anything moves: a time without a stamp changes nothing.
  (void)HLC::physicalMillis(now);
  log.clock = HLC::receive(held.stamp, log.clock, now, log.node);
  return log.set(held.key, accepted ? held.value : log.value(held.key), now);
}

}  // namespace qx::SyncState
