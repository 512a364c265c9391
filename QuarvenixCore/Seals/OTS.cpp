/*
 * Reads, applies, merges and writes trees of hash operations that lead from a message to claims
 * about it. Parsing runs a bounds-checked cursor through a recursive reader, which computes each
 * child's message by applying the op just read, so the messages below the root are derived and not
 * stored in the proof. Writing walks the same tree back into bytes, relying on the sorted sets and
 * maps for a fixed order. Merging and collecting recurse in the same way, and merging compares the
 * derived messages to decide what belongs together. Malformed or oversized input ends in a thrown
 * Failure, so no half-read tree reaches a caller.
 */
#include "Seals/OTS.h"

#include <openssl/sha.h>

#include <algorithm>
#include <string_view>

#include "Foundation/Ripemd160.h"

namespace qx::OTS {
namespace {

// Builds the text once, when the Failure is constructed, so what() can hand out a pointer into a
// string the exception owns. Only the unsupportedOp and calendars cases use value.
std::string otsFailureText(Failure::Case kind, int value) {
  switch (kind) {
    case Failure::Case::unsupportedOp: {
      static constexpr char digits[] = "0123456789abcdef";
      std::string text = "unsupportedOp(0x";
      // High nibble first, two digits at all times: 0x67 gives "unsupportedOp(0x67)" and 2 gives
      // "unsupportedOp(0x02)".
      text.push_back(digits[(value >> 4) & 15]);
      text.push_back(digits[value & 15]);
      return text + ")";
    }
    case Failure::Case::calendars: return "calendars(answered: " + std::to_string(value) + ")";
    case Failure::Case::truncated: return "truncated";
    case Failure::Case::badMagic: return "badMagic";
    case Failure::Case::badVersion: return "badVersion";
    case Failure::Case::unsupportedHash: return "unsupportedHash";
    case Failure::Case::repeatedOp: return "repeatedOp";
    case Failure::Case::tooDeep: return "tooDeep";
    case Failure::Case::tooLong: return "tooLong";
    case Failure::Case::empty: return "empty";
    case Failure::Case::trailingBytes: return "trailingBytes";
    case Failure::Case::badURI: return "badURI";
  }
  return "failure";
}

/// The characters a pending URI may hold: enough for a calendar's https address, nothing
/// that could smuggle a query, a user or a space into the request made from it.
bool otsURIByte(std::uint8_t c) {
  static constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._/:";
  return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

/// A read position over bytes; every read past the end is `truncated`.
class OtsCursor {
 public:
  explicit OtsCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool atEnd() const { return at_ == bytes_.size(); }

  std::uint8_t byte() {
    if (atEnd()) throw Failure(Failure::Case::truncated);
    return bytes_[at_++];
  }

  std::span<const std::uint8_t> take(std::size_t count) {
    // Compares with what is left instead of adding count to at_, since that sum could wrap for a
    // huge count. The subtraction cannot wrap, because at_ never passes the size.
    if (count > bytes_.size() - at_) throw Failure(Failure::Case::truncated);
    // The result is a view into the input, not a copy, so callers that keep the bytes must copy
    // them.
    auto out = bytes_.subspan(at_, count);
    at_ += count;
    return out;
  }

  // Reads the form writeVaruint writes, seven bits per byte with the lowest group first. The bytes
  // ac 02 give 0x2c, then 2 << 7 = 256, together 300.
  std::uint64_t varuint() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      // Nine bytes (shifts 0 to 56) are the most accepted, so a value has at most 63 bits and the
      // shift below stays under the width of the type. The byte is read first, so input that ends
      // after nine continuing bytes is truncated, not tooLong.
      if (shift >= 63) throw Failure(Failure::Case::tooLong);
      value |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return value;
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Turns a tag already taken from the cursor into an op, reading an operand only for append and
// prepend. Tag 0x67 is accepted here, but readNode applies the op at once and apply then throws
// for it.
Op readOp(OtsCursor& cursor, std::uint8_t tag) {
  switch (tag) {
    case 0x02:
    case 0x03:
    case 0x08:
    case 0x67:
    case 0xf2:
    case 0xf3:
      return Op::of(static_cast<Op::Kind>(tag));
    case 0xf0:
    case 0xf1: {
      const std::uint64_t length = cursor.varuint();
      // The limit is checked on the 64-bit value, before the cast to size_t and before any bytes
      // are copied. A length of exactly 4096 passes.
      if (length > maxMessage) throw Failure(Failure::Case::tooLong);
      auto bytes = cursor.take(static_cast<std::size_t>(length));
      if (length == 0) throw Failure(Failure::Case::truncated);
      return {static_cast<Op::Kind>(tag), Bytes(bytes.begin(), bytes.end())};
    }
    default:
      throw Failure::unsupportedOp(tag);
  }
}

// Reads an 8-byte tag, a length and that many payload bytes. A tag that is neither pending nor
// bitcoin is not an error: its bytes are kept, so writing the proof again does not lose it.
Attestation readAttestation(OtsCursor& cursor) {
  const auto tagBytes = cursor.take(8);
  const std::uint64_t length = cursor.varuint();
  if (length > maxPayload) throw Failure(Failure::Case::tooLong);
  const auto payload = cursor.take(static_cast<std::size_t>(length));
  // A second cursor over the payload alone keeps an inner length from reaching into the bytes
  // after it, and lets the checks below demand that the payload is used up exactly.
  OtsCursor inside(payload);
  if (std::equal(tagBytes.begin(), tagBytes.end(), Attestation::pendingTag().begin())) {
    const std::uint64_t uriLength = inside.varuint();
    if (uriLength > maxURI) throw Failure(Failure::Case::tooLong);
    const auto uri = inside.take(static_cast<std::size_t>(uriLength));
    // The allowed characters are all ASCII, so a URI made of them is UTF-8 too.
    if (!std::all_of(uri.begin(), uri.end(), otsURIByte)) throw Failure(Failure::Case::badURI);
    if (!inside.atEnd()) throw Failure(Failure::Case::trailingBytes);
    return Attestation::pending(std::string(uri.begin(), uri.end()));
  }
  if (std::equal(tagBytes.begin(), tagBytes.end(), Attestation::bitcoinTag().begin())) {
    const std::uint64_t height = inside.varuint();
    if (!inside.atEnd()) throw Failure(Failure::Case::trailingBytes);
    return Attestation::bitcoin(height);
  }
  return Attestation::unknown(Bytes(tagBytes.begin(), tagBytes.end()), Bytes(payload.begin(), payload.end()));
}

// Reads one node and, by recursion, what lies below it. Items are accepted in whatever order they
// come, while writing sorts them, so a parsed proof may serialize to different bytes.
Timestamp readNode(OtsCursor& cursor, const Bytes& msg, int allowance) {
  // The root starts with maxDepth, 256, and each child gets one less, so the 257th nested node
  // throws before it reads anything. This bounds the recursion.
  if (allowance < 1) throw Failure(Failure::Case::tooDeep);
  Timestamp node(msg);
  std::uint8_t b = cursor.byte();
  while (true) {
    const std::uint8_t marker = b;
    // 0xff says that another item follows this one in the same node; without it the item is the
    // last. In ff 00 A 08 C the node holds attestation A and then a sha256 op whose child is C. A
    // second 0xff in a row is taken as an op tag and rejected.
    if (marker == 0xff) b = cursor.byte();
    if (b == 0x00) {
      // A repeated attestation collapses in the set without an error, unlike a repeated op.
      node.attestations.insert(readAttestation(cursor));
    } else {
      Op op = readOp(cursor, b);
      // Checked before the child is read, because emplace would otherwise quietly drop the second
      // subtree.
      if (node.ops.contains(op)) throw Failure(Failure::Case::repeatedOp);
      // This keeps the rule that a child's message is the op applied to its parent's message,
      // which merge depends on.
      Bytes result = op.apply(msg);
      Timestamp child = readNode(cursor, result, allowance - 1);
      node.ops.emplace(std::move(op), std::move(child));
    }
    if (marker != 0xff) return node;
    b = cursor.byte();
  }
}

void writeAttestation(Bytes& out, const Attestation& attestation) {
  const Bytes tag = attestation.tag();
  out.insert(out.end(), tag.begin(), tag.end());
  // A pending payload has its own length inside, so two lengths are written: the URI "ab" becomes
  // 03 02 61 62 after the tag.
  writeVarbytes(out, attestation.payload());
}

void writeOp(Bytes& out, const Op& op) {
  out.push_back(op.tag());
  if (op.kind == Op::Kind::append || op.kind == Op::Kind::prepend) writeVarbytes(out, op.operand);
}

// Compares as unsigned bytes, with a proper prefix before the longer sequence.
int compareBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

Failure::Failure(Case kind, int value) : case_(kind), value_(value), text_(otsFailureText(kind, value)) {}

// 300 is written as ac 02: the low seven bits 0x2c with the high bit set, then 300 >> 7 = 2. Zero
// still writes one byte, 00.
void writeVaruint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value & 0x7f) | 0x80);
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void writeVarbytes(Bytes& out, std::span<const std::uint8_t> bytes) {
  writeVaruint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes Op::apply(std::span<const std::uint8_t> message) const {
  if (message.size() > maxMessage) throw Failure(Failure::Case::tooLong);
  Bytes result;
  switch (kind) {
    case Kind::append:
      result.assign(message.begin(), message.end());
      result.insert(result.end(), operand.begin(), operand.end());
      break;
    case Kind::prepend:
      result.assign(operand.begin(), operand.end());
      result.insert(result.end(), message.begin(), message.end());
      break;
    case Kind::sha1:
      result.resize(SHA_DIGEST_LENGTH);
      SHA1(message.data(), message.size(), result.data());
      break;
    case Kind::ripemd160: {
      const auto digest = RIPEMD160::hash(message);
      result.assign(digest.begin(), digest.end());
      break;
    }
    case Kind::sha256:
      result.resize(SHA256_DIGEST_LENGTH);
      SHA256(message.data(), message.size(), result.data());
      break;
    case Kind::keccak256:
      throw Failure::unsupportedOp(0x67);
    case Kind::reverse:
      result.assign(message.rbegin(), message.rend());
      break;
    case Kind::hexlify: {
      static constexpr char digits[] = "0123456789abcdef";
      result.reserve(message.size() * 2);
      for (std::uint8_t byte : message) {
        result.push_back(static_cast<std::uint8_t>(digits[byte >> 4]));
        result.push_back(static_cast<std::uint8_t>(digits[byte & 15]));
      }
      break;
    }
  }
  // Append, prepend and hexlify can outgrow the limit: hexlify of 2049 bytes gives 4098. An empty
  // result arises from, for example, reversing an empty message.
  if (result.empty() || result.size() > maxMessage) throw Failure(Failure::Case::tooLong);
  return result;
}

const std::array<std::uint8_t, 8>& Attestation::pendingTag() {
  static const std::array<std::uint8_t, 8> tag{0x83, 0xdf, 0xe3, 0x0d, 0x2e, 0xf9, 0x0c, 0x8e};
  return tag;
}

const std::array<std::uint8_t, 8>& Attestation::bitcoinTag() {
  static const std::array<std::uint8_t, 8> tag{0x05, 0x88, 0x96, 0x0d, 0x73, 0xd7, 0x19, 0x01};
  return tag;
}

Bytes Attestation::tag() const {
  switch (kind) {
    case Kind::pending: return Bytes(pendingTag().begin(), pendingTag().end());
    case Kind::bitcoin: return Bytes(bitcoinTag().begin(), bitcoinTag().end());
    case Kind::unknown: return unknownTag;
  }
  return unknownTag;
}

Bytes Attestation::payload() const {
  Bytes out;
  switch (kind) {
    case Kind::pending:
      writeVarbytes(out, std::span(reinterpret_cast<const std::uint8_t*>(uri.data()), uri.size()));
      break;
    case Kind::bitcoin:
      writeVaruint(out, height);
      break;
    case Kind::unknown:
      out = unknownPayload;
      break;
  }
  return out;
}

// This order decides both which attestations the set treats as equal and the order they are
// written in. The bitcoin tag starts with 05 and the pending tag with 83, so bitcoin attestations
// come first.
std::strong_ordering operator<=>(const Attestation& a, const Attestation& b) {
  if (const int byTag = compareBytes(a.tag(), b.tag()); byTag != 0) return byTag <=> 0;
  if (a.kind == Attestation::Kind::pending && b.kind == Attestation::Kind::pending) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a.uri.data());
    const auto* y = reinterpret_cast<const std::uint8_t*>(b.uri.data());
    return compareBytes(std::span(x, a.uri.size()), std::span(y, b.uri.size())) <=> 0;
  }
  // Heights are compared as numbers because their written bytes sort differently: 129 is 81 01 and
  // 256 is 80 02, which would put 256 first.
  if (a.kind == Attestation::Kind::bitcoin && b.kind == Attestation::Kind::bitcoin) return a.height <=> b.height;
  return compareBytes(a.payload(), b.payload()) <=> 0;
}

Timestamp Timestamp::parse(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> msg) {
  OtsCursor cursor(bytes);
  Timestamp root = readNode(cursor, Bytes(msg.begin(), msg.end()), maxDepth);
  if (!cursor.atEnd()) throw Failure(Failure::Case::trailingBytes);
  return root;
}

Bytes Timestamp::serialized() const {
  Bytes out;
  write(out);
  return out;
}

void Timestamp::write(Bytes& out) const {
  // The format has no form for an empty node, since a reader expects at least one item. An empty
  // node further down throws too, and serialized then discards the bytes gathered so far.
  if (attestations.empty() && ops.empty()) throw Failure(Failure::Case::empty);
  // Sets and maps already hold their entries in ascending order.
  std::size_t left = attestations.size();
  for (const Attestation& attestation : attestations) {
    const bool last = --left == 0;
    // The last attestation goes without the 0xff marker only when no ops follow, as the marker
    // covers both kinds of item. With two attestations and one op, both attestations are marked
    // and the op is not.
    if (last && ops.empty()) {
      out.push_back(0x00);
    } else {
      out.push_back(0xff);
      out.push_back(0x00);
    }
    writeAttestation(out, attestation);
  }
  left = ops.size();
  for (const auto& [op, child] : ops) {
    if (--left != 0) out.push_back(0xff);
    writeOp(out, op);
    child.write(out);
  }
}

void Timestamp::merge(const Timestamp& other) {
  if (other.msg_ != msg_) return;
  attestations.insert(other.attestations.begin(), other.attestations.end());
  for (const auto& [op, child] : other.ops) {
    // A missing child starts as a bare node with the same message and is filled by the recursive
    // merge; an existing child is kept and only added to.
    auto entry = ops.try_emplace(op, Timestamp(child.msg_)).first;
    entry->second.merge(child);
  }
}

void Timestamp::mergeAt(const Timestamp& other) { mergeAt(other, 1); }

void Timestamp::mergeAt(const Timestamp& other, int depth) {
  // Merging comes before the descent, so freshly grafted children are visited as well. The depth
  // limit on the next line is what ends this when a graft contains its own message again.
  if (msg_ == other.msg_) merge(other);
  if (depth >= maxDepth) return;
  for (auto& [op, child] : ops) child.mergeAt(other, depth + 1);
}

void Timestamp::collect(std::vector<std::pair<Bytes, Attestation>>& out) const {
  for (const Attestation& attestation : attestations) out.emplace_back(msg_, attestation);
  for (const auto& [op, child] : ops) child.collect(out);
}

std::vector<std::pair<Bytes, Attestation>> Timestamp::all() const {
  std::vector<std::pair<Bytes, Attestation>> out;
  collect(out);
  return out;
}

std::vector<std::pair<Bytes, std::string>> Timestamp::pending() const {
  std::vector<std::pair<Bytes, std::string>> out;
  // The pairs belong to the temporary vector from all(), which lives until the loop ends, so
  // moving the message out leaves the tree untouched.
  for (auto& [msg, attestation] : all())
    if (attestation.kind == Attestation::Kind::pending) out.emplace_back(std::move(msg), attestation.uri);
  return out;
}

std::optional<std::uint64_t> Timestamp::bitcoinHeight() const {
  std::optional<std::uint64_t> lowest;
  for (const auto& [msg, attestation] : all()) {
    if (attestation.kind != Attestation::Kind::bitcoin) continue;
    if (!lowest || attestation.height < *lowest) lowest = attestation.height;
  }
  return lowest;
}

// Comparing the op maps compares the children with this same operator, so equality covers the
// whole tree.
bool operator==(const Timestamp& a, const Timestamp& b) {
  return a.msg_ == b.msg_ && a.attestations == b.attestations && a.ops == b.ops;
}

const std::array<std::uint8_t, 31>& DetachedFile::magic() {
  static const std::array<std::uint8_t, 31> header{0x00, 0x4f, 0x70, 0x65, 0x6e, 0x54, 0x69, 0x6d, 0x65, 0x73, 0x74,
                                                   0x61, 0x6d, 0x70, 0x73, 0x00, 0x00, 0x50, 0x72, 0x6f, 0x6f, 0x66,
                                                   0x00, 0xbf, 0x89, 0xe2, 0xe8, 0x84, 0xe8, 0x92, 0x94};
  return header;
}

Bytes DetachedFile::serialized() const {
  Bytes out(magic().begin(), magic().end());
  out.push_back(0x01);
  out.push_back(0x08);
  // The digest has no length before it: parse takes exactly 32 bytes, so the root message must be
  // that long to read back.
  out.insert(out.end(), timestamp.msg().begin(), timestamp.msg().end());
  const Bytes proof = timestamp.serialized();
  out.insert(out.end(), proof.begin(), proof.end());
  return out;
}

DetachedFile DetachedFile::parse(std::span<const std::uint8_t> bytes) {
  OtsCursor cursor(bytes);
  // The header is taken whole before it is compared, so input shorter than 31 bytes is truncated
  // and not badMagic.
  const auto header = cursor.take(magic().size());
  if (!std::equal(header.begin(), header.end(), magic().begin())) throw Failure(Failure::Case::badMagic);
  if (cursor.byte() != 0x01) throw Failure(Failure::Case::badVersion);
  if (cursor.byte() != 0x08) throw Failure(Failure::Case::unsupportedHash);
  const auto digest = cursor.take(SHA256_DIGEST_LENGTH);
  // The digest becomes the root message, from which the reader derives the messages below.
  DetachedFile file(readNode(cursor, Bytes(digest.begin(), digest.end()), maxDepth));
  if (!cursor.atEnd()) throw Failure(Failure::Case::trailingBytes);
  return file;
}

}  // namespace qx::OTS
