// The comparison with the reference population of public traders: the shipped file and
// handing it to the review objects.

#include "Model/Review/ReviewModel.h"

#include <system_error>

#include "Foundation/Bundle.h"

namespace qx::app {

std::optional<std::filesystem::path> ReviewModel::populationResource(
    const std::optional<std::filesystem::path>& bundle) {
  if (!bundle) return std::nullopt;
  auto file = *bundle / "Population.qpop";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

const std::optional<std::filesystem::path>& ReviewModel::bundledPopulation() {
  static const std::optional<std::filesystem::path> file = populationResource(coreBundle());
  return file;
}

void ReviewModel::comparePublicSet() {
  // A missing file leaves the setting on and the reviews without a comparison.
  const auto file = population();
  if (*reviewer) (*reviewer)->compare(file);
  if (*sampleReviewer) (*sampleReviewer)->compare(file);
  later([this] { runReview(false, false); });
}

}  // namespace qx::app
