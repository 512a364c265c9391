// The population file's check report, the address scan and the made-up population.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Regimes/PopulationFile.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {
namespace population_check_tests {

// Copies the characters one to one, as the checker and the scan both work on raw bytes.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Wraps rows in a valid header, so a test states just the part it is about. The count is set from
// the moved rows, after the header has been taken over, because it would otherwise be overwritten.
Population populationOf(std::vector<Population::Row> rows, Population::Header header = testpop::header()) {
  Population made;
  made.header = std::move(header);
  made.rows = std::move(rows);
  made.header.rows = static_cast<std::int64_t>(made.rows.size());
  return made;
}

// When decoding fails there is nothing to report on: no lines, no timing, and one general problem
// in place of follow-up errors.
TEST(PopulationCheckTest, AFileThatIsNoPopulationGivesOneProblemAlone) {
  const auto check = Population::check(bytesOf("not a population at all"));
  EXPECT_TRUE(check.lines.empty());
  EXPECT_EQ(check.problems,
            std::vector<std::string>{"The file is not a population this build can read (magic, schema, features or checksum)."});
  EXPECT_EQ(check.match, 0);
}

TEST(PopulationCheckTest, AnEmptyPopulationReportsItsHeaderAndNoCell) {
  const auto check = Population::check(populationOf({}).encoded());
  EXPECT_TRUE(check.problems.empty());
  // Two header lines, one line for each of the 14 kinds, then the address scan and the match time.
  // Without rows there is no line about a smallest cell.
  ASSERT_EQ(check.lines.size(), 2u + 14u + 2u);
  EXPECT_EQ(check.lines[0], "Schema 1, swaps from 2024-01 to 2026-05, 0 rows, by age bucket [0, 0, 0, 0].");
  EXPECT_EQ(check.lines[1], "Radius 0.50. Effect prior: yes.");
  EXPECT_EQ(check.lines[2], "  " + Population::kinds()[0] + ": 0 fits, s² 1.00 at 40 trades");
  EXPECT_EQ(check.lines[16], "Address scan: none found.");
  EXPECT_EQ(check.lines[17], "One match: 0ms.");
  // There is no row to match against, so the time is exactly 0 here and can be compared.
  EXPECT_EQ(check.match, 0);

  // A trade count beyond any whole number is said so, not cast.
  auto header = testpop::header();
  header.n0[0] = 1e300;
  const auto huge = Population::check(populationOf({}, header).encoded());
  ASSERT_GT(huge.lines.size(), 2u);
  EXPECT_EQ(huge.lines[2], "  " + Population::kinds()[0] + ": 0 fits, s² 1.00 at (unreadable) trades");
}

TEST(PopulationCheckTest, TheSmallestCellPassesFromFiveRows) {
  std::vector<Population::Row> rows;
  // Two cells that differ in their bucket, with 6 and 5 rows, so the smaller one sits exactly on
  // the limit.
  for (int i = 0; i < 6; ++i) rows.push_back(testpop::row(0.1f, 0, 0, 4));
  for (int i = 0; i < 5; ++i) rows.push_back(testpop::row(0.2f, 1, 0, 4));
  // A single fit in kind 3 must raise that kind's count alone; its line follows the two header
  // lines, at index 2 + 3.
  rows[0].fits[3] = Population::Fit{2, 3, std::nullopt, 40};
  const auto passing = Population::check(populationOf(rows).encoded());
  EXPECT_TRUE(passing.problems.empty());
  EXPECT_EQ(passing.lines[2 + 3], "  " + Population::kinds()[3] + ": 1 fits, s² 1.00 at 40 trades");
  EXPECT_NE(std::find(passing.lines.begin(), passing.lines.end(), "Smallest cell: 5 rows."), passing.lines.end());
  // The time depends on the machine, so just its sign is checked.
  EXPECT_GE(passing.match, 0);

  // Takes the last row of the second cell, which falls to 4. The problem names the cell by its
  // key, and the line about the smallest cell is left out.
  rows.pop_back();
  const auto small = Population::check(populationOf(rows).encoded());
  EXPECT_EQ(small.problems, std::vector<std::string>{"Cell 1|0|4|false has 4 rows, less than 5."});
  // rfind with position 0 tests whether the line begins with the text, whatever number follows.
  for (const auto& line : small.lines) EXPECT_EQ(line.rfind("Smallest cell", 0), std::string::npos) << line;
}

TEST(PopulationCheckTest, AnAddressInTheFileIsAProblem) {
  auto header = testpop::header();
  // The header's `from` is free text and stands uncompressed in the file, so an address there must
  // be found. It is reported with its capitals kept.
  header.from = "0x52908400098527886E0F7030069857D2E4169EE7";
  const auto check = Population::check(populationOf({}, header).encoded());
  EXPECT_EQ(check.problems, std::vector<std::string>{"Address scan: 0x52908400098527886E0F7030069857D2E4169EE7"});
  for (const auto& line : check.lines) EXPECT_NE(line, "Address scan: none found.");
}

TEST(PopulationScanTest, RunsOfAddressLengthAreHits) {
  const std::string hex = "0x" + std::string(40, 'a');
  const std::string key32(32, 'K');
  const std::string key44(44, 'z');
  struct Case {
    std::string text;
    std::vector<std::string> hits;
  };
  // A hex address is found inside a longer run, but a key must fill its whole run with 32 to 44
  // base58 characters. In the last case "x" and 39 times 'a' would be 40 such characters, yet the
  // 0 before them belongs to the same run and rules it out.
  const std::vector<Case> cases{
      {"abc" + hex + "Qz9", {hex}},             // the 42 characters inside a longer run
      {" " + key32 + " ", {key32}},             // the shortest key
      {key44 + "-" + key32, {key44, key32}},    // two runs, in order
      {std::string(45, 'z'), {}},               // too long for a key
      {std::string(31, 'z'), {}},               // too short
      {std::string(20, 'z') + "0" + std::string(20, 'z'), {}},  // a 0 is no base58
      {"0x" + std::string(39, 'a') + "!", {}},  // one hex digit short
  };
  for (const auto& c : cases) EXPECT_EQ(Population::scan(bytesOf(c.text)), c.hits) << c.text;
}

TEST(PopulationSyntheticTest, TheSameSeedGivesTheSamePopulationOfTheRightShape) {
  const auto first = Population::synthetic(2'000, 11);
  // Comparing whole populations works because no z is NaN here; a NaN would make a population
  // differ from itself.
  EXPECT_EQ(first, Population::synthetic(2'000, 11));
  EXPECT_NE(first, Population::synthetic(2'000, 12));
  EXPECT_EQ(first.rows.size(), 2'000u);
  // The four bucket counts must add up to the rows, so no row is left out of them.
  EXPECT_EQ(first.header.counts[0] + first.header.counts[1] + first.header.counts[2] + first.header.counts[3], 2'000);
  EXPECT_FALSE(first.header.sha256.empty()) << "read back through the file";

  std::size_t slots = 0, fitted = 0;
  for (const auto& row : first.rows) {
    ASSERT_LE(row.bucket, 3);
    ASSERT_LE(row.family, 2);
    for (const auto& fit : row.fits) {
      ++slots;
      if (!fit) continue;
      ++fitted;
      EXPECT_GE(fit->trades, 20);
      EXPECT_LE(fit->trades, 99);
      EXPECT_GE(fit->threshold, -60);
      EXPECT_LE(fit->threshold, 60);
    }
  }
  // 2,000 rows with 14 slots make 28,000 slots, so the bounds allow between 9,240 and 10,360 fits.
  const double share = static_cast<double>(fitted) / static_cast<double>(slots);
  EXPECT_GT(share, 0.33);
  EXPECT_LT(share, 0.37);

  // Zero rows is a valid request with a usable header, whereas a negative number throws.
  const auto none = Population::synthetic(0, 11);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.header.counts, (std::vector<std::int64_t>{0, 0, 0, 0}));
  EXPECT_THROW(Population::synthetic(-1, 11), std::invalid_argument);
}

}  // namespace population_check_tests
}  // namespace
}  // namespace qx
