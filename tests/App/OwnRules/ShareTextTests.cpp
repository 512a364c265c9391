/*
 * Checks how shareText turns a rule's spec and its advice text into one sentence. Depending on the
 * kind of rule, the sentence is a fixed one, the written rule's own line, or the tidied first
 * sentence of the advice. The last two give way to a general sentence when the text names dollars,
 * which holdsDollars also reports on its own.
 */
#include <gtest/gtest.h>

#include "OwnRules/ShareText.h"
#include "Records/RuleProgram.h"

namespace {
namespace share_text_tests {

using namespace qx;
using namespace qx::app;

// Neither character can be told apart by eye in a string, so the expected sentences spell them by
// name. The word joiner forbids a line break without adding width; the other is a space that does
// not break.
const std::string wj = "\u2060";
const std::string nbsp = "\u00A0";

TEST(ShareText, FixedSentencesIgnoreTheSettings) {
  struct Case {
    RuleSpec spec;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {RuleSpec{RuleSpec::DailyStop{}}, "Stop for the day after a set loss."},
      {RuleSpec{RuleSpec::FeeCap{}}, "Don't trade if fees eat up too much of a typical win."},
      {RuleSpec{RuleSpec::SizeCap{}}, "Cap each position at a fixed size."},
      {RuleSpec{RuleSpec::SizeAfterLoss{}}, "After a loss, size down your next position."},
      {RuleSpec{RuleSpec::ProfitLock{}}, "Stop for the day after a set profit."},
      {RuleSpec{RuleSpec::ReloadWait{}}, "After a red day, wait before adding funds."},
      {RuleSpec{RuleSpec::SourceMute{}}, "Don't buy tokens from sources that lose me money."},
      {RuleSpec{RuleSpec::Allowance{}}, "Keep funds in a vault with a daily limit."},
  };
  // This advice has a label, a dollar amount and a second sentence, so a kind that read it could
  // not produce its expected sentence.
  for (const Case& c : cases)
    EXPECT_EQ(shareText(c.spec, "Cap: keep it under $500. Really."), c.sentence) << c.sentence;
}

TEST(ShareText, WrittenRulesKeepTheirLineUnlessItHoldsADollarSign) {
  const RuleSpec plain{RuleProgram::read("rule Cut when buy then sell at -15%")};
  const std::string line = plain.as<RuleProgram>()->line();
  // An empty line would let the next comparison pass on two empty strings.
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(shareText(plain, "ignored"), line);
  const RuleSpec dollars{RuleProgram::read("rule Big when buy then size max $500")};
  ASSERT_NE(dollars.as<RuleProgram>()->line().find('$'), std::string::npos);
  EXPECT_EQ(shareText(dollars, "ignored"), "Follow a rule I wrote.");
  // A written rule that does not read keeps its text as its line, which may name USD.
  const RuleSpec usd{RuleProgram::read("rule Big\nkeep 500 USD aside")};
  ASSERT_NE(usd.as<RuleProgram>()->line().find("USD"), std::string::npos) << usd.as<RuleProgram>()->line();
  EXPECT_EQ(shareText(usd, "ignored"), "Follow a rule I wrote.");
}

TEST(ShareText, OtherKindsTakeTheTidiedFirstSentenceOfTheirAdvice) {
  const RuleSpec stop{RuleSpec::TimeStop{}};
  struct Case {
    std::string advice;
    std::string sentence;
  };
  // Traced by the cases: "Time stop:" is dropped as a label, but 49 characters before a colon stay
  // as part of the sentence. A number is tied to the word after it, a sign to its number, and an
  // unspaced range on both sides of its dash; the spaced "2 – 5" stays as it is.
  const std::vector<Case> cases = {
      {"Time stop: sell after 45 minutes. Most of your winners were done by then.", "Sell after 45" + nbsp + "minutes."},
      {"A label that is much longer than forty characters: keep it. Then more.",
       "A label that is much longer than forty characters: keep it."},
      {"Label: ", ""},
      {"No full stop here", "No full stop here"},
      {"Cut at \u22122% or +3 and 2\u20135 or 2 \u2013 5", "Cut at \u2212" + wj + "2% or +" + wj + "3" + nbsp + "and 2" + wj + "\u2013" + wj +
                                                               "5" + nbsp + "or 2 \u2013 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(shareText(stop, c.advice), c.sentence) << c.advice;
}

TEST(ShareText, AnAdviceThatStillNamesDollarsGetsAFixedSentence) {
  const RuleSpec cap{RuleSpec::CapLimit{}};
  const std::string sentence = shareText(cap, "Market cap: skip tokens above $5M. Small ones did better.");
  EXPECT_FALSE(holdsDollars(sentence)) << sentence;
  EXPECT_EQ(sentence, "Follow my " + cap.name() + " rule.");
  // The same kind of rule without a dollar amount keeps its advice, so the text decides, not the
  // kind.
  EXPECT_EQ(shareText(cap, "Skip tokens above a 5 million cap."), "Skip tokens above a 5" + nbsp + "million cap.");
  EXPECT_TRUE(holdsDollars("over 200 USD"));
  EXPECT_TRUE(holdsDollars("USD 200"));
  EXPECT_FALSE(holdsDollars("200 trades"));
}

}  // namespace share_text_tests
}  // namespace
