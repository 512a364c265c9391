// Judging a written rule's condition at a moment.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Records/RuleProgram.h"
#include "Rules/RuleTruth.h"

namespace qx {
namespace {

using Op = RuleProgram::Op;

TEST(RuleTruth, ComparisonsAllowARoundingError) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Op op;
    double value;
    double literal;
    bool holds;
  } cases[] = {
      // A literal of 0 still has the tolerance 1e-9.
      {Op::lt, -0.0000000005, 0, false},
      {Op::lt, -0.000000002, 0, true},
      {Op::le, 0.0000000009, 0, true},
      {Op::le, 0.0000000011, 0, false},
      // The tolerance grows with the literal: a millionth of a dollar at a million.
      {Op::eq, 1'000'000.0009, 1'000'000, true},
      {Op::eq, 1'000'000.0011, 1'000'000, false},
      {Op::ne, 1'000'000.0009, 1'000'000, false},
      {Op::ne, 1'000'000.0011, 1'000'000, true},
      {Op::ge, 1'799.9999999, 1'800, true},
      {Op::ge, 1'799.99999, 1'800, false},
      {Op::gt, 1'800.000001, 1'800, false},
      {Op::gt, 1'800.00001, 1'800, true},
      {Op::lt, -200.0000001, -200, false},
      {Op::lt, -200.000001, -200, true},
      // Nothing compares with a value that is not a number, not even "!=".
      {Op::ne, nan, 3, false},
      {Op::eq, nan, nan, false},
      {Op::le, 2, nan, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RuleTruth::holds(c.op, c.value, c.literal), c.holds)
        << toString(c.op) << " " << c.value << " vs " << c.literal;
}

TEST(RuleTruth, RulesThatReadTheTokenBeingBought) {
  const struct {
    const char* rule;
    bool reads;
  } cases[] = {
      {"rule R when buy and token.age < 1h then skip", true},
      {"rule R when buy and day.trades >= 3 or line.rank >= 100 then skip", true},
      {"rule R when buy and not token.on_curve then skip", true},
      {"rule R when buy and token.held and token.links >= 2 and buy.tries >= 1 then skip", false},
      {"rule R when buy then size max $50", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RuleTruth::readsTokenFacts(RuleProgram::read(c.rule)), c.reads) << c.rule;
}

}  // namespace
}  // namespace qx
