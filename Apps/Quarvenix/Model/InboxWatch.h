#pragma once

#include <filesystem>
#include <functional>
#include <optional>

/// Wakes the application when a satellite has dropped an event into the inbox of the group
/// folder: it watches the notice file of `InboxEvent::posted` and, on each change, calls the
/// handler on the GUI thread (queued, never from inside the watch). Several posts may come as
/// one call; the handler reads whatever the inbox holds then. GUI thread only.
namespace qx::app::InboxWatch {

/// Keeps `handler` in place of any earlier one and watches the notice file in `folder`,
/// creating it (folders 0700) when missing so the watch can be set. Watching another folder
/// replaces the earlier watch. Without a folder only the handler is kept. True when the watch
/// is set. There is no stop: the watch lasts as long as the process.
bool start(std::function<void()> handler, const std::optional<std::filesystem::path>& folder);

/// Whether the notice file is watched now (after a replacement, once it is back).
bool watching();

}  // namespace qx::app::InboxWatch
