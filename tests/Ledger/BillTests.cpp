/*
 * Checks how on-chain costs become a bill in dollars and how bills, tolls and splits are added up.
 * A transaction's costs are in the chain's coin; FeeBill::of multiplies them by the price it is
 * given and sorts them into parts. The later tests build bills by hand, scale and add them, gather
 * them over a trip's fills, and then turn to the signed parts of a split and their JSON names.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Ledger/FeeBill.h"
#include "Records/Bill.h"
#include "Records/RoundTrip.h"
#include "Records/Split.h"
#include "Records/Toll.h"
#include "Records/TxActivity.h"

namespace qx {
namespace {

TEST(BillOf, SolanaCostsSplitIntoParts) {
  TxActivity tx;
  tx.network = Network::solana();
  tx.fee = 0.0031;
  Costs costs;
  costs.base = 0.000005;
  costs.priority = 0.0001;
  costs.rentPaid = 0.00203928;
  costs.paidTo = {{"96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5", 0.001}, {"SomeApp", 0.002}};
  tx.costs = costs;
  Bill bill = FeeBill::of(tx, 100);
  EXPECT_NEAR(bill.network, 0.0005, 1e-12);
  EXPECT_NEAR(bill.priority, 0.01, 1e-12);
  EXPECT_NEAR(bill.tips, 0.1, 1e-12);
  EXPECT_NEAR(bill.apps, 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(bill.rent, 0);
  EXPECT_NEAR(bill.deposit, 0.203928, 1e-12);
  EXPECT_DOUBLE_EQ(bill.refunded, 0);
  EXPECT_FALSE(bill.impact);
  // Total leaves out the deposit: 0.0005 + 0.01 + 0.1 + 0.2 = 0.3105, while the 0.203928 of rent
  // paid stays beside it.
  EXPECT_NEAR(bill.total(), 0.3105, 1e-12);
}

TEST(BillOf, OnlyAnExactTipAccountCountsAsATip) {
  const std::string tipAccount = "3AVi9Tg9Uo68tJfuvoKvqKNWKkC5wPdSSdeBnizKZ6jT";
  std::string lastLetterChanged = tipAccount;
  lastLetterChanged.back() = 'U';
  struct Case {
    std::string address;
    bool tip;
  };
  const Case cases[] = {
      {tipAccount, true},
      {"DttWaMuVvTiduZRnguLF7jNxTgiMBZ1hyAumKUiL2KRL", true},
      {lastLetterChanged, false},
      {tipAccount.substr(0, 8), false},
      {tipAccount + "x", false},
      {"3AV", false},
      {"", false},
  };
  for (const Case& one : cases) {
    TxActivity tx;
    tx.network = Network::solana();
    Costs costs;
    costs.paidTo = {{one.address, 0.5}};
    tx.costs = costs;
    const Bill bill = FeeBill::of(tx, 2);
    // The 0.5 paid at a price of 2 lands whole in one part, tips or apps, so a near miss still
    // counts as a cost.
    EXPECT_DOUBLE_EQ(bill.tips, one.tip ? 1 : 0) << one.address;
    EXPECT_DOUBLE_EQ(bill.apps, one.tip ? 0 : 1) << one.address;
  }
}

TEST(BillOf, WithoutCostsTheWholeFeeIsNetwork) {
  TxActivity tx;
  tx.fee = 0.0002;
  Bill bill = FeeBill::of(tx, 3000);
  EXPECT_NEAR(bill.network, 0.6, 1e-12);
  // With the network part cleared, one comparison shows that no other part was filled.
  bill.network = 0;
  EXPECT_EQ(bill, Bill{});
  EXPECT_EQ(FeeBill::of(tx, 0), Bill{});
}

TEST(BillArithmetic, ScalingAndSumsKeepImpactApart) {
  Bill full{.network = 2, .priority = 4, .tips = 6, .apps = 8, .rent = 10, .deposit = 12, .refunded = 14, .impact = 3};
  EXPECT_EQ(full.scaled(0.5),
            (Bill{.network = 1, .priority = 2, .tips = 3, .apps = 4, .rent = 5, .deposit = 6, .refunded = 7, .impact = 1.5}));
  EXPECT_FALSE((Bill{.network = 2}).scaled(0.5).impact);

  EXPECT_EQ((Bill{.impact = 1.5} + Bill{.network = 1}).impact, 1.5);
  EXPECT_FALSE((Bill{.network = 1} + Bill{.tips = 1}).impact);
  EXPECT_NE(Bill{.impact = 0}, Bill{});
  // 2 + 4 + 6 + 8 + 10 = 30: deposit, refunded and impact stay out.
  EXPECT_DOUBLE_EQ(full.total(), 30);
}

TEST(BillOfTrip, FillsWithoutABillAddTheirFee) {
  RoundTrip trip;
  trip.fills = {Fill{.feeUSD = 9, .bill = Bill{.network = 0.2}}, Fill{.bill = Bill{.network = 0.3, .impact = 1}},
                Fill{.feeUSD = 0.1}};
  Bill bill = trip.bill();
  // 0.2 + 0.3 + 0.1 = 0.6. The first fill's feeUSD of 9 is ignored because that fill has a bill.
  EXPECT_NEAR(bill.network, 0.6, 1e-12);
  EXPECT_EQ(bill.impact, 1);
  EXPECT_EQ(RoundTrip{}.bill(), Bill{});
}

TEST(TollAndSplit, TotalsAndWorstPart) {
  EXPECT_DOUBLE_EQ((Toll{.impact = 2}).total(), 2);
  EXPECT_DOUBLE_EQ((Toll{.impact = 2, .sandwich = 1.5}).total(), 3.5);

  Split split{.pick = -5, .entry = 2, .exit = -5, .size = 1, .toll = -1};
  // Pick and exit tie at -5 and pick wins. Without a negative part there is no worst one, as the
  // last split shows.
  EXPECT_EQ(split.worst(), Split::Part::pick);
  EXPECT_DOUBLE_EQ(split.total(), -8);
  EXPECT_DOUBLE_EQ(split[Split::Part::exit], -5);
  EXPECT_FALSE((Split{.pick = 0, .entry = 1}).worst());

  nlohmann::json json = Split::Part::toll;
  EXPECT_EQ(json, "toll");
  EXPECT_EQ(nlohmann::json("entry").get<Split::Part>(), Split::Part::entry);
  EXPECT_THROW(nlohmann::json("Toll").get<Split::Part>(), DecodingError);
  EXPECT_THROW(nlohmann::json(3).get<Split::Part>(), DecodingError);
}

}  // namespace
}  // namespace qx
