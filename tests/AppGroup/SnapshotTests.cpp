// The shared snapshot: its file form, its reading, the round trips and standing it gives the
// satellites, and how the application's state is turned into one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "Foundation/JsonCoding.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace snapshot_tests {

using Json = nlohmann::json;

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC
constexpr Date kHour = 3'600;

// Builds a finished trip whose gain equals `pnl`: 100 was spent, all of that cost was sold, and
// proceeds are 100 + pnl, so the default of 10 gives 110. The nonzero `costOfSold` is what lets
// the trip count as scored; a test below sets it to 0 to undo that.
RoundTrip closed(std::string symbol, Date openedAt, Date closedAt, double pnl = 10) {
  RoundTrip trip;
  // The address takes its text from `symbol` before the next line moves that string away. With the
  // two lines swapped, trips could end up sharing one bare address and so lose their distinct
  // assets.
  trip.asset = AssetID{Network::base(), "0x" + symbol};
  trip.symbol = std::move(symbol);
  trip.openedAt = openedAt;
  trip.closedAt = closedAt;
  trip.invested = 100;
  trip.costOfSold = 100;
  trip.proceeds = 100 + pnl;
  trip.peak = 1;
  return trip;
}

// Starts from a closed trip and takes back what marks it as sold. What remains is one unit held in
// a single lot bought at 100, which matches the 100 invested.
RoundTrip open(std::string symbol, Date openedAt) {
  // The closing time of 0 is a placeholder that the next line removes.
  RoundTrip trip = closed(std::move(symbol), openedAt, 0);
  trip.closedAt.reset();
  trip.costOfSold = 0;
  trip.proceeds = 0;
  trip.held = 1;
  trip.lots.edit().push_back({1, 100});
  return trip;
}

// The rule is dated 30 days before `kNow` and titled "Rule " plus its id. The records in
// `fullSnapshot` repeat that title and date for r1 and r2, so a change here should be carried over
// there.
AdoptedRule rule(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(id, std::move(spec), std::move(network), "Rule " + id,
                           Advice{"Your limit: act on it now. It protects the week.", "", ""}, kNow - 30 * 86'400);
}

// Reduces a list to its symbols in list order, so one comparison checks both which trips are
// present and how they are sorted. The overload below does the same for recent closes.
std::vector<std::string> symbolsOf(const std::vector<TripRecord>& trips) {
  std::vector<std::string> out;
  for (const TripRecord& trip : trips) out.push_back(trip.symbol);
  return out;
}

std::vector<std::string> symbolsOf(const std::vector<RecentClose>& closes) {
  std::vector<std::string> out;
  for (const RecentClose& close : closes) out.push_back(close.symbol);
  return out;
}

/// A snapshot with every field set, nested records with optional parts, maps of several
/// keys and texts holding slashes.
Snapshot fullSnapshot() {
  // The slash lands in both the symbol and the address, since `closed` derives one from the other.
  // The last of the two room readings, 0.5, is the one the trip's record carries as its room left.
  RoundTrip held = open("A/B", kNow - 2 * kHour);
  held.markPrice = 120;
  held.room = Room{5, 1'000, {{kNow - kHour, 0.25}, {kNow - 60, 0.5}}, std::nullopt};
  // The open trip comes first and the closed one second, and other tests reach them by index. The
  // WIF trip closed four hours before `kNow` and is scored, so it also becomes the single recent
  // close.
  Snapshot s = Snapshot::make(
      {held, closed("WIF", kNow - 5 * kHour, kNow - 4 * kHour, -12.5)}, kNow - 120,
      {rule("r1", RuleSpec::TimeStop{3'600}, Network::base()), rule("r2", RuleSpec::DriftCap{2, 0.5})},
      ManualStop{kNow - 600, kNow + 8 * kHour}, {"fomo", "news/alpha"}, {Network::base(), Network::solana()},
      Network::base(), {"app.dex.example", "swap.example"}, {}, true, false, 3, kNow);
  // `front()` needs a recent close to exist. If the WIF trip above stopped being scored or moved
  // out of the kept window, this would read from an empty list.
  s.settled = {s.recentCloses.front().id};
  // The later key is listed first on purpose of order: the bytes must still come out with
  // "base:0xaaa" before "base:0xbbb".
  s.sources = std::map<std::string, Origin>{{"base:0xbbb", Origin(Origin::Kind::app, "org.chat.app", "Chat")},
                                            {"base:0xaaa", Origin(Origin::Kind::site, "x.example", "x.example/feed")}};
  s.sellers = KnownSellers::Live{"salt-1", {{"00ff", 2}, {"11aa", 1}}};
  s.readings = FactReadings::at(
      kNow - 60, {{Fact::plain(Fact::Case::stateDrift), 2.5}, {Fact::plain(Fact::Case::stateFeeX), 1.25}},
      {{MarketFamily::evm, Regime::chop}, {MarketFamily::solana, Regime::expansion}});
  s.examine = true;
  s.thesisFloor = 50.25;
  s.stamps = std::map<std::string, Date>{{"solana:Mint2", kNow - 90.5}, {"base:0xaaa", kNow - 30}};
  s.cardOnPages = true;
  // One record has marks and a last date, the other has an empty list and no date, so both forms
  // of the nested optional pass through the file.
  s.records = std::vector<RuleRecord>{
      RuleRecord("r1", "Rule r1", kNow - 30 * 86'400, {RuleRecord::Mark::kept, RuleRecord::Mark::broke}, kNow - 86'400,
                 4, kNow - 2 * 86'400),
      RuleRecord("r2", "Rule r2", kNow - 30 * 86'400, {}, kNow - 86'400, 0, std::nullopt)};
  return s;
}

// MARK: The file

TEST(SnapshotFile, EmptySnapshotBytes) {
  // The list fields, the default network and the version are written even when nothing was set,
  // while the optional fields leave no key at all. The decode table below shows the other side: a
  // file without one of the required keys it tries is not read.
  const Snapshot empty;
  EXPECT_EQ(empty.encoded(),
            R"({"adopted":[],"blockedSites":[],"defaultTokenNetwork":"ethereum","recentCloses":[],"settled":[],)"
            R"("tokenNetworks":[],"topTags":[],"trips":[],"version":1})");
  // `decode` gives an optional, so this comparison fails both when the bytes are refused and when
  // they read back as something different.
  EXPECT_EQ(Snapshot::decode(empty.encoded()), empty);
}

TEST(SnapshotFile, BuiltSnapshotBytes) {
  // Dates count from 1970, keys sort at every level, a slash in a text is escaped and the
  // three settings are written even when false.
  RoundTrip trip = open("A/B", 1'000.5);
  // Four units in a lot at 2.5 each give the `remainingCost` of 10.0 in the expected text.
  // `invested` stays at the helper's 100, because the two figures are separate.
  trip.held = 4;
  trip.peak = 4;
  trip.lots = {RoundTrip::Lot{4, 2.5}};
  trip.markPrice = 3;
  // A room without readings still counts as a room, so the file shows `roomLeft` as 0.0 instead of
  // leaving the key out.
  trip.room = Room{};
  const Snapshot s = Snapshot::make({trip}, 2'000, {}, ManualStop{1'500, 90'000}, {"fomo"}, {Network::base()},
                                    Network::ethereum(), {"dex.example"}, {}, false, true, 0, 3'000);
  EXPECT_EQ(
      s.encoded(),
      R"({"adopted":[],"blockedSites":["dex.example"],"defaultTokenNetwork":"ethereum","gate":true,)"
      R"("keepLooks":false,"manualStop":{"setAt":1500.0,"until":90000.0},"overrideBudget":0,"readAt":2000.0,)"
      R"("recentCloses":[],"settled":[],"tokenNetworks":["base"],"topTags":["fomo"],"trips":[{"asset":)"
      R"({"address":"0xA\/B","network":"base"},"basisFromTransfer":false,"costOfSold":0.0,"endedByTransfer":false,)"
      R"("feeUSD":0.0,"held":4.0,"invested":100.0,"markPrice":3.0,"openedAt":1000.5,"peak":4.0,"proceeds":0.0,)"
      R"("remainingCost":10.0,"roomLeft":0.0,"symbol":"A\/B","unmatchedQty":0.0}],"version":1})");
}

TEST(SnapshotFile, FullSnapshotRoundTripsToIdenticalBytes) {
  const Snapshot s = fullSnapshot();
  const std::string bytes = s.encoded();
  EXPECT_NE(bytes.find(R"("news\/alpha")"), std::string::npos);
  EXPECT_NE(bytes.find(R"("x.example\/feed")"), std::string::npos);
  // Looking at `at - 1` cannot step before the start, because the text opens with a brace and a
  // slash is therefore never at index 0.
  for (std::size_t at = bytes.find('/'); at != std::string::npos; at = bytes.find('/', at + 1))
    EXPECT_EQ(bytes[at - 1], '\\') << "an unescaped slash at " << at;
  // The `:{` in the search text matters: "base:0xaaa" is also a key in `stamps`, where a number
  // follows it. Only the entries of `sources` have an object there.
  EXPECT_LT(bytes.find(R"("base:0xaaa":{)"), bytes.find(R"("base:0xbbb":{)"));

  const auto read = Snapshot::decode(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, s);
  // The readings' tables are unordered in memory; the bytes still come out the same.
  EXPECT_EQ(read->encoded(), bytes);
}

TEST(SnapshotFile, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
  // Starting from the full snapshot means a missing key is the result of the reset, not of a field
  // that never had a value.
  Snapshot s = fullSnapshot();
  s.readAt.reset();
  s.manualStop.reset();
  s.keepLooks.reset();
  s.gate.reset();
  s.overrideBudget.reset();
  s.sources.reset();
  s.sellers.reset();
  s.readings.reset();
  s.examine.reset();
  s.thesisFloor.reset();
  s.stamps.reset();
  s.cardOnPages.reset();
  s.records.reset();
  const std::string bytes = s.encoded();
  const Json top = Json::parse(bytes);
  // These are the keys of the thirteen fields reset above, and the last row of the decode table
  // erases the same set. A new optional field belongs in all three places, and in `fullSnapshot`,
  // to be covered.
  for (const char* key : {"readAt", "manualStop", "keepLooks", "gate", "overrideBudget", "sources", "sellers",
                          "readings", "examine", "thesisFloor", "stamps", "cardOnPages", "records"})
    EXPECT_FALSE(top.contains(key)) << key;
  EXPECT_EQ(Snapshot::decode(bytes), s);
}

TEST(SnapshotFile, NumberThatIsNotFiniteIsNotWritten) {
  // JSON has no form for these values, and the JSON library writes them as null by default. A null
  // would not read back as the number, so encoding has to fail before any bytes are handed out.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case spoils one number at a different depth: a top-level field, a trip, a recent close, a
  // map value or a reading. A check made at the top level alone would miss most of them.
  const std::vector<std::pair<const char*, std::function<void(Snapshot&)>>> cases = {
      {"thesis floor", [&](Snapshot& s) { s.thesisFloor = nan; }},
      {"trip figure", [&](Snapshot& s) { s.trips[0].invested = inf; }},
      {"room left", [&](Snapshot& s) { s.trips[0].roomLeft = nan; }},
      {"recent close", [&](Snapshot& s) { s.recentCloses[0].pnl = -inf; }},
      {"read time", [&](Snapshot& s) { s.readAt = nan; }},
      {"stamp", [&](Snapshot& s) { (*s.stamps)["base:0xccc"] = inf; }},
      {"reading", [&](Snapshot& s) { s.readings->values[Fact::plain(Fact::Case::stateFeeX)] = nan; }},
  };
  for (const auto& [name, spoil] : cases) {
    // A fresh snapshot for each case keeps one spoiled number from causing the throw expected of
    // the next.
    Snapshot s = fullSnapshot();
    spoil(s);
    EXPECT_THROW(s.encoded(), EncodingError) << name;
  }
}

// Each row edits a parsed copy of a good file and states whether the result still reads. One bad
// value in trips, recent closes, records, settled ids or sources refuses the whole file;
// unreadable adopted rules are treated differently, as the next test shows.
TEST(SnapshotFile, DecodeTable) {
  const std::string good = fullSnapshot().encoded();
  struct Row {
    const char* name;
    std::function<void(Json&)> edit;
    bool reads;
  };
  const std::vector<Row> rows = {
      {"as written", [](Json&) {}, true},
      {"version 2", [](Json& j) { j["version"] = 2; }, false},
      {"version 1.5", [](Json& j) { j["version"] = 1.5; }, false},
      {"version as text", [](Json& j) { j["version"] = "1"; }, false},
      {"no version", [](Json& j) { j.erase("version"); }, false},
      {"no settled", [](Json& j) { j.erase("settled"); }, false},
      {"no topTags", [](Json& j) { j.erase("topTags"); }, false},
      {"no trips", [](Json& j) { j.erase("trips"); }, false},
      {"no adopted", [](Json& j) { j.erase("adopted"); }, false},
      {"adopted not an array", [](Json& j) { j["adopted"] = Json::object(); }, false},
      {"no defaultTokenNetwork", [](Json& j) { j.erase("defaultTokenNetwork"); }, false},
      {"a bad trips element",
       [](Json& j) {
         // The inner pair makes this an object with a symbol and nothing else, so the element has
         // the right shape but lacks the trip's other keys.
         j["trips"].push_back(Json{{"symbol", "X"}});
       },
       false},
      {"a trip on an unknown network", [](Json& j) { j["trips"][0]["asset"]["network"] = "nowhere"; }, false},
      {"a bad recentCloses element", [](Json& j) { j["recentCloses"][0].erase("pnl"); }, false},
      {"a bad records element", [](Json& j) { j["records"].push_back(7); }, false},
      {"a settled id that is a number", [](Json& j) { j["settled"].push_back(3); }, false},
      {"gate as text", [](Json& j) { j["gate"] = "yes"; }, false},
      {"a bad origin in sources", [](Json& j) { j["sources"]["base:0xaaa"]["kind"] = "radio"; }, false},
      {"an unknown key",
       [](Json& j) {
         // Unknown keys are passed over without a version change, so a writer can add a field that
         // this reader does not know.
         j["later"] = Json{{"x", 1}};
       },
       true},
      {"no optional key",
       [](Json& j) {
         // All optional keys go at once, which shows that none of them is needed for a file to
         // read.
         for (const char* key : {"readAt", "manualStop", "keepLooks", "gate", "overrideBudget", "sources", "sellers",
                                 "readings", "examine", "thesisFloor", "stamps", "cardOnPages", "records"})
           j.erase(key);
       },
       true},
  };
  for (const Row& row : rows) {
    Json j = Json::parse(good);
    row.edit(j);
    // The library's `dump` leaves slashes unescaped, unlike `encoded`. The row "as written"
    // therefore also shows that the reader takes both spellings.
    EXPECT_EQ(Snapshot::decode(j.dump()).has_value(), row.reads) << row.name;
  }
  // These fail at different stages: some are not JSON, "[]" and "1" are JSON but not objects, and
  // `{"version":1}` is an object without the required lists.
  for (const char* bytes : {"", "not json", "[]", "1", "{\"version\":1}", "{\"version\":1,"})
    EXPECT_FALSE(Snapshot::decode(bytes)) << bytes;
}

// A rule that cannot be read costs only itself, so a kind of rule unknown to this reader does not
// take the trader's other rules or the stop down with it.
TEST(SnapshotFile, UnreadableAdoptedRuleIsDroppedAndTheOthersKeepTheirOrder) {
  Snapshot s = fullSnapshot();
  s.adopted.push_back(rule("r3", RuleSpec::Cooldown{600}));
  Json j = Json::parse(s.encoded());
  // The first insert goes between r1 and r2 and the second goes to the front, giving 42, r1, the
  // unknown kind, r2, r3. Dropping the two unreadable elements must leave r1, r2, r3 in that
  // order.
  j["adopted"].insert(j["adopted"].begin() + 1, Json{{"id", "from-a-newer-build"}, {"spec", {{"kind", "telepathy"}}}});
  j["adopted"].insert(j["adopted"].begin(), 42);
  const auto read = Snapshot::decode(j.dump());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->adopted, s.adopted);
}

TEST(SnapshotFile, ReadFromFolder) {
  test::TempDir dir;
  EXPECT_FALSE(Snapshot::read(dir.path())) << "no file";
  const Snapshot s = fullSnapshot();
  test::writeFileText(dir / std::string(Snapshot::fileName), s.encoded());
  EXPECT_EQ(Snapshot::read(dir.path()), s);
  test::writeFileText(dir / std::string(Snapshot::fileName), "{\"version\":1");
  EXPECT_FALSE(Snapshot::read(dir.path())) << "torn file";
  // The torn file has to go first, since a directory cannot be created at a path a regular file
  // already holds.
  std::filesystem::remove(dir / std::string(Snapshot::fileName));
  std::filesystem::create_directory(dir / std::string(Snapshot::fileName));
  EXPECT_FALSE(Snapshot::read(dir.path())) << "a folder in its place";
}

TEST(SnapshotFile, ASnapshotAnotherUserCouldHavePutThereIsNotRead) {
  // Another user's snapshot would lift the trader's stop and unblock the sites for every
  // satellite: it is not read, and the reader hears why.
  const Snapshot s = fullSnapshot();
  std::optional<std::string> refused;
  {
    test::TempDir dir;
    test::writeFileText(dir / std::string(Snapshot::fileName), s.encoded());
    // The file itself is good and belongs to the user running the test, so the folder's
    // permissions are the one reason left for the refusal.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    EXPECT_FALSE(Snapshot::read(dir.path(), &refused)) << "a folder everyone can write in";
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("Other users can write in the folder"), std::string::npos) << *refused;
  }
  {
    test::TempDir dir;
    test::writeFileText(dir / "elsewhere.json", s.encoded());
    // The link leads to a readable snapshot in the same folder. The read is refused because of the
    // link, not because of what it points to.
    std::filesystem::create_symlink(dir / "elsewhere.json", dir / std::string(Snapshot::fileName));
    EXPECT_FALSE(Snapshot::read(dir.path(), &refused)) << "a link in the file's place";
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("is a link"), std::string::npos) << *refused;
    std::filesystem::remove(dir / std::string(Snapshot::fileName));
    // `refused` still holds the text about the link here. The read must clear it, or a caller that
    // reuses the variable would report an old refusal for a file that is simply missing.
    EXPECT_FALSE(Snapshot::read(dir.path(), &refused));
    EXPECT_FALSE(refused) << "a missing file is no refusal";
  }
  // The checks above have already run by this point. Without root, only the part about a file of
  // another user is left out, although the test as a whole is reported as skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  test::TempDir dir;
  test::writeFileText(dir / std::string(Snapshot::fileName), s.encoded());
  ASSERT_EQ(::chown((dir / std::string(Snapshot::fileName)).c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Snapshot::read(dir.path(), &refused)) << "another user's file";
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("belongs to another user"), std::string::npos) << *refused;
}

// MARK: Trip records

TEST(SnapshotTrips, RoomLeftOnlyForOpenTripsWithARoom) {
  RoundTrip withRoom = open("A", kNow - kHour);
  withRoom.room = Room{3, 10, {{kNow - 50, 0.2}, {kNow - 10, 0.7}}, std::nullopt};
  // The newest reading is used: 0.2 was followed by 0.7, so 0.7 is the room left.
  EXPECT_EQ(TripRecord(withRoom).roomLeft, 0.7);

  RoundTrip emptyRoom = open("B", kNow - kHour);
  emptyRoom.room = Room{3, 10, {}, std::nullopt};
  // No readings gives 0, while no room at all gives no value. The two cases must stay distinct,
  // since `trip()` rebuilds a room when the record has a figure for it.
  EXPECT_EQ(TripRecord(emptyRoom).roomLeft, 0.0);

  EXPECT_FALSE(TripRecord(open("C", kNow - kHour)).roomLeft) << "no room";

  RoundTrip closedWithRoom = closed("D", kNow - kHour, kNow - 60);
  // The same room gave 0.7 on the open trip, so closing the trip is what makes the figure go away.
  closedWithRoom.room = withRoom.room;
  EXPECT_FALSE(TripRecord(closedWithRoom).roomLeft);
}

TEST(SnapshotTrips, RecordTurnsBackIntoARoundTrip) {
  RoundTrip source = closed("WIF", kNow - 2 * kHour, kNow - kHour, -5);
  source.feeUSD = 1.5;
  source.held = 4;
  // The lots cost 1 × 4 + 3 × 2 = 10 for four units. The record keeps just those totals, so the
  // trip built from it has a single lot of 4 at 10 / 4 = 2.5.
  source.lots = {RoundTrip::Lot{1, 4}, RoundTrip::Lot{3, 2}};
  source.markPrice = 2.2;
  source.basisFromTransfer = true;
  source.unmatchedQty = 0.01;
  source.runUpBeforeEntry = 0.4;
  source.links = 2;
  const RoundTrip back = TripRecord(source).trip();
  EXPECT_EQ(back.id(), source.id());
  EXPECT_EQ(back.realizedPnL(), source.realizedPnL());
  EXPECT_EQ(back.isScored(), source.isScored());
  EXPECT_EQ(back.remainingCost(), 10);
  EXPECT_EQ(back.lots.items(), (std::vector<RoundTrip::Lot>{{4, 2.5}}));
  EXPECT_EQ(back.markPrice, 2.2);
  EXPECT_TRUE(back.basisFromTransfer);
  // The run-up, the links, the fills and the room are not carried back for this closed trip. Code
  // that works from a rebuilt trip cannot rely on them.
  EXPECT_FALSE(back.runUpBeforeEntry);
  EXPECT_FALSE(back.links);
  EXPECT_TRUE(back.fills.empty());
  EXPECT_FALSE(back.room);

  struct Row {
    double held, remainingCost;
    std::size_t lots;
  };
  // A lot is rebuilt only when both the held amount and its remaining cost are above zero in these
  // rows. With nothing held, the unit cost would be a division by zero.
  for (const Row row : {Row{0, 10, 0}, Row{4, 0, 0}, Row{4, 10, 1}}) {
    TripRecord record(source);
    record.held = row.held;
    record.remainingCost = row.remainingCost;
    EXPECT_EQ(record.trip().lots.size(), row.lots) << row.held << " " << row.remainingCost;
  }

  TripRecord withRoom(open("A", kNow - kHour));
  withRoom.roomLeft = 0.6;
  const RoundTrip roomed = withRoom.trip();
  ASSERT_TRUE(roomed.room);
  // The record has one number and no time for it, so the rebuilt room gets a single reading dated
  // at the trip's opening, with its other figures at 0. That is enough for `now()` to return 0.6.
  EXPECT_EQ(*roomed.room, (Room{0, 0, {{kNow - kHour, 0.6}}, std::nullopt}));
  EXPECT_EQ(roomed.room->now(), 0.6);
}

// MARK: Standing and emptiness

TEST(SnapshotStanding, EmptinessAndNoSummaryWithoutReadTime) {
  const Calendar utc = Calendar::utc();
  Snapshot noRead = fullSnapshot();
  noRead.readAt.reset();
  EXPECT_TRUE(noRead.isEmpty()) << "rules and stop do not count without a read time";
  EXPECT_FALSE(noRead.summary(kNow, utc));
  EXPECT_FALSE(Snapshot().summary(kNow, utc));

  // Trips alone leave a snapshot empty even with a read time. It takes a manual stop or an adopted
  // rule as well, and the two cases below add one at a time.
  Snapshot tripsOnly = fullSnapshot();
  tripsOnly.adopted.clear();
  tripsOnly.manualStop.reset();
  EXPECT_TRUE(tripsOnly.isEmpty());
  ASSERT_FALSE(tripsOnly.trips.empty());

  Snapshot stopOnly = tripsOnly;
  stopOnly.manualStop = ManualStop{kNow - 60, kNow + 60};
  EXPECT_FALSE(stopOnly.isEmpty());

  Snapshot rulesOnly = tripsOnly;
  rulesOnly.adopted = {rule("r1", RuleSpec::Cooldown{600})};
  EXPECT_FALSE(rulesOnly.isEmpty());
}

TEST(SnapshotStanding, SummaryRunsTheRulesOnTheRecordedTripsWithTheReadings) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  // Two hours open is past the one-hour limit of the time rule below, so that rule has something
  // to act on.
  RoundTrip late = open("WIF", kNow - 2 * kHour);
  Snapshot s = Snapshot::make({late}, kNow - 60,
                              {rule("time", RuleSpec::TimeStop{3'600}), rule("drift", RuleSpec::DriftCap{2, 0.5})},
                              std::nullopt, {}, {}, Network::ethereum(), {}, {}, false, false, 2, kNow);
  // A drift of 2.5 is over the cap of 2, and the rule's 0.5 becomes the "at most 50%" in the
  // expected line.
  s.readings = FactReadings::at(kNow - 60, {{Fact::plain(Fact::Case::stateDrift), 2.5}});

  auto summary = s.summary(kNow, utc);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->asOf, kNow - 60);
  // The count is 1 although two rules have something to say: the trip open too long is an act, and
  // the drift line is not counted as one.
  EXPECT_EQ(summary->overall, StandingSummary::Overall{StandingSummary::Act{1}});
  ASSERT_EQ(summary->each.size(), 2u);
  EXPECT_EQ(summary->each[0].id(), "time");
  EXPECT_EQ(summary->each[1].line, "Your drift is 2.5. Buy at most 50% of your usual size.") << "readings bound";

  // Without readings the drift rule has nothing to read and falls back to its reminder.
  Snapshot unread = s;
  unread.readings.reset();
  EXPECT_TRUE(std::holds_alternative<Standing::Reminder>(unread.summary(kNow, utc)->each[1].state));

  // The trip the time rule acts on is settled by a note: the day is clear.
  s.settled = {late.id()};
  EXPECT_EQ(s.summary(kNow, utc)->overall, StandingSummary::Overall{StandingSummary::Clear{}});

  // A manual stop that holds leads.
  s.manualStop = ManualStop{kNow - 60, kNow + kHour};
  EXPECT_EQ(s.summary(kNow, utc)->manual, s.manualStop);
}

// MARK: Building

Snapshot built(const std::vector<RoundTrip>& trips, const std::set<std::string>& settled = {}) {
  return Snapshot::make(trips, kNow - 60, {}, std::nullopt, {}, {}, Network::ethereum(), {}, settled, false, false, 0,
                        kNow);
}

TEST(SnapshotBuilding, KeepsOpenTripsAndClosesOfTheLastEightDays) {
  // Eight days are 8 × 86,400 = 691,200 seconds. A close exactly that old stays and one a second
  // older goes. An open trip stays whatever its age, and a close after `kNow` is kept too.
  const Snapshot s =
      built({closed("EDGE", kNow - 700'000, kNow - 691'200), closed("GONE", kNow - 700'000, kNow - 691'201),
             open("OLD", kNow - 400 * 86'400), closed("LATER", kNow - 60, kNow + 60)});
  EXPECT_EQ(symbolsOf(s.trips), (std::vector<std::string>{"EDGE", "OLD", "LATER"}));
}

TEST(SnapshotBuilding, RecentClosesAreTheFiveNewestScored) {
  std::vector<RoundTrip> trips;
  // T0 closes seven hours ago and T6 one hour ago, each with a gain equal to its number, so T6 is
  // the newest with a gain of 6.
  for (int i = 0; i < 7; ++i)
    trips.push_back(closed("T" + std::to_string(i), kNow - 10 * kHour, kNow - (7 - i) * kHour, i));
  // Newer than all of them but not scored: each stays in `trips` only.
  RoundTrip transferred = closed("SENT", kNow - kHour, kNow - 10);
  transferred.endedByTransfer = true;
  RoundTrip noCost = closed("FREE", kNow - kHour, kNow - 10);
  noCost.costOfSold = 0;
  RoundTrip unmatched = closed("GAP", kNow - kHour, kNow - 10);
  unmatched.peak = 100;
  // With a peak of 100, an unmatched amount of 5.01 costs the trip its score, while exactly 5, as
  // on SLACK below, does not.
  unmatched.unmatchedQty = 5.01;
  RoundTrip withinSlack = closed("SLACK", kNow - kHour, kNow - 5);
  withinSlack.peak = 100;
  withinSlack.unmatchedQty = 5;
  // The five extra trips go in front, which moves T0 to index 5 and T6 to index 11. The check on
  // `trips[11]` below depends on this.
  trips.insert(trips.begin(), {transferred, noCost, unmatched, withinSlack, open("OPEN", kNow - kHour)});

  const Snapshot s = built(trips);
  EXPECT_EQ(s.trips.size(), 12u);
  EXPECT_EQ(symbolsOf(s.recentCloses), (std::vector<std::string>{"SLACK", "T6", "T5", "T4", "T3"}));
  EXPECT_EQ(s.recentCloses[1], (RecentClose{trips[11].id(), "T6", kNow - kHour, 6}));
}

TEST(SnapshotBuilding, EqualCloseTimesKeepTheGivenOrder) {
  const Snapshot s =
      built({closed("FIRST", kNow - 3 * kHour, kNow - kHour), closed("NEWER", kNow - 3 * kHour + 1, kNow - 60),
             closed("SECOND", kNow - 2 * kHour, kNow - kHour)});
  // FIRST and SECOND close at the same moment, so the order they were given in decides. The
  // swapped list below returns them the other way round, which rules out the opening time or the
  // symbol as the tie-break.
  EXPECT_EQ(symbolsOf(s.recentCloses), (std::vector<std::string>{"NEWER", "FIRST", "SECOND"}));
  const Snapshot swapped =
      built({closed("SECOND", kNow - 2 * kHour, kNow - kHour), closed("FIRST", kNow - 3 * kHour, kNow - kHour)});
  EXPECT_EQ(symbolsOf(swapped.recentCloses), (std::vector<std::string>{"SECOND", "FIRST"}));
}

TEST(SnapshotBuilding, SettledCountsOnlyKeptTripsInTextOrder) {
  const RoundTrip b = closed("B", kNow - 2 * kHour, kNow - kHour);
  const RoundTrip a = open("A", kNow - 3 * kHour);
  // Closed ten days ago, this trip falls outside the eight-day window, so its settled id must go
  // with it. The id "base:0xnone:1.0" matches no trip and is dropped as well.
  const RoundTrip dropped = closed("OLD", kNow - 20 * 86'400, kNow - 10 * 86'400);
  const Snapshot s = built({b, a, dropped}, {b.id(), dropped.id(), "base:0xnone:1.0", a.id()});
  EXPECT_EQ(s.settled, (std::vector<std::string>{a.id(), b.id()}));
  // Confirms that text order really differs from the order in which the trips were given, b before
  // a. Otherwise the check above could pass without any sorting.
  EXPECT_LT(a.id(), b.id());
}

TEST(SnapshotBuilding, PassesTheGivenValuesThrough) {
  const std::vector<AdoptedRule> rules = {rule("r1", RuleSpec::Cooldown{600})};
  const ManualStop stop{kNow - 60, kNow + 60};
  const Snapshot s = Snapshot::make({}, kNow - 90, rules, stop, {"fomo", "late"}, {Network::solana(), Network::base()},
                                    Network::arbitrum(), {"dex.example"}, {}, false, false, 0, kNow);
  EXPECT_EQ(s.version, 1);
  EXPECT_EQ(s.readAt, kNow - 90);
  EXPECT_EQ(s.adopted, rules);
  EXPECT_EQ(s.manualStop, stop);
  EXPECT_EQ(s.topTags, (std::vector<std::string>{"fomo", "late"}));
  // Networks are stored as their ids and stay in the given order, with Solana ahead of Base.
  EXPECT_EQ(s.tokenNetworks, (std::vector<std::string>{Network::solana().id(), Network::base().id()}));
  EXPECT_EQ(s.defaultTokenNetwork, Network::arbitrum().id());
  EXPECT_EQ(s.blockedSites, (std::vector<std::string>{"dex.example"}));
  // Present even when false or 0; the publishing step's fields stay absent.
  EXPECT_EQ(s.keepLooks, false);
  EXPECT_EQ(s.gate, false);
  EXPECT_EQ(s.overrideBudget, 0);
  // An optional is true when it holds a value, whatever that value is, so an `examine` set to
  // false would fail here too.
  EXPECT_FALSE(s.sources || s.sellers || s.readings || s.examine || s.thesisFloor || s.stamps || s.cardOnPages ||
               s.records);
}

TEST(SnapshotBuilding, SourcesOfTheLooksOfTheLastWeek) {
  const AssetID tokenA{Network::base(), "0xaaa"};
  const AssetID tokenB{Network::solana(), "MintB"};
  const Origin app(Origin::Kind::app, "org.chat.app", "Chat");
  const Origin site(Origin::Kind::site, "x.example");
  const Origin chain(Origin::Kind::chain, "chain");
  // Varies just the asset, the time and the origin, the three things the rows below differ in.
  auto look = [](AssetID asset, Date at, std::optional<Origin> origin) {
    return Look("id", std::move(asset), at, std::nullopt, std::nullopt, std::nullopt, {}, std::move(origin));
  };
  using Map = std::map<std::string, Origin>;
  // `expected` is empty, not an empty map, when no look qualifies, so the snapshot's `sources` key
  // would then be left out of the file.
  struct Row {
    const char* name;
    std::vector<Look> looks;
    std::optional<Map> expected;
  };
  // The week is 7 × 86,400 = 604,800 seconds and includes its far edge. A look with no origin or a
  // chain origin is skipped before times are compared, so it neither adds a token nor replaces an
  // older origin.
  const std::vector<Row> rows = {
      {"exactly a week old counts", {look(tokenA, kNow - 604'800, app)}, Map{{"base:0xaaa", app}}},
      {"a second older does not", {look(tokenA, kNow - 604'801, app)}, std::nullopt},
      {"a look after now counts", {look(tokenA, kNow + 60, site)}, Map{{"base:0xaaa", site}}},
      {"no origin or a chain origin",
       {look(tokenA, kNow - 60, std::nullopt), look(tokenB, kNow - 60, chain)},
       std::nullopt},
      {"the newer origin wins, whatever the list order",
       {look(tokenA, kNow - 60, site), look(tokenA, kNow - 600, app), look(tokenB, kNow - 60, chain)},
       Map{{"base:0xaaa", site}}},
      {"a skipped newer look leaves the older origin",
       {look(tokenA, kNow - 600, app), look(tokenA, kNow - 60, chain)},
       Map{{"base:0xaaa", app}}},
      {"equal times: the later in the list wins",
       {look(tokenA, kNow - 60, app), look(tokenA, kNow - 60, site), look(tokenB, kNow - 60, app)},
       Map{{"base:0xaaa", site}, {"solana:MintB", app}}},
      {"no looks", {}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(Snapshot::sourcesFrom(row.looks, kNow), row.expected) << row.name;
}

}  // namespace snapshot_tests
}  // namespace
}  // namespace qx
