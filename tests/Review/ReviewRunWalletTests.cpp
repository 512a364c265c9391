// The wallet reads of a review run: one read or kept answer per pair, unread entries, the
// first look, when the run gives up, and the live balances read after them.

#include <gtest/gtest.h>

#include <stop_token>

#include <nlohmann/json.hpp>

#include "Review/RunFixtures.h"
#include "support/FakeSolanaNode.h"

namespace qx {
namespace {
namespace review_run_wallet_tests {  // the file's own names, apart from its folder's in the unity build

using test::Engine;
using test::history;
using test::movement;
using test::offline;
using test::Reports;
using test::wallet;

const std::string kA = "0x00000000000000000000000000000000000000aa";
const std::string kB = "0x00000000000000000000000000000000000000bb";
const std::string kC = "0x00000000000000000000000000000000000000cc";
// One day in seconds, the unit of every date offset below, fractions such as 7.5 days included.
constexpr Date kDay = 86'400;

// Builds the "network|address" form that names a pair throughout a run. The scripted answers,
// `seenPairs`, `olderKeys` and `Unread::id()` are all compared with this string, so a change of
// the separator or the order here breaks them together.
std::string key(const Network& network, const std::string& address) { return network.id() + "|" + address; }

// A small native outflow, enough to be counted as one movement. The tests look at how many
// movements arrive, not at what they hold.
Movement someMovement(const Network& network, const std::string& address, const std::string& tx, Date at) {
  return movement(network, address, tx, at, {{"native", -0.1}});
}

// Builds a run without starting it, so that a test can call one stage at a time and look at the
// fields each stage leaves behind. Leaving `since` empty asks for the whole history, while a date
// makes the run a first look from that day.
ReviewRun runOf(Engine& engine, std::vector<Wallet> wallets, std::optional<Date> since = std::nullopt,
                ReviewProgress::Handler progress = {}, std::stop_token cancel = {}) {
  auto request = engine.request();
  request.since = since;
  return ReviewRun(*engine.reviewer, std::move(wallets), std::move(request), std::move(progress), std::move(cancel));
}

// The four entries name five pairs: ethereum and bsc for Main, ethereum again for Copy, and solana
// twice. They collapse to three lines, and the name of the first entry stands for the pair in the
// reads and in the warnings.
TEST(ReviewRunWallets, DuplicatePairsAreReadOnceAndAnUnavailableNetworkWarnsOnce) {
  Engine engine;
  engine.scripted->statuses["solana"] = SourceStatus{false, std::string("No Solana node is set")};
  // No reason is given here, so the line and the warning fall back to "not available". The Solana
  // status above carries its own text, which is passed on word for word.
  engine.scripted->statuses["bsc"] = SourceStatus{false, std::nullopt};
  const std::string sol = "So11111111111111111111111111111111111111112";
  engine.scripted->answers[key(Network::ethereum(), kA)].result =
      history({someMovement(Network::ethereum(), kA, "0x1", 100)});

  auto run = runOf(engine, {wallet(kA, {Network::ethereum(), Network::bsc()}, "Main"),
                            wallet(kA, {Network::ethereum()}, "Copy"), wallet(sol, {Network::solana()}, "Sol"),
                            wallet(sol, {Network::solana()}, "Sol again")});
  run.readWallets();

  const auto asked = engine.scripted->asked();
  // An unavailable network is settled from its status alone, so the source is asked about the
  // ethereum pair and nothing else.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, key(Network::ethereum(), kA));
  ASSERT_EQ(run.reads.size(), 3u);
  EXPECT_EQ(run.reads[0].wallet, "Main");
  EXPECT_EQ(run.reads[0].state, (ReviewProgress::Read::State{ReviewProgress::Read::Finished{1, 0}}));
  EXPECT_EQ(run.reads[1].state, (ReviewProgress::Read::State{ReviewProgress::Read::Skipped{"not available"}}));
  EXPECT_EQ(run.reads[2].state,
            (ReviewProgress::Read::State{ReviewProgress::Read::Skipped{"No Solana node is set"}}));
  EXPECT_EQ(run.warnings, (std::vector<std::string>{"Main on BNB Chain isn't included: not available.",
                                                    "Sol on Solana isn't included: No Solana node is set."}));
  EXPECT_EQ(run.movements.size(), 1u);
  // Unavailable pairs still count as seen. A pair whose read failed with nothing kept is left out
  // of this set instead.
  EXPECT_EQ(run.seenPairs, (std::set<std::string>{key(Network::ethereum(), kA), key(Network::bsc(), kA),
                                                  key(Network::solana(), sol)}));
  // An unavailable network is a skipped line, not a failed read, so it does not appear among the
  // unread pairs.
  EXPECT_TRUE(run.unreadPairs.empty());
}

// Two runs share one engine, and the second decides whether what the first kept is enough. It is
// enough when nothing older was left unread, or when the new start is not before the kept one:
// with a look kept from day -30, a start at day -10 is covered, while day -60 or no start at all
// reaches further back.
TEST(ReviewRunWallets, AKeptHistoryIsReadAgainOnlyForAnEarlierStart) {
  // A first look kept 30 days ago with 5 older transactions unread.
  struct Case {
    std::int64_t olderUnread;
    std::optional<Date> since;
    bool readAgain;
  };
  // Taken once, outside the loop, so that the first run and the cases measure from the same
  // instant. The "same start" case needs both dates to be exactly equal.
  const Date now = Engine().clock.now();
  for (const auto& [olderUnread, since, readAgain] : std::vector<Case>{
           {0, std::nullopt, false},        // complete: kept whatever the start
           {0, now - 60 * kDay, false},     //
           {5, now - 10 * kDay, false},     // a later start: the first look covers it
           {5, now - 30 * kDay, false},     // the same start
           {5, now - 60 * kDay, true},      // further back
           {5, std::nullopt, true},         // the whole history
       }) {
    Engine engine;
    engine.scripted->answers[key(Network::base(), kA)].result =
        history({someMovement(Network::base(), kA, "0x1", now - kDay)}, olderUnread);
    auto first = runOf(engine, {wallet(kA, {Network::base()})}, now - 30 * kDay);
    first.readWallets();

    auto second = runOf(engine, {wallet(kA, {Network::base()})}, since);
    second.readWallets();
    // The list of asked pairs grows over both runs: one entry from the first, and a second when
    // the kept history was not enough.
    EXPECT_EQ(engine.scripted->asked().size(), readAgain ? 2u : 1u) << olderUnread;
    EXPECT_EQ(std::holds_alternative<ReviewProgress::Read::Cached>(second.reads[0].state), !readAgain);
    // One movement either way: a second read takes the place of the kept history and is not added
    // to it.
    EXPECT_EQ(second.movements.size(), 1u);
  }
}

TEST(ReviewRunWallets, AFreshReadWithoutStartKeepsNoFirstLook) {
  // The engine lives outside the loop, so the second pass could find anything the first one kept.
  Engine engine;
  engine.scripted->answers[key(Network::base(), kA)].result = history({}, 4);
  for (int run = 0; run < 2; ++run) {
    auto review = runOf(engine, {wallet(kA, {Network::base()})});
    review.readWallets();
    review.markFirstLook();
    // Without a start there is no first look to mark, yet the pair is still listed as having older
    // history because 4 transactions stayed unread.
    EXPECT_FALSE(review.firstLook);
    EXPECT_EQ(review.olderKeys, std::vector<std::string>{key(Network::base(), kA)});
  }
  // Without a first-look date the older history must be read again each time.
  EXPECT_EQ(engine.scripted->asked().size(), 2u);
}

TEST(ReviewRunWallets, AFailedReadUsesTheEarlierHistoryAndShowsNoAddress) {
  Engine engine;
  const Date now = engine.clock.now();
  const std::string keyA = key(Network::base(), kA);
  const std::string keyB = key(Network::base(), kB);
  // The 2 unread older transactions matter: a complete history would be served from what was kept,
  // and the failing answer set below would never be reached. The last argument marks the history
  // as cut short, which gives the one warning of the first run.
  engine.scripted->answers[keyA].result = history({someMovement(Network::base(), kA, "0x1", now - kDay)}, 2, true);
  {
    auto first = runOf(engine, {wallet(kA, {Network::base()}, "Main")});
    first.readWallets();
    EXPECT_EQ(first.warnings.size(), 1u);
  }

  // The same pair now fails, while its first history is still kept. The message carries a full URL
  // with a key and the wallet's address in the query, to show what is left of it in the text the
  // user sees.
  engine.scripted->answers[keyA] = {
      std::nullopt, std::make_exception_ptr(SourceError::unreachable(
                        Network::base(), "the explorer at https://api.example.org/v2/api?apikey=SECRET1234&address=" +
                                             kA + " did not answer"))};
  engine.scripted->answers[keyB] = {std::nullopt, offline()};
  Reports reports;
  // A third wallet reads fine: with every line skipped the run would give up, kept
  // history or not.
  auto second = runOf(engine,
                      {wallet(kA, {Network::base()}, "Main"), wallet(kB, {Network::base()}, "Other"),
                       wallet(kC, {Network::base()}, "Third")},
                      std::nullopt, reports.handler());
  second.readWallets();

  ASSERT_EQ(second.unreadPairs.size(), 2u);
  const Review::Unread& unread = second.unreadPairs[0].first;
  EXPECT_EQ(unread.id(), keyA);
  EXPECT_EQ(unread.wallet, "Main");
  EXPECT_EQ(unread.cause, SourceError::Cause::endpoint);
  // The network's name is put in front and the URL is cut down to its host, so neither the query's
  // key nor the address reaches the review.
  EXPECT_EQ(unread.why, "Base: the explorer at api.example.org did not answer");
  // The line reads as skipped even though the earlier history is used, so the user still learns
  // that this read failed.
  EXPECT_EQ(second.reads[0].state, (ReviewProgress::Read::State{ReviewProgress::Read::Skipped{unread.why}}));
  EXPECT_EQ(second.unreadPairs[1].first.cause, SourceError::Cause::offline);
  // The earlier read stands in for the failed one, truncation warning and all; the pair
  // without one is no longer taken up.
  EXPECT_EQ(second.movements.size(), 1u);
  EXPECT_EQ(second.warnings, std::vector<std::string>{"Main on Base: Vornacle only read the recent end of a long history."});
  EXPECT_EQ(second.olderKeys, std::vector<std::string>{keyA});
  // The first pair stays because its earlier history stands in. The second pair had none and is
  // missing, although it was asked about.
  EXPECT_EQ(second.seenPairs, (std::set<std::string>{keyA, key(Network::base(), kC)}));
  // Each failure is reported at once, with its reason.
  ASSERT_EQ(reports.seen.size(), 5u);
  // The five reports are: first pair started, first skipped, second started, second skipped, third
  // started. The third pair's finish gets no report of its own.
  EXPECT_EQ(reports.seen[1].reads[0].state, second.reads[0].state);
  EXPECT_TRUE(std::holds_alternative<ReviewProgress::Read::Skipped>(reports.seen[3].reads[1].state));
}

// The run throws when at least one read failed and no pair gave a history. One successful read is
// enough to go on, even an empty one, and unavailable networks alone are no failure.
TEST(ReviewRunWallets, TheRunGivesUpOnlyWhenNothingWasReadOrKept) {
  const std::string keyA = key(Network::base(), kA);
  const std::string keyB = key(Network::ethereum(), kB);
  struct Case {
    const char* name;
    std::optional<SourceResult> second;  // none: offline
    bool secondUnavailable;
    bool throws;
  };
  for (const auto& [name, second, secondUnavailable, throws] : std::vector<Case>{
           {"both offline", std::nullopt, false, true},
           {"one offline, one unavailable", std::nullopt, true, true},
           {"one offline, one read empty", history({}), false, false},
       }) {
    Engine engine;
    // This pair fails in every case and comes first, so its error is the one the run is expected
    // to end with.
    engine.scripted->answers[keyA] = {std::nullopt,
                                      std::make_exception_ptr(SourceError::unreachable(Network::base(), "first failure"))};
    if (second) {
      engine.scripted->answers[keyB].result = *second;
    } else {
      engine.scripted->answers[keyB] = {std::nullopt, offline()};
    }
    // The status wins over the scripted answer: the pair is skipped without being asked, which is
    // why the count at the end of the loop is 1 for this case.
    if (secondUnavailable) engine.scripted->statuses["ethereum"] = SourceStatus{false, std::nullopt};

    const std::vector<Wallet> wallets{wallet(kA, {Network::base()}), wallet(kB, {Network::ethereum()})};
    if (throws) {
      try {
        engine.reviewer->review(wallets, engine.request());
        // Reached only if `review` returned normally. Without it, a run that wrongly succeeded
        // would pass this case unnoticed.
        ADD_FAILURE() << name << ": no error";
      } catch (const SourceError& error) {
        // The first failure is thrown on, not the later offline one, and its detail is unchanged.
        EXPECT_EQ(error.detail(), "first failure") << name;
      }
    } else {
      const Review review = engine.reviewer->review(wallets, engine.request());
      // A failure that does not end the run is handed to the caller in the review, where the pair
      // can be identified by its key.
      ASSERT_EQ(review.unread.size(), 1u) << name;
      EXPECT_EQ(review.unread[0].id(), keyA);
    }
    // Every pair was tried before giving up.
    EXPECT_EQ(engine.scripted->asked().size(), secondUnavailable ? 1u : 2u) << name;
  }

  // No wallet, or every network unavailable: an empty review, no error.
  Engine engine;
  engine.scripted->statuses["base"] = SourceStatus{false, std::nullopt};
  EXPECT_TRUE(engine.reviewer->review({}, engine.request()).trips.empty());
  const Review unavailable = engine.reviewer->review({wallet(kA, {Network::base()})}, engine.request());
  EXPECT_TRUE(unavailable.unread.empty());
  EXPECT_EQ(unavailable.warnings.size(), 1u);
}

// A cancellation can show up in two ways: as the error of the read itself, with the stop token
// untouched, or as a stop request beside an unrelated failure. Both must end the run with a
// `TransportError`, not be taken for one more unread wallet.
TEST(ReviewRunWallets, ACancelledReadEndsTheRunAtOnce) {
  for (const bool byError : {true, false}) {
    Engine engine;
    std::stop_source stop;
    const std::string keyA = key(Network::base(), kA);
    if (byError) {
      engine.scripted->answers[keyA] = {std::nullopt,
                                        std::make_exception_ptr(TransportError(TransportFailure::cancelled))};
    } else {
      // The task was cancelled while an ordinary failure came back.
      stop.request_stop();
      engine.scripted->answers[keyA] = {std::nullopt, offline()};
    }
    engine.scripted->answers[key(Network::base(), kB)].result = history({});
    auto run = runOf(engine, {wallet(kA, {Network::base()}), wallet(kB, {Network::base()})}, std::nullopt, {},
                     stop.get_token());
    EXPECT_THROW(run.readWallets(), TransportError);
    // The first pair is asked even when the stop was requested beforehand, and the second pair is
    // never reached.
    EXPECT_EQ(engine.scripted->asked().size(), 1u);
    EXPECT_TRUE(run.unreadPairs.empty());
  }
}

// The first run keeps pair A with a start 30 days back. The second run starts 7.5 days back, so A
// is served from what was kept and B is read fresh, and the later of the two starts becomes the
// first look of the whole run.
TEST(ReviewRunWallets, TheFirstLookIsTheLatestStartRoundedToWholeDays) {
  Engine engine;
  const Date now = engine.clock.now();
  engine.scripted->answers[key(Network::base(), kA)].result = history({}, 3);
  engine.scripted->answers[key(Network::base(), kB)].result = history({}, 4);
  {
    auto first = runOf(engine, {wallet(kA, {Network::base()})}, now - 30 * kDay);
    first.readWallets();
    first.markFirstLook();
    ASSERT_TRUE(first.firstLook);
    // A result of 0 from `find` means that the warning begins with this text.
    EXPECT_EQ(first.warnings.front().find("This initial scan only covers your last 30 days."), 0u);
  }
  auto run = runOf(engine, {wallet(kA, {Network::base()}), wallet(kB, {Network::base()})}, now - 7.5 * kDay);
  run.readWallets();
  // Added before the marking, to show that the first-look warning is put in front of those already
  // there.
  run.warnings.push_back("a later warning");
  run.markFirstLook();
  ASSERT_TRUE(run.firstLook);
  // The date keeps its half day. The 7 is the sum of the older transactions left unread, 3 for A
  // and 4 for B, while the warning below rounds 7.5 days up to 8.
  EXPECT_EQ(*run.firstLook, (Review::FirstLook{now - 7.5 * kDay, 7}));
  ASSERT_EQ(run.warnings.size(), 2u);
  EXPECT_EQ(run.warnings[0], Review::firstLookWarning(8));
  EXPECT_EQ(run.warnings[1], "a later warning");
}

TEST(ReviewRunWallets, ASourcesReportsAreRelayedWithTheReadsAsTheyWere) {
  Engine engine;
  // The scripted source sends these two reports during each read, so each of the two networks goes
  // through both.
  engine.scripted->reports = {SourceProgress::listing(), SourceProgress::fetching(10, 30)};
  Reports reports;
  auto run = runOf(engine, {wallet(kA, {Network::base(), Network::ethereum()}, "Main")}, std::nullopt,
                   reports.handler());
  run.readWallets();
  using Read = ReviewProgress::Read;
  // One row per report, holding the states of both lines at that moment. The first line's finish
  // arrives together with the second line's start, and the last finish has no report, which makes
  // six rows. Each report must carry its own copy of the reads, or all rows would show the final
  // state.
  const std::vector<std::vector<Read::State>> expected{
      {Read::Started{}, Read::Waiting{}},           {Read::Listing{}, Read::Waiting{}},
      {Read::Fetching{10, 30}, Read::Waiting{}},    {Read::Finished{0, 0}, Read::Started{}},
      {Read::Finished{0, 0}, Read::Listing{}},      {Read::Finished{0, 0}, Read::Fetching{10, 30}},
  };
  // An assertion and not an expectation, because the loop below indexes the reports up to this
  // size.
  ASSERT_EQ(reports.seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(reports.seen[i].step, ReviewProgress::Step{ReviewProgress::Reading{}}) << i;
    EXPECT_EQ(reports.seen[i].reads[0].state, expected[i][0]) << i;
    EXPECT_EQ(reports.seen[i].reads[1].state, expected[i][1]) << i;
  }
}

// ---- Live balances ---------------------------------------------------------------------

using json = nlohmann::json;
using test::FakeSolanaNode;
using Cash = CapitalFlows::CashNow::mapped_type;

const std::string kSolA = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
const std::string kSolB = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kSolUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kSolUSDT = "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB";

// A full run without a stand-in, its Solana reader on a fake node that answers each
// wallet's SOL from `sol` and fails the balance of a wallet without an entry.
struct LiveSolana {
  Engine engine{false};
  FakeSolanaNode node;
  std::map<std::string, double> sol;

  // The handler captures `this` and looks into `sol` at each request, so a test can change a
  // balance between two runs. For the same reason the object must stay where it was built.
  LiveSolana() {
    engine.sources->solana = SolanaSource(node.url(), std::nullopt, engine.http, engine.sleeper);
    node.override("getBalance", [this](const json& params) {
      const auto found = sol.find(params[0].get<std::string>());
      // A wallet without an entry gets an RPC error, not a zero balance. The two differ: zero is
      // an amount that can be added up, an error makes the network's cash unknown.
      if (found == sol.end()) return test::FixtureReply::json(FakeSolanaNode::errorBody(-32602, "Invalid param"));
      // The node answers in lamports, a billion to one SOL: an entry of 0.5 is sent as
      // 500,000,000.
      return test::FixtureReply::json(FakeSolanaNode::resultBody(
          {{"context", {{"slot", 1}}}, {"value", static_cast<std::int64_t>(found->second * 1e9)}}));
    });
  }

  // Gives the owner one token account per stablecoin, in the node's parsed JSON form. Amounts are
  // decimal strings of whole tokens, so "10" is ten dollars' worth of units, not ten base units.
  // The account name comes from the first four characters of the mint, so list each mint once.
  void holds(const std::string& owner, std::vector<std::pair<std::string, std::string>> stables) {
    json accounts = json::array();
    for (const auto& [mint, amount] : stables) {
      accounts.push_back({{"pubkey", "acct" + mint.substr(0, 4)},
                          {"account",
                           {{"lamports", 0},
                            {"data", {{"parsed", {{"info", {{"mint", mint}, {"tokenAmount", {{"uiAmountString", amount}}}}}}}}}}}});
    }
    node.setTokenAccounts(owner, std::string(SolanaSource::tokenProgram), accounts);
  }

  // The wallet's newest transaction becomes `signature`, and the kept history follows it as
  // the light refresh would leave it.
  void newest(const std::string& owner, const std::string& signature) {
    node.setSignatures(owner, {FakeSolanaNode::entry(signature, 1'700'000'000)});
    // This must follow `setSignatures`, because `newest` asks the node for the latest transaction.
    // In the other order the kept history would still point at the previous one, and the balances
    // would look unchanged.
    engine.reviewer->keepRead(Network::solana(), owner,
                              history({}, 0, false, engine.sources->solana.newest(owner, Network::solana())),
                              engine.clock.now());
  }

  // Each call builds a new run, so whatever carries over between two calls was kept by the
  // reviewer. The wallets are read first, as the balances are read for the pairs that step took
  // up.
  CapitalFlows::CashNow cashNow(const std::vector<Wallet>& wallets) {
    ReviewRun run(*engine.reviewer, wallets, engine.request(60), {}, {});
    run.readWallets();
    run.readCashNow();
    return run.cashNow;
  }
};

TEST(ReviewRunCash, BalancesAreReadAgainOnlyWhenThePairsNewestTransactionChanged) {
  LiveSolana live;
  const AssetID sol = AssetID::native(Network::solana());
  const std::vector<Wallet> wallets{wallet(kSolA, {Network::solana()})};
  live.sol[kSolA] = 2;
  live.newest(kSolA, "sigA");
  // Indexing adds an empty entry when the network is missing, so a failed balance read shows up
  // here as a plain mismatch.
  EXPECT_EQ(live.cashNow(wallets)[Network::solana()], (Cash{{sol, 2.0}}));
  // The node's count runs over the whole test, so an unchanged number after a later run means that
  // the kept balances were used.
  EXPECT_EQ(live.node.count("getBalance"), 1u);

  // Unchanged: the kept balances serve, even though the chain now says otherwise.
  live.sol[kSolA] = 3;
  EXPECT_EQ(live.cashNow(wallets)[Network::solana()], (Cash{{sol, 2.0}}));
  EXPECT_EQ(live.node.count("getBalance"), 1u);

  // A new transaction: read again, and the new balances replace the kept ones for later runs.
  live.newest(kSolA, "sigB");
  EXPECT_EQ(live.cashNow(wallets)[Network::solana()], (Cash{{sol, 3.0}}));
  EXPECT_EQ(live.node.count("getBalance"), 2u);
  EXPECT_EQ(live.cashNow(wallets)[Network::solana()], (Cash{{sol, 3.0}}));
  EXPECT_EQ(live.node.count("getBalance"), 2u);
}

TEST(ReviewRunCash, TwoWalletsOnANetworkAddUpAndOneUnreadWalletDropsTheNetwork) {
  LiveSolana live;
  const AssetID sol = AssetID::native(Network::solana());
  const AssetID usdc{Network::solana(), kSolUSDC};
  const AssetID usdt{Network::solana(), kSolUSDT};
  live.sol = {{kSolA, 1}, {kSolB, 0.5}};
  live.holds(kSolA, {{kSolUSDC, "10"}});
  live.holds(kSolB, {{kSolUSDC, "5"}, {kSolUSDT, "7"}});
  live.newest(kSolA, "sigA");
  live.newest(kSolB, "sigB");

  const auto cash = live.cashNow({wallet(kSolA, {Network::solana()}), wallet(kSolB, {Network::solana()})});
  ASSERT_EQ(cash.size(), 1u);
  // SOL adds up to 1 + 0.5 and USDC to 10 + 5, while USDT comes from the second wallet alone.
  EXPECT_EQ(cash.at(Network::solana()), (Cash{{sol, 1.5}, {usdc, 15.0}, {usdt, 7.0}}));

  // A third wallet whose balance cannot be read leaves the network without cash rather than
  // with a part of it, which would read as a withdrawal.
  const std::string unread = "DRpbCBMxVnDK7maPM5tGv6MvB3v1sRMC86PZ8okm21hy";
  // The wallet gets a kept history but no entry in `sol`, so its history serves normally and only
  // the balance request fails. The other two wallets' balances are known by now and are still left
  // out.
  live.newest(unread, "sigC");
  EXPECT_TRUE(live.cashNow({wallet(kSolA, {Network::solana()}), wallet(kSolB, {Network::solana()}),
                            wallet(unread, {Network::solana()})})
                  .empty());
}

// One address listed twice (under two names, or on a second line for the same network) is
// one pair: its balances are read and counted once, as its history is.
TEST(ReviewRunCash, AnAddressListedTwiceIsCountedOnce) {
  LiveSolana live;
  const AssetID sol = AssetID::native(Network::solana());
  const AssetID usdc{Network::solana(), kSolUSDC};
  live.sol[kSolA] = 2;
  live.holds(kSolA, {{kSolUSDC, "10"}});
  live.newest(kSolA, "sigA");

  // Three entries name the same pair four times, the last one through a repeated network. Counted
  // each time, the result would be 8 SOL and 40 USDC.
  const auto cash = live.cashNow({wallet(kSolA, {Network::solana()}, "Main"), wallet(kSolA, {Network::solana()}, "Copy"),
                                  wallet(kSolA, {Network::solana(), Network::solana()}, "Twice")});
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash.at(Network::solana()), (Cash{{sol, 2.0}, {usdc, 10.0}}));
  // The single request shows that the repeats are dropped before the balances are read, not merely
  // left out of the sum.
  EXPECT_EQ(live.node.count("getBalance"), 1u);
}

}  // namespace review_run_wallet_tests
}  // namespace
}  // namespace qx
