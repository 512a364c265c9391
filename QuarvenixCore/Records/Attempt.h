#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Records/Try.h"

namespace qx {

/// Failed buy tries of one token that belong together: one burst that ended with a buy
/// that landed, or with the trader giving up. Its tries are the ones the review's list of
/// every failed try holds, shared; an attempt is in turn shared, boxed, by the trip it
/// landed on or by the report that lists it given up.
struct Attempt {
  /// A buy of the token landed: the id of the round trip it belongs to and its fill time.
  struct Landed {
    std::string tripID{};
    Date at{};
    bool operator==(const Landed&) const = default;
  };
  /// No buy landed.
  struct GaveUp {
    bool operator==(const GaveUp&) const = default;
  };
  using Outcome = std::variant<Landed, GaveUp>;

  AssetID asset{};
  std::vector<Boxed<Try>> tries{};  ///< oldest first (by `at`, then `txID`); never empty, none of them empty
  Outcome outcome = GaveUp{};

  /// The asset's network id, ":", and the first try's transaction id.
  std::string id() const;
  /// The first try's time.
  Date start() const;
  /// The landed buy's time, or the last try's time for an attempt given up.
  Date end() const;
  /// `end` − `start`.
  double seconds() const { return end() - start(); }
  /// Last try's priority ÷ first try's, with two tries or more and a first priority above 0.
  std::optional<double> feeRaise() const;
  /// Last try's limit price ÷ first try's − 1, under the same conditions as `feeRaise`.
  std::optional<double> limitRaise() const;
  bool landed() const { return std::holds_alternative<Landed>(outcome); }

  bool operator==(const Attempt&) const = default;
};

}  // namespace qx
