#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace qx::test {

/// A pipe whose ends close with the object.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

/// A frame: the body's length in 4 little-endian bytes, then the body.
inline std::string frameOf(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff), static_cast<char>((n >> 16) & 0xff),
                  static_cast<char>((n >> 24) & 0xff)};
  out.append(body);
  return out;
}

/// Writes all of `bytes`; false when the pipe refused them.
inline bool writeBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// Everything until the writer closes its end.
inline std::string readAll(int fd) {
  std::string out;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return out;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

/// The bodies of the frames in `bytes`, in order; a torn frame at the end is returned whole
/// as a last element prefixed by "torn:".
inline std::vector<std::string> bodiesOf(std::string_view bytes) {
  std::vector<std::string> bodies;
  while (bytes.size() >= 4) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if (bytes.size() < 4 + std::size_t{n}) break;
    bodies.emplace_back(bytes.substr(4, n));
    bytes.remove_prefix(4 + std::size_t{n});
  }
  if (!bytes.empty()) bodies.push_back("torn:" + std::string(bytes));
  return bodies;
}

}  // namespace qx::test
