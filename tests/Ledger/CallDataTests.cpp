/*
 * Checks how swap orders are read back from raw transaction data. The first tests cover the ABI
 * readers, which return nothing when data runs short. On top of them, SwapCalls takes two readings
 * from EVM call data: minimumOut wants a single swap over one pair, while fromCalldata also
 * accepts longer routes and reports both tokens and amounts. The last part builds Solana
 * transactions as JSON and derives the router and the slippage tolerance from their instructions.
 * JSON forms of the resulting records are checked in between.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "AbiBuilder.h"
#include "Ledger/SolanaSwapOrder.h"
#include "Records/OrderIntent.h"
#include "Records/PoolSwap.h"
#include "Records/SolanaKey.h"
#include "Records/SwapOrder.h"
#include "Sources/CallData.h"
#include "Sources/SwapCalls.h"

namespace qx {
namespace {

using test::addressList;
using test::addressText;
using test::addressWord;
using test::Bytes;
using test::bytesListValue;
using test::bytesValue;
using test::executeBody;
using test::hex;
using test::join;
using test::v2Input;
using test::v3Input;
using test::v3Path;
using test::v4ExactInSingle;
using test::v4Input;
using test::word;

const std::string kExecute = "0x3593564c";
const std::string kEthForTokens = "0x7ff36ab5";
const std::string kTokensForEth = "0x18cbafe5";
const std::string kTokensForTokens = "0x38ed1739";

TEST(AbiReaders, HexBytesAcceptsEitherCaseAndRefusesOddOrForeignDigits) {
  EXPECT_EQ(ABI::hexBytes(""), Bytes{});
  EXPECT_EQ(ABI::hexBytes("0aFf10"), (Bytes{0x0a, 0xff, 0x10}));
  EXPECT_FALSE(ABI::hexBytes("abc"));
  EXPECT_FALSE(ABI::hexBytes("0g"));
  EXPECT_FALSE(ABI::hexBytes("0x12"));  // the prefix is the caller's to drop
}

TEST(AbiReaders, WordsMustLieInsideTheData) {
  const Bytes data = join({word(5), word(64)});
  EXPECT_EQ(ABI::wordValue(data, 0), 5.0);
  EXPECT_EQ(ABI::wordValue(data, 32), 64.0);
  EXPECT_FALSE(ABI::wordValue(data, -1));
  // A word needs 32 bytes from its offset: 33 + 32 = 65 is past the 64 bytes held.
  EXPECT_FALSE(ABI::wordValue(data, 33));
  EXPECT_EQ(ABI::wordOffset(data, 0), 5u);
  EXPECT_FALSE(ABI::wordOffset(data, 32));  // 64 is not below the length

  Bytes huge(32, 0xff);
  // The value is 2^256 - 1, which a double cannot hold exactly, so the check allows a rounding
  // error of 2^210. As an offset the same word is refused, since it is far beyond the data.
  EXPECT_NEAR(*ABI::wordValue(huge, 0), std::pow(2.0, 256), std::pow(2.0, 210));
  EXPECT_FALSE(ABI::wordOffset(huge, 0));
}

TEST(AbiReaders, DynamicBytesNeedTheirWholeLength) {
  const Bytes value = bytesValue({1, 2, 3});
  EXPECT_EQ(ABI::dynamicBytes(value, 0), (Bytes{1, 2, 3}));
  Bytes cut = join({word(40), Bytes(20, 7)});  // claims 40 bytes, holds 20
  EXPECT_FALSE(ABI::dynamicBytes(cut, 0));
}

TEST(AbiReaders, BytesListReadsEntriesAndRefusesMoreThan64) {
  const auto list = ABI::bytesList(bytesListValue({{1}, {2, 3}, {}}), 0);
  ASSERT_TRUE(list);
  // An entry of no bytes is still an entry and keeps its place; dropping it would put inputs out
  // of step with their commands.
  EXPECT_EQ(*list, (std::vector<Bytes>{{1}, {2, 3}, {}}));
  EXPECT_EQ(ABI::bytesList(bytesListValue({}), 0)->size(), 0u);

  EXPECT_EQ(ABI::bytesList(bytesListValue(std::vector<Bytes>(64, Bytes{9})), 0)->size(), 64u);
  EXPECT_FALSE(ABI::bytesList(bytesListValue(std::vector<Bytes>(65, Bytes{9})), 0));

  // An entry whose offset points past the end spoils the whole list.
  Bytes broken = bytesListValue({{1}, {2}});
  // Byte 63 is the low end of the second word. The first word holds the count, so this alters the
  // first entry's offset and leaves the second entry intact.
  broken[32 + 31] = 0xf0;
  EXPECT_FALSE(ABI::bytesList(broken, 0));
}

TEST(SwapOrderTables, SelectorsAreTheKeccakOfTheSignatures) {
  const std::map<std::string, int> published = {
      {"0x7ff36ab5", 0}, {"0xb6f9de95", 0}, {"0x18cbafe5", 1},
      {"0x791ac947", 1}, {"0x38ed1739", 1}, {"0x5c11d795", 1},
  };
  // The number beside each selector agrees with the index of the argument word that holds the
  // minimum: 0 for 0x7ff36ab5, where 777 comes first, and 1 for 0x38ed1739, where 900 follows the
  // input amount.
  EXPECT_EQ(SwapCalls::pairRouterCalls(), published);
  EXPECT_EQ(SwapCalls::executeCalls(), (std::set<std::string>{"0x3593564c", "0x24856bc3"}));
  EXPECT_EQ(SolanaSwapOrder::infrastructurePrograms().size(), 5u);
  EXPECT_TRUE(SolanaSwapOrder::launchPrograms().contains("6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P"));
}

// ---- minimum output -----------------------------------------------------------------

std::string pairCall(const std::string& selector, std::initializer_list<std::uint8_t> path) {
  // swapExactTokensForTokens(amountIn, amountOutMin, path, to, deadline)
  return selector + hex(join({word(1000), word(900), word(160), addressWord(0x0a), word(1), addressList(path)}));
}

// Commands and inputs are paired by position, one input for each command byte. Several tests pass
// unequal counts on purpose to see the call refused.
std::string executeCall(const Bytes& commands, const std::vector<Bytes>& inputs) {
  return kExecute + hex(executeBody(commands, inputs));
}

// Inputs for commands that do not swap. Their amounts, 500 and 0, must not come out as a minimum.
// The tables below also pass kWrap to commands 0x01 and 0x09, where no minimum is expected either.
const Bytes kWrap = join({addressWord(2), word(500)});
const Bytes kSweep = join({addressWord(3), addressWord(1), word(0)});

// Four ways to have no answer: a selector one digit short, a selector without arguments, an odd
// number of hex digits, and a selector that is not in the tables.
TEST(SwapOrderMinimumOut, ShortOrOddInputHasNoMinimum) {
  EXPECT_FALSE(SwapCalls::minimumOut("0x38ed173"));
  EXPECT_FALSE(SwapCalls::minimumOut(kTokensForTokens));
  EXPECT_FALSE(SwapCalls::minimumOut(pairCall(kTokensForTokens, {0xaa, 0xbb}) + "0"));
  EXPECT_FALSE(SwapCalls::minimumOut("0xdeadbeef" + hex(word(1))));
}

TEST(SwapOrderMinimumOut, PairRoutersNeedAOnePairPath) {
  EXPECT_EQ(SwapCalls::minimumOut(pairCall(kTokensForTokens, {0xaa, 0xbb})), 900.0);
  // The same 900 is refused once the path has three addresses, although fromCalldata still reads
  // such a route.
  EXPECT_FALSE(SwapCalls::minimumOut(pairCall(kTokensForTokens, {0xaa, 0xbb, 0xcc})));
  // The native-coin call has its minimum first and its path second.
  const std::string ethCall = kEthForTokens + hex(join({word(777), word(128), addressWord(0x0a), word(1),
                                                        addressList({0xee, 0xbb})}));
  // The path offset is 128 here, four head words of 32 bytes. The token call has five head words
  // and so an offset of 160.
  EXPECT_EQ(SwapCalls::minimumOut(ethCall), 777.0);
}

TEST(SwapOrderMinimumOut, UniversalRouterCommands) {
  // A V3 path packs a 20-byte address, a 3-byte fee and another address, 43 bytes for one pool.
  // Each further pool adds 23 bytes, so the path's length tells the two routes apart.
  const Bytes oneHop = v3Input(1000, 950, v3Path({0xaa, 0xbb}));
  const Bytes twoHop = v3Input(1000, 950, v3Path({0xaa, 0xcc, 0xbb}));
  struct Case {
    const char* name;
    Bytes commands;
    std::vector<Bytes> inputs;
    std::optional<double> minimum;
  };
  // The top bit of a command is a flag and must be masked off: 0x88 is read as 0x08. A minimum
  // comes out just when the call holds one swap over one pair; two swaps give none, even if one of
  // them could be read. Unequal counts refuse the whole call, because inputs could no longer be
  // matched to commands.
  const std::vector<Case> cases = {
      {"single-hop exact input", {0x00}, {oneHop}, 950},
      {"two-hop path", {0x00}, {twoHop}, std::nullopt},
      {"wrap, swap, sweep", {0x0b, 0x00, 0x04}, {kWrap, oneHop, kSweep}, 950},
      {"pair-pool exact input", {0x08}, {v2Input(1000, 940, {0xaa, 0xbb})}, 940},
      {"flag bit set on a pair swap", {0x88}, {v2Input(1000, 940, {0xaa, 0xbb})}, 940},
      {"pair path of three", {0x08}, {v2Input(1000, 940, {0xaa, 0xcc, 0xbb})}, std::nullopt},
      {"two swaps", {0x00, 0x09}, {oneHop, kWrap}, std::nullopt},
      {"exact output only", {0x01}, {kWrap}, std::nullopt},
      {"counts differ", {0x00, 0x04}, {oneHop}, std::nullopt},
      {"short swap input", {0x00}, {Bytes(96, 0)}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwapCalls::minimumOut(executeCall(c.commands, c.inputs)), c.minimum) << c.name;
  }
}

TEST(SwapOrderMinimumOut, BatchCommandGivesItsSingleSwapMinimum) {
  const Bytes settle = join({addressWord(0xaa), word(0)});
  const Bytes take = join({addressWord(0xbb), word(0)});
  // Command 0x10 carries its own list of actions, each with its own parameters. Of the three here,
  // 0x06 is the swap and yields 930; the other two settle and take the tokens and add no swap to
  // the count.
  const Bytes batch = v4Input({0x06, 0x0c, 0x0f}, {v4ExactInSingle(0xaa, 0xbb, true, 1000, 930), settle, take});
  EXPECT_EQ(SwapCalls::minimumOut(executeCall({0x10}, {batch})), 930.0);

  // Actions and params that differ in count count no swap, so the call has none.
  const Bytes uneven = v4Input({0x06, 0x0c}, {v4ExactInSingle(0xaa, 0xbb, true, 1000, 930)});
  EXPECT_FALSE(SwapCalls::minimumOut(executeCall({0x10}, {uneven})));
  // A batch that does not decode counts nothing and the walk goes on to the next command.
  const Bytes oneHop = v3Input(1000, 950, v3Path({0xaa, 0xbb}));
  EXPECT_EQ(SwapCalls::minimumOut(executeCall({0x10, 0x00}, {uneven, oneHop})), 950.0);
}

TEST(SwapOrderJson, AbsentFieldsAreLeftOut) {
  EXPECT_EQ(nlohmann::json(SwapOrder{}).dump(), "{}");
  const SwapOrder order{"0xabc", 0.005};
  const nlohmann::json json = order;
  EXPECT_EQ(json, nlohmann::json::parse(R"({"router":"0xabc","tolerance":0.005})"));
  // Unknown keys such as "other" are ignored, and a missing router stays absent and does not
  // become an empty string.
  EXPECT_EQ(nlohmann::json::parse(R"({"tolerance":0.01,"other":1})").get<SwapOrder>(),
            (SwapOrder{std::nullopt, 0.01}));
}

// ---- order intents from call data ---------------------------------------------------

TEST(OrderIntentCalldata, PairRouterCalls) {
  // Only the selector: no path word to read.
  EXPECT_FALSE(SwapCalls::fromCalldata(kEthForTokens, 1e18));

  // The selector and the addresses are in capitals here, so matching must not depend on case, and
  // the addresses must come out in lowercase.
  const std::string ethForTokens = "0x7FF36AB5" + hex(join({word(777), word(128), addressWord(0x0a), word(1),
                                                            addressList({0xEE, 0xBB})}));
  const auto reading = SwapCalls::fromCalldata(ethForTokens, 5e17);
  ASSERT_TRUE(reading);
  // This call has no word for the input amount, so the coin value sent along, 5e17, takes its
  // place.
  EXPECT_EQ(*reading, (SwapReading{addressText(0xee), addressText(0xbb), 5e17, 777}));
  EXPECT_EQ(reading->inToken, "0x" + std::string(40, 'e'));  // lowercase whatever the input

  const std::string tokensForEth =
      kTokensForEth + hex(join({word(1000), word(900), word(160), addressWord(0x0a), word(1),
                                addressList({0xaa, 0xcc, 0xee})}));
  // The input amount is the call's own word, 1000, and the 12345 sent along is ignored. Of the
  // three path addresses the ends count: 0xaa goes in and 0xee comes out.
  EXPECT_EQ(SwapCalls::fromCalldata(tokensForEth, 12345),
            (SwapReading{addressText(0xaa), addressText(0xee), 1000, 900}));

  // One address names no output token, so the path is refused.
  EXPECT_FALSE(SwapCalls::fromCalldata(pairCall(kTokensForTokens, {0xaa}), 0));
  // Built by hand: five head words, a count of 17 and then 17 addresses. The data is complete, so
  // the refusal comes from the path's length and not from missing bytes.
  Bytes seventeen = join({word(1000), word(900), word(160), addressWord(0x0a), word(1), word(17)});
  for (int i = 0; i < 17; ++i) seventeen = join({seventeen, addressWord(0xaa)});
  EXPECT_FALSE(SwapCalls::fromCalldata(kTokensForTokens + hex(seventeen), 0));
}

TEST(OrderIntentCalldata, UniversalRouterCommands) {
  const Bytes twoHop = v3Input(1000, 950, v3Path({0xaa, 0xcc, 0xbb}));
  // One byte short of the 43 that a single pool needs. Such a swap is passed over and the walk
  // goes on, so a V2 swap after it still gives the reading.
  Bytes shortPath = v3Input(1000, 950, Bytes(42, 0xaa));
  struct Case {
    const char* name;
    Bytes commands;
    std::vector<Bytes> inputs;
    std::optional<SwapReading> reading;
  };
  // The two-hop path gives a reading here, from its first and last address, where minimumOut gives
  // nothing. Unequal counts still refuse the whole call, even though the first input alone would
  // be readable.
  const std::vector<Case> cases = {
      {"wrap then V3", {0x0b, 0x00}, {kWrap, v3Input(1000, 950, v3Path({0xaa, 0xbb}))},
       SwapReading{addressText(0xaa), addressText(0xbb), 1000, 950}},
      {"allow-revert flag", {0x80}, {v3Input(1000, 950, v3Path({0xaa, 0xbb}))},
       SwapReading{addressText(0xaa), addressText(0xbb), 1000, 950}},
      {"two-hop path", {0x00}, {twoHop}, SwapReading{addressText(0xaa), addressText(0xbb), 1000, 950}},
      {"42-byte path is skipped", {0x00}, {shortPath}, std::nullopt},
      {"42-byte path, then a V2 swap", {0x00, 0x08}, {shortPath, v2Input(10, 9, {0xaa, 0xdd})},
       SwapReading{addressText(0xaa), addressText(0xdd), 10, 9}},
      {"V2 path of one", {0x08}, {v2Input(10, 9, {0xaa})}, std::nullopt},
      {"counts differ", {0x00, 0x0b}, {twoHop}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwapCalls::fromCalldata(kExecute + hex(executeBody(c.commands, c.inputs)), 0), c.reading) << c.name;
  }
}

TEST(OrderIntentCalldata, V4SingleSwapDirectionAndBlockLength) {
  // This variant has no deadline, so its head is two offsets. The commands start at 64 and take a
  // length word plus one padded word, which puts the inputs at 64 + 64 = 128. Changing the number
  // of commands beyond 32 would move that second offset.
  auto call = [](const Bytes& block) {
    return SwapCalls::fromCalldata(
        "0x24856bc3" + hex(join({word(64), word(128), bytesValue({0x10}), bytesListValue({v4Input({0x06}, {block})})})),
        0);
  };
  EXPECT_EQ(call(v4ExactInSingle(0xaa, 0xbb, true, 1000, 930)),
            (SwapReading{addressText(0xaa), addressText(0xbb), 1000, 930}));
  // The pool lists its tokens in a fixed order, and the flag says which one is paid in. With
  // false, 0xbb goes in and 0xaa comes out, while the amounts stay as they are.
  EXPECT_EQ(call(v4ExactInSingle(0xaa, 0xbb, false, 1000, 930)),
            (SwapReading{addressText(0xbb), addressText(0xaa), 1000, 930}));
  Bytes block = v4ExactInSingle(0xaa, 0xbb, true, 1000, 930);
  // Nine words take 288 bytes, so at 287 the ninth is incomplete. The block is refused, not read
  // in part.
  block.resize(287);
  EXPECT_FALSE(call(block));
}

TEST(OrderIntentCalldata, AbiWordsLimitsAndHexText) {
  EXPECT_EQ(SwapCalls::hexText(Bytes{}), "0x");
  EXPECT_EQ(SwapCalls::hexText(Bytes{0x00, 0xab, 0x0f}), "0x00ab0f");
  // A count of 0 is a valid list with no words, which differs from the absent result for data that
  // cannot be read.
  EXPECT_EQ(SwapCalls::abiWords(addressList({}), 0), std::vector<std::string>{});
  EXPECT_EQ(SwapCalls::abiWords(addressList({0x01, 0x02}), 0),
            (std::vector<std::string>{addressText(0x01), addressText(0x02)}));
  Bytes cut = addressList({0x01, 0x02});
  // One missing byte spoils the last word, and with it the whole list; the first address is not
  // returned alone.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(SwapCalls::abiWords(cut, 0));
  EXPECT_FALSE(SwapCalls::abiWords(addressList({0x01}), 1000));
}

TEST(OrderIntentJson, StoredFormUsesFieldNamesAndSkipsAbsentOnes) {
  OrderIntent intent;
  intent.side = OrderIntent::Side::sell;
  intent.token = "0xabc";
  intent.limitPrice = 1.5;
  intent.quote = "So11111111111111111111111111111111111111112";
  const nlohmann::json json = intent;
  EXPECT_EQ(json, nlohmann::json::parse(
                      R"({"side":"sell","token":"0xabc","limitPrice":1.5,"quote":"So11111111111111111111111111111111111111112"})"));
  EXPECT_EQ(json.get<OrderIntent>(), intent);
  EXPECT_EQ(nlohmann::json::object().get<OrderIntent>(), OrderIntent{});
  // A side that is not known throws and is not taken as absent, so a damaged record cannot pass
  // for one without a side.
  EXPECT_THROW((void)nlohmann::json::parse(R"({"side":"hold"})").get<OrderIntent>(), nlohmann::json::exception);

  OrderIntent withNaN;
  withNaN.slippage = std::nan("");
  // NaN is unequal to itself, and the record's comparison keeps that, so an intent with a NaN
  // slippage does not even equal its own copy.
  EXPECT_NE(withNaN, withNaN);
  // Equal intents must hash alike for hashed containers to find them, and a trip through JSON must
  // not change the hash.
  EXPECT_EQ(std::hash<OrderIntent>{}(intent), std::hash<OrderIntent>{}(json.get<OrderIntent>()));
}

}  // namespace
}  // namespace qx

// ---- Solana swap orders -------------------------------------------------------------


namespace qx {
namespace {

const char* kComputeBudget = "ComputeBudget111111111111111111111111111111";
const char* kJupiter = "JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4";
const char* kPumpCurve = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
const char* kMint = "Mint1111111111111111111111111111111111111111";

// Writes the low byte first, as Solana programs lay out integers: 258 becomes 2, 1 and six zeros.
// The caller must leave eight bytes from the offset, as nothing here checks the size.
void putU64(Bytes& bytes, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A route instruction ending in the quoted output, the slippage in basis points and one
// more byte, as the aggregator lays them out.
std::string jupiterData(std::uint64_t quoted, std::uint16_t basisPoints) {
  // In 30 bytes the quote fills bytes 19 to 26 and the slippage bytes 27 and 28; byte 29 keeps the
  // filler. A slippage of 50 is stored as 0x32, 0x00. The offsets are counted from the end because
  // the part before these fields can vary in length.
  Bytes data(30, 0x11);
  putU64(data, 30 - 11, quoted);
  data[30 - 3] = static_cast<std::uint8_t>(basisPoints & 0xff);
  data[30 - 2] = static_cast<std::uint8_t>(basisPoints >> 8);
  return SolanaKey::base58Encode(data);
}

std::string launchData(std::uint64_t a, std::uint64_t q) {
  // Eight filler bytes come first, then two amounts at 8 and 16. Which amount is tokens and which
  // is coin depends on the instruction, as the tests on launch limits show.
  Bytes data(24, 0x22);
  putU64(data, 8, a);
  putU64(data, 16, q);
  return SolanaKey::base58Encode(data);
}

nlohmann::json transaction(nlohmann::json outer, nlohmann::json inner = nlohmann::json::array(),
                           std::optional<int> decimals = 9) {
  // Passing no decimals leaves the balance list empty, so the reader finds no entry for the mint
  // and has to fall back on its default.
  nlohmann::json balances = nlohmann::json::array();
  if (decimals) balances.push_back({{"mint", kMint}, {"uiTokenAmount", {{"decimals", *decimals}}}});
  return {{"transaction", {{"message", {{"instructions", outer}}}}},
          {"meta", {{"postTokenBalances", balances}, {"innerInstructions", {{{"instructions", inner}}}}}}};
}

TEST(SwapOrderSolana, RouterIsTheFirstProgramBeyondInfrastructure) {
  const auto tx = transaction({{{"programId", kComputeBudget}, {"data", "3"}}, {{"programId", kJupiter}, {"data", "1"}}});
  // The amounts are seen from the pool: -5 tokens left it and 1 coin came in, which makes this a
  // buy. A sale has the signs reversed.
  EXPECT_EQ(SolanaSwapOrder::fromSolana(tx, kMint, -5, 1).router, kJupiter);
  const auto plain = transaction({{{"programId", kComputeBudget}}, {{"programId", "11111111111111111111111111111111"}}});
  EXPECT_FALSE(SolanaSwapOrder::fromSolana(plain, kMint, -5, 1).router);
}

TEST(SwapOrderSolana, JupiterSlippageNeedsAPlausibleQuote) {
  // A buy of 5 tokens at 9 decimals: Y = 5e9 raw units.
  struct Case {
    std::uint64_t quoted;
    std::optional<double> tolerance;
  };
  // The quote is compared with the 5e9 units really received. 5.1e9 is 1.02 times that and is
  // believed, so 50 basis points give 0.005. Twice or half the amount is refused, because bytes
  // that fit so badly may not be a quote at all.
  for (const auto& c : {Case{5'100'000'000, 0.005}, Case{10'000'000'000, std::nullopt},
                        Case{2'500'000'000, std::nullopt}}) {
    const auto tx = transaction({{{"programId", kJupiter}, {"data", jupiterData(c.quoted, 50)}}});
    EXPECT_EQ(SolanaSwapOrder::fromSolana(tx, kMint, -5, 1).tolerance, c.tolerance) << c.quoted;
  }
  PoolSwap recorded;
  recorded.tokenIn = -5;
  recorded.cashIn = 1;
  const auto tx = transaction({{{"programId", kJupiter}, {"data", jupiterData(5'100'000'000, 50)}}});
  // The overload taking a recorded swap must agree with the one taking two amounts, and it is
  // checked here for the router as well.
  EXPECT_EQ(SolanaSwapOrder::fromSolana(tx, kMint, recorded), (SwapOrder{kJupiter, 0.005}));
  // Without the token's balance entry six decimals are assumed: Y = 5e6.
  const auto sixDecimals = transaction({}, {{{"programId", kJupiter}, {"data", jupiterData(5'000'000, 100)}}},
                                       std::nullopt);
  // The quote of 5e6 fits 5 tokens at six decimals, and 100 basis points are 0.01. The instruction
  // sits among the inner ones, so those must be searched too.
  EXPECT_EQ(SolanaSwapOrder::fromSolana(sixDecimals, kMint, -5, 1).tolerance, 0.01);
}

TEST(SwapOrderSolana, LaunchProgramLimits) {
  // Buy 5 tokens (5e9 raw) for 1 SOL (1e9 lamports) allowing at most 1.1 SOL.
  const auto buy = transaction({{{"programId", kPumpCurve}, {"data", launchData(5'000'000'000, 1'100'000'000)}}});
  // The limit is set against what was spent: 1.1 / 1 - 1 = 0.1.
  EXPECT_NEAR(*SolanaSwapOrder::fromSolana(buy, kMint, -5, 1).tolerance, 0.1, 1e-12);
  // A limit below what was really spent gives a negative tolerance, clamped to 0.
  const auto under = transaction({{{"programId", kPumpCurve}, {"data", launchData(5'000'000'000, 900'000'000)}}});
  EXPECT_EQ(SolanaSwapOrder::fromSolana(under, kMint, -5, 1).tolerance, 0.0);
  // Cash-in buy: 1.02 SOL at most, at least 4.5 tokens.
  const auto cashIn = transaction({{{"programId", kPumpCurve}, {"data", launchData(1'020'000'000, 4'500'000'000)}}});
  // The first amount is now near the 1e9 lamports paid, so the second is read as the least number
  // of tokens: 1 - 4.5 / 5 = 0.1.
  EXPECT_NEAR(*SolanaSwapOrder::fromSolana(cashIn, kMint, -5, 1).tolerance, 0.1, 1e-12);
  // A sell whose minimum is 0 names nothing.
  const auto sell = transaction({{{"programId", kPumpCurve}, {"data", launchData(5'000'000'000, 0)}}});
  EXPECT_FALSE(SolanaSwapOrder::fromSolana(sell, kMint, 5, -1).tolerance);
}

TEST(SwapOrderSolana, MistypedMembersAreSkippedNeverThrown) {
  const std::vector<nlohmann::json> odd = {
      nullptr,
      nlohmann::json::array(),
      {{"transaction", 5}},
      {{"transaction", {{"message", {{"instructions", "x"}}}}}, {"meta", {{"innerInstructions", {1, "a", nullptr}}}}},
      {{"transaction", {{"message", {{"instructions", {1, {{"programId", 7}}, {{"programId", kJupiter}, {"data", 3}}}}}}}},
       {"meta", {{"postTokenBalances", {{{"mint", kMint}, {"uiTokenAmount", {{"decimals", "9"}}}}}}}}},
      transaction({{{"programId", kJupiter}, {"data", "0OIl"}}}),
  };
  for (const auto& tx : odd) {
    EXPECT_NO_THROW((void)SolanaSwapOrder::fromSolana(tx, kMint, -5, 1)) << tx.dump();
  }
}

}  // namespace
}  // namespace qx
