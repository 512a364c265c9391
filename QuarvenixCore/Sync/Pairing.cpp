/*
 * Pairs a phone with a computer over a `Channel` and then carries their sync messages. In `pair`
 * both sides exchange fresh X25519 public keys, derive one key from the shared secret, the code
 * and both device ids, and prove to each other that they hold the same key. The resulting `Peer`
 * keeps that key, from which `parameters` derives the pre-shared key for later links. Those links
 * carry one request and at most one answer per call of `syncAsPhone` and `serveAsMac`. Messages
 * travel as JSON objects in which a single known key names the kind.
 */
#include "Sync/Pairing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "Foundation/Base64.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/UnicodeText.h"

namespace qx::Pairing {
namespace {
namespace pairing_wire {

// Fixed ASCII words shared with the phone application; they enter the cryptography and are
// never shown. Their widths are part of the protocol.
constexpr std::string_view pairingLabel = "quarvenix-pair1";  // 15 bytes
constexpr std::string_view keyLabel = "quarvenix-psk";     // 13 bytes
constexpr std::string_view keyIdentity = "quarvenix";      // 9 bytes
constexpr std::string_view phoneTag = "phone";             // 5 bytes
constexpr std::string_view computerTag = "hub";            // 3 bytes
// A changed word would make this side derive other keys than the phone, so an edit that alters a
// width stops the build.
static_assert(pairingLabel.size() == 15 && keyLabel.size() == 13 && keyIdentity.size() == 9);
static_assert(phoneTag.size() == 5 && computerTag.size() == 3);

constexpr std::string_view invalidKeys = "Invalid number of keys found, expected one.";

std::string base64Of(std::span<const std::uint8_t> bytes) { return base64Encode(bytes); }

// Checks the encoding but not the length. The users do that: `from_json` for a stored key,
// `sharedSecret` for a peer's key and `sameProof` for a proof.
Bytes bytesOf(const nlohmann::json& object, std::string_view key) {
  auto decoded = base64Decode(json_coding::text(object, key));
  if (!decoded) throw DecodingError(DecodingError::Case::dataCorrupted, "\"" + std::string(key) + "\" is not valid Base64.");
  return *decoded;
}

// A view, not a copy: the text must outlive its use.
std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Key hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Key out{};
  unsigned int length = 0;
  // `HMAC` writes the digest without being told the size of `out`, so `Key` must hold the full 32
  // bytes of SHA-256.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length) ||
      length != out.size())
    throw std::runtime_error("HMAC-SHA256 failed");
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// `pair` calls this once per run, so no key pair is used for two pairings.
Pkey freshX25519() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  if (!key) throw std::runtime_error("no X25519 key could be made");
  return key;
}

Bytes rawPublic(EVP_PKEY* key) {
  Bytes out(32);
  // Passes the buffer size in and gets the number of bytes written back.
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != 32)
    throw std::runtime_error("the X25519 public key could not be read");
  return out;
}

/// The shared secret with the peer's raw public key; KeyError when it is no usable key.
Bytes sharedSecret(EVP_PKEY* own, const Bytes& peerPublic) {
  // The peer's key arrives from the link with any length, and `proofFor` later relies on this
  // check as well.
  if (peerPublic.size() != 32) throw KeyError("The peer's public key is not 32 bytes.");
  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic.data(), peerPublic.size()));
  if (!peer) throw KeyError("The peer's public key is not an X25519 key.");
  PkeyContext context(EVP_PKEY_CTX_new(own, nullptr));
  std::size_t length = 0;
  // The order is fixed: initialize, set the peer, then ask for the length by passing no buffer.
  // The second derive call below fills the buffer.
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(context.get(), nullptr, &length) != 1)
    throw KeyError("The peer's public key gives no shared secret.");
  Bytes out(length);
  // OpenSSL refuses a low-order point (an all-zero secret) here.
  if (EVP_PKEY_derive(context.get(), out.data(), &length) != 1) throw KeyError("The peer's public key gives no shared secret.");
  // The first call reports a maximum; the second sets `length` to what was really written.
  out.resize(length);
  return out;
}

// Both sides get the same key only if secret, salt and info all match. `pair` passes the code as
// the salt, so a differing code shows up later as a proof that doesn't match.
Key hkdfSha256(const Bytes& secret, std::string_view salt, const std::string& info) {
  PkeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  Key out{};
  std::size_t length = out.size();
  // An empty salt is legal HKDF (a zero key); OpenSSL wants a non-null pointer for it.
  static const unsigned char none = 0;
  const auto* saltBytes = salt.empty() ? &none : reinterpret_cast<const unsigned char*>(salt.data());
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_salt(context.get(), saltBytes, static_cast<int>(salt.size())) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_key(context.get(), secret.data(), static_cast<int>(secret.size())) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(context.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                  static_cast<int>(info.size())) != 1 ||
      EVP_PKEY_derive(context.get(), out.data(), &length) != 1 || length != out.size())
    throw std::runtime_error("HKDF-SHA256 failed");
  return out;
}

// The parts are joined without separators, which stays unambiguous because both tags have fixed
// widths and both keys are 32 bytes: 5 + 32 + 32 = 69 bytes for the phone, 67 for the computer.
// The tag keeps the two proofs different, so sending a received proof back doesn't pass.
Key proofFor(const Key& key, std::string_view tag, const Bytes& first, const Bytes& second) {
  Bytes data(tag.begin(), tag.end());
  data.insert(data.end(), first.begin(), first.end());
  data.insert(data.end(), second.begin(), second.end());
  return hmacSha256(key, data);
}

bool sameProof(const Bytes& received, const Key& expected) {
  // The size is compared first because `CRYPTO_memcmp` reads `expected.size()` bytes from both.
  // Its running time doesn't depend on where the bytes differ.
  return received.size() == expected.size() && CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

}  // namespace pairing_wire
}  // namespace

using namespace pairing_wire;

void to_json(nlohmann::json& j, const Peer& peer) {
  j = nlohmann::json{{"device", peer.device}, {"name", peer.name}, {"key", base64Of(peer.key)}};
}

void from_json(const nlohmann::json& j, Peer& peer) {
  // Filled aside and moved at the end, so `peer` keeps its old value when a member is missing or
  // malformed.
  Peer out;
  out.device = json_coding::text(j, "device");
  out.name = json_coding::text(j, "name");
  const Bytes key = bytesOf(j, "key");
  // Must come before the copy, which would run past the fixed array with a longer key.
  if (key.size() != out.key.size()) throw DecodingError(DecodingError::Case::dataCorrupted, "\"key\" is not 32 bytes.");
  std::copy(key.begin(), key.end(), out.key.begin());
  peer = std::move(out);
}

nlohmann::json encode(const Message& message) {
  return std::visit(
      [](const auto& m) -> nlohmann::json {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Hello>) {
          return {{"hello", {{"device", m.device}, {"name", m.name}, {"key", base64Of(m.key)}}}};
        } else if constexpr (std::is_same_v<M, Confirm>) {
          return {{"confirm", {{"proof", base64Of(m.proof)}}}};
        } else if constexpr (std::is_same_v<M, Sync>) {
          nlohmann::json body{{"items", m.items}};
          // Left out when there is none; `decodeMessage` reads a missing and a null "since" alike.
          if (m.since) body["since"] = *m.since;
          return {{"sync", std::move(body)}};
        } else {
          // Takes every type not named above, so a new kind of message needs its own branch or it
          // would be sent as "unpair".
          return {{"unpair", nlohmann::json::object()}};
        }
      },
      message);
}

Message decodeMessage(const nlohmann::json& json) {
  static constexpr std::array<std::string_view, 4> cases{"hello", "confirm", "sync", "unpair"};
  if (!json.is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "A message is not a JSON object.");
  std::optional<std::string_view> found;
  int count = 0;
  // Counts the known names only. {"hello": …, "sync": …} counts 2 and is refused, an object with
  // none counts 0 and is refused too, and an unknown key beside a known one is ignored.
  for (auto name : cases) {
    if (json.contains(std::string(name))) {
      found = name;
      ++count;
    }
  }
  if (count != 1) throw DecodingError(DecodingError::Case::dataCorrupted, std::string(invalidKeys));
  const auto& body = json.at(std::string(*found));
  if (!body.is_object())
    throw DecodingError(DecodingError::Case::typeMismatch, "\"" + std::string(*found) + "\" is not an object.");
  if (*found == "hello") return Hello{json_coding::text(body, "device"), json_coding::text(body, "name"), bytesOf(body, "key")};
  if (*found == "confirm") return Confirm{bytesOf(body, "proof")};
  if (*found == "sync") {
    Sync sync;
    if (const auto* since = json_coding::optionalMember(body, "since"); since && !since->is_null()) sync.since = since->get<HLC>();
    const auto& items = json_coding::member(body, "items");
    if (!items.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "\"items\" is not an array.");
    sync.items = items.get<std::vector<SyncItem>>();
    return sync;
  }
  // Only "unpair" is left at this point; a name added to `cases` without a branch would end up
  // here.
  return Unpair{};
}

std::string encodeText(const Message& message) { return json_coding::compactText(encode(message)); }

// Text that is no JSON and JSON of the wrong shape both end in a `DecodingError`.
Message decodeText(std::string_view text) {
  auto json = json_coding::parseBounded(text);
  if (!json) throw DecodingError(DecodingError::Case::dataCorrupted, "A message is not JSON.");
  return decodeMessage(*json);
}

Failure::Failure(Case kind)
    : std::runtime_error(kind == Case::refused    ? "refused"
                         : kind == Case::badProof ? "bad proof"
                         : kind == Case::closed   ? "closed"
                                                  : "unexpected"),
      case_(kind) {}

std::string code() {
  std::string out;
  out.reserve(codeLength);
  // Each character uses one random byte: 200 % 32 = 8 picks the character at index 8. When the
  // source fails, the function throws and returns no partial code.
  while (out.size() < codeLength) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("the secure random source failed");
    // The alphabet's 32 characters divide a byte's 256 values, so every character is equally
    // likely and no draw needs rejecting.
    static_assert(256 % codeAlphabet.size() == 0);
    out.push_back(codeAlphabet[byte % codeAlphabet.size()]);
  }
  return out;
}

// Capitalizes first, then reads look-alikes as digits, so "lo" becomes "10"; other characters
// outside the alphabet are dropped. The length isn't checked. `pair` uses its code byte for byte,
// so a typed code has to pass through here before.
std::string normalize(std::string_view typed) {
  std::string out;
  for (const char c : uppercased(typed)) {
    if (c == 'O') {
      out.push_back('0');
    } else if (c == 'I' || c == 'L') {
      out.push_back('1');
    } else if (codeAlphabet.find(c) != std::string_view::npos) {
      out.push_back(c);
    }
  }
  return out;
}

// Both devices compute the same values from the same secret, so nothing needs to be sent. The link
// uses a derived key and not the pairing key itself.
LinkParameters parameters(const Key& secret) {
  return LinkParameters{hmacSha256(secret, asBytes(keyLabel)), std::string(keyIdentity), "PSK-AES128-GCM-SHA256"};
}

// The two ends must run with opposite values of `mac`: the phone speaks first and the computer
// listens first, in both rounds. With equal values their sends and receives would not match up.
Peer pair(Channel& link, bool mac, const std::string& code, const std::string& device, const std::string& name) {
  const Pkey own = freshX25519();
  const Hello hello{device, name, rawPublic(own.get())};

  const auto receiveHello = [&] {
    Message first = link.receive();
    auto* received = std::get_if<Hello>(&first);
    if (!received) throw Failure(Failure::Case::unexpected);
    return std::move(*received);
  };
  Hello theirs;
  if (mac) {
    theirs = receiveHello();
    link.send(hello);
  } else {
    link.send(hello);
    theirs = receiveHello();
  }

  Bytes secret = sharedSecret(own.get(), theirs.key);
  std::array<std::string, 2> devices{device, theirs.device};
  // Each side lists itself first, so sorting is what makes `info` equal on both: devices "b" and
  // "a" give the label followed by "a|b" at either end.
  std::sort(devices.begin(), devices.end());
  const std::string info = std::string(pairingLabel) + devices[0] + "|" + devices[1];
  const Key key = hkdfSha256(secret, code, info);
  // The raw secret is not needed once the key exists. `OPENSSL_cleanse` is used because a plain
  // memset before the release may be optimized away.
  OPENSSL_cleanse(secret.data(), secret.size());

  // Ordered by their bytes for the same reason as the device ids. Both names refer to the keys
  // inside `hello` and `theirs`, which must stay unchanged until the proofs are made.
  const auto [first, second] = std::minmax(hello.key, theirs.key);
  const Key phoneProof = proofFor(key, phoneTag, first, second);
  const Key computerProof = proofFor(key, computerTag, first, second);

  const auto receiveProof = [&] {
    Message next = link.receive();
    auto* confirm = std::get_if<Confirm>(&next);
    if (!confirm) throw Failure(Failure::Case::unexpected);
    return std::move(confirm->proof);
  };
  if (mac) {
    // The computer checks before it answers, so a phone with another code gets no proof from it.
    if (!sameProof(receiveProof(), phoneProof)) throw Failure(Failure::Case::badProof);
    link.send(Confirm{Bytes(computerProof.begin(), computerProof.end())});
  } else {
    link.send(Confirm{Bytes(phoneProof.begin(), phoneProof.end())});
    // The phone returns a `Peer` only after the computer has shown that it holds the same key.
    if (!sameProof(receiveProof(), computerProof)) throw Failure(Failure::Case::badProof);
  }
  return Peer{theirs.device, theirs.name, key};
}

// Sends this side's items and returns the other side's; applying them is left to the caller. The
// `since` of the answer is not read.
std::vector<SyncItem> syncAsPhone(Channel& link, const std::vector<SyncItem>& items, const std::optional<HLC>& since) {
  link.send(Sync{since, items});
  Message answer = link.receive();
  auto* sync = std::get_if<Sync>(&answer);
  if (!sync) throw Failure(Failure::Case::unexpected);
  return std::move(sync->items);
}

bool serveAsMac(Channel& link, const Answer& answer) {
  Message request = link.receive();
  // An unpair request gets no answer; false tells the caller that the pairing is over.
  if (std::holds_alternative<Unpair>(request)) return false;
  auto* sync = std::get_if<Sync>(&request);
  if (!sync) throw Failure(Failure::Case::unexpected);
  // `answer` runs before anything is sent, so if it throws, no reply goes out.
  link.send(Sync{std::nullopt, answer(sync->items, sync->since)});
  return true;
}

}  // namespace qx::Pairing
