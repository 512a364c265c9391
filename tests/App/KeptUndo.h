#pragma once

// The undo history a capability made alone records its changes in: each step's name, its toast
// and its revert kept in order, for the test to read and run.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Model/Undoable.h"

namespace qx::app {

class KeptUndo final : public Undoable {
 public:
  void undoable(const std::string& name, std::function<void()> revert) override {
    names.push_back(name);
    toasts.emplace_back();
    reverts.push_back(std::move(revert));
  }
  void undoable(const std::string& name, const Toast& toast, std::function<void()> revert) override {
    names.push_back(name);
    toasts.push_back(toast);
    reverts.push_back(std::move(revert));
  }
  void clearUndo() override {
    ++cleared;
    names.clear();
    toasts.clear();
    reverts.clear();
  }
  /// Runs the revert of step `at`, as the history's undo does: taken out of the history first, so
  /// that it may forget the history or record its redo as it runs.
  void run(std::size_t at) {
    auto revert = reverts.at(at);
    revert();
  }
  /// Runs the newest revert and drops it from the history.
  void undoLast() {
    auto revert = std::move(reverts.back());
    reverts.pop_back();
    revert();
  }
  std::vector<std::string> names;
  std::vector<Toast> toasts;
  std::vector<std::function<void()>> reverts;
  /// How many times the history was forgotten.
  int cleared = 0;
};

}  // namespace qx::app
