// The walk over plain reply text, held against the JSON library's own parser.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Prices/DexScreener.h"

namespace qx {
namespace {
namespace dex_screener_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

/// Writes down every event; refuses the one numbered `refuseAt` (from 0).
struct Recorder final : nlohmann::json_sax<json> {
  std::vector<std::string> events{};
  std::size_t refuseAt = static_cast<std::size_t>(-1);

  bool note(std::string event) {
    events.push_back(std::move(event));
    return events.size() - 1 != refuseAt;
  }
  bool null() override { return note("null"); }
  bool boolean(bool value) override { return note(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return note("int " + std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return note("uint " + std::to_string(value)); }
  bool number_float(number_float_t value, const string_t& text) override {
    return note("float " + std::to_string(std::bit_cast<std::uint64_t>(value)) + " " + text);
  }
  bool string(string_t& value) override { return note("string " + value); }
  bool binary(binary_t&) override { return note("binary"); }
  bool start_object(std::size_t size) override { return note("{ " + std::to_string(size)); }
  bool key(string_t& value) override { return note("key " + value); }
  bool end_object() override { return note("}"); }
  bool start_array(std::size_t size) override { return note("[ " + std::to_string(size)); }
  bool end_array() override { return note("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

TEST(DexScreenerPlainWalk, WhereItWalksItHandsOnWhatTheLibraryWould) {
  struct Case {
    std::string text;
    bool plain;  // the walk reads it itself
  };
  const Case cases[] = {
      {R"( [ {"a" : "x y/~" , "b":[1,-2,{}, [], true,false,null] ,"c":{"d":{}} } ] )", true},
      {"\t\r\n[]\n", true},
      {"{}", true},
      {R"("top")", true},
      {"0", true},
      {"-0", true},
      {"-0.0", true},
      {"[0, 12, -7, 1.5, 2e3, 2E+3, 25e-1, 0.1, 1700000000000.0, 123456789012345678901234567890]", true},
      {"[9223372036854775807, 9223372036854775808, -9223372036854775808, -9223372036854775809]", true},
      {"[18446744073709551615, 18446744073709551616, 1.7976931348623157e308, 2.2250738585072014e-308]", true},
      // Left to the library: numbers beyond or below a double's normal range, escapes, other
      // letters, a byte order mark.
      {"[1e400]", false},
      {"[-1e400]", false},
      {"[4.9e-324]", false},
      {"[1e-400]", false},
      {R"(["a\"b"])", false},
      {R"(["\u00e9"])", false},
      {"[\"caf\xC3\xA9\"]", false},
      {"[\"\xFF\"]", false},
      {"[\"tab\there\"]", false},
      {"\xEF\xBB\xBF[]", false},
      // Not JSON.
      {"", false},
      {"   ", false},
      {"[", false},
      {"[1,]", false},
      {"[,1]", false},
      {"[1 2]", false},
      {R"({"a"})", false},
      {R"({"a":})", false},
      {R"({"a":1,})", false},
      {R"({1:2})", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[-]", false},
      {"[+1]", false},
      {"[1e]", false},
      {"[1e+]", false},
      {"[tru]", false},
      {"[nulls]", false},
      {"[True]", false},
      {"[NaN]", false},
      {"[] []", false},
      {"[]x", false},
      {"[\"open]", false},
      {"{\"a\":1]", false},
      {"[1}", false},
      {std::string(100'000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    Recorder library;
    const bool read = json::sax_parse(c.text, &library);
    Recorder walker;
    const auto walked = DexScreener::walkPlain(c.text, walker);
    EXPECT_EQ(walked.has_value(), c.plain);
    if (!walked) continue;
    EXPECT_EQ(*walked, read);
    EXPECT_EQ(walker.events, library.events);
  }
}

TEST(DexScreenerPlainWalk, LongTextsEndOrLeaveTheWalkAtTheirOwnByteWherever) {
  // Names and values run past eight bytes, which the walk reads a block at a time: a byte
  // that ends the text or hands it to the library is found at every place in the text
  // and in a block, near the reply's end too.
  struct Stop {
    std::string bytes;
    bool plain;
  };
  const Stop stops[] = {{"", true},          {"~ }{:,", true},   {"\"", false},   {"\\\"", false}, {"\\n", false},
                        {"\t", false},       {"\x01", false},   {"\x7F", false},   {"\xC3\xA9", false},
                        {"\xFF", false},     {"\x1F", false},   {" !#", true}};
  for (const auto& stop : stops) {
    for (std::size_t before = 0; before <= 19; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{13}}) {
        const std::string text = std::string(before, 'a') + stop.bytes + std::string(after, 'Z');
        for (const std::string& reply : {"[\"" + text + "\"]", "{\"" + text + "\":\"" + text + "\"}", "\"" + text + "\""}) {
          SCOPED_TRACE(reply);
          Recorder library;
          const bool read = json::sax_parse(reply, &library);
          Recorder walker;
          const auto walked = DexScreener::walkPlain(reply, walker);
          EXPECT_EQ(walked.has_value(), stop.plain);
          if (!walked) continue;
          EXPECT_EQ(*walked, read);
          EXPECT_EQ(walker.events, library.events);
        }
      }
    }
  }
  // A text with no end is not plain, whatever its length.
  for (std::size_t length = 0; length <= 17; ++length) {
    Recorder walker;
    EXPECT_FALSE(DexScreener::walkPlain("[\"" + std::string(length, 'q'), walker).has_value()) << length;
  }
}

TEST(DexScreenerPlainWalk, AHandlerThatRefusesStopsTheWalkWhereTheLibraryStops) {
  const std::string text = R"([{"a":1,"b":[2,{"c":null}],"d":{}},"e",[]])";
  Recorder all;
  ASSERT_TRUE(json::sax_parse(text, &all));
  for (std::size_t at = 0; at < all.events.size(); ++at) {
    SCOPED_TRACE(all.events[at]);
    Recorder library;
    library.refuseAt = at;
    Recorder walker;
    walker.refuseAt = at;
    EXPECT_FALSE(json::sax_parse(text, &library));
    EXPECT_EQ(DexScreener::walkPlain(text, walker), false);
    EXPECT_EQ(walker.events, library.events);
  }
}

}  // namespace dex_screener_tests
}  // namespace
}  // namespace qx
