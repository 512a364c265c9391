// libFuzzer target: what a browser (or any local program that starts the host) writes to the
// native-messaging host. The bytes go through the host's frame loop and the core's request
// handler, with and without a snapshot and a group folder; every event the handler posts must
// read back from the inbox, and every frame must read back as it was written.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../Apps/Host/FrameLoop.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/NativeFrame.h"
#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Network.h"
#include "FuzzFolder.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleSpec.h"

namespace {

constexpr qx::Date kNow = 1'731'945'600;

qx::NativeRequests::Resolvers resolvers() {
  return {
      [](const qx::TokenLink& link) -> std::optional<qx::AssetID> {
        if (const qx::AssetID* token = link.asToken()) return *token;
        return std::nullopt;
      },
      [](const qx::AssetID& asset, const qx::PreTrade::Needs&) {
        qx::TokenFacts facts{};
        facts.asset = asset;
        return facts;
      },
      [](const qx::AssetID&, const std::optional<qx::KnownSellers::Live>&) -> std::optional<std::int64_t> { return 3; },
      [](std::string_view) -> std::optional<qx::GateRequest> { return std::nullopt; },
  };
}

const qx::Snapshot& snapshot() {
  static const qx::Snapshot made = [] {
    qx::Snapshot s;
    s.readAt = kNow - 60;
    s.adopted = {qx::AdoptedRule::make("age", qx::RuleSpec::TokenAge{86'400}, std::nullopt, "Rule age", qx::Advice{},
                                       kNow - 30 * 86'400)};
    s.defaultTokenNetwork = qx::Network::base().id();
    return s;
  }();
  return made;
}

void frameRoundTrip(std::string_view message) {
  const std::string frame = qx::NativeFrame::encode(message);
  const auto again = qx::NativeFrame::decode(frame);
  if (!again || again->message != message || !again->rest.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  const std::uint8_t mode = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // The frames of the stream as a reader sees them, whole or cut anywhere.
  std::string_view rest = bytes;
  while (auto frame = qx::NativeFrame::decode(rest)) {
    frameRoundTrip(frame->message);
    rest.remove_prefix(rest.size() - frame->rest.size());
  }

  std::optional<qx::Snapshot> given;
  if (mode & 1) given = snapshot();
  std::optional<std::filesystem::path> folder;
  if (mode & 2) folder = qx::fuzz::freshFolder("group");
  const auto lookups = resolvers();

  // The message alone, as the web-extension front end hands it over.
  (void)qx::NativeRequests::handle(bytes, given, folder, kNow, lookups);

  // The same bytes as the host's input stream, answered frame by frame. A stream announcing a
  // huge frame ends the loop at once; the input is far below the pipe's buffer.
  int in[2];
  if (::pipe(in) != 0) return 0;
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t written = ::write(in[1], left.data(), left.size());
    if (written <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(in[1]);
  const int out = ::open("/dev/null", O_WRONLY);
  qx::host::serve(in[0], out, [&](std::string_view message) {
    return qx::NativeRequests::handle(message, given, folder, kNow, lookups);
  });
  ::close(in[0]);
  ::close(out);

  // Whatever the handler posted is read back whole: the inbox loses no event it was given.
  if (folder) {
    for (const auto& event : qx::InboxEvent::drain(*folder)) {
      const auto again = qx::InboxEvent::decoded(event.encoded());
      if (!again || !(*again == event)) std::abort();
    }
  }
  return 0;
}
