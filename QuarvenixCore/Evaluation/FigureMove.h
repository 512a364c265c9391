#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Records/KeepsMark.h"
#include "RuleBooks/KeepsMarks.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// Why the figure of what the rules keep moved since a stored mark, in four parts: new
/// trades, older trades a longer read found, trades whose price path arrived, and changes
/// in what the rules do (or trades that left the book).
struct FigureMove {
  enum class Kind { fresh, older, paths, rules };

  struct Part {
    std::int64_t trades{};
    double usd{};
    bool operator==(const Part&) const = default;
  };

  Date since{};
  /// Σ of the four parts, added in the order fresh, older, paths, rules.
  double total{};
  Part fresh{};
  Part older{};
  Part paths{};
  Part rules{};

  /// The move from `mark` (taken at `at`) to the book under the rules that are on now; none
  /// when the figure moved by less than half a cent. `reread` says the history was read
  /// further back since the mark, so trades missing from it that closed by its date are
  /// older ones rather than new.
  static std::optional<FigureMove> make(const KeepsMark& mark, Date at, const RuleBook& book,
                                        const RuleBook::RuleIDs& on, bool reread);

  /// The parts worth showing (at least half a cent), largest amount first.
  std::vector<std::pair<Kind, Part>> parts() const;

  bool operator==(const FigureMove&) const = default;
};

}  // namespace qx
