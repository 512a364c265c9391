#pragma once

// A review written out as text, section by section, with every number at full
// precision: two reviews with the same sections' digests found the same things
// to the last bit. The speed work on the review pipeline is held to these
// digests.

#include <map>
#include <string>

namespace qx {

struct Review;

namespace fingerprint {

/// Section name → its canonical JSON text: "trips", "stats", "byNetwork",
/// "insights", "trust", "ranges", "sensitivity", "validation", "types",
/// "holds", "ev", "book", "excursions", "warnings".
std::map<std::string, std::string> sections(const Review &review);

/// Section name → the Keccak-256 of its text, as 16 hex digits (the first 8
/// bytes).
std::map<std::string, std::string> digests(const Review &review);

}  // namespace fingerprint
}  // namespace qx
