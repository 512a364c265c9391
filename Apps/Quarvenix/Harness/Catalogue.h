#pragma once

#include <vector>

#include "Harness/SurfaceRender.h"

namespace qx::app {

/// The first stretch of the named surfaces, in the order they are drawn: the tray's panel, the
/// settings window on each of its tabs, the component gallery, the tray's tile, the command
/// bar, the keyboard and problem windows, the keeps split, the first read, the firewall
/// section, the stop control, the needs-you digest, the widgets and the session panel. Each
/// surface whose data is missing (no review, no rule book) is left out, and nothing else.
/// Building the list changes nothing; some preparations do, through the model's own
/// operations (the settings tab chosen, a wallet marked as not the trader's, the older read).
std::vector<SurfaceRender::Surface> catalogueStart(AppModel& model);

/// The middle stretch that follows it, with a review only: the money card over the review's
/// capital as it is and with a gap in the record (with a capital report only), and the market
/// regimes' chips beside a session panel.
std::vector<SurfaceRender::Surface> catalogueChecks(AppModel& model);

}  // namespace qx::app
