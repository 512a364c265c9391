/*
 * Sorts graded trades into four cells, kept or broken against won or lost, once over all grades
 * and once per kind. make() passes pointers into its argument to thesisRow, which sums the cells
 * and estimates the mean result of each side.
 */
#include "PreTrade/ThesisReport.h"

#include <string>

namespace qx {
namespace {

/// The row of `grades`; `key` seeds its resampling ("all" or the kind's raw value).
ThesisReport::Row thesisRow(const std::vector<const ThesisGrade*>& grades, std::optional<ThesisClass> thesis,
                            const std::string& key) {
  ThesisReport::Row row;
  row.thesis = thesis;
  std::vector<double> kept;
  std::vector<double> broke;
  for (const ThesisGrade* grade : grades) {
    const bool win = grade->pnl > 0;
    // A result of exactly 0 counts as a loss here, on either side.
    ThesisReport::Cell& cell = grade->kept ? (win ? row.keptWin : row.keptLoss) : (win ? row.brokeWin : row.brokeLoss);
    ++cell.trades;
    cell.pnl += grade->pnl;
    if (grade->creep) ++row.creep;
    (grade->kept ? kept : broke).push_back(grade->pnl);
  }
  // The key gives each row its own seed text, and the prefix separates the kept side from the
  // broken one.
  row.kept = Stats::bootstrapMean(kept, "thesis.kept." + key);
  row.broke = Stats::bootstrapMean(broke, "thesis.broke." + key);
  return row;
}

}  // namespace

bool ThesisReport::enough(const std::vector<ThesisGrade>& grades) { return grades.size() >= 5; }

std::optional<ThesisReport> ThesisReport::make(const std::vector<ThesisGrade>& grades) {
  if (!enough(grades)) return std::nullopt;
  ThesisReport report;
  report.grades = grades;
  std::vector<const ThesisGrade*> every;
  for (const ThesisGrade& grade : grades) every.push_back(&grade);
  report.all = thesisRow(every, std::nullopt, "all");
  for (ThesisClass thesis : allThesisClasses()) {
    std::vector<const ThesisGrade*> ofKind;
    for (const ThesisGrade& grade : grades)
      if (grade.thesis == thesis) ofKind.push_back(&grade);
    // A kind without grades gets no row, so byClass can be shorter than the list of kinds.
    if (!ofKind.empty()) report.byClass.push_back(thesisRow(ofKind, thesis, std::string(toString(thesis))));
  }
  return report;
}

}  // namespace qx
