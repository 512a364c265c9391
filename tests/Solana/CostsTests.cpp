/*
 * Checks the small records that the Solana reader's results rest on: the venue picked from a list
 * of program ids, the text forms of enums, the known tip accounts, and the cost record with its
 * sum, equality, hash and JSON form. Enum and cost values go through nlohmann::json in both
 * directions; unreadable input raises DecodingError, and an amount that cannot be stored raises
 * EncodingError. The tests share only constant addresses, so they can run in any order.
 */
#include "Foundation/JsonCoding.h"
#include "Records/Costs.h"
#include "Records/LaunchStage.h"
#include "Records/Venue.h"
#include "Solana/FeeAccounts.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qx {
namespace {

const std::string kPumpCurve = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
const std::string kPumpSwap = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";
const std::string kRaydiumAMM = "675kPX9MHTjS2zt1qfr1NYHuzeLXfQM9H24wFSUt1Mp8";
const std::string kRaydiumCPMM = "CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C";
const std::string kRaydiumCLMM = "CAMMCzo5YL8w4VFF8KVHrK22GGUsp5VTaW7grrKgrWqK";
const std::string kMeteoraDBC = "dbcij3LWUppWqq96dh6gJWwBifmcGfLSB5D4DuSMaqN";
const std::string kOrca = "whirLbMiicVdio4qvUfM5KAg6Ct8VwpYzGff3uctyCc";
const std::string kTokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
const std::string kJitoTip = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";

TEST(VenueTest, PicksTheVenueOfATransaction) {
  struct Case {
    std::vector<std::string> programs;
    std::optional<Venue> expected;
  };
  // A curve beats a pool even when it comes later, as in the first case. Between two curves the
  // earlier one wins: the same pair in the other order gives the other answer. Between pools the
  // place in the list does not decide: Orca wins from the middle and raydiumCLMM from the end.
  const std::vector<Case> cases = {
      {{kPumpSwap, kPumpCurve}, Venue::pumpCurve},
      {{kPumpSwap, kOrca, kRaydiumAMM}, Venue::orca},
      {{kRaydiumCPMM, kRaydiumCLMM}, Venue::raydiumCLMM},
      {{kTokenProgram}, std::nullopt},
      {{}, std::nullopt},
      {{kTokenProgram, kMeteoraDBC, kPumpCurve}, Venue::meteoraDBC},
      {{kPumpCurve, kMeteoraDBC}, Venue::pumpCurve},
      {{kRaydiumAMM, kTokenProgram, kRaydiumAMM}, Venue::raydiumAMM},
  };
  for (const auto& c : cases) {
    // The message prints the list of programs, since the compared values alone would not tell
    // which case failed.
    EXPECT_EQ(venueOf(c.programs), c.expected) << ::testing::PrintToString(c.programs);
  }
}

TEST(VenueTest, RawValuesNamesAndCurves) {
  ASSERT_EQ(allVenues().size(), 12u);
  EXPECT_EQ(allVenues().front(), Venue::pumpCurve);
  EXPECT_EQ(allVenues().back(), Venue::orca);
  int curves = 0;
  for (Venue venue : allVenues()) {
    EXPECT_EQ(venueFromRawValue(rawValue(venue)), venue);
    // Each venue's own program id, given alone, must lead back to that venue. If two venues shared
    // an id, one of them would fail here.
    EXPECT_EQ(venueOf(std::vector<std::string>{std::string(venueProgramId(venue))}), venue);
    curves += isCurve(venue) ? 1 : 0;
  }
  // The total catches a venue that is classed as a curve by mistake, which the single checks below
  // could miss.
  EXPECT_EQ(curves, 4);
  EXPECT_TRUE(isCurve(Venue::launchLab));
  EXPECT_TRUE(isCurve(Venue::moonshot));
  EXPECT_FALSE(isCurve(Venue::pumpSwap));
  // Raw values are compared with their case. They are also separate from the display names, which
  // contain spaces and dots.
  EXPECT_EQ(venueFromRawValue("PumpSwap"), std::nullopt);
  EXPECT_EQ(venueFromRawValue("pumpSwap"), Venue::pumpSwap);
  EXPECT_EQ(venueName(Venue::pumpCurve), "pump.fun curve");
  EXPECT_EQ(venueName(Venue::meteoraDAMM2), "Meteora DAMM v2");
  EXPECT_EQ(nlohmann::json(Venue::raydiumCPMM), "raydiumCPMM");
  EXPECT_EQ(nlohmann::json("orca").get<Venue>(), Venue::orca);
  // The lookup function answers an unknown text with nullopt, but the JSON reader has no empty
  // answer to give and throws.
  EXPECT_THROW(nlohmann::json("Orca").get<Venue>(), DecodingError);
}

TEST(LaunchStageTest, RawValues) {
  EXPECT_EQ(launchStageFromRawValue("curve"), LaunchStage::curve);
  EXPECT_EQ(launchStageFromRawValue("graduated"), LaunchStage::graduated);
  EXPECT_EQ(launchStageFromRawValue("Curve"), std::nullopt);
  EXPECT_EQ(nlohmann::json(LaunchStage::graduated), "graduated");
  EXPECT_EQ(nlohmann::json("curve").get<LaunchStage>(), LaunchStage::curve);
}

TEST(FeeAccountsTest, KnowsOnlyTheJitoTipAccounts) {
  EXPECT_EQ(FeeAccounts::kind(kJitoTip), FeeAccounts::Kind::tip);
  EXPECT_EQ(FeeAccounts::name("3AVi9Tg9Uo68tJfuvoKvqKNWKkC5wPdSSdeBnizKZ6jT"), "Jito");
  EXPECT_EQ(FeeAccounts::kind(kOrca), std::nullopt);
  EXPECT_EQ(FeeAccounts::name(kOrca), std::nullopt);
  // Exact text: a case change is another address.
  EXPECT_EQ(FeeAccounts::kind("96GYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5"), std::nullopt);
  EXPECT_EQ(FeeAccounts::kindFromRawValue("platform"), FeeAccounts::Kind::platform);
  EXPECT_EQ(FeeAccounts::rawValue(FeeAccounts::Kind::tip), "tip");
}

TEST(CostsTest, PaidSumsThePayments) {
  Costs costs;
  EXPECT_EQ(costs.paid(), 0);
  costs.paidTo = {{kJitoTip, 0.01}, {"SomeWallet", 0.002}};
  // 0.01 and 0.002 have no exact binary form, so the sum is compared within a few units of
  // rounding.
  EXPECT_DOUBLE_EQ(costs.paid(), 0.012);
}

TEST(CostsTest, SumAddsNumbersAndMergesMaps) {
  // The two records differ on purpose: "T" is in both maps, "U" in one, and only this one has
  // unnamed set.
  Costs a{.base = 0.000005, .priority = 0.001, .rentPaid = 0.002, .rentRefunded = 0.001, .rentOther = 0.0001,
          .paidTo = {{"T", 0.01}}, .unnamed = std::map<std::string, double>{{"A", 1}}, .l1 = 0.5};
  Costs b{.base = 0.000005, .priority = 0.002, .rentPaid = 0, .rentRefunded = 0.003, .rentOther = 0,
          .paidTo = {{"T", 0.02}, {"U", 0.5}}, .unnamed = std::nullopt, .l1 = 0.25};
  Costs sum = a + b;
  EXPECT_DOUBLE_EQ(sum.base, 0.00001);
  EXPECT_DOUBLE_EQ(sum.priority, 0.003);
  EXPECT_DOUBLE_EQ(sum.rentPaid, 0.002);
  EXPECT_DOUBLE_EQ(sum.rentRefunded, 0.004);
  EXPECT_DOUBLE_EQ(sum.rentOther, 0.0001);
  EXPECT_DOUBLE_EQ(sum.l1, 0.75);
  // A payee found in both maps gets one entry with the added amount, 0.01 + 0.02, while "U" is
  // carried over unchanged.
  EXPECT_DOUBLE_EQ(sum.paidTo.at("T"), 0.03);
  EXPECT_DOUBLE_EQ(sum.paidTo.at("U"), 0.5);
  EXPECT_EQ(sum.paidTo.size(), 2u);
  EXPECT_EQ(sum.unnamed, (std::map<std::string, double>{{"A", 1}}));
  // An absent map takes nothing away from a present one, whichever side it stands on. Two absent
  // maps stay absent and do not turn into an empty map.
  EXPECT_EQ((b + a).unnamed, (std::map<std::string, double>{{"A", 1}}));
  EXPECT_EQ((b + b).unnamed, std::nullopt);
  Costs both = a + a;
  EXPECT_EQ(both.unnamed, (std::map<std::string, double>{{"A", 2}}));
}

TEST(CostsTest, EqualityAndHashSeparateAbsentFromEmptyUnnamed) {
  Costs absent;
  absent.paidTo = {{"T", 0.01}};
  Costs empty = absent;
  // The map now exists but has no entries, which is a different value from no map at all.
  empty.unnamed.emplace();
  EXPECT_NE(absent, empty);
  Costs same = absent;
  EXPECT_EQ(absent, same);
  // Equal records must hash alike or unordered containers would lose them. Unequal hashes are not
  // demanded, because collisions are allowed.
  EXPECT_EQ(std::hash<Costs>{}(absent), std::hash<Costs>{}(same));
}

TEST(CostsTest, StoredFormRoundTripsAndRequiresEveryKeyButUnnamed) {
  Costs costs;
  costs.base = 0.000005;
  costs.priority = 0.0001;
  costs.paidTo = {{kJitoTip, 0.001}};
  nlohmann::json json = costs;
  EXPECT_FALSE(json.contains("unnamed"));
  // The record has eight fields. Those at zero are written too, and only the absent unnamed is
  // left out.
  EXPECT_EQ(json.size(), 7u);
  EXPECT_EQ(json.at("paidTo").at(kJitoTip), 0.001);
  EXPECT_EQ(json.get<Costs>(), costs);

  costs.unnamed = std::map<std::string, double>{{"W", 0.25}};
  json = costs;
  EXPECT_EQ(json.at("unnamed").at("W"), 0.25);
  EXPECT_EQ(json.get<Costs>(), costs);

  // Whole numbers such as 0 must be readable as amounts, and an empty paidTo object is valid.
  auto stored = nlohmann::json::parse(
      R"({"base":0.000005,"priority":0,"rentPaid":0.002,"rentRefunded":0,"rentOther":0,"paidTo":{},"l1":0})");
  Costs read = stored.get<Costs>();
  EXPECT_EQ(read.unnamed, std::nullopt);
  EXPECT_DOUBLE_EQ(read.rentPaid, 0.002);

  for (const char* key : {"base", "priority", "rentPaid", "rentRefunded", "rentOther", "paidTo", "l1"}) {
    // Works on a fresh copy each time, so exactly one key is missing and the error can have no
    // other cause.
    auto missing = stored;
    missing.erase(key);
    EXPECT_THROW(missing.get<Costs>(), DecodingError) << key;
  }
  auto mistyped = stored;
  // Text that looks like a number is not converted.
  mistyped["l1"] = "0";
  EXPECT_THROW(mistyped.get<Costs>(), DecodingError);
  mistyped = stored;
  mistyped["paidTo"] = nlohmann::json::object({{"T", "0.1"}});
  EXPECT_THROW(mistyped.get<Costs>(), DecodingError);
  mistyped = stored;
  // The key may be left out, but when it is there it must hold an object.
  mistyped["unnamed"] = nlohmann::json::array();
  EXPECT_THROW(mistyped.get<Costs>(), DecodingError);

  // A fee that is not a finite number has no stored form.
  Costs broken;
  // nlohmann::json writes infinity as null when it dumps, so without a refusal at this point the
  // amount would be lost silently.
  broken.paidTo["T"] = std::numeric_limits<double>::infinity();
  nlohmann::json encoded;
  EXPECT_THROW(encoded = broken, EncodingError);
}

}  // namespace
}  // namespace qx
