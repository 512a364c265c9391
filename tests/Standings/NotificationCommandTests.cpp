// The command a response to a notification stands for, and the category each alert is
// posted under.

#include "Records/NotificationCommand.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace qx {
namespace {
namespace notification_command_tests {

using Json = nlohmann::json;
using Command = NotificationCommand;

// The trip identifier is the one the parse cases put in their information, so an equal result also
// shows that the trip was carried over unchanged. The tags count in the order given.
Command tag(std::vector<std::string> tags) { return Command{Command::Tag{"base:0xabc:1700000000", std::move(tags)}}; }
Command note(std::string text) { return Command{Command::Note{"base:0xabc:1700000000", std::move(text)}}; }
const Command kNone{Command::None{}};

// One call of the parser and its result; action, userInfo and text are handed over in that order.
// An absent text means that no typed reply came, which differs from a reply holding only spaces.
struct ParseCase {
  const char* name;
  std::string action;
  Json userInfo;
  std::optional<std::string> text;
  Command expected;
};

// What is needed besides the identifier depends on it: stopping, reviewing and opening need no
// information, typed tags and notes need a trip and text, and an offered tag needs a trip and a
// list. Its index is zero-based and digits alone: with fomo and late offered, tag.1 gives late,
// while tag.2, tag.+1 and tag.1x give nothing.
TEST(NotificationCommand, ParseDecidesByExactIdentifierAndUsableInformation) {
  const Json info = {{"trip", "base:0xabc:1700000000"}, {"tags", Json::array({"fomo", "late"})}};
  const Json tripOnly = {{"trip", "base:0xabc:1700000000"}};
  const Json empty = Json::object();
  // Typed tags are split at commas, trimmed, and dropped when empty: the first such row splits
  // into fomo, an empty piece, late and another empty piece, leaving two tags. In an offered list
  // a single entry that is no text spoils the whole list, so tag.0 fails there even though entry 0
  // is fomo.
  const std::vector<ParseCase> cases{
      // Identifiers are exact and case-sensitive.
      {"Stop", "Stop", info, std::nullopt, kNone},
      {"leading space", " stop", info, std::nullopt, kNone},
      {"Review", "Review", info, std::nullopt, kNone},
      {"NOTE", "NOTE", info, "a note", kNone},
      {"unknown", "snooze", info, "x", kNone},
      {"stop without information", "stop", empty, std::nullopt, Command{Command::StopForToday{}}},
      {"stop with information that is no object", "stop", Json::array({1}), std::nullopt, Command{Command::StopForToday{}}},
      {"review", "review", empty, std::nullopt, Command{Command::StartReview{}}},
      {"default", std::string(Command::defaultAction), empty, std::nullopt, Command{Command::Open{}}},
      {"dismiss", std::string(Command::dismissAction), info, std::nullopt, kNone},
      // Typed tags.
      {"typed tags trimmed", "tags", tripOnly, " fomo ,,\n late\t,", tag({"fomo", "late"})},
      {"typed duplicates stay", "tags", tripOnly, "fomo,fomo", tag({"fomo", "fomo"})},
      {"commas and spaces only", "tags", tripOnly, " , ,, ", kNone},
      {"no typed text", "tags", tripOnly, std::nullopt, kNone},
      {"typed tags without trip", "tags", Json{{"tags", Json::array({"fomo"})}}, "fomo", kNone},
      {"trip that is no text", "tags", Json{{"trip", 17}}, "fomo", kNone},
      {"information that is no object", "tags", Json::array({"trip", "base:0xabc:1700000000"}), "fomo", kNone},
      {"information that is null", "tags", Json(), "fomo", kNone},
      // One offered tag by its index.
      {"tag.0", "tag.0", info, std::nullopt, tag({"fomo"})},
      {"tag.1", "tag.1", info, std::nullopt, tag({"late"})},
      {"tag.2 past the end", "tag.2", info, std::nullopt, kNone},
      {"tag.-1", "tag.-1", info, std::nullopt, kNone},
      {"tag.+1", "tag.+1", info, std::nullopt, kNone},
      {"tag.x", "tag.x", info, std::nullopt, kNone},
      {"tag.1x", "tag.1x", info, std::nullopt, kNone},
      {"tag. 1", "tag. 1", info, std::nullopt, kNone},
      {"tag. empty index", "tag.", info, std::nullopt, kNone},
      {"tag. index beyond any integer", "tag.99999999999999999999999", info, std::nullopt, kNone},
      {"tag. without trip", "tag.0", Json{{"tags", Json::array({"fomo"})}}, std::nullopt, kNone},
      {"tag. without tags", "tag.0", tripOnly, std::nullopt, kNone},
      {"tag. tags that are no list", "tag.0", Json{{"trip", "base:0xabc:1700000000"}, {"tags", "fomo"}}, std::nullopt, kNone},
      {"tag. tags with a number", "tag.0", Json{{"trip", "base:0xabc:1700000000"}, {"tags", Json::array({"fomo", 2})}}, std::nullopt,
       kNone},
      // A note.
      {"note trimmed", "note", tripOnly, "  Holding for the unlock \n", note("Holding for the unlock")},
      {"note of white space only", "note", tripOnly, " \n\t ", kNone},
      {"note without text", "note", tripOnly, std::nullopt, kNone},
      {"note without trip", "note", empty, "a note", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_TRUE shows neither command when they differ, so the case name in the trace is what
    // tells the failing row.
    EXPECT_TRUE(Command::parse(c.action, c.userInfo, c.text) == c.expected);
  }
}

TEST(NotificationCommand, CategoryFollowsTheKindWhenTheAlertOffersActions) {
  using Kind = Alert::Kind;
  const std::vector<std::pair<Kind, std::optional<std::string>>> table{
      {Kind::during, "day"},   {Kind::dayShape, "day"},  {Kind::act, "position"},   {Kind::closed, "trade"},
      {Kind::week, "week"},    {Kind::broke, std::nullopt}, {Kind::wait, std::nullopt}, {Kind::stop, std::nullopt},
      {Kind::clear, std::nullopt}, {Kind::reload, std::nullopt}, {Kind::drift, std::nullopt},
      {Kind::autopsy, std::nullopt}, {Kind::unwind, std::nullopt}, {Kind::read, std::nullopt},
      {Kind::digest, std::nullopt},
  };
  for (const auto& [kind, category] : table) {
    // The alert is left as constructed for the first check, which relies on a new alert offering
    // actions.
    Alert alert("id", kind, "title", "body", "trip");
    EXPECT_EQ(Command::category(alert), category) << rawValue(kind);
    // Switching the actions off must win over the kind: during goes from day to no category, and
    // kinds that had none keep none.
    alert.actions = false;
    EXPECT_EQ(Command::category(alert), std::nullopt) << rawValue(kind) << " without actions";
  }
}

}  // namespace notification_command_tests
}  // namespace
}  // namespace qx
