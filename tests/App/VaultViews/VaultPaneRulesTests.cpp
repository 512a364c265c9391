// What the vault pane decides without drawing: the limit text it takes, the record its form
// makes, the networks and wallets it offers, and the sentences of the raise, the overrun days,
// the chain comparison and a failed read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Foundation/Calendar.h"
#include "Charts/MoneyCard.h"
#include "Foundation/Fmt.h"
#include "Theme/Display.h"
#include "VaultViews/VaultPane.h"
#include "VaultViews/VaultPaneRules.h"

namespace qx::app {
namespace {
namespace vault_pane_rules_tests {

namespace Rules = VaultPaneRules;

constexpr Date kAt = 1'780'000'000;  // 2026-05-28 20:26:40 UTC
// Differs from the trading wallet, as a vault must: the form refuses a vault that is its own
// trading wallet.
const std::string kSafe = "0x3333333333333333333333333333333333333333";
const std::string kTrading = "0x1111111111111111111111111111111111111111";

// The locale is shared by the process, so it is set before and restored after each test. TearDown
// also runs when an ASSERT leaves a test early, which a restore on the last line would not.
class VaultPaneRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = Fmt::currentLocale();
    Fmt::setCurrentLocale("en_US");
  }
  void TearDown() override { Fmt::setCurrentLocale(before_); }

  // A vault on Base whose limit took effect ten days before kAt. make gives an optional,
  // dereferenced without a check, so the constants above must stay addresses it takes.
  static Vault safe(std::optional<double> limit = 100) {
    Vault vault = *AllowanceVault::make(Vault::Kind::safe, kSafe, Network::base(), kTrading);
    vault.limit = limit;
    vault.limitSince = kAt - 10 * 86'400;
    return vault;
  }
  Calendar utc = Calendar::utc();

 private:
  std::string before_;
};

TEST_F(VaultPaneRulesTest, ALimitTextReadsOnlyAsAPlainAmountWithinTheBounds) {
  struct Case {
    std::string text;
    std::optional<double> amount;
  };
  // Dollar signs and commas are dropped wherever they stand, so "$$1,,0" reads as 10. What is left
  // must be a plain number from 1 to 10,000,000, both ends included. Blanks are refused, not
  // trimmed, and so are "inf", "nan" and "1e400", which a general number parser might let through.
  const std::vector<Case> cases{
      {"$1,500", 1500},       {"1500", 1500},     {"12.5", 12.5},          {"1", 1},
      {"10,000,000", 1e7},    {"$$1,,0", 10},     {"1 500", std::nullopt}, {" 100", std::nullopt},
      {"100 ", std::nullopt}, {"0.5", std::nullopt}, {"10000001", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt},     {"$", std::nullopt}, {"-5", std::nullopt},    {"inf", std::nullopt},
      {"nan", std::nullopt},  {"1e400", std::nullopt}, {"100usd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Rules::typed(c.text), c.amount);
  }
}

TEST_F(VaultPaneRulesTest, TheFormMakesARecordOnlyFromAddressesTheCoreTakes) {
  // Blanks around the typed address go; the trading wallet comes from the picker as stored.
  const auto made = Rules::draft(Vault::Kind::safe, " \t" + kSafe + "  ", Network::base(), kTrading);
  // An ASSERT, because the next lines dereference the record.
  ASSERT_TRUE(made);
  EXPECT_EQ(made->address, kSafe);
  EXPECT_EQ(made->trading, kTrading);

  struct Case {
    const char* why;
    Vault::Kind kind;
    std::string address;
    Network network;
    std::string trading;
  };
  // Each row has one thing wrong, so a refusal points to one rule. Hex addresses are compared
  // without regard to case, a Solana address has at least 32 characters, and the trimming that
  // takes blanks off the ends does not mend one in the middle.
  const std::vector<Case> refused{
      {"41 hex digits", Vault::Kind::safe, "0x" + std::string(41, '3'), Network::base(), kTrading},
      {"the trading wallet itself, in other letters", Vault::Kind::safe, "0xABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCD",
       Network::base(), "0xabcdefabcdefabcdefabcdefabcdefabcdefabcd"},
      {"no trading wallet", Vault::Kind::safe, kSafe, Network::base(), ""},
      {"a Solana address of 31 characters", Vault::Kind::squads, std::string(31, '2'), Network::solana(),
       "So1anaTradingWa11etSo1anaTradingWa11etSo1an"},
      {"a Safe on Solana", Vault::Kind::safe, kSafe, Network::solana(), kTrading},
      {"a space inside", Vault::Kind::safe, "0x33333333333333333333 333333333333333333", Network::base(), kTrading},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(Rules::draft(c.kind, c.address, c.network, c.trading));
  }
}

TEST_F(VaultPaneRulesTest, EachKindOffersItsNetworksAndTheWalletsThatReadThem) {
  EXPECT_EQ(Rules::networks(Vault::Kind::safe), VaultRequests::safeNetworks());
  // firstNetwork is compared with front(), which must not be called on an empty list.
  ASSERT_FALSE(VaultRequests::safeNetworks().empty());
  EXPECT_EQ(Rules::firstNetwork(Vault::Kind::safe), VaultRequests::safeNetworks().front());
  EXPECT_EQ(Rules::networks(Vault::Kind::squads), std::vector<Network>{Network::solana()});

  // One wallet reads both networks and the other only Base, so filtering by Ethereum must drop
  // exactly one.
  const auto onEthereum = *Wallet::create(kTrading, "Main", {Network::ethereum(), Network::base()});
  const auto onBase = *Wallet::create("0x4444444444444444444444444444444444444444", "", {Network::base()});
  const std::vector<Wallet> all{onBase, onEthereum};
  EXPECT_EQ(Rules::wallets(all, Network::ethereum()), std::vector<Wallet>{onEthereum});
  EXPECT_EQ(Rules::wallets(all, Network::base()), all) << "in the trader's order";
  // The first match in the trader's order wins. With no match the answer is an empty string, which
  // the form then refuses as a missing trading wallet.
  EXPECT_EQ(Rules::firstTrading(all, Network::base()), onBase.address);
  EXPECT_EQ(Rules::firstTrading(all, Network::solana()), "");
  EXPECT_EQ(Rules::openingNetwork({onBase}), Network::base()) << "where a wallet can take the limit";
  // With no wallets to go by, the choice falls back to the first network a Safe can be on.
  EXPECT_EQ(Rules::openingNetwork({}), VaultRequests::safeNetworks().front());
  EXPECT_EQ(Rules::addWallet(Network::solana()),
            "Add a Solana wallet to Vornacle first. The vault gives its limit to one of your trading wallets.");
}

TEST_F(VaultPaneRulesTest, ARaiseNamesItsDayAndTheMomentFortyEightHoursLater) {
  // kAt is May 28, 20:26:40 UTC; 48 hours later is May 30, 20:26:40, written as 8:26 PM without
  // the seconds. The character before PM is a narrow no-break space, so a plain space in the
  // expected text would not match.
  const Vault::Raise raise{300, kAt};
  EXPECT_EQ(Rules::raiseText(raise, utc),
            "You requested $300 on May 28. An increase starts 48 hours after the request, at May 30, 8:26\u202fPM.");
  EXPECT_EQ(Rules::limitText(200), "Limit set in Vornacle: $200 each day.");
}

TEST_F(VaultPaneRulesTest, ThePlanSentencesAndWhenItsButtonIsOffered) {
  // Filled by position: the daily limit, the amount for open positions if known, and whether the
  // limit comes from a rule. The second plan has no such amount, so floatText gives nothing for
  // it.
  const AllowanceVault::Plan rule{200, 1500, true};
  const AllowanceVault::Plan typical{150, std::nullopt, false};
  EXPECT_EQ(Rules::planText(rule), "Your daily stop gives a limit of $200 each day.");
  EXPECT_EQ(Rules::planText(typical),
            "Your median losing day gives a limit of $150 each day. Follow a daily stop to set the limit from a rule.");
  EXPECT_EQ(Rules::planText(std::nullopt),
            "Vornacle cannot calculate a limit from your rules yet. Follow a daily stop, or enter a limit.");
  EXPECT_EQ(Rules::floatText(rule), "Your size cap and your position limit allow $1,500 in open positions. Keep that "
                                    "amount in the trading wallet.");
  EXPECT_FALSE(Rules::floatText(typical));
  // A plan is offered when no limit is set or when the limit differs from it, even by a cent. It
  // is not offered when it would change nothing.
  EXPECT_TRUE(Rules::offersPlan(rule, std::nullopt));
  EXPECT_TRUE(Rules::offersPlan(rule, 200.01));
  EXPECT_FALSE(Rules::offersPlan(rule, 200));
  EXPECT_FALSE(Rules::offersPlan(std::nullopt, std::nullopt));
}

TEST_F(VaultPaneRulesTest, OnlyDaysAfterTheLimitTookEffectAndAboveItByMoreThanADollarAreOverruns) {
  Vault vault = safe(100);
  // Five days before kAt is May 23. That day does not count, although $150 came in, because the
  // limit started during it.
  vault.limitSince = kAt - 5 * 86'400;
  const auto fromVault = [&](Date time, double usd) {
    CashFlow flow;
    flow.kind = CashFlow::Kind::deposit;
    flow.network = Network::base();
    // The vault as counterparty marks the deposit as money that came from it.
    flow.counterparty = vault.address;
    flow.time = time;
    flow.usd = usd;
    return flow;
  };
  const std::vector<CashFlow> flows{
      fromVault(kAt - 5 * 86'400 + 60, 150),  // the day the limit was set
      fromVault(kAt - 3 * 86'400, 80),        fromVault(kAt - 2 * 86'400, 101),
      fromVault(kAt - 86'400, 150),           fromVault(kAt - 600, 30),
  };
  // With a limit of $100, the $80 day is under it and the $101 day is over by exactly one dollar,
  // which is still allowed. Only May 27 with $150 counts. The $30 from ten minutes before kAt is
  // today's sum.
  const auto ups = AllowanceVault::topUps(flows, vault, vault.limit, utc, kAt);
  EXPECT_EQ(Rules::todayText(ups), "Today: $30.00.");
  EXPECT_EQ(MoneyCard::overrun(ups, utc), "1 day went over the limit. Last: May 27, $150.");

  // The later day is passed in first, so the one named must be chosen by date and not by its place
  // in the list.
  const auto twice = AllowanceVault::topUps({flows[3], fromVault(kAt - 4 * 86'400, 120)}, vault, vault.limit, utc, kAt);
  EXPECT_EQ(MoneyCard::overrun(twice, utc), "2 days went over the limit. Last: May 27, $150.") << "the latest named";

  const auto noLimit = AllowanceVault::topUps(flows, vault, std::nullopt, utc, kAt);
  EXPECT_FALSE(MoneyCard::overrun(noLimit, utc));
  EXPECT_EQ(Rules::todayText(AllowanceVault::TopUps{}), "Today: $0.00.");
}

TEST_F(VaultPaneRulesTest, TheChainIsComparedWithTheLimitAllowingADollarEitherWay) {
  struct Case {
    VaultRequests::SafeState state;
    std::string sentence;
  };
  // Amounts are held against a limit of $100. $101 is within the dollar and agrees, while $101.50
  // and $98.50 are outside it. The fourth value is the period in minutes: 1440 is a day, 60 is an
  // hour and 0 means one time. A wrong period is reported even when the amount equals the limit.
  const std::vector<Case> cases{
      {{true, 101, 40, 1440, true}, "The Safe gives $101 each day. This agrees with your limit. Used in this period: $40.00."},
      {{true, 101.5, 0, 1440, true},
       "The Safe gives $102 each day. This is more than your limit: the increase did not wait 48 hours."},
      {{true, 98.5, 0, 1440, true}, "The Safe gives $98.50 each day. This is less than your limit."},
      {{true, 100, 0, 60, true}, "The Safe gives $100 each 1 hour, not each day. This does not agree with your limit."},
      {{true, 100, 0, 0, true}, "The Safe gives $100 one time, not each day. This does not agree with your limit."},
      {{true, 0, 0, 1440, false}, "The Safe has no limit for your trading wallet."},
      {{false, 0, 0, 0, false}, "The Safe does not have the allowance module."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(Rules::comparison(c.state, safe(), kAt), c.sentence);
  }
  // A raise whose 48 hours are over counts as the limit.
  Vault raised = safe(100);
  // One second past the wait, so the raise to $200 is in force. Held against the old $100, the
  // same reading would be called more than the limit.
  raised.raise = Vault::Raise{200, kAt - AllowanceVault::raiseWait - 1};
  EXPECT_EQ(Rules::comparison({true, 200, 0, 1440, true}, raised, kAt),
            "The Safe gives $200 each day. This agrees with your limit. Used in this period: $0.00.");
}

TEST_F(VaultPaneRulesTest, AReadReplacesTheStateButAFailureKeepsTheLastGoodOne) {
  // In order: the last reading, whether the address turned out not to be a Safe, and the failure
  // sentence.
  const VaultPane::ReadState good{VaultRequests::SafeState{true, 100, 5, 1440, true}, false, std::nullopt};
  const VaultPane::ReadState empty{};

  // good.safe is already an optional, and wrapping it this way copies it instead of nesting it, so
  // this passes a successful read.
  EXPECT_EQ(VaultPane::after(empty, std::optional(good.safe)), good);
  // An empty optional is a successful read that found nothing, so the old reading goes. That
  // differs from an exception, which leaves it in place.
  EXPECT_EQ(VaultPane::after(good, std::optional<VaultRequests::SafeState>()), empty) << "no allowance to read";

  const auto refused =
      VaultPane::after(good, std::make_exception_ptr(std::runtime_error("Base: the node refused the call")));
  // The old reading stays beside the failure, so the pane can still show the last known state. The
  // sentence ends with the exception's own text.
  EXPECT_EQ(refused.safe, good.safe);
  EXPECT_FALSE(refused.notSafe);
  EXPECT_EQ(refused.failure, "Vornacle cannot read the Safe at this time. Base: the node refused the call");

  // This exception is an answer about the address and not a passing failure, so the last reading
  // is dropped and a fixed sentence takes its place.
  const auto notSafe = VaultPane::after(good, std::make_exception_ptr(VaultRequests::NotASafe()));
  EXPECT_EQ(notSafe, (VaultPane::ReadState{std::nullopt, true, "This address is not a Safe."}));

  // A good read after a failure clears the failure.
  EXPECT_EQ(VaultPane::after(refused, std::optional(good.safe)), good);
}

TEST_F(VaultPaneRulesTest, ACallReadsAsItsNameAndValuesOverItsTarget) {
  // Each argument is a type, a name and a value. The line shows only the values, in call order,
  // after the number the caller gives.
  const VaultRequests::Call call{"0xModule", "setAllowance", {{"address", "delegate", kTrading}, {"uint96", "amount", "5"}}};
  EXPECT_EQ(Rules::callLine(3, call), "3. setAllowance(" + kTrading + ", 5)");
  EXPECT_EQ(Rules::targetLine(call), "\u2192 0xModule");
}

}  // namespace vault_pane_rules_tests
}  // namespace
}  // namespace qx::app
