// The trade export the render pass writes beside the images.
#include <cstdio>
#include <exception>

#include "Harness/SurfaceRender.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Trades/ExportTrades.h"

namespace qx::app {

// Writes the published review's trips, with the notes model's notes, to trades.csv in the given
// folder; without a review it writes nothing, and a std::exception goes to stderr instead of the
// caller.
void writeTradesExport(const AppModel& model, const std::filesystem::path& folder) {
  const auto review = *publishedOf(model).review;
  if (!review) return;
  try {
    ExportTrades::write(folder / "trades.csv", ExportTrades::Format::csv, review->trips, *notesOf(model).notes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trades.csv was not written: %s\n", error.what());
  }
}

}  // namespace qx::app
