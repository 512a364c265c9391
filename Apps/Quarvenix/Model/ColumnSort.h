#pragma once

namespace qx::app {

/// The order of a column list: the column it is sorted by and the direction.
template <typename Key>
struct ColumnSort {
  Key key{};
  /// True: smallest first; false: largest (or latest) first.
  bool ascending{};

  /// The order after a click on the header of `column`: the sorting column flips its
  /// direction; any other column takes over, largest (or latest) first.
  ColumnSort clicked(const Key& column) const {
    if (key == column) return {key, !ascending};
    return {column, false};
  }

  bool operator==(const ColumnSort&) const = default;
};

}  // namespace qx::app
