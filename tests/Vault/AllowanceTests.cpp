/*
 * Checks how a vault record is made, re-read, given a limit and compared with what the chain and
 * the deposits show. The cases start from a vault built by one helper, and the calls take the
 * current time as an argument, so waits of days are tested without a clock. A limit travels with
 * the time it took effect and, when an increase was asked for, with a pending raise that replaces
 * it after the wait. Vaults and plans are compared as whole values, so a field that changes by
 * mistake fails a case too.
 */
#include "Vault/Allowance.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Records/RuleSpec.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace allowance_tests {  // the file's own names, apart from its folder's in the unity build

namespace AV = AllowanceVault;
using Case = AV::Check::Case;

// Late in the UTC day: one hour more stays on the same date, two hours more fall past midnight.
// Whole multiples of kDay move the date by exactly that many days.
constexpr Date T = 1'700'000'000.0;  // 2023-11-14 22:13:20 UTC
constexpr double kDay = 86'400;
constexpr double kHour = 3'600;

// Digits only after the prefix, so folding letter case leaves this address unchanged and results
// can be compared with the constant itself.
const std::string kSafe = "0x1111111111111111111111111111111111111111";
const std::string kTrading = "0x2222222222222222222222222222222222222222";
const std::string kSquads = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kSolTrading = "So11111111111111111111111111111111111111112";

// Writes the limit fields straight into the record, past the range check in set, which is how the
// cases below get hold of amounts that set would turn down.
Vault safe(std::optional<double> limit = std::nullopt, std::optional<Date> since = std::nullopt,
           std::optional<Vault::Raise> raise = std::nullopt) {
  Vault v = *AV::make(Vault::Kind::safe, kSafe, Network::base(), kTrading);
  v.limit = limit;
  v.limitSince = since;
  v.raise = raise;
  return v;
}

AdoptedRule rule(RuleSpec spec) { return AdoptedRule::make(spec.key(), spec, std::nullopt, spec.name(), {}, T); }

/// A trip that closed at `closedAt` with `result` USD.
RoundTrip closedWith(double result, Date closedAt) { return testing_trips::trip("TKN", closedAt - 600, closedAt, result); }

// The default network is Ethereum although the vault made by safe() is on Base. Deposits built
// with the defaults are still expected to count, so the sender's address decides between EVM
// chains, while a Solana flow is left out.
CashFlow flow(Date time, double usd, std::optional<std::string> from = kSafe,
              CashFlow::Kind kind = CashFlow::Kind::deposit, Network network = Network::ethereum()) {
  CashFlow f;
  f.network = network;
  f.time = time;
  f.usd = usd;
  f.kind = kind;
  f.counterparty = std::move(from);
  return f;
}

TEST(AllowanceVault, MakeRefusesWhatDoesNotFitAndNormalisesAddresses) {
  struct Refused {
    const char* why;
    Vault::Kind kind;
    std::string address;
    Network network;
    std::string trading;
  };
  // Each row breaks one rule and is otherwise sound, so a refusal points at that rule. The last
  // row mixes letter case and adds a leading space: both addresses have to be trimmed and folded
  // before they are compared, or one wallet would pass as two.
  const std::vector<Refused> refused = {
      {"a Safe on Solana", Vault::Kind::safe, kSquads, Network::solana(), kSolTrading},
      {"a Squads multisig on an EVM chain", Vault::Kind::squads, kSafe, Network::base(), kTrading},
      {"a malformed address", Vault::Kind::safe, "0x1234", Network::base(), kTrading},
      {"an EVM address as a Solana trading wallet", Vault::Kind::squads, kSquads, Network::solana(), kTrading},
      {"one wallet twice", Vault::Kind::safe, kSafe, Network::base(), kSafe},
      {"one wallet in two letter cases", Vault::Kind::safe, "0xABCDEFabcdef0000000000000000000000000000",
       Network::base(), " 0xabcdefABCDEF0000000000000000000000000000"},
  };
  for (const auto& c : refused) EXPECT_FALSE(AV::make(c.kind, c.address, c.network, c.trading)) << c.why;

  const auto evm = AV::make(Vault::Kind::safe, "  0xABCDEF0000000000000000000000000000000001\t", Network::base(), kTrading);
  ASSERT_TRUE(evm);
  EXPECT_EQ(evm->address, "0xabcdef0000000000000000000000000000000001");
  EXPECT_FALSE(evm->limit || evm->limitSince || evm->raise);
  const auto sol = AV::make(Vault::Kind::squads, " " + kSquads + " ", Network::solana(), kSolTrading);
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->address, kSquads);  // Solana keeps its case
}

TEST(AllowanceVault, RecordsReadBackAreHeldToTheSameChecks) {
  // A stored record only checked for types could hold a Safe on Solana or pay itself.
  Vault stored = safe(500, T, Vault::Raise{600, T + kHour});
  // Spaces and capitals in a stored address are repaired rather than refused, and the limit, its
  // date and the raise come through unchanged.
  stored.address = " 0x1111111111111111111111111111111111111ABC ";
  const auto kept = AV::checked(stored);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->address, "0x1111111111111111111111111111111111111abc");
  EXPECT_EQ(kept->limit, 500);
  EXPECT_EQ(kept->limitSince, T);
  EXPECT_EQ(kept->raise, (Vault::Raise{600, T + kHour}));

  Vault onSolana = safe();
  onSolana.network = Network::solana();
  EXPECT_FALSE(AV::checked(onSolana));
  Vault paysItself = safe();
  paysItself.trading = "0x1111111111111111111111111111111111111111";
  EXPECT_FALSE(AV::checked(paysItself));
  Vault badAddress = safe();
  badAddress.address = "not an address";
  EXPECT_FALSE(AV::checked(badAddress));
}

// An amount out of range costs only its own part of the record. A bad limit goes together with its
// date, a bad raise goes alone, and the vault itself is kept.
TEST(AllowanceVault, ARecordReadBackKeepsNoLimitOrRaiseOutOfRange) {
  // Settings edited by hand or a phone's record could carry amounts no trader could set.
  for (const double bad : {0.0, 0.5, -20.0, 10'000'001.0, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(bad);
    const auto limit = AV::checked(safe(bad, T, Vault::Raise{600, T + kHour}));
    ASSERT_TRUE(limit);
    EXPECT_FALSE(limit->limit);
    EXPECT_FALSE(limit->limitSince);
    EXPECT_EQ(limit->raise, (Vault::Raise{600, T + kHour})) << "a sound raise stays";
    const auto raise = AV::checked(safe(500, T, Vault::Raise{bad, T + kHour}));
    ASSERT_TRUE(raise);
    EXPECT_EQ(raise->limit, 500);
    EXPECT_FALSE(raise->raise);
  }
  // Both ends of the range, 1 and 10,000,000, are inclusive.
  const auto edges = AV::checked(safe(1, T, Vault::Raise{10'000'000, T}));
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->limit, 1);
  EXPECT_EQ(edges->raise, (Vault::Raise{10'000'000, T}));
}

TEST(AllowanceVault, SetCutsAtOnceAndLetsARaiseWait) {
  Vault v = AV::set(safe(), 500, T);
  EXPECT_EQ(v, safe(500, T));

  v = AV::set(v, 400, T + kHour);  // a cut is at once
  EXPECT_EQ(v, safe(400, T + kHour));

  v = AV::set(v, 600, T + 2 * kHour);  // a raise waits
  EXPECT_EQ(v, safe(400, T + kHour, Vault::Raise{600, T + 2 * kHour}));
  EXPECT_EQ(AV::set(v, 600, T + kDay), v) << "asking again does not restart the wait";

  // A different amount replaces the pending raise and starts a new wait, here from T + kDay; the
  // limit of 400 stays in force meanwhile.
  const Vault other = AV::set(v, 700, T + kDay);
  EXPECT_EQ(other, safe(400, T + kHour, Vault::Raise{700, T + kDay}));
  // Asking for the current 400 cancels the raise but keeps the limit's old date, T + kHour. The
  // cut to 300 on the next line is a new limit, so its date moves to T + kDay.
  EXPECT_EQ(AV::set(other, 400, T + kDay), safe(400, T + kHour)) << "the limit itself drops the raise";
  EXPECT_EQ(AV::set(other, 300, T + kDay), safe(300, T + kDay)) << "a cut drops the raise";
}

TEST(AllowanceVault, SetIgnoresAmountsOutOfRangeButStillSettlesADueRaise) {
  const Vault waiting = safe(100, T - kDay, Vault::Raise{150, T});
  // The settled limit is dated from the moment the wait ended, and no raise is left behind.
  const Vault settled = safe(150, T + AV::raiseWait);
  for (double bad : {0.5, 0.0, -10.0, std::numeric_limits<double>::infinity(), std::nan(""), 10'000'001.0}) {
    EXPECT_EQ(AV::set(waiting, bad, T + kHour), waiting) << bad;
    // set settles a due raise before it looks at the new amount, so even a refused amount returns
    // 150 in place of 100.
    EXPECT_EQ(AV::set(waiting, bad, T + AV::raiseWait), settled) << bad;
    EXPECT_FALSE(AV::takes(bad)) << bad;
  }
  EXPECT_EQ(AV::set(safe(), 1, T).limit, 1);
  EXPECT_EQ(AV::set(safe(), 10'000'000, T).limit, 10'000'000);
}

TEST(AllowanceVault, ARaiseAppliesAtExactlyTheEndOfItsWait) {
  const Vault waiting = safe(100, T - kDay, Vault::Raise{150, T});
  // One second short of 48 hours changes nothing; at 172,800 seconds the raise is in force.
  EXPECT_EQ(AV::due(waiting, T + 172'799), waiting);
  EXPECT_EQ(AV::due(waiting, T + 172'800), safe(150, T + 172'800));
  // Settled days later, the limit still counts from the end of the wait.
  EXPECT_EQ(AV::due(waiting, T + 10 * kDay), safe(150, T + 172'800));
  EXPECT_EQ(AV::due(safe(100, T), T + 10 * kDay), safe(100, T));
}

TEST(AllowanceVault, PlanTakesTheSmallestDailyStopElseTheTypicalBadDay) {
  const Calendar utc = Calendar::utc();
  const std::vector<AdoptedRule> stops = {rule(RuleSpec::DailyStop{300}), rule(RuleSpec::DailyStop{200}),
                                          rule(RuleSpec::TimeStop{600})};
  // The smaller of 300 and 200 wins, and no trades are needed. The time stop plays no part. The
  // last field is true when the amount comes from a daily stop and false when it comes from past
  // losses.
  EXPECT_EQ(AV::plan(stops, {}, utc), (AV::Plan{200, std::nullopt, true}));

  std::vector<AdoptedRule> sized = stops;
  for (auto spec : {RuleSpec{RuleSpec::SizeCap{0, 100}}, RuleSpec{RuleSpec::OpenLimit{4}},
                    RuleSpec{RuleSpec::SizeCap{0, 250}}, RuleSpec{RuleSpec::OpenLimit{3}}})
    sized.push_back(rule(spec));
  // The second amount is cap times open positions, 250 * 3 = 750. It stays empty unless both kinds
  // of rule are present.
  EXPECT_EQ(AV::plan(sized, {}, utc), (AV::Plan{200, 750.0, true})) << "the last open limit, the largest cap";

  const std::vector<AdoptedRule> capOnly = {rule(RuleSpec::SizeCap{0, 250})};
  const std::vector<RoundTrip> twoBadDays = {closedWith(-1234, T), closedWith(-900, T + kDay)};
  // Two losing days are too few to call a day typical, so without a daily stop there is no plan.
  EXPECT_FALSE(AV::plan(capOnly, twoBadDays, utc));
  EXPECT_FALSE(AV::plan({}, {}, utc));

  const std::vector<RoundTrip> threeBadDays = {closedWith(-1234, T), closedWith(-900, T + kDay),
                                               closedWith(-2000, T + 2 * kDay)};
  // Of the losses 900, 1234 and 2000 the middle one is 1234, which the plan gives as 1200. A mean
  // would be 1378, pulled up by the worst day.
  EXPECT_EQ(AV::plan(capOnly, threeBadDays, utc), (AV::Plan{1200, std::nullopt, false}));
  const std::vector<AdoptedRule> capAndOpen = {rule(RuleSpec::SizeCap{0, 250}), rule(RuleSpec::OpenLimit{2})};
  EXPECT_EQ(AV::plan(capAndOpen, threeBadDays, utc), (AV::Plan{1200, 500.0, false}));
}

TEST(AllowanceVault, CheckComparesTheChainWithOneDollarOfTolerance) {
  const Vault limited = safe(100, T - kDay);
  struct Row {
    std::optional<double> onChain;
    bool daily;
    Vault vault;
    AV::Check want;
  };
  // A missing, zero, negative or NaN reading counts as no allowance. The period is judged before
  // the amount: 100 equals the limit but is not daily, so it is otherPeriod. With a limit of 100,
  // 100.9 and 99.1 lie within a dollar and match, while 101.5 and 98.5 do not. A vault without a
  // limit reports a daily allowance of 5 as raised. In the last two rows the 48-hour wait has
  // passed after 49 hours but not after 47, so 150 matches first and is raised second.
  const std::vector<Row> rows = {
      {std::nullopt, true, limited, {Case::none, 0}},
      {0, true, limited, {Case::none, 0}},
      {-5, true, limited, {Case::none, 0}},
      {std::nan(""), true, limited, {Case::none, 0}},
      {100, false, limited, {Case::otherPeriod, 100}},
      {100.9, true, limited, {Case::matches, 0}},
      {99.1, true, limited, {Case::matches, 0}},
      {101.5, true, limited, {Case::raised, 101.5}},
      {98.5, true, limited, {Case::lower, 98.5}},
      {5, true, safe(), {Case::raised, 5}},
      // A raise to 150 asked 49 hours ago counts as the limit.
      {150, true, safe(100, T - 5 * kDay, Vault::Raise{150, T - 49 * kHour}), {Case::matches, 0}},
      {150, true, safe(100, T - 5 * kDay, Vault::Raise{150, T - 47 * kHour}), {Case::raised, 150}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AV::check(row.onChain, row.daily, row.vault, T), row.want)
        << (row.onChain ? std::to_string(*row.onChain) : "none") << (row.daily ? " daily" : " weekly");
  }
}

TEST(AllowanceVault, TopUpsCountTheVaultsDepositsByDay) {
  const Calendar utc = Calendar::utc();
  const Date day0 = utc.startOfDay(T);  // the day the limit took effect
  const Date now = day0 + 2 * kDay + 12 * kHour;
  // The limit starts at 03:00 and the first deposit arrives at 05:00. That 300 comes after the
  // limit and above it, yet the whole starting day is exempt.
  const Vault vault = safe(100, day0 + 3 * kHour);
  // The two transfers of 60 and 50 are each under the limit and only exceed it as a day's sum, 110
  // against 100 plus a dollar. The rows of 900 would stand out in the totals if a withdrawal,
  // another or unknown sender, another chain or a future deposit were counted.
  const std::vector<CashFlow> flows = {
      flow(day0 + 5 * kHour, 300),                       // the limit's own day: never over
      flow(day0 + kDay + kHour, 60),                     // one day of 110 in 2 transfers
      flow(day0 + kDay + 9 * kHour, 50),
      flow(now - kHour, 100.5),                          // within the tolerance
      flow(now - kHour, 900, kSafe, CashFlow::Kind::withdrawal),
      flow(now - kHour, 900, std::string("0x3333333333333333333333333333333333333333")),
      flow(now - kHour, 900, std::nullopt),
      flow(now - kHour, 900, kSafe, CashFlow::Kind::deposit, Network::solana()),
      flow(now + kHour, 900),                            // after now
  };
  const auto got = AV::topUps(flows, vault, 100, utc, now);
  // Newest day first, each with its midnight, its sum and its number of transfers.
  const std::vector<AV::TopUps::Day> days = {{day0 + 2 * kDay, 100.5, 1}, {day0 + kDay, 110, 2}, {day0, 300, 1}};
  EXPECT_EQ(got.days, days);
  EXPECT_EQ(got.today, 100.5);
  EXPECT_EQ(got.over, (std::vector<AV::TopUps::Day>{{day0 + kDay, 110, 2}}));

  EXPECT_TRUE(AV::topUps(flows, vault, std::nullopt, utc, now).over.empty());
  EXPECT_TRUE(AV::topUps(flows, safe(100), 100, utc, now).over.empty()) << "no limit date, no day over";
  // Moving now on by a day brings the 900 deposit at 13:00 into the past, but it belongs to the
  // day before, so today's sum is still 0.
  EXPECT_EQ(AV::topUps(flows, vault, 100, utc, now + kDay).today, 0) << "nothing came in on the next day";
}

}  // namespace allowance_tests
}  // namespace
}  // namespace qx
