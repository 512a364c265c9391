#include "Onboarding/Waiting.h"

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"

namespace qx::app::Waiting {

namespace {

using Part = Review::Waiting;
using Kind = Workspace::Page::Kind;

/// Whether a page shows what the part adds: the open positions' page and the overview show
/// today's prices; every page shows the trades and what the market around them adds.
bool shows(Kind page, Part part) {
  if (part != Part::currentPrices) return true;
  return page == Kind::overview || page == Kind::positions;
}

std::string phrase(const Review& review, Part part) {
  switch (part) {
    case Part::coinPrices: {
      const auto unpriced = static_cast<long long>(review.stats.unpricedSkipped);
      // The fills a coin's price values: a trade quoted in one, or only fees paid in one.
      if (unpriced < 1) return L10n("fees paid in a coin");
      return Display::inflected("^[%lld trade](inflect: true) quoted in a coin", {unpriced});
    }
    case Part::currentPrices: return L10n("today's prices of your open positions");
    case Part::marketContext: return L10n("the market around your trades");
  }
  return {};
}

}  // namespace

std::vector<std::string> parts(const Review& review, std::optional<Workspace::Page::Kind> page) {
  std::vector<std::string> listed;
  for (const Part part : review.waiting) {
    if (!page || shows(*page, part)) listed.push_back(phrase(review, part));
  }
  return listed;
}

std::optional<std::string> line(const Review& review, Workspace::Page::Kind page) {
  const auto listed = parts(review, page);
  if (listed.empty()) return std::nullopt;
  // Translator: the placeholder lists what of the report a read without the network left out
  return L10n("Waiting for the network: %@.", {Fmt::conjunction(listed)});
}

}  // namespace qx::app::Waiting
