/*
 * Drives a WalletEntry through typed text, name lookup and network picking, with scripted readers
 * answering in memory, and checks what it offers, ticks and turns into a wallet. Setting the text
 * comes first and decides the badge, the problem and the network choices; a name has to be looked
 * up before its networks are picked. Lookup and pick each run in one call or as a begin and finish
 * pair joined by a mark, and the split form lets a test change the text in between. The last two
 * tests check the Etherscan plan line and the help offered for a failed read.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Onboarding/ReadHelp.h"
#include "Onboarding/WalletEntry.h"

namespace qx::app {
namespace {
namespace wallet_entry_tests {  // the file's own names, apart from its folder's in the unity build

// 0x and 40 hex digits. Shortened for a badge it is the first six characters, an ellipsis and the
// last four: 0x1111…1111.
const std::string kEvm = "0x1111111111111111111111111111111111111111";
const std::string kSol = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

/// Readers scripted per test: which networks can be read, which show activity, and what
/// names point to. Records every activity question.
struct Script {
  std::set<std::string> unavailable;
  // An id that is absent and an id mapped to nullopt both answer "unknown"; only a stored false
  // says that the network had no activity.
  std::map<std::string, std::optional<bool>> activity;
  // Keys match by exact spelling, so "Alice.ETH" is not found as "alice.eth".
  std::map<std::string, std::string> names;
  std::vector<std::string> asked;

  // The lambdas hold a pointer to this Script, so it must outlive every entry using them; the
  // tests declare the script before the entry for that reason. They read the maps when called, not
  // when made.
  EntryReaders readers() {
    EntryReaders r;
    r.status = [this](const Network& n) { return SourceStatus{!unavailable.contains(n.id()), std::nullopt}; };
    r.activity = [this](const std::string&, const Network& n, std::stop_token) -> std::optional<bool> {
      asked.push_back(n.id());
      const auto found = activity.find(n.id());
      return found == activity.end() ? std::nullopt : found->second;
    };
    r.resolve = [this](const std::string& name, std::stop_token) {
      const auto found = names.find(name);
      // The exception's text is what the entry later shows as its problem, so its wording matters
      // to the failed lookup test.
      if (found == names.end()) throw std::runtime_error(name + " has no address.");
      return found->second;
    };
    return r;
  }
};

// Keeps the order of the networks, so comparing the result checks order as well as membership.
std::vector<std::string> ids(const std::vector<Network>& networks) {
  std::vector<std::string> out;
  for (const auto& n : networks) out.push_back(n.id());
  return out;
}

// The eight networks offered for an address of the 0x form, in the order the entry lists them.
// Adding a network changes this list and the counts of 8 and 7 used below.
const std::vector<std::string> kEvmChoices{"ethereum", "base", "arbitrum", "optimism", "polygon", "bsc", "avalanche",
                                           "hyperliquid"};

TEST(WalletEntry, KindsOfText) {
  struct Case {
    std::string typed;
    std::optional<WalletEntry::Badge> badge;
    // Separate from the badge: the import form has the badge "Not an address" but no problem,
    // while "hello world" has both.
    bool problem;
    std::vector<std::string> choices;
    // The typed text without its surrounding blanks, or empty while a name has no address yet.
    std::string walletAddress;
  };
  const std::vector<Case> cases{
      {"  " + kEvm + " \n", WalletEntry::Badge{"Ethereum-style", true}, false, kEvmChoices, kEvm},
      {"Alice.ETH", WalletEntry::Badge{"Name lookup\u2026", true}, false, {}, ""},
      {kSol, WalletEntry::Badge{"Solana", true}, false, {"solana"}, kSol},
      {" \n\t ", std::nullopt, false, {}, ""},
      {"import:coinbase:main", WalletEntry::Badge{"Not an address", false}, false, {"coinbase", "kraken", "binance"},
       "import:coinbase:main"},
      {"hello world", WalletEntry::Badge{"Not an address", false}, true, {}, "hello world"},
      // Copied from a web page or a chat: Unicode blanks and line breaks at either end.
      {"alice.eth\u00a0", WalletEntry::Badge{"Name lookup\u2026", true}, false, {}, ""},
      {"\u2028" + kEvm, WalletEntry::Badge{"Ethereum-style", true}, false, kEvmChoices, kEvm},
      {kEvm + "\u00a0", WalletEntry::Badge{"Ethereum-style", true}, false, kEvmChoices, kEvm},
      {"\u3000" + kSol + "\u2029\u0085", WalletEntry::Badge{"Solana", true}, false, {"solana"}, kSol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Script script;
    WalletEntry entry(script.readers());
    entry.setAddress(c.typed);
    EXPECT_EQ(entry.badge(), c.badge);
    EXPECT_EQ(entry.problem().has_value(), c.problem);
    EXPECT_EQ(ids(entry.choices()), c.choices);
    EXPECT_EQ(entry.walletAddress(), c.walletAddress);
    // Settled implies a badge, so the blank text, which has none, must not count as settled.
    EXPECT_FALSE(entry.settled() && !c.badge);
    // Without a choice there is no network to tick, so blank text, a name still to be looked up
    // and unrecognised text yield no wallet.
    if (c.choices.empty()) { EXPECT_FALSE(entry.wallet("")); }
  }
}

// The three exchanges are ticked without any activity question. The entry stays unsettled, yet a
// wallet can still be made from it, with an empty label.
TEST(WalletEntry, VenueFormIsOfferedTickedButNeverSettled) {
  Script script;
  WalletEntry entry(script.readers());
  entry.setAddress("import:coinbase:main");
  entry.pickNetworks();
  EXPECT_EQ(ids(entry.selected()), (std::vector<std::string>{"coinbase", "kraken", "binance"}));
  EXPECT_FALSE(entry.settled());
  EXPECT_TRUE(script.asked.empty());
  const auto wallet = entry.wallet("");
  ASSERT_TRUE(wallet);
  EXPECT_TRUE(wallet->label.empty());
}

TEST(WalletEntry, NameResolvesAndLabelsTheWalletInLowerCase) {
  Script script;
  // Spelled as typed, which shows that the resolver gets the trimmed name with its case kept; the
  // lower case appears only in the wallet's label.
  script.names["Alice.ETH"] = kEvm;
  WalletEntry entry(script.readers());
  entry.setAddress(" Alice.ETH ");
  EXPECT_TRUE(entry.selected().empty());
  EXPECT_FALSE(entry.wallet(""));  // still resolving: nothing to add
  entry.lookUpName();
  EXPECT_EQ(entry.resolved(), kEvm);
  EXPECT_EQ(entry.badge(), (WalletEntry::Badge{"0x1111\u20261111", true}));
  entry.pickNetworks();
  EXPECT_TRUE(entry.settled());
  const auto wallet = entry.wallet("");
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->address, kEvm);
  EXPECT_EQ(wallet->label, "alice.eth");
  // A label that is passed in wins over the looked-up name.
  EXPECT_EQ(entry.wallet("Trading")->label, "Trading");

  // Deleting the last letter: no longer a name, and no address either.
  entry.setAddress("Alice.ET");
  // New text drops the address found for the old one; otherwise the wallet would carry an address
  // that the text no longer names.
  EXPECT_FALSE(entry.resolved());
  EXPECT_EQ(entry.badge()->text, "Not an address");
  EXPECT_TRUE(entry.problem());
}

TEST(WalletEntry, FailedLookupShowsTheMessage) {
  Script script;
  WalletEntry entry(script.readers());
  entry.setAddress("nobody.sol");
  entry.lookUpName();
  EXPECT_EQ(entry.badge(), (WalletEntry::Badge{"Name not found", false}));
  EXPECT_EQ(entry.problem(), "nobody.sol has no address.");
  EXPECT_FALSE(entry.settled());
}

// Each lookup carries a mark, and only the latest mark may write a result.
TEST(WalletEntry, SupersededLookupWritesNothing) {
  Script script;
  WalletEntry entry(script.readers());
  entry.setAddress("alice.eth");
  const auto first = entry.beginLookup();
  ASSERT_TRUE(first);
  entry.setAddress("alice.eth2.eth");
  const auto second = entry.beginLookup();
  ASSERT_TRUE(second);
  // The first lookup succeeds late. If its mark were ignored, alice.eth2.eth would be given the
  // address of alice.eth.
  entry.finishLookup(first->mark, true, kEvm);
  ASSERT_TRUE(entry.lookup());
  EXPECT_EQ(entry.lookup()->state, WalletEntry::Lookup::State::resolving);
  EXPECT_EQ(entry.lookup()->name, "alice.eth2.eth");
  // The last argument is the address on success and the message on failure.
  entry.finishLookup(second->mark, false, "gone");
  EXPECT_EQ(entry.lookup()->state, WalletEntry::Lookup::State::failed);
}

TEST(WalletEntry, ActivityUnticksUntouchedNetworksButKeepsHandToggledOnes) {
  Script script;
  // Worked through: ethereum and polygon are unticked, base is kept for its activity, arbitrum is
  // kept because it was toggled, and the other four have no answer and stay.
  script.activity = {{"base", true}, {"ethereum", false}, {"arbitrum", false}, {"polygon", false}};
  WalletEntry entry(script.readers());
  entry.setAddress(kEvm);
  const auto task = entry.beginPick();
  EXPECT_TRUE(entry.checking());
  EXPECT_EQ(entry.badge()->text, "EVM \u00b7 checking network\u2026");
  EXPECT_EQ(entry.picked().size(), 8u);
  // While the check runs the trader unticks arbitrum and then ticks it again.
  entry.toggle(Network::arbitrum());
  // Two toggles restore the tick but still count as a touch, so the false answer for arbitrum must
  // not remove it.
  entry.toggle(Network::arbitrum());
  for (const auto& n : task.ask) ASSERT_TRUE(entry.record(task.mark, n, script.readers().activity(kEvm, n, {})));
  entry.finishPick(task.mark);
  EXPECT_FALSE(entry.checking());
  // base had activity; arbitrum was touched; networks without an answer keep their tick.
  EXPECT_EQ(ids(entry.selected()),
            (std::vector<std::string>{"base", "arbitrum", "optimism", "bsc", "avalanche", "hyperliquid"}));
  EXPECT_EQ(entry.activity().at(Network::ethereum()), false);
  // An unknown answer leaves no entry at all, so a reader of this map must tell "absent" from
  // "false".
  EXPECT_FALSE(entry.activity().contains(Network::optimism()));
}

// A false answer unticks a network only when some other network had activity. Here two answers are
// false and six unknown, so all eight stay ticked rather than leaving the trader a partial guess.
TEST(WalletEntry, NoActivityAnywhereKeepsEveryNetworkTicked) {
  Script script;
  script.activity = {{"base", false}, {"ethereum", false}};
  WalletEntry entry(script.readers());
  entry.setAddress(kEvm);
  entry.pickNetworks();
  EXPECT_EQ(ids(entry.selected()), kEvmChoices);
}

// Seven of the eight networks cannot be read. They are still listed as locked, but are neither
// asked about nor put into the wallet, which leaves hyperliquid alone.
TEST(WalletEntry, WithoutAKeyEvmChainsAreLockedAndNeverAsked) {
  Script script;
  script.unavailable = {"ethereum", "base", "arbitrum", "optimism", "polygon", "bsc", "avalanche"};
  script.activity = {{"hyperliquid", true}};
  WalletEntry entry(script.readers());
  entry.setAddress(kEvm);
  entry.pickNetworks();
  EXPECT_EQ(script.asked, std::vector<std::string>{"hyperliquid"});
  EXPECT_EQ(ids(entry.selected()), std::vector<std::string>{"hyperliquid"});
  EXPECT_EQ(entry.locked().size(), 7u);
  EXPECT_EQ(entry.wallet("")->networks, std::vector<Network>{Network::hyperliquid()});
}

TEST(WalletEntry, SupersededPickChangesNothing) {
  Script script;
  WalletEntry entry(script.readers());
  entry.setAddress(kEvm);
  const auto old = entry.beginPick();
  entry.setAddress(kSol);
  const auto next = entry.beginPick();
  // A Solana address has a single choice, which is ticked without asking about activity.
  EXPECT_TRUE(next.ask.empty());
  // The answer belongs to the pick for the earlier address; record refuses it by returning false,
  // and base does not reach the activity map.
  EXPECT_FALSE(entry.record(old.mark, Network::base(), true));
  entry.finishPick(old.mark);
  entry.finishPick(next.mark);
  EXPECT_FALSE(entry.checking());
  EXPECT_EQ(ids(entry.selected()), std::vector<std::string>{"solana"});
  EXPECT_TRUE(entry.activity().empty());
}

// A wallet needs at least one ticked network, even when its address is valid.
TEST(WalletEntry, UntickingEverythingYieldsNoWallet) {
  Script script;
  WalletEntry entry(script.readers());
  entry.setAddress(kSol);
  entry.pickNetworks();
  ASSERT_TRUE(entry.wallet(""));
  entry.toggle(Network::solana());
  EXPECT_FALSE(entry.wallet(""));
}

// The free key sentence comes before the paid one whatever the order of the networks: base then
// ethereum still starts with Ethereum. Within a sentence the names keep the order given, and no
// networks give an empty line.
TEST(EtherscanPlans, Line) {
  const std::string freeEth = "Vornacle needs a free Etherscan key to read Ethereum.";
  const std::string paidBase = "Vornacle needs a paid Etherscan plan to read Base.";
  struct Case {
    std::vector<Network> networks;
    std::string line;
  };
  const std::vector<Case> cases{
      {{}, ""},
      {{Network::ethereum()}, freeEth},
      {{Network::base()}, paidBase},
      {{Network::base(), Network::ethereum()}, freeEth + " " + paidBase},
      {{Network::ethereum(), Network::arbitrum(), Network::polygon(), Network::bsc()},
       "Vornacle needs a free Etherscan key to read Ethereum, Arbitrum, and Polygon. "
       "Vornacle needs a paid Etherscan plan to read BNB Chain."},
  };
  for (const auto& c : cases) EXPECT_EQ(EtherscanPlans::line(c.networks), c.line);
}

TEST(ReadHelp, OfEveryCause) {
  using C = SourceError::Cause;
  using S = ReadHelp::Step;
  const std::vector<std::pair<C, S>> steps{{C::rateLimited, S::readAgain}, {C::offline, S::readAgain},
                                           {C::keyRefused, S::settings},  {C::endpoint, S::settings},
                                           {C::unreadable, S::report}};
  for (const auto& [cause, step] : steps) {
    const auto help = ReadHelp::of(cause);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->step, step);
    EXPECT_FALSE(help->sentence.empty());
  }
  EXPECT_EQ(ReadHelp::of(C::unreadable)->button(), "Report a Problem\u2026");
  EXPECT_EQ(ReadHelp::of(C::keyRefused)->button(), "Open Settings\u2026");
  EXPECT_EQ(ReadHelp::of(C::offline)->button(), "Read Again");
  EXPECT_EQ(ReadHelp::of(C::rateLimited)->sentence, "Rate-limited by the data source. Wait 5 minutes, then try again.");
  // A cause without a useful next step, and no cause at all, give no help, so callers must check
  // before using the result.
  EXPECT_FALSE(ReadHelp::of(C::other));
  EXPECT_FALSE(ReadHelp::of(std::nullopt));
}

}  // namespace wallet_entry_tests
}  // namespace
}  // namespace qx::app
