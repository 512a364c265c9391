#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Stats.h"
#include "PreTrade/Thesis.h"
#include "Records/ThesisClass.h"

namespace qx {

/// The grades of stamped trades summed overall and per kind: kept or broken lines against
/// wins and losses. A value rebuilt with each review.
struct ThesisReport {
  struct Cell {
    std::int64_t trades{};
    double pnl{};
    bool operator==(const Cell&) const = default;
  };

  struct Row {
    /// None for the row over every grade.
    std::optional<ThesisClass> thesis{};
    Cell keptWin{};
    Cell keptLoss{};   ///< kept, with a result of 0 or less
    Cell brokeWin{};
    Cell brokeLoss{};
    std::int64_t creep{};
    /// The mean result of the kept grades with its resampled range; none below 5 of them.
    std::optional<MeanRange> kept{};
    /// The same for the grades that broke the line.
    std::optional<MeanRange> broke{};

    std::int64_t trades() const { return keptWin.trades + keptLoss.trades + brokeWin.trades + brokeLoss.trades; }
    std::int64_t lucky() const { return brokeWin.trades; }
    bool operator==(const Row&) const = default;
  };

  std::vector<ThesisGrade> grades{};
  Row all{};
  /// One row per kind with a grade, in the kinds' order.
  std::vector<Row> byClass{};

  /// None with fewer than 5 grades.
  static std::optional<ThesisReport> make(const std::vector<ThesisGrade>& grades);
  /// Whether `make` gives a report for these grades, without resampling any range.
  static bool enough(const std::vector<ThesisGrade>& grades);

  bool operator==(const ThesisReport&) const = default;
};

}  // namespace qx
