#include "Foundation/Redaction.h"

#include <gtest/gtest.h>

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
    {"user and password in an address", "https://user:pa55@host.example/x", "https://user/…"},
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

TEST(Redact, RedactingTwiceChangesNothing) {
  std::string once = Redact::text("https://x.example/a b@c.de 0xabcdef12 $5.5m 2.5");
  EXPECT_EQ(Redact::text(once), once);
}

}  // namespace
}  // namespace qx
