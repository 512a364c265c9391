#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "Records/Replay.h"

namespace qx {

struct RoundTrip;

/// The trips that break one rule, in the checker's order, each with what the rule would
/// have changed (or no effect when the rule only flags the trip).
///
/// A review keeps the hits of every candidate setting it weighs, so they are held compact:
/// a pointer per hit, and an effect stored only where it is not a plain skip. Most rules
/// skip every trip they flag; such a list holds nothing but its pointers. A list whose hits
/// differ in kind keeps one mark byte per hit beside them. A hit is read as a (trip,
/// effect) pair made on the fly, so a reader that needs the trips only reads `trips()`.
class RuleHits {
 public:
  using Effect = Replay::Effect;
  using value_type = std::pair<const RoundTrip*, std::optional<Effect>>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RuleHits::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    using pointer = void;

    const_iterator() = default;
    value_type operator*() const { return hits_->at(hit_, stored_); }
    const_iterator& operator++() {
      if (hits_->markAt(hit_) == Mark::stored) ++stored_;
      ++hit_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.hit_ == b.hit_; }

   private:
    friend class RuleHits;
    const_iterator(const RuleHits* hits, std::size_t hit, std::size_t stored)
        : hits_(hits), hit_(hit), stored_(stored) {}
    const RuleHits* hits_{};
    std::size_t hit_{};
    std::size_t stored_{};  ///< the place in `effects_` of the next stored effect
  };
  using iterator = const_iterator;

  RuleHits() = default;
  RuleHits(std::initializer_list<value_type> hits);
  /// The hits of a list of pairs (a written rule's, say), in order.
  RuleHits(const std::vector<value_type>& hits);

  void emplace_back(const RoundTrip* trip, std::optional<Effect> effect) {
    if (!effect) return add(trip, Mark::none);
    if (std::holds_alternative<Replay::Skip>(*effect)) return add(trip, Mark::skip);
    effects_.push_back(std::move(*effect));
    add(trip, Mark::stored);
  }
  /// A trip the rule does not let the trader open: nothing stored but the pointer.
  void emplace_back(const RoundTrip* trip, Replay::Skip) { add(trip, Mark::skip); }
  void push_back(const value_type& hit) { emplace_back(hit.first, hit.second); }

  std::size_t size() const { return trips_.size(); }
  bool empty() const { return trips_.empty(); }
  void reserve(std::size_t count) { trips_.reserve(count); }
  void clear();

  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, trips_.size(), effects_.size()}; }
  value_type front() const { return *begin(); }

  /// The trips hit, in order.
  std::span<const RoundTrip* const> trips() const { return trips_; }

  friend bool operator==(const RuleHits& a, const RuleHits& b);

 private:
  enum class Mark : std::uint8_t { none, skip, stored };

  void add(const RoundTrip* trip, Mark mark) {
    if (marks_.empty() && (mark == uniform_ || trips_.empty())) {
      uniform_ = mark;
      trips_.push_back(trip);
      return;
    }
    addMarked(trip, mark);
  }
  /// `add` once the hits differ in kind.
  void addMarked(const RoundTrip* trip, Mark mark);
  Mark markAt(std::size_t hit) const { return marks_.empty() ? uniform_ : marks_[hit]; }
  value_type at(std::size_t hit, std::size_t stored) const {
    switch (markAt(hit)) {
      case Mark::none:
        return {trips_[hit], std::nullopt};
      case Mark::skip:
        return {trips_[hit], Effect{Replay::Skip{}}};
      case Mark::stored:
        break;
    }
    return {trips_[hit], effects_[stored]};
  }

  std::vector<const RoundTrip*> trips_{};
  /// Each hit's mark; empty while every hit has the mark `uniform_`.
  std::vector<Mark> marks_{};
  Mark uniform_{Mark::none};
  /// The effects other than a skip, in the order of their hits.
  std::vector<Effect> effects_{};
};

}  // namespace qx
