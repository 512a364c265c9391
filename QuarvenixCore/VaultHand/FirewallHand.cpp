/*
 * Routes each vault operation to whichever chain client the hand holds, by visiting the variant.
 * For changes, the EVM side builds contract calldata and sends it through the client's act, while
 * the Solana side calls a client method of its own. Running policy steps goes back through the
 * same public operations, so each step meets the same input checks as a direct call.
 */
#include "VaultHand/FirewallHand.h"

#include <cmath>

#include "VaultEVM/FirewallEVM.h"

namespace qx {
namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks by the
// alternative's type and a missing alternative does not compile.
template <class... F>
struct HandCases : F... {
  using F::operator()...;
};
template <class... F>
HandCases(F...) -> HandCases<F...>;

}  // namespace

const FirewallVault& FirewallHand::vault() const {
  // The written return type matters: with plain auto the lambda would return a copy, and this
  // method a reference to a dead temporary.
  return std::visit([](const auto& hand) -> const FirewallVault& { return hand.client.vault; }, value_);
}

FirewallState FirewallHand::state() const {
  return std::visit([](const auto& hand) { return hand.client.state(); }, value_);
}

std::string FirewallHand::tighten(const FirewallLimits& limits) const {
  return std::visit(HandCases{[&](const EVM& hand) { return hand.client.act(FirewallEVM::tighten(limits), *hand.signer); },
                              [&](const Solana& hand) { return hand.client.tighten(limits, *hand.signer); }},
                    value_);
}

std::string FirewallHand::queuePolicy(const std::vector<std::uint8_t>& hash, const FirewallLimits& limits) const {
  // The copy below fills a 32-byte array, so the length has to be settled first.
  if (hash.size() != 32) throw FirewallFailure::failed("unusable policy hash");
  std::array<std::uint8_t, 32> fixed{};
  std::copy(hash.begin(), hash.end(), fixed.begin());
  return std::visit(
      HandCases{[&](const EVM& hand) {
                  return hand.client.act(FirewallEVM::queue(FirewallKind::policy, FirewallEVM::policy(fixed, limits)),
                                         *hand.signer);
                },
                [&](const Solana& hand) {
                  return hand.client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{fixed, limits}},
                                           *hand.signer);
                }},
      value_);
}

std::string FirewallHand::pause(Date until) const {
  return std::visit(HandCases{[&](const EVM& hand) {
                                // Whole seconds cut toward zero, within the contract's 64 bits.
                                if (!std::isfinite(until) || until < 0 || until >= 18446744073709551616.0)
                                  throw FirewallFailure::failed("unusable date");
                                // The check above keeps this cast defined, since a NaN or a value
                                // of 2^64 or more has no valid conversion; 1700000000.9 becomes
                                // 1700000000.
                                return hand.client.act(FirewallEVM::pause(static_cast<std::uint64_t>(until)), *hand.signer);
                              },
                              [&](const Solana& hand) { return hand.client.pause(until, *hand.signer); }},
                    value_);
}

std::string FirewallHand::execute(FirewallKind kind, const std::optional<std::string>& mint) const {
  return std::visit(HandCases{[&](const EVM& hand) { return hand.client.act(FirewallEVM::execute(kind), *hand.signer); },
                              [&](const Solana& hand) {
                                std::optional<SolanaKey> key = mint ? SolanaKey::fromText(*mint) : std::nullopt;
                                return hand.client.execute(kind, *hand.signer, key);
                              }},
                    value_);
}

std::vector<std::string> FirewallHand::apply(const std::vector<FirewallPolicy::Step>& steps) const {
  using Step = FirewallPolicy::Step;
  std::vector<std::string> ids;
  ids.reserve(steps.size());
  // Each call returns only once its transaction landed, so a policy queued by one step is on chain
  // before a later step runs it.
  for (const Step& step : steps) {
    ids.push_back(std::visit(HandCases{[&](const Step::Tighten& s) { return tighten(s.limits); },
                                       [&](const Step::Queue& s) { return queuePolicy(s.hash, s.limits); },
                                       [&](const Step::Pause& s) { return pause(s.until); },
                                       [&](const Step::RunQueued&) { return execute(FirewallKind::policy); }},
                             step.value));
  }
  return ids;
}

}  // namespace qx
