#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "Records/RoundTrip.h"

namespace qx {

/// A position in a list of trips kept side by side or pointed at one by one; reading it
/// gives the trip itself.
class TripIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = RoundTrip;
  using difference_type = std::ptrdiff_t;
  using pointer = const RoundTrip*;
  using reference = const RoundTrip&;

  TripIterator() = default;
  TripIterator(const RoundTrip* flat, const RoundTrip* const* refs, difference_type at)
      : flat_(flat), refs_(refs), at_(at) {}
  reference operator*() const { return refs_ ? *refs_[at_] : flat_[at_]; }
  pointer operator->() const { return &**this; }
  reference operator[](difference_type n) const { return refs_ ? *refs_[at_ + n] : flat_[at_ + n]; }
  TripIterator& operator++() {
    ++at_;
    return *this;
  }
  TripIterator operator++(int) {
    TripIterator was = *this;
    ++at_;
    return was;
  }
  TripIterator& operator--() {
    --at_;
    return *this;
  }
  TripIterator operator--(int) {
    TripIterator was = *this;
    --at_;
    return was;
  }
  TripIterator& operator+=(difference_type n) {
    at_ += n;
    return *this;
  }
  TripIterator& operator-=(difference_type n) {
    at_ -= n;
    return *this;
  }
  friend TripIterator operator+(TripIterator it, difference_type n) { return it += n; }
  friend TripIterator operator+(difference_type n, TripIterator it) { return it += n; }
  friend TripIterator operator-(TripIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(TripIterator a, TripIterator b) { return a.at_ - b.at_; }
  friend bool operator==(TripIterator a, TripIterator b) { return a.at_ == b.at_; }
  friend auto operator<=>(TripIterator a, TripIterator b) { return a.at_ <=> b.at_; }

 private:
  const RoundTrip* flat_{};
  const RoundTrip* const* refs_{};
  difference_type at_{};
};

/// Trips of a list someone else keeps, in an order of their own, pointed at rather than
/// copied: iterating gives the trips themselves, so a loop over a list of trips reads one
/// of these unchanged. Valid while the trips it points at are.
class TripRefs {
 public:
  using const_iterator = TripIterator;
  using iterator = const_iterator;
  using value_type = RoundTrip;
  using size_type = std::size_t;

  TripRefs() = default;

  void reserve(std::size_t count) { refs_.reserve(count); }
  void push_back(const RoundTrip& trip) { refs_.push_back(&trip); }
  void pop_back() { refs_.pop_back(); }

  std::size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  const RoundTrip& operator[](std::size_t i) const { return *refs_[i]; }
  const RoundTrip& front() const { return *refs_.front(); }
  const RoundTrip& back() const { return *refs_.back(); }
  const_iterator begin() const { return const_iterator(nullptr, refs_.data(), 0); }
  const_iterator end() const {
    return const_iterator(nullptr, refs_.data(), static_cast<std::ptrdiff_t>(refs_.size()));
  }

  /// The trips pointed at, in order.
  const std::vector<const RoundTrip*>& pointers() const { return refs_; }

 private:
  std::vector<const RoundTrip*> refs_;
};


/// A list of trips someone else keeps, read in place: the trips of a vector, or those a
/// `TripRefs` or a list of pointers points at. Iterating gives the trips themselves, so a
/// loop over a vector of trips reads one of these unchanged, and a function taking one can
/// be asked about any of those lists without copying a trip. Valid while the list it was
/// made from is (a view of a temporary lasts as long as the call it is handed to).
class TripView {
 public:
  using const_iterator = TripIterator;
  using iterator = const_iterator;
  using value_type = RoundTrip;
  using size_type = std::size_t;

  TripView() = default;
  // Implicit on purpose: every list of trips is handed over as it is.
  TripView(const std::vector<RoundTrip>& trips) : flat_(trips.data()), size_(trips.size()) {}  // NOLINT
  TripView(const TripRefs& trips) : refs_(trips.pointers().data()), size_(trips.size()) {}  // NOLINT
  TripView(const std::vector<const RoundTrip*>& trips) : refs_(trips.data()), size_(trips.size()) {}  // NOLINT

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const RoundTrip& operator[](std::size_t i) const { return refs_ ? *refs_[i] : flat_[i]; }
  const RoundTrip& front() const { return (*this)[0]; }
  const RoundTrip& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(flat_, refs_, 0); }
  const_iterator end() const { return const_iterator(flat_, refs_, static_cast<std::ptrdiff_t>(size_)); }

  /// The list's own storage (its first trip, or its first pointer): two views of one list
  /// share it, so a memo of answers over a list can tell whether it is asked about the
  /// same one.
  const void* identity() const { return refs_ ? static_cast<const void*>(refs_) : static_cast<const void*>(flat_); }
  /// The trips themselves when they lie side by side (a view of a vector), else none.
  const RoundTrip* contiguous() const { return refs_ ? nullptr : flat_; }
  /// The pointers when the view reads a list of them, else none.
  const RoundTrip* const* pointers() const { return refs_; }
  /// Where the i-th trip lives.
  const RoundTrip* at(std::size_t i) const { return &(*this)[i]; }
  /// A copy of the trips, for a reader that sorts or changes its own list.
  std::vector<RoundTrip> copy() const { return std::vector<RoundTrip>(begin(), end()); }

 private:
  const RoundTrip* flat_{};
  const RoundTrip* const* refs_{};
  std::size_t size_{};
};

/// Where a view's trips lie in it, found by where each lives in memory: a range check for
/// trips side by side, a sorted table of the pointers otherwise. Valid while the list the
/// view reads stays where it is.
class TripPositions {
 public:
  TripPositions() = default;
  explicit TripPositions(TripView trips) : flat_(trips.contiguous()), size_(trips.size()) {
    if (flat_) return;
    byAddress_.reserve(trips.size());
    for (std::size_t i = 0; i < trips.size(); ++i) byAddress_.emplace_back(trips.at(i), static_cast<std::uint32_t>(i));
    // A trip listed twice is found at its first place.
    std::sort(byAddress_.begin(), byAddress_.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return std::less<>{}(a.first, b.first);
      return a.second < b.second;
    });
  }

  /// The position of `trip` in the view; none when it is not one of the view's own (a copy
  /// elsewhere in memory is not).
  std::optional<std::size_t> of(const RoundTrip* trip) const {
    if (flat_) {
      // Compared as addresses in one order over all memory, as pointers into other storage
      // may not be.
      const std::less<const RoundTrip*> before;
      if (before(trip, flat_) || !before(trip, flat_ + size_)) return std::nullopt;
      return static_cast<std::size_t>(trip - flat_);
    }
    const auto found = std::lower_bound(byAddress_.begin(), byAddress_.end(), trip,
                                        [](const auto& entry, const RoundTrip* t) { return std::less<>{}(entry.first, t); });
    if (found == byAddress_.end() || found->first != trip) return std::nullopt;
    return found->second;
  }

 private:
  const RoundTrip* flat_{};
  std::size_t size_{};
  std::vector<std::pair<const RoundTrip*, std::uint32_t>> byAddress_{};
};

}  // namespace qx
