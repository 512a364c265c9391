/*
 * Turns lists of adopted rules into JSON text and back, and checks that nothing is lost on the
 * way. Records built by `rule` go through `encodeList` and `decodeList`. An element that can't be
 * read as a rule doesn't fail the list: its raw text lands in `unknown`, to be handed back to
 * `encodeList` on the next save. Text that isn't a JSON array, or a rule that can't be written,
 * throws instead.
 */
#include "Records/AdoptedRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

// The adoption time is 2024-05-01 12:00:00.75 UTC; the three quarters of a second are there to
// show that `make` drops them.
AdoptedRule rule(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(std::move(id), std::move(spec), network, "Price stop", Advice{"Sell at -15%.", "Losers ran.", "Fewer deep losses."},
                           1714564800.75);
}

RuleSpec priceStop(double stop) { return RuleSpec::PriceStop{stop}; }

TEST(AdoptedRule, ListRoundTripsWithSortedKeysAndIsoDates) {
  auto first = rule("a", priceStop(0.15), Network::solana());
  // The seed is the largest unsigned 64-bit value, which a reader going through a double or a
  // signed integer would change.
  first.experiment = Experiment{1714000000.0, {true, false, true}, 18446744073709551615ull};
  // One buy-again rule sits inside another, beside a rule program, so writing and reading both
  // have to recurse.
  auto second = rule("b", RuleSpec::BuyAgain{{RuleSpec::BuyAgain{{RuleSpec::TimeStop{3600.0}}}, RuleProgram::read("when buy: no")}});
  std::string text = AdoptedRule::encodeList({first, second}, {});
  EXPECT_EQ(text.substr(0, 47), R"([{"adoptedAt":"2024-05-01T12:00:00Z","advice":{)");
  EXPECT_NE(text.find(R"("network":"solana")"), std::string::npos);
  EXPECT_NE(text.find(R"("start":"2024-04-24T23:06:40Z")"), std::string::npos);
  EXPECT_EQ(text.find("experiment", text.find(R"("id":"b")")), std::string::npos) << "absent experiment leaves its key out";
  auto list = AdoptedRule::decodeList(text);
  ASSERT_EQ(list.rules.size(), 2u);
  EXPECT_TRUE(list.unknown.empty());
  // The maker cut the fraction of a second, so the whole-second list form gives it back equal.
  EXPECT_EQ(list.rules[0], first);
  EXPECT_EQ(list.rules[1], second);
  EXPECT_EQ(AdoptedRule::encodeList({}, {}), "[]");
}

TEST(AdoptedRule, UnknownElementsAreSetAsideByteForByteAndWrittenLast) {
  // The name holds brackets, braces and escaped quotes, so finding where an element ends means
  // tracking strings and escapes, not just counting brackets.
  const std::string unknownKind = R"({"id":"x","spec":{"moonShot":{"level":3}},"name":"a, [b] {c} \"d\"","advice":{"rule":"","why":"","measure":""},"adoptedAt":"2024-05-01T12:00:00Z"})";
  // Here the kind of rule is known and the network is not; that alone sets the entry aside.
  const std::string unknownNetwork = R"({"id":"y","spec":{"priceStop":{"stop":0.1}},"network":"fantom","name":"n","advice":{"rule":"","why":"","measure":""},"adoptedAt":0})";
  const std::string good = R"({"id":"g","spec":{"priceStop":{"stop":0.1}},"name":"n","advice":{"rule":"r","why":"w","measure":"m"},"adoptedAt":0,"network":null,"experiment":null})";
  // The spaces, newline and tab between elements belong to none of them and must not turn up in
  // the kept texts.
  auto list = AdoptedRule::decodeList("[ " + unknownKind + " ,\n" + good + ",\t" + unknownNetwork + " ]");
  ASSERT_EQ(list.rules.size(), 1u);
  EXPECT_EQ(list.rules[0].id, "g");
  EXPECT_EQ(list.rules[0].network, std::nullopt);
  EXPECT_EQ(list.rules[0].adoptedAt, kReferenceDateOffset) << "a number counts seconds since 2001";
  EXPECT_EQ(list.unknown, (std::vector<std::string>{unknownKind, unknownNetwork}));
  std::string written = AdoptedRule::encodeList(list.rules, list.unknown);
  // The 2 stands for the comma between the two kept texts and the closing bracket.
  EXPECT_EQ(written.substr(written.size() - unknownKind.size() - unknownNetwork.size() - 2), unknownKind + "," + unknownNetwork + "]");
  // An id can be read even from an element whose rule is unknown; an id that isn't a string, or an
  // element that isn't an object, gives none.
  EXPECT_EQ(AdoptedRule::readID(unknownKind), "x");
  EXPECT_EQ(AdoptedRule::readID(R"({"id":7})"), std::nullopt);
  EXPECT_EQ(AdoptedRule::readID("[1]"), std::nullopt);
}

TEST(AdoptedRule, EmptyAndNonArrayTexts) {
  EXPECT_TRUE(AdoptedRule::decodeList("[]").rules.empty());
  auto blank = AdoptedRule::decodeList("[ \n\t ]");
  EXPECT_TRUE(blank.rules.empty());
  EXPECT_TRUE(blank.unknown.empty());
  for (const char* text : {R"({"id":"a"})", "3", R"("text")"}) {
    try {
      AdoptedRule::decodeList(text);
      ADD_FAILURE() << text;
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), "The list is not a JSON array.") << text;
    }
  }
  EXPECT_THROW(AdoptedRule::decodeList("[{"), DecodingError);
}

TEST(AdoptedRule, DatesReadInBothFormsAndOtherTextSetsTheEntryAside) {
  auto element = [](const std::string& date) {
    // The date is pasted in as raw JSON, so callers pass their own quotes for text and none for a
    // number.
    return R"({"id":"d","spec":{"timeStop":{"limit":60}},"name":"n","advice":{"rule":"","why":"","measure":""},"adoptedAt":)" + date + "}";
  };
  auto list = AdoptedRule::decodeList("[" + element("\"2024-05-01T12:00:00.5Z\"") + "," + element("736257600.25") + "," +
                                      element("\"May 1, 2024\"") + "]");
  ASSERT_EQ(list.rules.size(), 2u);
  // Read dates are cut to the second as the list form writes them, so a record from the
  // phone (seconds with a fraction) is the same record after one save.
  EXPECT_EQ(list.rules[0].adoptedAt, 1714564800.0);
  // 736257600 seconds after the start of 2001 is the same moment as the first entry's, 2024-05-01
  // 12:00 UTC.
  EXPECT_EQ(list.rules[1].adoptedAt, 736257600 + kReferenceDateOffset);
  EXPECT_EQ(AdoptedRule::decodeList(AdoptedRule::encodeList(list.rules, {})).rules, list.rules);
  ASSERT_EQ(list.unknown.size(), 1u);
  // Parsing one element directly goes around `decodeList`, so the date form has to be set here for
  // the error to speak of ISO 8601.
  DateFormScope iso(DateForm::iso8601);
  try {
    nlohmann::json::parse(list.unknown[0]).get<AdoptedRule>();
    ADD_FAILURE();
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "May 1, 2024 is not an ISO 8601 date.");
  }
}

TEST(AdoptedRule, RuleThatCannotBeWrittenFailsTheList) {
  // JSON has no NaN or infinity, and nlohmann would write null in their place, so encoding must
  // throw before a rule loses its stop.
  EXPECT_THROW(AdoptedRule::encodeList({rule("n", priceStop(std::numeric_limits<double>::quiet_NaN()))}, {}), EncodingError);
  EXPECT_THROW(AdoptedRule::encodeList({rule("i", priceStop(INFINITY))}, {}), EncodingError);
}

}  // namespace
}  // namespace qx
