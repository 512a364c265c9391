/*
 * Takes the stored records through JSON and back: gate events, budget raises and looks. Dates are
 * written as seconds since 2001 unless a `DateFormScope` is alive, which switches writing and
 * reading to seconds since 1970. The tests also fix which keys may be absent, which malformed
 * input throws, and how a look is made and picks the refusing rules out of a check.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/BudgetRaise.h"
#include "Records/GateEvent.h"
#include "Records/Look.h"
#include "Records/PreTradeCheck.h"

namespace qx {
namespace {

using Json = nlohmann::json;

TEST(GateEvent, CodingInEachCarrier) {
  GateEvent event{GateEvent::Kind::overrode, 1714564800.0, std::nullopt, std::nullopt, "app.example.com"};
  Json settings = event;
  EXPECT_FALSE(settings.contains("rule"));
  EXPECT_FALSE(settings.contains("asset"));
  EXPECT_EQ(settings["at"], 1714564800.0 - kReferenceDateOffset);
  EXPECT_EQ(settings.get<GateEvent>(), event);
  {
    // The scope governs both directions until this block ends, so the event has to be read back
    // inside it. Afterwards the 2001 form applies again.
    DateFormScope inbox(DateForm::since1970);
    Json inboxForm = event;
    EXPECT_EQ(inboxForm["at"], 1714564800.0);
    EXPECT_EQ(inboxForm.get<GateEvent>(), event);
  }
  event.rule = "r1";
  event.asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000006");
  EXPECT_EQ(Json(event).get<GateEvent>(), event);

  // An explicit null reads like a missing key. An unknown kind or a missing site, by contrast,
  // throws.
  EXPECT_EQ(Json::parse(R"({"kind":"held","at":0,"rule":null,"site":"x"})").get<GateEvent>().rule, std::nullopt);
  EXPECT_THROW(Json::parse(R"({"kind":"skipped","at":0,"site":"x"})").get<GateEvent>(), DecodingError);
  EXPECT_THROW(Json::parse(R"({"kind":"held","at":0})").get<GateEvent>(), DecodingError);
}

TEST(BudgetRaise, FromCountsSecondsSince2001) {
  BudgetRaise raise{5, dateFromReferenceSeconds(604800)};
  // The library sorts object keys, which puts "from" before "to". The date is written as a
  // floating-point number and the budget as an integer.
  EXPECT_EQ(Json(raise).dump(), R"({"from":604800.0,"to":5})");
  EXPECT_EQ(Json(raise).get<BudgetRaise>(), raise);
  EXPECT_THROW(Json::parse(R"({"to":5})").get<BudgetRaise>(), DecodingError);
  // A number given as text is refused, not converted.
  EXPECT_THROW(Json::parse(R"({"to":"5","from":1})").get<BudgetRaise>(), DecodingError);
}

TEST(Look, RequiredListsSourcesAndOptionalParts) {
  Look look;
  look.id = "L1";
  look.asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000042");
  look.at = 1714564800.0;
  Json coded = look;
  EXPECT_EQ(coded["sources"], Json::array());
  // The five are the id, asset, time, `sources` and `ruleSaidNo`; the two lists are written even
  // when empty.
  EXPECT_EQ(coded.size(), 5u) << "absent optionals are left out";
  EXPECT_EQ(coded.get<Look>(), look);

  look.sources = {Look::Source::menuBar};
  look.samples = std::vector<PricePath::Sample>{{1714564900.0, 0.5}};
  look.origin = Origin{};
  look.capAtLook = 1e6;
  // Lives to the end of the test, so `full` and the altered copies below are all read in the form
  // they were written in. The sample times inside the look follow it too.
  DateFormScope file(DateForm::since1970);
  Json full = look;
  EXPECT_EQ(full["samples"][0]["time"], 1714564900.0);
  EXPECT_EQ(full.get<Look>(), look);

  // Removes one key from a fresh copy of a valid look, so a throw can only come from that key.
  auto without = [&](const char* key) {
    Json copy = full;
    copy.erase(key);
    return copy;
  };
  EXPECT_THROW(without("ruleSaidNo").get<Look>(), DecodingError);
  EXPECT_THROW(without("sources").get<Look>(), DecodingError);
  EXPECT_EQ(without("origin").get<Look>().origin, std::nullopt);
  Json radio = full;
  // One unknown source name makes the whole look unreadable; it is not skipped.
  radio["sources"] = Json::array({"radio"});
  EXPECT_THROW(radio.get<Look>(), DecodingError);
}

TEST(Look, AMadeLookHasItsOneSourceAndIsNotPriced) {
  const auto asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000042");
  Look bare("L1", asset, 1714564800.0, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);
  EXPECT_TRUE(bare.sources.empty());
  EXPECT_EQ(Json(bare)["sources"], Json::array());
  // The single optional source becomes a list of one, where `bare` above, made without a source,
  // got an empty list.
  Look made("L2", asset, 1714564800.0, Look::Source::shortcut, "AB", 5.0, {"r1"}, Origin(Origin::Kind::app, "a.b"));
  EXPECT_EQ(made.sources, std::vector<Look::Source>{Look::Source::shortcut});
  EXPECT_EQ(made.samples, std::nullopt);
  EXPECT_EQ(made.unpriceable, std::nullopt);

  // A number without a JSON form is refused, never written as null.
  made.capAtLook = std::numeric_limits<double>::infinity();
  EXPECT_THROW(static_cast<void>(Json(made)), EncodingError);
  // Back to a finite cap, so that the next throw can only come from the NaN inside the sample.
  made.capAtLook = 5.0;
  made.samples = std::vector<PricePath::Sample>{{1714564900.0, std::numeric_limits<double>::quiet_NaN()}};
  EXPECT_THROW(static_cast<void>(Json(made)), EncodingError);
}

TEST(Look, SaidNoKeepsTheRulesWhoseLinesSayNoInLineOrder) {
  using State = PreTradeCheck::State;
  auto line = [](const char* id, State state) {
    PreTradeCheck::Line out;
    out.rule.id = id;
    out.state = state;
    return out;
  };
  PreTradeCheck check;
  EXPECT_TRUE(Look::saidNo(check).empty());
  // Covers a passing line, a limit and a wait beside the two refusals: neither the limit nor the
  // wait counts as a no.
  check.lines = {line("r1", State::of(State::Case::ok)), line("r2", State::of(State::Case::no)),
                 line("r3", State::of(State::Case::limit)), line("r4", State::of(State::Case::no)),
                 line("r5", State::wait(1714564800.0))};
  EXPECT_EQ(Look::saidNo(check), (std::vector<std::string>{"r2", "r4"}));
}

}  // namespace
}  // namespace qx
