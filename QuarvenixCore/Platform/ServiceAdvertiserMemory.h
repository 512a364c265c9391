#pragma once

#include <mutex>
#include <vector>

#include "Platform/ServiceAdvertiser.h"

namespace qx {

/// An advertiser for tests: keeps the services announced now and tells them.
class ServiceAdvertiserMemory final : public ServiceAdvertiser {
 public:
  struct Service {
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    bool operator==(const Service&) const = default;
  };

  std::unique_ptr<Advertisement> advertise(const std::string& name, std::string_view type, std::uint16_t port) override;
  /// The services announced and not withdrawn, in the order they were announced.
  std::vector<Service> active() const;

 private:
  class Handle;
  struct Entry {
    std::uint64_t id = 0;
    Service service;
  };
  void withdraw(std::uint64_t id);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_ = 0;
};

}  // namespace qx
