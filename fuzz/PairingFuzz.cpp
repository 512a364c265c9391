// libFuzzer target: the pairing code a person types, and the phone link's handshake and sync
// exchange with a peer that says whatever the input says. The first byte picks this
// computer's part (either side of the handshake, the sync's server or its phone) and the
// typed code; the rest is the peer's frames, each a message or not. A typed code reads into
// the code alphabet alone and reads the same again; an exchange either completes or fails
// with its own errors, and everything this side sends is a message that reads back as
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppGroup/NativeFrame.h"
#include "Foundation/DecodingError.h"
#include "Sync/Pairing.h"

namespace {

using namespace qx;

/// The peer's side of a link: its frames, read one per receive, and what this side sent.
class ScriptedChannel final : public Pairing::Channel {
 public:
  explicit ScriptedChannel(std::string_view frames) : rest_(frames) {}

  void send(const Pairing::Message& message) override {
    const std::string text = Pairing::encodeText(message);
    if (!(Pairing::decodeText(text) == message)) std::abort();
    ++sent_;
  }

  Pairing::Message receive() override {
    auto frame = NativeFrame::decode(rest_);
    if (!frame) throw Pairing::Failure(Pairing::Failure::Case::closed);
    rest_ = std::move(frame->rest);
    const std::string text(frame->message.begin(), frame->message.end());
    return Pairing::decodeText(text);
  }

  int sent() const { return sent_; }

 private:
  std::string rest_;
  int sent_ = 0;
};

void typed(std::string_view text) {
  const std::string code = Pairing::normalize(text);
  for (const char c : code)
    if (Pairing::codeAlphabet.find(c) == std::string_view::npos) std::abort();
  if (Pairing::normalize(code) != code) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  typed(rest);
  const std::string code = Pairing::normalize(rest.substr(0, Pairing::codeLength));
  ScriptedChannel link(rest);
  try {
    switch (data[0] % 4) {
      case 0:
      case 1: {
        // Nothing the peer can send without the key makes a pairing: its proof cannot hold.
        (void)Pairing::pair(link, data[0] % 4 == 0, code, "computer", "Vornacle");
        std::abort();
      }
      case 2: {
        const bool synced = Pairing::serveAsMac(link, [](const std::vector<SyncItem>& items, const std::optional<HLC>&) {
          return items;
        });
        if (synced != (link.sent() == 1)) std::abort();
        break;
      }
      default: (void)Pairing::syncAsPhone(link, {}, std::nullopt); break;
    }
  } catch (const Pairing::Failure&) {
  } catch (const Pairing::KeyError&) {
  } catch (const DecodingError&) {
  }
  return 0;
}
