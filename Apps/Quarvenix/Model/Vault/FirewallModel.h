#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <stop_token>
#include <variant>
#include <vector>

#include "FirewallKeys.h"
#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/Http.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/UInt128.h"
#include "Foundation/UUID.h"
#include "Model/Async.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Seals/Seals.h"
#include "Unwind/UnwindBook.h"
#include "Unwind/UnwindCountdowns.h"
#include "Unwind/UnwindWatch.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "VaultHand/FirewallHand.h"

namespace qx::app {

/// What the firewall model is built over. The program's: the default files under the data
/// folder, the application's key store, the system's clocks and the vault clients' shared
/// session. Tests hand it temporary files, an in-folder key store and a session of their own.
struct FirewallSetup {
  std::optional<std::filesystem::path> vaultsFile = FirewallStore::defaultURL();
  std::optional<std::filesystem::path> booksFolder = FirewallBooks::defaultFolder();
  std::optional<std::filesystem::path> unwindFile = UnwindBook::defaultURL();
  /// Where new and changed problems are recorded; none records nowhere.
  const ProblemLog* problems{};
  /// The settings "firewallHardLock", "firewallTouchID" and "firewallSolanaProgram" live here;
  /// none keeps none of them.
  std::shared_ptr<Defaults> defaults{};
  /// None: the application's store.
  std::optional<FirewallKeys::Store> keyStore{};
  std::shared_ptr<const HttpClient> session{};
  const Clock* clock = &Clock::system();
  /// The countdown's wait before an exit; it must count time asleep.
  const Sleeper* sleeper = &Sleeper::system();
  /// Seconds between the watch's readings of a position.
  double every = 10;
  UnwindWatch::Options watch{};
  /// False for the render harness's stand-in: no key, chain, setting or file is touched.
  bool live = true;
  /// The public nodes the create command names, Solana devnet's and Base Sepolia's; tests
  /// name a node of their own.
  std::string solanaCommandNode = "https://api.devnet.solana.com";
  std::string evmCommandNode = "https://sepolia.base.org";
};

/// The application's model of the trader's trading vaults: the vaults this computer knows,
/// their last states and failures, this computer's vault keys, the buy through a vault, the
/// watch over bought positions with its veto countdowns, and the pushing of the followed
/// rules' limits into the vaults. GUI thread only; every wait on a node runs on the worker
/// pool and comes back to the GUI thread. No operation fails towards its caller: a buy answers
/// a sentence, every other failure is the sentence kept in `problems`.
class FirewallModel {
 public:
  /// Now on the model's clock, the one its countdowns and pauses are counted on.
  Date now() const { return setup_.clock->now(); }
  /// The public side of this computer's vault keys.
  struct Keys {
    std::optional<std::vector<std::uint8_t>> cosigner;  ///< 33 compressed bytes
    bool touchID = true;  ///< whether a new co-signer asks the desktop's authentication prompt
    bool presence = false;  ///< whether this desktop can ask for it before a co-signature
    std::string solanaKeeper;  ///< base58
    std::string evmKeeper;     ///< "0x" and 40 lower-case hex digits
    bool operator==(const Keys&) const = default;
  };

  /// A vault whose keeper or co-signer is not this computer's.
  struct Mismatch : std::exception {
    const char* what() const noexcept override { return "The keeper or the co-signer of this vault is not this computer's."; }
  };

  /// The caller's last word on a buy, given the rule book live in the vault: it answers
  /// (on the GUI thread, at once or after a read of its own) a refusal, or none to go on.
  using Judge = std::function<void(const Seals::RuleBook&, std::function<void(std::optional<std::string>)>)>;
  using Price = std::function<std::optional<double>(const VaultNetwork&)>;

  explicit FirewallModel(FirewallSetup setup = {});
  ~FirewallModel();
  FirewallModel(const FirewallModel&) = delete;
  FirewallModel& operator=(const FirewallModel&) = delete;

  Observed<std::vector<FirewallVault>> vaults;
  Observed<std::map<std::string, FirewallState>> states;
  /// The last failure sentence per vault address; "" holds the last one about the keys.
  Observed<std::map<std::string, std::string>> problems;
  /// What the trader is told of a vault file that could not be read and was set aside at
  /// the start (the problem log has it too); none when it read.
  Observed<std::optional<std::string>> fileProblem;
  Observed<std::optional<Keys>> keys;
  Observed<bool> working;
  Observed<std::vector<ArmedPosition>> armed;
  Observed<std::vector<UnwindResult>> unwinds;
  Observed<UnwindCountdowns> countdowns;
  /// Hears every event of the unwind watch (a trip twice: from the watch and as its
  /// countdown starts).
  std::function<void(const UnwindWatch::Event&)> onUnwind;

  bool live() const { return setup_.live; }
  /// The rule books kept on this computer, under their hashes.
  const FirewallBooks& books() const { return books_; }
  bool hardLock() const { return hardLock_.get(); }
  /// Saved under "firewallHardLock" on every write while live, also of the same value.
  void setHardLock(bool on);
  const Observed<bool>& hardLockValue() const { return hardLock_; }
  /// Hears each change of the Hard Lock.
  [[nodiscard]] Subscription watchHardLock(std::function<void()> listener) { return hardLock_.subscribe(std::move(listener)); }

  // ---- Keys, vaults and reading --------------------------------------------------------
  /// Reads the public side of the keys once; a failure is kept under "".
  void loadKeys();
  void makeCosigner(bool touchID);
  /// The command line of the outside tool that makes a vault for these keys; none before a
  /// co-signer exists. The Solana one names the vault program's deployment of the Solana vault
  /// added last ("firewallSolanaProgram"), or asks for the id the tool's deploy step printed.
  std::optional<std::string> createCommand(bool solana) const;
  /// Checks the vault at the address on the node and keeps it; `done` runs on the GUI thread.
  void add(const std::string& address, const std::string& rpc, std::function<void()> done = {});
  void remove(const FirewallVault& vault);
  /// The vault serving a rule network; the last saved wins.
  std::optional<FirewallVault> vault(const Network& network) const;
  /// Reads every vault's state, one after another.
  void refresh(std::function<void()> done = {});
  /// The vault's hand with this computer's keeper. Throws the key store's failure. Safe off
  /// the GUI thread.
  FirewallHand hand(const FirewallVault& vault) const;

  // ---- Buying ---------------------------------------------------------------------------
  /// Buys `usd` of the token through its network's vault at `price` dollars a cash coin and
  /// arms the position; `done` hears the one sentence of the outcome. `judge` is asked on the
  /// GUI thread with the rule book live in the vault, and nothing is sent before it answers.
  void buy(const AssetID& token, const std::optional<std::string>& symbol, double usd, double price,
           std::array<std::uint8_t, 32> commit, std::vector<UnwindGuard> guards, Judge judge,
           std::function<void(std::string)> done);
  /// The whole base units (lamports, wei) `usd` buys at `price` dollars a coin, rounded
  /// down; none when that is no positive amount within the chain's width (64 bits on Solana).
  static std::optional<UInt128> spend(double usd, double price, bool solana);
  /// "0.0500 SOL", "0.0040 WETH".
  static std::string amountText(UInt128 spend, bool solana);
  /// The vault's per-buy cap in dollars at the price; none without a state.
  std::optional<double> perBuy(const FirewallVault& vault, double price) const;

  // ---- The watch --------------------------------------------------------------------------
  void watchPositions(std::function<void()> done = {});
  /// The trader holds the position whose countdown runs; nothing under Hard Lock, without a
  /// countdown, or for a second veto.
  void veto(const UUID& id);
  /// The answer the watch is given, bound to this model (tests ask it as the watch would).
  UnwindWatch::Decide decider() const;
  /// The watch's question whether to sell now: the countdown, its wait and its answer. Runs
  /// on the watch's thread, never the GUI thread.
  static bool decide(const std::weak_ptr<FirewallModel*>& model, std::stop_token closing, const Sleeper& sleeper,
                     const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading);

  // ---- Rule limits and pausing -------------------------------------------------------------
  /// Brings the vaults' limits in line with the book: skipped while a run goes (forced: after
  /// it), and unforced within 60 seconds of the last start.
  void sync(const Seals::RuleBook& book, const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual,
            Price price, bool force, std::function<void()> done = {});
  bool syncing() const { return syncRunning_; }
  void pause(const FirewallVault& vault, double hours, std::function<void()> done = {});

  // ---- Texts --------------------------------------------------------------------------------
  /// The trader's sentence for a failure on the vault's road.
  static std::string text(const std::exception& error);
  static std::string text(std::exception_ptr error);
  /// "0x" and two lower-case hex digits a byte.
  static std::string hex(std::span<const std::uint8_t> bytes);
  /// The 64-byte X‖Y form of a compressed P-256 key; none when it is no such key.
  static std::optional<std::vector<std::uint8_t>> uncompressed(std::span<const std::uint8_t> compressed);

 private:
  struct BuyRun;
  /// A vault's state as one read found it, and the read's place among all reads begun.
  struct StateRead {
    std::uint64_t order = 0;
    FirewallState state;
  };
  /// What failed in a read of a vault's state, or in a run that ends with one: its sentence,
  /// and the read's place among all reads begun (0 when the failure is the run's own, which is
  /// always told).
  struct FailedRead {
    std::uint64_t order = 0;
    std::string sentence;
  };
  /// One vault's read: passed over, its state, or its failure.
  using VaultRead = std::variant<std::monostate, StateRead, FailedRead>;
  /// The number of a read about to begin, greater than every number given before. Any thread.
  static std::uint64_t beginRead();
  /// Reads the vault's state, numbered just before it asks the chain. Reads run side by side
  /// on workers and end in any order. Any thread.
  static StateRead readState(const FirewallHand& hand);
  /// Whether the read numbered `order` of the vault at `address` began after every read of
  /// it taken so far (and after its removal); if so it is now the latest. GUI thread.
  bool newest(const std::string& address, std::uint64_t order);
  /// Puts the read's state into `into`, unless a read of the vault begun after it was put
  /// already: a read begun before a sale never covers one begun after it. Whether it was
  /// put. GUI thread.
  bool put(std::map<std::string, FirewallState>& into, const std::string& address, const StateRead& read);
  /// Takes each state (clearing the vault's problem) and each failure, unless a read of the
  /// vault begun after it was taken already.
  void take(const std::vector<std::pair<std::string, VaultRead>>& reads);
  /// The hand from a key store and a session alone, so workers build it without the model.
  static FirewallHand handFor(const FirewallVault& vault, const FirewallKeys::Store& store,
                              std::shared_ptr<const HttpClient> client);
  void setProblem(const std::string& key, std::optional<std::string> sentence);
  void setProblems(std::map<std::string, std::string> next);
  void reloadUnwind();
  void restartWatch(std::function<void()> done = {});
  void count(const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading);
  bool endCount(const UUID& id, std::shared_future<void>* vetoTask);
  void report(const UnwindWatch::Event& event);
  void startSync(const Seals::RuleBook& book, const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual,
                 Price price, std::function<void()> done);
  void buyTrade(std::shared_ptr<BuyRun> run);
  void buyArmed(std::shared_ptr<BuyRun> run, std::optional<ArmedPosition> position);
  const FirewallKeys::Store& keyStore() const { return *setup_.keyStore; }
  std::shared_ptr<const HttpClient> session() const;

  FirewallSetup setup_;
  FirewallStore store_;
  FirewallBooks books_;
  UnwindBook unwindBook_;
  Observed<bool> hardLock_;
  std::optional<Date> lastSync_{};
  bool syncRunning_ = false;
  std::vector<std::function<void()>> afterSync_{};
  std::shared_ptr<UnwindWatch> watch_{};
  std::map<UUID, std::shared_future<void>> vetoes_{};
  /// The order of the latest read put for each vault (or of its removal).
  std::map<std::string, std::uint64_t> stateOrders_{};
  /// What the watch's closures hold: the model while it lives, none after.
  std::shared_ptr<FirewallModel*> anchor_;
  std::shared_ptr<std::stop_source> closing_ = std::make_shared<std::stop_source>();
};

}  // namespace qx::app
