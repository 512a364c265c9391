#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Harness/LayoutCheck.h"
#include "Harness/SurfaceRender.h"

namespace qx::app {

// The render harness's layout report of one view, drawn offscreen as the harness draws a
// surface (at `size`, or its own fitting size): one line per text cut or widget over another.
inline std::vector<std::string> layoutProblems(QWidget& view, const std::optional<QSizeF>& size = std::nullopt) {
  std::vector<LayoutCheck::Problem> problems;
  SurfaceRender::png(view, size, Appearance::light, false, false, &problems);
  std::vector<std::string> lines;
  for (const LayoutCheck::Problem& problem : problems) lines.push_back(LayoutCheck::line("view", problem));
  return lines;
}

}  // namespace qx::app
