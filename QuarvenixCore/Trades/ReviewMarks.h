#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Records/LedgerPolicy.h"
#include "Records/Review.h"
#include "Records/ReviewMark.h"
#include "Records/RoundTrip.h"
#include "Records/Trust.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// The key texts under which review marks (and the alerts and coaching answers of the same
/// wallet set) are kept.
namespace ReviewKey {

/// Each wallet as its address exactly as stored, ":", and its network ids in catalogue
/// order joined by "+"; those texts sorted and joined by ","; "|native" appended when native
/// coins count as positions. The order of the wallets and of their networks does not count.
std::string walletsKey(const std::vector<Wallet>& wallets, bool nativeIsPosition);
std::string of(const std::vector<Wallet>& wallets, const LedgerPolicy& policy);
/// The wallet set's key under the review's policy, with "|first look" when the review read
/// only the recent end of a history.
std::string alerts(const std::vector<Wallet>& wallets, const Review& review);

}  // namespace ReviewKey

/// The mark of a review alone: its date, the latest close among its scored trips and its
/// statistics' count and result.
ReviewMark reviewMark(const Review& review);
/// The same with a mark per proposed rule of the book and, when the rules that are on are
/// given, what they keep.
ReviewMark reviewMark(const Review& review, const RuleBook& book, const std::optional<RuleBook::RuleIDs>& on);
/// The mark of one proposed rule: its grade, its kind's setting and canonical JSON, and what
/// it keeps.
RuleMark ruleMark(const RuleBook::Rule& rule);

/// One change of one proposed rule since a base mark.
struct RuleChange {
  /// Ordered by raw value: weaker first.
  enum class Kind { weaker = 0, stronger = 1, fresh = 2, moved = 3 };

  std::string id{};
  Kind kind{Kind::fresh};
  std::optional<Trust::Grade> wasGrade{};
  std::optional<Trust::Grade> grade{};
  /// The setting in the base mark, only when the setting moved.
  std::optional<std::string> wasSetting{};
  std::optional<std::string> setting{};
  std::optional<double> keeps{};

  /// The changes of the book's rules against a base mark's rule marks, weaker, stronger,
  /// new, then moved, each kind in book order; empty without base marks. Rules no longer in
  /// the book give no change.
  static std::vector<RuleChange> build(const RuleBook& book,
                                       const std::optional<std::map<std::string, RuleMark>>& previous);

  bool operator==(const RuleChange&) const = default;
};

/// What happened since a base mark: the scored trades closed after its last close.
struct SinceLast {
  Date since{};
  /// Oldest close first.
  std::vector<RoundTrip> trades{};
  double pnl{};
  std::int64_t wins{};
  /// Trades that broke a rule that is on; the caller fills it in (`countBroken`).
  std::int64_t brokeRules{};

  std::int64_t losses() const { return static_cast<std::int64_t>(trades.size()) - wins; }
  /// The number of `trades` that broke at least one of the rules that are on.
  std::int64_t countBroken(const RuleBook& book, const RuleBook::RuleIDs& on) const;

  /// None without a base mark, less than an hour after its date, or without new trades.
  static std::optional<SinceLast> build(const std::vector<RoundTrip>& trips, const std::optional<ReviewMark>& previous,
                                        Date now);
};

}  // namespace qx
