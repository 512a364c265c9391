// Paths from the recorded tape for counted trips that no other source priced.

#include <gtest/gtest.h>

#include <charconv>

#include "Foundation/AtomicFile.h"
#include "Paths/PathFixtures.h"
#include "Paths/TapePaths.h"

namespace qx {
namespace {
namespace tape_paths_tests {  // the file's own names, apart from its folder's in the unity build

using test::evmAddress;
using test::kNow;
using test::tripOf;

AssetID eth(int i) { return AssetID::token(Network::ethereum(), evmAddress(i)); }

/// Writes samples into the tape's day files of the asset, as `record` would have.
void writeTape(const std::filesystem::path& root, const AssetID& asset, const std::vector<PricePath::Sample>& samples) {
  std::map<std::string, std::string> files;
  for (const auto& s : samples)
  {
    char price[64];
    const auto end = std::to_chars(price, price + sizeof price, s.price).ptr;
    files[*PriceTape::dayFileName(s.time)] += std::to_string(static_cast<long long>(s.time)) + "," + std::string(price, end) + "\n";
  }
  for (const auto& [name, text] : files) AtomicFile::write(root / asset.network.id() / asset.address / name, text);
}

/// Five minutes apart inside the hold, rising from 1.0 to 1.2; `before` and `after` seconds
/// outside it, priced 0.9 and 1.3.
std::vector<PricePath::Sample> tapeAround(const RoundTrip& trip, double before, double after) {
  std::vector<PricePath::Sample> samples{{trip.openedAt - before, 0.9}};
  const double hold = *trip.closedAt - trip.openedAt;
  for (double t = 300; t < hold; t += 300) samples.push_back({trip.openedAt + t, 1 + 0.2 * t / hold});
  samples.push_back({*trip.closedAt + after, 1.3});
  return samples;
}

TEST(TapePaths, CountedTripsWithoutAPathTakeOneFromTheTape) {
  test::TempDir dir;
  test::FixtureServer server;  // the tape is only read here; it asks for no price
  const PriceTape tape(dir.path(), HttpClient::make(), server.baseURL(), Clock::system());
  const Date open = kNow - 86'400;

  auto priced = tripOf(eth(1), open, 3600);
  auto farOut = tripOf(eth(2), open, 3600);
  auto owned = tripOf(eth(3), open, 3600);
  owned.path = PricePath::fromSamples({{open, 1}}, {0});
  const auto ownedPath = owned.path;
  auto open_ = tripOf(eth(4), open, 3600);
  open_.closedAt.reset();
  auto transferred = tripOf(eth(5), open, 3600);
  transferred.endedByTransfer = true;
  auto unmatched = tripOf(eth(6), open, 3600);
  unmatched.unmatchedQty = 5.1;
  auto coin = tripOf(AssetID::native(Network::ethereum()), open, 3600);
  auto sparse = tripOf(eth(7), open, 1200);
  auto earlier = tripOf(eth(8), open, 3600);

  writeTape(dir.path(), eth(1), tapeAround(priced, 300, 300));
  writeTape(dir.path(), eth(2), tapeAround(farOut, 301, 301));
  for (const auto* trip : {&owned, &open_, &transferred, &unmatched, &coin})
    writeTape(dir.path(), trip->asset, tapeAround(*trip, 300, 300));
  writeTape(dir.path(), eth(7), tapeAround(sparse, 300, 300));  // three samples inside
  std::vector<PricePath::Sample> daysBefore = tapeAround(earlier, 300, 300);
  for (auto& s : daysBefore) s.time -= 3 * 86'400;
  writeTape(dir.path(), eth(8), daysBefore);

  std::vector<RoundTrip> trips{priced, farOut, owned, open_, transferred, unmatched, coin, sparse, earlier};
  Ledger::addTapePaths(trips, tape);
  ASSERT_EQ(trips.size(), 9u);
  EXPECT_TRUE(server.requests().empty());

  // The samples five minutes out take part: the open lies halfway between 0.9 and 1.0667.
  ASSERT_TRUE(trips[0].path);
  EXPECT_NEAR(trips[0].path->samples.front().price, (0.9 + 1 + 0.2 * 300 / 3600) / 2, 1e-9);
  EXPECT_NEAR(trips[0].path->samples.back().price, (1 + 0.2 * 3300 / 3600 + 1.3) / 2, 1e-9);
  EXPECT_EQ(trips[0].path->returns.back(), 0.2);
  // A second further out they do not: the open carries the first price inside.
  ASSERT_TRUE(trips[1].path);
  EXPECT_NEAR(trips[1].path->samples.front().price, 1 + 0.2 * 300 / 3600, 1e-9);
  EXPECT_TRUE(trips[2].path.sharesWith(ownedPath));
  for (std::size_t i = 3; i < trips.size(); ++i) EXPECT_FALSE(trips[i].path) << trips[i].id();
}

}  // namespace tape_paths_tests
}  // namespace
}  // namespace qx
