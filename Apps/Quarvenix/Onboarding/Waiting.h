#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Model/Workspace.h"
#include "Records/Review.h"

namespace qx::app {

/// What of a review made offline waits for the network, in the window's words.
namespace Waiting {

/// The parts a page shows that wait, in the order of `Review::Waiting` ("1 trade quoted in a
/// coin", "today's prices of your open positions", "the market around your trades"); all of
/// them for no page.
std::vector<std::string> parts(const Review& review, std::optional<Workspace::Page::Kind> page = std::nullopt);

/// The page's one line: "Waiting for the network: " and its parts; none when nothing the page
/// shows waits.
std::optional<std::string> line(const Review& review, Workspace::Page::Kind page);

}  // namespace Waiting
}  // namespace qx::app
