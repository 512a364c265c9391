/*
 * Writes and reads review marks and the rule marks nested in them. Absent fields are left out on
 * writing and come back as empty optionals.
 */
#include "Records/ReviewMark.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const RuleMark& mark) {
  // Makes a mark with no fields an empty object instead of null.
  j = nlohmann::json::object();
  if (mark.grade) j["grade"] = *mark.grade;
  if (mark.setting) j["setting"] = *mark.setting;
  if (mark.key) j["key"] = *mark.key;
  if (mark.keeps) j["keeps"] = *mark.keeps;
}

void from_json(const nlohmann::json& j, RuleMark& mark) {
  // Filling a fresh value clears fields the JSON lacks, and a read that throws leaves the caller's
  // mark unchanged.
  RuleMark out;
  if (const auto* grade = json_coding::optionalMember(j, "grade")) out.grade = grade->get<Trust::Grade>();
  out.setting = json_coding::optionalText(j, "setting");
  out.key = json_coding::optionalText(j, "key");
  out.keeps = json_coding::optionalNumber(j, "keeps");
  mark = std::move(out);
}

void to_json(nlohmann::json& j, const ReviewMark& mark) {
  j = nlohmann::json{{"date", json_coding::encodeDate(mark.date)}, {"scored", mark.scored}, {"realizedPnL", mark.realizedPnL}};
  if (mark.lastClosed) j["lastClosed"] = json_coding::encodeDate(*mark.lastClosed);
  // An empty map is still written, as {}, so "no rules proposed" stays distinct from "rules not
  // recorded" after a round trip.
  if (mark.rules) j["rules"] = *mark.rules;
  if (mark.keeps) j["keeps"] = *mark.keeps;
}

void from_json(const nlohmann::json& j, ReviewMark& mark) {
  ReviewMark out;
  out.date = json_coding::date(j, "date");
  out.lastClosed = json_coding::optionalDate(j, "lastClosed");
  out.scored = json_coding::integer(j, "scored");
  out.realizedPnL = json_coding::number(j, "realizedPnL");
  if (const auto* rules = json_coding::optionalMember(j, "rules")) {
    // Checked first because the loop takes each key as a rule id.
    json_coding::requireObject(*rules, "rules");
    std::map<std::string, RuleMark> marks;
    for (const auto& [id, value] : rules->items()) marks.emplace(id, value.get<RuleMark>());
    out.rules = std::move(marks);
  }
  if (const auto* keeps = json_coding::optionalMember(j, "keeps")) out.keeps = keeps->get<KeepsMark>();
  mark = std::move(out);
}

}  // namespace qx
