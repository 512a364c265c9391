#pragma once

#include <functional>
#include <string>

namespace qx::app {

/// The undo history as a capability records a change of its own in it: the change's name and what
/// reverts it. The model's undo implements it; a capability is given it when made.
class Undoable {
 public:
  virtual void undoable(const std::string& name, std::function<void()> revert) = 0;

 protected:
  ~Undoable() = default;
};

}  // namespace qx::app
