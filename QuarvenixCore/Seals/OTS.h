#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qx::OTS {

using Bytes = std::vector<std::uint8_t>;

/// The error of reading, writing, applying and stamping timestamp proofs. Callers test the
/// case; the text is only the case's name.
class Failure : public std::exception {
 public:
  enum class Case {
    unsupportedOp,    // an op tag outside the table, or applying keccak256
    calendars,        // stamping got fewer calendar answers than the quorum
    truncated,        // the bytes end before an item is complete; an empty append/prepend
    badMagic,         // a detached file does not start with the magic header
    badVersion,       // a detached file's version is not 1
    unsupportedHash,  // a detached file's file-hash op is not sha256
    repeatedOp,       // one node lists the same op twice
    tooDeep,          // nesting deeper than 256 nodes
    tooLong,          // a length or value over its limit; an empty op result
    empty,            // writing a node with neither attestations nor ops
    trailingBytes,    // bytes left over after a proof, a file, or inside a payload
    badURI,           // a pending URI with a character outside the allowed set
  };

  explicit Failure(Case kind, int value = 0);
  static Failure unsupportedOp(std::uint8_t tag) { return Failure(Case::unsupportedOp, tag); }
  static Failure calendars(int answered) { return Failure(Case::calendars, answered); }

  Case kind() const noexcept { return case_; }
  /// The tag byte of `unsupportedOp`.
  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(value_); }
  /// The calendars that answered, for `calendars`.
  int answered() const noexcept { return value_; }
  const char* what() const noexcept override { return text_.c_str(); }
  bool operator==(const Failure& other) const noexcept { return case_ == other.case_ && value_ == other.value_; }

 private:
  Case case_;
  int value_;
  std::string text_;
};

/// The limits that bound what a hostile proof can cost.
inline constexpr std::size_t maxMessage = 4096;
inline constexpr std::size_t maxPayload = 8192;
inline constexpr std::size_t maxURI = 1000;
inline constexpr int maxDepth = 256;

/// One operation from a message to the next one.
struct Op {
  /// The cases with their tag bytes; the order of ops is that of their tags.
  enum class Kind : std::uint8_t {
    sha1 = 0x02,
    ripemd160 = 0x03,
    sha256 = 0x08,
    keccak256 = 0x67,
    append = 0xf0,
    prepend = 0xf1,
    reverse = 0xf2,
    hexlify = 0xf3,
  };

  Kind kind{Kind::sha256};
  /// The bytes appended or prepended; empty for the other kinds.
  Bytes operand{};

  static Op append(Bytes bytes) { return {Kind::append, std::move(bytes)}; }
  static Op prepend(Bytes bytes) { return {Kind::prepend, std::move(bytes)}; }
  static Op of(Kind kind) { return {kind, {}}; }

  std::uint8_t tag() const { return static_cast<std::uint8_t>(kind); }
  /// The op's result on `message`. Throws Failure: `tooLong` for a message over 4,096 bytes
  /// or a result that is empty or over 4,096 bytes, `unsupportedOp(0x67)` for keccak256.
  Bytes apply(std::span<const std::uint8_t> message) const;

  /// By tag, then by operand bytes (a proper prefix first).
  friend auto operator<=>(const Op&, const Op&) = default;
  friend bool operator==(const Op&, const Op&) = default;
};

/// A claim about a message.
struct Attestation {
  enum class Kind { pending, bitcoin, unknown };

  Kind kind{Kind::unknown};
  /// The calendar that will complete the proof, for `pending`.
  std::string uri{};
  /// The block that commits the message, for `bitcoin`.
  std::uint64_t height{};
  /// The tag and payload of an attestation of another kind, kept as read.
  Bytes unknownTag{};
  Bytes unknownPayload{};

  static Attestation pending(std::string uri) { return {Kind::pending, std::move(uri), 0, {}, {}}; }
  static Attestation bitcoin(std::uint64_t height) { return {Kind::bitcoin, {}, height, {}, {}}; }
  static Attestation unknown(Bytes tag, Bytes payload) { return {Kind::unknown, {}, 0, std::move(tag), std::move(payload)}; }

  static const std::array<std::uint8_t, 8>& pendingTag();
  static const std::array<std::uint8_t, 8>& bitcoinTag();

  Bytes tag() const;
  /// The payload as written: the URI's varbytes, the height's varuint, or the stored bytes.
  Bytes payload() const;

  /// By tag bytes; under one tag pending by URI, bitcoin by height, others by payload.
  friend std::strong_ordering operator<=>(const Attestation& a, const Attestation& b);
  friend bool operator==(const Attestation& a, const Attestation& b) { return (a <=> b) == 0; }
};

/// One node of a proof tree: the message it commits to, the claims about that message, and
/// the ops that lead from it to its children (each child's message is the op applied to
/// this one's; reading establishes it, merging relies on it).
class Timestamp {
 public:
  explicit Timestamp(Bytes msg) : msg_(std::move(msg)) {}

  const Bytes& msg() const { return msg_; }

  std::set<Attestation> attestations;
  std::map<Op, Timestamp> ops;

  /// Reads a proof whose root commits to `msg`; the whole of `bytes` must be the proof.
  /// Throws Failure; no partial proof is returned.
  static Timestamp parse(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> msg);
  /// Writes this node and everything below it, attestations and ops in ascending order.
  /// Throws Failure (`empty` for a node with neither, here or below).
  Bytes serialized() const;

  /// Adds `other`'s attestations and ops to this node when both commit to the same message;
  /// otherwise nothing changes. Commutative and idempotent.
  void merge(const Timestamp& other);
  /// Merges `other` into every node of this tree that commits to its message. Nodes deeper
  /// than a proof may be read (256) are not visited, so an answer whose ops lead back to its
  /// own message (two reversals) cannot graft itself without end.
  void mergeAt(const Timestamp& other);

  /// Every attestation of the tree with the message it is about, depth first: this node's
  /// in ascending order, then each child's by ascending op.
  std::vector<std::pair<Bytes, Attestation>> all() const;
  /// The calendars still to complete the proof: the message each promised and where to ask.
  std::vector<std::pair<Bytes, std::string>> pending() const;
  /// The lowest Bitcoin block among the tree's attestations; none when it has none.
  std::optional<std::uint64_t> bitcoinHeight() const;

  friend bool operator==(const Timestamp& a, const Timestamp& b);

 private:
  void mergeAt(const Timestamp& other, int depth);
  void collect(std::vector<std::pair<Bytes, Attestation>>& out) const;
  void write(Bytes& out) const;

  Bytes msg_;
};

/// A proof for a file: a timestamp whose message is the file's SHA-256 digest, written after
/// the standard header so that the usual tools read it beside the file.
struct DetachedFile {
  explicit DetachedFile(Timestamp ts) : timestamp(std::move(ts)) {}

  Timestamp timestamp;

  /// 00 "OpenTimestamps" 00 00 "Proof" 00 bf 89 e2 e8 84 e8 92 94.
  static const std::array<std::uint8_t, 31>& magic();

  /// The header, version 1, the sha256 file-hash op, the digest and the timestamp. Throws
  /// Failure.
  Bytes serialized() const;
  /// Throws Failure: `truncated`, `badMagic`, `badVersion`, `unsupportedHash`, the
  /// timestamp's failures, `trailingBytes`.
  static DetachedFile parse(std::span<const std::uint8_t> bytes);

  friend bool operator==(const DetachedFile&, const DetachedFile&) = default;
};

/// Base-128 groups, lowest first, high bit on every byte but the last.
void writeVaruint(Bytes& out, std::uint64_t value);
void writeVarbytes(Bytes& out, std::span<const std::uint8_t> bytes);

}  // namespace qx::OTS
