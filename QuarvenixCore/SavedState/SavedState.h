#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/Wallet.h"
#include "Records/AdoptedRule.h"
#include "Records/BodyDay.h"
#include "Records/BudgetRaise.h"
#include "Records/BumpEvent.h"
#include "Records/DayLog.h"
#include "Records/GateEvent.h"
#include "Records/Look.h"
#include "Records/ManualStop.h"
#include "Records/ReviewMark.h"
#include "Records/StopEvent.h"
#include "Records/TradePlan.h"
#include "Records/TripNote.h"
#include "Records/UnwindAlerts.h"
#include "Records/Vault.h"

namespace qx {

class Clock;
class ProblemLog;

/// The unsaved draft of the trader's own rules text and the text it was based on.
struct RulesDraft {
  std::string text{};
  std::string base{};
  bool operator==(const RulesDraft&) const = default;
};

/// The settings of one JSON coding: how dates stand in it. A coder made with `{}` has the
/// default settings that every property of the settings store uses (dates counted from
/// 2001-01-01), so a text stored through it equals the one the property stores.
struct JSONCoder {
  DateForm dates = DateForm::sinceReference;
};

/// {"text", "base"}, both required.
void to_json(nlohmann::json& j, const RulesDraft& draft);
void from_json(const nlohmann::json& j, RulesDraft& draft);

/// The typed view of the settings domain: each setting, mark and small collection of the
/// trader that survives a restart is one property here, reading and writing exactly one key
/// named like the property. Nothing is cached: every read decodes anew, every write goes to
/// the domain at once. Records are kept as JSON text with dates counted from 2001-01-01
/// (review marks and the adopted-rule list: ISO 8601).
///
/// The store never throws. What it cannot do is recorded in the problem log (area
/// "settings") and otherwise left alone:
/// - a value that cannot be encoded (a number that is not finite) is not written; the key
///   keeps its previous value;
/// - a stored list or map is read element by element: what decodes is kept, and the
///   elements that do not are left out and counted in one problem per read, so that one
///   damaged entry does not make the trader's notes, plans or logs read as empty;
/// - those elements stay saved: a write puts them back where they stood (a list) or under
///   their name unless the new value uses it (a table), so an entry of a newer version or a
///   damaged one is never erased by this one; the caps on logs and body days still apply;
/// - an element nested deeper than json_coding::maxDepth is left out and not saved again;
/// - a JSON key whose text does not decode at all reads as its default.
/// No secret belongs here: keys and node addresses live in the secret store, and a local
/// model address is stored without any user name or password in it.
///
/// Called from one thread (the application's main thread); the domain itself is safe from
/// any thread.
class SavedState {
 public:
  /// Logs and plans keep their newest entries up to this count.
  static constexpr std::size_t logLimit = 200;
  /// Body days keep the greatest day keys up to this count.
  static constexpr std::size_t bodyDayLimit = 14;

  explicit SavedState(Defaults& defaults, const ProblemLog* problems = nullptr, const Clock* clock = nullptr);

  Defaults& defaults() const { return *defaults_; }

  // Flags (missing or another kind: false, except menuBar, hotKeys, comparePublic: true).
  bool nativeIsPosition() const;
  void setNativeIsPosition(bool value);
  bool menuBar() const;
  void setMenuBar(bool value);
  bool journalAuto() const;
  void setJournalAuto(bool value);
  bool logDays() const;
  void setLogDays(bool value);
  bool examine() const;
  void setExamine(bool value);
  bool askThesis() const;
  void setAskThesis(bool value);
  bool startHereClosed() const;
  void setStartHereClosed(bool value);
  bool openedCostliest() const;
  void setOpenedCostliest(bool value);
  bool changedARule() const;
  void setChangedARule(bool value);
  bool cardOnPages() const;
  void setCardOnPages(bool value);
  bool blockSites() const;
  void setBlockSites(bool value);
  bool gate() const;
  void setGate(bool value);
  bool hotKeys() const;
  void setHotKeys(bool value);
  bool askTags() const;
  void setAskTags(bool value);
  bool keepLooks() const;
  void setKeepLooks(bool value);
  bool sealOutside() const;
  void setSealOutside(bool value);
  bool comparePublic() const;
  void setComparePublic(bool value);
  bool watchClipboard() const;
  void setWatchClipboard(bool value);
  bool sessionHUD() const;
  void setSessionHUD(bool value);
  bool notify() const;
  void setNotify(bool value);

  /// Gate overrides allowed per week; 2 when missing or of another kind.
  std::int64_t overrideBudget() const;
  void setOverrideBudget(std::int64_t value);

  /// Stored only when present and above 0; anything else removes the key.
  std::optional<double> accountSize() const;
  void setAccountSize(std::optional<double> value);

  std::optional<std::string> stopShortcut() const;
  void setStopShortcut(const std::optional<std::string>& value);
  std::optional<std::string> endShortcut() const;
  void setEndShortcut(const std::optional<std::string>& value);
  /// The empty text when missing. A user name or password in the address is not stored
  /// (the key of a local model server belongs in the secret store).
  std::string localModelURL() const;
  void setLocalModelURL(const std::string& value);

  std::optional<Defaults::Bytes> journalBookmark() const;
  void setJournalBookmark(const std::optional<Defaults::Bytes>& value);
  std::optional<Defaults::Bytes> rulesBookmark() const;
  void setRulesBookmark(const std::optional<Defaults::Bytes>& value);

  /// "rulesDraft" holds the text, "rulesDraftBase" the base (empty when missing).
  std::optional<RulesDraft> rulesDraft() const;
  void setRulesDraft(const std::optional<RulesDraft>& value);

  std::optional<Date> weekClosed() const;
  void setWeekClosed(std::optional<Date> value);
  std::optional<Date> weekReviewed() const;
  void setWeekReviewed(std::optional<Date> value);
  std::optional<Date> focusStopSet() const;
  void setFocusStopSet(std::optional<Date> value);
  std::optional<Date> autopsyPosted() const;
  void setAutopsyPosted(std::optional<Date> value);
  std::optional<Date> weekPosted() const;
  void setWeekPosted(std::optional<Date> value);

  std::vector<std::string> readyNoted() const;
  void setReadyNoted(const std::vector<std::string>& value);
  /// None when missing or of another kind (unlike the other lists).
  std::optional<std::vector<std::string>> tagKeys() const;
  void setTagKeys(const std::optional<std::vector<std::string>>& value);
  /// Written as a sorted array, so an equal set always stores the same value.
  std::set<std::string> notMine() const;
  void setNotMine(const std::set<std::string>& value);
  /// Asset saved key to symbol; empty when any value is not a text.
  std::map<std::string, std::string> leftOut() const;
  void setLeftOut(const std::map<std::string, std::string>& value);

  // Records, kept as JSON text.
  std::vector<Wallet> wallets() const;
  void setWallets(const std::vector<Wallet>& value);
  /// None removes the key.
  std::optional<ManualStop> manualStop() const;
  void setManualStop(const std::optional<ManualStop>& value);
  /// The newest 200 are written.
  std::vector<TradePlan> plans() const;
  void setPlans(const std::vector<TradePlan>& value);
  std::map<std::string, DayLog> dayLogs() const;
  void setDayLogs(const std::map<std::string, DayLog>& value);
  /// The 14 greatest day keys are written.
  std::map<std::string, BodyDay> bodyDays() const;
  void setBodyDays(const std::map<std::string, BodyDay>& value);
  std::map<std::string, UnwindAlerts::First> unwindFirsts() const;
  void setUnwindFirsts(const std::map<std::string, UnwindAlerts::First>& value);
  /// Read whole: a log of which one entry does not read (an unknown kind, a missing key)
  /// reads as empty, recorded as a problem, and the next write starts a new log. The newest
  /// 200 are written.
  std::vector<BumpEvent> bumpLog() const;
  void setBumpLog(const std::vector<BumpEvent>& value);
  /// None is stored as JSON null; anything that does not decode, or that a new record could
  /// not be (`AllowanceVault::checked`), reads as none, recorded as a problem. Addresses read
  /// back normalised.
  std::optional<Vault> vault() const;
  void setVault(const std::optional<Vault>& value);
  std::map<std::string, double> vaultLimits() const;
  void setVaultLimits(const std::map<std::string, double>& value);
  /// None is stored as JSON null.
  std::optional<BudgetRaise> budgetRaise() const;
  void setBudgetRaise(const std::optional<BudgetRaise>& value);
  std::vector<GateEvent> gateLog() const;
  void setGateLog(const std::vector<GateEvent>& value);
  std::vector<StopEvent> stopLog() const;
  void setStopLog(const std::vector<StopEvent>& value);
  std::map<std::string, std::vector<Look>> lookMirror() const;
  void setLookMirror(const std::map<std::string, std::vector<Look>>& value);
  /// Times as numbers of seconds since 2001-01-01.
  std::map<std::string, Date> ownRuleSeen() const;
  void setOwnRuleSeen(const std::map<std::string, Date>& value);
  /// A JSON array in a text (not a text list).
  std::vector<std::string> postedAlerts() const;
  void setPostedAlerts(const std::vector<std::string>& value);
  std::map<std::string, bool> ruleChoices() const;
  void setRuleChoices(const std::map<std::string, bool>& value);
  /// Dates as ISO 8601 text.
  std::map<std::string, ReviewMark> reviewMarks() const;
  void setReviewMarks(const std::map<std::string, ReviewMark>& value);
  std::map<std::string, TripNote> tripNotes() const;
  void setTripNotes(const std::map<std::string, TripNote>& value);
  /// The empty map removes the key.
  std::map<std::string, RulesDraft> bookDrafts() const;
  void setBookDrafts(const std::map<std::string, RulesDraft>& value);

  /// The rules of the stored list that read, in stored order.
  std::vector<AdoptedRule> adoptedRules() const;
  /// Stores `value` followed by the set-aside elements whose id no new rule has (or whose
  /// id cannot be read). The key keeps its old text when a rule cannot be encoded.
  void setAdoptedRules(const std::vector<AdoptedRule>& value);
  /// The elements of the stored list that this version cannot read, byte for byte.
  std::vector<std::string> unknownRules() const;
  /// Stores the readable rules followed by `value`.
  void setUnknownRules(const std::vector<std::string>& value);

  /// Folds the old "rulesOff" list into `ruleChoices` (each named rule off) and removes
  /// it. Does nothing when "rulesOff" holds no list of texts, so a second call is a no-op.
  void moveRulesOff();

  // Coding helpers, shared with the phone sync to move values between a key and its log.
  /// Encodes `value` with `coder` and stores the text under `key`; stores nothing (and
  /// records the problem) when the value cannot be encoded, so the key keeps its value.
  template <class T>
  void storeJSON(const T& value, std::string_view key, const JSONCoder& coder = {}) const;
  /// `text` decoded with `coder` as a whole; none when it does not decode.
  template <class T>
  static std::optional<T> decodeJSON(std::string_view text, const JSONCoder& coder = {});
  /// The wallet list of a text; none when it is not a JSON array of wallets.
  static std::optional<std::vector<Wallet>> decodeWallets(std::string_view text);

 private:
  bool flag(std::string_view key, bool fallback) const;
  void setFlag(std::string_view key, bool value);
  std::optional<Date> time(std::string_view key) const;
  void setTime(std::string_view key, std::optional<Date> value);
  void setText(std::string_view key, const std::optional<std::string>& value);
  void setBytes(std::string_view key, const std::optional<Defaults::Bytes>& value);
  /// The JSON of a text, with the elements nested too deep to keep left out and counted
  /// in `*tooDeep`; none when it is not JSON.
  static std::optional<nlohmann::json> parseJSON(std::string_view text, std::size_t* tooDeep = nullptr);
  /// The parsed JSON under `key`, or none when missing, not a text, or not JSON. A read
  /// records the last two; a write looking for what to keep (`quiet`) does not. Elements
  /// nested too deep are left out and recorded either way.
  std::optional<nlohmann::json> storedJSON(std::string_view key, bool quiet = false) const;
  /// Stores `json`'s text under `key`; writes nothing (and records a problem) when it holds
  /// a number that is not finite.
  void storeJSONText(std::string_view key, const nlohmann::json& json) const;
  void recordNotEncoded(std::string_view key) const;
  template <class T>
  std::vector<T> readList(std::string_view key) const;
  template <class T>
  std::map<std::string, T> readMap(std::string_view key) const;
  template <class T>
  std::optional<T> readRecord(std::string_view key) const;
  /// Stores the newest `limit` elements of `value`, with the stored elements that do not read
  /// unless `keepUnreadable` is false.
  template <class T>
  void writeList(std::string_view key, const std::vector<T>& value, std::size_t limit = SIZE_MAX,
                 bool keepUnreadable = true);
  /// Stores the entries of the `greatest` greatest keys, counting the stored entries that
  /// do not read and are kept.
  template <class T>
  void writeMap(std::string_view key, const std::map<std::string, T>& value, std::size_t greatest = SIZE_MAX,
                bool emptyRemovesKey = false);
  AdoptedRule::List storedRules() const;
  void record(const std::string& message) const;

  Defaults* defaults_;
  const ProblemLog* problems_;
  const Clock* clock_;
};

template <class T>
void SavedState::storeJSON(const T& value, std::string_view key, const JSONCoder& coder) const {
  DateFormScope dates(coder.dates);
  nlohmann::json json;
  try {
    json = value;
  } catch (const std::exception&) {
    return recordNotEncoded(key);
  }
  storeJSONText(key, json);
}

template <class T>
std::optional<T> SavedState::decodeJSON(std::string_view text, const JSONCoder& coder) {
  DateFormScope dates(coder.dates);
  std::size_t tooDeep = 0;
  auto json = parseJSON(text, &tooDeep);
  if (!json || tooDeep > 0) return std::nullopt;
  try {
    return json->template get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qx
