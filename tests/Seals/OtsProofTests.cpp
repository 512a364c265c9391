/*
 * Builds small timestamp proofs by hand and checks them byte for byte against the proof parser,
 * the serializer, the operations and the merge rules. The helpers make encoded fragments that the
 * tests glue together, so a wrong length prefix or a wrong order shows up as a byte difference.
 * Most tests work on a tree: a node holds a message, and each operation leads to a child whose
 * message is the result of applying it. The last test wraps such a tree in the detached file
 * header and damages one header field at a time.
 */
#include "Seals/OTS.h"

#include <gtest/gtest.h>

#include "Foundation/Hex.h"
#include "Seals/OtsHelpers.h"

namespace qx {
namespace {
namespace ots_proof_tests {

using namespace seal_test;
using OTS::Attestation;
using OTS::Failure;
using OTS::Op;
using OTS::Timestamp;

using Case = Failure::Case;

// A complete leaf: 00 announces an attestation, then come the eight-byte tag, a payload length of
// 1 and height 0 as a one-byte varuint. It ends a proof properly, so a row that appends it can
// only fail for what stands before it.
Bytes bitcoinZero() { return cat({{0x00}, bitcoinTag(), {0x01, 0x00}}); }

Bytes pendingBytes(const std::string& uri) {
  Bytes payload;
  OTS::writeVarbytes(payload, bytes(uri));
  Bytes out = pendingTag();
  OTS::writeVarbytes(out, payload);
  return out;
}

// The expected bytes are spelled out rather than taken from a round trip, since a reader and a
// writer that share a mistake would still agree with each other.
TEST(OtsProof, WritesNodesInTheStandardByteOrder) {
  // One attestation, no ops: 00, the tag, the payload's varbytes.
  Timestamp leaf(bytes("m"));
  leaf.attestations.insert(Attestation::bitcoin(0));
  EXPECT_EQ(hexLower(leaf.serialized()), "000588960d73d719010100");

  // Two attestations: bitcoin (05…) before pending (83…), the first prefixed ff 00.
  Timestamp both(bytes("m"));
  // Inserted against the expected order on purpose of the check: the output has to follow the
  // ordering of attestations, not the order of insertion.
  both.attestations.insert(Attestation::pending("https://a.cal.test"));
  both.attestations.insert(Attestation::bitcoin(0));
  EXPECT_EQ(both.serialized(), cat({{0xff, 0x00}, bitcoinTag(), {0x01, 0x00}, {0x00}, pendingBytes("https://a.cal.test")}));

  // An attestation and one op: ff 00 and the attestation, then the op with no ff before it.
  Timestamp withOp(bytes("m"));
  withOp.attestations.insert(Attestation::bitcoin(0));
  // A child must carry the result of its operation on the parent's message, here the SHA-256 of
  // "m". Parsing derives the same value, so another message here would describe a different tree.
  Timestamp child(Op::of(Op::Kind::sha256).apply(bytes("m")));
  child.attestations.insert(Attestation::bitcoin(0));
  withOp.ops.emplace(Op::of(Op::Kind::sha256), child);
  EXPECT_EQ(withOp.serialized(), cat({{0xff, 0x00}, bitcoinTag(), {0x01, 0x00}, {0x08}, bitcoinZero()}));

  // Two ops: the first (lower tag) prefixed ff; append carries its operand's varbytes.
  Timestamp twoOps(bytes("m"));
  Timestamp appended(bytes("mx"));
  appended.attestations.insert(Attestation::bitcoin(0));
  twoOps.ops.emplace(Op::append(bytes("x")), appended);
  twoOps.ops.emplace(Op::of(Op::Kind::sha256), child);
  // The operations were added append first, yet 08 is written before f0. Every entry but the last
  // in a node gets the ff prefix, which is how a reader knows that more follows.
  EXPECT_EQ(twoOps.serialized(), cat({{0xff, 0x08}, bitcoinZero(), {0xf0, 0x01, 'x'}, bitcoinZero()}));

  // The bytes hold operations and attestations but not the starting message, so the caller has to
  // supply it again when reading.
  EXPECT_EQ(Timestamp::parse(twoOps.serialized(), bytes("m")), twoOps);
}

// Each row is aimed at one limit or one malformed field. Limits come in pairs, the largest
// accepted value and the next one up, so that a shift by one in either direction fails a row.
TEST(OtsProof, ParseFailures) {
  const Bytes m = bytes("m");
  // Reversing a one-byte message leaves its length at 1, so depth is the only limit this chain can
  // reach. The root counts as a level: 255 operations make 256 nodes, which still read, and 256
  // operations make 257, which do not.
  const auto chain = [](int ops) {
    Bytes out(static_cast<std::size_t>(ops), 0xf2);  // reverse, again and again
    Bytes end = bitcoinZero();
    out.insert(out.end(), end.begin(), end.end());
    return out;
  };
  // The operand limit and the limit on the result are separate concerns. With an empty message,
  // 4,096 bytes give a result of exactly 4,096 and read; with the one-byte "m" the same operand
  // gives 4,097 and fails.
  const auto appendOf = [](std::size_t length) {
    Bytes out{0xf0};
    OTS::writeVaruint(out, length);
    out.insert(out.end(), length, 0x61);
    Bytes end = bitcoinZero();
    out.insert(out.end(), end.begin(), end.end());
    return out;
  };
  // Uses a tag that no known attestation has, so the payload is kept as opaque bytes and only its
  // length can be at fault.
  const auto payloadOf = [](std::size_t length) {
    Bytes out = cat({{0x00}, Bytes(8, 0x42)});
    OTS::writeVaruint(out, length);
    out.insert(out.end(), length, 0x07);
    return out;
  };
  // Wraps the URI in correct lengths, which leaves its characters or its own length as the reason
  // for a failure. The scheme takes 8 characters, so 992 more make the accepted 1,000.
  const auto uriOf = [](const std::string& uri) { return cat({{0x00}, pendingBytes(uri)}); };
  struct Row {
    const char* name;
    Bytes proof;
    Bytes msg;
    std::optional<Failure> failure;  // none: reads
  };
  // Some rows also fix the order of checks. The second sha256 is followed by de ad, which is no
  // valid child, so repeatedOp is reported only if the repeat is noticed before the child is read.
  // In the varuint rows nine ff bytes all ask for another byte: if none comes the proof is
  // truncated, while a tenth byte is already too long. An extra byte in a bitcoin payload is
  // trailing data within the payload, even though the outer length covers it.
  const std::vector<Row> rows{
      {"nothing", {}, m, Failure(Case::truncated)},
      {"ff 00 then nothing", {0xff, 0x00}, m, Failure(Case::truncated)},
      {"tag cut short", cat({{0x00}, Bytes(7, 0x05)}), m, Failure(Case::truncated)},
      {"op 0xff", {0xff, 0xff}, m, Failure::unsupportedOp(0xff)},
      {"keccak256", cat({{0x67}, bitcoinZero()}), m, Failure::unsupportedOp(0x67)},
      {"sha256 twice", cat({{0xff, 0x08}, bitcoinZero(), {0x08}, {0xde, 0xad}}), m, Failure(Case::repeatedOp)},
      {"append of 4,096 bytes", appendOf(4096), {}, std::nullopt},
      {"append of 4,097 bytes", appendOf(4097), {}, Failure(Case::tooLong)},
      {"append of 0 bytes", appendOf(0), m, Failure(Case::truncated)},
      {"append past 4,096 in all", appendOf(4096), m, Failure(Case::tooLong)},
      {"depth 256", chain(255), m, std::nullopt},
      {"depth 257", chain(256), m, Failure(Case::tooDeep)},
      {"trailing byte", cat({bitcoinZero(), {0x00}}), m, Failure(Case::trailingBytes)},
      {"bitcoin payload with an extra byte", cat({{0x00}, bitcoinTag(), {0x02, 0x00, 0x00}}), m,
       Failure(Case::trailingBytes)},
      {"payload of 8,192 bytes", payloadOf(8192), m, std::nullopt},
      {"payload of 8,193 bytes", payloadOf(8193), m, Failure(Case::tooLong)},
      {"URI with a space", uriOf("https://a.cal.test/x y"), m, Failure(Case::badURI)},
      {"URI with a question mark", uriOf("https://a.cal.test/?x"), m, Failure(Case::badURI)},
      {"URI with a percent sign", uriOf("https://a.cal.test/%41"), m, Failure(Case::badURI)},
      {"URI with an @", uriOf("https://x.cal.test@evil/"), m, Failure(Case::badURI)},
      {"URI of 1,000 characters", uriOf("https://" + std::string(992, 'a')), m, std::nullopt},
      {"URI of 1,001 characters", uriOf("https://" + std::string(993, 'a')), m, Failure(Case::tooLong)},
      {"varuint of ten bytes", cat({{0x00}, bitcoinTag(), Bytes(9, 0xff), {0x01}}), m, Failure(Case::tooLong)},
      {"varuint cut after nine bytes", cat({{0x00}, bitcoinTag(), Bytes(9, 0xff)}), m, Failure(Case::truncated)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A row without a failure needs only to read without throwing; its contents are not compared
    // here.
    if (!row.failure) {
      EXPECT_NO_THROW(Timestamp::parse(row.proof, row.msg));
      continue;
    }
    const auto failure = failureOf([&] { Timestamp::parse(row.proof, row.msg); });
    // Stops before the dereference below when nothing was thrown, which failureOf has then already
    // reported.
    ASSERT_TRUE(failure);
    // Compares the whole failure rather than its kind alone, as the rows for unsupported
    // operations name the offending tag as well.
    EXPECT_EQ(*failure, *row.failure) << failure->what();
  }
}

TEST(OtsProof, ReadsWhatItWritesAndWritesItInOrder) {
  // An unknown attestation of 8,192 bytes goes back byte for byte.
  Bytes unknown = cat({{0x00}, Bytes(8, 0x42)});
  OTS::writeVaruint(unknown, 8192);
  unknown.insert(unknown.end(), 8192, 0x07);
  // Unknown attestations have to survive unchanged, otherwise reading and saving a proof would
  // lose what a different writer put in it.
  EXPECT_EQ(Timestamp::parse(unknown, bytes("m")).serialized(), unknown);

  // Pending before bitcoin, and bitcoin listed twice: written ascending, the repeat once.
  const Bytes shuffled = cat({{0xff, 0x00}, pendingBytes("https://a.cal.test"), {0xff, 0x00}, bitcoinTag(),
                              {0x01, 0x00}, {0x00}, bitcoinTag(), {0x01, 0x00}});
  // Three attestations go in and two remain, because equal ones collapse. Reading is therefore
  // more lenient than writing, and the output may differ from the input without any loss of
  // meaning.
  const Timestamp read = Timestamp::parse(shuffled, bytes("m"));
  EXPECT_EQ(read.attestations.size(), 2u);
  EXPECT_EQ(read.serialized(), cat({{0xff, 0x00}, bitcoinTag(), {0x01, 0x00}, {0x00}, pendingBytes("https://a.cal.test")}));

  // A non-shortest varuint reads; the write is shortest.
  const Timestamp wide = Timestamp::parse(cat({{0x00}, bitcoinTag(), {0x02, 0x80, 0x00}}), bytes("m"));
  // 80 00 is zero spread over two bytes: seven zero bits with the continuation bit set, then zero.
  // On writing, the height takes one byte and the payload length drops from 2 to 1.
  EXPECT_EQ(wide.serialized(), cat({bitcoinZero()}));

  // A child with nothing in it cannot be written.
  Timestamp hollow(bytes("m"));
  hollow.ops.emplace(Op::of(Op::Kind::sha256), Timestamp(Op::of(Op::Kind::sha256).apply(bytes("m"))));
  // The node itself has an operation, so the emptiness is found in its child while writing. A
  // branch that ends in no attestation proves nothing and has no encoding.
  EXPECT_EQ(failureOf([&] { (void)hollow.serialized(); })->kind(), Case::empty);
  EXPECT_EQ(failureOf([&] { (void)Timestamp(bytes("m")).serialized(); })->kind(), Case::empty);
}

TEST(OtsProof, OpsApplyAsTheTableSays) {
  EXPECT_EQ(hexLower(Op::of(Op::Kind::sha1).apply(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hexLower(Op::of(Op::Kind::ripemd160).apply(bytes("abc"))), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
  EXPECT_EQ(hexLower(Op::of(Op::Kind::sha256).apply(bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Hexlify yields lowercase ASCII digits, so the single byte 0a becomes the characters "0" and
  // "a", 30 61.
  EXPECT_EQ(Op::of(Op::Kind::hexlify).apply(Bytes{0x0a}), (Bytes{0x30, 0x61}));
  EXPECT_EQ(Op::of(Op::Kind::reverse).apply(bytes("ab")), bytes("ba"));
  EXPECT_EQ(Op::prepend(bytes("x")).apply(bytes("ab")), bytes("xab"));
  // The keccak256 operation can be constructed and compared but not applied, which is why parsing
  // a proof with 67 fails as well.
  EXPECT_EQ(failureOf([] { Op::of(Op::Kind::keccak256).apply(bytes("a")); }), Failure::unsupportedOp(0x67));
  // An empty message is refused by reverse under the same case as an oversized one, so tooLong
  // does not always mean too many bytes.
  EXPECT_EQ(failureOf([] { Op::of(Op::Kind::reverse).apply(Bytes{}); })->kind(), Case::tooLong);
  // Hexlify doubles its input: 2,049 bytes would become 4,098, past the 4,096 allowed, although
  // the input alone is within the limit.
  EXPECT_EQ(failureOf([] { Op::of(Op::Kind::hexlify).apply(Bytes(2049, 1)); })->kind(), Case::tooLong);
  // The digest would be only 32 bytes, so this failure comes from the length of the input.
  EXPECT_EQ(failureOf([] { Op::of(Op::Kind::sha256).apply(Bytes(4097, 1)); })->kind(), Case::tooLong);

  // Ordering by tag, then operand (a proper prefix first); append and prepend differ.
  EXPECT_LT(Op::of(Op::Kind::sha1), Op::of(Op::Kind::sha256));
  EXPECT_LT(Op::of(Op::Kind::keccak256), Op::append(bytes("a")));
  EXPECT_LT(Op::append(bytes("a")), Op::append(bytes("ab")));
  // The tag outranks the operand: append is f0 and prepend f1, so append sorts first even though
  // "b" is greater than "a".
  EXPECT_LT(Op::append(bytes("b")), Op::prepend(bytes("a")));
  EXPECT_NE(Op::append(bytes("a")), Op::prepend(bytes("a")));
  EXPECT_LT(Attestation::bitcoin(5), Attestation::pending("a"));
  EXPECT_LT(Attestation::bitcoin(5), Attestation::bitcoin(40));
  EXPECT_LT(Attestation::pending("https://a"), Attestation::pending("https://b"));
}

TEST(OtsProof, MergeIsCommutativeAndIdempotent) {
  const Bytes commitment(32, 0x11);
  const Timestamp a = calendarPromise(commitment, "https://a.cal.test", 1);
  const Timestamp b = calendarPromise(commitment, "https://b.cal.test", 2);
  // The salt determines the path and the URI only the final promise. This proof therefore meets
  // the first one at the same last node, but leaves a different attestation there.
  const Timestamp shared = calendarPromise(commitment, "https://b.cal.test", 1);  // a's path, b's promise

  Timestamp ab(commitment), ba(commitment);
  for (const Timestamp* proof : {&a, &b, static_cast<const Timestamp*>(&shared)}) ab.merge(*proof);
  for (const Timestamp* proof : {static_cast<const Timestamp*>(&shared), &b, &a}) ba.merge(*proof);
  EXPECT_EQ(ab, ba);
  // Promises are counted per node: the second calendar appears twice, once at the end of each
  // path, and the first calendar once.
  EXPECT_EQ(ab.pending().size(), 3u);
  EXPECT_EQ(ab.ops.size(), 2u);  // a and shared go down one path

  Timestamp again = ab;
  again.merge(a);
  again.merge(ab);
  EXPECT_EQ(again, ab);

  Timestamp before = ab;
  // A proof of another message is ignored without an exception, leaving the target as it was.
  // Callers cannot tell from a throw that nothing was merged.
  ab.merge(calendarPromise(Bytes(32, 0x22), "https://c.cal.test", 3));
  EXPECT_EQ(ab, before);
}

TEST(OtsProof, BitcoinHeightIsTheLowestBlock) {
  const Bytes commitment(32, 0x11);
  Timestamp proof = calendarPromise(commitment, "https://a.cal.test", 1);
  EXPECT_EQ(proof.bitcoinHeight(), std::nullopt);
  // Each entry pairs a promise with the message of the node it stands on. That message, not the
  // original commitment, is what the calendar's later answer starts from.
  const auto promised = proof.pending();
  ASSERT_EQ(promised.size(), 1u);
  // mergeAt looks for the matching message inside the tree, whereas merge needs it at the root.
  // One block ends up below the calendar's path and the other directly under the root.
  proof.mergeAt(blockAnswer(promised[0].first, 840'001));
  proof.merge(blockAnswer(commitment, 839'998));
  EXPECT_EQ(proof.bitcoinHeight(), 839'998u);
  // Depth first, the root's children in op order: the block answer's append (f0) comes
  // before the calendar's prepend (f1), below which the other block stands.
  std::vector<std::uint64_t> heights;
  for (const auto& [msg, attestation] : proof.all())
    if (attestation.kind == Attestation::Kind::bitcoin) heights.push_back(attestation.height);
  EXPECT_EQ(heights, (std::vector<std::uint64_t>{839'998, 840'001}));
}

TEST(OtsProof, MergeAtStopsWhereAnAnswerLeadsBackToItsOwnMessage) {
  // Two reversals give the message back: grafting such an answer at every matching node would
  // never end. It ends at the depth a proof may be read to.
  const Bytes m = bytes("ab");
  Timestamp answer(m);
  Timestamp reversed(bytes("ba"));
  Timestamp back(m);
  back.attestations.insert(Attestation::bitcoin(7));
  reversed.ops.emplace(Op::of(Op::Kind::reverse), back);
  answer.ops.emplace(Op::of(Op::Kind::reverse), reversed);

  Timestamp proof(m);
  proof.attestations.insert(Attestation::pending("https://a.cal.test"));
  // Returning at all is half of the check. The merge puts a node with message "ab" two levels
  // below the root, which matches the answer again and would invite another graft.
  proof.mergeAt(answer);
  EXPECT_EQ(proof.bitcoinHeight(), 7u);
}

TEST(OtsProof, DetachedFiles) {
  Timestamp proof(Op::of(Op::Kind::sha256).apply(bytes("file")));
  proof.attestations.insert(Attestation::pending("https://a.cal.test"));
  const OTS::DetachedFile file(proof);
  const Bytes written = file.serialized();
  // The first 31 bytes are the fixed magic. The version stands at offset 31 and the hash operation
  // at 32, and the changes below rely on these offsets.
  EXPECT_EQ(hexLower(Bytes(written.begin(), written.begin() + 31)),
            "004f70656e54696d657374616d7073000050726f6f6600bf89e2e884e89294");
  EXPECT_EQ(written[31], 0x01);
  EXPECT_EQ(written[32], 0x08);
  EXPECT_EQ(OTS::DetachedFile::parse(written), file);

  // Works on a fresh copy each time, so that each damaged file differs from the good one in
  // exactly one byte.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = written;
    out[at] = value;
    return out;
  };
  // Thirty bytes are a correct but incomplete magic, which counts as truncated; a wrong byte
  // within a full one is badMagic.
  EXPECT_EQ(failureOf([&] { OTS::DetachedFile::parse(Bytes(written.begin(), written.begin() + 30)); })->kind(),
            Case::truncated);
  EXPECT_EQ(failureOf([&] { OTS::DetachedFile::parse(changed(1, 'o')); })->kind(), Case::badMagic);
  EXPECT_EQ(failureOf([&] { OTS::DetachedFile::parse(changed(31, 0x02)); })->kind(), Case::badVersion);
  // 02 is the tag of sha1, which works as an operation inside a proof but is not accepted as the
  // hash of the file.
  EXPECT_EQ(failureOf([&] { OTS::DetachedFile::parse(changed(32, 0x02)); })->kind(), Case::unsupportedHash);
  EXPECT_EQ(failureOf([&] { OTS::DetachedFile::parse(cat({written, {0x00}})); })->kind(), Case::trailingBytes);
}

}  // namespace ots_proof_tests
}  // namespace
}  // namespace qx
