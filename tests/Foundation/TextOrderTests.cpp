/*
 * Holds textOrder to one reference: the list of places that a stable sort of the texts gives. Both
 * tests compare the whole list, so a wrong order among equal texts fails just as a wrong order of
 * different ones does. The first test runs small hand-picked lists, the second 5000 generated ids
 * with many shared starts. The generator has a fixed seed, so each run sees the same ids and a
 * failure can be repeated.
 */
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/SplitMix64.h"
#include "Foundation/TextOrder.h"

namespace qx {
namespace {

// The order a stable sort of the places by the texts themselves gives.
std::vector<std::uint32_t> sortedPlaces(const std::vector<std::string>& texts) {
  std::vector<std::uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  // std::string compares bytes as unsigned and puts a text before its longer continuations, and
  // stability leaves equal texts by rising place: b, a, b, a, b gives 1, 3, 0, 2, 4.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  return order;
}

TEST(TextOrder, OrdersAsAStableSortOfTheTextsDoes) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"one", {"solana:abc:1.0"}},
      {"equal texts keep their places' order", {"b", "a", "b", "a", "b"}},
      {"a text that is the start of another comes first", {"solana:Abc1", "solana:Abc", "solana:Abc:", "solana:Ab"}},
      {"texts that end inside the compared bytes", {"p:123456789", "p:1234", "p:12345678", "p:", "p:123"}},
      {"a zero byte of their own", {"p:ab\0"s, "p:ab"s, "p:ab\0\0"s, "p:a\0b"s, "p:ab\0c"s}},
      {"bytes above 127 sort after the others", {"p:\xc3\xa9", "p:z", "p:\x7f", "p:\xff\x01", "p:\x80"}},
      {"the same first eight bytes after the shared start",
       {"solana:TokenAAAA:1700000000.5", "solana:TokenAAAA:1700000000.25", "solana:TokenAAAB:1.0",
        "solana:TokenAAAA:1700000000.5", "solana:TokenAAAA:170000000.0"}},
      {"the same sixteen bytes after the shared start, or eight of them",
       {"solana:TokenAAAAwxyz0000:1.5", "solana:TokenAAAAwxyz0000:1.25", "solana:TokenAAAAwxyA", "solana:TokenAAAAwx",
        "solana:TokenAAAA", "solana:TokenAAAAwxyz0000", "solana:TokenAAAAwx\0z"s, "base:TokenAAAAwxyz0000:1.0"}},
      {"the empty text", {"x", "", "a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(textOrder(c.texts), sortedPlaces(c.texts)) << c.what;
}

TEST(TextOrder, TripIdsOfManyTokensAndRepeatedOpenings) {
  // Ids as trips give them: two networks, a few hundred tokens whose addresses share long
  // runs, openings that repeat, times of different lengths.
  SplitMix64 random(7);
  const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::vector<std::string> tokens;
  for (int t = 0; t < 300; ++t) {
    std::string address = t % 3 == 0 ? "So1111111111" : "";
    // The start already in address is taken off, so both kinds of token end up 32 to 44 characters
    // long. That start is shorter than 32, so the unsigned subtraction cannot wrap.
    const std::size_t length = 32 + random.next() % 13 - address.size();
    for (std::size_t i = 0; i < length; ++i) address += alphabet[random.next() % alphabet.size()];
    tokens.push_back(address);
  }
  std::vector<std::string> ids;
  for (int i = 0; i < 5000; ++i) {
    const std::string network = random.next() % 5 == 0 ? "base" : "solana";
    const std::string& token = tokens[random.next() % tokens.size()];
    const std::uint64_t second = 1700000000 + random.next() % 40;
    // There are at most 600 pairs of network and token for 5000 ids, so many ids must differ only
    // in the time, if at all.
    ids.push_back(network + ":" + token + ":" + std::to_string(second) + (random.next() % 2 ? ".0" : ".25"));
  }
  EXPECT_EQ(textOrder(ids), sortedPlaces(ids));
}

}  // namespace
}  // namespace qx
