#pragma once

#include <optional>
#include <set>
#include <string>

namespace qx::app {

/// The main window's navigation state, as far as the central model prunes and steers it: the
/// page shown, the selected trips and the open pane. The navigation model grows around this.
class Workspace {
 public:
  enum class Page { overview, trades, positions, rules, moreCharts };

  /// The right-hand pane: a trade or a rule by id.
  struct Pane {
    enum class Kind { trade, rule };
    Kind kind{Kind::trade};
    std::string id{};
    bool operator==(const Pane&) const = default;
  };

  Page page{Page::overview};
  std::set<std::string> selection{};
  /// The row the trader is on in the trades list.
  std::optional<std::string> cursor{};
  std::optional<Pane> pane{};

  /// Prunes the state to the trips in `keeping` and the rules in `rules`: the selection is
  /// cut to the kept trips and a pane naming a missing trip or rule is closed. With no
  /// `keeping`, the selection and the pane are cleared.
  void reset(const std::optional<std::set<std::string>>& keeping, const std::set<std::string>& rules);
  /// Selects a sidebar item.
  void select(Page item) { page = item; }
};

}  // namespace qx::app
