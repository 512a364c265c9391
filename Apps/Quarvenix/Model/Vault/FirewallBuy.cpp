// The buy through a vault: the live state and the rule book in force, the caller's judge on
// the GUI thread, then the co-signed buy, the arming of the position and a fresh read.
#include <fmt/format.h>

#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Vault/FirewallModel.h"
#include "Records/SolanaKey.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallQuote.h"
#include "Vault/FirewallRPC.h"

namespace qx::app {

// What one buy carries through its stages. The callbacks share it by shared_ptr, and the store and
// client are copied in at the start, so the background work needs nothing from the model, which
// may be gone by then.
struct FirewallModel::BuyRun {
  AssetID token;
  std::optional<std::string> symbol;
  double usd = 0;
  double price = 0;
  std::array<std::uint8_t, 32> commit{};
  std::vector<UnwindGuard> guards;
  Judge judge;
  std::function<void(std::string)> done;
  FirewallVault vault;
  FirewallKeys::Store store;
  std::shared_ptr<const HttpClient> client;
  std::optional<FirewallState> state;
  std::string amount;  ///< "0.0500 SOL"
};

namespace {

// The result once the buy itself has succeeded. A set armFailure means that only the arming threw.
struct Bought {
  std::optional<ArmedPosition> position;
  std::optional<std::string> armFailure;
};

}  // namespace

// Multiplied before it is divided, so whole-cent prices give exact amounts (10 dollars at
// 2,500 is 4 × 10^15 wei, not one less).
std::optional<UInt128> FirewallModel::spend(double usd, double price, bool solana) {
  // NaN and infinity are refused here, and a price of zero before it can divide.
  if (!std::isfinite(usd) || !std::isfinite(price) || usd <= 0 || price <= 0) return std::nullopt;
  const double units = std::floor(usd * std::pow(10.0, solana ? 9 : 18) / price);
  // The bounds are 2^64 and 2^128, the first values that no longer fit the integer types. Reaching
  // one is refused because the cast would overflow, and the Solana bound also makes the later
  // narrowing to 64 bits lossless. An amount below one smallest unit is refused as well.
  const double most = solana ? 18446744073709551616.0 : 340282366920938463463374607431768211456.0;
  if (!std::isfinite(units) || units < 1 || units >= most) return std::nullopt;
  return static_cast<UInt128>(units);
}

std::string FirewallModel::amountText(UInt128 spend, bool solana) {
  // 5 dollars at 100 dollars a SOL is 50,000,000 lamports, which reads "0.0500 SOL". The text is
  // rounded to four places and is for display only; the buy uses the integer.
  return fmt::format("{:.4f} {}", static_cast<double>(spend) / std::pow(10.0, solana ? 9 : 18), solana ? "SOL" : "WETH");
}

void FirewallModel::buy(const AssetID& token, const std::optional<std::string>& symbol, double usd, double price,
                        std::array<std::uint8_t, 32> commit, std::vector<UnwindGuard> guards, Judge judge,
                        std::function<void(std::string)> done) {
  // A model that is not live (the sample's) never reaches a node or a key, whatever vault
  // records it was handed.
  if (!setup_.live) {
    if (done) done(L10n("The sample has no vault."));
    return;
  }
  auto found = vault(token.network);
  if (!found) {
    if (done) done(L10n("There is no vault for this network."));
    return;
  }
  // Stays true through all the stages; each path that ends the buy sets it back to false before it
  // calls done.
  working = true;
  auto run = std::make_shared<BuyRun>(BuyRun{token, symbol, usd, price, commit, std::move(guards), std::move(judge),
                                             std::move(done), *found, keyStore(), session(), std::nullopt, {}});
  // The destructor resets the anchor, so a failed lock means that the model is gone. The callbacks
  // then return without touching it and without calling done.
  std::weak_ptr<FirewallModel*> weak = anchor_;
  const FirewallBooks books = books_;
  using Read = std::pair<FirewallState, std::optional<Seals::RuleBook>>;
  Task<Read>::start(
      [run, books](std::stop_token) {
        FirewallState state = handFor(run->vault, run->store, run->client).state();
        // The book is looked up by the policy hash just read from the chain, so the judge sees the
        // rules in force and not those of a queued policy.
        auto book = books.book(state.policyHash);
        return Read{std::move(state), std::move(book)};
      },
      [weak, run](Task<Read>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        auto finish = [&](std::string sentence) {
          model.working = false;
          if (run->done) run->done(std::move(sentence));
        };
        if (outcome.index() == 1) return finish(text(std::get<1>(outcome)));
        auto& [state, book] = std::get<0>(outcome);
        if (!book)
          return finish(L10n("The rules that are live in the vault are not on this computer. Buy without the vault, or "
                             "wait for the queued policy."));
        run->state = std::move(state);
        // Without a judge the buy goes on as soon as the book is found.
        if (!run->judge) return model.buyTrade(run);
        // The judge may answer later, so the model is looked up again instead of keeping the
        // reference from above. A sentence refuses the buy and is handed to done; no value lets it
        // go on.
        run->judge(*book, [weak, run](std::optional<std::string> refused) {
          auto still = weak.lock();
          if (!still) return;
          FirewallModel& model = **still;
          if (refused) {
            model.working = false;
            if (run->done) run->done(std::move(*refused));
            return;
          }
          model.buyTrade(run);
        });
      });
}

void FirewallModel::buyTrade(std::shared_ptr<BuyRun> run) {
  std::weak_ptr<FirewallModel*> weak = anchor_;
  // Read once, so that the buy and the armed position carry the same time.
  const Date at = now();
  using Outcome = std::variant<std::string, Bought>;  // a sentence that ends the buy, or the buy made
  Task<Outcome>::start(
      [run, at](std::stop_token) -> Outcome {
        std::optional<FirewallKeys::Cosigner> cosigner;
        try {
          cosigner = FirewallKeys::cosigner(run->store);
        } catch (const std::exception& error) {
          return text(error);
        }
        if (!cosigner) return L10n("Make the co-signer first, in Settings, Vault.");
        const bool solana = run->vault.isSolana();
        const auto spent = spend(run->usd, run->price, solana);
        if (!spent) return L10n("The vault cannot buy this amount at this price.");
        // Kept in the run because the closing sentence in buyArmed shows it.
        run->amount = amountText(*spent, solana);
        const auto cosign = FirewallKeys::cosign(*cosigner);
        std::array<std::uint8_t, 32> policy{};
        // The copy below fills a fixed array of 32 bytes, so a hash of another length must stop
        // here. The buy is sent with the hash from the first read, the one whose book was judged,
        // not with a newer one.
        if (run->state->policyHash.size() != policy.size()) return text(FirewallFailure::policyChanged());
        std::copy(run->state->policyHash.begin(), run->state->policyHash.end(), policy.begin());
        try {
          const FirewallHand hand = handFor(run->vault, run->store, run->client);
          std::optional<std::string> pool;
          Attestation::Venue venue{};
          if (const auto* evm = hand.asEVM()) {
            auto token = bytesFromHex0x(run->token.address);
            auto weth = run->vault.evm ? bytesFromHex0x(run->vault.evm->weth) : std::nullopt;
            // A malformed token address, or a vault record without its WETH address, ends as "no
            // pool" before any request for a pool is made.
            if (!token || token->size() != 20 || !weth || weth->size() != 20) throw FirewallFailure::noPool();
            const auto market = evm->client.pool(*token, *spent);
            const UInt128 quoted = evm->client.quote(market.venue, market.pool, *weth, *token, *spent);
            // The least amount to accept comes from a quote taken just before the buy, for the
            // same pool and the same spend.
            const UInt128 least = FirewallQuote::floor(quoted, 500);
            evm->client.buy(*evm->signer, *token, market.venue, market.pool, *spent, least, run->commit, policy, cosign, at);
            pool = hex(market.pool);
            venue = market.venue;
          } else {
            // No null check is needed: handFor makes either an EVM or a Solana hand. The pool text
            // stays empty on this branch.
            const auto* sol = hand.asSolana();
            auto mint = SolanaKey::fromText(run->token.address);
            if (!mint) throw FirewallFailure::noPool();
            const auto market = sol->client.market(*mint);
            const auto lamports = static_cast<std::uint64_t>(*spent);
            const std::uint64_t quoted = sol->client.quoteBuy(market, lamports);
            const std::uint64_t least = FirewallQuote::floor(quoted, 500);
            sol->client.buy(*sol->signer, market, lamports, least, run->commit, policy, cosign, at);
            venue = market.venue;
          }
          Bought bought;
          // The buy has already gone through here. Without this inner try, a failure to arm would
          // reach the outer catch and be reported as a failed buy, inviting the trader to buy
          // twice.
          try {
            bought.position = Unwind::arm(hand, run->token.address, run->symbol, pool, venue, run->guards, at);
          } catch (const std::exception& error) {
            bought.armFailure = text(error);
          }
          return bought;
        } catch (const std::exception& error) {
          return text(error);
        }
      },
      [weak, run](Task<Outcome>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        // Index 1 is an exception that left the work. It is tested first because std::get<0> would
        // throw on it.
        if (outcome.index() == 1 || std::holds_alternative<std::string>(std::get<0>(outcome))) {
          model.working = false;
          if (run->done)
            run->done(outcome.index() == 1 ? text(std::get<1>(outcome)) : std::get<std::string>(std::get<0>(outcome)));
          return;
        }
        const Bought& bought = std::get<Bought>(std::get<0>(outcome));
        // The buy counts as done either way; a position left unwatched is told, not dropped.
        if (bought.armFailure)
          model.setProblem(run->vault.address,
                           L10n("The vault bought the token, but its exit lines are not watched: %@", {*bought.armFailure}));
        model.buyArmed(run, bought.position);
      });
}

// Last stage: hands the position to the running watch, then reads the vault again so that the
// state shown includes the buy. Nothing here can undo the buy, so failures are noted and done
// still reports a purchase.
void FirewallModel::buyArmed(std::shared_ptr<BuyRun> run, std::optional<ArmedPosition> position) {
  std::weak_ptr<FirewallModel*> weak = anchor_;
  auto reread = [weak, run] {
    Task<StateRead>::start(
        [run](std::stop_token) { return readState(handFor(run->vault, run->store, run->client)); },
        [weak, run](Task<StateRead>::Outcome outcome) {
          auto alive = weak.lock();
          if (!alive) return;
          FirewallModel& model = **alive;
          auto next = model.states.get();
          // put drops this read if a later one has already been taken. A failed read erases the
          // entry instead, since the state from before the buy no longer holds.
          if (outcome.index() == 0)
            model.put(next, run->vault.address, std::get<0>(outcome));
          else
            next.erase(run->vault.address);
          model.states = std::move(next);
          model.working = false;
          if (run->done) run->done(L10n("The vault bought it for %@ at most.", {run->amount}));
        });
  };
  // With no position to watch, only the fresh read is left to do.
  if (!position || !setup_.live) return reread();
  watchPositions([weak, position, reread] {
    auto alive = weak.lock();
    if (!alive) return;
    FirewallModel& model = **alive;
    if (model.watch_) {
      // A throw here would skip the read below and leave working set, so it becomes a problem
      // shown at the vault.
      try {
        model.watch_->arm(*position);
      } catch (const std::exception& error) {
        model.setProblem(position->vault,
                         L10n("The vault bought the token, but its exit lines are not watched: %@", {text(error)}));
      }
    }
    model.reloadUnwind();
    reread();
  });
}

// The vault's cap for each buy in dollars, from the last state read; none while no state is known.
// A cap of 500,000,000 lamports at 150 dollars a SOL gives 0.5 × 150 = 75.
std::optional<double> FirewallModel::perBuy(const FirewallVault& vault, double price) const {
  auto found = states->find(vault.address);
  if (found == states->end()) return std::nullopt;
  return static_cast<double>(found->second.limits.perBuy) / std::pow(10.0, vault.isSolana() ? 9 : 18) * price;
}

}  // namespace qx::app
