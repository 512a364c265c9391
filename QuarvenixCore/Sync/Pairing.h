#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Sync/HLC.h"
#include "Sync/SyncItem.h"

namespace qx {

/// What this computer and the companion phone application agree on to talk on the local
/// network: the advertised service type, the pairing code a person reads on one screen and
/// types on the other, the record of a paired device, the messages and their JSON, the link's
/// TLS parameters, the handshake that turns a short code into a shared 32-byte key, and the
/// one-exchange sync dialogue. Holds no state and opens no connection: the exchanges run over
/// a channel (a started `PeerLink`) that the caller owns and closes.
namespace Pairing {

inline constexpr std::string_view serviceType = "_quarvenix._tcp";
/// Seconds a shown code stays good; the flow that shows one enforces it.
inline constexpr double codeLife = 120;
inline constexpr std::size_t codeLength = 10;
/// Crockford's base-32 alphabet: the digits and the capitals without I, L, O and U.
inline constexpr std::string_view codeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

/// A 32-byte key: the pairing key of a paired device, the secret of every later link.
using Key = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;

/// The other side of a completed pairing.
struct Peer {
  std::string device{};
  std::string name{};
  Key key{};
  friend bool operator==(const Peer&, const Peer&) = default;
};
/// {"device": text, "name": text, "key": padded standard Base64 of 32 bytes}, all required.
/// Throws DecodingError.
void to_json(nlohmann::json& j, const Peer& peer);
void from_json(const nlohmann::json& j, Peer& peer);

/// The messages of the phone link.
struct Hello {
  std::string device{};
  std::string name{};
  /// A fresh X25519 public key, raw; its length is checked by the handshake, not the coding.
  Bytes key{};
  friend bool operator==(const Hello&, const Hello&) = default;
};
struct Confirm {
  Bytes proof{};
  friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct Sync {
  std::optional<HLC> since{};
  std::vector<SyncItem> items{};
  friend bool operator==(const Sync&, const Sync&) = default;
};
struct Unpair {
  friend bool operator==(const Unpair&, const Unpair&) = default;
};
using Message = std::variant<Hello, Confirm, Sync, Unpair>;

/// One JSON object with one key, the case name ("hello", "confirm", "sync", "unpair"), over
/// an object of the case's fields; bytes as Base64, "since" left out when absent.
nlohmann::json encode(const Message& message);
/// Reading fails with DecodingError "Invalid number of keys found, expected one." when the
/// object holds none or more than one case name; other keys are ignored, here and inside the
/// case's object. A missing or mistyped field fails too ("since" may be missing or null).
Message decodeMessage(const nlohmann::json& json);
/// The compact JSON text of `message` (what one frame carries).
std::string encodeText(const Message& message);
/// `text` read as a message; DecodingError when it is no JSON or no message.
Message decodeText(std::string_view text);

/// The failures of the exchanges and of the link. No text of its own is ever shown.
class Failure : public std::runtime_error {
 public:
  enum class Case { refused, badProof, closed, unexpected };
  explicit Failure(Case kind);
  Case kind() const { return case_; }

 private:
  Case case_;
};

/// A public key of the other side that X25519 cannot use (wrong length, or one that gives
/// no shared secret).
class KeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A new code of `codeLength` characters, each drawn without bias from the system's secure
/// random source.
std::string code();
/// A typed code in canonical form: upper-cased, O read as 0, I and L as 1, every other
/// character outside the alphabet dropped. No length is enforced.
std::string normalize(std::string_view typed);

/// The TLS of a link made from a secret: the pre-shared key (HMAC-SHA256 of the key label
/// under the secret) under the fixed identity, and the one cipher suite
/// TLS_PSK_WITH_AES_128_GCM_SHA256 — a plain pre-shared key without forward secrecy, which
/// is what the phone's side speaks.
struct LinkParameters {
  Key psk{};
  std::string identity{};
  /// The suite in OpenSSL's naming.
  std::string cipher{};
};
LinkParameters parameters(const Key& secret);

/// One framed conversation: what the exchanges need of a link. `PeerLink` is the network's;
/// tests pass an in-memory pair.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const Message& message) = 0;
  virtual Message receive() = 0;
};

/// The handshake over a started channel: both sides send a hello with a fresh X25519 key,
/// derive the key with HKDF-SHA256 from the shared secret, salted with `code` as passed
/// (canonical form, not normalised here) and bound to both device identifiers, and prove it
/// with role-tagged confirmations, the phone first: this computer never proves knowledge of
/// the key before the phone has. Throws Failure (unexpected, badProof), KeyError, and what
/// the channel throws.
Peer pair(Channel& link, bool mac, const std::string& code, const std::string& device, const std::string& name);

/// The phone's side of one sync: sends its items and the clock after which it wants this
/// computer's, and gives the answer's items. Throws Failure::unexpected for an answer that is
/// no sync.
std::vector<SyncItem> syncAsPhone(Channel& link, const std::vector<SyncItem>& items, const std::optional<HLC>& since);

/// The answer of this computer to the phone's items and clock: the items to send back.
using Answer = std::function<std::vector<SyncItem>(const std::vector<SyncItem>& items, const std::optional<HLC>& since)>;
/// This computer's side of one exchange: answers a sync (true) or takes an unpair (false,
/// nothing sent). Throws Failure::unexpected for a hello or confirm.
bool serveAsMac(Channel& link, const Answer& answer);

}  // namespace Pairing
}  // namespace qx
