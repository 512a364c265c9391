/*
 * Announces a service over DNS-SD, with a separate Avahi client and poll thread for each handle.
 * Once the client reports the daemon running, the service is put into an entry group and
 * committed; a name collision picks another name and goes through the same publishing step again.
 * Failures are logged and never reach the caller, who gets a handle either way. Destroying the
 * handle stops the thread before anything it uses is freed.
 */
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <string>

#include "Platform/ServiceAdvertiser.h"
#include "Platform/SystemLog.h"

namespace qx {
namespace {
namespace avahi_advertiser {

constexpr std::string_view logSubsystem = "app.quarvenix";

void note(LogLevel level, const std::string& message) {
  SystemLog::system().write(level, logSubsystem, "network", message);
}

/// One service announced through the Avahi daemon. Its client lives on a poll thread of its
/// own; the callbacks run there. The client waits for a daemon that is not (yet) running
/// instead of failing, so a machine without one announces nothing and loses nothing.
class AvahiAdvertisement final : public ServiceAdvertiser::Advertisement {
 public:
  // Each early return leaves the later pointers null, which the destructor checks, so a half-built
  // object is still destroyed properly.
  AvahiAdvertisement(const std::string& name, std::string_view type, std::uint16_t port)
      : name_(name), type_(type), port_(port) {
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
      note(LogLevel::error, "The local network announcement could not start (no poll).");
      return;
    }
    int error = 0;
    // Avahi may call clientChanged before this call returns, while client_ is still null; the
    // callbacks therefore work with the client handed to them.
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiAdvertisement::clientChanged,
                               this, &error);
    if (!client_) {
      note(LogLevel::error, std::string("The local network announcement could not start: ") + avahi_strerror(error));
      return;
    }
    // Started last: from here on the callbacks run on the poll thread and own name_ and group_, so
    // the constructor touches neither afterwards.
    if (avahi_threaded_poll_start(poll_) < 0) note(LogLevel::error, "The local network announcement could not start.");
  }

  ~AvahiAdvertisement() override {
    // Stopping joins the poll thread, so no callback can run during the frees below. It must not
    // be called from that thread, so a callback may not destroy the handle.
    if (poll_) avahi_threaded_poll_stop(poll_);
    // Freeing the client frees its entry group, which withdraws the service.
    if (client_) avahi_client_free(client_);
    // The poll goes last because the client's watches and timeouts belong to it.
    if (poll_) avahi_threaded_poll_free(poll_);
  }

 private:
  static void clientChanged(AvahiClient* client, AvahiClientState state, void* context) {
    auto* self = static_cast<AvahiAdvertisement*>(context);
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        self->publish(client);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The reset withdraws the service but keeps the group, now empty, so the next running
        // state publishes into it again.
        if (self->group_) avahi_entry_group_reset(self->group_);
        break;
      case AVAHI_CLIENT_CONNECTING:
        note(LogLevel::info, "No local network daemon is running; this computer is announced once one starts.");
        break;
      case AVAHI_CLIENT_FAILURE:
        note(LogLevel::error, std::string("The local network announcement failed: ") +
                                  avahi_strerror(avahi_client_errno(client)));
        break;
    }
  }

  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* context) {
    auto* self = static_cast<AvahiAdvertisement*>(context);
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      // Derives the next variant from the current name, so repeated collisions move on: "Desk"
      // becomes "Desk #2", then "Desk #3".
      char* next = avahi_alternative_service_name(self->name_.c_str());
      self->name_ = next;
      avahi_free(next);
      // Without this reset the group would not be empty and publish would return without adding
      // the new name.
      avahi_entry_group_reset(group);
      self->publish(avahi_entry_group_get_client(group));
    }
  }

  void publish(AvahiClient* client) {
    if (!group_) group_ = avahi_entry_group_new(client, &AvahiAdvertisement::groupChanged, this);
    if (!group_) {
      note(LogLevel::error, "The local network announcement has no entry group.");
      return;
    }
    // A group that already holds the service is left alone, so a repeated running state does not
    // add it twice.
    if (!avahi_entry_group_is_empty(group_)) return;
    const int added = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                    name_.c_str(), type_.c_str(), nullptr, nullptr, port_, nullptr);
    if (added < 0 || avahi_entry_group_commit(group_) < 0)
      note(LogLevel::error, std::string("The local network announcement was refused: ") + avahi_strerror(added));
  }

  std::string name_;
  // An owned copy, since publishing may happen long after the constructor's view has ended and
  // needs a terminated string.
  std::string type_;
  std::uint16_t port_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
};

class AvahiAdvertiser final : public ServiceAdvertiser {
 public:
  std::unique_ptr<Advertisement> advertise(const std::string& name, std::string_view type, std::uint16_t port) override {
    return std::make_unique<AvahiAdvertisement>(name, type, port);
  }
};

}  // namespace avahi_advertiser
}  // namespace

ServiceAdvertiser& ServiceAdvertiser::system() {
  static avahi_advertiser::AvahiAdvertiser advertiser;
  return advertiser;
}

}  // namespace qx
