/*
 * Checks how a store reads its cache file, when it leaves that file alone and which entries it
 * wants read again. The tests write JSON by hand, open a store over it and look at its entries and
 * creators. A fault anywhere in the file empties the whole store, so the helpers must write every
 * required key.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Date.h"
#include "Foundation/JsonCoding.h"
#include "Market/PlaceInLine.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace line_store_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

constexpr Date kNow = 1'700'000'000;
constexpr double kDay = 86'400;

json cacheWith(json entries, json creators = json::object()) {
  return json{{"entries", std::move(entries)}, {"creators", std::move(creators)}};
}

// The stream is a temporary and closes at the end of the statement, so the text is complete on
// disk before a store opens the path.
void write(const std::filesystem::path& path, const json& value) { std::ofstream(path) << value.dump(); }

// A miss leaves count out. The date is turned into seconds since the 2001 reference date, the form
// the cache uses.
json entryJson(std::optional<std::int64_t> count, bool nearTried, Date fetchedAt) {
  json out{{"atLeast", false}, {"nearTried", nearTried}, {"fetchedAt", referenceSecondsFromDate(fetchedAt)}};
  if (count) out["count"] = *count;
  return out;
}

TEST(LineCache, RoundTripsWithDatesSince2001) {
  test::TempDir dir;
  const auto path = dir / "line-v1.json";
  json near{{"sells", 2}, {"share", 0.5}, {"bigHolders", 1}, {"creatorSold", true}, {"read", 20}, {"complete", false},
            {"sellers", json::array({"A", "B"})}};
  // A quarter second has an exact binary form, so the date survives the change of reference date
  // and can be compared for equality.
  json full = entryJson(250, true, kNow - 3.25);
  full["atLeast"] = true;
  full["soldNear"] = near;
  json miss = entryJson(std::nullopt, false, kNow);
  miss["note"] = "no receipt";
  // A key the reader does not know is passed over, and it is not kept for writing either.
  miss["somethingNew"] = 1;
  write(path, cacheWith({{"solana:sigA", full}, {"base:0xb", miss}}, {{"MintA", "CreatorA"}}));

  test::FakeClock clock(kNow);
  PlaceInLine line(path, clock);
  const auto entries = line.entries();
  ASSERT_EQ(entries.size(), 2u);
  const auto& read = entries.at("solana:sigA");
  EXPECT_EQ(read.count, 250);
  EXPECT_TRUE(read.atLeast);
  EXPECT_TRUE(read.nearTried);
  EXPECT_EQ(read.fetchedAt, kNow - 3.25);
  ASSERT_TRUE(read.soldNear);
  EXPECT_EQ(read.soldNear->sellers, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(read.line(), (LineInfo{250, true, read.soldNear}));
  EXPECT_EQ(entries.at("base:0xb").note, "no receipt");
  EXPECT_EQ(line.knownCreators(), (std::map<std::string, std::string>{{"MintA", "CreatorA"}}));

  // A save with nothing new leaves the file as it is.
  const std::string text = test::fileText(path);
  line.save();
  EXPECT_EQ(test::fileText(path), text);

  EXPECT_EQ(PlaceInLine(path, clock).entries(), entries);
  // Equal text could also come from writing the same content again. With the file removed, a save
  // that wrote at all would bring it back.
  std::filesystem::remove(path);
  line.save();
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed since this store read its file";
  // The entry's own coding writes its dates since 2001 and leaves out what is absent.
  json saved;
  {
    // The date form applies while this object lives, so both entries must be encoded inside the
    // block.
    DateFormScope dates(DateForm::sinceReference);
    saved["entries"]["solana:sigA"] = entries.at("solana:sigA");
    saved["entries"]["base:0xb"] = entries.at("base:0xb");
  }
  EXPECT_FALSE(saved["entries"]["base:0xb"].contains("count"));
  EXPECT_FALSE(saved["entries"]["base:0xb"].contains("somethingNew"));
  EXPECT_EQ(saved["entries"]["solana:sigA"]["fetchedAt"], kNow - 3.25 - kReferenceDateOffset);
}

// Most cases put a valid part beside the broken one. Both maps must still come out empty, which
// shows that nothing is salvaged from a file that fails to decode.
TEST(LineCache, AMissingRequiredKeyAnywhereStartsTheStoreEmpty) {
  test::TempDir dir;
  const auto path = dir / "line-v1.json";
  const json good = entryJson(5, false, kNow);
  struct Case {
    const char* name;
    json file;
  };
  json noNearTried = good, noAtLeast = good, noFetchedAt = good, brokenNear = good;
  noNearTried.erase("nearTried");
  noAtLeast.erase("atLeast");
  noFetchedAt.erase("fetchedAt");
  brokenNear["soldNear"] = json{{"sells", 1}};
  const Case cases[] = {
      {"no nearTried", cacheWith({{"k", good}, {"j", noNearTried}}, {{"M", "C"}})},
      {"no atLeast", cacheWith({{"k", noAtLeast}}, {{"M", "C"}})},
      {"no fetchedAt", cacheWith({{"k", noFetchedAt}}, {{"M", "C"}})},
      {"a broken sold-near record", cacheWith({{"k", brokenNear}}, {{"M", "C"}})},
      {"no creators", json{{"entries", {{"k", good}}}}},
      {"a creator that is no text", cacheWith({{"k", good}}, {{"M", 5}})},
      {"not an object", json::array({1})},
  };
  for (const auto& c : cases) {
    write(path, c.file);
    PlaceInLine line(path);
    EXPECT_TRUE(line.entries().empty()) << c.name;
    EXPECT_TRUE(line.knownCreators().empty()) << c.name;
  }
  std::ofstream(path) << "{not json";
  EXPECT_TRUE(PlaceInLine(path).entries().empty());

  // A store without a file never writes one.
  PlaceInLine memory(std::nullopt);
  memory.save();
  EXPECT_EQ(memory.cacheURL(), std::nullopt);
}

// Age matters only for a miss: six days wait and eight do not, while a count 400 days old stands.
// A recent miss is not read even when a sold-near read is wanted, and a tried one is not owed
// again.
TEST(LineCache, ABuyNeedsReadingWhenUnknownAStaleMissOrAnOwedSoldNearRead) {
  test::TempDir dir;
  const auto path = dir / "line-v1.json";
  write(path, cacheWith({{"fresh miss", entryJson(std::nullopt, false, kNow - 6 * kDay)},
                         {"stale miss", entryJson(std::nullopt, false, kNow - 8 * kDay)},
                         {"counted", entryJson(12, false, kNow - 400 * kDay)},
                         {"counted and tried", entryJson(12, true, kNow)}}));
  test::FakeClock clock(kNow);
  PlaceInLine line(path, clock);
  struct Case {
    const char* key;
    bool wantNear;
    bool needs;
  };
  const Case cases[] = {
      {"unknown", false, true},         {"fresh miss", true, false},       {"stale miss", false, true},
      {"counted", false, false},        {"counted", true, true},           {"counted and tried", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(line.needsRead(c.key, c.wantNear), c.needs) << c.key << " " << c.wantNear;
}

}  // namespace line_store_tests
}  // namespace
}  // namespace qx
