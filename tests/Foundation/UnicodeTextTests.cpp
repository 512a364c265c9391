#include <gtest/gtest.h>

#include <string>

#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

// Plain ASCII takes a short cut past ICU: it must map exactly as the root locale does, the
// characters next to the letters included, and any other text must still go through ICU.
TEST(UnicodeText, CaseMappingOfAsciiAndOtherText) {
  struct Case {
    std::string text, lower, upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"RiskOff 42", "riskoff 42", "RISKOFF 42"},
      {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
      {"\t~\x7f", "\t~\x7f", "\t~\x7f"},
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
      {"\xC3\x89" "cole BTC", "\xC3\xA9" "cole btc", "\xC3\x89" "COLE BTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
    EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace qx
