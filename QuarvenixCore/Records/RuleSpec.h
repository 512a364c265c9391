#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Replay.h"
#include "Records/RuleHits.h"
#include "Records/RuleProgram.h"

namespace qx {

struct RoundTrip;
struct RuleSpec;
struct RuleVariant;

/// The settings of the built-in rule kinds, one record per kind.
namespace rule_kind {

/// Sell each position this long after entry.
struct TimeStop { double limit{}; };
/// Sell when a position is down this fraction from its entry.
struct PriceStop { double stop{}; };
/// After a losing exit, no new buy for this long.
struct Cooldown { double window{}; };
/// After this many losses on one token in one day, no more trades on it that day.
struct TokenLimit { std::int64_t losses{}; };
/// When the day is down this much, no more trades that day.
struct DailyStop { double limit{}; };
/// No trade whose round-trip fees would exceed this.
struct FeeCap { double cap{}; };
/// Cap each position at `cap`; `above` is the size the proposing finding called large.
struct SizeCap { double above{}; double cap{}; };
/// For `window` after a losing exit, cap the next position at `cap`; `minSize` is the
/// size from which a position after a loss counts as sized up.
struct SizeAfterLoss { double minSize{}; double cap{}; double window{}; };
/// No buy of a token that rose this fraction or more over the prior week.
struct EntryFilter { double runUp{}; };
/// No new trades in the four-hour block `block` (hours 4·block to 4·block + 4).
struct TradingHours { std::int64_t block{}; };
/// No buy of a token younger than this.
struct TokenAge { double minAge{}; };
/// No new trades on this weekday (1 Sunday … 7 Saturday; larger numbers wrap).
struct Weekday { std::int64_t day{}; };
/// No sale sooner than this after buying.
struct HoldRule { double minHold{}; };
/// A position open longer than this is to be sold or kept with a note.
struct ReviewOld { double limit{}; };
/// Sell once a position is up this fraction.
struct TakeProfit { double target{}; };
/// Once a position is up `arm`, sell when it falls `trail` from its high.
struct TrailingStop { double trail{}; double arm{}; };
/// At most `max` trades in a session; a pause longer than `gap` starts a new one.
struct SessionTrades {
  std::int64_t max{};
  double gap{};
  /// How many trips a session may hold before the rule acts: `max`, with a negative
  /// maximum (outside the model, but storable) counted as 0.
  std::size_t allowed() const { return max > 0 ? static_cast<std::size_t>(max) : 0; }
};
/// No new trade more than `limit` after the session's first trade.
struct SessionLength { double limit{}; double gap{}; };
/// When the day is up this much, no more trades that day.
struct ProfitLock { double after{}; };
/// No adding to a position while it is this fraction or more below its average entry.
struct AddToLoser { double drop{}; };
/// After losing on a token, no new buy of it for this long.
struct TokenWait { double window{}; };
/// No new position while this many are open.
struct OpenLimit { std::int64_t positions{}; };
/// No buy of a token whose market cap is under this.
struct CapLimit { double min{}; };
/// No buy with this many or more transactions ahead of it on the token.
struct LineLimit { std::int64_t max{}; };
/// After a day lost `loss` or more, no new funds for `window`.
struct ReloadWait { double window{}; double loss{}; };
/// Sell when this share of the wallets that bought near the entry have sold.
struct RoomLeft { double share{}; };
/// Stop buying a token after this many buys of it the chain did not complete.
struct TryLimit { std::int64_t tries{}; };
/// Exit a position as soon as these rules would block buying the token again.
struct BuyAgain {
  /// Starts empty. Written without `{}`: that would build the list while RuleSpec, which
  /// it nests, is still incomplete; the members below are defaulted once it is complete.
  std::vector<RuleSpec> rules;

  BuyAgain();
  BuyAgain(std::vector<RuleSpec> rules);
  BuyAgain(const BuyAgain&);
  BuyAgain(BuyAgain&&) noexcept;
  BuyAgain& operator=(const BuyAgain&);
  BuyAgain& operator=(BuyAgain&&) noexcept;
  ~BuyAgain();
};
/// No buy of tokens from one source; `source` names it, `name` shows it.
struct SourceMute { std::string source{}; std::string name{}; };
/// No buy of a token whose creator or funder was near this many of the trader's losses.
struct KnownSeller { std::int64_t links{}; };
/// No buy with money that a run of this many losing trades passed along.
struct ChainLimit { std::int64_t hops{}; };
/// Above this drift score, buy at most `scale` of the usual size.
struct DriftCap { double above{}; double scale{}; };
/// The most money the vault sends per day.
struct Allowance { double perDay{}; };

}  // namespace rule_kind

/// One trading rule as the whole system passes it around: one of 33 built-in kinds with
/// its settings, or a rule the trader wrote (`program`). Durations are seconds, fractions
/// plain ratios (0.15 is 15 %), money US dollars, counts 64-bit integers.
struct RuleSpec {
  // The settings of each built-in kind (see rule_kind).
  using TimeStop = rule_kind::TimeStop;
  using PriceStop = rule_kind::PriceStop;
  using Cooldown = rule_kind::Cooldown;
  using TokenLimit = rule_kind::TokenLimit;
  using DailyStop = rule_kind::DailyStop;
  using FeeCap = rule_kind::FeeCap;
  using SizeCap = rule_kind::SizeCap;
  using SizeAfterLoss = rule_kind::SizeAfterLoss;
  using EntryFilter = rule_kind::EntryFilter;
  using TradingHours = rule_kind::TradingHours;
  using TokenAge = rule_kind::TokenAge;
  using Weekday = rule_kind::Weekday;
  using HoldRule = rule_kind::HoldRule;
  using ReviewOld = rule_kind::ReviewOld;
  using TakeProfit = rule_kind::TakeProfit;
  using TrailingStop = rule_kind::TrailingStop;
  using SessionTrades = rule_kind::SessionTrades;
  using SessionLength = rule_kind::SessionLength;
  using ProfitLock = rule_kind::ProfitLock;
  using AddToLoser = rule_kind::AddToLoser;
  using TokenWait = rule_kind::TokenWait;
  using OpenLimit = rule_kind::OpenLimit;
  using CapLimit = rule_kind::CapLimit;
  using LineLimit = rule_kind::LineLimit;
  using ReloadWait = rule_kind::ReloadWait;
  using RoomLeft = rule_kind::RoomLeft;
  using TryLimit = rule_kind::TryLimit;
  using BuyAgain = rule_kind::BuyAgain;
  using SourceMute = rule_kind::SourceMute;
  using KnownSeller = rule_kind::KnownSeller;
  using ChainLimit = rule_kind::ChainLimit;
  using DriftCap = rule_kind::DriftCap;
  using Allowance = rule_kind::Allowance;

  /// The 34 kinds in their fixed order; the position is the case number.
  enum class Case {
    timeStop, priceStop, cooldown, tokenLimit, dailyStop, feeCap, sizeCap, sizeAfterLoss, entryFilter,
    tradingHours, tokenAge, weekday, holdRule, reviewOld, takeProfit, trailingStop, sessionTrades,
    sessionLength, profitLock, addToLoser, tokenWait, openLimit, capLimit, lineLimit, reloadWait, roomLeft,
    tryLimit, buyAgain, sourceMute, knownSeller, chainLimit, driftCap, allowance, program,
  };

  using Value = std::variant<TimeStop, PriceStop, Cooldown, TokenLimit, DailyStop, FeeCap, SizeCap, SizeAfterLoss,
                             EntryFilter, TradingHours, TokenAge, Weekday, HoldRule, ReviewOld, TakeProfit,
                             TrailingStop, SessionTrades, SessionLength, ProfitLock, AddToLoser, TokenWait, OpenLimit,
                             CapLimit, LineLimit, ReloadWait, RoomLeft, TryLimit, BuyAgain, SourceMute, KnownSeller,
                             ChainLimit, DriftCap, Allowance, RuleProgram>;

  Value value{};

  // Copying, moving and destroying a value of 34 kinds instantiates the variant's tables of
  // 34 cases; declared here and defaulted in RuleSpec.cpp, they are compiled once instead of
  // in every file that copies a rule. The same holds for every type that holds a large
  // variant or a JSON value and is copied in many files.
  RuleSpec();
  RuleSpec(const RuleSpec&);
  RuleSpec(RuleSpec&&) noexcept;
  RuleSpec& operator=(const RuleSpec&);
  RuleSpec& operator=(RuleSpec&&) noexcept;
  ~RuleSpec();
  /// A rule of one kind: RuleSpec{RuleSpec::PriceStop{0.15}}, or RuleSpec{program}.
  template <typename Kind>
    requires std::is_constructible_v<Value, Kind&&> && (!std::is_same_v<std::remove_cvref_t<Kind>, RuleSpec>)
  RuleSpec(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  Case kind() const { return static_cast<Case>(value.index()); }
  /// The settings of one kind, or none when the rule is of another kind.
  template <typename Kind>
  const Kind* as() const { return std::get_if<Kind>(&value); }

  /// The display name ("Time stop"), in the trader's language; a written rule's own name.
  std::string name() const;
  /// The short key that tells kinds apart ("timestop"); "own." and the slug of a written rule.
  std::string key() const;
  /// The setting as a short text ("45 minutes", "3 losses", "20% from the high").
  std::string setting() const;
  /// The group ("Exit", "Entry", "Session", "Fees", "Size", "Position", "Money"); for a
  /// written rule "Trade type" when its name ends in " […]", else "Your rule".
  std::string group() const;
  /// Whether the rule concerns the whole account rather than the trades on one network; a
  /// written rule is personal when it names no network.
  bool isPersonal() const;
  /// Whether the rule judges a token at entry: the run-up, token-age, market-cap and
  /// place-in-line kinds, and a written buy rule that skips on a condition whose every test
  /// reads one of the token-entry facts (token.age, token.cap, token.runup, token.on_curve,
  /// line.rank) and that has no problem. A buy-again rule is made of such rules.
  bool isTokenEntry() const;
  /// The rule's nearby settings (see Rules/RuleVariants.h).
  using Variant = RuleVariant;

  /// The built-in sell rule that a written rule's action amounts to: sell after is a time
  /// stop, sell at a price stop (below 0) or a profit target, trail a trailing stop.
  static std::optional<RuleSpec> sellSpec(const RuleProgram& program);

  /// The trips that break the rule, each with what the rule would have changed (or no
  /// effect when the rule only flags the trip); the rule checker (Rules/RuleChecker.h)
  /// gives them.
  using Violations = std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>>;
  /// The same violations pointing at their trips, held compact (see Records/RuleHits.h).
  using Hits = RuleHits;

  /// The waiting window and bad-day loss of a rule that holds back new deposits.
  struct Reload {
    double window{};
    std::optional<double> loss{};
    bool operator==(const Reload&) const = default;
  };

  /// Same kind and equal settings: reals as numbers (0 equals -0, NaN equals nothing),
  /// nested rules in order, written rules by their text alone.
  friend bool operator==(const RuleSpec& a, const RuleSpec& b);
};

/// One nearby setting of a rule: its label (the rule's setting text, the same on every call,
/// so a label finds its variant again), the rule with that setting, and whether that rule
/// is the rule itself.
struct RuleVariant {
  std::string label{};
  RuleSpec spec{};
  bool isFitted = false;
  friend bool operator==(const RuleVariant&, const RuleVariant&) = default;
};

namespace rule_kind {
inline BuyAgain::BuyAgain() = default;
inline BuyAgain::BuyAgain(std::vector<RuleSpec> rules) : rules(std::move(rules)) {}
inline BuyAgain::BuyAgain(const BuyAgain&) = default;
inline BuyAgain::BuyAgain(BuyAgain&&) noexcept = default;
inline BuyAgain& BuyAgain::operator=(const BuyAgain&) = default;
inline BuyAgain& BuyAgain::operator=(BuyAgain&&) noexcept = default;
inline BuyAgain::~BuyAgain() = default;
}  // namespace rule_kind

/// The case name, which is also its JSON key ("timeStop" … "program").
std::string_view toString(RuleSpec::Case kind);
std::optional<RuleSpec::Case> ruleSpecCaseFromString(std::string_view text);

/// {"<case>": {<field>: <value>, …}}; a written rule is {"program": {"_0": "<text>"}}.
/// Writing refuses a setting that is not finite (EncodingError). Reading ignores members
/// that name no case and fails with "Invalid number of keys found, expected one." unless
/// exactly one does; a missing or mistyped setting fails; buyAgain rules nest at most
/// kMaxRuleNesting levels deep.
void to_json(nlohmann::json& j, const RuleSpec& spec);
void from_json(const nlohmann::json& j, RuleSpec& spec);

/// How deep buyAgain rules may nest in a stored rule; deeper ones do not read, so that no
/// stored or synced text can make reading recurse without end.
inline constexpr int kMaxRuleNesting = 32;

}  // namespace qx

template <>
struct std::hash<qx::RuleSpec> {
  std::size_t operator()(const qx::RuleSpec& spec) const noexcept;
};
