/*
 * Checks the JSON form of the sold-near record and of the line that may contain it, together with
 * the rule that flags a record. Values are encoded and decoded again, then single keys are removed
 * or given a wrong type to show which ones decoding insists on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/LineInfo.h"
#include "Records/SoldNear.h"

namespace qx {
namespace {

using nlohmann::json;

SoldNear sampleNear() {
  return SoldNear{.sells = 3, .share = 1.75, .bigHolders = 1, .creatorSold = false, .read = 40, .complete = true,
                  .sellers = std::vector<std::string>{"WalletA", "WalletB"}};
}

TEST(SoldNearCoding, RoundTripsAndKeepsAbsentSellersApartFromEmptyOnes) {
  SoldNear near = sampleNear();
  const json withSellers = near;
  EXPECT_EQ(withSellers.get<SoldNear>(), near);

  // An empty list and an absent one are different facts, so they must differ in the JSON too: the
  // first is written as [], the second leaves the key out. A null is read as absent.
  near.sellers = std::vector<std::string>{};
  const json empty = near;
  EXPECT_EQ(empty["sellers"], json::array());
  near.sellers.reset();
  const json absent = near;
  EXPECT_FALSE(absent.contains("sellers"));
  EXPECT_NE(empty.get<SoldNear>(), absent.get<SoldNear>());

  json nullSellers = absent;
  nullSellers["sellers"] = nullptr;
  EXPECT_FALSE(nullSellers.get<SoldNear>().sellers.has_value());
}

TEST(SoldNearCoding, EveryOtherKeyIsRequiredAndTyped) {
  const json good = sampleNear();
  for (const char* key : {"sells", "share", "bigHolders", "creatorSold", "read", "complete"}) {
    json broken = good;
    broken.erase(key);
    EXPECT_THROW(broken.get<SoldNear>(), DecodingError) << key;
  }
  json fractional = good;
  fractional["sells"] = 2.5;
  EXPECT_THROW(fractional.get<SoldNear>(), DecodingError);
  json textFlag = good;
  // A number is not taken for a Boolean, not even 1.
  textFlag["complete"] = 1;
  EXPECT_THROW(textFlag.get<SoldNear>(), DecodingError);
}

TEST(SoldNear, FlaggedByABigHolderOrTheCreator) {
  SoldNear near{};
  EXPECT_FALSE(near.flagged());
  near.creatorSold = true;
  EXPECT_TRUE(near.flagged());
  // Replaces the whole record, so creatorSold is false again and the big holders alone raise the
  // flag.
  near = SoldNear{.bigHolders = 2};
  EXPECT_TRUE(near.flagged());
}

TEST(LineInfoCoding, AtLeastIsAlwaysWrittenAndTheOptionalPartsOnlyWhenPresent) {
  const LineInfo bare{.atLeast = false};
  const json bareJson = bare;
  EXPECT_EQ(bareJson, json({{"atLeast", false}}));
  EXPECT_EQ(bareJson.get<LineInfo>(), bare);

  const LineInfo full{.count = 3000, .atLeast = true, .soldNear = sampleNear()};
  const json fullJson = full;
  EXPECT_EQ(fullJson["count"], 3000);
  EXPECT_EQ(fullJson.get<LineInfo>(), full);

  json nulls = bareJson;
  nulls["count"] = nullptr;
  nulls["soldNear"] = nullptr;
  EXPECT_EQ(nulls.get<LineInfo>(), bare);

  EXPECT_THROW(json({{"count", 4}}).get<LineInfo>(), DecodingError);
  // A fault in the nested record fails the whole line; it is not read as a line without a
  // sold-near part.
  json brokenNear = fullJson;
  brokenNear["soldNear"].erase("read");
  EXPECT_THROW(brokenNear.get<LineInfo>(), DecodingError);
}

}  // namespace
}  // namespace qx
