#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Clock.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReview.h"

namespace qx {

/// The review object of the sample trader: every collaborator comes from the sample's own
/// review parts, so its reviews read the sample instead of a trader's wallets, take the
/// sample's made-up readings in place of every network read, and keep everything in memory.
/// Its own outside reads (public nodes, the query service) go to the sample's market too,
/// which fails them as offline: nothing a review of the sample does leaves the process.
struct SampleReviewer {
  /// The parts the review object holds, for callers that look at them (the market's
  /// requests, the stores).
  SampleReview parts;
  std::unique_ptr<Reviewer> reviewer{};

  /// `failing`: wallets whose reads fail as offline (empty in every use but tests).
  /// `clock` dates the market's prices, the stores' reads and the review object's own.
  static SampleReviewer make(std::shared_ptr<const Sample> sample,
                             std::optional<std::filesystem::path> population = std::nullopt,
                             std::set<std::string, std::less<>> failing = {}, const Clock& clock = Clock::system());
};

}  // namespace qx
