/*
 * Checks the texts that Display's formatters build for amounts, shares, durations, dates,
 * quantities and prose, comparing them whole, in US English and partly in German. Most tests pass
 * a table of actual and expected strings to expectRows; the column of dollars, the date spans and
 * the values that are not numbers are compared directly. Nearly every number formatter is called
 * with its locale, so the result does not hang on the machine's settings. One test swaps the
 * process-wide translation catalogue and must put an empty one back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/L10n.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {

constexpr const char* kEn = "en_US";
constexpr const char* kDe = "de_DE";
// The typographic characters, spelled out so a failure shows which one is missing.
#define MINUS "\u2212"
// The word joiner has no width and forbids a line break where it stands. A missing or doubled one
// cannot be seen in printed text, so expected strings name it.
#define JOIN "\u2060"
#define NBSP "\u00a0"
#define DASH "\u2013"

// The row owns the text the formatter returned, which would otherwise be gone by the time of the
// comparison; the expected side is a literal and lives as long as the program.
struct Row {
  std::string actual;
  const char* expected;
};

// EXPECT lets the rows after a wrong one run too. A failure is reported at this line, not at the
// row, so find the row by the two strings printed. The formatter calls have all been made before
// the first comparison.
void expectRows(std::initializer_list<Row> rows) {
  for (const auto& row : rows) EXPECT_EQ(row.actual, row.expected);
}

TEST(DisplayTests, DollarsSideBySideShareOneStyle) {
  using Amounts = std::vector<std::optional<double>>;
  using Texts = std::vector<std::string>;
  // All under $100: cents, as one amount alone reads.
  EXPECT_EQ(Display::usdColumn(Amounts{-42.91, 53.94}, true, kEn), (Texts{MINUS JOIN "$42.91", "+" JOIN "$53.94"}));
  // One from $100 up: whole dollars for all, never "−$199" beside "−$42.91".
  EXPECT_EQ(Display::usdColumn(Amounts{-42.91, -199.4, 53.5, 1234}, true, kEn),
            (Texts{MINUS JOIN "$43", MINUS JOIN "$199", "+" JOIN "$54", "+" JOIN "$1,234"}));
  // What whole dollars would show as $0 keeps its cents; an absent amount stays a dash.
  EXPECT_EQ(Display::usdColumn(Amounts{-0.29, 0.001, std::nullopt, 250}, false, kEn),
            (Texts{MINUS JOIN "$0.29", "$0.00", "\u2014", "$250"}));
  // No amounts give no texts. An absent amount inside a column is different: it keeps its place as
  // a dash, so texts and amounts match by index.
  EXPECT_TRUE(Display::usdColumn(Amounts{}, true, kEn).empty());
}

// The amount before rounding decides between cents and whole dollars: 99.999 is under 100 and
// reads $100.00, while 100 reads $100. The sign is decided after rounding, so -0.003 loses its
// minus and -0.006 keeps it. The flag only adds the plus; a minus shows either way.
TEST(DisplayTests, Dollars) {
  expectRows({
      {Display::usd(-12.5, false, kEn), MINUS JOIN "$12.50"},
      {Display::usd(1234, true, kEn), "+" JOIN "$1,234"},
      {Display::usd(0.004, false, kEn), "$0.00"},
      {Display::usd(-0.003, true, kEn), "$0.00"},  // below half a cent: zero, unsigned
      {Display::usd(-0.006, true, kEn), MINUS JOIN "$0.01"},
      {Display::usd(0.005, false, kEn), "$0.01"},  // half a cent rounds away from zero
      {Display::usd(0.005, true, kEn), "+" JOIN "$0.01"},
      {Display::usd(-0.005, true, kEn), MINUS JOIN "$0.01"},
      {Display::usd(99.999, false, kEn), "$100.00"},
      {Display::usd(100, false, kEn), "$100"},
      {Display::usd(0, true, kEn), "$0.00"},
      {Display::usd(std::nullopt, true, kEn), "\u2014"},
      {Display::usd(-12.5, false, kDe), MINUS JOIN "12,50" NBSP "$"},
      {Display::usd(1234, true, kDe), "+" JOIN "1.234" NBSP "$"},
  });
  // Amounts that are not numbers read as absent, never "NaN" or "∞".
  EXPECT_EQ(Display::usd(std::nan(""), true, kEn), "\u2014");
  // An infinity loses its sign as well: the dash stands alone, with no minus before it.
  EXPECT_EQ(Display::usd(-std::numeric_limits<double>::infinity(), false, kEn), "\u2014");
}

// The input is a fraction, so 0.25 is 25%. Under 10% one decimal is kept, and the unrounded value
// decides: 0.0999 is 9.99%, which rounds to 10.0%, while 0.1 gives 10%. A share that rounds to
// zero drops both sign and decimal. Unlike dollars, no joiner follows the sign.
TEST(DisplayTests, Percentages) {
  expectRows({
      {Display::pct(0.0123, false, kEn), "1.2%"},
      {Display::pct(0.1234, false, kEn), "12%"},
      {Display::pct(-0.05, false, kEn), MINUS "5.0%"},
      {Display::pct(0.0004, true, kEn), "0%"},
      {Display::pct(-0.0004, true, kEn), "0%"},
      {Display::pct(0.25, true, kEn), "+25%"},
      {Display::pct(0.0999, false, kEn), "10.0%"},
      {Display::pct(0.1, false, kEn), "10%"},
      {Display::pct(std::nullopt, false, kEn), "\u2014"},
      {Display::pct(std::nan(""), false, kEn), "\u2014"},
      {Display::pct(0.0123, true, kDe), "+1,2%"},
      {Display::pct(12.5, false, kDe), "1.250%"},
  });
}

// Both take seconds and pick the unit before rounding, so 59.6 is still seconds and reads 60s, and
// 3599 is still minutes and reads 60m. They differ in whole hours and days: hold writes 1.0h where
// tick writes 1h. Minutes have no decimals: 750 seconds are 12.5 minutes, shown as 13m.
TEST(DisplayTests, HoldsAndTicks) {
  expectRows({
      {Display::hold(std::nullopt, kEn), "open"},
      {Display::hold(45, kEn), "45s"},
      {Display::hold(59.6, kEn), "60s"},
      {Display::hold(750, kEn), "13m"},
      {Display::hold(3599, kEn), "60m"},
      {Display::hold(3600, kEn), "1.0h"},
      {Display::hold(5400, kEn), "1.5h"},
      {Display::hold(7200, kEn), "2.0h"},
      {Display::hold(259200, kEn), "3.0d"},
      {Display::hold(5400, kDe), "1,5h"},
      {Display::tick(3600, kEn), "1h"},
      {Display::tick(7200, kEn), "2h"},
      {Display::tick(5400, kEn), "1.5h"},
      {Display::tick(172800, kEn), "2d"},
      {Display::tick(90, kEn), "2m"},
      {Display::tick(5400, kDe), "1,5h"},
  });
  // Only an absent duration means a position still open; one that is not a number must not read as
  // "open".
  EXPECT_EQ(Display::hold(std::nan(""), kEn), "\u2014");
  EXPECT_EQ(Display::tick(std::numeric_limits<double>::infinity(), kEn), "\u2014");
}

TEST(DisplayTests, DateSpans) {
  const Calendar utc = Calendar::utc();
  // Seconds since 1970, each at noon UTC.
  constexpr Date kMar3 = 1772539200, kApr9 = 1775736000, kDec28 = 1766923200;
  // A year shared by both ends is written once, after the second date; a span across New Year
  // names both.
  EXPECT_EQ(Display::span(kMar3, kApr9, utc, kEn), "Mar 3 " DASH " Apr 9, 2026");
  EXPECT_EQ(Display::span(kDec28, kApr9, utc, kEn), "Dec 28, 2025 " DASH " Apr 9, 2026");
  EXPECT_EQ(Display::span(kMar3, kApr9, utc, kDe), "3. März " DASH " 9. Apr. 2026");
  // A missing or invalid end gives no span at all, not the dash the amount formatters return, so a
  // caller has to test the result.
  EXPECT_EQ(Display::span(std::nullopt, kApr9, utc, kEn), std::nullopt);
  EXPECT_EQ(Display::span(kMar3, std::nullopt, utc, kEn), std::nullopt);
  EXPECT_EQ(Display::span(std::nan(""), kApr9, utc, kEn), std::nullopt);
}

// Four significant digits: 12345.6 becomes 12,350. The unit goes by the unrounded value, so 999999
// rounds up to 1,000,000 without turning into 1.000M.
TEST(DisplayTests, Quantities) {
  expectRows({
      {Display::qty(999999, kEn), "1,000,000"},
      {Display::qty(1000000, kEn), "1.000M"},
      {Display::qty(1234567, kEn), "1.235M"},
      {Display::qty(2.5e9, kEn), "2.500B"},
      {Display::qty(0.0123456, kEn), "0.01235"},
      {Display::qty(12345.6, kEn), "12,350"},
      {Display::qty(1234567, kDe), "1,235" NBSP "Mio."},
      {Display::qty(std::nan(""), kEn), "\u2014"},
  });
}

// The number decides the noun's form whichever form was written: "1 trades" loses its s, "3 trade"
// gains one, and 0 takes the plural. Text without complete markup comes back untouched.
TEST(DisplayTests, GrammarAgreement) {
  expectRows({
      {Display::inflected("^[1 trades](inflect: true)"), "1 trade"},
      {Display::inflected("^[3 trade](inflect: true)"), "3 trades"},
      {Display::inflected("^[0 entry](inflect: true) left"), "0 entries left"},
      {Display::inflected("You sold ^[1 entries](inflect: true) early."), "You sold 1 entry early."},
      {Display::inflected("^[2 loss](inflect: true)"), "2 losses"},
      {Display::inflected("^[1 loss](inflect: true)"), "1 loss"},
      {Display::inflected("^[2 day](inflect: true)"), "2 days"},
      {Display::inflected("no markup, 3 trade"), "no markup, 3 trade"},
      {Display::inflected("^[unclosed 2 trade"), "^[unclosed 2 trade"},
      // The noun that ends the phrase agrees, not the adjective before it.
      {Display::inflected("^[3 new trade](inflect: true)"), "3 new trades"},
      {Display::inflected("^[1 open positions](inflect: true)"), "1 open position"},
  });
}

// With a key and its values: the key's markup is resolved before the values go in, whatever
// order the translation puts them in, and a value is never read as markup or a format.
TEST(DisplayTests, GrammarAgreementOfAKeyWithValues) {
  // In the third row %1$lld takes the 1, so "rule" stays singular although the other value, placed
  // before it, holds a 2 and markup of its own.
  expectRows({
      {Display::inflected("^[%lld losing trade](inflect: true) on %@", {1, "Base"}), "1 losing trade on Base"},
      {Display::inflected("^[%lld losing trade](inflect: true) on %@", {4, "Base"}), "4 losing trades on Base"},
      {Display::inflected("%2$@: ^[%1$lld rule](inflect: true)", {1, "^[2 x](inflect: true) %@"}),
       "^[2 x](inflect: true) %@: 1 rule"},
      {Display::inflected("^[%lld day](inflect: true), 100%% kept", {2}), "2 days, 100% kept"},
  });

  l10n::install(std::make_shared<L10nCatalog>(std::map<std::string, std::string, std::less<>>{
      {"^[%lld wallet](inflect: true) %@", "%2$@ \u00b7 ^[%1$lld wallet](inflect: true)"}}));
  // Taken while the catalogue is installed; the empty one goes back before the comparison, so
  // later tests do not find this key translated. The value "$4" looks like a group reference in a
  // regex replacement and must come out as written.
  const std::string translated = Display::inflected("^[%lld wallet](inflect: true) %@", {1, "$4"});
  l10n::install(std::make_shared<L10nCatalog>());
  EXPECT_EQ(translated, "$4 \u00b7 1 wallet");
}

// A full stop inside a number ends nothing, the Japanese one needs no space after it, and a text
// without an end is returned whole.
TEST(DisplayTests, FirstSentence) {
  expectRows({
      {Display::firstSentence("You sell too early. It cost you $40."), "You sell too early."},
      {Display::firstSentence("No end here"), "No end here"},
      {Display::firstSentence("Version 1.5 shipped"), "Version 1.5 shipped"},
      {Display::firstSentence("最初の文。次の文。"), "最初の文。"},
      {Display::firstSentence(""), ""},
  });
}

// A number holds on to the word after it, a sign to its amount, and a dash to the digits around
// it, so no line breaks between them. A plus between words stays as it is.
TEST(DisplayTests, ProseSpacing) {
  expectRows({
      {Display::prose("3 trades"), "3" NBSP "trades"},
      {Display::prose("3 \t trades"), "3" NBSP "trades"},
      {Display::prose("kept +$40, or +5"), "kept +" JOIN "$40, or +" JOIN "5"},
      {Display::prose("a + b"), "a + b"},
      {Display::prose("2" DASH "3 days"), "2" JOIN DASH JOIN "3" NBSP "days"},
      {Display::prose("lost " MINUS "$12"), "lost " MINUS JOIN "$12"},
      // An amount from usd already carries a joiner: a second one goes after the sign.
      {Display::prose(Display::usd(-12.5, false, kEn)), MINUS JOIN JOIN "$12.50"},
      {Display::prose("1" DASH "2" DASH "3"), "1" JOIN DASH JOIN "2" DASH "3"},
      {Display::prose("3 Übungen"), "3" NBSP "Übungen"},
  });
}

}  // namespace
}  // namespace qx::app
