#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/CashSource.h"
#include "Records/RuleSpec.h"

namespace qx {

struct RoundTrip;

/// One movement of money into or out of the trading account. `usd` is a magnitude; the
/// direction comes from the kind.
struct CashFlow {
  enum class Kind { deposit, withdrawal, positionIn, positionOut, opening, unseenIn, unseenOut };

  Network network{};
  std::string txID{};
  Date time{};
  std::optional<AssetID> asset{};
  double qty{};
  double usd{};
  Kind kind{Kind::deposit};
  std::optional<std::string> counterparty{};
  CashSource source{};
  /// Only for position flows standing for a token the trader left out of the ledger.
  bool removed{false};

  /// network id | txID | kind | asset address (nothing without an asset).
  std::string id() const;
  /// deposit, positionIn, opening and unseenIn bring money in.
  bool isIn() const;

  bool operator==(const CashFlow&) const = default;
};

/// The case name of a kind: "deposit", "withdrawal", "positionIn", ...
std::string_view toString(CashFlow::Kind kind);

/// One inflow treated as a purchase of units of the account.
struct Tranche {
  CashFlow flow{};
  double navpuIn{};
  double units{};
  double unitsLeft{};
  double paidOut{};
  double valueNow{};
  /// The lowest value per unit while the tranche held units; never above `navpuIn`.
  double lowest{};
  /// For a deposit not coming back from an earlier send: seconds since the latest bad day
  /// or stop start at or before it.
  std::optional<double> sinceTrigger{};
  /// Value per unit a week after the inflow over `navpuIn`, minus 1.
  std::optional<double> week{};
  bool isReload{false};

  std::string id() const { return flow.id(); }
  /// lowest / navpuIn − 1 when navpuIn > 0, else 0.
  double drawdown() const;

  bool operator==(const Tranche&) const = default;
};

/// One point of the account value series; `navpu` absent while the account holds no units.
struct NAVPoint {
  Date time{};
  double nav{};
  std::optional<double> navpu{};
  bool operator==(const NAVPoint&) const = default;
};

/// The habit of adding money shortly after a bad day or a stop.
struct ReloadFinding {
  double window{};
  std::optional<double> loss{};
  std::vector<Tranche> reloads{};
  std::vector<Tranche> calm{};
  std::optional<double> chance{};
  std::optional<RuleSpec> spec{};
  std::optional<double> weekLoss{};

  /// The finding over the tranches of one build; marks the counted deposits among
  /// `tranches` with their time since a trigger and whether they are reloads. None without
  /// a counted deposit (a deposit not coming back from an earlier send).
  static std::optional<ReloadFinding> make(std::vector<Tranche>& tranches, const std::vector<RoundTrip>& trips,
                                           const std::vector<Date>& stopStarts, const Calendar& calendar, Date now);

  double reloadIn() const;
  double reloadNow() const;
  double calmIn() const;
  double calmNow() const;

  bool operator==(const ReloadFinding&) const = default;
};

/// A double's hash that folds −0 into 0, as the two compare equal.
std::size_t hashDouble(double value) noexcept;

}  // namespace qx

template <>
struct std::hash<qx::CashFlow> {
  std::size_t operator()(const qx::CashFlow& flow) const noexcept;
};
template <>
struct std::hash<qx::Tranche> {
  std::size_t operator()(const qx::Tranche& tranche) const noexcept;
};
template <>
struct std::hash<qx::NAVPoint> {
  std::size_t operator()(const qx::NAVPoint& point) const noexcept;
};
template <>
struct std::hash<qx::ReloadFinding> {
  std::size_t operator()(const qx::ReloadFinding& finding) const noexcept;
};
