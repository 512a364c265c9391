#pragma once

#include "Foundation/Http.h"

namespace qx::test {

/// Plays a machine with or without a network path for the life of the object: a host that
/// cannot be reached then counts as this machine being offline, or as that host's failure.
class NetworkPath {
 public:
  explicit NetworkPath(bool present) { setNetworkPathProbe([present] { return present; }); }
  ~NetworkPath() { setNetworkPathProbe({}); }
  NetworkPath(const NetworkPath&) = delete;
  NetworkPath& operator=(const NetworkPath&) = delete;
};

}  // namespace qx::test
