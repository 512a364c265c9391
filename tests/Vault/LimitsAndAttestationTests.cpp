/*
 * Pins the arithmetic and byte layouts of the firewall's limits, kinds, attestations and
 * co-signatures. The limits tests combine two sets field by field and encode them for Solana and
 * for EVM chains. The attestation tests start from one sample and change one input at a time, so a
 * different digest shows that the input is covered. The last test checks how the S half of a
 * signature is brought into the lower half of the curve's order.
 */
#include <gtest/gtest.h>

#include "Foundation/Hex.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallLimits.h"

namespace qx {
namespace {
namespace limits_attestation_tests {

std::string hex(std::span<const std::uint8_t> b) { return hexLower(b); }

TEST(FirewallLimits, MeetAndNoLooserThan) {
  FirewallLimits a{100, 2000, 20, 0, 10, 1500};
  FirewallLimits b{50, 3000, 25, 30, 12, 1000};
  // The tighter value wins in each field. That is the smaller one, except for the fourth field,
  // gap, where the longer wait is tighter: 0 and 30 give 30.
  FirewallLimits met = a.meet(b);
  EXPECT_EQ(met, (FirewallLimits{50, 2000, 20, 30, 10, 1000}));
  EXPECT_TRUE(met.noLooserThan(a));
  EXPECT_TRUE(met.noLooserThan(b));
  EXPECT_TRUE(a.noLooserThan(a));
  // One looser field is enough to fail: a has the tighter perDay, but its perBuy of 100 is above
  // 50.
  EXPECT_FALSE(a.noLooserThan(b));
  FirewallLimits lowerGap = met;
  lowerGap.gap = 0;
  EXPECT_FALSE(lowerGap.noLooserThan(met));
  // The 128-bit amounts compare whole, not by their low halves.
  FirewallLimits huge = a;
  // The low 64 bits of this amount are 1, so a comparison by low halves would pick it over 100.
  huge.perBuy = (UInt128{1} << 64) + 1;
  EXPECT_EQ(huge.meet(a).perBuy, 100u);
}

TEST(FirewallLimits, ByteForms) {
  // The first amount is 2^64, one more than the 64-bit Solana field can hold; it is written there
  // as the largest value. The ABI form keeps it exactly.
  FirewallLimits limits{UInt128{1} << 64, 0x0102, 20, 7, 16, 1500};
  auto solana = limits.solanaBytes();
  ASSERT_EQ(solana.size(), 30u);
  EXPECT_EQ(hex(std::span(solana).subspan(0, 8)), "ffffffffffffffff");
  EXPECT_EQ(hex(std::span(solana).subspan(8, 8)), "0201000000000000");
  // Little-endian fields of 8, 8, 4, 4, 4 and 2 bytes make the 30; 1500 is 0x05dc and so appears
  // as dc05.
  EXPECT_EQ(hex(std::span(solana).subspan(16, 14)), "14000000" "07000000" "10000000" "dc05");
  auto abi = limits.abiWords();
  // Six big-endian words of 32 bytes each.
  ASSERT_EQ(abi.size(), 192u);
  EXPECT_EQ(hex(std::span(abi).first(32)), std::string(46, '0') + "01" + std::string(16, '0'));
  EXPECT_EQ(hex(std::span(abi).last(32)), std::string(60, '0') + "05dc");
}

TEST(FirewallKind, RawValues) {
  EXPECT_EQ(firewallKind(5), FirewallKind::unpause);
  EXPECT_FALSE(firewallKind(6));
  // The list must stay in raw-value order, with no gaps, starting at 0.
  for (std::size_t i = 0; i < kAllFirewallKinds.size(); ++i) EXPECT_EQ(rawValue(kAllFirewallKinds[i]), i);
}

// Token and pool have the 20 bytes of an EVM address; the Solana test swaps in 32-byte keys.
Attestation sample() {
  Attestation a;
  a.token = std::vector<std::uint8_t>(20, 0x11);
  a.venue = Attestation::Venue::pumpSwap;
  a.pool = std::vector<std::uint8_t>(20, 0x22);
  a.maxIn = 1'000'000;
  a.minOut = 2'000'000;
  a.expiry = 1'760'000'000;
  a.nonce = 9;
  a.policyHash.fill(0x33);
  a.commit.fill(0x44);
  return a;
}

TEST(Attestation, EIP712DigestsFollowTheDomain) {
  // The published example of EIP-712: the domain "Ether Mail", version "1", chain 1.
  auto mailDomain = Attestation::domainSeparator("Ether Mail", "1", 1, *bytesFromHex("cccccccccccccccccccccccccccccccccccccccc"));
  EXPECT_EQ(hex(mailDomain), "f2cee375fa42b42143804025fc449deafd50cc031ca257e0b194a650a912090f");

  Attestation a = sample();
  std::vector<std::uint8_t> vault(20, 0x55), otherVault(20, 0x56);
  auto digest = a.evmDigest(11155111, vault);
  // The chain id and the vault's address both enter the digest, so the same attestation gives
  // another digest on another chain or for another vault.
  EXPECT_NE(digest, a.evmDigest(84532, vault));
  EXPECT_NE(digest, a.evmDigest(11155111, otherVault));
  Attestation changed = a;
  changed.nonce = 10;
  EXPECT_NE(changed.structHash(), a.structHash());
  // These pin lengths alone: an edit that keeps the length would still pass.
  EXPECT_EQ(Attestation::domainName.size(), 14u);
  EXPECT_EQ(Attestation::domainVersion.size(), 1u);
  EXPECT_EQ(Attestation::solanaPrefix.size(), 30u);
}

TEST(Attestation, SolanaDigestBoundsAndVenueByte) {
  Attestation a = sample();
  a.token = std::vector<std::uint8_t>(32, 0x11);
  a.pool = std::vector<std::uint8_t>(32, 0x22);
  std::vector<std::uint8_t> program(32, 1), config(32, 2), genesis(32, 3);
  a.maxIn = ~std::uint64_t{0};
  auto digest = a.solanaDigest(program, config, genesis);
  ASSERT_TRUE(digest);
  // The Solana form holds amounts in 64 bits: the largest such value gives a digest, one more
  // gives none. maxIn then goes back to 1, so that the next refusal can come from minOut alone.
  a.maxIn = UInt128{1} << 64;
  EXPECT_FALSE(a.solanaDigest(program, config, genesis));
  a.maxIn = 1;
  a.minOut = UInt128{1} << 64;
  EXPECT_FALSE(a.solanaDigest(program, config, genesis));
  a.minOut = 2;
  Attestation curve = a;
  curve.venue = Attestation::Venue::pumpCurve;
  EXPECT_NE(a.solanaDigest(program, config, genesis), curve.solanaDigest(program, config, genesis));
  EXPECT_EQ(rawValue(Attestation::Venue::pumpSwap), 0x0C);
  EXPECT_FALSE(venue(3));
  EXPECT_EQ(venue(13), Attestation::Venue::raydiumCpmm);
}

TEST(Cosign, LowSAtHalfTheOrder) {
  // This is n/2 rounded down, where n is the order of the P-256 curve. It is the largest S that
  // lowS leaves as it is; one more is replaced by n − S.
  const std::string half = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
  const std::string halfPlusOne = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9";
  // A signature is 32 bytes of R followed by 32 bytes of S. R gets a fixed filling, so a change to
  // it would show. The hex text must be exactly 32 bytes long to fit the second half.
  auto signatureWith = [](const std::string& s) {
    Cosign::Signature sig{};
    sig.fill(0x01);
    auto bytes = *bytesFromHex(s);
    std::copy(bytes.begin(), bytes.end(), sig.begin() + 32);
    return sig;
  };
  Cosign::Signature atHalf = signatureWith(half);
  EXPECT_EQ(Cosign::lowS(atHalf), atHalf);

  Cosign::Signature above = signatureWith(halfPlusOne);
  Cosign::Signature low = Cosign::lowS(above);
  EXPECT_EQ(hex(std::span(low).first(32)), hex(std::span(above).first(32)));
  // n − (n/2 + 1) = n/2 rounded down, since n is odd.
  EXPECT_EQ(hex(std::span(low).last(32)), half);
  // A second pass changes nothing.
  EXPECT_EQ(Cosign::lowS(low), low);

  Cosign::Signature top = signatureWith("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550");  // n − 1
  Cosign::Signature topLow = Cosign::lowS(top);
  EXPECT_EQ(hex(std::span(topLow).last(32)), std::string(63, '0') + "1");
}

}  // namespace limits_attestation_tests
}  // namespace
}  // namespace qx
