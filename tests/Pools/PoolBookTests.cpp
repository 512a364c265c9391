/*
 * Checks how PoolBook chooses trips, keeps what it read in one file per trip, and limits its
 * requests to the explorer. The fixture joins a temporary folder, a fake explorer and two
 * hand-moved clocks, so that ages, rests and budgets come out exact without waiting. Most load
 * tests go through the same path: load() looks at the files first, then reads what is left within
 * the budget, and the test compares tapes, the pending count and the request hashes. A budget of
 * zero shows what the files alone give, and a new book on the same folder stands for a later
 * process.
 */
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "FakeExplorer.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Date.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ReadStop.h"
#include "PoolTestData.h"
#include "Pools/PoolBook.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace pooltest;

TEST(PoolBookReadable, OnlyTokensOfTheReadPoolKinds) {
  const auto first = [](Network network, std::optional<std::int64_t> block, std::optional<Venue> venue,
                        std::string address = "0xtoken") {
    // The received fill and the buy of quantity zero both carry block 9 ahead of the real buy. A
    // check that stopped at either would call the trip without a block readable, so the block must
    // come from the first buy with a quantity.
    return trip(network, std::move(address),
                {fill(Fill::Side::received, 3, 0, 1, "r", 9, venue), fill(Fill::Side::buy, 0, 0, 2, "z", 9, venue),
                 fill(Fill::Side::buy, 5, 10, 3, "b", block, venue), fill(Fill::Side::sell, 5, 10, 4, "s", 11, venue)});
  };
  struct Case {
    const char* name;
    RoundTrip trip;
    bool readable;
  };
  const Case cases[] = {
      {"evm with a block", first(Network::base(), 10, std::nullopt), true},
      {"evm without a block on the first buy with a quantity", first(Network::base(), std::nullopt, std::nullopt), false},
      {"native coin", first(Network::base(), 10, std::nullopt, "native"), false},
      {"hyperliquid", first(Network::hyperliquid(), 10, std::nullopt), false},
      {"venue import", first(Network::coinbase(), 10, std::nullopt), false},
      {"curve", first(Network::solana(), std::nullopt, Venue::pumpCurve, "Mint"), true},
      {"pumpswap", first(Network::solana(), std::nullopt, Venue::pumpSwap, "Mint"), true},
      {"raydium amm", first(Network::solana(), std::nullopt, Venue::raydiumAMM, "Mint"), true},
      {"raydium cpmm", first(Network::solana(), std::nullopt, Venue::raydiumCPMM, "Mint"), true},
      {"raydium clmm", first(Network::solana(), std::nullopt, Venue::raydiumCLMM, "Mint"), false},
      {"orca", first(Network::solana(), std::nullopt, Venue::orca, "Mint"), false},
      {"no venue", first(Network::solana(), std::nullopt, std::nullopt, "Mint"), false},
      {"no buy", trip(Network::base(), "0xtoken", {fill(Fill::Side::received, 3, 0, 1, "r", 9)}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(PoolBook::readable(c.trip), c.readable) << c.name;
}

TEST(PoolBookFiles, NamesKeepLettersNumbersAndDotsAndStayInTheFolder) {
  test::TempDir dir;
  const PoolBook book(dir.path());
  const std::pair<std::string, std::string> cases[] = {
      {"solana:7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU:1700000000.5",
       "solana_7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU_1700000000.5.json"},
      {"base:../../etc/passwd:1.0", "base_.._.._etc_passwd_1.0.json"},
      {"..", "...json"},
      {"/", "_.json"},
      {"a\\b c\td", "a_b_c_d.json"},
      {"\xc3\xa9\xd9\xa3\xe2\x82\xac", "\xc3\xa9\xd9\xa3_.json"},  // é and Arabic-Indic three stay, € goes
      {"x\xff", "x_.json"},
  };
  // Replacement goes by character, not by byte: the three bytes of € become one underscore, and a
  // byte that is not valid UTF-8 becomes one too. Since slashes are replaced, a key with ".." in
  // it still names a file directly in the folder.
  for (const auto& [key, name] : cases) {
    const auto path = book.fileURL(key);
    ASSERT_TRUE(path) << key;
    EXPECT_EQ(path->filename().string(), name) << key;
    EXPECT_EQ(path->parent_path(), dir.path()) << key;
  }
  // A book made without a folder has no path to give.
  EXPECT_EQ(PoolBook(std::nullopt).fileURL("a"), std::nullopt);
}

class PoolBookTest : public ::testing::Test {
 protected:
  static constexpr Date kNow = 1'700'500'000;
  test::TempDir dir;
  // This clock dates entries and measures how long failures rest and notes last. The budget is
  // measured on the monotonic one, so a test can move either without the other.
  test::FakeClock clock{kNow};
  test::FakeClock monotonic{0};
  test::FakeSleeper sleeper{&monotonic};  // every explorer request takes its 0.4-second pacing
  FakeExplorer explorer;
  // Both origins point at the local server, so whichever one the source picks, the request is
  // recorded there.
  DataSources sources{EVMSource("KEY", HttpClient::make(),
                                EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()}, sleeper)};

  PoolBookTest() {
    // Buys named "err…" fail at the explorer; every other buy has no receipt ("no swap event").
    explorer.server.handle("/v2/api", [](const FixtureRequest& request) {
      const std::string hash = request.param("txhash");
      if (hash.starts_with("err")) return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})");
      return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":null})");
    });
  }

  // Each call gives a book with nothing in memory but the same folder, so what one book stored
  // another can find only through the files.
  PoolBook book() { return PoolBook(dir.path(), clock, &monotonic); }

  // The sale comes 200 seconds after the buy. Equal arguments give an equal id, so a test can
  // build a trip again just to ask for its id.
  static RoundTrip evmTrip(const std::string& buyTx, Date opened) {
    return trip(Network::base(), "0xtoken",
                {fill(Fill::Side::buy, 5, 50, opened, buyTx, 1000), fill(Fill::Side::sell, 5, 60, opened + 200, "s" + buyTx, 1100)});
  }

  // The one swap is the trip's own buy seen from the pool: tokens leave, hence -5, and cash
  // enters. Coverage runs 3600 seconds past the close, the same span that load() below asks for.
  static PoolTape tapeFor(const RoundTrip& t) {
    return PoolTape{.pool = kPair, .kind = PoolTape::Kind::v2,
                    .swaps = {PoolSwap{.time = t.openedAt, .block = 1000, .index = 1, .txID = t.fills[0].txID,
                                       .tokenIn = -5, .cashIn = 1e17, .token = 90, .cash = 2e18}},
                    .complete = true, .orders = std::map<std::string, SwapOrder>{}, .covered = *t.closedAt + 3600};
  }

  // Serves as the list of trips read, in order, because a read in this fixture ends with its first
  // request, the one for the buy's receipt.
  std::vector<std::string> readHashes() const {
    std::vector<std::string> out;
    for (const auto& request : explorer.server.requests("/v2/api")) out.push_back(request.param("txhash"));
    return out;
  }

  PoolBook::Loaded load(PoolBook& b, const std::vector<RoundTrip>& trips, double budget, const ReadStop* stop = nullptr) {
    return b.load(trips, {kWallet}, {}, sources, 3600, budget, stop);
  }
};

TEST_F(PoolBookTest, FilesAreReadOnceAndAZeroBudgetReadsNothing) {
  const RoundTrip kept = evmTrip("kept", kNow - 9000);
  RoundTrip moved = evmTrip("moved", kNow - 8000);
  const RoundTrip freshNote = evmTrip("fresh", kNow - 7000);
  const RoundTrip oldNote = evmTrip("old", kNow - 6000);
  const RoundTrip unread = evmTrip("unread", kNow - 5000);
  const RoundTrip broken = evmTrip("broken", kNow - 4000);
  {
    const PoolBook writer = book();
    writer.store({kept.closedAt, kNow - 100, tapeFor(kept), std::nullopt}, kept.id());
    writer.store({moved.closedAt, kNow - 100, tapeFor(moved), std::nullopt}, moved.id());
    // This note is one day old and still holds; the next is 604,801 seconds old, one second over a
    // week, and has to be read again.
    writer.store({freshNote.closedAt, kNow - 86'400, std::nullopt, "no swap event"}, freshNote.id());
    writer.store({oldNote.closedAt, kNow - 604'801, std::nullopt, "no tokens out"}, oldNote.id());
    // The date is text where a number belongs, so the file cannot be decoded and the trip counts
    // as unread instead of failing the load.
    AtomicFile::write(*writer.fileURL(broken.id()), R"({"fetchedAt":"yesterday"})");
  }
  // The file's dates count from 2001; it is one compact object.
  const auto text = AtomicFile::read(*book().fileURL(kept.id()));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find('\n'), std::string::npos);
  const json file = json::parse(*text);
  EXPECT_EQ(file["fetchedAt"].get<double>(), kNow - 100 - kReferenceDateOffset);
  EXPECT_EQ(file["closedAt"].get<double>(), *kept.closedAt - kReferenceDateOffset);
  EXPECT_FALSE(file.contains("note"));

  // More sells arrived since: the old tape no longer fits the trip.
  moved.fills.push_back(fill(Fill::Side::sell, 1, 5, *moved.closedAt + 50, "late", 1200));
  // The stored entry keeps the earlier close date, and that difference of 50 seconds is what sets
  // its tape aside.
  moved.closedAt = *moved.closedAt + 50;

  PoolBook reader = book();
  const std::vector<RoundTrip> trips{kept, moved, freshNote, oldNote, unread, broken};
  const auto loaded = load(reader, trips, 0);
  EXPECT_EQ(loaded.tapes, (std::map<std::string, PoolTape>{{kept.id(), tapeFor(kept)}}));
  EXPECT_EQ(loaded.pending, 4u);  // moved, the week-old note, unread, broken
  EXPECT_TRUE(explorer.server.requests().empty());
  // Trips without a usable file count as looked at too, which is why a file that turns up later
  // goes unnoticed by this book.
  EXPECT_EQ(reader.looked().size(), 6u);

  EXPECT_EQ(reader.describe(kept), "read");
  EXPECT_EQ(reader.describe(moved), "not read yet");
  EXPECT_EQ(reader.describe(freshNote), "no swap event");
  EXPECT_EQ(reader.describe(broken), "not read yet");

  // A file changed after the first look is not read again by this book.
  book().store({unread.closedAt, kNow, tapeFor(unread), std::nullopt}, unread.id());
  EXPECT_EQ(load(reader, trips, 0).tapes.size(), 1u);
  PoolBook later = book();
  // A new book finds both the tape of `kept` and the one just stored for `unread`.
  EXPECT_EQ(load(later, trips, 0).tapes.size(), 2u);
}

TEST_F(PoolBookTest, OnlyThe400NewestScoredReadableTripsAreCandidates) {
  std::vector<RoundTrip> trips;
  // The trips run from oldest to newest, ten seconds apart. Taking the first 400 by position would
  // keep t0 and lose t400, so the choice has to go by date.
  for (int i = 0; i < 401; ++i) trips.push_back(evmTrip("t" + std::to_string(i), kNow - 100'000 + i * 10.0));
  RoundTrip open = evmTrip("open", kNow - 10);
  open.closedAt.reset();
  RoundTrip transferred = evmTrip("transferred", kNow - 11);
  transferred.endedByTransfer = true;
  RoundTrip costless = evmTrip("costless", kNow - 12);
  costless.costOfSold = 0;
  RoundTrip unmatched = evmTrip("unmatched", kNow - 13);
  // Six percent of the peak is unmatched, enough to leave the trip unscored.
  unmatched.unmatchedQty = 0.06 * unmatched.peak;
  RoundTrip native = trip(Network::base(), "native", evmTrip("native", kNow - 14).fills);
  RoundTrip venue = trip(Network::coinbase(), "BTC", evmTrip("venue", kNow - 15).fills);
  // All six opened later than every numbered trip and stand first in the list. If they were
  // dropped after the cut to 400 rather than before it, fewer than 400 would remain.
  for (const auto& t : {open, transferred, costless, unmatched, native, venue}) trips.insert(trips.begin(), t);

  PoolBook b = book();
  EXPECT_EQ(load(b, trips, 0).pending, 400u);
  const auto looked = b.looked();
  EXPECT_EQ(looked.size(), 400u);
  EXPECT_FALSE(looked.contains(evmTrip("t0", kNow - 100'000).id()));  // the oldest
  for (const auto& t : {open, transferred, costless, unmatched, native, venue}) EXPECT_FALSE(looked.contains(t.id()));
  EXPECT_EQ(b.describe(native), "no pool of a kind that Vornacle reads");
  EXPECT_EQ(b.describe(venue), "no pool of a kind that Vornacle reads");

}

TEST_F(PoolBookTest, AStopFlagAlreadySetReadsNothingButTheFilesStillLoad) {
  const RoundTrip stored = evmTrip("stored", kNow - 500);
  book().store({stored.closedAt, kNow, tapeFor(stored), std::nullopt}, stored.id());
  auto stop = ReadStop::make();
  stop->stop();
  PoolBook b = book();
  // The full budget is given here, so the flag alone can be what holds back the read of "a".
  const auto loaded = load(b, {stored, evmTrip("a", kNow - 400)}, PoolBook::budget, stop.get());
  EXPECT_EQ(loaded.tapes.size(), 1u);
  EXPECT_EQ(loaded.pending, 1u);
  EXPECT_TRUE(explorer.server.requests().empty());
}

TEST_F(PoolBookTest, FailedReadsRestTenMinutesAndThreeInARowEndTheReading) {
  // Newest first: an error, a note, three errors, then a trip left unread.
  const std::vector<RoundTrip> trips{evmTrip("err1", kNow - 100), evmTrip("note1", kNow - 200), evmTrip("err2", kNow - 300),
                                     evmTrip("err3", kNow - 400), evmTrip("err4", kNow - 500), evmTrip("note2", kNow - 600)};
  PoolBook b = book();
  auto loaded = load(b, trips, PoolBook::budget);
  // The run of errors goes 1 for err1, back to 0 at note1, then 1, 2 and 3 for err2 to err4, which
  // ends the load before note2.
  EXPECT_EQ(readHashes(), (std::vector<std::string>{"err1", "note1", "err2", "err3", "err4"}));
  EXPECT_EQ(loaded.pending, 1u);  // failed trips rest, the note is final for a week
  EXPECT_EQ(b.describe(trips[0]), "the read failed");
  EXPECT_EQ(b.describe(trips[1]), "no swap event");
  EXPECT_EQ(b.describe(trips[5]), "not read yet");
  // A note is an answer and goes to disk; a failure is remembered in the book alone, so another
  // book would try that trip at once.
  EXPECT_TRUE(std::filesystem::exists(*b.fileURL(trips[1].id())));
  EXPECT_FALSE(std::filesystem::exists(*b.fileURL(trips[0].id())));

  // Five minutes later only the unread trip is read.
  explorer.server.clearRequests();
  clock.advance(300);
  loaded = load(b, trips, PoolBook::budget);
  EXPECT_EQ(readHashes(), (std::vector<std::string>{"note2"}));
  EXPECT_EQ(loaded.pending, 0u);

  // From 600 seconds after the failures they are read again; a completed read clears the
  // failure, and the count of errors starts over after it.
  explorer.server.clearRequests();
  clock.advance(300);
  // Takes the place of the fixture's handler: err2 and err4 now get an answer, while err1 and err3
  // go on failing.
  explorer.server.handle("/v2/api", [](const FixtureRequest& request) {
    if (request.param("txhash") == "err1" || request.param("txhash") == "err3")
      return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})");
    return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":null})");
  });
  loaded = load(b, trips, PoolBook::budget);
  // Each failure is followed by a completed read, so the run of errors stays at one and all four
  // are tried. Both notes are minutes old and are left alone.
  EXPECT_EQ(readHashes(), (std::vector<std::string>{"err1", "err2", "err3", "err4"}));
  EXPECT_EQ(b.describe(trips[2]), "no swap event");
  EXPECT_EQ(b.describe(trips[3]), "the read failed");
  EXPECT_FALSE(b.failed().contains(trips[2].id()));
  EXPECT_EQ(loaded.pending, 0u);
}

TEST_F(PoolBookTest, ANoteIsReadAgainOnceItIsAWeekOld) {
  const RoundTrip t = evmTrip("note", kNow - 100);
  PoolBook b = book();
  load(b, {t}, PoolBook::budget);
  // At exactly 604,800 seconds the note still holds, and one second more makes it pending. The
  // zero budgets keep these two loads from renewing it.
  clock.advance(604'800);
  EXPECT_EQ(load(b, {t}, 0).pending, 0u);
  clock.advance(1);
  EXPECT_EQ(load(b, {t}, 0).pending, 1u);
  explorer.server.clearRequests();
  load(b, {t}, PoolBook::budget);
  EXPECT_EQ(readHashes(), (std::vector<std::string>{"note"}));
  // The second read dates the note anew, so its next week counts from here and not from the first
  // read.
  EXPECT_EQ(b.entries().at(t.id()).fetchedAt, kNow + 604'801);
}

TEST_F(PoolBookTest, TheBudgetIsLookedAtOnlyBetweenReads) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 6; ++i) trips.push_back(evmTrip("t" + std::to_string(i), kNow - i * 100.0));
  PoolBook b = book();
  // Each read takes 0.4 s: reads start at 0, 0.4 and 0.8, and the one begun before a
  // second has passed runs to its end.
  const auto loaded = load(b, trips, 1.0);
  // The third read ends at 1.2 seconds, past the budget of 1.0, so no fourth begins and 6 - 3 = 3
  // trips stay pending.
  EXPECT_EQ(readHashes().size(), 3u);
  EXPECT_EQ(loaded.pending, 3u);
}

TEST_F(PoolBookTest, ATapeReadIsKeptAndDroppedWhenTheTripCloseDateChanges) {
  // A second explorer is needed because the fixture's own has its handler replaced by one that
  // knows no receipts.
  FakeExplorer pairExplorer;
  // The amounts are 64-bit integers, which end near 9.2e18, so the token reserve of 8.5e18 leaves
  // little room for larger numbers.
  const auto buy = pairSwap("0xbuy", 1000, 5, true, 5'000'000'000'000'000'000, 100'000'000'000'000'000,
                            8'500'000'000'000'000'000, 2'100'000'000'000'000'000);
  pairExplorer.receipts["0xbuy"] = receiptOf(buy);
  // Every log request gets this same page, whatever block range it asks for.
  pairExplorer.logs = [&](const FixtureRequest&) { return FakeExplorer::page(buy); };
  const DataSources pairSources{EVMSource(
      "KEY", HttpClient::make(), EVMExplorerOrigins{pairExplorer.server.baseURL(), pairExplorer.server.baseURL()}, sleeper)};
  RoundTrip t = trip(Network::base(), "0xtoken",
                     {fill(Fill::Side::buy, 5, 50, kNow - 1000, "0xbuy", 1000), fill(Fill::Side::sell, 5, 60, kNow - 800, "0xsale", 1100)});

  PoolBook b = book();
  const auto loaded = b.load(std::vector<RoundTrip>{t}, {kWallet}, {{t.asset, {kPair}}}, pairSources, 3600, PoolBook::budget);
  ASSERT_EQ(loaded.tapes.size(), 1u);
  const PoolTape tape = loaded.tapes.at(t.id());
  EXPECT_EQ(tape.pool, kPair);
  EXPECT_EQ(loaded.pending, 0u);

  // Another process reads the same tape back from the file, dates and all.
  PoolBook other = book();
  // With no wallets, no pools and a zero budget, the tape can come from nowhere but the file. Full
  // equality shows that its numbers and dates survive being written and read.
  EXPECT_EQ(other.load(std::vector<RoundTrip>{t}, {}, {}, pairSources, 3600, 0).tapes.at(t.id()), tape);

  t.fills.push_back(fill(Fill::Side::sell, 1, 10, kNow - 700, "0xlate", 1150));
  t.closedAt = kNow - 700;
  // This book already holds the entry from the load above, so the close date must be compared on
  // every load and not just when a file is first read.
  const auto changed = other.load(std::vector<RoundTrip>{t}, {}, {}, pairSources, 3600, 0);
  EXPECT_TRUE(changed.tapes.empty());
  EXPECT_EQ(changed.pending, 1u);
  EXPECT_EQ(other.describe(t), "not read yet");
}

TEST_F(PoolBookTest, AnEntryThatCannotBeWrittenLeavesNoFile) {
  const RoundTrip t = evmTrip("nan", kNow - 100);
  PoolTape tape = tapeFor(t);
  tape.swaps.push_back(tape.swaps.front());
  // JSON has no form for NaN. The bad value sits in the second swap, after a good one, so the
  // check has to cover the entire tape before a file is left behind.
  tape.swaps.back().cash = std::numeric_limits<double>::quiet_NaN();
  const PoolBook b = book();
  EXPECT_NO_THROW(b.store({t.closedAt, kNow, tape, std::nullopt}, t.id()));
  EXPECT_FALSE(std::filesystem::exists(*b.fileURL(t.id())));
}

TEST(PoolBookEntryCoding, KeysAreOptionalButFetchedAtAndUnknownKeysAreIgnored) {
  // Sets how dates are converted while it lives, so it must come before the first conversion. The
  // entry's offset + 10 is then written as 10.0.
  DateFormScope scope(DateForm::sinceReference);
  const json written = PoolBook::Entry{std::nullopt, kReferenceDateOffset + 10, std::nullopt, "no venue"};
  EXPECT_EQ(written, (json{{"fetchedAt", 10.0}, {"note", "no venue"}}));
  json extra = written;
  extra["later"] = 1;
  EXPECT_EQ(extra.get<PoolBook::Entry>(), (PoolBook::Entry{std::nullopt, kReferenceDateOffset + 10, std::nullopt, "no venue"}));
  EXPECT_THROW(json({{"note", "x"}}).get<PoolBook::Entry>(), DecodingError);
  // A tape with nothing but its kind fails the whole entry; it is not passed over as if the
  // optional key were absent.
  EXPECT_THROW((json{{"fetchedAt", 1}, {"tape", {{"kind", "v4"}}}}).get<PoolBook::Entry>(), DecodingError);
}

}  // namespace
}  // namespace qx
