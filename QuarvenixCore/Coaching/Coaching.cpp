/*
 * Turns a coaching answer and the advisor's id into JSON and back, and supplies the error text and
 * hashes that go with them. The nlohmann library finds the to_json and from_json overloads by
 * type, so converting a whole Coaching runs the Point, Leak and Rule overloads for its list
 * elements. Reading checks the shape at each level and throws on the first mismatch.
 */
#include "Coaching/Coaching.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

namespace {

// Only an unreadable reason gets the translated sentence around it: "no JSON object in response"
// becomes "Can't read the response: no JSON object in response". The other two cases must arrive
// as complete messages, because they are shown unchanged.
std::string coachErrorDescription(CoachError::Case kind, const std::string& text) {
  if (kind != CoachError::Case::unreadable) return text;
  // Translator: An error. The placeholder says why.
  return L10n("Can't read the response: %@", {text});
}

// Reads a required list, converting each element through the from_json of T. An empty list is
// accepted, while one element that is not an object fails the whole list.
template <class T>
std::vector<T> coachingList(const nlohmann::json& object, std::string_view key) {
  const auto& list = json_coding::member(object, key);
  if (!list.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "\"" + std::string(key) + "\" is not a list");
  std::vector<T> items;
  items.reserve(list.size());
  for (const auto& item : list) {
    json_coding::requireObject(item, key);
    items.push_back(item.get<T>());
  }
  return items;
}

}  // namespace

// The base class is initialised first, so the description is built while `text` still holds its
// value; only then is it moved into the member.
CoachError::CoachError(Case kind, std::string text)
    : std::runtime_error(coachErrorDescription(kind, text)), case_(kind), text_(std::move(text)) {}

void to_json(nlohmann::json& j, const Coaching::Point& point) {
  j = nlohmann::json{{"title", point.title}, {"evidence", point.evidence}};
}

void from_json(const nlohmann::json& j, Coaching::Point& point) {
  json_coding::requireObject(j);
  point = Coaching::Point{json_coding::text(j, "title"), json_coding::text(j, "evidence")};
}

void to_json(nlohmann::json& j, const Coaching::Leak& leak) {
  nlohmann::json built{{"title", leak.title}, {"evidence", leak.evidence}};
  // With no cost the key is left out rather than written as null; both read back as no cost.
  json_coding::putOptional(built, "cost_usd", leak.costUSD);
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Coaching::Leak& leak) {
  json_coding::requireObject(j);
  // The members are filled by position, and title and evidence are both strings, so reordering the
  // fields of Leak would swap them here without a compile error.
  leak = Coaching::Leak{json_coding::text(j, "title"), json_coding::text(j, "evidence"),
                        json_coding::optionalNumber(j, "cost_usd")};
}

void to_json(nlohmann::json& j, const Coaching::Rule& rule) {
  j = nlohmann::json{{"rule", rule.rule}, {"why", rule.why}};
}

void from_json(const nlohmann::json& j, Coaching::Rule& rule) {
  json_coding::requireObject(j);
  rule = Coaching::Rule{json_coding::text(j, "rule"), json_coding::text(j, "why")};
}

void to_json(nlohmann::json& j, const Coaching& coaching) {
  nlohmann::json built{{"headline", coaching.headline}, {"summary", coaching.summary},
                       {"strengths", coaching.strengths}, {"leaks", coaching.leaks},
                       {"rules", coaching.rules}, {"experiment", coaching.experiment}};
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Coaching& coaching) {
  json_coding::requireObject(j);
  // Everything is read into a local value first, so a missing key or a bad list element throws
  // before the caller's object has changed.
  Coaching read;
  read.headline = json_coding::text(j, "headline");
  read.summary = json_coding::text(j, "summary");
  read.strengths = coachingList<Coaching::Point>(j, "strengths");
  read.leaks = coachingList<Coaching::Leak>(j, "leaks");
  read.rules = coachingList<Coaching::Rule>(j, "rules");
  read.experiment = json_coding::text(j, "experiment");
  coaching = std::move(read);
}

// These texts are what JSON carries, so renaming one makes earlier JSON fail to read. They are
// literals, so the returned view stays valid.
std::string_view toString(Advisor advisor) {
  switch (advisor) {
    case Advisor::rules: return "rules";
    case Advisor::claudeCode: return "claudeCode";
    case Advisor::local: return "local";
  }
  // Reached only by a value outside the enumerators.
  return "rules";
}

// Searches kAllAdvisors, so a new advisor missing from that array could be written but not read
// back.
std::optional<Advisor> advisorFromString(std::string_view text) {
  for (Advisor advisor : kAllAdvisors)
    if (toString(advisor) == text) return advisor;
  return std::nullopt;
}

std::string displayName(Advisor advisor) {
  switch (advisor) {
    case Advisor::rules:
      // Translator: Who writes the feedback: rules in Vornacle, no model.
      return L10n("Built-in rules");
    case Advisor::claudeCode:
      return "Claude Code";  // a product's name, the same in every language
    case Advisor::local:
      // Translator: Who writes the feedback: a model on this computer.
      return L10n("Local model");
  }
  return {};
}

void to_json(nlohmann::json& j, Advisor advisor) { j = std::string(toString(advisor)); }

void from_json(const nlohmann::json& j, Advisor& advisor) {
  const auto text = json_coding::toText(j, "advisor");
  const auto found = advisorFromString(text);
  if (!found) throw DecodingError::dataCorrupted("\"" + text + "\" names no advisor");
  advisor = *found;
}

}  // namespace qx

// Covers the same fields as operator==, as a hash must: equal points have to give equal hashes.
std::size_t std::hash<qx::Coaching::Point>::operator()(const qx::Coaching::Point& point) const noexcept {
  const std::hash<std::string> text;
  return qx::hashCombine(text(point.title), text(point.evidence));
}

std::size_t std::hash<qx::Coaching::Leak>::operator()(const qx::Coaching::Leak& leak) const noexcept {
  const std::hash<std::string> text;
  std::size_t seed = qx::hashCombine(text(leak.title), text(leak.evidence));
  // −0 and 0 are equal costs, so they hash alike.
  const std::optional<double> cost = leak.costUSD && *leak.costUSD == 0 ? std::optional<double>(0.0) : leak.costUSD;
  return qx::hashCombine(seed, std::hash<std::optional<double>>{}(cost));
}

std::size_t std::hash<qx::Coaching::Rule>::operator()(const qx::Coaching::Rule& rule) const noexcept {
  const std::hash<std::string> text;
  return qx::hashCombine(text(rule.rule), text(rule.why));
}
