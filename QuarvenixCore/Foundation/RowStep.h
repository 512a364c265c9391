#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

namespace qx::RowStep {

/// The row a step of `step` away from `current` (clamped to the list). Without a current
/// row in the list, a step below 1 selects the last row, any other the first. None for an
/// empty list.
template <typename Row>
std::optional<Row> from(const std::optional<Row>& current, int step, const std::vector<Row>& rows) {
  if (rows.empty()) return std::nullopt;
  auto found = current ? std::find(rows.begin(), rows.end(), *current) : rows.end();
  if (found == rows.end()) return step < 1 ? rows.back() : rows.front();
  long long index = static_cast<long long>(found - rows.begin()) + step;
  index = std::clamp<long long>(index, 0, static_cast<long long>(rows.size()) - 1);
  return rows[static_cast<std::size_t>(index)];
}

/// Shift-selection: the rows from anchor to target inclusive, in list order. Just the
/// target without an anchor in the list; empty when the target is not in the list.
template <typename Row>
std::vector<Row> range(const std::optional<Row>& anchor, const Row& target, const std::vector<Row>& rows) {
  auto targetAt = std::find(rows.begin(), rows.end(), target);
  if (targetAt == rows.end()) return {};
  auto anchorAt = anchor ? std::find(rows.begin(), rows.end(), *anchor) : rows.end();
  if (anchorAt == rows.end()) return {target};
  auto [low, high] = std::minmax(anchorAt, targetAt);
  return std::vector<Row>(low, high + 1);
}

/// The row to select once `removed` are gone: the first survivor after the last removed
/// row, else the last survivor before it. None when nothing listed was removed or nothing
/// survives up to it.
template <typename Row, typename Hash = std::hash<Row>, typename Equal = std::equal_to<Row>>
std::optional<Row> after(const std::unordered_set<Row, Hash, Equal>& removed, const std::vector<Row>& rows) {
  auto lastRemoved = std::find_if(rows.rbegin(), rows.rend(), [&](const Row& row) { return removed.contains(row); });
  if (lastRemoved == rows.rend()) return std::nullopt;
  auto at = lastRemoved.base() - 1;
  auto next = std::find_if(at + 1, rows.end(), [&](const Row& row) { return !removed.contains(row); });
  if (next != rows.end()) return *next;
  auto before = std::find_if(std::make_reverse_iterator(at), rows.rend(),
                             [&](const Row& row) { return !removed.contains(row); });
  if (before != rows.rend()) return *before;
  return std::nullopt;
}

}  // namespace qx::RowStep
