/*
 * Condenses a check-in into a bounded strip of day marks and keeps that strip usable after the
 * check-in is gone. The constructor stores the marks together with the day they reach, and daysOn
 * pads from that day, so days and through must change together. The JSON functions write marks by
 * the names toString gives and read them back through the same names.
 */
#include "RuleBooks/RuleRecord.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

RuleRecord::RuleRecord(const CheckIn& checkIn)
    : id(checkIn.rule.id), name(checkIn.rule.name), since(checkIn.rule.adoptedAt), through(checkIn.rule.adoptedAt),
      trades(checkIn.trades) {
  // Keeps the newest days: 40 days give the last 28, 3 days give all 3.
  const std::size_t count = std::min(shown, checkIn.days.size());
  // A break outranks the trade count, so a day with one break among five trades is marked broke.
  for (auto it = checkIn.days.end() - static_cast<long>(count); it != checkIn.days.end(); ++it)
    days.push_back(it->broke > 0 ? Mark::broke : it->trades <= 0 ? Mark::none : Mark::kept);
  if (!checkIn.days.empty()) through = checkIn.days.back().start;
  // line() words this as the latest break, which relies on breaks listing the newest first.
  if (!checkIn.breaks.empty()) lastBreak = checkIn.breaks.front().trip.openedAt;
}

std::vector<RuleRecord::Mark> RuleRecord::daysOn(Date date, const Calendar& calendar) const {
  std::vector<Mark> marks = days;
  // The days after the last mark are ones the record cannot know yet.
  if (auto gap = calendar.daysBetween(through, date); gap && *gap >= 1)
    marks.insert(marks.end(), std::min<std::size_t>(static_cast<std::size_t>(*gap), shown), Mark::none);
  // Drops the oldest marks: 28 stored marks and a gap of 3 days lose the first 3 and end in three
  // nones. A gap of 28 or more leaves only nones.
  if (marks.size() > shown) marks.erase(marks.begin(), marks.end() - static_cast<long>(shown));
  return marks;
}

std::string RuleRecord::line(const Calendar& calendar) const {
  if (lastBreak)
    // Translator: Widget: the day of the last trade that did not follow a rule
    return L10n("Last trade that broke it: %@", {Fmt::date(*lastBreak, calendar)});
  // Translator: Widget
  if (trades < 1) return L10n("No trades since %@", {Fmt::date(since, calendar)});
  // Translator: Widget
  return L10n("All trades followed it since %@", {Fmt::date(since, calendar)});
}

std::vector<RuleRecord> RuleRecord::make(const std::optional<std::vector<RuleRecord>>& records, std::size_t limit) {
  if (!records) return {};
  std::vector<RuleRecord> out = *records;
  // The id settles equal adoption dates, so the cut below picks the same records whatever order
  // they arrive in.
  std::stable_sort(out.begin(), out.end(), [](const RuleRecord& a, const RuleRecord& b) {
    return a.since != b.since ? a.since < b.since : a.id < b.id;
  });
  // Without the check, resize would pad a short list with default records.
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::string_view toString(RuleRecord::Mark mark) {
  switch (mark) {
    case RuleRecord::Mark::kept: return "kept";
    case RuleRecord::Mark::broke: return "broke";
    case RuleRecord::Mark::none: return "none";
  }
  return "none";
}

std::optional<RuleRecord::Mark> ruleRecordMarkFromString(std::string_view text) {
  for (auto mark : {RuleRecord::Mark::kept, RuleRecord::Mark::broke, RuleRecord::Mark::none})
    if (toString(mark) == text) return mark;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const RuleRecord& record) {
  auto marks = nlohmann::json::array();
  for (auto mark : record.days) marks.push_back(std::string(toString(mark)));
  j = nlohmann::json{{"id", record.id},
                     {"name", record.name},
                     {"since", json_coding::encodeDate(record.since)},
                     {"days", marks},
                     {"through", json_coding::encodeDate(record.through)},
                     {"trades", record.trades}};
  if (record.lastBreak) j["lastBreak"] = json_coding::encodeDate(*record.lastBreak);
}

void from_json(const nlohmann::json& j, RuleRecord& record) {
  // Decoded into a local first, so a throw leaves the caller's record unchanged.
  RuleRecord out;
  out.id = json_coding::text(j, "id");
  out.name = json_coding::text(j, "name");
  out.since = json_coding::date(j, "since");
  for (const auto& text : json_coding::texts(j, "days")) {
    auto mark = ruleRecordMarkFromString(text);
    if (!mark) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Mark from invalid String value " + text);
    out.days.push_back(*mark);
  }
  out.through = json_coding::date(j, "through");
  out.trades = json_coding::integer(j, "trades");
  out.lastBreak = json_coding::optionalDate(j, "lastBreak");
  record = std::move(out);
}

}  // namespace qx
