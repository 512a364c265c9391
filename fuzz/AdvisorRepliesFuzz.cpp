// libFuzzer target: what the advisors answer. The first byte picks the advisor: the `claude`
// tool's output and error text as it ended (the input split at its first NUL byte), one reply
// of the local model server, or the local server's whole exchange (the model list, then the
// chat with its repairs, each reply the next piece of the input). Every answer either reads
// as a coaching or fails with the advisors' own error, and a coaching read reads back from
// its written form as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Coaching/ClaudeCodeAdvisor.h"
#include "Coaching/Coaching.h"
#include "Coaching/LocalModelAdvisor.h"
#include "Coaching/LocalModelServer.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Http.h"
#include "FuzzReplies.h"

namespace {

using namespace qx;
using Json = nlohmann::json;

void sound(const Coaching& coaching) {
  const Json written = coaching;
  if (!(written.get<Coaching>() == coaching)) std::abort();
}

void tool(std::uint8_t steer, std::string_view rest) {
  ChildProcess::Result ended;
  ended.end = static_cast<ChildProcess::Result::End>(steer % 4);
  ended.status = steer / 4;
  ended.inputComplete = steer % 2 == 0;
  const auto cut = rest.find('\0');
  ended.out = std::string(rest.substr(0, cut));
  if (cut != std::string_view::npos) ended.error = std::string(rest.substr(cut + 1));
  try {
    sound(ClaudeCodeAdvisor::read(ended));
  } catch (const CoachError&) {
  }
}

void reply(std::string_view text) {
  try {
    sound(LocalModelAdvisor::decode(text));
  } catch (const CoachError&) {
  }
}

void exchange(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScriptedHttp http(data, size);
  static const LocalModelServer server("http://127.0.0.1:8000/v1", std::string("key"));
  const auto model = LocalModelAdvisor::available(server, http);
  try {
    sound(LocalModelAdvisor::chat(server, model.value_or("model"), "Coach the trader.", "{}",
                                  Json{{"type", "object"}}, http));
  } catch (const CoachError&) {
  } catch (const TransportError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: tool(static_cast<std::uint8_t>(data[0] / 3), rest); break;
    case 1: reply(rest); break;
    default: exchange(data + 1, size - 1); break;
  }
  return 0;
}
