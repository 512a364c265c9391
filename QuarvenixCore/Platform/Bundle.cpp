/*
 * Keeps one identifier for the whole process behind a mutex; readers get a copy, so a later set
 * leaves strings already handed out unchanged.
 */
#include "Platform/Bundle.h"

#include <mutex>

namespace qx::Bundle {
namespace {

struct State {
  std::mutex mutex;
  std::optional<std::string> identifier;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void setIdentifier(std::string identifier) {
  std::lock_guard lock(state().mutex);
  state().identifier = std::move(identifier);
}

std::optional<std::string> identifier() {
  std::lock_guard lock(state().mutex);
  return state().identifier;
}

}  // namespace qx::Bundle
