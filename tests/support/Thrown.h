#pragma once

#include "Foundation/Network.h"
#include "Records/SourceError.h"

#include <gtest/gtest.h>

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

}  // namespace qx
