/*
 * Checks that swap tapes, rooms, pool states and exit quotes come back equal after a trip through
 * JSON, that input of the wrong shape raises DecodingError, and that transaction ids and price
 * wants compare by content. The usual path is to assign a value to a json, inspect or spoil its
 * keys, then read it back with get<T>() and let operator== judge the result. The PoolTapeCoding
 * tests all start from one sample tape, built afresh on each call, so a test may alter its copy
 * freely.
 */
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/CompactText.h"
#include "Foundation/JsonCoding.h"
#include "Records/ExitQuote.h"
#include "Records/PoolState.h"
#include "Records/PoolSwap.h"
#include "Records/PoolTape.h"
#include "Records/PriceWant.h"
#include "Records/Room.h"

namespace qx {
namespace {

using nlohmann::json;

// The two swaps differ on purpose: the first has a trader and a filled order, the second has
// neither, so one tape exercises both the present and the absent form. Amounts are signed from the
// pool's side and the reserves are those after the swap: 790,000,000 + 1,500 = 790,001,500 tokens
// and 31.5 - 0.9 = 30.6 cash.
PoolTape sampleTape() {
  PoolSwap buy{.time = 1'700'000'000.5, .block = 250'000'000, .index = 0, .txID = "5buy", .trader = "Walt1",
               .tokenIn = -1500.0, .cashIn = 0.75, .token = 790'000'000.0, .cash = 31.5};
  PoolSwap sell{.time = 1'700'000'900.0, .block = 250'002'000, .index = 1, .txID = "5sell", .trader = std::nullopt,
                .tokenIn = 1500.0, .cashIn = -0.9, .token = 790'001'500.0, .cash = 30.6};
  PoolTape tape{.pool = "CurveAcct", .kind = PoolTape::Kind::curve, .swaps = {buy, sell}, .complete = true};
  tape.orders = std::map<std::string, SwapOrder>{{"5buy", SwapOrder{.router = "JUP6", .tolerance = 0.05}},
                                                 {"5sell", SwapOrder{}}};
  // An hour past the last swap, so this value cannot be confused with a swap's own time.
  tape.covered = 1'700'004'500.0;
  return tape;
}

TEST(PoolTapeCoding, RoundTripsWithOrdersCoverageAndTradersInThePoolBookDateForm) {
  const PoolTape tape = sampleTape();
  // Must outlive both the write and the read: the times are shifted by kReferenceDateOffset on the
  // way out and have to be shifted back by the same amount for the final equality to hold.
  DateFormScope scope(DateForm::sinceReference);
  const json written = tape;
  EXPECT_EQ(written["kind"], "curve");
  EXPECT_EQ(written["covered"].get<double>(), 1'700'004'500.0 - kReferenceDateOffset);
  EXPECT_EQ(written["swaps"][0]["time"].get<double>(), 1'700'000'000.5 - kReferenceDateOffset);
  // Asked with contains() because operator[] on a const json is undefined for a key that is not
  // there.
  EXPECT_FALSE(written["swaps"][1].contains("trader"));
  // An order with no fields still keeps its entry, so "listed with nothing known" differs from
  // "not listed".
  EXPECT_EQ(written["orders"]["5sell"], json::object());
  EXPECT_EQ(written.get<PoolTape>(), tape);
}

TEST(PoolTapeCoding, OrdersAndCoveredAreLeftOutWhenAbsentAndReadAsAbsent) {
  PoolTape tape = sampleTape();
  tape.orders.reset();
  tape.covered.reset();
  const json written = tape;
  EXPECT_FALSE(written.contains("orders"));
  EXPECT_FALSE(written.contains("covered"));
  const PoolTape read = written.get<PoolTape>();
  EXPECT_FALSE(read.orders.has_value());
  EXPECT_FALSE(read.covered.has_value());
  EXPECT_EQ(read, tape);
}

TEST(PoolTapeCoding, AMissingOrMistypedKeyOrAnUnknownKindMakesTheTapeUnreadable) {
  const json good = sampleTape();
  struct Case {
    const char* name;
    void (*spoil)(json&);
  };
  // Each case spoils one thing only, so a failure points at one check. The missing cash is in the
  // second swap, which shows that decoding looks beyond the first element.
  const Case cases[] = {
      {"no complete", [](json& j) { j.erase("complete"); }},
      {"no pool", [](json& j) { j.erase("pool"); }},
      {"kind v4", [](json& j) { j["kind"] = "v4"; }},
      {"kind as number", [](json& j) { j["kind"] = 2; }},
      {"swaps not a list", [](json& j) { j["swaps"] = json::object(); }},
      {"swap without cash", [](json& j) { j["swaps"][1].erase("cash"); }},
      {"fractional block", [](json& j) { j["swaps"][0]["block"] = 2.5; }},
      {"trader as number", [](json& j) { j["swaps"][0]["trader"] = 7; }},
      {"complete as text", [](json& j) { j["complete"] = "true"; }},
  };
  for (const auto& c : cases) {
    json broken = good;
    c.spoil(broken);
    // EXPECT_THROW accepts DecodingError or a type derived from it; an exception of the JSON
    // library's own escaping from get() would fail the case.
    EXPECT_THROW(broken.get<PoolTape>(), DecodingError) << c.name;
  }
}

TEST(PoolTapeCoding, AnEmptyTraderIsWrittenAndReadAsPresent) {
  PoolTape tape = sampleTape();
  tape.swaps[0].trader = std::string();
  const json written = tape;
  EXPECT_EQ(written["swaps"][0]["trader"], "");
  EXPECT_FALSE(written["swaps"][1].contains("trader"));
  const PoolTape read = written.get<PoolTape>();
  EXPECT_TRUE(read.swaps[0].trader.has_value());
  EXPECT_FALSE(read.swaps[1].trader.has_value());
  EXPECT_EQ(read, tape);
  // Shows that equality takes the trader into account; without that, the round-trip check above
  // would prove little.
  EXPECT_NE(read, sampleTape());
}

TEST(PoolTapeCoding, NullOptionalKeysReadAsAbsent) {
  json written = sampleTape();
  // A third form of input beside a value and a missing key: the key is there but holds null.
  written["covered"] = nullptr;
  written["swaps"][0]["trader"] = nullptr;
  const PoolTape read = written.get<PoolTape>();
  EXPECT_FALSE(read.covered.has_value());
  EXPECT_FALSE(read.swaps[0].trader.has_value());
}

TEST(SwapTxID, ComparesAndWritesAsItsWholeTextHoweverItIsSplit) {
  // Every split of a text into a front and a tail that fits in place, and one whose tail
  // does not (held whole), against texts that differ in the front, in the tail, where the
  // two meet, or only in length.
  const std::vector<std::string> texts{"",       "a",       "abcdefg", "abcdefgh", "abcdefgh.in1", "abcdefgh.in12",
                                       "abcdefgh.in2", "abcdefgH.in1", "abcdefgh.ib1", "abcdefgh.in1x",
                                       std::string("abcdefgh.in\0", 12)};
  // Gives size + 2 ids for a text: the unsplit one, then a cut at each position including both
  // ends, so an empty front and an empty tail are covered. A 12-character text yields 14.
  const auto splits = [](const std::string& text) {
    std::vector<SwapTxID> out{SwapTxID(text)};
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
      out.emplace_back(CompactText(std::string_view(text).substr(0, cut)), std::string_view(text).substr(cut));
    return out;
  };
  for (const auto& a : texts) {
    for (const SwapTxID& held : splits(a)) {
      ASSERT_EQ(held.str(), a) << a;
      // Holds even for cuts that ask for a longer tail.
      EXPECT_LE(held.tail().size(), SwapTxID::kTailRoom) << a;
      EXPECT_EQ(held.size(), a.size());
      EXPECT_EQ(held.empty(), a.empty());
      for (const auto& b : texts) {
        EXPECT_EQ(held == b, a == b) << a << " | " << b;
        EXPECT_EQ(held == std::string_view(b), a == b) << a << " | " << b;
        for (const SwapTxID& other : splits(b)) EXPECT_EQ(held == other, a == b) << a << " | " << b;
        // Built from the whole text, yet it has to match an id wherever that id was cut.
        const TxIDProbe probe(b);
        EXPECT_EQ(probe.matches(held), a == b) << a << " | " << b;
      }
    }
  }
}

TEST(PoolTapeCoding, ASplitIdIsWrittenAsItsWholeTextAndSwapsOfOneTransactionShareTheirIdsText) {
  PoolTape tape = sampleTape();
  tape.swaps[0].txID = SwapTxID(CompactText("5b"), "uy");
  const json written = tape;
  // Comparing the dumps shows that the split leaves no trace in the output: "5b" and "uy" are
  // written as "5buy".
  EXPECT_EQ(written.dump(), json(sampleTape()).dump());

  tape.swaps[1].txID = "5buy";
  const PoolTape read = json(tape).get<PoolTape>();
  EXPECT_EQ(read, tape);
  // Compares addresses, not characters: both ids must point at the same stored text after reading.
  EXPECT_EQ(read.swaps[0].txID.front().data(), read.swaps[1].txID.front().data());
}

TEST(RoomCoding, SellersAbsentAndEmptyStayDifferent) {
  Room room{.members = 6, .bought = 1200.0, .left = {{1'700'000'100.0, 0.25}, {1'700'000'200.0, 0.5}}};
  const json absent = room;
  EXPECT_FALSE(absent.contains("sellers"));
  EXPECT_EQ(absent.get<Room>(), room);

  // An engaged but empty list, as opposed to the unset optional above.
  room.sellers = std::vector<std::string>{};
  const json empty = room;
  EXPECT_EQ(empty["sellers"], json::array());
  EXPECT_EQ(empty.get<Room>(), room);
  EXPECT_NE(empty.get<Room>(), absent.get<Room>());

  // Unlike sellers, left is required, so its absence is an error and not an empty list.
  json noLeft = absent;
  noLeft.erase("left");
  EXPECT_THROW(noLeft.get<Room>(), DecodingError);
}

TEST(PriceWantKey, EqualWantsShareAHashAndPresenceOfFieldsCounts) {
  const AssetID token = AssetID::token(Network::solana(), "Mint111");
  const PriceWant leg{.asset = token, .at = 1'700'000'000.0, .txID = "sig", .block = 12, .received = false};
  PriceWant same = leg;
  // Equal keys must hash alike or an unordered_map lookup could miss them. Unequal hashes are not
  // demanded of the variants below, since collisions are legal.
  EXPECT_EQ(std::hash<PriceWant>{}(leg), std::hash<PriceWant>{}(same));

  PriceWant noTx = leg;
  noTx.txID.reset();
  PriceWant received = leg;
  received.received = true;
  PriceWant blockZero = leg;
  blockZero.block = 0;
  PriceWant noBlock = leg;
  noBlock.block.reset();

  std::unordered_map<PriceWant, double> found{{leg, 1.5}};
  found[same] = 2.0;  // the same key, replaced
  for (const PriceWant& other : {noTx, received, blockZero, noBlock}) {
    EXPECT_NE(other, leg);
    found[other] = 3.0;
  }
  // One entry for leg and same together, plus four variants. A field ignored by equality would
  // merge entries and lower the count.
  EXPECT_EQ(found.size(), 5u);
  EXPECT_EQ(found.at(leg), 2.0);
  // The loop compares variants only with leg; this pair checks that block 0 and no block differ
  // from each other.
  EXPECT_NE(noBlock, blockZero);
}

TEST(PoolStateCoding, RoundTripsAndRefusesAnUnknownKind) {
  const PoolState state{.kind = PoolState::Kind::v3,
                        .pool = "0x88e6a0c2ddd26feeb64f039a2c41296fcb3f5640",
                        .token = 1000.0,
                        .cash = 10.0,
                        .cashAsset = AssetID::native(Network::ethereum()),
                        .fee = 0.003,
                        .at = 1'700'000'000.0};
  const json written = state;
  EXPECT_EQ(written["kind"], "v3");
  EXPECT_EQ(written.get<PoolState>(), state);
  json broken = written;
  // The other keys stay valid, so only the kind can cause the refusal.
  broken["kind"] = "stable";
  EXPECT_THROW(broken.get<PoolState>(), DecodingError);
}

TEST(ExitQuoteCoding, MethodsUseTheirRawTextAndNothingElseReads) {
  const ExitQuote quote{.cash = 9.5,
                        .cashAsset = AssetID::native(Network::base()),
                        .atMid = 10.0,
                        .method = ExitQuote::Method::quoter,
                        .pool = "0xpool"};
  const json written = quote;
  EXPECT_EQ(written["method"], "quoter");
  EXPECT_EQ(written.get<ExitQuote>(), quote);
  EXPECT_EQ(json("exact").get<ExitQuote::Method>(), ExitQuote::Method::exact);
  // Matching is case-sensitive, and a number is refused rather than taken as the enum's underlying
  // value.
  EXPECT_THROW(json("Exact").get<ExitQuote::Method>(), DecodingError);
  EXPECT_THROW(json(1).get<ExitQuote::Method>(), DecodingError);
}

}  // namespace
}  // namespace qx
