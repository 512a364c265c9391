/*
 * Pins the exact bytes and digests that sealing yields, then checks the rules built on them. A
 * fixed plan and a fixed salt go through Seals::make, so the envelope text and both of its digests
 * can be compared with literals. The later tests reuse these inputs to check when a rule book is
 * due for a new seal, which seal covers a date, how a stored proof is read back, and how a seal
 * survives a trip through JSON. Any change in key order, number format or escaping changes the
 * digests and shows up here first.
 */
#include "Seals/Seals.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cmath>
#include <limits>

#include "Foundation/Hex.h"
#include "Foundation/Network.h"
#include "Records/TradePlan.h"
#include "Seals/OtsHelpers.h"

namespace qx {
namespace {
namespace seals_tests {

using namespace seal_test;

// Bytes 0 to 31 in order, so the salt is easy to spot at the end of the expected envelope: 00, 01,
// 02 up to 1f. A fixed salt is what makes the envelope's digest repeatable.
std::vector<std::uint8_t> countingSalt() {
  std::vector<std::uint8_t> salt(32);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  return salt;
}

// Hashes with OpenSSL directly instead of through Seals, so an expected digest does not depend on
// the code under test. Lower-case hex matters, because digests are compared as text.
std::string sha256Hex(const std::string& text) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), digest);
  return hexLower(digest);
}

// The values probe the encoding: the id is parsed with a lower-case "2a" and comes out as "2A",
// the date has a fraction that must survive (.25 is exact in binary), and the slash in the reason
// must stay unescaped.
TradePlan samplePlan() {
  TradePlan plan;
  plan.id = *UUID::parse("00000000-0000-4000-8000-00000000002a");
  plan.asset = AssetID{Network::ethereum(), "0xabc"};
  plan.symbol = "PEPE";
  plan.madeAt = 1700000000.25;
  plan.stop = 0.1;
  plan.why = "in/out";
  return plan;
}

// The canonical form is this system's own and must never drift: stored rule-book digests
// are compared with fresh ones. These texts and digests pin it.
TEST(CanonicalEncoder, PinnedForm) {
  // The keys arrive out of order and the numbers in awkward spellings. Sorting goes by byte, so
  // "B" comes before "a", and it applies to nested objects too. 1000.0 becomes 1000, -0.0 becomes
  // 0, 1e-7 becomes 1e-07 and 1e17 becomes 1e+17.
  const nlohmann::json value = nlohmann::json::parse(
      R"({"z":1,"a":[1.5,1000.0,-0.0,1e-7,true,null],"s":"a/b \"q\" \\ \n\t\u0001 é","B":{"y":2,"x":1},"big":1e17,"neg":-3})");
  const std::string text = Seals::canonicalEncoder().encode(value);
  EXPECT_EQ(text, R"({"B":{"x":1,"y":2},"a":[1.5,1000,0,1e-07,true,null],"big":1e+17,"neg":-3,"s":"a/b \"q\" \\ \n\t\u0001 é","z":1})");
  EXPECT_EQ(sha256Hex(text), "1c2ccd5bd561a211890cb0c8a68aadf334b16236b4872906b700ed4db945cef4");

  // JSON has no spelling for NaN or infinity, so the encoder must throw rather than write a
  // substitute such as null, which would give a digest for a value nobody entered. The second case
  // puts the number inside an object to show that nested values are checked too.
  EXPECT_THROW(Seals::canonicalEncoder().encode(nlohmann::json(std::nan(""))), EncodingError);
  EXPECT_THROW(Seals::canonicalEncoder().encode(nlohmann::json{{"x", std::numeric_limits<double>::infinity()}}),
               EncodingError);
  // A lone 0xff byte can never occur in UTF-8, so this string has no valid JSON text.
  EXPECT_THROW(Seals::canonicalEncoder().encode(nlohmann::json("\xff")), EncodingError);
}

TEST(Seals, MakeSealsTheCanonicalEnvelope) {
  const Seal seal = Seals::make(Seal::Kind::plan, "A/B", samplePlan(), 1000.9, countingSalt());
  // madeAt cut down to the second; keys body, kind, madeAt, ref, salt; slashes unescaped;
  // the plan's own date in seconds since 1970.
  EXPECT_EQ(seal.content,
            R"({"body":{"asset":{"address":"0xabc","network":"ethereum"},"id":"00000000-0000-4000-8000-00000000002A","madeAt":1700000000.25,"stop":0.1,"symbol":"PEPE","why":"in/out"},"kind":"plan","madeAt":1000,"ref":"A/B","salt":"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"})");
  EXPECT_EQ(seal.digest, "2d152e62dbea603dca212ebba1cf13f0c0a41dd0b27fcd348e65e10a742ca9d4");
  EXPECT_EQ(seal.bodyDigest, "9834f1d4833c3e845603551a4c234a20d2f0e193b225e83b3736e83ff907fd27");
  // The body digest can be recomputed from the plan alone, without the salt or the envelope's
  // date. That lets a later copy of the body be compared with a sealed one.
  EXPECT_EQ(seal.bodyDigest, Seals::bodyDigest(samplePlan()));
  EXPECT_EQ(seal.madeAt, 1000);
  EXPECT_EQ(seal.kind, Seal::Kind::plan);
  EXPECT_EQ(seal.ref, "A/B");
  EXPECT_EQ(seal.state, Seal::State::local());
  EXPECT_FALSE(seal.proof);
  EXPECT_FALSE(seal.triedAt);
  EXPECT_EQ(Seals::digestBytes(seal).size(), 32u);

  // Without a salt, a fresh one: same body, same second, different envelopes.
  const Seal one = Seals::make(Seal::Kind::plan, "A", samplePlan(), 1000);
  const Seal two = Seals::make(Seal::Kind::plan, "A", samplePlan(), 1000);
  // The envelope holds no seal id, so with the same body, ref and second only the salt can make
  // the contents differ.
  EXPECT_NE(one.content, two.content);
  EXPECT_NE(one.digest, two.digest);
  EXPECT_NE(one.id, two.id);
  EXPECT_EQ(one.bodyDigest, two.bodyDigest);
  EXPECT_EQ(one.content.find(R"("madeAt":1000,)") != std::string::npos, true);
}

// A number that is not finite is refused on every path: in the body being sealed, in the body
// digest alone, and in the date of the seal itself.
TEST(Seals, ABodyWithANumberThatIsNotFiniteIsNotSealed) {
  TradePlan plan = samplePlan();
  plan.stop = std::nan("");
  EXPECT_THROW(Seals::make(Seal::Kind::plan, "A", plan, 1000), EncodingError);
  EXPECT_THROW(Seals::bodyDigest(plan), EncodingError);
  EXPECT_THROW(Seals::make(Seal::Kind::plan, "A", samplePlan(), std::nan("")), EncodingError);
}

TEST(Seals, RuleBookDue) {
  const Seals::RuleBook empty;
  const Seals::RuleBook written{{}, "never buy a token younger than a day"};
  const Seals::RuleBook edited{{}, "never buy a token younger than two days"};
  EXPECT_FALSE(Seals::ruleBookDue(empty, std::nullopt, 1000));
  EXPECT_TRUE(Seals::ruleBookDue(written, std::nullopt, 1000));

  // The seal keeps 10000, not 10000.7, and the gap is counted from that whole second. An edit at
  // 10599 is too early and one at 10600 is due, so the limit of 600 is inclusive.
  const Seal last = Seals::make(Seal::Kind::rules, "rules", written, 10'000.7);
  EXPECT_EQ(Seals::canonicalEncoder().encode(written), R"({"rules":[],"text":"never buy a token younger than a day"})");
  EXPECT_FALSE(Seals::ruleBookDue(written, last, 10'000 + 1e9));  // unchanged: never again
  EXPECT_FALSE(Seals::ruleBookDue(edited, last, 10'000 + 599));
  EXPECT_TRUE(Seals::ruleBookDue(edited, last, 10'000 + 600));
  EXPECT_EQ(Seals::ruleGap, 600);
}

TEST(Seals, RuleBookCoveringADate) {
  // Sets the three fields that vary between these cases and leaves the rest of the seal at its
  // defaults.
  const auto at = [](Seal::Kind kind, Date madeAt, const std::string& ref) {
    Seal seal;
    seal.kind = kind;
    seal.madeAt = madeAt;
    seal.ref = ref;
    return seal;
  };
  EXPECT_EQ(Seals::ruleBook(1000, {}), std::nullopt);
  // Made in the second of the date (cut down to 999): it counts; 1.5 seconds before does not.
  EXPECT_EQ(Seals::ruleBook(1000, {at(Seal::Kind::rules, 999, "a")})->ref, "a");
  EXPECT_EQ(Seals::ruleBook(1000, {at(Seal::Kind::rules, 998.5, "a")}), std::nullopt);
  EXPECT_EQ(Seals::ruleBook(1000, {at(Seal::Kind::plan, 1000, "p")}), std::nullopt);
  // For the date 1000, the plan is the wrong kind and 500 is too early. Of the remaining rule
  // books, 1200 beats 2000 because the earliest one wins, and the tie at 1200 goes to the one
  // listed first. The list is deliberately unsorted.
  const std::vector<Seal> seals{at(Seal::Kind::rules, 2000, "late"), at(Seal::Kind::plan, 1000, "plan"),
                                at(Seal::Kind::rules, 1200, "first"), at(Seal::Kind::rules, 1200, "second"),
                                at(Seal::Kind::rules, 500, "before")};
  EXPECT_EQ(Seals::ruleBook(1000, seals)->ref, "first");
}

TEST(Seals, HexAndTheProofViews) {
  EXPECT_EQ(Seals::hex({}), "");
  EXPECT_EQ(Seals::hex(std::vector<std::uint8_t>{0x00, 0xff, 0x0a}), "00ff0a");
  EXPECT_EQ(bytesFromHex(""), std::vector<std::uint8_t>{});
  // An odd number of digits and a character outside hex both give no value at all, which is
  // distinct from an empty list of bytes.
  EXPECT_EQ(bytesFromHex("abc"), std::nullopt);
  EXPECT_EQ(bytesFromHex("0g"), std::nullopt);
  EXPECT_EQ(bytesFromHex("FF"), std::vector<std::uint8_t>{255});
  EXPECT_EQ(bytesFromHex("ff"), std::vector<std::uint8_t>{255});

  Seal seal = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{}, "x"}, 1000);
  EXPECT_EQ(Seals::timestamp(seal), std::nullopt);
  EXPECT_EQ(Seals::otsFile(seal), std::nullopt);
  // The proof is built over the seal's own digest bytes, since that digest is the message a
  // timestamp of this seal commits to.
  OTS::Timestamp proof(Seals::digestBytes(seal));
  proof.attestations.insert(OTS::Attestation::pending("https://a.cal.test"));
  seal.proof = proof.serialized();
  EXPECT_EQ(Seals::timestamp(seal), proof);
  // A detached file opens with a 31-byte magic, a version byte and a hash-operation byte. The 32
  // digest bytes therefore start at offset 33, which is where the check further down reads them.
  const auto file = Seals::otsFile(seal);
  ASSERT_TRUE(file);
  EXPECT_EQ(OTS::DetachedFile::parse(*file).timestamp, proof);

  // A digest that is not the hex of 32 bytes names no message: its proof reads as none,
  // never as a proof of the empty message.
  OTS::Timestamp ofNothing(std::vector<std::uint8_t>{});
  ofNothing.attestations.insert(OTS::Attestation::pending("https://a.cal.test"));
  // The four cases are characters outside hex, an odd length, no digits, and valid hex of only two
  // bytes.
  for (const char* digest : {"zz", "abc", "", "00ff"}) {
    Seal odd = seal;
    odd.digest = digest;
    odd.proof = ofNothing.serialized();
    EXPECT_EQ(Seals::timestamp(odd), std::nullopt) << digest;
    EXPECT_EQ(Seals::otsFile(odd), std::nullopt) << digest;
  }
  // The file's digest is the SHA-256 of the content bytes, which tools check it against.
  EXPECT_EQ(hexLower(std::span(file->data() + 33, 32)), sha256Hex(seal.content));

  Seal other = seal;
  other.digest = "not hex";
  EXPECT_TRUE(Seals::digestBytes(other).empty());
  other = seal;
  // Bytes that do not parse as a timestamp read as no proof, and neither view throws.
  other.proof = Bytes{0xff, 0xff};
  EXPECT_EQ(Seals::timestamp(other), std::nullopt);
  EXPECT_EQ(Seals::otsFile(other), std::nullopt);
}

TEST(SealRecord, JSONForm) {
  Seal seal = Seals::make(Seal::Kind::plan, "A/B", samplePlan(), 1000.9, countingSalt());
  const nlohmann::json local = seal;
  // Optional fields that are unset are left out of the object, not written as null.
  EXPECT_FALSE(local.contains("proof"));
  EXPECT_FALSE(local.contains("triedAt"));
  EXPECT_EQ(local.at("state"), nlohmann::json::parse(R"({"local":{}})"));
  EXPECT_EQ(local.at("madeAt").dump(), "1000");
  EXPECT_EQ(local.at("id").get<std::string>(), seal.id.text());
  EXPECT_EQ(local.get<Seal>(), seal);

  // These bytes encode to "+/8A", which uses both characters that differ in the URL-safe alphabet,
  // so the check fixes the standard one.
  seal.proof = Bytes{0xfb, 0xff, 0x00};
  seal.state = Seal::State::anchored(840'000);
  seal.triedAt = 1234.5;
  const nlohmann::json anchored = seal;
  EXPECT_EQ(anchored.at("proof"), "+/8A");
  EXPECT_EQ(anchored.at("state"), nlohmann::json::parse(R"({"anchored":{"height":840000}})"));
  EXPECT_EQ(anchored.at("triedAt"), 1234.5);
  EXPECT_EQ(anchored.get<Seal>(), seal);

  // Each case changes one thing in a copy of a form that is known to read, so a failure to read
  // can only come from that change.
  const auto broken = [&](const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json copy = anchored;
    change(copy);
    return copy;
  };
  const std::vector<std::pair<const char*, nlohmann::json>> unreadable{
      {"another kind", broken([](auto& j) { j["kind"] = "thesis"; })},
      {"no state", broken([](auto& j) { j["state"] = nlohmann::json::object(); })},
      {"two states", broken([](auto& j) { j["state"] = {{"local", nlohmann::json::object()}, {"pending", nlohmann::json::object()}}; })},
      {"no height", broken([](auto& j) { j["state"] = {{"anchored", nlohmann::json::object()}}; })},
      {"no digest", broken([](auto& j) { j.erase("digest"); })},
      {"a proof that is no base64", broken([](auto& j) { j["proof"] = "!!"; })},
  };
  for (const auto& [name, json] : unreadable) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(json.get<Seal>());
  }
  EXPECT_EQ(broken([](auto& j) { j["later"] = 1; }).get<Seal>(), seal);  // unknown keys ignored
}

}  // namespace seals_tests
}  // namespace
}  // namespace qx
