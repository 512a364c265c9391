#include "Foundation/Redaction.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/SplitMix64.h"

namespace qx {
namespace {

struct Case {
  const char* name;
  const char* input;
  const char* expected;
};

// One case per rule, then the cases where the rules meet.
const Case kCases[] = {
    {"web address keeps scheme and host", "GET https://api.example.com/v2/api?apikey=ABC&x=1 failed",
     "GET https://api.example.com/… failed"},
    {"web address stops at a quote", "url \"http://node.example.org/rpc/abc\" down", "url \"http://node.example.org/…\" down"},
    {"web socket node address", "ws closed: wss://rpc.example.com/ws?api-key=abc123", "ws closed: wss://rpc.example.com/…"},
    {"user and password in an address are dropped", "https://user:pa55@host.example/x", "https://host.example/…"},
    {"upper-case scheme", "GET HTTPS://api.example.com/v2/api?apikey=ABC failed", "GET HTTPS://api.example.com/… failed"},
    {"mixed-case schemes", "Http://a.example/k1 and wSs://b.example/k2", "Http://a.example/… and wSs://b.example/…"},
    {"bracketed IPv6 host", "node http://[2001:db8::1]:8545/v1/KEY1 down", "node http://[2001:db8::1]/… down"},
    {"bracketed IPv6 host with a zone", "http://[fe80::1%25eth0]/x?key=1 ok", "http://[fe80::1%25eth0]/… ok"},
    {"key in a query without scheme and host", "GET /v2/api?chainid=1&apikey=ABC123&page=2 failed",
     "GET /v2/api?chainid=1&apikey=[key]&page=2 failed"},
    {"key-bearing names in any case, an empty value stays", "x?API_KEY=a1&Token=b2;secret=c3&auth= done",
     "x?API_KEY=[key]&Token=[key];secret=[key]&auth= done"},
    {"other query values stay", "?page=2&sort=asc", "?page=2&sort=asc"},
    {"e-mail", "write to trader.one+x@mail.example.io now", "write to [email] now"},
    {"name-service names", "vitalik.eth and toly.sol sent", "[name] and [name] sent"},
    {"hex after 0x, also inside a word", "tx 0xABCdef0123 and abc0x123456z", "tx 0x… and abc0x…z"},
    {"short hex stays", "code 0x12345", "code 0x12345"},
    {"uuid", "run 123e4567-e89b-12d3-a456-426614174000 ended", "run [id] ended"},
    {"base58 address", "mint So11111111111111111111111111111111111111112 gone", "mint [address] gone"},
    {"long token that is not base58", "key abcdefghijklmnopqrstuvwxyz0123456789_-ABCD used", "key [key] used"},
    {"dollar amount with sign, commas, fraction and suffix", "lost -$1,234.56k on it", "lost \\$… on it"},
    {"dollar amount after a minus sign; the space after it goes too", "down −$ 12 today", "down \\$…today"},
    {"decimal number", "ratio 0.75 over 12 days", "ratio … over 12 days"},
    {"whole number stays", "read 12,000 rows", "read 12,000 rows"},
};

TEST(Redact, EachRule) {
  for (const auto& c : kCases) {
    std::string expected = c.expected;
    // The table writes the literal dollar sign of a template as "\$".
    if (auto at = expected.find("\\$"); at != std::string::npos) expected.erase(at, 1);
    EXPECT_EQ(Redact::text(c.input), expected) << c.name;
  }
}

TEST(Redact, AllShapesInOneMessage) {
  std::string message =
      "user a.b@c.io id 123e4567-e89b-12d3-a456-426614174000 wallet 0x52908400098527886E0F7030069857D2E4169EE7 "
      "sol 7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV lost -$1,234.5k at 1.25 after 3 tries";
  EXPECT_EQ(Redact::text(message),
            "user [email] id [id] wallet 0x… sol [address] lost $… at … after 3 tries");
}

TEST(Redact, SecretsInNodeAddressesNeverSurvive) {
  // A key in a sub-domain label is long enough to be a key; a key in the path goes with
  // the path.
  EXPECT_EQ(Redact::text("https://abcdefghijklmnopqrstuvwxyz012345.rpc.example.com/x"),
            "https://[key].rpc.example.com/…");
  EXPECT_EQ(Redact::text("private key 4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"),
            "private key [key]");
}

// Texts whose redaction holds a placeholder where the next pass looks: inside a host, after
// a dollar sign, in a query value.
TEST(Redact, RedactingTwiceChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://0xabcdef12.example.com/v1/k", "https://0x….example.com/…"},
      {"https://abcdefghijklmnopqrstuvwxyz012345.rpc.example.com/x", "https://[key].rpc.example.com/…"},
      {"https://vitalik.eth/profile", "https://[name]/…"},
      {"https://1.5.example/x", "https://….example/…"},
      {"https://x.example/a b@c.de 0xabcdef12 $5.5m 2.5", "https://x.example/… [email] 0x… $… …"},
      {"https://[::ffff:1.2.3.4]:80/x", "https://[::ffff:….…]/…"},
      {"?apikey=s3cr3t&x=1", "?apikey=[key]&x=1"},
      {"wss://a[b.sol]/x and http://[fe80::1%25a.eth]:1/", "wss://a[[name]]/… and http://[fe80::1%[name]]/…"},
      {"wss://a[.sol?apikey=]", "wss://a/…"},
      {"$5 https://h.example/x", "$…https://h.example/…"},
  };
  for (const auto& [input, expected] : cases) {
    std::string once = Redact::text(input);
    EXPECT_EQ(once, expected) << input;
    EXPECT_EQ(Redact::text(once), once) << input;
  }
}

// Random texts made of the pieces the rules look for, glued in every order.
TEST(Redact, RedactingTwiceChangesNothingForMixedPieces) {
  const char* const pieces[] = {
      "https://", "HTTP://", "wss://", "0x", "abcdef12", "0123456789abcdef0123456789abcdef", ".example.com", "/", "…",
      "[", "]", "@", "a.b", ".eth", ".sol", "$", "−", "-", " ", "1,234", ".5", "k", "?apikey=", "&token=", "=", ":",
      "::1", "123e4567-e89b-12d3-a456-426614174000", "So11111111111111111111111111111111111111112", "é", "\"", "_"};
  SplitMix64 random(20260301);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (auto count = random.index(12) + 1; count > 0; --count) text += pieces[random.index(std::size(pieces))];
    std::string once = Redact::text(text);
    ASSERT_EQ(Redact::text(once), once) << "input: " << text;
  }
}

// The e-mail, name and number rules start their search once per run of the characters they
// take, not at every position of it. On short texts they must still give exactly what the
// plain patterns give, applied one after the other until the text stops changing.
TEST(Redact, LinearRulesMatchThePlainPatterns) {
  const char* const plain[][2] = {
      {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[email]"},
      {R"(\b[A-Za-z0-9-]+\.(eth|sol)\b)", "[name]"},
      {R"(0x[0-9a-fA-F]{6,})", "0x…"},
      {R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)", "[id]"},
      {R"(\b[1-9A-HJ-NP-Za-km-z]{32,}\b)", "[address]"},
      {R"(\b[A-Za-z0-9_-]{32,}\b)", "[key]"},
      {R"([-+−]?\$\s?[0-9][0-9,]*(\.[0-9]+)?\s?[kKmMbB]?)", R"(\$…)"},
      {R"(\b[0-9][0-9,]*\.[0-9]+\b)", "…"},
  };
  std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;
  for (const auto& [pattern, replacement] : plain) {
    UErrorCode status = U_ZERO_ERROR;
    matchers.emplace_back(new icu::RegexMatcher(icu::UnicodeString::fromUTF8(pattern), 0, status));
    ASSERT_TRUE(U_SUCCESS(status)) << pattern;
  }
  auto reference = [&](const std::string& text) {
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(text);
    for (icu::UnicodeString before; current != before;) {
      before = current;
      for (std::size_t i = 0; i < matchers.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        matchers[i]->reset(current);
        current = matchers[i]->replaceAll(icu::UnicodeString::fromUTF8(plain[i][1]), status);
        EXPECT_TRUE(U_SUCCESS(status)) << plain[i][0];
      }
    }
    std::string out;
    return current.toUTF8String(out);
  };
  // No ":" and no "=", so neither the web-address nor the query rule takes part, and no
  // "k" or "y", which keeps the secrets other tests make known out of these texts.
  const char* const pieces[] = {"a", "b", "e", "t", "h", "s", "o", "l", "c", "m", "A", "F", "Z", "1", "0", "9", "x",
                                ",", ".", "-", "_", "@", "%", "+", " ", "é", "$", "−", "…", ".eth", ".sol", ".com",
                                "aaaaaaaaaaaaaaaa", "1,2", "0xabc"};
  SplitMix64 random(7);
  for (int round = 0; round < 8000; ++round) {
    std::string text;
    for (auto count = random.index(16) + 1; count > 0; --count) text += pieces[random.index(std::size(pieces))];
    ASSERT_EQ(Redact::text(text), reference(text)) << "input: " << text;
  }
}

// Runs that the e-mail, name, number and web-address rules take but never complete, 100,000
// characters each: a search that restarted at every position of them would not end in any
// sensible time.
TEST(Redact, LongRunsThatNeverMatchPassQuickly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.b_", ""},
      {"ab-", "[key]-"},  // a hyphenated run this long is a token
      {"12,", ""},
      {"https://[a", ""},
  };
  for (const auto& [piece, whole] : cases) {
    std::string text;
    while (text.size() < 100'000) text += piece;
    std::string out = Redact::text(text + " 0xabcdef12");
    // Compared whole, reported short: a failure must not print 100,000 characters.
    EXPECT_TRUE(out == (whole.empty() ? text : std::string(whole)) + " 0x…") << piece << ": " << out.substr(0, 80);
  }
}

TEST(Redact, PartsOfASecretNodeAddressAreSecretsToo) {
  Redact::addSecret("https://user9:pw12345678@node.example.net/v2/a1b2c3d4e5f6?api-key=Q9w8E7r6T5&net=mainnet-beta");
  EXPECT_EQ(Redact::text("refused key a1b2c3d4e5f6, then Q9w8E7r6T5, then pw12345678"),
            "refused key [key], then [key], then [key]");
  // Short or plain parts would hide ordinary words.
  EXPECT_EQ(Redact::text("v2 on mainnet-beta for user9"), "v2 on mainnet-beta for user9");
}

TEST(Redact, WithoutURLsKeepsOnlyTheHost) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"GET https://api.example.org/v2/api?apikey=SECRET&address=0xabc failed", "GET api.example.org failed"},
      {"node HTTPS://user:pw@rpc.node.io:8443/KEY123 refused", "node rpc.node.io refused"},
      {"(wss://[::1]:9000/socket)", "([::1])"},
      {"at http://127.0.0.1:5000", "at 127.0.0.1"},
      {"no address here, not even xhttp://a.b", "no address here, not even xhttp://a.b"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Redact::withoutURLs(text), expected) << text;
}

}  // namespace
}  // namespace qx
