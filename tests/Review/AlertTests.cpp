#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Records/Alert.h"

namespace qx {
namespace {

using K = Alert::Kind;
using L = Alert::Level;

TEST(AlertKind, RawTextGroupAndStartingLevelOfEveryKind) {
  struct Case {
    K kind;
    const char* raw;
    const char* group;
    L level;
  };
  const std::vector<Case> cases = {
      {K::broke, "broke", "rules", L::active},      {K::during, "during", "day", L::active},
      {K::wait, "wait", "day", L::active},          {K::stop, "stop", "day", L::active},
      {K::act, "act", "rules", L::active},          {K::clear, "clear", "day", L::active},
      {K::dayShape, "dayShape", "day", L::active},  {K::closed, "closed", "trades", L::passive},
      {K::week, "week", "week", L::passive},        {K::reload, "reload", "day", L::active},
      {K::drift, "drift", "rules", L::passive},     {K::autopsy, "autopsy", "rules", L::active},
      {K::unwind, "unwind", "rules", L::active},    {K::read, "read", "read", L::active},
      {K::digest, "digest", "trades", L::active},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(rawValue(c.kind), c.raw);
    EXPECT_EQ(alertKindFromRawValue(c.raw), c.kind);
    const Alert alert("id", c.kind, "t", "b");
    EXPECT_EQ(alert.group(), c.group);
    EXPECT_EQ(alert.level, c.level);
    EXPECT_TRUE(alert.actions);
    EXPECT_FALSE(alert.tripID);
  }
}

TEST(AlertKind, ReadsOnlyTheExactRawTexts) {
  for (const char* text : {"Broke", "Digest", "DAYSHAPE", "dayshape", "day_shape", " broke", "broke ", "", "new"})
    EXPECT_FALSE(alertKindFromRawValue(text)) << '"' << text << '"';
}

TEST(Alert, KeepsWhatItWasMadeWith) {
  const Alert alert("broke|r1|t9", K::broke, "Rule broken", "Body", "t9");
  EXPECT_EQ(alert.id, "broke|r1|t9");
  EXPECT_EQ(alert.kind, K::broke);
  EXPECT_EQ(alert.title, "Rule broken");
  EXPECT_EQ(alert.body, "Body");
  EXPECT_EQ(alert.tripID, "t9");
}

TEST(Alert, EqualityAndHashCoverAllSevenFields) {
  const Alert base("closed|t1", K::closed, "Title", "Body", "t1");
  EXPECT_EQ(base, Alert("closed|t1", K::closed, "Title", "Body", "t1"));
  EXPECT_EQ(std::hash<Alert>{}(base), std::hash<Alert>{}(Alert("closed|t1", K::closed, "Title", "Body", "t1")));

  auto changed = [&](auto change) {
    Alert other = base;
    change(other);
    return other;
  };
  const std::vector<std::pair<const char*, Alert>> others = {
      {"id", changed([](Alert& a) { a.id = "closed|t2"; })},
      {"kind", changed([](Alert& a) { a.kind = K::digest; })},
      {"title", changed([](Alert& a) { a.title = "Other"; })},
      {"body", changed([](Alert& a) { a.body = "Other"; })},
      {"trip id", changed([](Alert& a) { a.tripID = "t2"; })},
      {"no trip id", changed([](Alert& a) { a.tripID.reset(); })},
      {"empty trip id", changed([](Alert& a) { a.tripID = ""; })},
      {"level", changed([](Alert& a) { a.level = L::active; })},
      {"actions", changed([](Alert& a) { a.actions = false; })},
  };
  std::unordered_set<std::size_t> hashes{std::hash<Alert>{}(base)};
  for (const auto& [field, other] : others) {
    EXPECT_NE(other, base) << field;
    EXPECT_TRUE(hashes.insert(std::hash<Alert>{}(other)).second) << field << " does not reach the hash";
  }

  std::unordered_set<Alert> set{base, base, others[4].second};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace qx
