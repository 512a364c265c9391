#pragma once

#include <string>
#include <utility>
#include <vector>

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

/// Names the program's built-in hosts for the life of the object (stand-ins under `.invalid`,
/// so nothing is asked of the world); none are named afterwards.
class BuiltInHosts {
 public:
  explicit BuiltInHosts(std::vector<std::string> hosts) { setBuiltInHosts(std::move(hosts)); }
  ~BuiltInHosts() { setBuiltInHosts({}); }
  BuiltInHosts(const BuiltInHosts&) = delete;
  BuiltInHosts& operator=(const BuiltInHosts&) = delete;
};

}  // namespace qx::test
