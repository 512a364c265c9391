#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

/// The native-messaging host's loop over its two pipes: length-prefixed frames in
/// (AppGroup/NativeFrame.h), one reply frame out per request, in order. It holds only the
/// bytes of input not yet consumed by a whole frame.
namespace qx::host {

/// The largest message the host takes from the browser. The frame's length field could
/// announce 4 GiB, which the host would otherwise hold in memory waiting for it; a browser
/// never sends more than a small fraction of this.
inline constexpr std::size_t maxIn = std::size_t{64} << 20;

/// The reply body that stands in for one longer than NativeFrame::maxOut.
inline constexpr std::string_view tooLong = R"({"ok":false})";

/// The reply body to every request while a setting of the host's environment is refused.
inline constexpr std::string_view badSetting = R"({"error":"bad setting","ok":false})";

/// Answers one message; must not throw.
using Handler = std::function<std::string(std::string_view message)>;

/// `reply`, or `tooLong` when it is longer than NativeFrame::maxOut bytes.
std::string bounded(std::string reply);

/// Writes the whole of `bytes` to `fd`, going on after short writes and interrupts. False
/// when the write failed; `gone` tells whether the reader had closed its end (EPIPE).
bool writeAll(int fd, std::string_view bytes, bool& gone);

/// Serves frames read from `in` with `handle`, writing each reply frame to `out`, until the
/// input ends. The exit status of the host: 0 at the end of input (a partial frame gets no
/// reply), when the browser closed the reply pipe, or when a frame announces more than
/// `limit` bytes (the host stops rather than buffer it); 1 when a read or write fails for
/// another reason. SIGPIPE must be ignored, or a closed reply pipe ends the process first.
int serve(int in, int out, const Handler& handle, std::size_t limit = maxIn);

}  // namespace qx::host
