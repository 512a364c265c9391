// What the rules page lists, derived without a window: states, gone check-ins matched by pin
// id, the causes of listing the Off rules, the sections under each filter and the row order.
#include <gtest/gtest.h>

#include "RulesPage/RuleSections.h"
#include "Trades/BookSupport.h"

namespace qx::app {
namespace {
namespace rule_sections_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using Kind = RuleSections::Line::Kind;

// The optional is assigned even when empty, so a rule made without a figure has no `keeps` at all,
// whatever floorRule gave it. Negative figures are allowed, and the test of `top` relies on one.
RuleBook::Rule rule(std::string id, std::optional<double> keeps = std::nullopt) {
  auto r = floorRule(std::move(id), {});
  r.keeps = keeps;
  return r;
}

/// A rule pinned to a network: its pin id ("base.<spec>") differs from its id.
RuleBook::Rule homed(std::string id) {
  auto r = floorRule(std::move(id), {}, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
  r.home = Network::base();
  return r;
}

// Only the adopted rule's id and name are filled in: derive matches the id against the book's pin
// ids, and a gone check-in is listed under it.
CheckIn checkIn(std::string adoptedID) {
  CheckIn c;
  c.rule.id = std::move(adoptedID);
  // Built from c.rule.id, not from the parameter, whose string was moved out on the line before.
  c.rule.name = "Adopted " + c.rule.id;
  return c;
}

/// States by id; rules not named are Off.
RuleSections::StateOf states(std::map<std::string, RuleState> byID) {
  // The lambda takes the map over by move, so the lookup stays valid after this function has
  // returned and can be shared by several derive calls.
  return [byID = std::move(byID)](const RuleBook::Rule& r) {
    const auto found = byID.find(r.id());
    return found == byID.end() ? RuleState::off : found->second;
  };
}

// Reduces the lines to their kinds in display order, so one vector comparison checks which
// sections appear, how many rows each has and how they follow one another.
std::vector<Kind> kinds(const RuleSections& s) {
  std::vector<Kind> out;
  for (const auto& line : s.lines()) out.push_back(line.kind);
  return out;
}

TEST(RuleSectionsTests, EmptyBookListsTheFollowHeaderAndItsEmptyLineOnly) {
  const RuleBook book;
  // The arguments are the book, the state lookup, the check-ins, the picked id, the filter and
  // whether the Off section is open.
  const auto s = RuleSections::derive(book, states({}), {}, std::nullopt, RulesFilter::all(), false);
  EXPECT_EQ(s.countAll(), 0);
  EXPECT_EQ(s.countFollowing(), 0);
  EXPECT_EQ(kinds(s), (std::vector<Kind>{Kind::header, Kind::emptyLine}));
  EXPECT_TRUE(s.rowOrder.empty());
  // With no rule to measure, `top` rests at its floor of 1 rather than 0.
  EXPECT_EQ(s.top, 1);
  EXPECT_FALSE(s.offShown);
}

TEST(RuleSectionsTests, EveryCheckInIsGoneWithAnEmptyBookAndOneSuppressesTheEmptyLine) {
  const RuleBook book;
  const auto s = RuleSections::derive(book, states({}), {checkIn("a"), checkIn("b")}, std::nullopt,
                                      RulesFilter::all(), false);
  ASSERT_EQ(s.gone.size(), 2U);
  EXPECT_EQ(s.countAll(), 2);
  EXPECT_EQ(s.countFollowing(), 2);
  // The gone rows stand where the empty line would be, and the header count of 2 comes from them
  // alone, as the book has no rule to follow.
  EXPECT_EQ(kinds(s), (std::vector<Kind>{Kind::header, Kind::gone, Kind::gone}));
  EXPECT_EQ(s.lines()[0].count, 2);
  EXPECT_EQ(s.rowOrder, (std::vector<std::string>{"a", "b"}));
}

TEST(RuleSectionsTests, CheckInsMatchTheBookByPinIdNeverByRuleId) {
  const auto pinned = homed("stop-insight");
  ASSERT_NE(pinned.pinID(), pinned.id());
  const auto book = bookOf({}, {pinned, rule("plain")});
  // Adopted under the pin id: still proposed. Under the insight's id: that is no adoption of
  // this rule, so it counts as gone rather than re-proposing the adopted rule.
  const auto s = RuleSections::derive(book, states({}),
                                      {checkIn(pinned.pinID()), checkIn(pinned.id()), checkIn("plain")},
                                      std::nullopt, RulesFilter::all(), false);
  // Three check-ins, two matches: the first by the pin id of `pinned`, the last because the pin id
  // of `plain` equals its id. The middle one carries a plain id that differs from its rule's pin
  // id, so it stays over.
  ASSERT_EQ(s.gone.size(), 1U);
  EXPECT_EQ(s.gone[0].rule.id, pinned.id());
}

TEST(RuleSectionsTests, WithoutTheModelsBookEveryRuleIsOffAndFollowCountsOnlyGone) {
  const auto book = bookOf({}, {rule("a"), rule("b")});
  const auto s = RuleSections::derive(
      book, [](const RuleBook::Rule&) { return RuleState::off; }, {checkIn("gone")}, std::nullopt,
      RulesFilter::all(), false);
  EXPECT_EQ(s.off.size(), 2U);
  // The one followed is the gone check-in, since the lookup calls both book rules Off. The total
  // is then 2 + 1 = 3.
  EXPECT_EQ(s.countFollowing(), 1);
  EXPECT_EQ(s.countAll(), 3);
}

TEST(RuleSectionsTests, OffRowsShowForEachOfTheirCauses) {
  const auto book = bookOf({}, {rule("f"), rule("o")});
  // "o" is left out of the map and is therefore Off. Picking it must reveal the Off rows, while
  // picking "f" or an id outside the book must not.
  const auto st = states({{"f", RuleState::following}});
  struct Case {
    const char* why;
    RulesFilter filter;
    bool offOpen;
    std::optional<std::string> picked;
    bool shown;
  };
  for (const auto& c : std::vector<Case>{
           {"nothing", RulesFilter::all(), false, std::nullopt, false},
           {"the Off filter", RulesFilter::of(RuleState::off), false, std::nullopt, true},
           {"opened", RulesFilter::all(), true, std::nullopt, true},
           {"an off rule picked", RulesFilter::all(), false, "o", true},
           {"a followed rule picked", RulesFilter::all(), false, "f", false},
           {"an unknown id picked", RulesFilter::all(), false, "zz", false},
       }) {
    const auto s = RuleSections::derive(book, st, {}, c.picked, c.filter, c.offOpen);
    EXPECT_EQ(s.offShown, c.shown) << c.why;
    // The flag and the row order have to agree: a hidden Off rule may not stay in rowOrder, which
    // would then name a row that is not on the page.
    const bool listed = std::find(s.rowOrder.begin(), s.rowOrder.end(), "o") != s.rowOrder.end();
    EXPECT_EQ(listed, c.shown) << c.why;
  }
}

TEST(RuleSectionsTests, FilterBySectionTable) {
  // Book order f1 t1 o1 f2 o2; one gone check-in.
  const auto book = bookOf({}, {rule("f1"), rule("t1"), rule("o1"), rule("f2"), rule("o2")});
  const auto st = states({{"f1", RuleState::following}, {"f2", RuleState::following}, {"t1", RuleState::trying}});
  struct Case {
    RulesFilter filter;
    bool offOpen;
    std::vector<Kind> lines;
    std::vector<std::string> order;
  };
  // Under All the Off section is headed by a toggle and its rows depend on offOpen. Under the Off
  // filter it has a plain header and lists its rows even with offOpen false. Under Following,
  // offOpen true adds nothing. Within a section the rows keep book order, with gone check-ins
  // after the followed rules.
  const std::vector<Case> cases = {
      {RulesFilter::all(), false,
       {Kind::header, Kind::rule, Kind::rule, Kind::gone, Kind::header, Kind::rule, Kind::offToggle},
       {"f1", "f2", "g", "t1"}},
      {RulesFilter::all(), true,
       {Kind::header, Kind::rule, Kind::rule, Kind::gone, Kind::header, Kind::rule, Kind::offToggle, Kind::rule,
        Kind::rule},
       {"f1", "f2", "g", "t1", "o1", "o2"}},
      {RulesFilter::of(RuleState::following), true, {Kind::header, Kind::rule, Kind::rule, Kind::gone},
       {"f1", "f2", "g"}},
      {RulesFilter::of(RuleState::trying), false, {Kind::header, Kind::rule}, {"t1"}},
      {RulesFilter::of(RuleState::off), false, {Kind::header, Kind::rule, Kind::rule}, {"o1", "o2"}},
  };
  for (const auto& c : cases) {
    const auto s = RuleSections::derive(book, st, {checkIn("g")}, std::nullopt, c.filter, c.offOpen);
    EXPECT_EQ(kinds(s), c.lines) << c.filter.value() << " open " << c.offOpen;
    EXPECT_EQ(s.rowOrder, c.order) << c.filter.value() << " open " << c.offOpen;
  }
  // The headers count their rows; the Follow one counts the gone check-in too.
  const auto all = RuleSections::derive(book, st, {checkIn("g")}, std::nullopt, RulesFilter::all(), false).lines();
  EXPECT_EQ(all[0].count, 3);
  EXPECT_EQ(all[4].count, 1);
  EXPECT_EQ(all[6].count, 2);
}

TEST(RuleSectionsTests, EmptyTestAndOffSectionsVanishButFollowStays) {
  const auto book = bookOf({}, {rule("f")});
  const auto st = states({{"f", RuleState::following}});
  EXPECT_TRUE(
      RuleSections::derive(book, st, {}, std::nullopt, RulesFilter::of(RuleState::trying), false).lines().empty());
  EXPECT_TRUE(
      RuleSections::derive(book, st, {}, std::nullopt, RulesFilter::of(RuleState::off), false).lines().empty());
  // Under All with nothing tried or Off, neither a Test header nor an Off toggle is left behind.
  EXPECT_EQ(kinds(RuleSections::derive(book, st, {}, std::nullopt, RulesFilter::all(), false)),
            (std::vector<Kind>{Kind::header, Kind::rule}));
}

TEST(RuleSectionsTests, TopIsTheLargestSizeKeptAndNeverBelowOne) {
  // Sizes compare without their sign, so -250 beats 120 and gives 250. The rule with no figure
  // takes no part.
  EXPECT_EQ(RuleSections::derive(bookOf({}, {rule("a", -250), rule("b", 120), rule("c")}), states({}), {},
                                 std::nullopt, RulesFilter::all(), false)
                .top,
            250);
  // The largest size here is 0.2, which is raised to 1.
  EXPECT_EQ(RuleSections::derive(bookOf({}, {rule("a", 0.2), rule("b")}), states({}), {}, std::nullopt,
                                 RulesFilter::all(), false)
                .top,
            1);
}

TEST(RuleSectionsTests, ARepeatedIdIsListedOnceWithTheFirstState) {
  const auto book = bookOf({}, {rule("a"), rule("a")});
  // The lookup answers trying the first time and Off from then on, so the state stored for "a"
  // shows which answer was kept.
  int asked = 0;
  const auto s = RuleSections::derive(
      book,
      [&asked](const RuleBook::Rule&) { return asked++ == 0 ? RuleState::trying : RuleState::off; }, {},
      std::nullopt, RulesFilter::all(), false);
  EXPECT_EQ(s.states.at("a"), RuleState::trying);
  EXPECT_EQ(s.rowOrder, (std::vector<std::string>{"a"}));
}

TEST(RuleSectionsTests, PickedRuleIsOnlyARuleOfTheBook) {
  const auto book = bookOf({}, {rule("a")});
  // The result is only compared with null, because the RuleSections it comes from is a temporary
  // that ends with the statement.
  EXPECT_NE(RuleSections::derive(book, states({}), {checkIn("g")}, "a", RulesFilter::all(), false).pickedRule(),
            nullptr);
  // "g" is listed as a gone row, yet it has no rule in the book to return.
  EXPECT_EQ(RuleSections::derive(book, states({}), {checkIn("g")}, "g", RulesFilter::all(), false).pickedRule(),
            nullptr);
}

TEST(RuleSectionsTests, BannerShowsUnderAllAndTestOnlyAndFiltersRoundTrip) {
  EXPECT_TRUE(nextBannerShown(true, RulesFilter::all()));
  EXPECT_TRUE(nextBannerShown(true, RulesFilter::of(RuleState::trying)));
  EXPECT_FALSE(nextBannerShown(true, RulesFilter::of(RuleState::following)));
  EXPECT_FALSE(nextBannerShown(true, RulesFilter::of(RuleState::off)));
  // A banner already hidden stays hidden on a return to All: the filter can take it away but does
  // not bring it back.
  EXPECT_FALSE(nextBannerShown(false, RulesFilter::all()));
  // Each filter must survive being turned into its value and read back, compared as a whole filter
  // and not as text.
  for (const auto& f : {RulesFilter::all(), RulesFilter::of(RuleState::off), RulesFilter::of(RuleState::trying),
                        RulesFilter::of(RuleState::following)})
    EXPECT_EQ(RulesFilter::fromValue(f.value()), f) << f.value();
}

}  // namespace rule_sections_tests
}  // namespace
}  // namespace qx::app
