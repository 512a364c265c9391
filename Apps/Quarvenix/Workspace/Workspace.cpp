/*
 * Cuts the navigation state down to the trips and rules the caller still names; the page shown is
 * never touched.
 */
#include "Workspace/Workspace.h"

#include <iterator>

namespace qx::app {

void Workspace::reset(const std::optional<std::set<std::string>>& keeping, const std::set<std::string>& rules) {
  // Without `keeping`, even a pane on a rule listed in `rules` closes.
  if (!keeping) {
    selection.clear();
    cursor.reset();
    pane.reset();
    return;
  }
  std::erase_if(selection, [&](const std::string& id) { return !keeping->contains(id); });
  if (cursor && !keeping->contains(*cursor)) cursor.reset();
  if (pane) {
    const bool kept = pane->kind == Pane::Kind::trade ? keeping->contains(pane->id) : rules.contains(pane->id);
    if (!kept) pane.reset();
  }
}

}  // namespace qx::app
