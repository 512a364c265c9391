#pragma once

#include <vector>

#include "Model/Band.h"
#include "Theme/TextZoom.h"

namespace qx::app {

/// The width of a main-window state: a full window is 1,440 points wide and a small one 960,
/// and neither is narrower than the window's minimum of 960 at the text size of `zoom`.
double workspaceWidth(bool full, const TextZoom& zoom = TextZoom::shared());

/// The chart pages the main window's states show one by one, whatever the data: every lens in
/// its declaration order, then money, the outlook, wallets like yours, the pass book, shadow
/// books and the stamps.
const std::vector<BandTab>& workspaceChartTabs();

}  // namespace qx::app
