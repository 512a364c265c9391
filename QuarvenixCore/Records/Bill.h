#pragma once

#include <cstddef>
#include <optional>

namespace qx {

/// What a transaction, a fill, a trip or a network's trades cost in USD beyond the traded
/// amounts, part by part.
struct Bill {
  double network = 0;   ///< base network fee plus layer-1 data fee (the whole fee without costs)
  double priority = 0;  ///< priority fee
  double tips = 0;      ///< payments to tip accounts
  double apps = 0;      ///< other payments counted as costs
  double rent = 0;      ///< rent deposited for accounts owned by others; lost
  double deposit = 0;   ///< rent deposited for the trader's own accounts; comes back on close
  double refunded = 0;  ///< rent returned by closed accounts
  /// Paid above (buy) or received below (sell) the market price; absent when not measured.
  std::optional<double> impact{};

  /// network + priority + tips + apps + rent. Deposits, refunds and impact stay apart.
  double total() const { return network + priority + tips + apps + rent; }

  /// Every part, and a present impact, times `share`.
  Bill scaled(double share) const;

  Bill& operator+=(const Bill& other);
  friend Bill operator+(Bill lhs, const Bill& rhs) { return lhs += rhs; }

  /// An impact of 0 differs from no impact.
  bool operator==(const Bill&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::Bill> {
  std::size_t operator()(const qx::Bill& bill) const noexcept;
};
