#pragma once

#include <vector>

#include "Harness/SurfaceRender.h"

namespace qx::app {

/// The first stretch of the named surfaces, in the order they are drawn: the tray's panel, the
/// settings window on each of its tabs, the component gallery, the tray's tile, the command
/// bar, the problem report and keyboard windows, the keeps split, the first read, the firewall
/// section, the stop control, the needs-you digest, the widgets, the year cards and the
/// session panel. Each surface whose data is missing (no review, no rule book, no scored year)
/// is left out, and nothing else.
/// Building the list changes nothing; some preparations do, through the model's own
/// operations (the settings tab chosen, a wallet marked as not the trader's, the older read).
std::vector<SurfaceRender::Surface> catalogueStart(AppModel& model);

/// Moves the first stretch's screens that are made with their own views' surfaces (the welcome
/// screen and its Solana address, the morning row, the film room and the outlook card) to
/// their places among it: the welcome pair just before the first read's glance, the other
/// three, those present, right after the keyless digest. A screen whose place is not in the
/// list (no review: no digest) stays where it was; nothing else moves.
void placeInCatalogue(std::vector<SurfaceRender::Surface>& surfaces);

/// The middle stretch that follows it, with a review only: the check panel of the last Solana
/// token under a market-cap rule and under a place-in-line rule, and its plan form (with such a trip only), a followed rule
/// under test (with a followed rule only), the money cards, the followed reload wait and the
/// outlook for the wallets' worth (with a capital report only; the outlook without gaps), the
/// pass books (while the sample trader shows), the own-rules editor on a given text and on a
/// kept draft, the rule inspectors for written and blended rules and the similar traders (when
/// the picks find them), the shadow books from a broken book and from the starters and a
/// followed rule in a risk-off market (with shadow books only), and the market regimes' chips
/// beside a session panel. The kept draft's preparation is the one that changes the model: it
/// stores the draft.
std::vector<SurfaceRender::Surface> catalogueChecks(AppModel& model);

}  // namespace qx::app
