/*
 * Runs a table of texts through parseDecimalText, which must use the whole text as one finite
 * decimal number or give an empty optional.
 */
#include "Foundation/DecimalText.h"

#include <string>

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(DecimalText, ReadsWholeFiniteDecimalsOnly) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // 1e400 is refused because it exceeds the largest double, about 1.8e308. The last two rows pass
  // a length of 2 so that the zero byte stays inside the string instead of ending it.
  const Case cases[] = {
      {"0.25", 0.25},      {"-3", -3.0},         {"+2", 2.0},          {"1.5e-7", 1.5e-7},  {"1E3", 1000.0},
      {".5", 0.5},         {"5.", 5.0},          {"0", 0.0},           {"", std::nullopt},  {" 1", std::nullopt},
      {"\t1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"1.2.3", std::nullopt},
      {"+-1", std::nullopt}, {"++1", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"nan", std::nullopt}, {"NaN", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
      {"1e400", std::nullopt}, {"0x10", std::nullopt}, {"abc", std::nullopt},
      {std::string("1\0", 2), std::nullopt}, {std::string("\0" "1", 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDecimalText(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qx
