/*
 * Checks that a Vault survives the round trip through JSON, first with its optional fields absent
 * and then set, and that an unknown kind is refused.
 */
#include "Records/Vault.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {

TEST(Vault, CodingWithAndWithoutLimit) {
  Vault vault{Vault::Kind::squads, "Sq1", Network::solana(), "Tr1", std::nullopt, std::nullopt, std::nullopt};
  nlohmann::json coded = vault;
  EXPECT_EQ(coded.dump(), R"({"address":"Sq1","kind":"squads","network":"solana","trading":"Tr1"})");
  EXPECT_EQ(coded.get<Vault>(), vault);
  vault.limit = 250.0;
  // Dates are coded as seconds past kReferenceDateOffset, so offset + 60 appears in the JSON as
  // 60.0.
  vault.limitSince = kReferenceDateOffset + 60;
  vault.raise = Vault::Raise{400.0, kReferenceDateOffset + 120};
  coded = vault;
  EXPECT_EQ(coded["raise"].dump(), R"({"askedAt":120.0,"to":400.0})");
  EXPECT_EQ(coded["limitSince"], 60.0);
  EXPECT_EQ(coded.get<Vault>(), vault);
  coded["kind"] = "gnosis";
  EXPECT_THROW(coded.get<Vault>(), DecodingError);
}

}  // namespace
}  // namespace qx
