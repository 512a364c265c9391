/*
 * Checks the small rules of the flow records themselves, without building a report: how a flow is
 * identified and which way it goes, how records compare, hash and sort, and how the derived
 * figures of a tranche and a reload finding are worked out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CapitalFixtures.h"
#include "Records/CapitalFlows.h"

namespace qx {
namespace {

using test::kT0;
using Kind = CashFlow::Kind;

// Network, transaction and time are fixed, so flows made here differ only in kind and asset.
CashFlow flowOf(Kind kind, std::optional<AssetID> asset = std::nullopt) {
  CashFlow flow;
  flow.network = Network::base();
  flow.txID = "0xabc";
  flow.time = kT0;
  flow.asset = std::move(asset);
  flow.kind = kind;
  return flow;
}

TEST(CashFlow, IdNamesNetworkTransactionKindAndAsset) {
  // Without an asset the last part is empty but its separator stays.
  EXPECT_EQ(flowOf(Kind::opening).id(), "base|0xabc|opening|");
  EXPECT_EQ(flowOf(Kind::positionIn, AssetID::native(Network::base())).id(), "base|0xabc|positionIn|native");
  EXPECT_EQ(flowOf(Kind::unseenOut, test::usdcOn(Network::base())).id(),
            "base|0xabc|unseenOut|0x833589fcd6edb6e08f4c7c32d4f71b54bda02913");
}

TEST(CashFlow, InflowsAreDepositsPositionsInOpeningsAndUnseenIn) {
  const std::vector<std::pair<Kind, bool>> cases = {
      {Kind::deposit, true},      {Kind::withdrawal, false}, {Kind::positionIn, true}, {Kind::positionOut, false},
      {Kind::opening, true},      {Kind::unseenIn, true},    {Kind::unseenOut, false}};
  for (const auto& [kind, in] : cases) EXPECT_EQ(flowOf(kind).isIn(), in) << toString(kind);
}

// The two zeros compare equal but differ in their sign bit, so a hash over raw bits would break
// the rule that equal values hash alike, which hashed containers rely on.
TEST(CashFlow, NegativeZeroEqualsZeroAndHashesAlike) {
  CashFlow a = flowOf(Kind::deposit);
  CashFlow b = a;
  a.usd = 0.0;
  b.usd = -0.0;
  a.qty = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CashFlow>{}(a), std::hash<CashFlow>{}(b));

  Tranche t1{.flow = a, .navpuIn = 1, .lowest = 0.0, .week = 0.0};
  Tranche t2{.flow = b, .navpuIn = 1, .lowest = -0.0, .week = -0.0};
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(std::hash<Tranche>{}(t1), std::hash<Tranche>{}(t2));

  const CapitalFlows::Key k1{0.0, 3, 1};
  const CapitalFlows::Key k2{-0.0, 3, 1};
  EXPECT_EQ(k1, k2);
  EXPECT_EQ(std::hash<CapitalFlows::Key>{}(k1), std::hash<CapitalFlows::Key>{}(k2));
  EXPECT_EQ(std::hash<NAVPoint>{}(NAVPoint{kT0, 0.0, -0.0}), std::hash<NAVPoint>{}(NAVPoint{kT0, -0.0, 0.0}));
  // A present zero is not an absent value.
  EXPECT_NE((NAVPoint{kT0, 5, 0.0}), (NAVPoint{kT0, 5, std::nullopt}));
}

TEST(CashFlow, KeysOrderByTimeThenSeqThenSub) {
  using Key = CapitalFlows::Key;
  // Time decides first, even against a larger seq and sub.
  EXPECT_LT((Key{kT0, 9, 9}), (Key{kT0 + 1, -1, 0}));
  EXPECT_LT((Key{kT0, -1, 0}), (Key{kT0, 0, 0}));
  EXPECT_LT((Key{kT0, 4, 1}), (Key{kT0, 4, 2}));
  // kLast sorts behind an ordinary seq at the same time, whatever the sub.
  EXPECT_LT((Key{kT0, 4, 2}), (Key{kT0, Key::kLast, 0}));
}

TEST(Tranche, DrawdownIsLowestOverPurchaseValue) {
  Tranche tranche;
  // A purchase value of zero gives 0 instead of a division by zero.
  tranche.navpuIn = 0;
  tranche.lowest = -3;
  EXPECT_EQ(tranche.drawdown(), 0);
  tranche.navpuIn = 1.25;
  tranche.lowest = 1.25;
  EXPECT_EQ(tranche.drawdown(), 0);
  tranche.lowest = 1.0;
  // 1.0 / 1.25 - 1 = -0.2.
  EXPECT_DOUBLE_EQ(tranche.drawdown(), -0.2);
}

TEST(ReloadFinding, SumsAddFlowsAndValuesOfEachList) {
  ReloadFinding finding;
  EXPECT_EQ(finding.reloadIn(), 0);
  EXPECT_EQ(finding.reloadNow(), 0);
  Tranche a;
  a.flow.usd = 100;
  a.valueNow = 40;
  Tranche b;
  b.flow.usd = 250;
  b.valueNow = 300;
  // b is in both lists and counts in each: 100 + 250 = 350 in and 40 + 300 = 340 now for the
  // reloads, b alone for the calm ones.
  finding.reloads = {a, b};
  finding.calm = {b};
  EXPECT_EQ(finding.reloadIn(), 350);
  EXPECT_EQ(finding.reloadNow(), 340);
  EXPECT_EQ(finding.calmIn(), 250);
  EXPECT_EQ(finding.calmNow(), 300);
}

}  // namespace
}  // namespace qx
