// The records of a pre-trade check: token facts and the verdict with its lines.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/PreTradeCheck.h"
#include "Records/TokenFacts.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace pre_trade_records_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

const AssetID kToken{Network::solana(), "So1anaMint1111111111111111111111111111111111"};

TEST(TokenFacts, MadeWithTheReaderFieldsOnly) {
  // After the asset the arguments are symbol, first trade, price, week-ago price, market cap, line
  // and tries. Several neighbours are optional numbers, so a swapped pair would still compile.
  const auto facts = TokenFacts::make(kToken, "BONK", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(facts.symbol, "BONK");
  // Each optional is tested for presence, not for its value, so a price of 0 would count as set
  // here.
  EXPECT_FALSE(facts.firstTraded || facts.price || facts.weekAgo || facts.marketCap || facts.line || facts.tries);
  EXPECT_FALSE(facts.origin || facts.links || facts.size) << "set afterwards by callers that know them";
}

TEST(TokenFacts, JsonGoldenAndRefusals) {
  // Dates are written in the form the current scope selects, so the plain Unix seconds in the
  // golden text hold only while this scope is alive.
  const DateFormScope form(DateForm::since1970);
  // Absent fields leave no key behind; only the asset is written.
  EXPECT_EQ(json(TokenFacts::make(kToken, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
            json::parse(R"({"asset":{"network":"solana","address":"So1anaMint1111111111111111111111111111111111"}})"));

  auto full = TokenFacts::make(kToken, "BONK", 1'714'000'000, 0.5, 0.25, 2e6, LineInfo{1'200, true, std::nullopt}, 2);
  full.origin = Origin(Origin::Kind::site, "dex.example", "Trending");
  full.links = 3;
  full.size = 150;
  const json golden = json::parse(R"({"asset":{"network":"solana","address":"So1anaMint1111111111111111111111111111111111"},
    "symbol":"BONK","firstTraded":1714000000.0,"price":0.5,"weekAgo":0.25,"marketCap":2000000.0,
    "line":{"count":1200,"atLeast":true},"tries":2,"origin":{"kind":"site","id":"dex.example","label":"Trending"},
    "links":3,"size":150.0})");
  // The comparison is by value: key order does not matter, and a whole number equals the same
  // number written with a decimal point.
  EXPECT_EQ(json(full), golden);
  // Reading and writing again must give the same JSON, so a field dropped on either side shows up
  // as a difference.
  EXPECT_EQ(json(golden.get<TokenFacts>()), golden);
  {
    // Only the number written for the date changes with the form: the same moment comes out
    // smaller by the offset between the two epochs.
    const DateFormScope settings(DateForm::sinceReference);
    EXPECT_EQ(json(full)["firstTraded"], 1'714'000'000 - kReferenceDateOffset);
  }

  json nulls = golden;
  for (const char* key : {"symbol", "price", "line", "origin", "size"}) nulls[key] = nullptr;
  const auto read = nulls.get<TokenFacts>();
  EXPECT_FALSE(read.symbol || read.price || read.line || read.origin || read.size) << "null reads as absent";

  struct Refused {
    const char* why;
    std::string key;
    json value;
  };
  // A null value in this table means that the key is removed, so the first row tests a missing
  // asset. The other rows replace one field with a value of the wrong type or shape; 1.5 tries
  // must be refused, not cut to 1.
  for (const Refused& r : {Refused{"no asset", "asset", nullptr}, Refused{"a text price", "price", "0.5"},
                           Refused{"fractional tries", "tries", 1.5}, Refused{"a number symbol", "symbol", 7},
                           Refused{"an unknown origin kind", "origin", json{{"kind", "radio"}, {"id", "x"}}},
                           Refused{"a line without atLeast", "line", json{{"count", 3}}}}) {
    // Starting from the golden object each time leaves exactly one fault to cause the exception.
    json broken = golden;
    if (r.value.is_null()) broken.erase(r.key);
    else broken[r.key] = r.value;
    EXPECT_THROW(broken.get<TokenFacts>(), DecodingError) << r.why;
  }
  EXPECT_THROW(json::parse("[]").get<TokenFacts>(), DecodingError);

  // JSON has no number for NaN, and the library would dump it as null, which reads back as absent.
  // The conversion to json must therefore throw by itself, before any text is made.
  full.marketCap = std::nan("");
  EXPECT_THROW(
      {
        const json written = full;
        (void)written;
      },
      EncodingError);
}

// The id is made before the name is handed over: the order in which one call's arguments
// are worked out is left to the compiler.
AdoptedRule rule(std::string name) {
  std::string id = "r-" + name;
  return AdoptedRule::make(std::move(id), RuleSpec::TokenAge{3'600}, std::nullopt, std::move(name), Advice{}, 1'714'000'000);
}

TEST(PreTradeCheck, CasesCompareTheirTimeOnlyWhereTheyCarryOne) {
  using Verdict = PreTradeCheck::Verdict;
  using State = PreTradeCheck::State;
  EXPECT_EQ(Verdict::notNow(10), Verdict::notNow(10));
  EXPECT_NE(Verdict::notNow(10), Verdict::notNow(11));
  EXPECT_NE(Verdict::notNow(10), Verdict::no());
  // A time can be stored with a case that has no use for it. Here the 5 must not count, so
  // equality has to look at the case before the time.
  EXPECT_EQ((Verdict{Verdict::Case::allowed, 5}), Verdict::allowed());
  EXPECT_NE(State::wait(10), State::wait(11));
  EXPECT_EQ((State{State::Case::plan, 3}), State::of(State::Case::plan));
  EXPECT_NE(State::of(State::Case::limit), State::of(State::Case::no));
}

TEST(PreTradeCheck, ALabelledLineNamesItsRule) {
  const qx::test::LocaleScope locale;
  PreTradeCheck::Line line{rule("Token age"), PreTradeCheck::State::of(PreTradeCheck::State::Case::no), "This token is 20 minutes old.",
                           PreTradeCheck::Line::Measure{1'200, 3'600}};
  EXPECT_EQ(line.id(), "r-Token age");
  EXPECT_EQ(line.labelled(), "Token age: This token is 20 minutes old.");
  // An empty name still leaves the colon and the space in front of the sentence.
  line.rule.name = "";
  EXPECT_EQ(line.labelled(), ": This token is 20 minutes old.");
  line.text = "%@ %lld";
  EXPECT_EQ(line.labelled(), ": %@ %lld") << "the sentence is a value, never a format";
}

TEST(PreTradeCheck, JsonGoldenAndRefusals) {
  const DateFormScope form(DateForm::since1970);
  // A case is written as an object with one key, its name, which holds the payload. Cases without
  // a time hold an empty object, so every case has the same outer shape.
  EXPECT_EQ(json(PreTradeCheck::Verdict::notNow(1'714'000'000)), json::parse(R"({"notNow":{"until":1714000000.0}})"));
  EXPECT_EQ(json(PreTradeCheck::Verdict::allowed()), json::parse(R"({"allowed":{}})"));
  EXPECT_EQ(json(PreTradeCheck::State::wait(5)), json::parse(R"({"wait":{"until":5.0}})"));
  EXPECT_EQ(json(PreTradeCheck::State::of(PreTradeCheck::State::Case::unknown)), json::parse(R"({"unknown":{}})"));

  PreTradeCheck check;
  check.token = "BONK";
  check.verdict = PreTradeCheck::Verdict::notNow(1'714'003'600);
  check.headline = "Not now: wait until 10:00.";
  check.lines.push_back({rule("Token age"), PreTradeCheck::State::wait(1'714'003'600), "Wait an hour.", PreTradeCheck::Line::Measure{1'200, 3'600}});
  check.lines.push_back({rule("Own"), PreTradeCheck::State::of(PreTradeCheck::State::Case::ok), "Fine.", std::nullopt});
  const json written = check;
  EXPECT_EQ(written["verdict"], json::parse(R"({"notNow":{"until":1714003600.0}})"));
  EXPECT_EQ(written["lines"][0]["measure"], json::parse(R"({"value":1200.0,"minimum":3600.0})"));
  // A line without a measure omits the key, as other absent values do.
  EXPECT_FALSE(written["lines"][1].contains("measure"));
  const auto read = written.get<PreTradeCheck>();
  // Comparing the JSON covers every written field; the two checks below compare the decoded rule
  // and state directly, without going through the encoder again.
  EXPECT_EQ(json(read), written);
  EXPECT_EQ(read.lines[0].rule, check.lines[0].rule);
  EXPECT_EQ(read.lines[0].state, check.lines[0].state);

  // Exactly one known case must be present. The rows give none, two, an unknown one, a missing
  // time, a payload that is no object, a time given as text, and a bare string in place of the
  // object.
  for (const char* bad : {R"({})", R"({"allowed":{},"no":{}})", R"({"maybe":{}})", R"({"notNow":{}})", R"({"allowed":true})",
                          R"({"notNow":{"until":"soon"}})", R"("allowed")"}) {
    EXPECT_THROW(json::parse(bad).get<PreTradeCheck::Verdict>(), DecodingError) << bad;
  }
  for (const char* bad : {R"({"wait":{}})", R"({"fine":{}})", R"({"ok":{},"no":{}})"})
    EXPECT_THROW(json::parse(bad).get<PreTradeCheck::State>(), DecodingError) << bad;
  // None of the four fields has a fallback when read: removing any one of them refuses the whole
  // check.
  for (const char* key : {"token", "verdict", "headline", "lines"}) {
    json broken = written;
    broken.erase(key);
    EXPECT_THROW(broken.get<PreTradeCheck>(), DecodingError) << key;
  }
  json badLine = written;
  // The braces build an object holding value alone. A measure may be absent as a whole, but one
  // that is present needs its minimum too.
  badLine["lines"][0]["measure"] = json{{"value", 1}};
  EXPECT_THROW(badLine.get<PreTradeCheck>(), DecodingError);
  // Start again from the good JSON; otherwise the broken measure could still be what makes the
  // next read throw.
  badLine = written;
  // An empty object has nothing to iterate, so a reader that did not check for an array could take
  // it for a check with no lines.
  badLine["lines"] = json::object();
  EXPECT_THROW(badLine.get<PreTradeCheck>(), DecodingError);
}

}  // namespace pre_trade_records_tests
}  // namespace
}  // namespace qx
