#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "Records/RoundTrip.h"

namespace qx {

/// Trips of a list someone else keeps, in an order of their own, pointed at rather than
/// copied: iterating gives the trips themselves, so a loop over a list of trips reads one
/// of these unchanged. Valid while the trips it points at are.
class TripRefs {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RoundTrip;
    using difference_type = std::ptrdiff_t;
    using pointer = const RoundTrip*;
    using reference = const RoundTrip&;

    const_iterator() = default;
    explicit const_iterator(const RoundTrip* const* at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    const RoundTrip* const* at_{};
  };
  using iterator = const_iterator;
  using value_type = RoundTrip;
  using size_type = std::size_t;

  TripRefs() = default;

  void reserve(std::size_t count) { refs_.reserve(count); }
  void push_back(const RoundTrip& trip) { refs_.push_back(&trip); }

  std::size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  const RoundTrip& operator[](std::size_t i) const { return *refs_[i]; }
  const RoundTrip& front() const { return *refs_.front(); }
  const RoundTrip& back() const { return *refs_.back(); }
  const_iterator begin() const { return const_iterator(refs_.data()); }
  const_iterator end() const { return const_iterator(refs_.data() + refs_.size()); }

  /// The trips pointed at, in order.
  const std::vector<const RoundTrip*>& pointers() const { return refs_; }

 private:
  std::vector<const RoundTrip*> refs_;
};

}  // namespace qx
