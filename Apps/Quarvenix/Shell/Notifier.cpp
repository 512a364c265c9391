/*
 * Builds the shared notifier and announcer on first use and keeps one post per alert id.
 */
#include "Shell/Notifier.h"

#include <algorithm>

namespace qx::app {

Notifier& Notifier::shared() {
  static Notifier notifier;
  return notifier;
}

void Notifier::post(const Alert& alert, const std::vector<std::string>& tags) {
  // A reposted id moves to the end of the list.
  std::erase_if(posted_, [&](const Posted& p) { return p.alert.id == alert.id; });
  posted_.push_back({alert, tags});
}

Announcer& Announcer::shared() {
  static Announcer announcer;
  return announcer;
}

}  // namespace qx::app
