#include "FrameLoop.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include <unistd.h>

#include "AppGroup/NativeFrame.h"

namespace qx::host {

namespace {

/// The announced length of the frame at the front of `buffer`; none before its 4 bytes are
/// there. Little-endian, as the frame is on every processor the system runs on.
std::optional<std::uint32_t> announced(std::string_view buffer) {
  if (buffer.size() < 4) return std::nullopt;
  std::uint32_t length = 0;
  for (int index = 3; index >= 0; --index) {
    length = (length << 8) | static_cast<unsigned char>(buffer[static_cast<std::size_t>(index)]);
  }
  return length;
}

}  // namespace

std::string bounded(std::string reply) {
  if (reply.size() > NativeFrame::maxOut) return std::string(tooLong);
  return reply;
}

bool writeAll(int fd, std::string_view bytes, bool& gone) {
  gone = false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      gone = errno == EPIPE;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int serve(int in, int out, const Handler& handle, std::size_t limit) {
  std::string buffer;
  std::string chunk(std::size_t{64} << 10, '\0');
  for (;;) {
    // 1.–3. Whatever is there, at least one byte; nothing more means the browser is done.
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (got == 0) return 0;
    buffer.append(chunk.data(), static_cast<std::size_t>(got));

    // 4.–7. Every whole frame already buffered, in order, before the next read.
    for (;;) {
      const auto length = announced(buffer);
      if (length && *length > limit) return 0;
      auto frame = NativeFrame::decode(buffer);
      if (!frame) break;
      buffer = std::move(frame->rest);
      const std::string reply = NativeFrame::encode(bounded(handle(frame->message)));
      bool gone = false;
      if (!writeAll(out, reply, gone)) return gone ? 0 : 1;
    }
  }
}

}  // namespace qx::host
