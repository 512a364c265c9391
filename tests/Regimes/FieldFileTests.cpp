/*
 * Checks that a field study survives the trip to disk and back and is returned only for the wallet
 * list it was made for. Two helpers build the study in memory; the tests save it, then look at the
 * raw text or load it again and compare. Broken content is written past the saver, so that loading
 * is tested apart from saving. The two sides fail differently: a load answers with no value and
 * leaves the file alone, while a failing save throws and keeps what was there before. Tests that
 * touch the disk use a temporary folder of their own.
 */
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"
#include "Records/Field.h"
#include "Regimes/FieldStudyFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {

using nlohmann::json;
using Field::Ask;
using Field::Entry;
using Field::File;
using Field::Window;

// Binary mode keeps the bytes as they are on disk, which the comparison with dumped JSON needs. A
// file that cannot be opened gives an empty text, not an error.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets all four optional bounds, so a test for absent bounds has to reset them itself. The two
// windows last an hour each with two hours between them.
Ask boundedAsk() {
  Ask ask;
  ask.type = "solana.B";
  ask.letter = "B";
  ask.text = "token.age < 2h and line.rank <= 50";
  ask.chain = "solana";
  ask.windows = {{1'700'000'000, 1'700'003'600}, {1'700'010'800, 1'700'014'400}};
  ask.ageMin = 600;
  ask.ageMax = 7200;
  ask.lineMin = 1;
  ask.lineMax = 50;
  ask.horizon = 3600;
  ask.dropped = {"wallet.pnl7d > 0"};
  return ask;
}

// Covers both shapes of an entry list: "solana.B" has one entry with three points, "A" has an
// empty list that must also survive saving and loading.
File study(std::vector<std::string> wallets) {
  Ask open;
  open.type = "A";
  open.letter = "A";
  open.text = "";
  open.chain = "base";
  open.windows = {{1'700'000'000, 1'700'086'400}};
  open.horizon = 86'400;
  // The half second in the buy time shows whether fractions of a second are kept by a round trip.
  // Points are pairs of seconds since the buy and price.
  Entry entry{"0xToken", 1'700'000'123.5, {{0, 1e-5}, {60, 1.2e-5}, {3600, 0.8e-5}}};
  return File(std::move(wallets), 1'700'100'000, {boundedAsk(), open}, {{"solana.B", {entry}}, {"A", {}}});
}

TEST(FieldFile, MatchesTheExactSortedWalletList) {
  test::TempDir dir;
  const auto location = dir / "field-v1.json";
  const File made = study({"0xa", "0xB"});
  // Plain byte order: an upper-case letter sorts before a lower-case one.
  EXPECT_EQ(made.wallets, (std::vector<std::string>{"0xB", "0xa"}));
  FieldStudyFile::save(made, location);

  // The order of the wallets asked for does not matter, but everything else does: a missing, added
  // or repeated address, or one that differs in case ("0xA" for "0xa"), means no match.
  const struct {
    std::vector<std::string> wallets;
    bool loads;
  } cases[] = {
      {{"0xa", "0xB"}, true},         {{"0xB", "0xa"}, true},  {{"0xa"}, false},
      {{"0xa", "0xB", "0xc"}, false}, {{"0xA", "0xB"}, false}, {{"0xa", "0xB", "0xB"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const auto loaded = FieldStudyFile::load(c.wallets, location);
    ASSERT_EQ(loaded.has_value(), c.loads) << ::testing::PrintToString(c.wallets);
    if (loaded) {
      EXPECT_EQ(*loaded, made);
    }
  }

  // A repeated address is part of the list: only a study with the same repeat matches.
  FieldStudyFile::save(study({"0xa", "0xB", "0xa"}), location);
  // The saved list now has three items, so the two distinct addresses no longer match although
  // they name the same wallets.
  EXPECT_FALSE(FieldStudyFile::load({"0xa", "0xB"}, location));
  EXPECT_TRUE(FieldStudyFile::load({"0xa", "0xa", "0xB"}, location));
}

TEST(FieldFile, WritesDatesAsSecondsSince2001AndReadsThemBack) {
  test::TempDir dir;
  const auto location = dir / "field-v1.json";
  // 978'307'200 is the start of 2001 in Unix seconds, so madeAt is written as 0. The entry bought
  // at Unix time 0 lies before that and is written as the negative number, which shows that early
  // dates are not clamped.
  File file({"w"}, 978'307'200, {}, {{"A", {Entry{"t", 0, {{0, 1}}}}}});
  Ask ask = boundedAsk();
  ask.windows = {{978'307'200 + 3600, 978'307'200 + 7200}};
  file.asks = {ask};
  FieldStudyFile::save(file, location);

  const json written = json::parse(contents(location));
  EXPECT_EQ(written["madeAt"], json(0.0));
  EXPECT_EQ(written["entries"]["A"][0]["at"], json(-978'307'200.0));
  EXPECT_EQ(written["asks"][0]["windows"][0], (json{{"from", 3600.0}, {"to", 7200.0}}));
  // The comparison with the Unix-time original proves that loading adds back the same offset that
  // saving took away.
  EXPECT_EQ(FieldStudyFile::load({"w"}, location), file);
}

TEST(FieldFile, AnAskWithoutBoundsLeavesThemOutAndNullReadsAsAbsent) {
  Ask ask = boundedAsk();
  ask.ageMin = ask.ageMax = std::nullopt;
  ask.lineMin = ask.lineMax = std::nullopt;
  // The conversions below go straight to JSON without the save and load functions, so the test
  // sets the date form itself. The scope lives to the end of the test, so encoding and decoding
  // happen under the same form.
  DateFormScope scope(DateForm::sinceReference);
  json coded = ask;
  for (const char* key : {"ageMin", "ageMax", "lineMin", "lineMax"}) EXPECT_FALSE(coded.contains(key)) << key;
  EXPECT_EQ(coded.get<Ask>(), ask);

  // Older or foreign JSON is not needed to get here: a key present with null must decode to the
  // same empty bound as a missing key.
  coded["ageMin"] = nullptr;
  coded["lineMax"] = nullptr;
  EXPECT_EQ(coded.get<Ask>(), ask);

  const json bounded = boundedAsk();
  EXPECT_EQ(bounded["lineMax"], json(50));
  EXPECT_EQ(bounded.get<Ask>(), boundedAsk());
}

TEST(FieldFile, AnythingButAStudyOfTheRightShapeLoadsAsNone) {
  test::TempDir dir;
  const auto location = dir / "field-v1.json";
  EXPECT_FALSE(FieldStudyFile::load({"w"}, std::nullopt));
  EXPECT_FALSE(FieldStudyFile::load({"w"}, location));  // no such file

  FieldStudyFile::save(study({"w"}), location);
  const json good = json::parse(contents(location));
  // Proves that the unspoilt study loads, so a failure in the table below comes from the one
  // change made there.
  ASSERT_TRUE(FieldStudyFile::load({"w"}, location));

  // Each case breaks one thing in otherwise good JSON. One wrong part, even a single price, must
  // reject the whole study, not yield a partial one.
  const struct {
    const char* what;
    std::function<void(json&)> spoil;
  } cases[] = {
      {"no entries", [](json& j) { j.erase("entries"); }},
      {"null madeAt", [](json& j) { j["madeAt"] = nullptr; }},
      {"madeAt as text", [](json& j) { j["madeAt"] = "2023-11-14T22:13:20Z"; }},
      {"an ask without dropped", [](json& j) { j["asks"][0].erase("dropped"); }},
      {"a fractional line bound", [](json& j) { j["asks"][0]["lineMin"] = 1.5; }},
      {"a window without its end", [](json& j) { j["asks"][0]["windows"][0].erase("to"); }},
      {"entries as an array", [](json& j) { j["entries"] = json::array(); }},
      {"a point of three numbers", [](json& j) { j["entries"]["solana.B"][0]["points"][1] = {60, 1, 2}; }},
      {"a point of one number", [](json& j) { j["entries"]["solana.B"][0]["points"][1] = {60}; }},
      {"a price as text", [](json& j) { j["entries"]["solana.B"][0]["points"][1][1] = "1.2"; }},
      {"wallets as one text", [](json& j) { j["wallets"] = "w"; }},
  };
  for (const auto& c : cases) {
    json spoilt = good;
    c.spoil(spoilt);
    // Written directly, since the saver takes a File and could not produce these shapes.
    AtomicFile::write(location, spoilt.dump());
    EXPECT_FALSE(FieldStudyFile::load({"w"}, location)) << c.what;
    EXPECT_EQ(contents(location), spoilt.dump()) << c.what << ": a failed load leaves the file as it is";
  }
  // The closing brace is missing, so this fails in parsing, before any check of the shape.
  AtomicFile::write(location, "{\"wallets\":[\"w\"]");
  EXPECT_FALSE(FieldStudyFile::load({"w"}, location));
}

TEST(FieldFile, AnUnreadableStudyIsLeftByLoadingAndSetAsideByTheNextSave) {
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    test::TempDir dir;
    const auto location = dir / "field-v1.json";
    bad.make(location, R"({"wallets":["w"]})");
    // Taken before the load, so that it can prove two things: that loading changed nothing, and
    // that the file set aside later is the same one.
    const std::string before = test::fingerprint(location);
    EXPECT_FALSE(FieldStudyFile::load({"w"}, location));
    EXPECT_EQ(test::fingerprint(location), before);
    SystemLogMemory system;
    ProblemLog problems(dir / "problems.json", system);
    const File made = study({"w"});
    // This save finds the unreadable file in its place, moves it to the same name with
    // ".unreadable" added, writes the new study and records one problem under "field".
    FieldStudyFile::save(made, location, &problems);
    EXPECT_EQ(test::fingerprint(dir / "field-v1.json.unreadable"), before);
    EXPECT_EQ(FieldStudyFile::load({"w"}, location), made);
    ASSERT_EQ(problems.entries().size(), 1u);
    EXPECT_EQ(problems.entries()[0].area, "field");
  }
}

TEST(FieldFile, SavingCreatesFoldersAndAFailedSaveKeepsTheOldStudy) {
  test::TempDir dir;
  FieldStudyFile::save(study({"w"}), std::nullopt);  // nowhere to write: nothing happens
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  const auto nested = dir / "Quarvenix/deeper/field-v1.json";
  const File first = study({"w"});
  // Neither of the two folders in the path exists yet; the save has to create both.
  FieldStudyFile::save(first, nested);
  EXPECT_EQ(FieldStudyFile::load({"w"}, nested), first);

  File notFinite = study({"w"});
  // JSON has no form for NaN or infinity, and nlohmann would write null in their place, which
  // could not be loaded again. The save must therefore throw.
  notFinite.entries["A"] = {Entry{"t", 1'700'000'000, {{0, std::numeric_limits<double>::quiet_NaN()}}}};
  EXPECT_THROW(FieldStudyFile::save(notFinite, nested), EncodingError);
  File badDate = study({"w"});
  badDate.madeAt = std::numeric_limits<double>::infinity();
  EXPECT_THROW(FieldStudyFile::save(badDate, nested), EncodingError);
  File badText = study({"w"});
  // These two bytes are not valid UTF-8, so the token cannot be written as a JSON text.
  badText.entries["A"] = {Entry{"\xff\xfe", 1'700'000'000, {}}};
  EXPECT_THROW(FieldStudyFile::save(badText, nested), EncodingError);
  // After three failed saves to the same path the first study still loads unchanged.
  EXPECT_EQ(FieldStudyFile::load({"w"}, nested), first);

  // A file standing where the folder should be.
  AtomicFile::write(dir / "blocked", "x");
  EXPECT_THROW(FieldStudyFile::save(first, dir / "blocked/field-v1.json"), FileError);
  EXPECT_EQ(contents(dir / "blocked"), "x");
}

}  // namespace
}  // namespace qx
