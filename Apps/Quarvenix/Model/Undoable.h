#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace qx::app {

/// The undo history as a capability records a change of its own in it: the change's name and what
/// reverts it. The model's undo implements it; a capability is given it when made.
class Undoable {
 public:
  /// What the toast of a change says beside its name: the text shown in its place, one more
  /// sentence to speak, and what the rules that are on keep before and after the change (USD).
  struct Toast {
    std::optional<std::string> shown{};
    std::optional<std::string> spoken{};
    std::optional<std::pair<double, double>> keeps{};
  };
  virtual void undoable(const std::string& name, std::function<void()> revert) = 0;
  /// A change with what its toast says beside its name.
  virtual void undoable(const std::string& name, const Toast& toast, std::function<void()> revert) = 0;
  /// Forgets every step and the toast: their reverts refer to records being replaced.
  virtual void clearUndo() = 0;

 protected:
  ~Undoable() = default;
};

}  // namespace qx::app
