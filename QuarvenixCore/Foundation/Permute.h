#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace qx {

/// Moves every item to its place in one walk: `source[place]` is the position of the item
/// that belongs at `place`. Each cycle of places is moved round once, so every item moves
/// once, however large it is; `source` is left pointing each place at itself.
template <class Item, class Index>
void moveIntoPlaces(std::span<Item> items, std::span<Index> source) {
  for (std::size_t place = 0; place < items.size(); ++place) {
    if (source[place] == place) continue;
    Item held = std::move(items[place]);
    std::size_t at = place;
    while (source[at] != place) {
      const std::size_t from = source[at];
      items[at] = std::move(items[from]);
      source[at] = static_cast<Index>(at);
      at = from;
    }
    items[at] = std::move(held);
    source[at] = static_cast<Index>(at);
  }
}

}  // namespace qx
