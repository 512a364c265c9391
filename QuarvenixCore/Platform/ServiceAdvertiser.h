#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qx {

/// Announces a service on the local network, so that a device on it finds this computer by
/// name and type without typing an address (the platform's DNS-SD).
class ServiceAdvertiser {
 public:
  /// One announced service; destroying it withdraws the announcement.
  class Advertisement {
   public:
    virtual ~Advertisement() = default;
  };

  virtual ~ServiceAdvertiser() = default;

  /// Announces `name` as a service of `type` (such as "_quarvenix._tcp") on `port` in the
  /// default domain, without a TXT record, until the handle is destroyed; a name taken by
  /// another machine is announced under the next free variant. Never fails: where the
  /// machine's local-network daemon is missing the handle announces nothing until it
  /// appears, and the service itself keeps working for devices that know its address.
  virtual std::unique_ptr<Advertisement> advertise(const std::string& name, std::string_view type,
                                                   std::uint16_t port) = 0;

  /// The desktop's: Avahi, through its client library (the daemon over the system bus).
  static ServiceAdvertiser& system();
};

}  // namespace qx
