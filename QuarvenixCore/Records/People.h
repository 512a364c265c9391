#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Records/Blend.h"

namespace qx {

/// The public wallets of the reference population whose habits look like the trader's,
/// and how they fared.
struct Twins {
  /// A share with its 90% interval.
  struct Share {
    double value{};
    double low{};
    double high{};
    bool operator==(const Share&) const = default;
  };

  /// A habit that separates the profitable twins from the others.
  struct Difference {
    std::string feature{};   ///< the habit's fingerprint key
    std::string rule{};      ///< key of the rule that addresses it
    std::string ruleName{};  ///< that rule's name
    std::string text{};      ///< profitable twins against the others, in the trader's language
    std::optional<std::string> mine{};  ///< the trader's own value; none when unknown
    double size{};  ///< the standardised difference, the sort key
    bool operator==(const Difference&) const = default;
  };

  std::int64_t count{};
  Share stillTrading{};
  Share profitable{};
  /// Twins per result bucket 0 to 8.
  std::array<std::int64_t, 9> results{};
  /// At most three, largest first.
  std::vector<Difference> differences{};
  std::string from{};  ///< first month the population covers ("2024-01")
  std::string to{};    ///< last month
  bool operator==(const Twins&) const = default;
};

/// What the twins' fitted settings say about one rule kind.
struct Prior {
  /// Mean and spread of the twins' later effects, in multiples of the usual trade size.
  struct Effect {
    double mean{};
    double sd{};
    bool operator==(const Effect&) const = default;
  };

  std::string kind{};       ///< the rule key
  std::int64_t wallets{};   ///< twins with a fitted setting for it
  double center{};          ///< their mean threshold code
  double tau2{};            ///< spread of true settings between wallets, at least 0.25
  std::optional<Effect> effect{};
  bool operator==(const Prior&) const = default;
};

/// How comparable public wallets fared, the public priors per rule kind, and the proposed
/// rules blended with them; kept in the review.
struct People {
  Twins twins{};
  /// By rule key.
  std::map<std::string, Prior> priors{};
  /// By insight id.
  std::map<std::string, Blend> blends{};
  /// By insight id: the twins' evidence and the trader's own estimate together support the
  /// rule; the value is the prior's wallets.
  std::map<std::string, std::int64_t> support{};
  bool operator==(const People&) const = default;

  /// "Data: public swaps from Dune (Jan 2024 to May 2026). …", in the trader's language.
  std::string source() const;
  /// A year-month text ("2025-03") as the abbreviated month and year ("Mar 2025") in the
  /// trader's locale; any other text unchanged.
  static std::string monthText(const std::string& text);
};

}  // namespace qx
