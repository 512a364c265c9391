// The multisig requests of the allowance vault: the Safe's calls and their calldata, the
// Transaction Builder file, the read of a Safe's module state, and the Squads form values.
#include "Vault/VaultRequests.h"

#include <gtest/gtest.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "Vault/Allowance.h"

namespace qx {
namespace {
namespace vault_requests_tests {

namespace VR = VaultRequests;

const std::string kSafe = "0x1111111111111111111111111111111111111111";
const std::string kTrading = "0x2222222222222222222222222222222222222222";
// The module and token addresses are written out here, so a change to the addresses the requests
// use makes these tests fail.
const std::string kBaseModule = "0xAA46724893dedD72658219405185Fb0Fc91e091C";
const std::string kBaseUSDC = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";
const std::string kSquads = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kSolTrading = "So11111111111111111111111111111111111111112";

// Fills the record directly, with no check on the way, so tests can also build vaults that must be
// refused, such as a Safe on bsc.
Vault safeOn(const Network& network) {
  Vault v;
  v.kind = Vault::Kind::safe;
  v.address = kSafe;
  v.network = network;
  v.trading = kTrading;
  return v;
}
// The result of make is used without a test, so both constants must be addresses it accepts.
Vault squads() { return *AllowanceVault::make(Vault::Kind::squads, kSquads, Network::solana(), kSolTrading); }

// Writes a number as one 32-byte ABI word in hex, padded with zeros on the left: 1440 becomes 61
// zeros and "5a0". Sixteen digits are enough for any 64-bit value.
std::string word(std::uint64_t value) {
  char buffer[17]{};
  const auto end = std::to_chars(buffer, buffer + 16, value, 16).ptr;
  return std::string(64 - (end - buffer), '0') + std::string(buffer, end);
}

TEST(VaultRequests, SafeCallsAndTheirCalldata) {
  // The two empty values mean that the state of the Safe is not known, so all three calls are
  // made. The first goes to the Safe itself and the other two to the module, which must be enabled
  // before it can spend.
  const auto calls = VR::safeCalls(safeOn(Network::base()), 250.4, std::nullopt, std::nullopt);
  ASSERT_TRUE(calls);
  ASSERT_EQ(calls->size(), 3U);
  EXPECT_EQ((*calls)[0], (VR::Call{kSafe, "enableModule", {{"address", "module", kBaseModule}}}));
  EXPECT_EQ((*calls)[1], (VR::Call{kBaseModule, "addDelegate", {{"address", "delegate", kTrading}}}));
  // USDC has 6 decimals, so 250.4 becomes 250400000. The reset time is in minutes, and 1440 of
  // them make a day.
  const VR::Call allowance{kBaseModule,
                           "setAllowance",
                           {{"address", "delegate", kTrading},
                            {"address", "token", kBaseUSDC},
                            {"uint96", "allowanceAmount", "250400000"},
                            {"uint16", "resetTimeMin", "1440"},
                            {"uint32", "resetBaseMin", "0"}}};
  EXPECT_EQ((*calls)[2], allowance);

  const auto data = allowance.data();
  // Two characters for "0x", 8 for the selector and 5 × 64 for the arguments make 330.
  ASSERT_EQ(data.size(), 330U);
  // setAllowance(address,address,uint96,uint16,uint32)'s selector.
  EXPECT_EQ(data.substr(0, 10), "0xbeaeb388");
  EXPECT_EQ(data.substr(10, 64), std::string(24, '0') + kTrading.substr(2));
  EXPECT_EQ(data.substr(10 + 3 * 64, 64), std::string(61, '0') + "5a0");
  EXPECT_EQ(data.substr(10 + 4 * 64, 64), std::string(64, '0'));
  EXPECT_EQ(VR::abiWord("0xABcd"), std::string(60, '0') + "abcd");
  // Text that is not a number becomes a zero word, with no error. Addresses therefore have to be
  // checked before they get here, as the forged record in the next test shows.
  EXPECT_EQ(VR::abiWord("not a number"), std::string(64, '0'));

  // With the module known to be enabled and the delegate known to be added, setting the allowance
  // is all that remains.
  EXPECT_EQ(VR::safeCalls(safeOn(Network::base()), 250.4, true, true), (std::vector<VR::Call>{allowance}));
}

TEST(VaultRequests, WhatGetsNoRequest) {
  EXPECT_FALSE(VR::safeCalls(safeOn(Network::bsc()), 100, {}, {})) << "no allowance module on bsc";
  EXPECT_FALSE(VR::safeCalls(safeOn(Network::base()), 0.5, {}, {})) << "a limit the vault refuses";
  // The file builder checks the limit itself and does not rely on safeCalls having refused it.
  EXPECT_FALSE(VR::safeFile({}, safeOn(Network::base()), 0.5, 0));
  EXPECT_FALSE(VR::safeCalls(squads(), 100, {}, {}));
  EXPECT_FALSE(VR::squadsValues(safeOn(Network::base()), 100));
  // A record whose address is not an address (a damaged settings file, a peer's value)
  // never reaches calldata or a file the trader signs.
  Vault forged = safeOn(Network::base());
  forged.address = "0x11\"}],\"to\":\"0xdead";
  EXPECT_FALSE(VR::safeCalls(forged, 100, {}, {}));
  EXPECT_FALSE(VR::safeFile({}, forged, 100, 0));
  // Counts the reads to show that the address is checked before the network is asked anything.
  int reads = 0;
  EXPECT_FALSE(VR::readSafe(forged, [&](const std::string&, const std::string&, const Network&) {
    ++reads;
    return std::string("0x");
  }));
  EXPECT_EQ(reads, 0);
  const auto networks = VR::safeNetworks();
  // The order is part of what is compared. Bsc is missing, in line with the refusal above.
  EXPECT_EQ(networks, (std::vector<Network>{Network::ethereum(), Network::base(), Network::arbitrum(),
                                            Network::optimism(), Network::polygon(), Network::avalanche()}));
}

TEST(VaultRequests, TheTransactionBuilderFile) {
  const auto vault = safeOn(Network::base());
  const auto calls = *VR::safeCalls(vault, 250.4, std::nullopt, std::nullopt);
  const auto bytes = VR::safeFile(calls, vault, 250.4, 1'700'000'000.1239);
  ASSERT_TRUE(bytes);
  const auto file = nlohmann::json::parse(*bytes);
  EXPECT_EQ(file["version"], "1.0");
  EXPECT_EQ(file["chainId"], "8453");
  // Seconds become whole milliseconds by cutting, not rounding: .1239 gives 123, not 124.
  EXPECT_EQ(file["createdAt"], 1'700'000'000'123LL);
  // The description shows the limit rounded to 250, while the amount in the transaction below
  // keeps the exact 250400000.
  EXPECT_EQ(file["meta"], (nlohmann::json{{"name", "Vornacle allowance"},
                                          {"description", "A limit of 250 USDC each day for " + kTrading},
                                          {"createdFromSafeAddress", kSafe}}));
  ASSERT_EQ(file["transactions"].size(), 3U);
  for (const auto& transaction : file["transactions"]) {
    EXPECT_EQ(transaction.size(), 4U);
    EXPECT_EQ(transaction["value"], "0");
    EXPECT_EQ(transaction["contractMethod"]["payable"], false);
  }
  EXPECT_EQ(file["transactions"][2]["contractInputsValues"]["allowanceAmount"], "250400000");
  EXPECT_EQ(file["transactions"][2]["contractMethod"]["inputs"][2],
            (nlohmann::json{{"internalType", "uint96"}, {"name", "allowanceAmount"}, {"type", "uint96"}}));
  // The file describes each call by its method and input values and carries no ready-made
  // calldata.
  EXPECT_EQ(bytes->find("\"data\""), std::string::npos);
}

TEST(VaultRequests, ReadingASafe) {
  const auto vault = safeOn(Network::base());
  struct Case {
    std::string first, second;
    std::optional<VR::SafeState> want;
  };
  // The module's answer is five words: amount, spent, reset time in minutes, last reset and nonce.
  // The first two are scaled down by 6 decimals to 100 and 25; the 7 does not appear in the state.
  const std::string five = "0x" + word(100'000'000) + word(25'000'000) + word(1440) + word(7) + word(1);
  // The allowance is read even when the module is not enabled, as in the second case. An answer of
  // four words is too short, so the third case gives zeros and false where the values would be,
  // while the module flag stays.
  const std::vector<Case> cases{
      {"0x" + word(1), five, VR::SafeState{true, 100, 25, 1440, true}},
      {"0x" + word(0), five, VR::SafeState{false, 100, 25, 1440, true}},
      {"0x" + word(1), "0x" + word(5) + word(5) + word(5) + word(5), VR::SafeState{true, 0, 0, 0, false}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // The fake node answers by order of call, so the Safe must be asked about its module first and
    // the module about the allowance second. The recorded list checks the target and the selector
    // of both reads.
    const auto state = VR::readSafe(vault, [&](const std::string& to, const std::string& data, const Network& network) {
      EXPECT_EQ(network, Network::base());
      asked.push_back(to + " " + data.substr(0, 10));
      return asked.size() == 1 ? c.first : c.second;
    });
    EXPECT_EQ(state, c.want);
    EXPECT_EQ(asked, (std::vector<std::string>{kSafe + " 0x2d9ad53d", kBaseModule + " 0x94b31fbd"}));
  }

  int reads = 0;
  try {
    // "0x" is what a node returns for a call to an address with no code.
    VR::readSafe(vault, [&](const std::string&, const std::string&, const Network&) {
      ++reads;
      return std::string("0x");
    });
    FAIL() << "no code at the address";
  } catch (const VR::NotASafe& error) {
    EXPECT_STREQ(error.what(), "This address is not a Safe.");
  }
  EXPECT_EQ(reads, 1) << "the allowance is not read after the first read failed";
}

TEST(VaultRequests, SquadsFormRoundsTheLimit) {
  const auto values = VR::squadsValues(squads(), 250.4);
  ASSERT_TRUE(values);
  // The limit is rounded to a whole number, here 250, and 250.5 goes up to 251. The pairs keep the
  // order of the form, which the lookup of entry 2 below depends on. The trading address is both
  // the member and the destination.
  EXPECT_EQ(*values, (std::vector<std::pair<std::string, std::string>>{
                         {"Account", kSquads},
                         {"Token", "USDC (EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v)"},
                         {"Maximum amount", "250"},
                         {"Time frame", "Day"},
                         {"Member", kSolTrading},
                         {"Destination", kSolTrading}}));
  EXPECT_EQ((*VR::squadsValues(squads(), 250.5))[2].second, "251");
}

}  // namespace vault_requests_tests
}  // namespace
}  // namespace qx
