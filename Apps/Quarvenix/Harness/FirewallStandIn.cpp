// The made-up firewall model the render harness draws: one Solana devnet vault with its live
// state, this computer's keys, one armed position and one finished exit. It touches no
// chain, key store, setting or file. Its trip gives the armed position a running countdown.
#include "Harness/FirewallStandIn.h"

#include "Model/Vault/FirewallModel.h"
#include "Unwind/Unwind.h"

namespace qx::app {

// Each time below is an offset from `now`, so ages and remaining waits come out the same whenever
// it is called. The position ids are random, so they differ between two calls. The parts are built
// as plain values first and put on the model at the end.
std::unique_ptr<FirewallModel> firewallStandIn(Date now) {
  FirewallSetup setup;
  setup.vaultsFile = std::nullopt;
  setup.booksFolder = std::nullopt;
  setup.unwindFile = std::nullopt;
  setup.live = false;
  auto model = std::make_unique<FirewallModel>(std::move(setup));

  FirewallVault vault;
  vault.network = VaultNetwork{VaultNetwork::solanaDevnet(), "https://api.devnet.solana.com"};
  vault.address = "Vau1tVau1tVau1tVau1tVau1tVau1tVau1tVau1tVau1";
  vault.owner = "ownerownerownerownerownerownerownerownerowne";
  vault.keeper = "keeperkeeperkeeperkeeperkeeperkeeperkeeperke";
  vault.createdAt = now - 86'400;

  const FirewallLimits limits{200'000'000, 4'000'000'000, 20, 0, 10, 1'500};
  FirewallState state;
  // Owner and keeper are copied from the vault, so its state and its record name the same two
  // addresses.
  state.owner = vault.owner;
  state.keeper = vault.keeper;
  state.cosigner = std::vector<std::uint8_t>(33, 0x02);
  state.policyHash = std::vector<std::uint8_t>(32, 0x07);
  state.limits = limits;
  state.delay = 3'600;
  state.spentToday = 300'000'000;
  state.buysToday = 3;
  state.lastBuyAt = now - 600;
  state.lastNonce = 1;
  state.openCount = 2;
  state.cash = 4'991'249'000;
  // A copy with one field changed: the pending policy differs from the limits in force by `perBuy`
  // alone, now 300'000'000.
  FirewallLimits looser = limits;
  looser.perBuy = 300'000'000;
  state.pending = {
      FirewallState::Pending{FirewallKind::policy, now + 3'000, false,
                             FirewallState::Pending::Policy{std::vector<std::uint8_t>(32, 0x08), looser}, ""},
      FirewallState::Pending{FirewallKind::withdraw, now + 1'800, true, std::nullopt, "SOL 1000000000"},
  };

  FirewallModel::Keys keys;
  keys.cosigner = std::vector<std::uint8_t>(33, 0x5A);
  // Only the first byte changes; the 32 after it stay 0x5A.
  keys.cosigner->front() = 0x02;
  // This desktop cannot ask for the trader's authentication, so its co-signer does not.
  keys.touchID = false;
  // The vault's own keeper address, so this computer's key matches the vault above.
  keys.solanaKeeper = vault.keeper;
  keys.evmKeeper = "0xabcdefabcdefabcdefabcdefabcdefabcdefabcd";

  const UnwindReading entry{now - 900, 0.00000002, 6.2e10, 1.9e14, 3e13, Attestation::Venue::pumpCurve};
  std::vector<UnwindGuard> guards = {UnwindGuard{UnwindGuard::Kind::time, 1'800, 0, "stamp"},
                                     UnwindGuard{UnwindGuard::Kind::stop, 0.15, 0, "Stop"}};
  // The armed position carries its two own guards followed by those of `Unwind::always()`; the
  // finished exit below carries only the latter.
  for (const auto& always : Unwind::always()) guards.push_back(always);
  const ArmedPosition spiral =
      ArmedPosition::make(UUID::random(), vault.address, "EQ8GMyFLYD3XcAA8yPMKYU1MZxkh2V1h96L4Ux7Jpump", "SPIRAL",
                          std::nullopt, Attestation::Venue::pumpCurve, now - 900, entry, guards);
  UnwindResult exit;
  exit.position = ArmedPosition::make(UUID::random(), vault.address, "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr",
                                      "POPCAT", std::nullopt, Attestation::Venue::pumpSwap, now - 7'200, entry,
                                      Unwind::always());
  // `front()` needs `Unwind::always()` to hold at least one guard.
  exit.guardTripped = Unwind::always().front();
  exit.trippedAt = now - 3'600;
  // 4.2 seconds after the trip: 3'600 - 3'595.8.
  exit.landedAt = now - 3'595.8;
  exit.quote = 1e9;
  // 0.8% under the quote: 992e6 of 1e9.
  exit.got = 992e6;
  exit.tries = 1;
  exit.tripPrice = 0.00000002;
  // The price keeps falling after the sale: 15% under `tripPrice` here, 45% under it in `after30`.
  exit.after5 = 0.000000017;
  exit.after30 = 0.000000011;

  model->vaults = std::vector<FirewallVault>{vault};
  // Keyed by the vault's address, so a state is found through its vault.
  model->states = std::map<std::string, FirewallState>{{vault.address, state}};
  model->keys = std::optional<FirewallModel::Keys>(keys);
  model->armed = std::vector<ArmedPosition>{spiral};
  model->unwinds = std::vector<UnwindResult>{exit};
  return model;
}

void withoutCosigner(FirewallModel& model) {
  // Edits a copy, so the keeper addresses survive. `value()` throws if the model holds no keys.
  FirewallModel::Keys keys = model.keys->value();
  keys.cosigner.reset();
  model.vaults = std::vector<FirewallVault>{};
  model.states = std::map<std::string, FirewallState>{};
  model.armed = std::vector<ArmedPosition>{};
  model.unwinds = std::vector<UnwindResult>{};
  model.keys = std::optional<FirewallModel::Keys>(keys);
}

void addStandInTrip(FirewallModel& model, Date now) {
  // `front()` below would be undefined on an empty list.
  if (model.armed->empty()) return;
  UnwindCountdowns::Countdown countdown;
  countdown.position = model.armed->front();
  countdown.tripped = Unwind::always().front();
  // 0.000000016 is 20% below the armed position's entry value of 0.00000002.
  countdown.reading = UnwindReading{now, 0.000000016, 4.2e10, std::nullopt, std::nullopt, Attestation::Venue::pumpCurve};
  countdown.ends = now + 12;
  auto next = *model.countdowns;
  // Keyed by position id: a second call replaces this countdown, and those of other positions
  // stay.
  next.all[countdown.position.id] = countdown;
  model.countdowns = std::move(next);
}

}  // namespace qx::app
