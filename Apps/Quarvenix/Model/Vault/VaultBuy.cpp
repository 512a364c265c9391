// The vault capability's share of the trading vault beside its sync: the unwind alerts of the
// positions the vault does not hold, the trader's veto of a vault sale, and the buy through
// the vault from the execution card with its last check against the rules live in the vault.
#include "Model/Vault/VaultModel.h"

#include <cmath>
#include <set>
#include <unordered_map>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/ReviewActor.h"
#include "PreTrade/AllowedSize.h"
#include "PreTrade/Check.h"
#include "PreTrade/CheckNeeds.h"
#include "Records/UnwindAlerts.h"
#include "SavedState/SavedState.h"
#include "Theme/Display.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallVault.h"

namespace qx::app {
namespace {

bool sameVaultToken(const AssetID& a, const AssetID& b) { return a.network.id() == b.network.id() && a.address == b.address; }

/// The price of a vault network's cash coin from the review object; none without one.
std::optional<double> cashPrice(const std::shared_ptr<ReviewActor>& actor, const VaultNetwork& network) {
  if (!actor) return std::nullopt;
  return actor->price(AssetID::native(network.ruleNetwork()));
}

}  // namespace

// ---- Unwind alerts and the veto -------------------------------------------------------------

void VaultModel::alertLines(const Review& current) {
  // The sample's made-up positions are no reason to alert, and what is learnt of them must
  // not reach the trader's settings.
  if (!*reads_.notify || showsSample()) return;
  auto firsts = saved_.unwindFirsts();
  std::set<std::string> armedTokens;
  for (const ArmedPosition& position : *firewall->armed) armedTokens.insert(position.token);
  const std::unordered_map<AssetID, double> holders(current.topHolders.begin(), current.topHolders.end());
  const auto alerts = UnwindAlerts::check(current.trips, holders, firsts, armedTokens);
  saved_.setUnwindFirsts(firsts);
  for (const Alert& alert : alerts) Notifier::shared().post(alert);
}

void VaultModel::vetoUnwind(const UUID& id) {
  const auto countdown = (*firewall->countdowns)[id];
  if (!countdown || countdown->vetoed || firewall->hardLock()) return;
  const ArmedPosition& position = countdown->position;
  std::optional<AssetID> asset;
  if (const auto open = *reads_.card) {
    asset = open->asset;
  } else if (const auto network = vaultNetwork(position)) {
    asset = AssetID::token(*network, position.token);
  } else {
    return;
  }
  firewall->veto(id);

  TradePlan plan;
  plan.id = UUID::random();
  plan.asset = *asset;
  const auto open = *reads_.card;
  plan.symbol = position.symbol.value_or(open ? open->symbol : std::string());
  plan.madeAt = *clock_;
  // Plan stops are fractions of the entry price lost: 5 % under the price that tripped.
  plan.stop = 1 - 0.95 * (countdown->reading.price / position.entry.price);
  plan.maxHold = countdown->reading.at - position.boughtAt + 600;
  plan.why = L10n("Held because a vault limit tripped: %@.", {Unwind::reason(countdown->tripped, position, countdown->reading)});
  plans_.keepPlan(plan);
}

// ---- Buying through the vault ---------------------------------------------------------------

double VaultModel::wholeCents(double amount) {
  // 0.29 dollars are 28.999… cents in binary: the nudge keeps an exact cent from losing one.
  return std::floor(amount * 100 + 1e-9) / 100;
}

std::array<std::uint8_t, 32> VaultModel::planCommitment(const std::optional<Seal>& sealed) {
  std::array<std::uint8_t, 32> commit{};
  if (!sealed) return commit;
  // The attestation carries exactly 32 bytes; a digest of any other length commits nothing
  // rather than a cut or padded one.
  const auto bytes = bytesFromHex0x(sealed->digest);
  if (bytes && bytes->size() == commit.size()) std::copy(bytes->begin(), bytes->end(), commit.begin());
  return commit;
}

void VaultModel::offerVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  if (showsSample()) return finish();
  const auto vault = firewall->vault(asset.network);
  if (!vault || !*review_) return finish();
  firewall->refresh(life_.guard([this, asset, price, vault = *vault, finish] {
    const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
    Task<std::optional<double>>::start(
        [actor, network = vault.network](std::stop_token) { return cashPrice(actor, network); },
        life_.guard([this, asset, price, vault, finish](Task<std::optional<double>>::Outcome outcome) {
          const auto* cash = std::get_if<std::optional<double>>(&outcome);
          if (!cash || !*cash || !*review_) return finish();
          const auto limit = firewall->perBuy(vault, **cash);
          if (!limit) return finish();
          TokenFacts facts;
          facts.asset = asset;
          if (const auto open = *reads_.card) facts.symbol = open->symbol;
          facts.price = price;
          const auto allowed = PreTrade::allowedSize(*reads_.adopted, facts, (*review_)->trips, setup_.calendar,
                                                     setup_.clock->now(), *reads_.manualStop);
          const double offer = wholeCents(std::min(*limit, allowed.value_or(*limit)));
          if (const auto open = *reads_.card; open && sameVaultToken(open->asset, asset)) {
            CardState next = *open;
            next.vaultBuy = offer;
            cards_.setCard(std::move(next));
          }
          finish();
        }));
  }));
}

std::optional<VaultModel::VaultTap> VaultModel::vaultTap() const {
  const auto open = *reads_.card;
  if (!open || !open->vaultBuy || !*review_) return std::nullopt;
  const CardState& shown = *open;
  if (!firewall->vault(shown.asset.network)) return std::nullopt;
  VaultTap tap;
  tap.asset = shown.asset;
  tap.symbol = shown.symbol;
  tap.origin = shown.origin;
  tap.amount = *shown.vaultBuy;
  tap.stamp = shown.stamp;
  tap.commit = planCommitment(shown.stamp ? plans_.seal(*shown.stamp) : std::nullopt);
  tap.stampRequired = *reads_.askThesis && tap.amount >= peer_.vaultThesisFloor().value_or(0);
  TokenFacts facts;
  facts.asset = shown.asset;
  facts.symbol = shown.symbol;
  tap.manual = *reads_.manualStop;
  tap.guards = Unwind::guards(*reads_.adopted, facts, (*review_)->trips, tap.manual, shown.stamp,
                              setup_.calendar, *clock_);
  tap.trips = (*review_)->trips;
  return tap;
}

FirewallModel::Judge VaultModel::vaultJudge(const VaultTap& tap) {
  return life_.guard([this, tap](const Seals::RuleBook& live, std::function<void(std::optional<std::string>)> answer) {
    if (tap.stampRequired && !(tap.stamp && tap.stamp->thesis)) return answer(L10n("Stamp the trade type first."));
    const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
    const PreTrade::Needs needs{PreTrade::lineLimit(live.rules, tap.asset), PreTrade::needsWeekAgo(live.rules, tap.asset)};
    Task<TokenFacts>::start(
        [actor, asset = tap.asset, needs](std::stop_token) {
          if (actor) return actor->facts(asset, needs);
          TokenFacts bare;
          bare.asset = asset;
          return bare;
        },
        life_.guard([this, tap, rules = live.rules, answer](Task<TokenFacts>::Outcome outcome) {
          TokenFacts facts;
          facts.asset = tap.asset;
          if (auto* read = std::get_if<TokenFacts>(&outcome)) facts = std::move(*read);
          facts.origin = tap.origin;
          const Date now = setup_.clock->now();
          const FactReadingsScope readings(liveReadings(*reads_.stateNow, *review_));
          const PreTradeCheck check = PreTrade::check(facts, rules, tap.trips, setup_.calendar, now, tap.manual);
          if (check.verdict != PreTradeCheck::Verdict::allowed()) return answer(check.headline);
          const auto allowed = PreTrade::allowedSize(rules, facts, tap.trips, setup_.calendar, now, tap.manual);
          // Half a cent of rounding between the offer and the check is no reason to refuse.
          if (allowed && tap.amount - *allowed > 0.005)
            return answer(L10n("Vault rules allow at most %@ right now.", {Display::usd(*allowed, false)}));
          answer(std::nullopt);
        }));
  });
}

void VaultModel::buyWithVault() {
  const auto tap = vaultTap();
  if (!tap) return;
  cards_.cancelCardClosing();
  CardState buying = **reads_.card;
  buying.vaultLine = L10n("Buying with the vault…");
  cards_.setCard(std::move(buying));
  const auto vault = firewall->vault(tap->asset.network);
  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  Task<std::optional<double>>::start(
      [actor, network = vault->network](std::stop_token) { return cashPrice(actor, network); },
      life_.guard([this, tap = *tap](Task<std::optional<double>>::Outcome outcome) {
        const auto* cash = std::get_if<std::optional<double>>(&outcome);
        if (!cash || !*cash) {
          // Whatever token the card shows now: the trader tapped and must hear why nothing happened.
          if (const auto open = *reads_.card) {
            CardState next = *open;
            next.vaultLine = L10n("No price data for the vault's cash.");
            cards_.setCard(std::move(next));
          }
          return;
        }
        const std::optional<std::string> symbol = tap.symbol.empty() ? std::nullopt : std::optional(tap.symbol);
        firewall->buy(tap.asset, symbol, tap.amount, **cash, tap.commit, tap.guards, vaultJudge(tap),
                      life_.guard([this, asset = tap.asset](std::string said) {
                        const auto open = *reads_.card;
                        if (!open || !sameVaultToken(open->asset, asset)) return;
                        CardState next = *open;
                        next.vaultLine = std::move(said);
                        cards_.setCard(std::move(next));
                      }));
      }));
}

}  // namespace qx::app
