#pragma once

#include "Foundation/Network.h"
#include "Records/SourceError.h"

#include <gtest/gtest.h>

#include <optional>

namespace qx {

/// The SourceError `call` throws; a test failure (and an empty api error) when it throws none.
template <class F>
SourceError sourceErrorOf(F&& call) {
  try {
    call();
  } catch (const SourceError& error) {
    return error;
  }
  ADD_FAILURE() << "no SourceError";
  return SourceError::api(Network::ethereum(), "");
}

/// The error of type E that `call` throws; none when it throws none (other errors pass).
template <class E, class F>
std::optional<E> thrownOf(F&& call) {
  try {
    call();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace qx
