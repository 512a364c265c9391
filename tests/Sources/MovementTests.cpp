/*
 * Checks how a Movement is built from flows, written to JSON and read back, and how SourceError
 * words a failure and sorts it into a cause. Movement::fromFlows nets what came in against what
 * went out. The JSON tests then alter its result, or the encoded object, to see what survives and
 * what is refused. No network is involved: each test works on values it makes itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <limits>
#include <stdexcept>

#include "Foundation/DecodingError.h"
#include "Foundation/Http.h"
#include "Foundation/JsonCoding.h"
#include "Records/SourceError.h"
#include "Sources/Movement.h"

namespace qx {
namespace {

// Each flow is a pair of amount in and amount out, and the delta is in minus out: {0, 2.5} gives
// -2.5. An asset whose amounts cancel gets no entry at all, not an entry of zero.
TEST(Movement, FlowsCancelWithinARelativeTolerance) {
  auto m = Movement::fromFlows(Network::base(), "0xabc", 1.7e9, "0xw", true, 0.01,
                               {{"native", {1.0, 1.0}}, {"0xtoken", {0, 2.5}}}, {});
  EXPECT_EQ(m.deltas, (std::map<std::string, double>{{"0xtoken", -2.5}}));
  // The amounts differ by 1e-10 against a size of 1, which is rounding noise and is dropped. The
  // difference of 0.001 further down is real and stays.
  auto tiny = Movement::fromFlows(Network::base(), "0xabc", 1.7e9, "0xw", true, 0, {{"native", {1.0000000001, 1.0}}}, {});
  EXPECT_TRUE(tiny.deltas.empty());
  auto real = Movement::fromFlows(Network::base(), "0xabc", 1.7e9, "0xw", true, 0, {{"native", {1.001, 1.0}}}, {});
  EXPECT_NEAR(real.deltas.at("native"), 0.001, 1e-12);
  // Members that fromFlows was not given stay unset, which is a different state from false or
  // empty.
  EXPECT_FALSE(real.tried);
  EXPECT_FALSE(real.peersRead);
}

TEST(Movement, JsonRoundTripCountsFrom2001AndLeavesAbsentFieldsOut) {
  Movement m = Movement::fromFlows(Network::solana(), "sig", 1780000000.0, "W", false, 0.000005,
                                   {{"native", {0, 0.5}}, {"Mint", {12, 0}}}, {{"Mint", "BONK"}},
                                   std::map<std::string, std::string>{{"native", "P"}}, std::nullopt, 123);
  // Set to false and not left unset, because the round trip must keep the two apart.
  m.peersRead = false;
  Try attempt;
  attempt.network = Network::solana();
  attempt.txID = "sig";
  attempt.at = 1780000000.0;
  attempt.wallet = "W";
  attempt.intent.router = "r";
  attempt.fee = 0.1;
  m.tried = attempt;
  // Mostly empty but present: the round trip must bring back a Costs with a single paidTo entry,
  // not drop it.
  m.costs = Costs{};
  m.costs->paidTo["tipper"] = 0.001;
  m.drawnFrom = std::map<std::string, std::map<std::string, double>>{{"Mint", {{"Pool", 12}}}};
  m.programs = std::vector<std::string>{"prog"};

  nlohmann::json json = m;
  // 978307200 is the Unix time of the start of 2001 in UTC, so 1780000000 is written as 801692800.
  // The reader has to add the same offset back, which the equality check below confirms.
  EXPECT_NEAR(json["time"].get<double>(), 1780000000.0 - 978307200.0, 1e-6);
  // Unset optional members have no key in the JSON, not even a null one.
  EXPECT_FALSE(json.contains("receivedFrom"));
  EXPECT_FALSE(json.contains("values"));
  EXPECT_FALSE(json.contains("feeAsset"));
  EXPECT_EQ(json["network"], "solana");
  EXPECT_EQ(json.get<Movement>(), m);
  // Equal values must hash alike, or a decoded movement would not be found in a hashed container.
  EXPECT_EQ(std::hash<Movement>{}(json.get<Movement>()), std::hash<Movement>{}(m));

  Movement other = m;
  // Unset against false: the only difference between the two, and enough to make them unequal.
  other.peersRead.reset();
  EXPECT_NE(other, m);

  // Null optional members read as absent.
  json["values"] = nullptr;
  EXPECT_FALSE(json.get<Movement>().values);
}

TEST(Movement, DecodeRejectsMissingKeysWrongKindsAndUnknownNetworks) {
  nlohmann::json good = Movement::fromFlows(Network::ethereum(), "0x1", 1.7e9, "0xw", true, 0, {}, {});
  // Each change breaks one thing in a valid object: a required member missing, a number given as
  // text, a network name that is not known, and an array where an object belongs. The array is
  // empty, so it is its kind that is refused and not its contents.
  for (auto mutate : std::vector<std::function<void(nlohmann::json&)>>{
           [](nlohmann::json& j) { j.erase("fee"); },
           [](nlohmann::json& j) { j["fee"] = "0.1"; },
           [](nlohmann::json& j) { j["network"] = "dogechain"; },
           [](nlohmann::json& j) { j["deltas"] = nlohmann::json::array(); },
       }) {
    // A new copy for each change, so the damage does not add up and each error has one cause.
    auto json = good;
    mutate(json);
    EXPECT_THROW(json.get<Movement>(), DecodingError) << json.dump();
  }
}

// A number that is not finite never reaches a file: encoding refuses it, and (under the
// leak checker) refusing it from inside a json constructor frees what was already written.
TEST(Movement, EncodingRefusesNumbersThatAreNotFinite) {
  Movement bad = Movement::fromFlows(Network::base(), "0xabc", 1.7e9, "0xw", true, 0, {{"native", {0, 1}}}, {});
  bad.fee = std::numeric_limits<double>::quiet_NaN();
  // The throw comes from the conversion itself, before there is any JSON value to write.
  EXPECT_THROW({ nlohmann::json json = bad; }, EncodingError);

  Movement badTry = Movement::fromFlows(Network::base(), "0xabc", 1.7e9, "0xw", true, 0, {{"native", {0, 1}}}, {});
  Try attempt;
  attempt.network = Network::base();
  // Here the bad number sits inside tried, so the check has to reach nested records and cover
  // infinity as well as NaN.
  attempt.fee = std::numeric_limits<double>::infinity();
  badTry.tried = attempt;
  EXPECT_THROW({ nlohmann::json json = badTry; }, EncodingError);
}

TEST(SourceError, MessageCasesAndCauses) {
  // The percent signs must come through unchanged: the detail is plain text and is never used as a
  // format.
  SourceError refused = SourceError::keyRefused(Network::base(), "Invalid API Key %s %n");
  EXPECT_STREQ(refused.what(), "Base: Invalid API Key %s %n");
  EXPECT_STREQ(SourceError::unreadable(Network::ethereum(), "txlist").what(),
               "Ethereum: can't read the response to txlist");
  EXPECT_EQ(SourceError::retriesExhausted(Network::ethereum(), "tokentx").detail(),
            "rate limit exhausted all retries for tokentx");

  using Cause = SourceError::Cause;
  // An exception pointer can hold anything that was thrown, so cause() can be tried with transport
  // errors, standard exceptions and even an int.
  struct Case {
    std::exception_ptr error;
    Cause cause;
  };
  // Of the transport failures listed, only no connection and a lost connection count as offline; a
  // timeout, a cancel or a host that refuses is other. An exception of an unrelated type is also
  // other and must not escape from cause().
  std::vector<Case> cases{
      {std::make_exception_ptr(TransportError(TransportFailure::notConnectedToInternet)), Cause::offline},
      {std::make_exception_ptr(TransportError(TransportFailure::networkConnectionLost)), Cause::offline},
      {std::make_exception_ptr(TransportError(TransportFailure::timedOut)), Cause::other},
      {std::make_exception_ptr(TransportError(TransportFailure::cancelled)), Cause::other},
      {std::make_exception_ptr(TransportError(TransportFailure::cannotConnectToHost)), Cause::other},
      {std::make_exception_ptr(SourceError::retriesExhausted(Network::base(), "x")), Cause::rateLimited},
      {std::make_exception_ptr(refused), Cause::keyRefused},
      {std::make_exception_ptr(SourceError::unreachable(Network::solana(), "x")), Cause::endpoint},
      {std::make_exception_ptr(SourceError::unreadable(Network::base(), "x")), Cause::unreadable},
      {std::make_exception_ptr(SourceError::unavailable(Network::base(), "x")), Cause::other},
      {std::make_exception_ptr(SourceError::api(Network::base(), "x")), Cause::other},
      {std::make_exception_ptr(std::runtime_error("x")), Cause::other},
      {std::make_exception_ptr(42), Cause::other},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceError::cause(c.error), c.cause) << toText(c.cause);

  // The lookup is exact in case, and an unknown text gives nullopt, not Cause::other.
  EXPECT_EQ(sourceErrorCauseFromText("endpoint"), Cause::endpoint);
  EXPECT_EQ(sourceErrorCauseFromText("Endpoint"), std::nullopt);
  // toText and sourceErrorCauseFromText must undo each other, so a new cause needs its text in
  // both.
  for (auto cause : {Cause::rateLimited, Cause::offline, Cause::keyRefused, Cause::endpoint, Cause::unreadable, Cause::other})
    EXPECT_EQ(sourceErrorCauseFromText(toText(cause)), cause);
}

TEST(SourceError, DetailsKeepOnlySchemeAndHostOfWebAddresses) {
  struct Case {
    std::string detail;
    std::string kept;
  };
  // From a web address the scheme, as written, and the host stay; user name, password, path and
  // query go, and text after the next space is kept. A token parameter outside an address keeps
  // its name and has its value replaced by [key].
  const std::vector<Case> cases{
      {"Invalid request https://api.etherscan.io/v2/api?chainid=8453&apikey=ABCDEF1234567890XYZ&module=account",
       "Invalid request https://api.etherscan.io/…"},
      {"can't reach HTTPS://user:pw@mainnet.helius-rpc.com/?api-key=0f1e2d3c-aaaa-bbbb-cccc-112233445566 now",
       "can't reach HTTPS://mainnet.helius-rpc.com/… now"},
      {"node wss://solana.node.example/v2/k3yk3yk3yk3y closed", "node wss://solana.node.example/… closed"},
      {"bad param ?token=SECRETVALUE1 sent", "bad param ?token=[key] sent"},
      // Everything that is not an address stays readable.
      {"explorer returned no transactions at or after block 19000000", "explorer returned no transactions at or after block 19000000"},
      {"Invalid API Key %s %n", "Invalid API Key %s %n"},
  };
  for (const auto& c : cases) {
    const auto error = SourceError::api(Network::base(), c.detail);
    EXPECT_EQ(error.detail(), c.kept) << c.detail;
    // The cut is made when the error is built, so what() shows the shortened text too.
    EXPECT_EQ(std::string(error.what()), "Base: " + c.kept) << c.detail;
  }
}

}  // namespace
}  // namespace qx
