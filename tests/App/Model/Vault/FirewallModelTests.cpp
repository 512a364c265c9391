// The firewall model over temporary files, an in-folder key store and a vault node on the
// fixture server: adding and reading vaults, its problem records, the buy's sentences, the
// veto countdown and the rule-limit runs.
#include "Model/Vault/FirewallModel.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Foundation/Hex.h"
#include "Foundation/Network.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Vault/FirewallQuote.h"
#include "Vault/FirewallRPC.h"
#include "VaultEVM/EVMTestKit.h"
#include "VaultEVM/EVMVaultNode.h"
#include "VaultEVM/FirewallEVM.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace firewall_model_tests {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
// The fake clock starts here and stands still until a test sets it, so deadlines can be compared
// exactly, such as a countdown that ends at kStart + 15 or a pause that ends at kStart + 86400.
constexpr Date kStart = 1'780'000'000;

// Gives the hex digits without "0x", so several words can be joined behind one prefix to form the
// reply of a getter with several results, as `limits` needs.
std::string word(UInt128 value) { return ::qx::test::wordHex(value); }
// Pads an address on the left to one 32-byte ABI word: 24 zeros and the 40 digits left after "0x"
// is dropped make 64 digits. The address must carry its "0x", since the first two characters are
// cut unseen.
std::string addressWord(const std::string& address) { return std::string(24, '0') + address.substr(2); }

/// A sleeper that waits until the test lets it go.
class GateSleeper final : public Sleeper {
 public:
  // Notes the asked seconds and then waits for the gate, not for the time. The result is true once
  // the gate is open and false when a stop request ends the wait while it is still shut.
  bool sleep(double seconds, std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    waits_.push_back(seconds);
    // A stop request does not touch `changed_` by itself, so this callback wakes the wait to look
    // at its condition again. If the stop was asked for already, the callback runs at once in this
    // thread; it takes no lock, so holding `mutex_` here does not block it.
    std::stop_callback wake(stop, [this] { changed_.notify_all(); });
    changed_.wait(lock, [&] { return open_ || stop.stop_requested(); });
    return open_;
  }
  // The gate stays open for good: a sleep begun after this still records its seconds but returns
  // true at once.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns a copy made under the lock, because the sleeping thread may be adding to the list.
  std::vector<double> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  // These are mutable because `sleep` is const in the interface and still has to lock, wait and
  // record.
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  mutable std::vector<double> waits_;
  bool open_ = false;
};

// The model reports its ends through the main queue, so a test must keep that queue running while
// it waits. The result is false when `done` has not come true within the limit of 20, so callers
// assert on it.
bool settle(const std::function<bool()>& done) { return MainQueue::runUntil(done, 20); }

// Everything a model needs, with no real keyring, clock or log. The order of the members matters:
// the keychain refers to `memory`, the problem log to `log`, and the model holds plain pointers to
// the clock, the sleeper and the problem log. The model is declared last, so it is destroyed
// first, while these still exist.
struct FirewallFixture {
  ::qx::test::TempDir dir;
  ::qx::test::FakeClock clock{kStart};
  SecretStoreMemory memory;
  Keychain keychain{memory, "app.quarvenix.test"};
  SystemLogMemory log;
  ProblemLog problemLog{dir / "problems.json", log};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(dir / "config");
  GateSleeper sleeper;
  std::unique_ptr<FirewallModel> model;

  // The co-signer is made before the model, so the model's first reading of the keys finds it.
  // With false the store has none, which the tests of a missing co-signer need.
  explicit FirewallFixture(bool withCosigner = true) {
    if (withCosigner) FirewallKeys::makeCosigner(false, store());
    model = std::make_unique<FirewallModel>(setup());
  }
  // Each call makes a new store over the same folder and keychain, so a key written through one is
  // found through the next, also after `rebuild`.
  FirewallKeys::Store store() const { return FirewallKeys::Store::inFolder(dir / "keys", &keychain); }
  // Points the model at files inside the temporary folder. It can be called again for a second
  // model, and a test may change the result first, for example to set `live` or `session`.
  FirewallSetup setup() {
    FirewallSetup out;
    out.vaultsFile = dir / "firewall/vaults-v1.json";
    out.booksFolder = dir / "firewall/books";
    out.unwindFile = dir / "firewall/unwind-v1.json";
    out.problems = &problemLog;
    out.defaults = defaults;
    out.keyStore = store();
    out.clock = &clock;
    out.sleeper = &sleeper;
    return out;
  }
  // Acts as a restart of the app: what lies in the files, the defaults and the key store is read
  // again, while states, problems and callbacks held in memory are gone. Tests that write a file
  // themselves call this afterwards so that the model sees it.
  void rebuild() { model = std::make_unique<FirewallModel>(setup()); }
  // Reads the keys through the model and returns a copy, which stays usable after `rebuild` has
  // replaced that model. The keys are there as soon as `loadKeys` returns, so no queue has to run.
  FirewallModel::Keys keys() {
    model->loadKeys();
    return model->keys->value();
  }
  std::vector<ProblemLog::Entry> logged() const { return problemLog.entries(); }
};

/// An EVM vault contract on Base Sepolia as its getters answer; keeper and co-signer given.
struct VaultNode {
  ::qx::test::EVMVaultNode node;
  // "0x", 38 zeros and "aa" make a full address of 40 digits. In lower case it is also the form
  // under which the model keeps the vault.
  std::string address = "0x" + std::string(38, '0') + "aa";

  // The default policy hash, 32 bytes of 0x11, belongs to no rule book on this computer. A test
  // that wants a buy to go on must keep a book and pass that book's hash.
  VaultNode(const std::string& keeper, const Bytes& cosignerXY, const Bytes& policyHash = Bytes(32, 0x11)) {
    // 0x14a34 is 84532, the chain id of Base Sepolia.
    node.always("eth_chainId", "0x14a34");
    // The base fee 0x3b9aca00 is 1,000,000,000 wei, one gwei.
    node.always("eth_getBlockByNumber", json{{"baseFeePerGas", "0x3b9aca00"}, {"timestamp", "0x6a1b2c3d"}});
    answer(keeper, cosignerXY, policyHash);
  }
  // Sets the replies of the contract's getters at the present `address`. Calling it again changes
  // what the vault says while the node runs, and it must be called again after `address` changes,
  // because replies are tied to the address. The default for one buy is 10^17 wei, 0.1 ETH.
  void answer(const std::string& keeper, const Bytes& cosignerXY, const Bytes& policyHash, UInt128 perBuy = 100000000000000000) {
    auto getter = [&](const std::string& name, const std::string& hex) {
      // A getter takes no arguments, so its selector is made from the name with empty brackets.
      node.returns(address, ::qx::test::selectorHex(name + "()"), hex);
    };
    getter("owner", "0x" + addressWord("0x" + std::string(38, '0') + "0e"));
    getter("keeper", "0x" + addressWord(keeper));
    // The contract holds the co-signer's public key as two words, X and Y. `cosignerXY` must be 64
    // bytes long: the first 32 go here and the last 32 to the next getter.
    getter("cosignerX", "0x" + hexLower(std::span(cosignerXY).first(32)));
    getter("cosignerY", "0x" + hexLower(std::span(cosignerXY).last(32)));
    getter("policyHash", "0x" + hexLower(policyHash));
    // Six words in one reply, the limit of one buy first. With the default it is 10^17 wei and the
    // second word is twenty times that, 2 * 10^18. The order counts, because the reader has no
    // names to go by.
    getter("limits", "0x" + word(perBuy) + word(perBuy * 20) + word(20) + word(0) + word(10) + word(1500));
    // A vault at rest: not paused, nothing spent or bought today and no token open. Tests that
    // need another open count put their own handler over `openCount`.
    for (const char* zero : {"delay", "pausedUntil", "spentToday", "buysToday", "lastBuyAt", "openCount"}) getter(zero, "0x" + word(0));
    // The chain the contract was made with: Base Sepolia's own.
    const auto& chain = FirewallVault::EVMChain::baseSepolia();
    getter("weth", "0x" + addressWord(chain.weth));
    getter("v2Factory", "0x" + addressWord(chain.v2Factory));
    getter("v3Factory", "0x" + addressWord(chain.v3Factory));
    getter("quoter", "0x" + addressWord(chain.quoter));
  }
  std::string url() const { return node.url(); }
  // The vault as a saved record, for tests that write it straight into the vault file and so skip
  // the checks of `add`. Its keeper stays unset, whereas `add` fills it in.
  FirewallVault record() const {
    FirewallVault vault;
    vault.network = {VaultNetwork::baseSepolia(), url()};
    vault.address = address;
    vault.evm = FirewallVault::EVMChain::baseSepolia();
    return vault;
  }
};

// The 64 bytes of X and Y in the form `VaultNode` takes. The keys must hold a co-signer, so this
// is for fixtures that made one.
Bytes raw(const FirewallModel::Keys& keys) { return FirewallModel::uncompressed(*keys.cosigner).value(); }

// Adds a vault and waits for the end, be it a success or a failure: the callback comes in both
// cases, and the caller looks at `vaults` or `problems` to tell them apart. The model must no
// longer be `working` by then.
void addAndWait(FirewallModel& model, const std::string& address, const std::string& rpc) {
  bool done = false;
  model.add(address, rpc, [&] { done = true; });
  ASSERT_TRUE(settle([&] { return done; }));
  EXPECT_FALSE(*model.working);
}

// ---- Sentences ------------------------------------------------------------------------------

TEST(FirewallText, EveryFailureReadsAsItsSentence) {
  struct Case {
    std::function<std::string()> text;
    std::string sentence;
  };
  // Some pairs differ in one detail. "Paused" has a sentence of its own, but "paused" is passed on
  // as an unknown reason, so the match heeds case. A co-signer that was not stored gets the
  // keyring advice, a keeper the short sentence. The text for `notLanded` leaves its argument out,
  // and an exception pointer reads like the failure inside it.
  const std::vector<Case> cases{
      {[] { return FirewallModel::text(FirewallFailure::refused("Paused")); }, "The vault stops buys until its pause ends."},
      {[] { return FirewallModel::text(FirewallFailure::refused("paused")); }, "The chain refused the transaction (paused)."},
      {[] { return FirewallModel::text(FirewallFailure::refused("Slippage")); }, "The chain refused the transaction (Slippage)."},
      {[] { return FirewallModel::text(FirewallFailure::node("timeout")); }, "The node did not answer correctly: timeout"},
      {[] { return FirewallModel::text(FirewallFailure::notLanded("5xyz")); },
       "The chain did not take the transaction in time. Look at the vault before you try again."},
      {[] { return FirewallModel::text(FirewallFailure::failed("custom program error")); },
       "The transaction failed: custom program error"},
      {[] { return FirewallModel::text(FirewallFailure::networkNotAllowed()); },
       "The vault can be only on Sepolia, Base Sepolia, Solana devnet or a node on this computer."},
      {[] { return FirewallModel::text(FirewallKeys::Failure::unreadable("EVM keeper")); },
       "This computer cannot read the keys of the vault."},
      {[] { return FirewallModel::text(FirewallKeys::Failure::notStored("EVM keeper")); },
       "This computer could not keep a new key of the vault."},
      {[] { return FirewallModel::text(FirewallKeys::Failure::notStored("co-signer")); },
       "The co-signer can be kept only in a keyring of its own, \u201cVornacle co-signer\u201d, never beside the "
       "keepers. Allow that keyring when your desktop asks for its password. GNOME Keyring, KWallet and KeePassXC can "
       "keep it; a keyring service that cannot make a second keyring cannot."},
      {[] { return FirewallModel::text(FirewallKeys::Failure::noPresenceCheck()); },
       "This computer cannot ask for your authentication before each co-signature. Turn off \u201cAsk for "
       "authentication for each buy\u201d: the co-signer is then kept in a keyring of its own."},
      {[] { return FirewallModel::text(FirewallModel::Mismatch()); },
       "The keeper or the co-signer of this vault is not this computer's."},
      {[] { return FirewallModel::text(std::runtime_error("Disk full.")); }, "Disk full."},
      {[] { return FirewallModel::text(std::make_exception_ptr(FirewallFailure::noPool())); },
       "The vault finds no pool for this token on its network."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.sentence);
}

// A compressed key is a prefix byte and X, 33 bytes in all. The result is X and Y without a
// prefix, 64 bytes, which is how the vault contract stores the co-signer.
TEST(FirewallText, UncompressedKeys) {
  Bytes sample(33, 0x5A);
  sample[0] = 0x02;
  auto full = FirewallModel::uncompressed(sample);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->size(), 64u);
  // X is carried over as it stands; Y is not in the input and has to be worked out from the curve.
  EXPECT_EQ(Bytes(full->begin(), full->begin() + 32), Bytes(32, 0x5A));
  Bytes wrongPrefix = sample;
  // 0x04 marks a key that is already uncompressed, so it is refused in front of 33 bytes. The last
  // case has the wrong length as well as a wrong prefix.
  wrongPrefix[0] = 0x04;
  EXPECT_FALSE(FirewallModel::uncompressed(wrongPrefix));
  EXPECT_FALSE(FirewallModel::uncompressed(Bytes(65, 0x5A)));
}

// ---- Keys and adding ------------------------------------------------------------------------------

TEST(FirewallModelKeys, KeysCommandAndHardLock) {
  FirewallFixture none(false);
  none.model->loadKeys();
  ASSERT_TRUE(*none.model->keys);
  EXPECT_FALSE(none.model->keys->value().cosigner);
  // The command must name a co-signer, so without one there is no command, although the keys
  // themselves could be read.
  EXPECT_FALSE(none.model->createCommand(true));

  FirewallFixture f;
  const auto keys = f.keys();
  ASSERT_TRUE(keys.cosigner);
  // The fixture's store, like this desktop's, cannot ask for the trader's authentication: a
  // new co-signer does not ask, whatever the saved setting says.
  EXPECT_FALSE(keys.presence);
  EXPECT_FALSE(keys.touchID);
  // The wish is saved and the model made anew, so the next reading has seen the setting and still
  // reports false.
  f.defaults->set("firewallTouchID", true);
  f.rebuild();
  EXPECT_FALSE(f.keys().touchID);
  EXPECT_EQ(keys.evmKeeper.size(), 42u);
  // Compares the keeper with its own lowered copy: a checksum address in mixed case would fail
  // here.
  EXPECT_EQ(keys.evmKeeper, [&] { auto k = keys.evmKeeper; for (auto& c : k) c = static_cast<char>(std::tolower(c)); return k; }());
  const auto command = f.model->createCommand(false).value();
  EXPECT_TRUE(command.starts_with("quarvenix-cli --firewall create evm --rpc "));
  // The command carries the co-signer in compressed form, 33 bytes as 66 digits, unlike the
  // contract's getters, which give X and Y apart.
  EXPECT_TRUE(command.ends_with("--cosigner " + hexLower(*keys.cosigner) + " --keeper " + keys.evmKeeper));
  // The Solana command asks for the vault program's deployment until a vault of one was added.
  EXPECT_TRUE(f.model->createCommand(true)->ends_with(" --keeper " + keys.solanaKeeper +
                                                      " --program <the id quarvenix-cli --firewall deploy solana printed>"));
  // The program id is looked up when the command is made, so the same model shows it without a
  // rebuild.
  f.defaults->set("firewallSolanaProgram", std::string("Program1"));
  EXPECT_TRUE(f.model->createCommand(true)->ends_with(" --program Program1"));

  // Writing the same value still saves it.
  EXPECT_FALSE(f.defaults->contains("firewallHardLock"));
  f.model->setHardLock(false);
  EXPECT_EQ(f.defaults->boolean("firewallHardLock"), false);
}

// The typed text has blanks and tabs on both sides and "AA" in capitals, and is kept as the plain
// lower-case address. A line break is not trimmed this way, as a later test shows.
TEST(FirewallModelAdd, AnEVMVaultIsTrimmedLoweredAndKeptPrivately) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode v(keys.evmKeeper, raw(keys));
  addAndWait(*f.model, " \t0x" + std::string(38, '0') + "AA\t ", v.url());
  ASSERT_EQ(f.model->vaults->size(), 1u);
  const FirewallVault& kept = f.model->vaults->front();
  EXPECT_EQ(kept.address, v.address);
  // The keeper comes from the adding itself; nothing in the typed text names it.
  EXPECT_EQ(kept.keeper, keys.evmKeeper);
  EXPECT_EQ(kept.evm, FirewallVault::EVMChain::baseSepolia());
  EXPECT_TRUE(f.model->problems->empty());
  EXPECT_TRUE(f.model->states->contains(v.address));  // read once it was kept

  struct stat info{};
  ASSERT_EQ(::stat((f.dir / "firewall/vaults-v1.json").c_str(), &info), 0);
  // The mask leaves the permission bits alone. The file must be for its owner only, since it holds
  // node URLs, and such a URL can carry the trader's key.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FirewallModelAdd, AMismatchStoresNothingAndASuccessClearsTheTypedEntry) {
  FirewallFixture f;
  const auto keys = f.keys();
  Bytes other = raw(keys);
  // Byte 63 is the last byte of Y. With one bit flipped X still agrees, so a check of X alone
  // would take this vault for ours.
  other[63] ^= 1;
  VaultNode v(keys.evmKeeper, other);
  const std::string typed = "0x" + std::string(38, '0') + "AA";
  addAndWait(*f.model, typed, v.url());
  EXPECT_TRUE(f.model->vaults->empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "firewall/vaults-v1.json"));
  // The failure is filed under the address exactly as typed, with its capitals, because no vault
  // was kept whose address could serve as the key.
  EXPECT_EQ(f.model->problems.get(),
            (std::map<std::string, std::string>{{typed, "The keeper or the co-signer of this vault is not this computer's."}}));

  // The vault now names this computer's co-signer: kept under the lower-case address, and
  // the entry of the address as typed goes too.
  v.answer(keys.evmKeeper, raw(keys), Bytes(32, 0x11));
  addAndWait(*f.model, typed, v.url());
  EXPECT_EQ(f.model->vaults->size(), 1u);
  EXPECT_TRUE(f.model->problems->empty());
}

// The form of the text alone picks the chain: an address that starts exactly with "0x" after
// trimming goes to the EVM reader, and other text is tried as a Solana address.
TEST(FirewallModelAdd, WhatGoesTheSolanaWay) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode v(keys.evmKeeper, raw(keys));
  // "0X" and a leading line break are no EVM addresses: the Solana way, which this node fails.
  for (const std::string& typed : {"0X" + std::string(38, '0') + "aa", "\n0x" + std::string(38, '0') + "aa"}) {
    addAndWait(*f.model, typed, v.url());
    ASSERT_TRUE(f.model->problems->contains(typed)) << typed;
    EXPECT_TRUE(f.model->problems->at(typed).starts_with("The node did not answer correctly: ")) << f.model->problems->at(typed);
  }
  EXPECT_TRUE(f.model->vaults->empty());
  // The EVM reader was never begun: it would have asked the node for its chain id.
  EXPECT_TRUE(v.node.requests("eth_chainId").empty());
}

TEST(FirewallModelAdd, AddingAgainMovesTheVaultToTheEnd) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode a(keys.evmKeeper, raw(keys));
  VaultNode b(keys.evmKeeper, raw(keys));
  // The constructor set the replies for the address ending in "aa". The new address has none yet,
  // so they are set once more below.
  b.address = "0x" + std::string(38, '0') + "bb";
  b.answer(keys.evmKeeper, raw(keys), Bytes(32, 0x11));
  addAndWait(*f.model, a.address, a.url());
  addAndWait(*f.model, b.address, b.url());
  // The list goes from [a] to [a, b] and then to [b, a]: the old entry of a is taken out and the
  // new one put at the end, so the size stays two.
  addAndWait(*f.model, a.address, a.url());
  ASSERT_EQ(f.model->vaults->size(), 2u);
  EXPECT_EQ(f.model->vaults->at(0).address, b.address);
  EXPECT_EQ(f.model->vaults->at(1).address, a.address);
  // Both serve "base"; the one saved last wins.
  EXPECT_EQ(f.model->vault(Network::base())->address, a.address);
}

// Rules speak of main networks, while the vaults stand on test networks. Sepolia serves Ethereum,
// Base Sepolia serves Base, and both devnet and a local Solana node serve Solana.
TEST(FirewallModelVaults, EachRuleNetworkGetsItsVault) {
  FirewallFixture f;
  FirewallStore store(f.dir / "firewall/vaults-v1.json");
  auto make = [](VaultNetwork::Chain chain, std::string address) {
    FirewallVault vault;
    vault.network = {chain, "http://127.0.0.1:1/"};
    vault.address = std::move(address);
    return vault;
  };
  // Written straight to the file, as `add` would ask the node and these addresses belong to no
  // contract. The model reads the file when it is made, hence the rebuild below.
  store.save(make(VaultNetwork::sepolia(), "0xsepolia"));
  store.save(make(VaultNetwork::baseSepolia(), "0xbase"));
  store.save(make(VaultNetwork::solanaDevnet(), "FirstSolana"));
  // The second vault for Solana. As it was saved after the devnet one, it is the one found for
  // that network.
  store.save(make(VaultNetwork::Solana{"local"}, "SecondSolana"));
  f.rebuild();
  EXPECT_EQ(f.model->vault(Network::ethereum())->address, "0xsepolia");
  EXPECT_EQ(f.model->vault(Network::base())->address, "0xbase");
  EXPECT_EQ(f.model->vault(Network::solana())->address, "SecondSolana");
  // No saved vault serves Arbitrum, and the answer is none rather than some other vault.
  EXPECT_FALSE(f.model->vault(Network::arbitrum()));
}

TEST(FirewallModelProblems, ADamagedVaultFileIsSetAsideAndToldWhereTheVaultsAreShown) {
  FirewallFixture f;
  const auto file = f.dir / "firewall/vaults-v1.json";
  // No vault was saved yet, so the folder does not exist and has to be made before the damaged
  // file can be written.
  std::filesystem::create_directories(file.parent_path());
  ::qx::test::writeFileText(file, "{ not a list of vaults");
  f.rebuild();
  // The damaged file is moved, not deleted, so its content can still be looked at and its old
  // place is free for a new list.
  EXPECT_TRUE(std::filesystem::exists(f.dir / "firewall/vaults-v1.json.unreadable"));
  EXPECT_FALSE(std::filesystem::exists(file));
  const auto entries = f.logged();
  // The fixture's first model found no vault file and logged nothing, so this one entry comes from
  // the rebuild.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].area, "vault");
  ASSERT_TRUE(f.model->fileProblem->has_value());
  // The message must name the new file, because that is where the trader finds the old content.
  EXPECT_NE((*f.model->fileProblem)->find("vaults-v1.json.unreadable"), std::string::npos) << **f.model->fileProblem;
  EXPECT_TRUE(f.model->vaults->empty());

  // Told once: the next start finds no damaged file and says nothing.
  f.rebuild();
  EXPECT_FALSE(f.model->fileProblem->has_value());
  EXPECT_EQ(f.logged().size(), 1u);
}

TEST(FirewallModelProblems, OnlyNewOrChangedEntriesAreLogged) {
  FirewallFixture f;
  FirewallStore store(f.dir / "firewall/vaults-v1.json");
  FirewallVault down;
  // The key in the path makes the expected sentence below stricter: it holds libcurl's words and
  // no part of the URL.
  down.network = {VaultNetwork::baseSepolia(), "http://127.0.0.1:1/v3/k3y0fTheTrader"};  // nobody listens there
  down.address = "0x" + std::string(38, '0') + "a1";
  down.evm = FirewallVault::EVMChain::baseSepolia();
  store.save(down);
  // The keys do not matter here, since the read already fails at `owner()`. The record is saved
  // directly, because `add` would have refused this vault.
  VaultNode refusing("0x" + std::string(40, '0'), Bytes(64, 1));
  refusing.node.contract(refusing.address, ::qx::test::selectorHex("owner()"),
                         [](const json&) { return ::qx::test::EVMVaultNode::error("owner down"); });
  store.save(refusing.record());
  f.rebuild();
  auto refresh = [&] {
    bool done = false;
    f.model->refresh([&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
  };
  // The two failures take turns, so no entry repeats the one before it in the log. Only the
  // model's memory of its earlier problems can keep the second run silent.
  refresh();
  refresh();
  EXPECT_EQ(f.model->problems.get(),
            (std::map<std::string, std::string>{
                {down.address, "The node did not answer correctly: " + std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT))},
                {refusing.address, "The node did not answer correctly: owner down"}}));
  // Two vaults failing twice the same way: two records, not four (the log itself skips only
  // a repeat of its last entry).
  auto entries = f.logged();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].area, "vault");

  // A changed sentence is recorded again; a vault read well again leaves the log alone.
  refusing.node.contract(refusing.address, ::qx::test::selectorHex("owner()"),
                         [](const json&) { return ::qx::test::EVMVaultNode::error("owner gone"); });
  refresh();
  entries = f.logged();
  // One of the two vaults changed its sentence, so the run adds one record; the vault that still
  // cannot be reached adds none.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_NE(entries.back().message.find("owner gone"), std::string::npos);
}

// ---- Reads side by side ------------------------------------------------------------------------------

/// A vault whose first read of its open tokens waits at the node until the test lets it go and
/// then answers `first`; every later read answers `later` at once, or fails when it is none.
struct HeldRead {
  VaultNode vault;
  std::mutex mutex;
  std::condition_variable changed;
  // Counts the reads of `openCount()` that reached the node. The handler runs on the node's side
  // while the test looks on, so this and `released` are touched under `mutex`.
  int asked = 0;
  bool released = false;

  HeldRead(const FirewallModel::Keys& keys, std::uint64_t first, std::optional<std::uint64_t> later)
      : vault(keys.evmKeeper, raw(keys)) {
    vault.node.contract(vault.address, ::qx::test::selectorHex("openCount()"), [this, first, later](const json&) {
      std::unique_lock lock(mutex);
      // The count is raised in the same step, so exactly one read finds zero and is held.
      const bool held = asked++ == 0;
      changed.notify_all();
      // The wait gives up the mutex, so later reads pass through this handler and `firstAsked` can
      // look while the first one hangs.
      if (held) changed.wait(lock, [&] { return released; });
      if (!held && !later) return ::qx::test::EVMVaultNode::error("open count down");
      return ::qx::test::EVMVaultNode::result("0x" + word(held ? first : *later));
    });
  }
  bool firstAsked() {
    std::lock_guard lock(mutex);
    return asked > 0;
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

/// The model over one such vault: a read begun and held at the node, other reads begun and
/// ended while it waits, then the held one let go.
struct HeldReads {
  // Must stand before `held`, which is built from this fixture's keys; members are made in the
  // order they are declared.
  FirewallFixture f;
  HeldRead held;
  bool heldEnded = false;

  // The node needs the keys and the saved record needs the node's URL, so the vault is saved last
  // and the model made again to load it.
  HeldReads(std::uint64_t first, std::optional<std::uint64_t> later) : held(f.keys(), first, later) {
    FirewallStore(f.dir / "firewall/vaults-v1.json").save(held.vault.record());
    f.rebuild();
  }
  // Returns once the node has the request in hand, not when the read ends. From here on the read
  // counts as begun, which the tests of order rely on.
  bool beginHeld() {
    f.model->refresh([this] { heldEnded = true; });
    return settle([&] { return held.firstAsked(); });
  }
  // Begins and ends a whole read while the held one may still hang, so a refresh must not queue
  // behind an earlier one.
  bool readAgain() {
    bool ended = false;
    f.model->refresh([&] { ended = true; });
    return settle([&] { return ended; });
  }
  // The callback of the held refresh still comes when its result is thrown away, and this waits
  // for that callback.
  bool endHeld() {
    held.release();
    return settle([&] { return heldEnded; });
  }
  const std::string& address() const { return held.vault.address; }
};

TEST(FirewallModelReads, AReadBegunEarlierNeverCoversOneBegunLater) {
  // The earlier read sees the open token a sale has since closed; it ends last.
  HeldReads reads(1, 0);
  FirewallModel& model = *reads.f.model;
  ASSERT_TRUE(reads.beginHeld());
  ASSERT_TRUE(reads.readAgain());
  // The later read answered 0 and is shown. The held one answers 1 after that, and if the last to
  // end won, the count would jump back to 1.
  EXPECT_EQ(model.states->at(reads.address()).openCount, 0u);
  ASSERT_TRUE(reads.endHeld());
  EXPECT_EQ(model.states->at(reads.address()).openCount, 0u);
  // A read that begins after the last one put is taken as usual.
  ASSERT_TRUE(reads.readAgain());
  EXPECT_EQ(model.states->at(reads.address()).openCount, 0u);
  EXPECT_TRUE(model.problems->empty());
}

// The held read ends last and well, with one open token. The newer read failed, so its problem
// must stay.
TEST(FirewallModelReads, AnEarlierReadsSuccessDoesNotClearALaterFailure) {
  HeldReads reads(1, std::nullopt);
  FirewallModel& model = *reads.f.model;
  ASSERT_TRUE(reads.beginHeld());
  ASSERT_TRUE(reads.readAgain());
  ASSERT_TRUE(model.problems->contains(reads.address()));
  ASSERT_TRUE(reads.endHeld());
  EXPECT_EQ(model.problems->at(reads.address()), "The node did not answer correctly: open count down");
  // The success of the earlier read is dropped whole: it neither clears the problem nor leaves a
  // state behind.
  EXPECT_FALSE(model.states->contains(reads.address()));
}

TEST(FirewallModelReads, AReadBegunBeforeTheVaultWasRemovedDoesNotBringItBack) {
  HeldReads reads(1, 1);
  FirewallModel& model = *reads.f.model;
  ASSERT_TRUE(reads.beginHeld());
  // The vault is removed while its read hangs at the node, so the answer arrives for a vault that
  // is no longer in the list.
  model.remove(reads.held.vault.record());
  ASSERT_TRUE(reads.endHeld());
  EXPECT_TRUE(model.vaults->empty());
  EXPECT_FALSE(model.states->contains(reads.address()));
}

// ---- Buying -----------------------------------------------------------------------------------------

std::string buyAndWait(FirewallModel& model, const AssetID& token, FirewallModel::Judge judge = {}) {
  // Kept as an optional, so that an empty sentence can be told from a buy that has not ended.
  std::optional<std::string> said;
  // Ten dollars at a price of 2,500 dollars for the chain's own coin, which makes 0.004 WETH. An
  // empty judge raises no objection.
  model.buy(token, "TKN", 10, 2500, {}, {}, std::move(judge), [&](std::string sentence) { said = std::move(sentence); });
  // These are EXPECT and not ASSERT, since an ASSERT can stand only in a function that returns
  // nothing. When the time runs out, the empty result fails the caller's comparison.
  EXPECT_TRUE(settle([&] { return said.has_value(); }));
  EXPECT_FALSE(*model.working);
  return said.value_or("");
}

TEST(FirewallModelBuy, SentencesBeforeAnythingIsSent) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode v(keys.evmKeeper, raw(keys));
  const AssetID token{Network::base(), "0x" + std::string(38, '0') + "70"};
  EXPECT_EQ(buyAndWait(*f.model, token), "There is no vault for this network.");

  addAndWait(*f.model, v.address, v.url());
  // The vault answers with its default hash, 32 bytes of 0x11, and no book is kept under it.
  EXPECT_EQ(buyAndWait(*f.model, token),
            "The rules that are live in the vault are not on this computer. Buy without the vault, or wait for the queued "
            "policy.");

  // The book behind the vault's hash is on this computer: the judge sees it and may refuse.
  const Seals::RuleBook book{{}, "buy when calm"};
  // `keep` writes the book into the model's folder and returns its hash. The node then names that
  // hash, and the buy finds the book without a rebuild, so both are looked up at the time of the
  // buy.
  const auto hash = FirewallBooks{f.dir / "firewall/books"}.keep(book);
  v.answer(keys.evmKeeper, raw(keys), Bytes(hash.begin(), hash.end()));
  std::optional<Seals::RuleBook> judged;
  EXPECT_EQ(buyAndWait(*f.model, token,
                       [&](const Seals::RuleBook& live, std::function<void(std::optional<std::string>)> answer) {
                         judged = live;
                         // The judge's text becomes the sentence of the buy word for word and ends
                         // it there; answering with none would let the buy go on.
                         answer("Stamp the trade type first.");
                       }),
            "Stamp the trade type first.");
  EXPECT_EQ(judged, book);

  // With the rules found and no judge, the buy gets as far as the token. A text that is no address
  // ends with the sentence for a missing pool.
  const AssetID notHex{Network::base(), "0xnothex"};
  EXPECT_EQ(buyAndWait(*f.model, notHex), "The vault finds no pool for this token on its network.");
  EXPECT_TRUE(v.node.requests("eth_sendRawTransaction").empty());
  EXPECT_TRUE(v.node.requests("eth_estimateGas").empty());
}

TEST(FirewallModelBuy, AModelThatIsNotLiveBuysNothing) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode v(keys.evmKeeper, raw(keys));
  auto setup = f.setup();
  setup.live = false;
  FirewallModel sample(setup);
  // The vault is put into the list by hand, so the refusal comes from `live` and not from a
  // missing vault.
  sample.vaults = std::vector<FirewallVault>{v.record()};
  int judged = 0;
  EXPECT_EQ(buyAndWait(sample, AssetID{Network::base(), "0x" + std::string(38, '0') + "70"},
                       [&](const Seals::RuleBook&, std::function<void(std::optional<std::string>)> answer) {
                         ++judged;
                         answer(std::nullopt);
                       }),
            "The sample has no vault.");
  // The refusal comes before the judge is asked and before the node gets a single one of the
  // requests checked below.
  EXPECT_EQ(judged, 0);
  for (const char* method : {"eth_chainId", "eth_call", "eth_sendRawTransaction"})
    EXPECT_TRUE(v.node.requests(method).empty()) << method;
}

TEST(FirewallModelBuy, WithoutACosignerNothingIsSent) {
  FirewallFixture f(false);
  const auto keys = f.keys();
  const Seals::RuleBook book{};
  const auto hash = FirewallBooks{f.dir / "firewall/books"}.keep(book);
  // The vault names some other co-signer, which `add` would have refused as a mismatch. So its
  // record is saved directly, and its hash belongs to a kept book to let the buy pass the rules.
  VaultNode v(keys.evmKeeper, Bytes(64, 1), Bytes(hash.begin(), hash.end()));
  FirewallStore(f.dir / "firewall/vaults-v1.json").save(v.record());
  f.rebuild();
  int judged = 0;
  EXPECT_EQ(buyAndWait(*f.model, AssetID{Network::base(), "0x" + std::string(38, '0') + "70"},
                       [&](const Seals::RuleBook&, std::function<void(std::optional<std::string>)> answer) {
                         ++judged;
                         answer(std::nullopt);
                       }),
            "Make the co-signer first, in Settings, Vault.");
  // The judge was asked once, so the missing co-signer is noticed after the rules are judged and
  // before a transaction is sent.
  EXPECT_EQ(judged, 1);
  EXPECT_TRUE(v.node.requests("eth_sendRawTransaction").empty());
}

TEST(FirewallModelBuy, SpendsAndAmounts) {
  // 10 dollars at 200 dollars a SOL are 0.05 SOL, and at 10^9 lamports each that is 50,000,000.
  EXPECT_EQ(FirewallModel::spend(10, 200, true), UInt128{50'000'000});
  EXPECT_EQ(FirewallModel::amountText(50'000'000, true), "0.0500 SOL");
  // 10 dollars at 2,500 dollars are 0.004 WETH, and at 10^18 wei each that is 4 * 10^15. The text
  // always shows four decimals in these cases, hence "0.0040".
  EXPECT_EQ(FirewallModel::spend(10, 2500, false), UInt128{4'000'000'000'000'000});
  EXPECT_EQ(FirewallModel::amountText(4'000'000'000'000'000, false), "0.0040 WETH");
  // What no vault can spend gives none, so nothing is sent.
  for (const auto& [usd, price] : std::vector<std::pair<double, double>>{{10, 0}, {10, -1}, {NAN, 1}, {1e-12, 1e9}})
    EXPECT_FALSE(FirewallModel::spend(usd, price, false)) << usd << " at " << price;
  // 10^12 dollars at one cent are 10^14 SOL or 10^23 lamports, while 64 bits end near 1.8 * 10^19.
  EXPECT_FALSE(FirewallModel::spend(1e12, 1e-2, true));  // beyond 64 bits of lamports
  // The least out after 5 % slippage rounds down, on either chain's width.
  EXPECT_EQ(FirewallQuote::floor(UInt128{1'000'000}, 500), UInt128{950'000});
  // 500 basis points off 19 leave 18.05, which is cut to 18.
  EXPECT_EQ(FirewallQuote::floor(UInt128{19}, 500), UInt128{18});
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1'000'000}, 500), 950'000u);
}

TEST(FirewallModelBuy, PerBuyFromTheReadState) {
  FirewallFixture f;
  const auto keys = f.keys();
  VaultNode v(keys.evmKeeper, raw(keys));
  FirewallStore(f.dir / "firewall/vaults-v1.json").save(v.record());
  f.rebuild();
  // The limit is known from a read of the vault, and the rebuilt model has not read it yet.
  EXPECT_FALSE(f.model->perBuy(v.record(), 2000));
  bool done = false;
  f.model->refresh([&] { done = true; });
  ASSERT_TRUE(settle([&] { return done; }));
  EXPECT_DOUBLE_EQ(f.model->perBuy(v.record(), 2000).value(), 200);  // 0.1 ETH at 2,000 dollars
}

TEST(FirewallModelBuy, AnArmingFailureAfterTheBuyIsToldUnderTheVault) {
  FirewallFixture f;
  // A session that takes small replies only, so the pool can fail its reading by transport
  // alone once the buy has landed.
  FirewallSetup setup = f.setup();
  HttpSettings small;
  // 64 KiB is ample for the replies of a normal read, and half of what the pool sends after the
  // buy.
  small.maxReplyBytes = 64 * 1024;
  setup.session = HttpClient::make(small);
  f.model = std::make_unique<FirewallModel>(setup);
  const auto keys = f.keys();
  const Seals::RuleBook book{{}, "buy when calm"};
  const auto hash = FirewallBooks{f.dir / "firewall/books"}.keep(book);
  VaultNode v(keys.evmKeeper, raw(keys), Bytes(hash.begin(), hash.end()));
  // The trader's node URL carries its key.
  const std::string secret = "k3y0fTheTrader";
  addAndWait(*f.model, v.address, v.url() + "?key=" + secret);
  ASSERT_EQ(f.model->vaults->size(), 1u);
  // Adding may have logged something already, so the test counts from here and expects exactly one
  // new entry.
  const auto loggedBefore = f.logged().size();

  // Base Sepolia's V2 factory knows one pair for the token; it quotes before the buy and
  // answers more than the session takes after it.
  const std::string token = "0x" + std::string(38, '0') + "70";
  const std::string pair = "0x" + std::string(38, '0') + "21";
  const UInt128 e18 = UInt128{1'000'000'000'000'000'000ULL};
  v.node.returns("0x7ae58f10f7849ca6f5fb71b7f45cb416c9204b1e", ::qx::test::selectorHex("getPair(address,address)"),
                 "0x" + addressWord(pair));
  // The token is the pair's first one, so the first reserve is in the token and the second in
  // WETH.
  v.node.returns(pair, ::qx::test::selectorHex("token0()"), "0x" + addressWord(token));
  // The handler looks whether a transaction has been sent to the node. So the same question is
  // answered well for the quote and too largely for the reading that would arm the position.
  v.node.contract(pair, ::qx::test::selectorHex("getReserves()"), [&](const json&) {
    if (!v.node.requests("eth_sendRawTransaction").empty())
      return ::qx::test::EVMVaultNode::result("0x" + std::string(128 * 1024, '0'));
    // Reserves of 1,000,000 tokens against 1 WETH, both with 18 decimals. The third word is the
    // pair's timestamp.
    return ::qx::test::EVMVaultNode::result("0x" + word(e18 * 1'000'000) + word(e18) + word(0));
  });
  v.node.always("eth_estimateGas", "0x186a0");
  v.node.always("eth_getTransactionCount", "0x7");
  v.node.always("eth_maxPriorityFeePerGas", "0x2");
  v.node.always("eth_sendRawTransaction", "0xfeed");
  // Status 0x1 is a transaction that was carried out, so the buy counts as landed.
  v.node.always("eth_getTransactionReceipt", json{{"status", "0x1"}, {"blockNumber", "0x10"}});

  // The buy itself succeeded and says so. The failure that follows must not turn this into a
  // failed buy, which could lead the trader to buy twice.
  EXPECT_EQ(buyAndWait(*f.model, AssetID{Network::base(), token}), "The vault bought it for 0.0040 WETH at most.");
  ASSERT_EQ(v.node.requests("eth_sendRawTransaction").size(), 1u);

  // Nothing is watched, the vault was read again, and the failure stays under its address
  // in libcurl's words alone.
  EXPECT_TRUE(f.model->armed->empty());
  EXPECT_TRUE(f.model->states->contains(v.address));
  const std::string told = "The vault bought the token, but its exit lines are not watched: The node did not answer correctly: " +
                           std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED));
  EXPECT_EQ(f.model->problems.get(), (std::map<std::string, std::string>{{v.address, told}}));
  const auto entries = f.logged();
  ASSERT_EQ(entries.size(), loggedBefore + 1);
  EXPECT_EQ(entries.back().area, "vault");
  EXPECT_EQ(entries.back().message, told);
  // Goes through the whole log, older entries too: neither the key nor the node's host may stand
  // in it.
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
    EXPECT_EQ(entry.message.find("127.0.0.1"), std::string::npos) << entry.message;
  }
}

// ---- The veto countdown ----------------------------------------------------------------------------------

struct Watched : FirewallFixture {
  ArmedPosition position;
  // A stop at a fall of 20 %: armed at 1.0 it trips at 0.8, which is the price in `reading`, taken
  // 100 seconds later.
  UnwindGuard tripped{UnwindGuard::Kind::stop, 0.2, 0, "Stop"};
  UnwindReading reading{kStart + 100, 0.8, 5, std::nullopt, std::nullopt, std::nullopt};
  std::vector<UnwindWatch::Event> heard;

  Watched() {
    // A vault on a node nobody answers, and a position of another vault: a watch without loops.
    FirewallVault vault;
    vault.network = {VaultNetwork::baseSepolia(), "http://127.0.0.1:1/rpc"};
    vault.address = "0x" + std::string(38, '0') + "a1";
    vault.evm = FirewallVault::EVMChain::baseSepolia();
    FirewallStore(dir / "firewall/vaults-v1.json").save(vault);
    position = ArmedPosition::make(UUID::random(), "0xelsewhere", "0xtoken", "TKN", std::nullopt,
                                   Attestation::Venue::uniswapV2, kStart,
                                   UnwindReading{kStart, 1.0, 10, std::nullopt, std::nullopt, std::nullopt},
                                   {tripped, UnwindGuard{UnwindGuard::Kind::time, 3600, 0, "Time"}});
    // The position is written to the unwind file before the rebuild, since the model takes its
    // armed positions from there.
    UnwindBook(dir / "firewall/unwind-v1.json").arm(position);
    rebuild();
    // Set after `rebuild`, which replaces the model and would lose a callback given to the old
    // one.
    model->onUnwind = [this](const UnwindWatch::Event& event) { heard.push_back(event); };
    bool done = false;
    model->watchPositions([&] { done = true; });
    // No queue is run in between: with no loop to start, `watchPositions` ends before it returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(model->armed->size(), 1u);
  }

  /// Asks the watch's question on a thread of its own, as the watch does; `during` runs on
  /// the GUI thread once the countdown shows.
  bool ask(const std::function<void()>& during) {
    // -1 means no answer yet. It is atomic because the watch's thread writes it while this thread
    // reads it.
    std::atomic<int> answer{-1};
    std::thread watchThread([&] { answer = model->decider()(position, tripped, reading) ? 1 : 0; });
    // The countdown is on show while the asking thread waits in the closed sleeper, so `during`
    // cannot come too late for its veto.
    EXPECT_TRUE(settle([&] { return model->countdowns->all.contains(position.id); }));
    during();
    sleeper.open();
    // The queue keeps running until the answer is there. A join before that would hold this
    // thread, and with it whatever the watch still puts on the main queue.
    EXPECT_TRUE(settle([&] { return answer != -1; }));
    watchThread.join();
    return answer == 1;
  }
};

TEST(FirewallModelWatch, UnderHardLockAVetoChangesNothing) {
  Watched w;
  w.model->setHardLock(true);
  EXPECT_TRUE(w.ask([&] {
    // The clock stands at kStart and the countdown lasts 15 seconds, the same 15 the sleeper was
    // asked for.
    EXPECT_EQ(w.model->countdowns->all.at(w.position.id).ends, kStart + 15);
    w.model->veto(w.position.id);
    EXPECT_FALSE(w.model->countdowns->all.at(w.position.id).vetoed);
  }));
  EXPECT_EQ(w.sleeper.waits(), std::vector<double>{15});
  EXPECT_TRUE(w.model->countdowns->isEmpty());
  // A veto would have added stricter lines, so unchanged guards show that it was ignored and not
  // merely hidden.
  EXPECT_EQ(w.model->armed->at(0).guards, w.position.guards);
  ASSERT_EQ(w.heard.size(), 1u);  // the countdown's own report of the trip
}

TEST(FirewallModelWatch, AVetoKeepsThePositionUnderStricterLinesOnce) {
  Watched w;
  // False tells the watch not to sell for this trip.
  EXPECT_FALSE(w.ask([&] {
    w.model->veto(w.position.id);
    w.model->veto(w.position.id);  // a second veto starts nothing
    EXPECT_TRUE(w.model->countdowns->all.at(w.position.id).vetoed);
  }));
  EXPECT_TRUE(w.model->countdowns->isEmpty());
  ASSERT_EQ(w.model->armed->size(), 1u);
  const auto& guards = w.model->armed->at(0).guards;
  // A stop 5 % under the trip price of 0.8 (a fall of 24 % from 1.0) and a sale 10 minutes on.
  EXPECT_NE(std::find(guards.begin(), guards.end(), UnwindGuard{UnwindGuard::Kind::stop, 1 - 0.95 * 0.8, 0, "veto"}),
            guards.end());
  // Time guards count from the arming. The trip came at 100 seconds and the veto gives 600 more,
  // which makes 700.
  EXPECT_NE(std::find(guards.begin(), guards.end(), UnwindGuard{UnwindGuard::Kind::time, 700, 0, "veto"}), guards.end());

  // The next trip of the same position counts down afresh, unvetoed.
  w.sleeper.open();
  std::atomic<int> answer{-1};
  std::thread again([&] { answer = w.model->decider()(w.position, w.tripped, w.reading) ? 1 : 0; });
  EXPECT_TRUE(settle([&] { return answer != -1; }));
  again.join();
  EXPECT_EQ(answer, 1);
}

TEST(FirewallModelWatch, AVaultWithoutAReadableKeeperIsToldUnwatched) {
  FirewallFixture f;
  ::qx::test::writeFileText(f.dir / "keys" / f.store().evmKeeperItem(), "not a key");
  VaultNode v("0x" + std::string(40, '0'), Bytes(64, 1));
  FirewallStore(f.dir / "firewall/vaults-v1.json").save(v.record());
  f.rebuild();
  f.model->watchPositions();
  // The problem is there as soon as `watchPositions` returns: a keeper that cannot be read is
  // noticed before any loop starts.
  EXPECT_EQ(f.model->problems.get(),
            (std::map<std::string, std::string>{
                {v.address, "The positions of this vault are not watched: This computer cannot read the keys of the vault."}}));
}

// ---- Rule limits and pausing ---------------------------------------------------------------------------

struct Synced : FirewallFixture {
  // Held by pointer because the node needs the keys, and those can be read only after the base
  // fixture has been built.
  std::unique_ptr<VaultNode> v;
  // Counts how often a run asked for a price, which shows whether it really ran. It is atomic
  // because prices are asked for away from the test's thread.
  std::atomic<int> priced{0};
  Synced() {
    const auto read = keys();
    v = std::make_unique<VaultNode>(read.evmKeeper, raw(read));
    FirewallStore(dir / "firewall/vaults-v1.json").save(v->record());
    rebuild();
  }
  void sync(bool force, std::function<std::optional<double>(const VaultNetwork&)> price = {}) {
    bool done = false;
    // The default gives no price, so a run ends after asking and never reads the vault.
    if (!price) price = [this](const VaultNetwork&) { ++priced; return std::optional<double>(); };
    model->sync({}, {}, std::nullopt, price, force, [&] { done = true; });
    // The callback comes also for a run that was skipped as too early, so this does not wait in
    // vain.
    ASSERT_TRUE(settle([&] { return done; }));
  }
};

TEST(FirewallModelSync, UnforcedRunsAreSpacedMoreThanAMinute) {
  Synced s;
  s.sync(false);
  EXPECT_EQ(s.priced, 1);
  // At 30 and at exactly 60 seconds nothing runs; 61 is the first whole second that does.
  for (double after : {30, 60}) {
    s.clock.set(kStart + after);
    s.sync(false);
    EXPECT_EQ(s.priced, 1) << after;
  }
  s.clock.set(kStart + 61);
  s.sync(false);
  EXPECT_EQ(s.priced, 2);
  // The clock has not moved since the last run, so only the force lets this one through.
  s.sync(true);
  EXPECT_EQ(s.priced, 3);
  // A vault without a price is passed over without a record.
  EXPECT_TRUE(s.model->states->empty());
  EXPECT_TRUE(s.model->problems->empty());
  EXPECT_TRUE(s.v->node.requests("eth_call").empty());
}

TEST(FirewallModelSync, AForcedRunWaitsForTheRunningOne) {
  Synced s;
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int first = 0;
  bool firstDone = false, forcedDone = false;
  s.model->sync({}, {}, std::nullopt,
                [&](const VaultNetwork&) {
                  std::unique_lock lock(mutex);
                  ++first;
                  // Holds the first run inside its price question. The second `sync` below is
                  // called meanwhile, so the price cannot be asked for on the test's own thread.
                  changed.wait(lock, [&] { return release; });
                  return std::optional<double>();
                },
                false, [&] { firstDone = true; });
  int forcedPrices = 0;
  s.model->sync({}, {}, std::nullopt, [&](const VaultNetwork&) { ++forcedPrices; return std::optional<double>(); }, true,
                [&] { forcedDone = true; });
  // Once the count is one, the first run is known to be in its price call. Before that, a forced
  // run that had not begun would prove nothing.
  EXPECT_TRUE(settle([&] { std::lock_guard lock(mutex); return first == 1; }));
  EXPECT_TRUE(s.model->syncing());
  EXPECT_EQ(forcedPrices, 0);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(settle([&] { return forcedDone; }));
  // Only the forced run was waited for; that the first one has also reported shows that they ran
  // one after the other.
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(forcedPrices, 1);
}

TEST(FirewallModelSync, PauseAsksForTheHoursFromNow) {
  Synced s;
  // What the node must answer for a transaction to be built, sent and found landed: gas, nonce,
  // tip, hash and receipt.
  s.v->node.always("eth_estimateGas", "0x186a0");
  s.v->node.always("eth_getTransactionCount", "0x7");
  s.v->node.always("eth_maxPriorityFeePerGas", "0x2");
  s.v->node.always("eth_sendRawTransaction", "0xfeed");
  s.v->node.always("eth_getTransactionReceipt", json{{"status", "0x1"}, {"blockNumber", "0x10"}});
  bool done = false;
  s.model->pause(s.v->record(), 24, [&] { done = true; });
  ASSERT_TRUE(settle([&] { return done; }));
  const auto estimates = s.v->node.requests("eth_estimateGas");
  ASSERT_EQ(estimates.size(), 1u);
  // The call data is read from the gas estimate, where it is plain, rather than from the signed
  // transaction. 24 hours are 86,400 seconds, and the contract gets the moment the pause ends, not
  // its length.
  EXPECT_EQ(estimates[0][0].value("data", ""), "0x" + hexLower(FirewallEVM::pause(static_cast<std::uint64_t>(kStart + 86400))));
  // No refresh was asked for, so the state comes from the model reading the vault again after the
  // pause.
  EXPECT_TRUE(s.model->states->contains(s.v->address));
  EXPECT_TRUE(s.model->problems->empty());
}

}  // namespace firewall_model_tests
}  // namespace
}  // namespace qx::app
