/*
 * Checks how a coaching answer moves between JSON and its C++ form, how advisor names and errors
 * turn into text, and what the answer schema demands. One sample answer, kAnswer, feeds the
 * decoding, broken-input and schema tests, which parse it afresh before changing it. The schema
 * tests judge documents with a small recursive checker written here, so they need no schema
 * library. Together they pin a difference that is easy to lose: reading accepts a leak with no
 * cost member, while the schema insists that the member is there, even if null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Coaching/Coach.h"
#include "Coaching/Coaching.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"

namespace qx {
namespace {
namespace coaching_tests {

using Json = nlohmann::json;

// One leak has a cost and the other a null one, and "extra" is a member the answer type doesn't
// know, so this one text covers the optional field and the skipping of unknown members.
const char* const kAnswer = R"({
  "headline": "H", "summary": "S", "experiment": "E",
  "strengths": [{"title": "Patient exits", "evidence": "12 of 14 winners held past 2 hours."}],
  "leaks": [{"title": "Chasing", "evidence": "Bought after +40%.", "cost_usd": 812.5},
            {"title": "Fees", "evidence": "Fees ate 9%.", "cost_usd": null}],
  "rules": [{"rule": "Skip tokens up 30% in 24 hours.", "why": "They lost 4 of 5 times."}],
  "extra": "ignored"
})";

/// Whether `value` conforms to `schema`, for the few keywords the answer schema uses.
bool conforms(const Json& value, const Json& schema) {
  // This has to come before the lookup of "type": an anyOf node such as the one for cost_usd has
  // no "type", and at() would throw. A null cost fails the number choice and then passes the null
  // one.
  if (auto anyOf = schema.find("anyOf"); anyOf != schema.end()) {
    for (const auto& choice : *anyOf)
      if (conforms(value, choice)) return true;
    return false;
  }
  const auto type = schema.at("type").get<std::string>();
  if (type == "string") return value.is_string();
  if (type == "number") return value.is_number();
  if (type == "null") return value.is_null();
  if (type == "array") {
    // An empty array conforms, because the loop then has no item to hold against "items".
    if (!value.is_array()) return false;
    for (const auto& item : value)
      if (!conforms(item, schema.at("items"))) return false;
    return true;
  }
  // A type name not handled above, such as "integer", also ends here, so a schema that starts to
  // use one is refused instead of passing unchecked.
  if (type != "object" || !value.is_object()) return false;
  for (const auto& name : schema.at("required"))
    if (!value.contains(name.get<std::string>())) return false;
  for (const auto& [name, member] : value.items()) {
    // A member the schema doesn't list is settled by additionalProperties: false rejects the whole
    // object, true skips the member without looking at its value.
    if (!schema.at("properties").contains(name)) {
      if (!schema.at("additionalProperties").get<bool>()) return false;
      continue;
    }
    if (!conforms(member, schema.at("properties").at(name))) return false;
  }
  return true;
}

TEST(CoachingTests, TheAnswerReadsAndWritesItsJSONForm) {
  const auto read = Json::parse(kAnswer).get<Coaching>();
  ASSERT_EQ(read.leaks.size(), 2U);
  EXPECT_EQ(read.leaks[0].costUSD, 812.5);
  EXPECT_EQ(read.leaks[1].costUSD, std::nullopt);
  // The extra parentheses are needed because the preprocessor doesn't group by braces; the commas
  // in the initializer would otherwise split the macro's arguments.
  EXPECT_EQ(read.strengths[0], (Coaching::Point{"Patient exits", "12 of 14 winners held past 2 hours."}));
  EXPECT_EQ(read.rules[0].why, "They lost 4 of 5 times.");

  // A leak without a cost is written without "cost_usd"; null and missing read alike.
  const Json written = read;
  EXPECT_EQ(written.at("leaks")[1], (Json{{"title", "Fees"}, {"evidence", "Fees ate 9%."}}));
  EXPECT_EQ(written.at("leaks")[0].at("cost_usd"), 812.5);
  EXPECT_FALSE(written.contains("extra"));
  // The round trip holds although the texts differ: the null cost is left out on writing, and a
  // missing cost reads as nullopt again.
  EXPECT_EQ(written.get<Coaching>(), read);
  EXPECT_EQ(Json::parse(R"({"title":"T","evidence":"E"})").get<Coaching::Leak>(),
            Json::parse(R"({"title":"T","evidence":"E","cost_usd":null})").get<Coaching::Leak>());

  // Empty lists are an answer; equality is field by field, lists in order.
  const auto empty = Json::parse(R"({"headline":"","summary":"","strengths":[],"leaks":[],"rules":[],"experiment":""})")
                         .get<Coaching>();
  EXPECT_TRUE(empty.strengths.empty() && empty.leaks.empty() && empty.rules.empty());
  auto reordered = read;
  std::swap(reordered.leaks[0], reordered.leaks[1]);
  EXPECT_NE(reordered, read);
  auto otherExperiment = read;
  otherExperiment.experiment = "E2";
  EXPECT_NE(otherExperiment, read);

  // Equal points, leaks and rules hash alike.
  EXPECT_EQ(std::hash<Coaching::Leak>{}(read.leaks[0]), std::hash<Coaching::Leak>{}(Coaching::Leak(read.leaks[0])));
  // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken over the raw bits would
  // give equal leaks different hashes and break unordered containers.
  EXPECT_EQ(std::hash<Coaching::Leak>{}({"t", "e", 0.0}), std::hash<Coaching::Leak>{}({"t", "e", -0.0}));
}

// EXPECT_THROW passes just for the named type or one derived from it, so an exception of the JSON
// library that slips through the decoder fails this test.
TEST(CoachingTests, EveryKeyButTheCostIsRequiredAndKindsAreChecked) {
  for (const char* key : {"headline", "summary", "strengths", "leaks", "rules", "experiment"}) {
    auto answer = Json::parse(kAnswer);
    answer.erase(key);
    EXPECT_THROW(answer.get<Coaching>(), DecodingError) << key;
  }
  // Pairs of a JSON pointer and the wrong value to put there. The text "812" must not be converted
  // to a number, and a null title must not pass as an empty one; null is allowed for the cost
  // alone.
  const std::vector<std::pair<const char*, Json>> broken = {
      {"/leaks/0/cost_usd", "812"},
      {"/leaks/0/title", nullptr},
      {"/strengths", Json::object()},
      {"/rules/0", "a rule"},
      {"/headline", 3},
  };
  for (const auto& [pointer, value] : broken) {
    auto answer = Json::parse(kAnswer);
    // Each pointer names a place that kAnswer already has, so this replaces a value. A mistyped
    // member name would be created instead, and the answer would still decode.
    answer[Json::json_pointer(pointer)] = value;
    EXPECT_THROW(answer.get<Coaching>(), DecodingError) << pointer;
  }
  Coaching infinite;
  // JSON has no infinity, and the JSON library would write null for it, which reads back as a leak
  // without a cost. Throwing keeps that loss from going unnoticed.
  infinite.leaks = {{"t", "e", std::numeric_limits<double>::infinity()}};
  Json out;
  EXPECT_THROW(out = infinite, EncodingError);
}

TEST(CoachingTests, AdvisorsAreTheirRawValuesExactly) {
  EXPECT_EQ(kAllAdvisors, (std::array<Advisor, 3>{Advisor::rules, Advisor::claudeCode, Advisor::local}));
  for (Advisor advisor : kAllAdvisors) {
    // The text form has to lead back to the same advisor, and the JSON form is that same text, so
    // changing a name here also changes what stored JSON must contain.
    EXPECT_EQ(advisorFromString(toString(advisor)), advisor);
    EXPECT_EQ(Json(advisor).get<std::string>(), toString(advisor));
    EXPECT_EQ(Json(advisor).get<Advisor>(), advisor);
  }
  EXPECT_EQ(toString(Advisor::claudeCode), "claudeCode");
  // Matching is exact in case and spacing, and an empty text is no advisor. The plain lookup
  // answers nullopt, while decoding the same text from JSON throws.
  for (const char* text : {"Local", "LOCAL", "claudecode", "Rules", "", " local"}) {
    EXPECT_EQ(advisorFromString(text), std::nullopt) << text;
    EXPECT_THROW(Json(text).get<Advisor>(), DecodingError) << text;
  }
  EXPECT_EQ(displayName(Advisor::rules), "Built-in rules");
  EXPECT_EQ(displayName(Advisor::claudeCode), "Claude Code");
  EXPECT_EQ(displayName(Advisor::local), "Local model");
}

TEST(CoachingTests, ErrorsShowTheirMessageOrTheUnreadableReason) {
  // Of the three kinds, unreadable is the one whose what() gets a prefix; text() still gives the
  // bare reason. The other two show their message unchanged.
  EXPECT_STREQ(CoachError::unreadable("no JSON output").what(), "Can't read the response: no JSON output");
  EXPECT_EQ(CoachError::unreadable("no JSON output").text(), "no JSON output");
  EXPECT_STREQ(CoachError::failed("Claude Code: error").what(), "Claude Code: error");
  EXPECT_STREQ(CoachError::unavailable("Not installed.").what(), "Not installed.");
  EXPECT_EQ(CoachError::unavailable("x").kind(), CoachError::Case::unavailable);
  EXPECT_EQ(CoachError::failed("x").kind(), CoachError::Case::failed);
  EXPECT_EQ(CoachError::unreadable("x").kind(), CoachError::Case::unreadable);
}

TEST(AnswerSchemaTests, EveryObjectIsStrictWithItsRequiredNamesSorted) {
  const auto& schema = Coach::answerSchema();
  EXPECT_EQ(&schema, &Coach::answerSchema());  // built once
  EXPECT_EQ(schema.at("required"),
            (Json{"experiment", "headline", "leaks", "rules", "strengths", "summary"}));
  EXPECT_EQ(schema.at("properties").at("leaks").at("items").at("required"), (Json{"cost_usd", "evidence", "title"}));
  EXPECT_EQ(schema.at("properties").at("strengths").at("items").at("required"), (Json{"evidence", "title"}));
  EXPECT_EQ(schema.at("properties").at("rules").at("items").at("required"), (Json{"rule", "why"}));
  EXPECT_EQ(schema.at("properties").at("leaks").at("items").at("properties").at("cost_usd"),
            Json::parse(R"({"anyOf":[{"type":"number"},{"type":"null"}]})"));

  // Every object: four members, "required" the names of "properties"; no other members.
  std::vector<const Json*> objects{&schema};
  for (const char* list : {"strengths", "leaks", "rules"}) objects.push_back(&schema.at("properties").at(list).at("items"));
  for (const Json* object : objects) {
    EXPECT_EQ(object->size(), 4U);
    EXPECT_EQ(object->at("type"), "object");
    EXPECT_EQ(object->at("additionalProperties"), false);
    std::vector<std::string> names;
    // The JSON library keeps object members sorted by key, so the names arrive sorted and the
    // comparison below also checks the order of "required".
    for (const auto& [name, value] : object->at("properties").items()) names.push_back(name);
    EXPECT_EQ(object->at("required"), Json(names));
  }

  // In the key-sorted text the object and array members come in this order.
  const auto sorted = schema.dump();
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(sorted.rfind(R"({"additionalProperties":false,"properties":{"experiment":{"type":"string"})", 0), 0U);
  EXPECT_NE(sorted.find(R"("leaks":{"items":{"additionalProperties":false,"properties":{"cost_usd":)"), std::string::npos);
  EXPECT_NE(sorted.find(R"("required":["cost_usd","evidence","title"],"type":"object"},"type":"array"})"),
            std::string::npos);
  // The pattern for title includes the opening quote of a string value, because "title" is also a
  // property name here and shows up in the text as "title":{ without being a schema title.
  for (const char* left : {"description", "title\":\"", "$schema", "$id"}) EXPECT_EQ(sorted.find(left), std::string::npos);
}

TEST(AnswerSchemaTests, ConformingAnswersAreTheCoachingJSONWithEveryCostPresent) {
  const auto& schema = Coach::answerSchema();
  auto answer = Json::parse(kAnswer);
  // The schema forbids unknown members, so "extra" has to go before the sample can conform,
  // although the decoder would skip it.
  answer.erase("extra");
  EXPECT_TRUE(conforms(answer, schema));  // a null cost conforms
  EXPECT_FALSE(conforms(Json(answer.get<Coaching>()), schema));  // the written form drops a null cost
  auto noCost = answer;
  noCost["leaks"][1].erase("cost_usd");
  EXPECT_FALSE(conforms(noCost, schema));
  EXPECT_EQ(noCost.get<Coaching>(), answer.get<Coaching>());  // though it reads the same
  auto extra = answer;
  extra["mood"] = "fine";
  EXPECT_FALSE(conforms(extra, schema));
}

}  // namespace coaching_tests
}  // namespace
}  // namespace qx
