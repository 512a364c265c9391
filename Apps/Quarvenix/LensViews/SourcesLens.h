#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Records/SourceReport.h"

namespace qx::app {


/// The sources lens: the trader's results by where each token first came to their attention,
/// one bar for each of the 12 worst sources.
class SourcesLens : public LensView {
  Q_OBJECT
 public:
  /// The sources drawn: the first rows of the report, which lists the lowest results first.
  static constexpr std::size_t kShown = 12;
  static std::vector<LensColumn> columns(const SourceReport& report);

  SourcesLens(SourceReport report, ShowFocus show, QWidget* parent = nullptr);
};

}  // namespace qx::app
