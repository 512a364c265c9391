/*
 * Checks how wallet names become addresses: normalising, the ENS path over eth_call and the SNS
 * path over a Solana account read. Fixture servers play the explorer and the RPC node, so each
 * test sets the replies, resolves a name and compares the address, or the NameError, with what was
 * sent. An ENS lookup makes two calls, with the first reply naming the target of the second. An
 * SNS lookup reads one account whose key is derived from the name. The last test covers the choice
 * between the two paths.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "DataSources/NameLookup.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaSource.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace name_lookup_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::FakeSleeper;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;

const std::string kApi = "/v2/api";
const std::string kResolver = "0x231b0ee14048e9dccd1d247744d114a4eb5e8e63";
// Written in lower case because resolved addresses come back in lower case and are compared as
// text.
const std::string kWallet = "0xd8da6bf26964af9d7eed9e03e53415d37aa96045";

// Pads an address to the 32-byte word an eth_call returns: its 0x is dropped, and 24 zeros and 40
// hex digits follow a new one, 66 characters in all.
std::string word(std::string_view addressHex) { return "0x" + std::string(24, '0') + std::string(addressHex.substr(2)); }

template <class F>
std::pair<NameError::Case, std::string> nameErrorOf(F&& action) {
  // Only a NameError is caught, so any other exception still reaches the test framework as itself.
  try {
    action();
  } catch (const NameError& error) {
    return {error.kind(), error.message()};
  }
  // Records the failure and carries on. The value returned next has an empty message, so a
  // comparison with a real text fails as well.
  ADD_FAILURE() << "no NameError";
  return {NameError::Case::failed, ""};
}

TEST(WalletNameRules, RecognisesAndNormalisesNames) {
  EXPECT_TRUE(WalletName::isName("Alice.ETH"));
  EXPECT_TRUE(WalletName::isName("bob.sol"));
  // isName does not trim, so a trailing space is enough to fail it; trimming is the work of
  // normalize.
  EXPECT_FALSE(WalletName::isName("alice.eth "));
  EXPECT_FALSE(WalletName::isName("alice.com"));

  // Names pasted from web pages come with no-break and other Unicode spaces at the ends.
  for (const char* pasted : {"  Alice.ETH \n", "alice.eth\u00a0", "\u00a0\u2003alice.eth\u202f\u3000",
                             "\u2028alice.eth\u0085\t"})
    EXPECT_EQ(WalletName::normalize(pasted), "alice.eth") << pasted;
  EXPECT_EQ(WalletName::normalize("my-wallet-2.eth"), "my-wallet-2.eth");
  const std::string refused = "Vornacle can't use names with special characters. Paste the address instead.";
  // The no-break space that is trimmed at the ends is refused in the middle. Empty labels, as in
  // "a..eth" or ".eth", get the same message as odd characters.
  for (const char* name : {"alice_1.eth", "al\u00a0ice.eth", "alic\xc3\xa9.eth", "a..eth", "alice.eth.", ".eth", "al ice.eth",
                           "\xf0\x9f\x98\x80.eth", ""}) {
    EXPECT_EQ(nameErrorOf([&] { WalletName::normalize(name); }),
              std::make_pair(NameError::Case::unsupported, refused))
        << name;
  }
}

TEST(ENSNamehash, PublishedVectors) {
  // The vectors published with EIP-137.
  EXPECT_EQ(ENS::namehash(""), std::string(64, '0'));
  // The result is 64 hex digits without 0x, so callers can append it straight after a selector.
  EXPECT_EQ(ENS::namehash("eth"), "93cdeb708b7545dc668eb9280176169d1c33cfd8ed6f04690a0bcc88a93fc4ae");
  EXPECT_EQ(ENS::namehash("foo.eth"), "de9b09fd7c5f901e23a3f19fecc54828e9c848539801e86591bd9801b019f84f");
}

TEST(ENSReplies, AddressInWord) {
  // Takes the last 20 bytes of the word and lowers their case; the next check shows that the 0x is
  // optional.
  EXPECT_EQ(ENS::addressInWord(word("0xD8DA6BF26964AF9D7EED9E03E53415D37AA96045")), kWallet);
  EXPECT_EQ(ENS::addressInWord(word(kWallet).substr(2)), kWallet);
  // A zero address means that nothing is set, so it gives no value just like malformed input. The
  // checks after it are one digit short, the right length with a character that is not hex, and
  // empty.
  EXPECT_EQ(ENS::addressInWord("0x" + std::string(64, '0')), std::nullopt);
  EXPECT_EQ(ENS::addressInWord("0x" + std::string(63, '1')), std::nullopt);
  EXPECT_EQ(ENS::addressInWord("0x" + std::string(63, '1') + "g"), std::nullopt);
  EXPECT_EQ(ENS::addressInWord("0x"), std::nullopt);
}

class ENSTest : public ::testing::Test {
 protected:
  FixtureServer server;
  FakeSleeper sleeper;
  // Built from server and sleeper, so it must stay declared after them: members are initialised in
  // the order of declaration.
  EVMSource evm{"KEY", HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper};

  // The registry answers `resolverReply`; the resolver answers `addressReply`.
  void chain(FixtureReply resolverReply, FixtureReply addressReply) {
    // Both calls of a lookup arrive on the same path, so the target contract in "to" decides the
    // reply. The replies are captured by value because the handler runs after this function has
    // returned.
    server.handle(kApi, [=](const FixtureRequest& request) {
      return request.param("to") == std::string(ENS::registry) ? resolverReply : addressReply;
    });
  }
  static FixtureReply result(const std::string& text) { return FixtureReply::json(json({{"result", text}}).dump()); }
};

TEST_F(ENSTest, ResolvesThroughRegistryAndResolver) {
  chain(result(word(kResolver)), result(word(kWallet)));
  // The capitals and the trailing space are normalised before hashing, which is why the node below
  // is that of "alice.eth".
  EXPECT_EQ(ENS::resolve("Alice.ETH ", evm), kWallet);
  const auto requests = server.requests(kApi);
  ASSERT_EQ(requests.size(), 2u);
  const std::string node = ENS::namehash("alice.eth");
  EXPECT_EQ(requests[0].param("chainid"), "1");
  EXPECT_EQ(requests[0].param("to"), std::string(ENS::registry));
  // Call data is a four-byte selector followed by the 32-byte node: 10 characters and then 64.
  EXPECT_EQ(requests[0].param("data"), "0x0178b8bf" + node);
  // The target is the address taken from the first reply, so the two calls cannot be swapped or
  // sent together.
  EXPECT_EQ(requests[1].param("to"), kResolver);
  EXPECT_EQ(requests[1].param("data"), "0x3b3b57de" + node);
}

TEST_F(ENSTest, MissingResolverZeroAddressRevertAndFailure) {
  const std::string zero = "0x" + std::string(64, '0');
  const auto notFound = std::make_pair(NameError::Case::notFound, std::string("alice.eth has no address."));

  // Each call to chain replaces the handler, so every step starts with its own pair of replies.
  chain(result(zero), result(word(kWallet)));
  EXPECT_EQ(nameErrorOf([&] { ENS::resolve("alice.eth", evm); }), notFound);
  chain(result(word(kResolver)), result(zero));
  EXPECT_EQ(nameErrorOf([&] { ENS::resolve("alice.eth", evm); }), notFound);
  // A revert by the resolver means that it has no address for the name, so it is reported as not
  // found and not as a failure.
  chain(result(word(kResolver)), FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted"}})"));
  EXPECT_EQ(nameErrorOf([&] { ENS::resolve("alice.eth", evm); }), notFound);

  // A failure of the registry call keeps the reader's text, even one that mentions a revert.
  chain(FixtureReply::json(R"({"error":{"message":"execution reverted"}})"), result(word(kWallet)));
  EXPECT_EQ(nameErrorOf([&] { ENS::resolve("alice.eth", evm); }),
            std::make_pair(NameError::Case::failed, std::string("Ethereum: execution reverted")));

  std::string closedURL;
  {
    FixtureServer gone;
    // The address is read while the server lives. Leaving the scope destroys it, so nothing should
    // answer there when the lookup connects.
    closedURL = gone.baseURL();
  }
  const EVMSource unreachable("KEY", HttpClient::make(), EVMExplorerOrigins{closedURL, closedURL}, sleeper);
  const auto [kind, message] = nameErrorOf([&] { ENS::resolve("alice.eth", unreachable); });
  EXPECT_EQ(kind, NameError::Case::failed);
  EXPECT_FALSE(message.empty());
  // The message may reach the user, so it must show neither the address that was called nor the
  // key.
  EXPECT_EQ(message.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(message.find("KEY"), std::string::npos);
}

// ---- SNS -----------------------------------------------------------------------------

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // EVP_EncodeBlock also writes a terminating zero, hence the extra byte. For 96 bytes the buffer
  // is 4 * 32 + 1 = 129.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  // The returned length leaves out the terminating zero, so this cuts 129 back to 128.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The Ed25519 base point: a public key on the curve.
std::vector<std::uint8_t> onCurveKey() {
  std::vector<std::uint8_t> key(32, 0x66);
  key[0] = 0x58;
  return key;
}

class SNSTest : public ::testing::Test {
 protected:
  FixtureServer server;
  FakeSleeper sleeper;
  // Depends on server and sleeper in the same way as the reader of ENSTest, so keep it last.
  SolanaSource solana{server.baseURL() + "/rpc", std::nullopt, HttpClient::make(), sleeper};

  void account(const std::string& owner, const std::vector<std::uint8_t>& data) {
    // The inner braces of data become a two-element array, the encoded text and the name of its
    // encoding, because its elements are plain strings and not key and value pairs.
    const json value = {{"owner", owner}, {"data", {base64(data), "base64"}}, {"lamports", 1}, {"executable", false}};
    server.reply("/rpc", FixtureReply::json(json({{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"value", value}}}}).dump()));
  }
  static std::vector<std::uint8_t> record(const std::vector<std::uint8_t>& holder) {
    // A 32-byte holder makes a record of 96 bytes, with the holder at bytes 32 to 63.
    std::vector<std::uint8_t> data(32 + holder.size() + 32, 0);  // parent, holder, class
    // The parent is filled with a value of its own, so reading the holder from the wrong offset
    // gives a different key and fails the test.
    std::fill_n(data.begin(), 32, std::uint8_t{0x11});
    std::copy(holder.begin(), holder.end(), data.begin() + 32);
    return data;
  }
};

TEST_F(SNSTest, ResolvesTheRecordOwner) {
  account(std::string(SNS::program), record(onCurveKey()));
  EXPECT_EQ(SNS::resolve("Alice.SOL", solana), SolanaKey::base58Encode(onCurveKey()));

  const auto body = json::parse(server.requests("/rpc").back().body);
  EXPECT_EQ(body["method"], "getAccountInfo");
  // The account is derived from "alice" alone: lower case and without the .sol ending.
  EXPECT_EQ(body["params"][0], SolanaKey::base58Encode(SNS::nameAccount("alice")));
  EXPECT_EQ(body["params"][1], json::parse(R"({"encoding":"base64"})"));
  // The account is a program address, never a point of the curve.
  EXPECT_FALSE(SolanaKey::isOnCurve(SNS::nameAccount("alice")));
  EXPECT_NE(SNS::nameAccount("alice"), SNS::nameAccount("bob"));
}

TEST_F(SNSTest, RefusalsAndMissingRecords) {
  const auto refused = NameError::Case::unsupported;
  // A name with a further label in front is refused, as is one with another ending. Both are
  // turned down before any request, as the empty list below shows.
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("pay.alice.sol", solana); }).first, refused);
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("alice.eth", solana); }).first, refused);
  EXPECT_TRUE(server.requests().empty());

  const auto notFound = std::make_pair(NameError::Case::notFound, std::string("Vornacle couldn't find alice.sol."));
  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":null}})"));
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("alice.sol", solana); }), notFound);
  // The data is a good record but its owner is not the name program, so the contents must not be
  // believed.
  account("11111111111111111111111111111111", record(onCurveKey()));
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("alice.sol", solana); }), notFound);
  // One byte short of the 64 that parent and holder take up, so the length has to be checked
  // before the holder is read.
  account(std::string(SNS::program), std::vector<std::uint8_t>(63, 1));
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("alice.sol", solana); }), notFound);
}

TEST_F(SNSTest, HolderOffTheCurveIsAProgram) {
  // A holder off the curve has no private key of its own, so it can't be a wallet. The lookup
  // fails with advice instead of returning an address that nobody signs for.
  const auto escrow = SNS::nameAccount("escrow");  // any program address lies off the curve
  account(std::string(SNS::program), record(std::vector<std::uint8_t>(escrow.begin(), escrow.end())));
  EXPECT_EQ(nameErrorOf([&] { SNS::resolve("alice.sol", solana); }),
            std::make_pair(NameError::Case::failed,
                           std::string("alice.sol is held by a program, not a wallet (often from a marketplace "
                                       "listing). Paste the wallet address instead.")));
}

TEST(WalletNameRouting, SolNamesGoToSolanaAndEverythingElseToEthereum) {
  FixtureServer server;
  FakeSleeper sleeper;
  const std::string zero = "0x" + std::string(64, '0');
  // Each path gets a reply that finds nothing, so both lookups fail, and the wording of the error
  // shows which path was taken.
  server.reply(kApi, FixtureReply::json(json({{"result", zero}}).dump()));
  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":{"value":null}})"));
  const DataSources sources(
      EVMSource("KEY", HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper),
      SolanaSource(server.baseURL() + "/rpc", std::nullopt, HttpClient::make(), sleeper));

  EXPECT_EQ(nameErrorOf([&] { WalletName::resolve("ALICE.SOL", sources); }).second,
            "Vornacle couldn't find alice.sol.");
  // The .sol lookup must not touch the explorer.
  EXPECT_EQ(server.requests(kApi).size(), 0u);
  EXPECT_EQ(nameErrorOf([&] { WalletName::resolve("alice.xyz", sources); }).second, "alice.xyz has no address.");
  // One request and not two: the registry answered with a zero resolver, so there was nothing left
  // to ask.
  EXPECT_EQ(server.requests(kApi).size(), 1u);
}

}  // namespace name_lookup_tests
}  // namespace
}  // namespace qx
