// The edges of a stop between two readings of the day's overall standing.
#include "Standings/StopEdge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {
namespace stop_edge_tests {

using Overall = StandingSummary::Overall;

constexpr Date kT1 = 1'780'000'000;
// One hour after kT1, so a result carrying the wrong reading's end is noticed.
constexpr Date kT2 = kT1 + 3600;

// The edge depends only on whether each reading is a stop. Moving between wait, act and clear
// gives nothing, and neither does a stop whose end changes.
TEST(StopEdge, OnlyEnteringOrLeavingAStopIsAnEdge) {
  struct Case {
    std::string name;
    // Empty for the first reading, when there is nothing to compare with. A stop found then counts
    // as started, while any other state gives no edge.
    std::optional<Overall> before;
    Overall after;
    std::optional<StopEdge> edge;
  };
  // The end of a stop carries no time, so one value serves whatever state follows. A started edge
  // does carry one, the end of the new stop as found in the later reading.
  const StopEdge ended{StopEdge::Ended{}};
  const std::vector<Case> cases = {
      {"first reading, a stop", std::nullopt, StandingSummary::Stop{kT1}, StopEdge{StopEdge::Started{kT1}}},
      {"first reading, clear", std::nullopt, StandingSummary::Clear{}, std::nullopt},
      {"first reading, wait", std::nullopt, StandingSummary::Wait{kT1}, std::nullopt},
      {"a stop goes on with another end", StandingSummary::Stop{kT1}, StandingSummary::Stop{kT2}, std::nullopt},
      {"stop then wait", StandingSummary::Stop{kT1}, StandingSummary::Wait{kT2}, ended},
      {"stop then act", StandingSummary::Stop{kT1}, StandingSummary::Act{2}, ended},
      {"stop then clear", StandingSummary::Stop{kT1}, StandingSummary::Clear{}, ended},
      {"wait then stop", StandingSummary::Wait{kT1}, StandingSummary::Stop{kT2}, StopEdge{StopEdge::Started{kT2}}},
      {"act then stop", StandingSummary::Act{1}, StandingSummary::Stop{kT1}, StopEdge{StopEdge::Started{kT1}}},
      {"clear then stop", StandingSummary::Clear{}, StandingSummary::Stop{kT2}, StopEdge{StopEdge::Started{kT2}}},
      {"wait then clear", StandingSummary::Wait{kT1}, StandingSummary::Clear{}, std::nullopt},
      {"clear then act", StandingSummary::Clear{}, StandingSummary::Act{3}, std::nullopt},
      {"act then wait", StandingSummary::Act{3}, StandingSummary::Wait{kT1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StopEdge::diff(c.before, c.after), c.edge) << c.name;
  }
}

// The site of a browser event is outside text: capped, cut between characters, and no
// control character survives into the log.
TEST(StopEdge, ABrowserSiteIsCappedAndCleanedBeforeItIsLogged) {
  // The replacement character U+FFFD takes three bytes in UTF-8, so a replaced control byte makes
  // the text longer.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string site;
    std::string kept;
  };
  // A valid two-byte control becomes one replacement, while a broken sequence gets one for each of
  // its bytes. The text with the NUL is built with an explicit length, since it would otherwise
  // end there. The limit is 253 bytes and not characters, so a cut can leave 252 when the next
  // letter needs two.
  const std::vector<Case> cases = {
      {"a plain host", "app.example.com", "app.example.com"},
      {"a name in another script", "b\xC3\xB6rse.example", "b\xC3\xB6rse.example"},
      {"a line break and a NUL", std::string("a\nb\0c", 5), "a" + fffd + "b" + fffd + "c"},
      {"DEL and a C1 control", "a\x7F" "b\xC2\x85", "a" + fffd + "b" + fffd},
      {"a right-to-left override", "moc.\xE2\x80\xAE" "example", "moc." + fffd + "example"},
      {"a broken sequence", "a\xE2\x80", "a" + fffd + fffd},
      {"an overlong slash", "a\xC0\xAF", "a" + fffd + fffd},
      {"exactly the limit", std::string(253, 'a'), std::string(253, 'a')},
      {"one byte over", std::string(254, 'a'), std::string(253, 'a')},
      // 252 bytes, then a two-byte letter that would end past the limit: cut before it.
      {"a letter across the limit", std::string(252, 'a') + "\xC3\xB6", std::string(252, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bumpSite(c.site), c.kept) << c.name;
  }
  // Building the event applies the same replacement, so a caller can pass the raw site. A tab
  // counts as a control character too.
  EXPECT_EQ(siteBump(BumpEvent::Kind::held, kT1, "x\ty"), (BumpEvent{BumpEvent::Kind::held, kT1, "x" + fffd + "y", true}));
}

}  // namespace stop_edge_tests
}  // namespace
}  // namespace qx
