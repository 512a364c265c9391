// Registry entries and insight passes whose subsystems come later. Each keeps its key and
// its place in the run, and finds nothing until its subsystem builds it: buy-again with the
// rule books. It does not stand for an examined rule, so it leaves no record.

#include "Habits/Checks.h"

namespace qx::Checks {

std::vector<Insight> buyAgain(const Context&, const std::vector<Insight>&) { return {}; }

}  // namespace qx::Checks
