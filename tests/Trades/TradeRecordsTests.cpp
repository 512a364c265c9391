/*
 * Checks how trip notes, trade plans and review marks are read from JSON and written back.
 * Optional parts may be missing, while missing required fields and malformed values raise a
 * DecodingError. Dates follow the date form in force, which one test switches for its own scope.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/ReviewMark.h"
#include "Records/TradePlan.h"
#include "Records/TripNote.h"

namespace qx {
namespace {

using Json = nlohmann::json;

TEST(TripNote, CleansTagsAndNoteWhenMadeAndWhenRead) {
  // The first spelling of a tag wins: "a" stays after trimming and "A" is dropped, and the é
  // written with combining accents repeats the precomposed one.
  auto note = TripNote::make({"  a ", "A", "", "b", "\u00e9t\u00e9", "e\u0301te\u0301"}, "first line\n\nsecond  \r\n");
  EXPECT_EQ(note.tags, (std::vector<std::string>{"a", "b", "\u00e9t\u00e9"})) << "case and canonical equivalence count as one tag";
  EXPECT_EQ(note.note, "first line second");
  EXPECT_TRUE(TripNote::make({" \n"}, " \u2028 \t").isEmpty());

  // Reading cleans just as making does, and an unknown key is ignored.
  auto read = Json::parse(R"({"tags":["A","a"],"note":"one\ntwo","other":1})").get<TripNote>();
  EXPECT_EQ(read, TripNote::make({"A"}, "one two"));
  EXPECT_EQ(Json::parse(R"({"note":null})").get<TripNote>(), TripNote{});
  // A missing or null part reads as empty, but one of the wrong type is an error.
  EXPECT_THROW(Json::parse(R"({"tags":"fomo"})").get<TripNote>(), DecodingError);
  EXPECT_EQ(Json(TripNote{}).dump(), R"({"note":"","tags":[]})");
}

TEST(TradePlan, OptionalPartsAreLeftOutAndReadAsAbsent) {
  TradePlan plan;
  plan.id = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
  plan.asset = AssetID::token(Network::solana(), "So11111111111111111111111111111111111111112x");
  plan.symbol = "BONK";
  plan.madeAt = kReferenceDateOffset + 100;
  Json minimal = plan;
  EXPECT_EQ(minimal.size(), 4u);
  // By default a date is written as seconds from the reference date, so the offset disappears.
  EXPECT_EQ(minimal["madeAt"], 100.0);
  EXPECT_EQ(minimal["id"], "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
  EXPECT_EQ(minimal.get<TradePlan>(), plan);

  plan.stop = 0.1;
  plan.why = "breakout";
  plan.thesis = ThesisClass::curve;
  plan.anchor = ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5};
  Json full = plan;
  EXPECT_EQ(full["thesis"], "curve");
  EXPECT_EQ(full["anchor"].dump(), R"({"roomExit":{"_0":0.5}})");
  EXPECT_EQ(full.get<TradePlan>(), plan);

  // An explicit null reads like a missing key, whereas the required madeAt may not be left out.
  full["target"] = nullptr;
  EXPECT_EQ(full.get<TradePlan>().target, std::nullopt);
  full.erase("madeAt");
  EXPECT_THROW(full.get<TradePlan>(), DecodingError);
  minimal["asset"]["network"] = "fantom";
  EXPECT_THROW(minimal.get<TradePlan>(), DecodingError);
  // An anchor is one case, so an object naming two is refused.
  EXPECT_THROW(Json::parse(R"({"price":{"_0":1},"time":{"_0":2}})").get<ThesisAnchor>(), DecodingError);
}

TEST(ReviewMark, RequiredFieldsAndIsoDates) {
  // The ISO form applies while this object lives, so it must stand before the first parse and
  // cover the round trip below.
  DateFormScope iso(DateForm::iso8601);
  auto mark = Json::parse(R"({"date":"2024-05-01T12:00:00Z","scored":3,"realizedPnL":-1.5,"rules":{"r":{"grade":2,"key":"{}"}},"keeps":{"keeps":{"t":1.5},"noPath":["u"]}})")
                  .get<ReviewMark>();
  EXPECT_EQ(mark.date, 1714564800.0);
  EXPECT_EQ(mark.lastClosed, std::nullopt);
  EXPECT_EQ(mark.rules->at("r").grade, Trust::Grade::luck);
  EXPECT_EQ(mark.keeps->noPath, std::set<std::string>{"u"});
  EXPECT_EQ(Json(mark).get<ReviewMark>(), mark);
  // This mark lacks realizedPnL, which unlike lastClosed is required.
  EXPECT_THROW(Json::parse(R"({"date":"2024-05-01T12:00:00Z","scored":3})").get<ReviewMark>(), DecodingError);
  EXPECT_THROW(Json::parse(R"({"date":"2024-05-01T12:00:00Z","scored":3,"realizedPnL":0,"rules":{"r":{"grade":3}}})").get<ReviewMark>(), DecodingError);
}

}  // namespace
}  // namespace qx
