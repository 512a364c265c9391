/*
 * Tests Reviewer::update, which asks each kept wallet and network pair for its newest id and
 * catches up only where that differs from the kept one. Tests store reads through keepRead, then
 * call update with explicit times, so intervals and back-offs are checked without sleeping.
 * ProbedSource stands in for the chain readers: its tables script the answers and its lists record
 * which pairs were probed and caught up. The result says whether anything changed, the first error
 * in wallet order, and how far all counted pairs are read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DataSources/DataSources.h"
#include "Foundation/Wallet.h"
#include "Records/SourceError.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerFixture.h"

namespace qx {
namespace {
namespace reviewer_update_tests {  // the file's own names, apart from its folder's in the unity build

// Times are passed in as kStart plus or minus seconds; the tests do not consult a clock.
constexpr Date kStart = 1'790'000'000;
const std::string kEVM = "0x00000000000000000000000000000000000000aa";
const std::string kEVM2 = "0x00000000000000000000000000000000000000bb";
const std::string kEVM3 = "0x00000000000000000000000000000000000000cc";
const std::string kSol = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";

// The tables, the recorded calls and the expectations all use this one form, so they can be
// compared directly.
std::string key(const Network& network, const std::string& address) { return network.id() + "|" + address; }

// Only the network and id are filled in, which is enough for checking whether a catch-up holds a
// probed id.
Movement tx(const Network& network, const std::string& id) {
  Movement movement;
  movement.network = network;
  movement.txID = id;
  return movement;
}

// olderUnread of 0 marks a complete read; a positive count marks an incomplete one, which update
// does not probe.
SourceResult read(std::vector<Movement> movements, std::optional<std::string> newest, std::int64_t olderUnread = 0) {
  SourceResult result;
  result.movements = std::move(movements);
  result.newest = std::move(newest);
  result.olderUnread = olderUnread;
  return result;
}


Wallet wallet(std::string address, std::vector<Network> networks) {
  return Wallet{.address = std::move(address), .label = {}, .networks = std::move(networks)};
}

/// A reader that answers the probes and catch-ups of each pair from tables and records
/// every call by pair key.
class ProbedSource final : public ChainSource {
 public:
  std::set<std::string> unavailable;                           ///< network ids
  std::map<std::string, std::optional<std::string>> newestIDs;  ///< by pair; absent: no id
  std::map<std::string, std::string> probeFailures;            ///< by pair: the text thrown
  std::map<std::string, SourceResult> caughtUp;                ///< by pair; absent: the previous read
  std::map<std::string, std::string> catchUpFailures;
  /// Runs inside a catch-up, before it answers (another call of the review object).
  std::function<void()> duringCatchUp;

  // Mutable because the reader methods that record into these are const.
  mutable std::vector<std::string> probes;
  mutable std::vector<std::string> catchUps;
  mutable int statusCalls = 0;

  SourceStatus status(const Network& network) const override {
    ++statusCalls;
    return {!unavailable.contains(network.id()), std::nullopt};
  }
  SourceResult movements(const std::string&, const Network&, std::optional<Date>, const SourceProgressHandler&,
                         std::stop_token) const override {
    // ADD_FAILURE marks the test failed but lets it run on, so a result still has to be returned.
    ADD_FAILURE() << "the light refresh never reads whole histories";
    return {};
  }
  std::optional<std::string> newest(const std::string& wallet, const Network& network, std::stop_token) const override {
    const auto pair = key(network, wallet);
    // Recorded before the possible throw, so a failed probe appears in the list too.
    probes.push_back(pair);
    if (const auto failure = probeFailures.find(pair); failure != probeFailures.end()) {
      // The network's name ends up before the text, as in \"Base: rate limited\".
      throw SourceError::api(network, failure->second);
    }
    const auto found = newestIDs.find(pair);
    return found == newestIDs.end() ? std::nullopt : found->second;
  }
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token) const override {
    const auto pair = key(network, wallet);
    catchUps.push_back(pair);
    // Runs after update has taken the previous read and before the answer goes back, the window in
    // which a review or forget can overtake it.
    if (duringCatchUp) duringCatchUp();
    if (const auto failure = catchUpFailures.find(pair); failure != catchUpFailures.end()) {
      throw SourceError::unreachable(network, failure->second);
    }
    const auto found = caughtUp.find(pair);
    return found == caughtUp.end() ? previous : found->second;
  }

  // Clears the recorded calls only; the scripted answers and failures stay in force.
  void clear() {
    probes.clear();
    catchUps.clear();
    statusCalls = 0;
  }
};

// The review object of the other review-object tests, over readers whose stand-in is `source`.
std::unique_ptr<Reviewer> reviewerOver(test::ReviewerParts& parts, std::shared_ptr<ProbedSource> source,
                                       std::optional<std::string> explorerKey) {
  auto sources = std::make_shared<DataSources>(EVMSource(std::move(explorerKey)), SolanaSource(std::nullopt, std::nullopt));
  sources->standIn = std::move(source);
  return parts.make(nullptr, sources);
}

class LightRefresh : public ::testing::Test {
 protected:
  test::ReviewerParts parts;
  std::shared_ptr<ProbedSource> source = std::make_shared<ProbedSource>();
  // Members are initialised in declaration order, so parts and source must stay above the Reviewer
  // that is built from them.
  std::unique_ptr<Reviewer> reviewer = reviewerOver(parts, source, std::nullopt);  // no explorer key

  /// A pair read up to `newest` at `readAt`, as a review leaves it.
  void kept(const Network& network, const std::string& address, std::optional<std::string> newest,
            std::optional<Date> readAt = kStart - 600, std::int64_t olderUnread = 0) {
    reviewer->keepRead(network, address, read({tx(network, newest.value_or("old"))}, newest, olderUnread), readAt);
  }

  /// The pair keys probed by one call at `now`.
  std::vector<std::string> probedAt(const std::vector<Wallet>& wallets, Date now) {
    // Cleared first, so the returned list belongs to this call alone. The call is a full update
    // and also moves the pairs' next due times.
    source->clear();
    reviewer->update(wallets, now);
    return source->probes;
  }
};

using Keys = std::vector<std::string>;

TEST_F(LightRefresh, NothingToWatchAsksNothing) {
  kept(Network::base(), kEVM, "a");
  EXPECT_EQ(reviewer->update({}, kStart), Reviewer::Update{});
  // A wallet without networks yields no pair, so not even the network status is asked, despite the
  // kept read for its address.
  EXPECT_EQ(reviewer->update({wallet(kEVM, {})}, kStart), Reviewer::Update{});
  EXPECT_EQ(source->statusCalls, 0);
  EXPECT_TRUE(source->probes.empty());
}

TEST_F(LightRefresh, PairsAreProbedOnceInWalletOrderAndUnavailableOnesCountNowhere) {
  kept(Network::base(), kEVM, "a", kStart - 100);
  kept(Network::solana(), kSol, "s", kStart - 50);
  source->newestIDs = {{key(Network::base(), kEVM), "a"}, {key(Network::solana(), kSol), "s"}};
  source->unavailable = {"arbitrum"};
  // A trap: if the unavailable Arbitrum pair were probed, this text would appear as the error.
  source->probeFailures[key(Network::arbitrum(), kEVM)] = "never asked";

  // The EVM wallet on Base is listed twice but must be probed once, and the order follows the
  // wallets and not the order in which reads were kept.
  const std::vector<Wallet> wallets{wallet(kSol, {Network::solana()}), wallet(kEVM, {Network::base(), Network::arbitrum()}),
                                    wallet(kEVM, {Network::base()})};
  const auto update = reviewer->update(wallets, kStart);
  EXPECT_EQ(source->probes, (Keys{key(Network::solana(), kSol), key(Network::base(), kEVM)}));
  EXPECT_TRUE(source->catchUps.empty());
  // Both unchanged pairs are confirmed read up to now; the unreadable Arbitrum pair has no
  // read mark and yet does not hold `current` back.
  EXPECT_EQ(update, (Reviewer::Update{false, std::nullopt, kStart}));
}

TEST_F(LightRefresh, KeylessExplorerPairsShareOneProbeAMinute) {
  // A third Base pair is kept but not listed in the first calls. It must not stretch the interval,
  // which counts the watched pairs.
  for (const auto& address : {kEVM, kEVM2, kEVM3}) kept(Network::base(), address, "a");
  kept(Network::solana(), kSol, "s");
  for (const auto& address : {kEVM, kEVM2, kEVM3}) source->newestIDs[key(Network::base(), address)] = "a";
  source->newestIDs[key(Network::solana(), kSol)] = "s";
  const std::vector<Wallet> two{wallet(kEVM, {Network::base()}), wallet(kEVM2, {Network::base()}),
                                wallet(kSol, {Network::solana()})};
  const Keys evmTwo{key(Network::base(), kEVM), key(Network::base(), kEVM2)};
  const Keys sol{key(Network::solana(), kSol)};

  // Two keyless Base pairs sharing one probe a minute are each due every 120 seconds, or from 115
  // with the 5 seconds of leeway: not at 114, but at 116. Solana keeps its own 60 seconds, so it
  // is due at 57 and, counted from there, again at 114.
  EXPECT_EQ(probedAt(two, kStart).size(), 3u);
  EXPECT_EQ(probedAt(two, kStart + 57), sol);  // due up to 5 seconds early
  EXPECT_EQ(probedAt(two, kStart + 114), sol);
  EXPECT_EQ(probedAt(two, kStart + 116), evmTwo);

  // The stand-in answers every network, but the explorer reader's missing key still counts.
  auto keyed = reviewerOver(parts, source, "KEY");
  for (const auto& address : {kEVM, kEVM2}) keyed->keepRead(Network::base(), address, read({}, "a"), kStart);
  keyed->keepRead(Network::solana(), kSol, read({}, "s"), kStart);
  source->clear();
  // This first call only sets the due times of the new Reviewer. With a key, both Base pairs are
  // due again after 60 seconds instead of 120.
  keyed->update(two, kStart);
  source->clear();
  keyed->update(two, kStart + 60);
  EXPECT_EQ(source->probes, (Keys{evmTwo[0], evmTwo[1], sol[0]}));

  // One keyless pair alone: every minute.
  EXPECT_EQ(probedAt({wallet(kEVM3, {Network::base()})}, kStart), (Keys{key(Network::base(), kEVM3)}));
  EXPECT_EQ(probedAt({wallet(kEVM3, {Network::base()})}, kStart + 60), (Keys{key(Network::base(), kEVM3)}));
}

TEST_F(LightRefresh, AFailedProbeBacksOffAndReportsUntilAProbeSucceeds) {
  const std::vector<Wallet> three{wallet(kEVM, {Network::base()}), wallet(kEVM2, {Network::base()}),
                                  wallet(kEVM3, {Network::base()})};
  for (const auto& address : {kEVM, kEVM2, kEVM3}) {
    kept(Network::base(), address, "a");
    source->newestIDs[key(Network::base(), address)] = "a";
  }
  source->probeFailures[key(Network::base(), kEVM2)] = "rate limited";

  auto update = reviewer->update(three, kStart);
  ASSERT_TRUE(update.error);
  EXPECT_EQ(*update.error, "Base: rate limited");
  EXPECT_EQ(update.current, kStart - 600);  // the failed pair was not confirmed
  // Three keyless pairs give an interval of 180 seconds, so the two good pairs return here while
  // the failed one waits for its longer back-off.
  EXPECT_EQ(probedAt(three, kStart + 180), (Keys{key(Network::base(), kEVM), key(Network::base(), kEVM3)}));
  // A failure waits for the longer of the interval and 300 seconds, less the 5 seconds of leeway:
  // due from 295. The good pairs were probed at 180 and are not due until 355.
  EXPECT_EQ(probedAt(three, kStart + 296), (Keys{key(Network::base(), kEVM2)}));  // max(180, 300)

  source->probeFailures.clear();
  // The probe at 296 failed again and moved the pair's next turn to 591, so at 600 all three are
  // due and the error clears.
  update = reviewer->update(three, kStart + 600);
  EXPECT_EQ(update.error, std::nullopt);
  EXPECT_EQ(update.current, kStart + 600);
}

TEST_F(LightRefresh, TheFirstFailingPairInWalletOrderIsTheError) {
  const std::vector<Wallet> wallets{wallet(kEVM, {Network::base()}), wallet(kSol, {Network::solana()})};
  kept(Network::base(), kEVM, "a");
  kept(Network::solana(), kSol, "s");
  source->probeFailures[key(Network::solana(), kSol)] = "node is behind";
  EXPECT_EQ(reviewer->update(wallets, kStart).error, "Solana: node is behind");
  source->probeFailures[key(Network::base(), kEVM)] = "bad gateway";  // fails later, listed first
  // Solana's 300-second back-off is over and Base is due as well, so both fail in this one call
  // and wallet order decides.
  EXPECT_EQ(reviewer->update(wallets, kStart + 300).error, "Base: bad gateway");
}

TEST_F(LightRefresh, WhatCountsAsAChange) {
  struct Case {
    std::optional<std::string> kept;
    std::optional<std::string> probed;
    bool changed;
  };
  // A change is any difference between the two optionals, including an id that appears or
  // disappears; two empty ones count as equal.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false}, {"a", "a", false},         {std::nullopt, "b", true},
      {"a", std::nullopt, true},           {"a", "b", true},
  };
  for (const auto& c : cases) {
    // A fresh source and Reviewer for each case, so no due time or kept read carries over from the
    // one before.
    source = std::make_shared<ProbedSource>();
    reviewer = reviewerOver(parts, source, std::nullopt);
    kept(Network::solana(), kSol, c.kept);
    source->newestIDs[key(Network::solana(), kSol)] = c.probed;
    // The catch-up contains the probed id where there is one. That lets the read mark move to
    // kStart even though the reader reports a different newest id.
    source->caughtUp[key(Network::solana(), kSol)] = read({tx(Network::solana(), c.probed.value_or("x"))}, "ignored");
    const auto update = reviewer->update({wallet(kSol, {Network::solana()})}, kStart);
    const std::string what = c.kept.value_or("none") + " → " + c.probed.value_or("none");
    EXPECT_EQ(update.changed, c.changed) << what;
    EXPECT_EQ(source->catchUps.size(), c.changed ? 1u : 0u) << what;
    EXPECT_EQ(update.current, kStart) << what;  // confirmed or caught up to the probed id
  }
}

TEST_F(LightRefresh, ACatchUpHoldingTheProbedIdKeepsIt) {
  const std::vector<Wallet> wallets{wallet(kEVM, {Network::base()})};
  const auto pair = key(Network::base(), kEVM);
  kept(Network::base(), kEVM, "0xn1|0xt1");
  // The id has two halves around the bar, and a catch-up must hold each half that is not empty.
  // Here only 0xn2 is required, and it is among the movements.
  source->newestIDs[pair] = "0xn2|";  // no token transfer yet: one side empty
  source->caughtUp[pair] = read({tx(Network::base(), "0xn1"), tx(Network::base(), "0xn2")}, "reader's own id");

  const auto update = reviewer->update(wallets, kStart);
  EXPECT_EQ(update, (Reviewer::Update{true, std::nullopt, kStart}));
  // The probed id was kept: the next probe finds nothing new.
  EXPECT_EQ(probedAt(wallets, kStart + 60), (Keys{pair}));
  EXPECT_TRUE(source->catchUps.empty());
}

TEST_F(LightRefresh, ACatchUpMissingPartOfTheProbedIdStaysBehind) {
  const std::vector<Wallet> wallets{wallet(kEVM, {Network::base()})};
  const auto pair = key(Network::base(), kEVM);
  kept(Network::base(), kEVM, "0xn1|0xt1", kStart - 600);
  source->newestIDs[pair] = "0xn2|0xt2";
  // 0xt2 is missing from the movements, and the reader's claim to have reached it does not count.
  // The new movements are still reported as a change.
  source->caughtUp[pair] = read({tx(Network::base(), "0xn1"), tx(Network::base(), "0xn2")}, "0xn2|0xt2");

  const auto update = reviewer->update(wallets, kStart);
  EXPECT_TRUE(update.changed);
  EXPECT_EQ(update.current, kStart - 600);  // no new read mark
  // A catch-up that falls short waits like a failure: nothing at 60 seconds, then due from 295,
  // which is 300 less the leeway.
  EXPECT_EQ(probedAt(wallets, kStart + 60), Keys{});
  EXPECT_EQ(probedAt(wallets, kStart + 295), (Keys{pair}));
  // The old newest id was kept, so the same difference shows again and is caught up anew.
  EXPECT_EQ(source->catchUps, (Keys{pair}));

  // Both halves are present now, so the read mark moves although the reader names no newest id.
  source->caughtUp[pair] = read({tx(Network::base(), "0xn2"), tx(Network::base(), "0xt2")}, std::nullopt);
  EXPECT_EQ(reviewer->update(wallets, kStart + 600), (Reviewer::Update{true, std::nullopt, kStart + 600}));
}

TEST_F(LightRefresh, AFailedCatchUpKeepsTheReadAndTriesAgainAfterTheBackOff) {
  const std::vector<Wallet> wallets{wallet(kSol, {Network::solana()})};
  const auto pair = key(Network::solana(), kSol);
  kept(Network::solana(), kSol, "s1");
  source->newestIDs[pair] = "s2";
  source->catchUpFailures[pair] = "connection reset";

  auto update = reviewer->update(wallets, kStart);
  // The new id was seen but not read, so nothing has changed and the earlier read mark stands.
  EXPECT_EQ(update, (Reviewer::Update{false, "Solana: connection reset", kStart - 600}));
  // The usual minute has passed twice over, but the back-off still holds the pair.
  EXPECT_EQ(probedAt(wallets, kStart + 120), Keys{});

  source->catchUpFailures.clear();
  source->caughtUp[pair] = read({tx(Network::solana(), "s2")}, "s2");
  source->clear();
  update = reviewer->update(wallets, kStart + 300);
  EXPECT_EQ(source->catchUps, (Keys{pair}));
  EXPECT_EQ(update, (Reviewer::Update{true, std::nullopt, kStart + 300}));
}

TEST_F(LightRefresh, AnIncompleteReadIsNeverProbedButStillCounts) {
  const std::vector<Wallet> wallets{wallet(kEVM, {Network::base()}), wallet(kSol, {Network::solana()})};
  kept(Network::base(), kEVM, "a");
  kept(Network::solana(), kSol, "s");
  source->probeFailures[key(Network::solana(), kSol)] = "node is behind";
  reviewer->update(wallets, kStart);

  // A review replaced the Solana pair with a first look and no mark: no more probes, but
  // its failure stands and it holds `current` back.
  kept(Network::solana(), kSol, "s", std::nullopt, 40);
  source->clear();
  const auto update = reviewer->update(wallets, kStart + 600);
  EXPECT_EQ(source->probes, (Keys{key(Network::base(), kEVM)}));
  EXPECT_EQ(update, (Reviewer::Update{false, "Solana: node is behind", std::nullopt}));

  // With no reads kept, update has no pair to work on, although the wallets are still listed, and
  // the old error goes too.
  reviewer->forget();
  source->clear();
  EXPECT_EQ(reviewer->update(wallets, kStart + 1200), Reviewer::Update{});
  EXPECT_TRUE(source->probes.empty());
}

TEST_F(LightRefresh, ACatchUpOverTakenByAReviewOrForgetIsDropped) {
  const std::vector<Wallet> wallets{wallet(kSol, {Network::solana()})};
  const auto pair = key(Network::solana(), kSol);
  source->newestIDs[pair] = "s2";
  source->caughtUp[pair] = read({tx(Network::solana(), "s2")}, "s2");

  kept(Network::solana(), kSol, "s1");
  // The hook calls back into the Reviewer from inside update, so update must not hold a plain
  // mutex across the reader call. The catch-up started from s1, and its result must not overwrite
  // the s0 read kept meanwhile.
  source->duringCatchUp = [&] { kept(Network::solana(), kSol, "s0", kStart - 10, 8); };
  EXPECT_FALSE(reviewer->update(wallets, kStart).changed);

  // Forgetting also drops the due times, so the next update can use kStart again and still probe.
  reviewer->forget();
  kept(Network::solana(), kSol, "s1");
  source->duringCatchUp = [&] { reviewer->forget(); };
  // The finished catch-up must not bring the forgotten pair back, so the answer equals that of an
  // empty Reviewer.
  EXPECT_EQ(reviewer->update(wallets, kStart), Reviewer::Update{});
}

}  // namespace reviewer_update_tests
}  // namespace
}  // namespace qx
