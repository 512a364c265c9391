#pragma once

namespace qx::app {

/// The order of a column list: the column it is sorted by and the direction.
template <typename Key>
struct ColumnSort {
  Key key{};
  /// True: smallest first; false: largest (or latest) first.
  bool ascending{};
  bool operator==(const ColumnSort&) const = default;
};

}  // namespace qx::app
