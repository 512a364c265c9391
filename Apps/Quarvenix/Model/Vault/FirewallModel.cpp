#include "Model/Vault/FirewallModel.h"

#include <algorithm>
#include <string_view>

#include "Foundation/Hex.h"
#include "Foundation/L10n.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallRPC.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolana/FirewallSolanaDeploy.h"

namespace qx::app {
namespace {

/// Blanks and tabs only: a line break stays, so a pasted address that starts with one is
/// taken the Solana way and fails there rather than being silently changed.
std::string trimmedAddress(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

/// The setting of the Solana vault program's deployment the create command names.
constexpr std::string_view kSolanaProgram = "firewallSolanaProgram";

/// The quoter a vault of the earlier contract, which does not name its own, is taken to use:
/// the test network's; on any other chain none, so that no quote goes to an address of
/// another network.
FirewallVault::EVMChain presetsFor(std::uint64_t chainId) {
  if (chainId == 11155111) return FirewallVault::EVMChain::sepolia();
  if (chainId == 84532) return FirewallVault::EVMChain::baseSepolia();
  return {};
}

/// The record with the WETH, factories and quoter its vault contract names, as the chain
/// holds them: a record saved with another network's addresses is put right.
FirewallVault withOwnChain(FirewallVault vault, std::shared_ptr<const HttpClient> client) {
  if (vault.isSolana()) return vault;
  if (!vault.evm) {
    const auto* evm = std::get_if<VaultNetwork::EVM>(&vault.network.chain);
    vault.evm = presetsFor(evm ? evm->chainId : 0);
  }
  vault.evm = FirewallEVMClient(vault, std::move(client)).ownChain();
  return vault;
}

/// The vault's refusals by name, each sentence looked up when it is shown.
const std::map<std::string, std::string (*)()>& refusalSentences() {
  static const std::map<std::string, std::string (*)()> table{
      {"Paused", [] { return L10n("The vault stops buys until its pause ends."); }},
      {"OverBuyCap", [] { return L10n("The buy is more than the vault allows for each buy."); }},
      {"OverDayCap", [] { return L10n("The buy is more than the vault allows today."); }},
      {"TooManyBuys", [] { return L10n("The vault allows no more buys today."); }},
      {"TooSoon", [] { return L10n("The vault needs more time between buys."); }},
      {"TooManyOpen", [] { return L10n("The vault holds the most open tokens that it allows."); }},
      {"CosignerMissing", [] { return L10n("The co-signer did not sign this buy."); }},
      {"Expired", [] { return L10n("The signature expired before the buy got to the chain. Try again."); }},
      {"TooLittle", [] { return L10n("The pool gave less than the minimum. The price moved."); }},
      {"RefusedMint", [] { return L10n("The vault does not buy this token: its mint can freeze or charge on transfers."); }},
      {"CannotSell", [] { return L10n("The token cannot be sold, so the vault did not buy it."); }},
      {"NotAllowed", [] { return L10n("The keeper of this computer cannot do this."); }},
  };
  return table;
}

}  // namespace

FirewallModel::FirewallModel(FirewallSetup setup)
    : setup_(std::move(setup)),
      store_(setup_.live ? setup_.vaultsFile : std::nullopt, setup_.problems),
      books_{setup_.live ? setup_.booksFolder : std::nullopt},
      unwindBook_(setup_.live ? setup_.unwindFile : std::nullopt, setup_.problems),
      anchor_(std::make_shared<FirewallModel*>(this)) {
  if (!setup_.keyStore) setup_.keyStore = FirewallKeys::Store::app();
  if (!setup_.clock) setup_.clock = &Clock::system();
  if (!setup_.sleeper) setup_.sleeper = &Sleeper::system();
  working.initialise(false);
  if (setup_.live && setup_.defaults) hardLock_.initialise(setup_.defaults->boolean("firewallHardLock").value_or(false));
  // A damaged file is moved aside now, not at the first save, so the trader hears of it
  // where the vaults are shown while the vaults it held are missing from the list.
  fileProblem.initialise(store_.setAsideUnreadable());
  vaults.initialise(store_.all());
  if (setup_.live) {
    auto file = unwindBook_.read();
    armed.initialise(std::move(file.armed));
    unwinds.initialise(std::move(file.results));
  }
}

FirewallModel::~FirewallModel() {
  // The watch's countdowns answer at once from here on, so its loops, which end on their own
  // threads, do not wait for a model that is gone.
  closing_->request_stop();
  anchor_.reset();
  watch_.reset();
}

std::shared_ptr<const HttpClient> FirewallModel::session() const {
  return setup_.session ? setup_.session : FirewallRPC::defaultSession();
}

void FirewallModel::setHardLock(bool on) {
  hardLock_ = on;
  if (setup_.live && setup_.defaults) setup_.defaults->set("firewallHardLock", on);
}

// ---- Problems ----------------------------------------------------------------------------------

void FirewallModel::setProblems(std::map<std::string, std::string> next) {
  if (setup_.problems) {
    const auto& before = problems.get();
    for (const auto& [key, sentence] : next) {
      auto old = before.find(key);
      if (old != before.end() && old->second == sentence) continue;
      setup_.problems->record(key.empty() ? "vault keys" : "vault", sentence, now());
    }
  }
  problems = std::move(next);
}

void FirewallModel::setProblem(const std::string& key, std::optional<std::string> sentence) {
  auto next = problems.get();
  if (sentence)
    next[key] = std::move(*sentence);
  else
    next.erase(key);
  setProblems(std::move(next));
}

// ---- Keys ---------------------------------------------------------------------------------------

void FirewallModel::loadKeys() {
  if (!setup_.live || keys.get()) return;
  try {
    Keys read;
    if (auto cosigner = FirewallKeys::cosigner(keyStore())) {
      const auto compressed = cosigner->compressed();
      read.cosigner = std::vector<std::uint8_t>(compressed.begin(), compressed.end());
    }
    // A desktop that cannot ask for the trader's authentication makes co-signers that do not.
    read.presence = static_cast<bool>(keyStore().presence);
    read.touchID = read.presence && (setup_.defaults ? setup_.defaults->boolean("firewallTouchID").value_or(true) : true);
    read.solanaKeeper = FirewallKeys::solanaKeeper(keyStore())->key().description();
    const auto address = FirewallKeys::evmKeeper(keyStore()).address();
    read.evmKeeper = hex(address);
    keys = std::move(read);
  } catch (const std::exception& error) {
    setProblem("", text(error));
  }
}

void FirewallModel::makeCosigner(bool touchID) {
  if (!setup_.live) return;
  std::array<std::uint8_t, 33> made{};
  try {
    made = FirewallKeys::makeCosigner(touchID, keyStore()).compressed();
  } catch (const std::exception& error) {
    setProblem("", text(error));
    return;
  }
  if (setup_.defaults) setup_.defaults->set("firewallTouchID", touchID);
  keys = std::nullopt;
  loadKeys();
  const bool kept = keys.get() && keys.get()->cosigner &&
                    std::equal(made.begin(), made.end(), keys.get()->cosigner->begin(), keys.get()->cosigner->end());
  setProblem("", kept ? std::nullopt : std::optional<std::string>(L10n("The co-signer was not kept.")));
}

std::optional<std::string> FirewallModel::createCommand(bool solana) const {
  const auto& read = keys.get();
  if (!read || !read->cosigner) return std::nullopt;
  std::string command =
      solana ? "quarvenix-cli --firewall create solana --rpc " + setup_.solanaCommandNode +
                   " --owner-key <your key file> --price <dollars a SOL> "
             : "quarvenix-cli --firewall create evm --rpc " + setup_.evmCommandNode +
                   " --chain base-sepolia --owner-key <your key file> --price <dollars an ETH> ";
  command += "--cosigner " + hexLower(*read->cosigner);
  command += " --keeper " + (solana ? read->solanaKeeper : read->evmKeeper);
  if (solana) {
    // The deployment of the vault program this computer's last Solana vault belongs to, else the
    // one the trader deploys first.
    const auto program = setup_.defaults ? setup_.defaults->text(kSolanaProgram) : std::nullopt;
    command += " --program " + program.value_or("<the id quarvenix-cli --firewall deploy solana printed>");
  }
  return command;
}

// ---- Vaults --------------------------------------------------------------------------------------

FirewallHand FirewallModel::handFor(const FirewallVault& vault, const FirewallKeys::Store& store,
                                    std::shared_ptr<const HttpClient> client) {
  if (vault.isSolana())
    return FirewallHand::solana(FirewallSolanaClient(vault, client),
                                std::shared_ptr<const FirewallSolanaSigner>(FirewallKeys::solanaKeeper(store)));
  return FirewallHand::evm(FirewallEVMClient(vault, client),
                           std::make_shared<const FirewallKeys::EVMKeeper>(FirewallKeys::evmKeeper(store)));
}

FirewallHand FirewallModel::hand(const FirewallVault& vault) const { return handFor(vault, keyStore(), session()); }

void FirewallModel::add(const std::string& address, const std::string& rpc, std::function<void()> done) {
  loadKeys();
  if (!setup_.live || !keys.get() || !keys.get()->cosigner) {
    if (done) done();
    return;
  }
  working = true;
  const std::string trimmed = trimmedAddress(address);
  const Keys known = *keys.get();
  const auto store = keyStore();
  const auto client = session();
  const Date at = now();
  std::weak_ptr<FirewallModel*> weak = anchor_;
  Task<FirewallVault>::start(
      [=](std::stop_token) {
        if (trimmed.starts_with("0x")) {
          const VaultNetwork network = FirewallEVMClient::network(rpc, client);
          const auto chainId = std::get<VaultNetwork::EVM>(network.chain).chainId;
          // The vault names the WETH, factories and quoter it was made with.
          const FirewallVault probe = withOwnChain(FirewallVault{network, lowered(trimmed), "", known.evmKeeper, at,
                                                                 std::nullopt, std::nullopt, presetsFor(chainId)},
                                                   client);
          const FirewallState state = FirewallEVMClient(probe, client).state();
          const auto raw = uncompressed(*known.cosigner);
          if (lowered(state.keeper) != lowered(known.evmKeeper) || !raw || state.cosigner != *raw) throw Mismatch();
          return FirewallVault{network, lowered(trimmed), state.owner, state.keeper, at, std::nullopt, std::nullopt,
                               probe.evm};
        }
        const VaultNetwork network = FirewallSolanaClient::network(rpc, client);
        FirewallVault probe{network, trimmed, "", known.solanaKeeper, at, std::nullopt, std::nullopt, std::nullopt};
        // The vault's program is the deployment it is an account of, when that runs this build.
        const auto program = FirewallSolanaDeploy::vaultProgramOf(FirewallSolanaClient(probe, client));
        if (!program) throw FirewallFailure::failed("no vault at " + trimmed);
        probe.program = program->description();
        const FirewallState state = FirewallSolanaClient(probe, client).state();
        if (state.keeper != known.solanaKeeper || state.cosigner != *known.cosigner) throw Mismatch();
        FirewallVault vault{network, trimmed, state.owner, state.keeper, at, std::nullopt, std::nullopt, std::nullopt};
        vault.program = probe.program;
        const auto keeper = FirewallKeys::solanaKeeper(store);
        vault.table = FirewallSolanaClient(vault, client).makeTable(*keeper).description();
        return vault;
      },
      [weak, trimmed, done](Task<FirewallVault>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        auto fail = [&](const std::string& sentence) {
          model.setProblem(trimmed, sentence);
          model.working = false;
          if (done) done();
        };
        if (outcome.index() == 1) return fail(text(std::get<1>(outcome)));
        const FirewallVault& vault = std::get<0>(outcome);
        try {
          model.store_.save(vault);
        } catch (const std::exception& error) {
          return fail(text(error));
        }
        // The Solana command the section shows names the deployment of the vault added last.
        if (vault.program && model.setup_.defaults) model.setup_.defaults->set(kSolanaProgram, *vault.program);
        model.vaults = model.store_.all();
        // Both the stored address and the address as typed: a mixed-case EVM address failed
        // under the one and succeeds under the other.
        auto next = model.problems.get();
        next.erase(vault.address);
        next.erase(trimmed);
        model.setProblems(std::move(next));
        model.restartWatch([weak, done] {
          auto again = weak.lock();
          if (!again) return;
          (*again)->refresh([weak, done] {
            if (auto last = weak.lock()) (*last)->working = false;
            if (done) done();
          });
        });
      });
}

void FirewallModel::remove(const FirewallVault& vault) {
  if (!setup_.live) return;
  try {
    store_.remove(vault.address);
  } catch (const std::exception&) {
    // The list read back below still shows the vault, which says enough.
  }
  vaults = store_.all();
  auto next = states.get();
  next.erase(vault.address);
  // A read begun before the removal does not bring the vault's state back.
  stateOrders_[vault.address] = beginRead();
  states = std::move(next);
  restartWatch();
}

std::optional<FirewallVault> FirewallModel::vault(const Network& network) const {
  const auto& list = vaults.get();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->isSolana() && network.family() == Network::Family::solana) return *it;
    if (it->network.ruleNetwork().id() == network.id()) return *it;
  }
  return std::nullopt;
}

std::uint64_t FirewallModel::beginRead() {
  static std::atomic<std::uint64_t> begun = 0;
  return ++begun;
}

FirewallModel::StateRead FirewallModel::readState(const FirewallHand& hand) {
  const std::uint64_t order = beginRead();
  return {order, hand.state()};
}

bool FirewallModel::newest(const std::string& address, std::uint64_t order) {
  std::uint64_t& latest = stateOrders_[address];
  if (order < latest) return false;
  latest = order;
  return true;
}

bool FirewallModel::put(std::map<std::string, FirewallState>& into, const std::string& address, const StateRead& read) {
  if (!newest(address, read.order)) return false;
  into[address] = read.state;
  return true;
}

void FirewallModel::take(const std::vector<std::pair<std::string, VaultRead>>& reads) {
  auto nextStates = states.get();
  auto nextProblems = problems.get();
  for (const auto& [address, read] : reads) {
    if (const auto* state = std::get_if<StateRead>(&read)) {
      // An older read's success does not clear what a newer one found wrong.
      if (put(nextStates, address, *state)) nextProblems.erase(address);
    } else if (const auto* failed = std::get_if<FailedRead>(&read)) {
      if (failed->order == 0 || newest(address, failed->order)) nextProblems[address] = failed->sentence;
    }
  }
  states = std::move(nextStates);
  setProblems(std::move(nextProblems));
}

void FirewallModel::refresh(std::function<void()> done) {
  if (!setup_.live || vaults->empty()) {
    if (done) done();
    return;
  }
  // Each vault's state, and the records whose saved WETH, factories or quoter are not the
  // ones their contract names (a record of an earlier build) put right.
  struct Read {
    std::vector<std::pair<std::string, VaultRead>> states;
    std::vector<FirewallVault> corrected;
  };
  const auto list = vaults.get();
  std::weak_ptr<FirewallModel*> weak = anchor_;
  Task<Read>::start(
      [list, store = keyStore(), client = session()](std::stop_token) {
        Read out;
        for (const auto& saved : list) {
          const std::uint64_t order = beginRead();
          try {
            const FirewallVault vault = withOwnChain(saved, client);
            if (vault != saved) out.corrected.push_back(vault);
            out.states.emplace_back(vault.address, StateRead{order, handFor(vault, store, client).state()});
          } catch (const std::exception& error) {
            out.states.emplace_back(saved.address, FailedRead{order, text(error)});
          }
        }
        return out;
      },
      [weak, done](Task<Read>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        if (outcome.index() == 0) {
          const Read& read = std::get<0>(outcome);
          if (!read.corrected.empty()) {
            const auto saved = model.vaults.get();
            for (const FirewallVault& vault : read.corrected) {
              // Only a record still saved as it was read: one removed meanwhile stays removed.
              const bool kept = std::any_of(saved.begin(), saved.end(), [&](const FirewallVault& v) { return v.address == vault.address; });
              if (!kept) continue;
              try {
                model.store_.save(vault);
              } catch (const std::exception& error) {
                model.setProblem(vault.address, text(error));
              }
            }
            model.vaults = model.store_.all();
            model.restartWatch();
          }
          model.take(read.states);
        }
        if (done) done();
      });
}

// ---- Texts ---------------------------------------------------------------------------------------

std::string FirewallModel::text(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return text(caught);
  } catch (...) {
  }
  return L10n("The vault failed for a reason this computer cannot tell.");
}

std::string FirewallModel::text(const std::exception& error) {
  if (dynamic_cast<const Mismatch*>(&error)) return L10n("The keeper or the co-signer of this vault is not this computer's.");
  if (const auto* keys = dynamic_cast<const FirewallKeys::Failure*>(&error)) {
    switch (keys->kind()) {
      case FirewallKeys::Failure::Case::unreadable: return L10n("This computer cannot read the keys of the vault.");
      case FirewallKeys::Failure::Case::noSecureEnclave:
        return L10n("This computer has no keyring to keep the co-signer apart from the keepers.");
      case FirewallKeys::Failure::Case::notStored:
        // The co-signer lives only in a keyring of its own; a service that cannot give one,
        // or a trader who declined its password, leaves no co-signer, never one beside the
        // keepers.
        if (keys->text() == "co-signer")
          return L10n("The co-signer can be kept only in a keyring of its own, \u201cVornacle co-signer\u201d, never "
                      "beside the keepers. Allow that keyring when your desktop asks for its password. GNOME Keyring, "
                      "KWallet and KeePassXC can keep it; a keyring service that cannot make a second keyring cannot.");
        return L10n("This computer could not keep a new key of the vault.");
      case FirewallKeys::Failure::Case::noPresenceCheck:
        return L10n("This computer cannot ask for your authentication before each co-signature. Turn off \u201cAsk for "
                    "authentication for each buy\u201d: the co-signer is then kept in a keyring of its own.");
    }
  }
  if (const auto* failure = dynamic_cast<const FirewallFailure*>(&error)) {
    switch (failure->kind()) {
      case FirewallFailure::Case::node: return L10n("The node did not answer correctly: %@", {failure->text()});
      case FirewallFailure::Case::refused: {
        const auto& table = refusalSentences();
        auto found = table.find(failure->text());
        if (found != table.end()) return found->second();
        return L10n("The chain refused the transaction (%@).", {failure->text()});
      }
      case FirewallFailure::Case::failed: return L10n("The transaction failed: %@", {failure->text()});
      case FirewallFailure::Case::notLanded:
        return L10n("The chain did not take the transaction in time. Look at the vault before you try again.");
      case FirewallFailure::Case::networkNotAllowed:
        return L10n("The vault can be only on Sepolia, Base Sepolia, Solana devnet or a node on this computer.");
      case FirewallFailure::Case::noPool: return L10n("The vault finds no pool for this token on its network.");
      case FirewallFailure::Case::policyChanged: return L10n("The policy in the vault changed. Try again.");
    }
  }
  return error.what();
}

std::string FirewallModel::hex(std::span<const std::uint8_t> bytes) { return "0x" + hexLower(bytes); }

std::optional<std::vector<std::uint8_t>> FirewallModel::uncompressed(std::span<const std::uint8_t> compressed) {
  return p256Coordinates(compressed);
}

}  // namespace qx::app
