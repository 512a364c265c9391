// Registry entries and insight passes whose subsystems come later. Each keeps its key and
// its place in the run, and finds nothing until its subsystem builds it: the room exit with
// the pools, buy-again with the rule books. None of them stands for an examined rule, so
// none leaves a record.

#include "Habits/Checks.h"

namespace qx::Checks {

std::vector<Insight> roomExit(const Context&) { return {}; }

std::vector<Insight> buyAgain(const Context&, const std::vector<Insight>&) { return {}; }

}  // namespace qx::Checks
