// libFuzzer target: an inbox event file as any local process may write it into the group
// folder. Whatever decodes must encode and decode back to the same event, and the command it
// stands for must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "AppGroup/InboxEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto event = qx::InboxEvent::decoded(text);
  if (!event) return 0;
  (void)event->command();
  // What decodes has a written form: its numbers came from JSON, so they are finite.
  const std::string written = event->encoded();
  const auto again = qx::InboxEvent::decoded(written);
  if (!again || !(*again == *event)) std::abort();
  if (again->encoded() != written) std::abort();
  return 0;
}
