// Rotation links over long, branching chains: every buy's upstream set is the trips its money
// came through, however the chains it joins met before.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Records/RoundTrip.h"
#include "Rules/RotationLinks.h"

namespace qx {
namespace {
namespace rotation_links_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kT = 1'714'550'400;  // 2024-05-01 08:00 UTC

/// A trip bought for `invested`; when closed, sold for `proceeds` with all of it sold.
RoundTrip trip(std::string address, Date open, std::optional<Date> close, double invested, double proceeds = 0) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), std::move(address)};
  t.openedAt = open;
  t.closedAt = close;
  t.invested = invested;
  t.peak = 1;
  if (close) {
    t.costOfSold = invested;
    t.proceeds = proceeds;
  }
  return t;
}

/// What the edges imply of each funded buy: the trips upstream of it (its sources and
/// everything upstream of them), and its chain's root, the smallest of its sources' roots,
/// where a source that nothing funded is its own root.
struct Implied {
  std::map<std::string, std::set<std::string>> upstream{};
  std::map<std::string, std::string> root{};
};

Implied closure(const std::vector<ChainEdge>& edges) {
  Implied implied;
  // Edges come in creation order, so a source's own set is complete before it funds a buy.
  for (const ChainEdge& edge : edges) {
    std::set<std::string>& into = implied.upstream[edge.to];
    into.insert(edge.from);
    std::string root = edge.from;
    if (const auto found = implied.upstream.find(edge.from); found != implied.upstream.end()) {
      into.insert(found->second.begin(), found->second.end());
      root = implied.root.at(edge.from);
    }
    const auto kept = implied.root.find(edge.to);
    if (kept == implied.root.end() || root < kept->second) implied.root[edge.to] = root;
  }
  return implied;
}

/// Checks every buy's upstream set, hop count, root and result before against the edges.
void expectPlacesFollowTheEdges(const std::vector<RoundTrip>& trips) {
  const Rotation::Links links = Rotation::link(trips);
  const auto expected = closure(links.edges);
  std::map<std::string, double> results;
  for (const RoundTrip& t : trips) results[t.id()] = t.isScored() ? t.realizedPnL() : 0.0;
  const auto refs = Rotation::refs(trips);
  std::vector<RoundTrip> chained = trips;
  Rotation::addChains(chained);
  ASSERT_EQ(refs.size(), links.refs.size());
  for (const RoundTrip& t : chained) {
    const std::string id = t.id();
    const auto ref = links.refs.find(id);
    if (ref == links.refs.end()) {
      EXPECT_EQ(t.chain, std::nullopt) << id;
      continue;
    }
    const auto want = expected.upstream.find(id);
    const std::set<std::string> none;
    const std::set<std::string>& set = want == expected.upstream.end() ? none : want->second;
    EXPECT_EQ(links.upstream.at(id), set) << id;
    EXPECT_EQ(ref->second.hop, static_cast<std::int64_t>(set.size())) << id;
    // Whole-dollar results: the sum is exact in any order.
    double before = 0;
    for (const std::string& up : set) before += results.at(up);
    EXPECT_EQ(ref->second.before, before) << id;
    // The chain is named by its root, the buy itself when nothing funds it.
    EXPECT_EQ(ref->second.id, set.empty() ? id : expected.root.at(id)) << id;
    EXPECT_EQ(refs.at(id), ref->second) << id;
    EXPECT_EQ(t.chain, ref->second) << id;
  }
}

TEST(RotationLinks, ABuyFundedByTwoChainsThatShareASourceCountsItOnce) {
  const auto a = trip("0xa", kT, kT + 100, 100, 200);                  // +100, funds b and c
  const auto b = trip("0xb", kT + 200, kT + 300, 100, 130);            // +30
  const auto c = trip("0xc", kT + 200, kT + 400, 100, 80);             // −20
  const auto x = trip("0x0", kT + 50, kT + 450, 50, 57);               // +7, a chain of its own
  const auto d = trip("0xd", kT + 500, kT + 600, 260, 300);            // takes b, c and x: +40
  const auto e = trip("0xe", kT + 700, std::nullopt, 250);             // open, takes d's proceeds
  const std::vector<RoundTrip> trips{a, b, c, x, d, e};
  const Rotation::Links links = Rotation::link(trips);
  EXPECT_EQ(links.upstream.at(d.id()), (std::set<std::string>{a.id(), b.id(), c.id(), x.id()}));
  EXPECT_EQ(links.refs.at(d.id()), (ChainRef{x.id(), 4, 100 + 30 - 20 + 7}));
  EXPECT_EQ(links.refs.at(e.id()), (ChainRef{x.id(), 5, 100 + 30 - 20 + 7 + 40}));
  expectPlacesFollowTheEdges(trips);
}

TEST(RotationLinks, LongBranchingChainsMatchTheClosureOfTheirEdges) {
  // A busy made-up day: a buy every few minutes, each of a size that uses one, two or three
  // waiting sales, so chains run hundreds of hops, split and join again.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  std::vector<RoundTrip> trips;
  Date at = kT;
  for (int i = 0; i < 400; ++i) {
    at += static_cast<double>(60 + next(240));
    const double invested = static_cast<double>(20 + next(200));
    const bool open = i % 97 == 96;
    const double proceeds = invested + static_cast<double>(next(81)) - 40;
    // Addresses whose text order differs from their time order.
    const std::string address = "0x" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i);
    trips.push_back(trip(address, at, open ? std::nullopt : std::optional<Date>(at + 30 + next(900)), invested,
                         open ? 0 : proceeds));
  }
  const Rotation::Links links = Rotation::link(trips);
  std::size_t longest = 0, shared = 0;
  for (const auto& [id, ref] : links.refs) longest = std::max<std::size_t>(longest, static_cast<std::size_t>(ref.hop));
  std::map<std::string, int> sources;
  for (const ChainEdge& edge : links.edges) ++sources[edge.to];
  for (const auto& [id, count] : sources) shared += count > 1 ? 1 : 0;
  ASSERT_GT(longest, 100u) << "the history should make long chains";
  ASSERT_GT(shared, 50u) << "and buys that several sales fund";
  expectPlacesFollowTheEdges(trips);
}

}  // namespace rotation_links_tests
}  // namespace
}  // namespace qx
