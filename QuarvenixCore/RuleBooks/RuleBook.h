#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/Advice.h"
#include "Records/Blend.h"
#include "Records/Insight.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/Trust.h"

namespace qx {

struct Review;
struct Validation;

/// Where a proposed rule stands: out of the replay, tried in it, or adopted.
enum class RuleState { off, trying, following };

/// "off", "trying", "following".
std::string_view toString(RuleState state);
std::optional<RuleState> ruleStateFromString(std::string_view text);

/// The rules a review proposes, in book order, with what each would have changed on the
/// review's closed trips. Built once and never changed; the trader's states come from the
/// choices and adopted rules passed into each call. Copies share one memo of results, so a
/// book may be handed to several threads.
struct RuleBook {
  /// Rule id → true (in the replay) or false (out of it).
  using Choices = std::map<std::string, bool>;
  /// A set of rule ids that are on.
  using RuleIDs = std::set<std::string>;

  /// One proposed rule.
  struct Rule {
    Insight insight{};
    Advice advice{};
    std::string name{};
    std::string text{};
    std::string kind{};
    /// How much the closed trips' total result changes under this rule alone.
    std::optional<double> keeps{};
    std::int64_t touches{};
    std::set<std::string> trips{};
    std::optional<Trust> trust{};
    std::optional<Estimate> range{};
    std::optional<Blend> blend{};
    /// The network the rule is pinned to.
    std::optional<Network> home{};

    const std::string& id() const { return insight.id; }
    const std::optional<Network>& network() const { return insight.network; }
    /// "Price stop on Solana" with the insight's network; the bare name without one.
    std::string fullName() const;
    /// The id an adoption of this rule carries: home network id, ".", kind key; the rule id
    /// without a home.
    std::string pinID() const;
    /// In the replay when the trader made no choice: no trust, or solid trust.
    bool startsOn() const;
  };

  /// The rules one trip broke, in the index's order: a view of the book's own rules, valid
  /// while the book lives. Reading what a trip broke copies no rule.
  class Broken {
   public:
    class Iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Rule;
      using difference_type = std::ptrdiff_t;
      using pointer = const Rule*;
      using reference = const Rule&;

      Iterator() = default;
      Iterator(const std::vector<Rule>* rules, const std::size_t* at) : rules_(rules), at_(at) {}
      const Rule& operator*() const { return (*rules_)[*at_]; }
      const Rule* operator->() const { return &(*rules_)[*at_]; }
      Iterator& operator++() {
        ++at_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++at_;
        return before;
      }
      friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

     private:
      const std::vector<Rule>* rules_{};
      const std::size_t* at_{};
    };

    Broken() = default;
    Broken(const std::vector<Rule>& rules, const std::vector<std::size_t>& positions)
        : rules_(&rules), positions_(&positions) {}

    Iterator begin() const { return positions_ ? Iterator(rules_, positions_->data()) : Iterator(); }
    Iterator end() const { return positions_ ? Iterator(rules_, positions_->data() + positions_->size()) : Iterator(); }
    std::size_t size() const { return positions_ ? positions_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Rule& operator[](std::size_t i) const { return (*rules_)[(*positions_)[i]]; }
    /// The positions in the book's `rules`, in the index's order.
    const std::vector<std::size_t>& positions() const {
      static const std::vector<std::size_t> none;
      return positions_ ? *positions_ : none;
    }

   private:
    const std::vector<Rule>* rules_{};
    const std::vector<std::size_t>* positions_{};
  };

  /// One point of the cumulative result series.
  struct Point {
    std::int64_t id{};
    Date date{};
    double actual{};
    double replayed{};
    bool operator==(const Point&) const = default;
  };

  /// The results computed for sets of rules, shared by every copy of one book. Each map has
  /// its own lock, held only for one lookup or one store.
  class Memo {
   public:
    struct Key {
      RuleIDs on{};
      Date day{};
      auto operator<=>(const Key&) const = default;
    };

    template <class K, class V>
    class Cache {
     public:
      std::optional<V> find(const K& key) const {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
      }
      void store(const K& key, V value) {
        std::lock_guard<std::mutex> guard(lock_);
        values_.insert_or_assign(key, std::move(value));
      }
      std::size_t size() const {
        std::lock_guard<std::mutex> guard(lock_);
        return values_.size();
      }

     private:
      mutable std::mutex lock_;
      std::map<K, V> values_;
    };

    Cache<RuleIDs, double> delta;
    Cache<RuleIDs, std::map<std::string, double>> withRules;
    Cache<RuleIDs, std::map<std::string, Replay::Change>> changes;
    Cache<Key, std::optional<Estimate>> estimate;
    Cache<RuleIDs, std::vector<Point>> series;
  };

  std::vector<Rule> rules{};
  /// The review's closed trips by close time.
  std::vector<RoundTrip> closed{};
  Boxed<Validation> validation{};
  /// Trip id → positions in `rules` of the rules whose replay acts on the trip.
  std::map<std::string, std::vector<std::size_t>> brokenIndex{};
  std::shared_ptr<Memo> memo{std::make_shared<Memo>()};

  RuleBook() = default;
  /// The rules `calendar` is used to find the trips of rules without a replay.
  explicit RuleBook(const Review& review, const Calendar& calendar = Calendar::current());

  /// The advice sentence without a leading label ("Price stop: sell …" → "Sell …").
  static std::string text(std::string_view sentence);

  RuleIDs startOn() const;
  /// The first adoption whose id is the rule's pin id; none for a rule without a kind.
  std::optional<AdoptedRule> followed(const Rule& rule, const std::vector<AdoptedRule>& adopted) const;
  RuleState state(const Rule& rule, const Choices& choices, const std::vector<AdoptedRule>& adopted) const;
  RuleIDs on(const Choices& choices, const std::vector<AdoptedRule>& adopted) const;
  bool hasChoices(const Choices& choices) const;
  Choices defaults(const Choices& choices) const;
  /// The choices and adopted rules after putting `rule` in `to`.
  std::pair<Choices, std::vector<AdoptedRule>> setting(const Rule& rule, RuleState to, const Choices& choices,
                                                       const std::vector<AdoptedRule>& adopted, Date at) const;
  std::vector<Rule> trying(const Choices& choices, const std::vector<AdoptedRule>& adopted) const;
  std::pair<Choices, std::vector<AdoptedRule>> followingAll(const Choices& choices, const std::vector<AdoptedRule>& adopted,
                                                            Date at) const;
  /// Adoptions no rule of this book pins.
  std::vector<AdoptedRule> orphans(const std::vector<AdoptedRule>& adopted) const;
  /// The rule with the adoption's pin id, its exact rule kind and a replay.
  std::optional<Rule> rule(const AdoptedRule& replaying) const;
  Broken broken(const RoundTrip& trip) const;
  /// The same, for a trip's id.
  Broken broken(const std::string& tripID) const;

  // Results of the rules that are on.
  std::vector<Rule> replayed(const RuleIDs& on) const;
  std::vector<Replay> replays(const RuleIDs& on) const;
  std::map<std::string, double> withRules(const RuleIDs& on) const;
  double delta(const RuleIDs& on) const;
  std::map<std::string, double> kept(const RuleIDs& on) const;
  std::map<std::string, Replay::Change> changes(const RuleIDs& on) const;
  /// Reused for the whole calendar day of `now`.
  std::optional<Estimate> estimate(const RuleIDs& on, const Calendar& calendar, Date now) const;
  std::vector<Point> series(const RuleIDs& on) const;
  /// The rules that are on as a plain text to copy: title, empty line, then per rule its
  /// numbered sentence and its indented measure (a followed rule's adopted advice).
  std::string playbook(const RuleIDs& on, const std::optional<std::string>& span,
                       const std::vector<AdoptedRule>& adopted) const;
};

/// An adoption of a proposed rule; none for a rule without a kind. The date is cut to the
/// whole second.
std::optional<AdoptedRule> adopting(const RuleBook::Rule& rule, Date at);
/// `adopted` with each rule (that has a kind) pinned: its entry replaced in place, or added.
std::vector<AdoptedRule> pinning(const std::vector<RuleBook::Rule>& rules, std::vector<AdoptedRule> adopted, Date at);
/// The same adoption moved to a new setting, with its advice rewritten for it.
AdoptedRule moved(const AdoptedRule& rule, const RuleSpec& to, Date at);
/// Every standalone occurrence of `old` in `sentence` (not after a digit, "." or ",", not
/// before a digit) replaced by `replacement`.
std::string replacingSetting(const std::string& sentence, const std::string& old, const std::string& replacement);

}  // namespace qx
