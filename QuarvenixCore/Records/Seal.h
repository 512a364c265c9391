#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/UUID.h"

namespace qx {

/// A trade plan or a rule book fixed before its outcome is known: the canonical envelope
/// that wraps the body with its kind, reference, sealing time and salt, the SHA-256 digests
/// of the envelope and of the body alone, and the timestamp proof of the digest with how
/// far it has come. Made by `Seals::make`; only `proof`, `state` and `triedAt` change
/// afterwards, all three by the seal book.
struct Seal {
  enum class Kind { plan, rules };

  /// Where the proof of a seal stands: kept on this computer only, handed to timestamp
  /// servers, or anchored in a Bitcoin block.
  struct State {
    enum class Kind { local, pending, anchored };
    Kind kind{Kind::local};
    /// The Bitcoin block that holds the seal, for `anchored`.
    std::int64_t height{};

    static State local() { return {Kind::local, 0}; }
    static State pending() { return {Kind::pending, 0}; }
    static State anchored(std::int64_t height) { return {Kind::anchored, height}; }
    bool operator==(const State&) const = default;
  };

  UUID id{};
  Kind kind{Kind::plan};
  /// What the body belongs to: a plan's id as upper-case UUID text, or "rules".
  std::string ref{};
  /// The sealing time cut down to the whole second.
  Date madeAt{};
  /// The canonical envelope exactly as hashed.
  std::string content{};
  /// 64 lower-case hex digits: SHA-256 of the bytes of `content`.
  std::string digest{};
  /// 64 lower-case hex digits: SHA-256 of the canonical form of the body alone.
  std::string bodyDigest{};
  /// The serialised timestamp proof whose message is the digest's 32 bytes; none until the
  /// first stamp that calendars answered.
  std::optional<std::vector<std::uint8_t>> proof{};
  State state{};
  /// When the seal book last tried to stamp or upgrade the seal.
  std::optional<Date> triedAt{};

  bool operator==(const Seal&) const = default;
};

/// "plan", "rules".
std::string_view toText(Seal::Kind kind);
std::optional<Seal::Kind> sealKindFromText(std::string_view text);

/// The seal's own JSON form, whatever the caller's date form: "id" (upper-case UUID text),
/// "kind", "ref", "madeAt" (seconds since 1970, a whole number), "content", "digest",
/// "bodyDigest", "proof" (standard base64 with padding, left out when absent), "state"
/// ({"local":{}}, {"pending":{}} or {"anchored":{"height":N}}) and "triedAt" (seconds since
/// 1970, left out when absent). Reading requires all but "proof" and "triedAt", ignores other
/// keys, and refuses a state object that holds none or more than one of the three states, an
/// anchored state without a whole "height" of 0 or more, and a proof that is not base64.
/// Writing throws EncodingError for a time that is not finite.
void to_json(nlohmann::json& j, const Seal& seal);
void from_json(const nlohmann::json& j, Seal& seal);

}  // namespace qx
