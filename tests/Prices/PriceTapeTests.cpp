// The recorded price tape: what `record` writes and when, its day files, and spans read back.

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "Prices/PriceFixtures.h"
#include "Prices/PriceTape.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {
namespace price_tape_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::ethToken;
using test::FixtureReply;
using test::FixtureRequest;
using Sample = PricePath::Sample;

constexpr Date kNow = 1'700'000'000;  // 2023-11-14T22:13:20Z
const std::string kToken = test::kPepe;

/// A DexScreener that prices the token at whatever `price` says (text, as the service sends it).
struct TapeRig {
  test::FixtureServer server;
  test::TempDir dir;
  test::FakeClock clock{kNow};
  std::mutex mutex;
  std::string price = "1.5";

  TapeRig() {
    server.handle("/tokens/v1/ethereum/" + kToken, [this](const FixtureRequest&) {
      std::lock_guard lock(mutex);
      return FixtureReply::json(
          json::array({{{"baseToken", {{"address", kToken}}}, {"priceUsd", price}, {"liquidity", {{"usd", 10}}}}}).dump());
    });
  }
  void setPrice(std::string text) {
    std::lock_guard lock(mutex);
    price = std::move(text);
  }
  std::filesystem::path root() const { return dir / "tapes-v1"; }
  std::filesystem::path day(const std::string& name, const std::string& address = kToken) const {
    return root() / "ethereum" / address / name;
  }
  PriceTape tape() { return PriceTape(root(), HttpClient::make(), server.baseURL(), clock); }
};

std::string fileText(const std::filesystem::path& path) { return AtomicFile::read(path).value_or("<none>"); }

TEST(PriceTapeRecord, AnUnchangedPriceWaitsThreeHundredSecondsAChangedOneDoesNot) {
  TapeRig rig;
  auto tape = rig.tape();
  EXPECT_EQ(tape.record({}, kNow), 0);
  EXPECT_TRUE(rig.server.requests().empty());

  struct Step {
    double at;  // seconds after kNow
    const char* price;
    int taken;
  };
  const std::vector<Step> steps{
      {0, "1.5", 1},   {299, "1.5", 0},   {300, "1.5", 1},   {301, "1.75", 1},
      {302, "0", 0},   {303, "-2", 0},    {304, "NaN", 0},   {305, "0.00002", 1},
  };
  for (const auto& step : steps) {
    rig.setPrice(step.price);
    // An asset listed twice gives one sample.
    EXPECT_EQ(tape.record({ethToken(kToken), ethToken(kToken)}, kNow + step.at), step.taken) << step.at;
  }
  EXPECT_EQ(fileText(rig.day("2023-11-14.csv")),
            "1700000000,1.5\n1700000300,1.5\n1700000301,1.75\n1700000305,2e-05\n");
  EXPECT_TRUE(std::filesystem::exists(rig.root() / "CACHEDIR.TAG"));
}

TEST(PriceTapeRecord, AFreshTapeContinuesFromTodaysFile) {
  TapeRig rig;
  rig.tape().record({ethToken(kToken)}, kNow);
  // A relaunch the same day compares with the file's last line.
  rig.clock.set(kNow + 100);
  EXPECT_EQ(rig.tape().record({ethToken(kToken)}, kNow + 100), 0);

  // On a new UTC day whose file does not exist yet, the first sample is always written,
  // and it goes to that day's file: 23:59:59 to the old day, 00:00:00 to the new one.
  const Date lastSecond = 1'700'006'399;  // 2023-11-14T23:59:59Z
  auto tape = rig.tape();
  rig.setPrice("1.6");
  EXPECT_EQ(tape.record({ethToken(kToken)}, lastSecond + 0.75), 1);
  rig.clock.set(lastSecond + 1);
  rig.setPrice("1.6");
  EXPECT_EQ(rig.tape().record({ethToken(kToken)}, lastSecond + 1), 1);
  EXPECT_EQ(fileText(rig.day("2023-11-14.csv")), "1700000000,1.5\n1700006399,1.6\n");
  EXPECT_EQ(fileText(rig.day("2023-11-15.csv")), "1700006400,1.6\n");
}

TEST(PriceTapeRecord, ASampleThatCannotBeWrittenIsNotedOnceUntilAWriteGoesThrough) {
  TapeRig rig;
  SystemLogMemory system;
  ProblemLog problems(rig.dir / "problems.json", system);
  test::blockFolder(rig.root());
  PriceTape tape(rig.root(), HttpClient::make(), rig.server.baseURL(), rig.clock, &problems);
  tape.record({ethToken(kToken)}, kNow);
  rig.setPrice("1.6");
  tape.record({ethToken(kToken)}, kNow + 1);
  EXPECT_EQ(test::notedProblems(system, "tapes"), 1u) << "a failing disk is one note, not one per sample";
  EXPECT_EQ(problems.entries().size(), 1u);

  std::filesystem::remove(rig.root());
  rig.setPrice("1.7");
  tape.record({ethToken(kToken)}, kNow + 2);
  EXPECT_EQ(fileText(rig.day("2023-11-14.csv")), "1700000002,1.7\n");
  test::blockFolder(rig.root());
  rig.setPrice("1.8");
  tape.record({ethToken(kToken)}, kNow + 3);
  EXPECT_EQ(test::notedProblems(system, "tapes"), 2u) << "after a good write a failure is news again";
}

TEST(PriceTapeRecord, WithoutAFolderNothingIsWrittenButSpacingHolds) {
  TapeRig rig;
  PriceTape tape(std::nullopt, HttpClient::make(), rig.server.baseURL(), rig.clock);
  EXPECT_EQ(tape.record({ethToken(kToken)}, kNow), 1);
  EXPECT_EQ(tape.record({ethToken(kToken)}, kNow + 10), 0);
  EXPECT_TRUE(tape.samples(ethToken(kToken), 0, kNow * 2).empty());
  EXPECT_FALSE(std::filesystem::exists(rig.root()));
}

TEST(PriceTapeSamples, ReadsEachDayOfTheSpanAndPassesOverMalformedLines) {
  TapeRig rig;
  AtomicFile::write(rig.day("2023-11-13.csv"), "1699916400,1.0\n");
  AtomicFile::write(rig.day("2023-11-14.csv"),
                    "1700000000,1.5\n"
                    "1700000060,1.6,7\n"         // three fields
                    "\n"                          // empty
                    "1700000120,,1.7\n"           // an empty field between still reads
                    "1700000180,1.8\r\n"          // a carriage return spoils the price
                    " 1700000240,1.9\n"           // so does a leading space
                    "1700000030,1.55\n");         // out of order: sorted on reading
  AtomicFile::write(rig.day("2023-11-16.csv"), "1700150000,2.0\n");
  const auto tape = rig.tape();
  const auto token = ethToken(kToken);

  EXPECT_EQ(tape.samples(token, 1'699'916'400, 1'700'150'000),
            (std::vector<Sample>{{1'699'916'400, 1.0}, {1'700'000'000, 1.5}, {1'700'000'030, 1.55}, {1'700'000'120, 1.7},
                                 {1'700'150'000, 2.0}}));
  EXPECT_EQ(tape.samples(token, 1'700'000'000, 1'700'000'000), (std::vector<Sample>{{1'700'000'000, 1.5}}));
  EXPECT_EQ(tape.samples(token, 1'700'000'001, 1'700'000'119), (std::vector<Sample>{{1'700'000'030, 1.55}}));
  EXPECT_TRUE(tape.samples(token, 1'700'000'120, 1'700'000'000).empty());
  EXPECT_TRUE(tape.samples(ethToken(test::kWETH), 1'699'920'000, 1'700'150'000).empty());
}

TEST(PriceTapeSamples, AnAddressNeverLeadsOutOfItsFolder) {
  TapeRig rig;
  AtomicFile::write(rig.root() / "elsewhere" / "2023-11-14.csv", "1700000000,1.5\n");
  const auto tape = rig.tape();
  for (const std::string& address : std::vector<std::string>{"../elsewhere", "..", ".", "a/b", std::string("a\0b", 3), ""}) {
    EXPECT_TRUE(tape.samples(AssetID{Network::ethereum(), address}, kNow - 10, kNow + 10).empty()) << address;
  }
  EXPECT_EQ(PriceTape::dayFileName(1'700'006'399.9), "2023-11-14.csv");
  EXPECT_FALSE(PriceTape::dayFileName(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace price_tape_tests
}  // namespace
}  // namespace qx
