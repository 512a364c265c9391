#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace qx {

/// Moves every item to its place in one walk: `source[place]` is the position of the item
/// that belongs at `place`. Each cycle of places is moved round once, so every item moves
/// once, however large it is; `source` is left pointing each place at itself. Each step of
/// a cycle reads an item far from the one before in a list too large for the caches, so
/// the item a few steps ahead on the cycle is fetched while the one in hand moves.
template <class Item, class Index>
void moveIntoPlaces(std::span<Item> items, std::span<Index> source) {
  constexpr int kAhead = 16;
  // An item may start anywhere in a cache line: both lines it may lie on.
  const auto fetch = [&items](std::size_t at) {
    const char* start = reinterpret_cast<const char*>(&items[at]);
    __builtin_prefetch(start);
    __builtin_prefetch(start + sizeof(Item) - 1);
  };
  for (std::size_t place = 0; place < items.size(); ++place) {
    if (source[place] == place) continue;
    std::size_t fetched = place;
    for (int step = 0; step < kAhead; ++step) {
      fetched = static_cast<std::size_t>(source[fetched]);
      fetch(fetched);
    }
    Item held = std::move(items[place]);
    std::size_t at = place;
    while (source[at] != place) {
      const std::size_t from = source[at];
      fetched = static_cast<std::size_t>(source[fetched]);
      fetch(fetched);
      items[at] = std::move(items[from]);
      source[at] = static_cast<Index>(at);
      at = from;
    }
    items[at] = std::move(held);
    source[at] = static_cast<Index>(at);
  }
}

}  // namespace qx
