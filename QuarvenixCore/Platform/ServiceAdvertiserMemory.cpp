/*
 * Keeps announced services in a locked list: announcing appends an entry under a fresh id and
 * hands back a handle whose destruction removes that entry.
 */
#include "Platform/ServiceAdvertiserMemory.h"

#include <algorithm>

namespace qx {

class ServiceAdvertiserMemory::Handle final : public Advertisement {
 public:
  Handle(ServiceAdvertiserMemory& owner, std::uint64_t id) : owner_(owner), id_(id) {}
  ~Handle() override { owner_.withdraw(id_); }

 private:
  // A plain reference, so the advertiser must outlive every handle it gave out.
  ServiceAdvertiserMemory& owner_;
  std::uint64_t id_;
};

std::unique_ptr<ServiceAdvertiser::Advertisement> ServiceAdvertiserMemory::advertise(const std::string& name,
                                                                                     std::string_view type,
                                                                                     std::uint16_t port) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and are not reused, so two equal announcements stay apart and ending one leaves
  // the other listed.
  const std::uint64_t id = ++next_;
  entries_.push_back(Entry{id, Service{name, std::string(type), port}});
  return std::make_unique<Handle>(*this, id);
}

std::vector<ServiceAdvertiserMemory::Service> ServiceAdvertiserMemory::active() const {
  std::lock_guard lock(mutex_);
  std::vector<Service> out;
  for (const auto& entry : entries_) out.push_back(entry.service);
  return out;
}

void ServiceAdvertiserMemory::withdraw(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.id == id; });
}

}  // namespace qx
