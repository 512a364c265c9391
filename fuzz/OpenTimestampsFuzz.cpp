// libFuzzer target: timestamp proofs as a calendar or a stored seal hands them over. The input
// is read as a detached proof file, as a bare proof of a message taken from its own first
// bytes, and as the replies of calendars to a stamp and to an upgrade. Whatever reads must
// write back and read again as the same proof; merging a proof into itself changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzReplies.h"
#include "Seals/OTS.h"
#include "Seals/OTSCalendars.h"

namespace {

using qx::OTS::Bytes;
using qx::OTS::Timestamp;

void proofRoundTrip(const Timestamp& proof) {
  // A proof that reads has a written form: the seal book keeps proofs as they were read.
  const Bytes written = proof.serialized();
  // Items may come in any order; what reads back is the same proof, written the same way.
  const Timestamp again = Timestamp::parse(written, proof.msg());
  if (!(again == proof) || again.serialized() != written) std::abort();
  // Merging is idempotent. Grafting a proof wherever its message stands (as an upgrade does)
  // may grow it through ops that lead back to that message, past the depth a proof may be
  // read at (the seal book keeps no proof it cannot read back); what reads is what was made.
  Timestamp merged = proof;
  merged.merge(again);
  if (!(merged == proof)) std::abort();
  merged.mergeAt(again);
  try {
    if (!(Timestamp::parse(merged.serialized(), proof.msg()) == merged)) std::abort();
  } catch (const qx::OTS::Failure& failure) {
    if (failure.kind() != qx::OTS::Failure::Case::tooDeep) std::abort();
  }
  (void)proof.all();
  (void)proof.pending();
  (void)proof.bitcoinHeight();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  try {
    const auto file = qx::OTS::DetachedFile::parse(input);
    const Bytes written = file.serialized();
    const auto again = qx::OTS::DetachedFile::parse(written);
    if (!(again == file) || again.serialized() != written) std::abort();
  } catch (const qx::OTS::Failure&) {
  }

  // The first byte says how long the message is, up to 64 of the next bytes.
  if (size >= 1) {
    const std::size_t length = std::min<std::size_t>(data[0] % 65, size - 1);
    const auto message = input.subspan(1, length);
    const auto body = input.subspan(1 + length);
    std::optional<Timestamp> proof;
    try {
      proof = Timestamp::parse(body, message);
    } catch (const qx::OTS::Failure&) {
    }
    if (proof) proofRoundTrip(*proof);
  }

  // The calendars' side: every reply to a stamp and to the upgrades of what it gave comes
  // from the input. A stamp's proof is kept as it is, so it must write and read back.
  const std::vector<std::string> calendars{"https://a.cal.test", "https://b.cal.test", "https://c.cal.test"};
  const std::vector<std::string> allowed{".cal.test"};
  const Bytes digest(32, 0x5a);
  const Bytes nonce(16, 0x07);
  qx::fuzz::ScriptedHttp session(data, size, qx::fuzz::ScriptedHttp::Split::lengths);
  std::optional<Timestamp> proof;
  try {
    proof = qx::OTS::stamp(digest, calendars, session, 5, nonce);
  } catch (const qx::OTS::Failure&) {
    return 0;  // fewer than two calendars answered with a proof
  }
  const Bytes first = proof->serialized();
  if (!(Timestamp::parse(first, digest) == *proof)) std::abort();
  if (qx::OTS::upgrade(*proof, session, 5, allowed)) {
    try {
      if (!(Timestamp::parse(proof->serialized(), digest) == *proof)) std::abort();
    } catch (const qx::OTS::Failure& failure) {
      if (failure.kind() != qx::OTS::Failure::Case::tooDeep) std::abort();  // not kept by the book
    }
  }
  return 0;
}
