// The trading vault as a trader meets it, on a development chain standing in for Base
// Sepolia (its chain id, its WETH and DEX factories at the network's own addresses), or on a
// development chain of its own with the `--chain local` command and its markets file, and a
// real gnome-keyring on a private session bus. In the real window the trader reads the keys,
// makes the co-signer (the keyring asks for its own keyring's password), copies the command
// the firewall section shows and runs it with only its angle-bracketed parts filled in: the
// vault tool, a program of its own, makes the vault from the same keyring. The trader funds
// it, adds it in the vault pane, buys a token through the execution card, watches the unwind
// watch sell it when the pool loses its cash, and stops the vault's buys; each time the
// section shows what the chain holds. The Solana vault goes the same way on a local Solana
// runtime where the trader first deploys the vault program with the tool.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <fstream>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "App/ModelHarness.h"
#include "App/ProgramServices.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Fmt.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Vault/FirewallModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Workspace.h"
#include "Positions/ExecutionCard.h"
#include "Settings/SettingsWindow.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Theme/Components.h"
#include "Theme/PlainLabel.h"
#include "Theme/Switch.h"
#include "Vault/ExitWindow.h"
#include "Vault/FirewallBooks.h"
#include "VaultChain/LocalChain.h"
#include "VaultChain/Markets.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolanaChain/SolanaMarkets.h"
#include "VaultSolanaChain/SolanaNode.h"
#include "VaultViews/FirewallSection.h"
#include "Workspace/CommandPalette.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateSession.h"

#if !defined(QX_CLI_PROGRAM)
#error "QX_CLI_PROGRAM names the vault tool the scenario runs; the build sets it"
#endif

namespace qx::app {
namespace {
namespace traders_vault_tests {

using ::qx::test::FixtureReply;
using ::qx::test::FixtureRequest;
using ::qx::test::kEther;
using ::qx::test::kTokenUnit;

constexpr const char* kChild = "QX_VAULT_SCENARIO_CHILD";
constexpr Date kDay = 86'400;

FixtureReply noLists(const FixtureRequest&, const std::string&) {
  return FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})");
}

/// Two round trips of the trader's own exchange file, enough for a review to stand.
std::string fills(Date now) {
  std::ostringstream file;
  file << "portfolio,trade id,product,side,created at,size,size unit,price,fee,total,price/fee/total unit\n";
  const auto stamp = [](Date at) {
    const auto seconds = static_cast<std::time_t>(at);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return std::string(text);
  };
  int id = 100;
  for (int i = 0; i < 2; ++i) {
    const Date at = now - (3 - i) * kDay;
    file << "Default," << ++id << ",ETH-USD,BUY," << stamp(at) << ",1,ETH,2000,0,-2000,USD\n";
    file << "Default," << ++id << ",ETH-USD,SELL," << stamp(at + 3600) << ",1,ETH,2050,0,2050,USD\n";
  }
  return file.str();
}

/// The wait of the veto countdown, over at once: the trader lets the sale go.
class NoWait final : public Sleeper {
 public:
  bool sleep(double, std::stop_token stop) const override { return !stop.stop_requested(); }
};

class TradersVault : public ModelHarness {
 protected:
  void TearDown() override {
    if (app) positionsOf(app->model()).closeCard();
    app.reset();
    services.reset();
    ModelHarness::TearDown();
  }

  bool waitFor(const std::function<bool()>& done, double seconds = 60) {
    return MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        seconds);
  }

  AppModel& m() { return app->model(); }
  /// The firewall section the settings window shows now; none when it shows none within
  /// a few seconds.
  FirewallSection* shownSection() {
    FirewallSection* found = nullptr;
    waitFor([&] {
      for (FirewallSection* shown : app->settings()->findChildren<FirewallSection*>())
        if (shown->isVisible()) found = shown;
      return found != nullptr;
    }, 10);
    if (!found) throw std::runtime_error("the settings window shows no firewall section");
    return found;
  }
  FirewallModel& firewall() { return *vaultOf(m()).firewall; }

  /// The section's button titled `title`, shown now; none when there is none.
  static AppButton* button(QWidget& within, const QString& title) {
    for (AppButton* shown : within.findChildren<AppButton*>())
      if (shown->isVisibleTo(&within) && shown->text() == title) return shown;
    return nullptr;
  }

  /// The block of the vault at `address` that the section shows now. Each drawing makes the
  /// blocks anew and only hides the old ones until they are deleted, so the first block of that
  /// name may be one of an earlier drawing.
  static QWidget* shownBlock(QWidget& section, const std::string& address) {
    for (QWidget* block : section.findChildren<QWidget*>(QString::fromStdString(address)))
      if (block->isVisibleTo(&section)) return block;
    return nullptr;
  }

  /// The value the section shows on the key line `label` inside `within` (a vault's block),
  /// as a screen reader reads it: the whole value, however the line shortens it.
  static std::string figure(QWidget& within, const std::string& label) {
    for (ThemedLabel* name : within.findChildren<ThemedLabel*>()) {
      if (!name->isVisibleTo(&within) || name->text().toStdString() != label) continue;
      for (ThemedLabel* value : name->parentWidget()->findChildren<ThemedLabel*>())
        if (value != name) return value->accessibleName().toStdString();
    }
    return "(no line " + label + ")";
  }

  static std::string sentences(QWidget& within) {
    std::string out;
    for (ThemedLabel* label : within.findChildren<ThemedLabel*>())
      if (label->isVisibleTo(&within)) out += label->text().toStdString() + "\n";
    return out;
  }

  /// The figures of a vault's block against what its chain holds now, as a client of the
  /// test reads it.
  void expectFigures(FirewallSection& section, const FirewallVault& vault) {
    QWidget* block = shownBlock(section, vault.address);
    ASSERT_NE(block, nullptr) << "no block of " << vault.address;
    const FirewallState chain =
        vault.isSolana() ? FirewallSolanaClient(vault, session).state() : FirewallEVMClient(vault, session).state();
    const auto coins = [&](UInt128 amount) { return FirewallSection::coins(amount, vault.network); };
    EXPECT_EQ(figure(*block, "Vault"), vault.address);
    EXPECT_EQ(figure(*block, "Cash"), coins(chain.cash));
    EXPECT_EQ(figure(*block, "For each buy"), coins(chain.limits.perBuy));
    EXPECT_EQ(figure(*block, "Each day"),
              coins(chain.limits.perDay) + ", " + std::to_string(chain.limits.buysPerDay) + " \u00D7");
    EXPECT_EQ(figure(*block, "Open tokens"),
              std::to_string(chain.openCount) + " / " + std::to_string(chain.limits.open));
    const std::string shown = sentences(*block);
    EXPECT_NE(shown.find("The rules in the vault are kept on this computer."), std::string::npos) << shown;
    for (const auto& pending : chain.pending)
      EXPECT_NE(shown.find(FirewallSection::pendingText(pending)), std::string::npos) << shown;
    const Date vaultTime = chain.chainTime.value_or(nowDate());
    if (chain.pausedUntil && *chain.pausedUntil > vaultTime) {
      EXPECT_NE(shown.find("Buys stop until " + Fmt::dayTime(*chain.pausedUntil, Calendar::current()) + "."),
                std::string::npos)
          << shown;
    } else {
      EXPECT_NE(button(*block, QStringLiteral("Stop Buys for 24 Hours")), nullptr) << shown;
    }
  }

  /// Runs the vault tool with these arguments; its status and what it printed.
  struct Ran {
    int status = -1;
    std::string out, error;
  };
  Ran runTool(const std::vector<std::string>& arguments) {
    ChildProcess::Launch launch;
    launch.program = QX_CLI_PROGRAM;
    launch.arguments = arguments;
    auto environment = ChildProcess::current();
    environment["ASAN_OPTIONS"] = "detect_leaks=0";
    launch.environment = std::move(environment);
    launch.timeLimit = std::chrono::minutes(2);
    ChildProcess::Result result;
    // The GUI thread goes on while the tool runs: the tool and this window share a keyring.
    std::atomic<bool> ended = false;
    std::thread running([&] {
      result = ChildProcess::run(launch);
      ended = true;
    });
    waitFor([&] { return ended.load(); }, 120);
    running.join();
    return {result.end == ChildProcess::Result::End::exited ? result.status : -1, result.out, result.error};
  }

  /// The program over the review's fixtures, with the firewall's files in the test's folders
  /// and the create commands naming these nodes.
  void start(const std::string& evmNode, const std::string& solanaNode) {
    services = std::make_unique<ProgramServices>(false, noLists);
    AppSetup program = setup();
    program.environment = {};
    program.readers = services->readers();
    program.makeReviewer = services->reviewers(clock);
    FirewallSetup vaults;
    vaults.vaultsFile = folders_ / "vaults-v1.json";
    vaults.booksFolder = FirewallBooks::defaultFolder();
    vaults.unwindFile = folders_ / "unwind-v1.json";
    vaults.session = session;
    vaults.sleeper = &noWait;
    vaults.every = 1;
    vaults.evmCommandNode = evmNode;
    vaults.solanaCommandNode = solanaNode;
    program.firewall = std::make_shared<const FirewallSetup>(vaults);
    app = std::make_unique<QuarvenixApp>(std::move(program));
    app->window().resize(1440, 900);
    app->start();
    if (!QTest::qWaitForWindowExposed(&app->window())) throw std::runtime_error("the window was not shown");
  }

  /// Settings, Vault: the keys, then the co-signer in a keyring of its own, its password given
  /// when the keyring asks.
  void makeTheCosigner(const ::qx::test::PrivateKeyring& keyring) {
    QAction* settingsItem = nullptr;
    for (QAction* action : app->window().menuBar()->findChildren<QAction*>())
      if (action->text() == QStringLiteral("Settings\u2026")) settingsItem = action;
    ASSERT_NE(settingsItem, nullptr);
    settingsItem->trigger();
    ASSERT_TRUE(waitFor([&] { return app->settings() != nullptr && app->settings()->isVisible(); }, 10));
    app->settings()->showTab("vault");
    // The pane draws itself anew whenever the review or the rules change: each step finds the
    // section the window shows then, as a trader's eye does.
    AppButton* show = button(*shownSection(), QStringLiteral("Show the Keys of the Vault"));
    ASSERT_NE(show, nullptr) << sentences(*shownSection());
    QTest::mouseClick(show, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return firewall().keys->has_value(); }, 10)) << sentences(*shownSection());
    // The switch and the button of one drawing of the section: the choice is the section's own.
    FirewallSection* keys = shownSection();
    Switch* asks = nullptr;
    for (Switch* toggle : keys->findChildren<Switch*>())
      if (toggle->accessibleName() == QStringLiteral("Ask for authentication for each buy")) asks = toggle;
    ASSERT_NE(asks, nullptr);
    // This desktop cannot ask for the trader's authentication: the switch starts off, so the
    // first Make the Co-signer works.
    ASSERT_FALSE(asks->isChecked());
    ASSERT_FALSE(keys->touchID());
    keyring.expectPassword("the co-signer's own password");
    AppButton* make = button(*keys, QStringLiteral("Make the Co-signer"));
    ASSERT_NE(make, nullptr);
    QTest::mouseClick(make, Qt::LeftButton);
    // The keyring makes a keyring of its own first: slow on a busy machine.
    ASSERT_TRUE(waitFor([&] { return firewall().keys->has_value() && (*firewall().keys)->cosigner.has_value(); }, 60))
        << sentences(*shownSection());
    EXPECT_FALSE(keyring.expecting()) << "the keyring asked for no password of the co-signer's own keyring";
    EXPECT_FALSE(firewall().problems->contains("")) << firewall().problems->at("");
  }

  /// The command of the family ("evm" or "solana") as the section shows it, copied with its
  /// button, its angle-bracketed parts filled in: the tool's arguments.
  std::vector<std::string> copiedCommand(const std::string& family,
                                         const std::vector<std::pair<std::string, std::string>>& mine) {
    AppButton* copy = nullptr;
    const QString naming = QString::fromStdString("create " + family);
    waitFor([&] {
      for (AppButton* shown : shownSection()->findChildren<AppButton*>())
        if (shown->isVisibleTo(shownSection()) && shown->accessibleDescription().contains(naming)) copy = shown;
      return copy != nullptr;
    }, 10);
    if (!copy) throw std::runtime_error("the section shows no command to " + family + ":\n" + sentences(*shownSection()));
    QTest::mouseClick(copy, Qt::LeftButton);
    std::string command = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(command, *firewall().createCommand(family == "solana"));
    for (const auto& [part, filled] : mine) {
      const auto at = command.find(part);
      if (at == std::string::npos) throw std::runtime_error("no " + part + " in " + command);
      command.replace(at, part.size(), filled);
    }
    std::vector<std::string> words;
    std::istringstream split(command);
    for (std::string word; split >> word;) words.push_back(word);
    EXPECT_EQ(words.front(), "quarvenix-cli");
    words.erase(words.begin());
    return words;
  }

  /// The vault typed into the section with its node and added; its block once it shows.
  void addTheVault(const std::string& address, const std::string& node) {
    FirewallSection* adding = shownSection();
    adding->addressField()->setText(QString::fromStdString(address));
    adding->nodeField()->setText(QString::fromStdString(node));
    ASSERT_TRUE(adding->addButton()->isEnabled());
    QTest::mouseClick(adding->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !firewall().vaults->empty() && firewall().states->contains(address); }, 60))
        << sentences(*shownSection());
    waitFor([&] { return shownBlock(*shownSection(), address) != nullptr; }, 5);
  }

  /// A review of the trader's own exchange file, which stands behind the execution card.
  void importTheReview() {
    const auto file = folders_ / "fills.csv";
    std::ofstream(file) << fills(clock.now());
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    ASSERT_TRUE(app->window().importDrop(dropped));
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(waitFor([&] {
      alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!alert) alert = app->window().findChild<QMessageBox*>("importAlert");
      return alert != nullptr && !alert->informativeText().isEmpty();
    }));
    alert->accept();
    ASSERT_TRUE(waitFor(
        [&] { return app->window().root()->content() == RootView::Content::workspace && *publishedOf(m()).review; }));
  }

  /// The EVM vault's whole road: on a chain standing in for Base Sepolia, its markets at the
  /// network's own addresses; or, `local`, on a development chain of its own whose markets
  /// are wherever they were made, named to the tool in a markets file.
  void trade(bool local);
  void solana();

  std::unique_ptr<ProgramServices> services;
  std::unique_ptr<QuarvenixApp> app;
  std::shared_ptr<const HttpClient> session = HttpClient::make();
  NoWait noWait;
};

void TradersVault::trade(bool local) {
  ::qx::test::PrivateKeyring keyring;
  const ::qx::test::LocalChain chain(local ? ::qx::test::LocalChain::chainId : 84532);
  const ::qx::test::Markets markets = local ? ::qx::test::deployMarkets(chain)
                                            : ::qx::test::marketsAt(chain, FirewallVault::EVMChain::baseSepolia());
  // The chain the vault is made with: the network's own addresses, or the local markets'.
  const auto presets = local ? markets.chain() : FirewallVault::EVMChain::baseSepolia();
  clock.set(std::floor(nowDate()));

  // The program over the review's fixtures, the chain's node named in the create command.
  start(chain.url(), "https://api.devnet.solana.com");

  importTheReview();
  if (HasFatalFailure()) return;

  // 1. Settings, Vault: the keys, then the co-signer in a keyring of its own.
  makeTheCosigner(keyring);
  if (HasFatalFailure()) return;
  const auto section = [&]() -> FirewallSection* { return shownSection(); };

  // 2. The EVM command as the section shows it, copied, its angle brackets filled in.
  const auto keyFile = folders_ / "owner.key";
  std::ofstream(keyFile) << chain.privateKeys()[0] << "\n";
  ::chmod(keyFile.c_str(), 0600);
  std::vector<std::pair<std::string, std::string>> filled{{"<your key file>", keyFile.string()},
                                                          {"<dollars an ETH>", "2000"}};
  if (local) {
    // The trader names the chain and the file of its markets in place of Base Sepolia.
    const auto marketsFile = folders_ / "markets.json";
    std::ofstream(marketsFile) << nlohmann::json{{"weth", presets.weth}, {"v2Factory", presets.v2Factory},
                                                 {"v3Factory", presets.v3Factory}, {"quoter", presets.quoter}}
                                      .dump();
    filled.emplace_back("--chain base-sepolia", "--chain local --markets " + marketsFile.string());
  }
  const std::vector<std::string> words = copiedCommand("evm", filled);
  const Ran made = runTool(words);
  ASSERT_EQ(made.status, 0) << made.error << made.out;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(made.out, found,
                                std::regex(local ? "Made vault (0x[0-9a-f]{40}) on Local EVM \\(31337\\)"
                                                 : "Made vault (0x[0-9a-f]{40}) on Base Sepolia")))
      << made.out;
  const std::string address = found[1];
  // The tool read this computer's keys from the keyring and found the command's to be them.
  EXPECT_EQ(made.out.find("keyring"), std::string::npos) << made.out;
  {
    // Without keys on its command line it takes the keyring's; keys of another computer it
    // refuses, and makes nothing.
    std::vector<std::string> bare = words;
    const auto cut = std::find(bare.begin(), bare.end(), "--cosigner");
    ASSERT_NE(cut, bare.end());
    std::vector<std::string> foreign = bare;
    bare.erase(cut, bare.end());
    const Ran own = runTool(bare);
    ASSERT_EQ(own.status, 0) << own.error;
    std::smatch second;
    ASSERT_TRUE(std::regex_search(own.out, second, std::regex("Made vault (0x[0-9a-f]{40})"))) << own.out;
    FirewallVault probe;
    probe.network = chain.network();
    probe.address = second[1];
    probe.evm = presets;
    const FirewallState keys = FirewallEVMClient(probe, session).state();
    EXPECT_EQ(keys.keeper, (*firewall().keys)->evmKeeper);
    EXPECT_EQ(keys.cosigner, *FirewallModel::uncompressed(*(*firewall().keys)->cosigner));
    const auto other = std::find(foreign.begin(), foreign.end(), "--cosigner") + 1;
    *other = "03" + other->substr(2);
    if (*other == *(std::find(words.begin(), words.end(), "--cosigner") + 1)) *other = "02" + other->substr(2);
    const Ran refused = runTool(foreign);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.error.find("not this computer's"), std::string::npos) << refused.error;
  }

  // 3. The owner funds it from the wallet, and the trader adds it in the vault pane.
  FirewallVault record;
  record.network = chain.network();
  record.address = address;
  record.owner = ::qx::test::hex0x(chain.accounts()[0].address());
  record.evm = presets;
  FirewallEVMClient(record, session).deposit(chain.accounts()[0], static_cast<std::uint64_t>(kEther));
  addTheVault(address, chain.url());
  if (HasFatalFailure()) return;
  const FirewallVault vault = firewall().vaults->front();
  EXPECT_EQ(vault.address, address);
  // The WETH, factories and quoter the vault names, read from the vault itself.
  EXPECT_EQ(vault.evm, presets);
  expectFigures(*section(), vault);
  EXPECT_EQ(figure(*section(), "Cash"), "1 WETH");

  // 4. A co-signed buy from the execution card of the token, opened from the command bar.
  const std::string token = ::qx::test::hex0x(markets.tokenA);
  workspaceOf(m()).commanding = true;
  CommandPalette* palette = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* shown : app->window().root()->findChildren<CommandPalette*>())
      if (shown->isVisible()) palette = shown;
    return palette != nullptr;
  }, 10));
  palette->setText(QString::fromStdString("https://gmgn.ai/base/token/" + token));
  ASSERT_FALSE(palette->shown().empty());
  QTest::keyClick(palette->field(), Qt::Key_Return);
  ExecutionCard* card = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The live card rebuilds its execution card whenever the card, the review or the vault's
    // countdowns change, so the one found at an earlier poll may be gone: look afresh each time.
    card = nullptr;
    for (QWidget* shown : QApplication::allWidgets())
      if (auto* found = qobject_cast<ExecutionCard*>(shown); found && found->isVisible()) card = found;
    return card != nullptr && card->vaultButton() != nullptr && card->vaultButton()->isVisible() &&
           card->vaultButton()->isEnabled();
  }, 60)) << "the card offers no vault buy";
  const UInt128 cashBefore = FirewallEVMClient(vault, session).state().cash;
  QTest::mouseClick(card->vaultButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    const auto& shown = *positionsOf(m()).card;
    return shown && shown->vaultLine && shown->vaultLine->starts_with("The vault bought it for");
  }, 90)) << ((*positionsOf(m()).card) && (*positionsOf(m()).card)->vaultLine ? *(*positionsOf(m()).card)->vaultLine
                                                                                : std::string("no line"));
  ASSERT_TRUE(waitFor([&] { return firewall().armed->size() == 1; }, 20));
  FirewallEVMClient client(vault, session);
  const UInt128 held = client.tokenBalance(markets.tokenA, client.vaultAddress());
  EXPECT_GT(held, 0);
  EXPECT_LT(client.state().cash, cashBefore);
  EXPECT_EQ(client.state().buysToday, 1u);
  EXPECT_EQ(firewall().armed->front().token, token);
  ASSERT_TRUE(waitFor([&] { return firewall().states->at(address).openCount == 1; }, 20));
  expectFigures(*section(), vault);

  // 5. The pool the vault bought in loses most of its cash to a seller, who holds the price
  //    there: the watch trips, marks the token, and sells once the mark has stood its window,
  //    which the chain's clock is moved on through.
  const auto& lp = chain.accounts()[1];
  const ArmedPosition position = firewall().armed->front();
  ASSERT_TRUE(position.pool.has_value());
  const auto pool = ::qx::test::addressOf(*bytesFromHex0x(*position.pool));
  ::qx::test::swapIn(chain, markets, lp, position.venue, pool, markets.tokenA, 2'000'000 * kTokenUnit);
  // Each mark the watch takes has its window moved on through once: a sale that falls under
  // the floor (the market moved within the window) marks anew and waits a window again, as
  // it would with the clock running.
  bool moved = false;
  std::optional<Date> marked;
  std::optional<Date> movedFor;
  const auto waited = [&] {
    std::ostringstream said;
    said << std::fixed << std::setprecision(0) << "the keeper's mark: ";
    if (marked) said << *marked; else said << "none";
    said << "; the chain's time: " << client.chainTime().value_or(-1) << "; the window moved on: " << moved << "\n";
    return said.str() + sentences(*section());
  };
  ASSERT_TRUE(waitFor([&] {
    marked = client.markedAt(markets.tokenA, false);
    if (marked && marked != movedFor) {
      chain.advance(static_cast<std::uint64_t>(ExitWindow::seconds));
      moved = true;
      movedFor = marked;
    }
    return !firewall().unwinds->empty();
  }, 150)) << waited();
  EXPECT_TRUE(moved) << "the keeper sold without a mark";
  // A copy: the model reads the unwind file again after the sale, which replaces the list.
  const UnwindResult sold = firewall().unwinds->back();
  EXPECT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
  EXPECT_EQ(client.tokenBalance(markets.tokenA, client.vaultAddress()), 0);
  ASSERT_TRUE(waitFor([&] { return firewall().states->at(address).openCount == 0; }, 20));
  // The section draws each change anew, and its new lines show once the event loop has run:
  // what it must come to show is the model's latest line of this sale.
  const auto saleLine = [&] {
    for (const UnwindResult& result : *firewall().unwinds)
      if (result.position.id == sold.position.id) return FirewallSection::result(result);
    return std::string("(the sale is gone from the model)");
  };
  EXPECT_TRUE(waitFor([&] { return sentences(*section()).find(saleLine()) != std::string::npos; }, 10))
      << saleLine() << "\n" << sentences(*section());
  expectFigures(*section(), vault);

  // 6. The trader stops the vault's buys for a day.
  QWidget* block = shownBlock(*section(), address);
  ASSERT_NE(block, nullptr);
  AppButton* stop = button(*block, QStringLiteral("Stop Buys for 24 Hours"));
  ASSERT_NE(stop, nullptr);
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    const auto& state = firewall().states->at(address);
    return state.pausedUntil && *state.pausedUntil > nowDate() + 23 * 3600;
  }, 30)) << sentences(*section());
  const auto paused = client.state();
  ASSERT_TRUE(paused.pausedUntil.has_value());
  EXPECT_NEAR(*paused.pausedUntil, clock.now() + 24 * 3600, 5);
  waitFor([&] { return sentences(*section()).find("Buys stop until") != std::string::npos; }, 5);
  expectFigures(*section(), vault);
  EXPECT_TRUE(firewall().problems->empty()) << firewall().problems->begin()->second;
}

void TradersVault::solana() {
  using namespace ::qx::test::solana_markets;
  ::qx::test::PrivateKeyring keyring;
  // A cluster on which the trading venues run and no vault program does yet, as on devnet. The
  // AMM's token has a creator, who holds some of it.
  const ::qx::test::SolanaNode node({{FirewallSolana::pump(), QX_SOLANA_VENUES},
                                     {FirewallSolana::pumpAMM(), QX_SOLANA_VENUES},
                                     {FirewallSolana::raydiumCPMM(), QX_SOLANA_VENUES}});
  const Ed25519Signer creator{std::span<const std::uint8_t, 32>(randomBytes())};
  Depths depths;
  depths.swapCreator = creator.key();
  const Markets markets = layMarkets(node, depths);
  fundWallet(node, creator.key(), markets.swapMint, 20'000'000'000'000);
  node.airdrop(creator.key(), kSol);
  clock.set(std::floor(nowDate()));
  start("https://sepolia.base.org", node.url());
  importTheReview();
  if (HasFatalFailure()) return;

  // 1. Settings, Vault: the keys and the co-signer, as on any network.
  makeTheCosigner(keyring);
  if (HasFatalFailure()) return;

  // 2. The owner's wallet is a key pair as solana-keygen writes it, with SOL in it. With it the
  //    trader deploys the vault program, then runs the Solana command as the section shows it,
  //    its angle brackets filled in: the key file, the price and the id the deployment printed.
  std::array<std::uint8_t, 32> seed{};
  ASSERT_EQ(RAND_bytes(seed.data(), static_cast<int>(seed.size())), 1);
  const Ed25519Signer owner{std::span<const std::uint8_t, 32>(seed)};
  node.airdrop(owner.key(), 10 * kSol);
  const auto keyFile = folders_ / "id.json";
  {
    std::ofstream pair(keyFile);
    pair << "[";
    for (std::uint8_t byte : seed) pair << static_cast<int>(byte) << ",";
    for (std::size_t i = 0; i < 32; ++i) pair << static_cast<int>(owner.key().bytes[i]) << (i < 31 ? "," : "]\n");
  }
  ::chmod(keyFile.c_str(), 0600);
  const Ran deployed = runTool({"--firewall", "deploy", "solana", "--rpc", node.url(), "--owner-key", keyFile.string()});
  ASSERT_EQ(deployed.status, 0) << deployed.error << deployed.out;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(deployed.out, found,
                                std::regex("Deployed the vault program ([1-9A-HJ-NP-Za-km-z]{32,44}) on Solana \\(local\\)")))
      << deployed.out;
  const std::string program = found[1];
  const Ran made = runTool(copiedCommand("solana", {{"<your key file>", keyFile.string()},
                                                    {"<dollars a SOL>", "150"},
                                                    {"<the id quarvenix-cli --firewall deploy solana printed>", program}}));
  ASSERT_EQ(made.status, 0) << made.error << made.out;
  ASSERT_TRUE(std::regex_search(made.out, found, std::regex("Made vault ([1-9A-HJ-NP-Za-km-z]{32,44}) on Solana \\(local\\)")))
      << made.out;
  const std::string address = found[1];
  EXPECT_EQ(made.out.find("keyring"), std::string::npos) << made.out;

  // 3. The owner sends SOL to the vault from the wallet, and the trader adds it in the vault
  //    pane: the keeper makes its lookup table with the money the tool gave it, and the vault is
  //    kept as one of the deployed program, which the next command the section shows names.
  FirewallVault record;
  record.network = FirewallSolanaClient::network(node.url(), session);
  record.address = address;
  record.program = program;
  FirewallSolanaClient(record, session).deposit(owner, 2 * kSol);
  addTheVault(address, node.url());
  if (HasFatalFailure()) return;
  const FirewallVault vault = firewall().vaults->front();
  EXPECT_EQ(vault.address, address);
  EXPECT_EQ(vault.program, program);
  EXPECT_EQ(vault.network.name(), "Solana (local)");
  EXPECT_EQ(vault.owner, owner.key().description());
  EXPECT_EQ(vault.keeper, (*firewall().keys)->solanaKeeper);
  ASSERT_TRUE(vault.table.has_value());
  const auto table = node.rpc("getAccountInfo", {*vault.table, {{"encoding", "base64"}}});
  EXPECT_EQ(table.at("value").at("owner"), FirewallSolanaClient::lookupTableProgram().description());
  EXPECT_TRUE(firewall().createCommand(true)->ends_with(" --program " + program)) << *firewall().createCommand(true);
  expectFigures(*shownSection(), vault);
  EXPECT_EQ(figure(*shownSection(), "Cash"), "2 SOL");
  EXPECT_EQ(figure(*shownSection(), "Open tokens"), "0 / 10");

  // 4. A co-signed buy from the execution card of the AMM's token, opened from the command bar.
  const FirewallSolanaClient client(vault, session);
  const std::string token = markets.swapMint.description();
  workspaceOf(m()).commanding = true;
  CommandPalette* palette = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* shown : app->window().root()->findChildren<CommandPalette*>())
      if (shown->isVisible()) palette = shown;
    return palette != nullptr;
  }, 10));
  palette->setText(QString::fromStdString("https://gmgn.ai/sol/token/" + token));
  ASSERT_FALSE(palette->shown().empty());
  QTest::keyClick(palette->field(), Qt::Key_Return);
  ExecutionCard* card = nullptr;
  ASSERT_TRUE(waitFor([&] {
    card = nullptr;
    for (QWidget* shown : QApplication::allWidgets())
      if (auto* each = qobject_cast<ExecutionCard*>(shown); each && each->isVisible()) card = each;
    return card != nullptr && card->vaultButton() != nullptr && card->vaultButton()->isVisible() &&
           card->vaultButton()->isEnabled();
  }, 60)) << "the card offers no vault buy";
  QTest::mouseClick(card->vaultButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    const auto& shown = *positionsOf(m()).card;
    return shown && shown->vaultLine && shown->vaultLine->starts_with("The vault bought it for");
  }, 90)) << ((*positionsOf(m()).card) && (*positionsOf(m()).card)->vaultLine ? *(*positionsOf(m()).card)->vaultLine
                                                                                : std::string("no line"));
  ASSERT_TRUE(waitFor([&] { return firewall().armed->size() == 1; }, 20));
  const auto market = client.market(markets.swapMint);
  EXPECT_GT(client.held(market), 0U);
  EXPECT_EQ(firewall().armed->front().token, token);
  ASSERT_TRUE(waitFor([&] { return firewall().states->at(address).openCount == 1; }, 20));
  expectFigures(*shownSection(), vault);

  // 5. The token's creator sells some of its tokens: the watch's creator line trips and the
  //    keeper sells the vault's holding, its floor the vault's own readings of the market.
  client.submit({::qx::test::solana_markets::trade(creator.key(), market, false, 2'000'000'000'000)}, creator, {}, {}, FirewallRoute::publicNode());
  ASSERT_TRUE(waitFor([&] { return !firewall().unwinds->empty(); }, 90)) << sentences(*shownSection());
  const UnwindResult sold = firewall().unwinds->back();
  EXPECT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
  EXPECT_EQ(client.held(market), 0U);
  ASSERT_TRUE(waitFor([&] { return firewall().states->at(address).openCount == 0; }, 20));
  const auto saleLine = [&] {
    for (const UnwindResult& result : *firewall().unwinds)
      if (result.position.id == sold.position.id) return FirewallSection::result(result);
    return std::string("(the sale is gone from the model)");
  };
  EXPECT_TRUE(waitFor([&] { return sentences(*shownSection()).find(saleLine()) != std::string::npos; }, 10))
      << saleLine() << "\n" << sentences(*shownSection());
  expectFigures(*shownSection(), vault);

  // 6. The trader stops the vault's buys for a day: the keeper's transaction, read back.
  QWidget* block = shownBlock(*shownSection(), address);
  ASSERT_NE(block, nullptr);
  AppButton* stop = button(*block, QStringLiteral("Stop Buys for 24 Hours"));
  ASSERT_NE(stop, nullptr);
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    const auto& state = firewall().states->at(address);
    return state.pausedUntil && *state.pausedUntil > clock.now() + 23 * 3600;
  }, 30)) << sentences(*shownSection());
  const auto paused = client.state();
  ASSERT_TRUE(paused.pausedUntil.has_value());
  EXPECT_NEAR(*paused.pausedUntil, clock.now() + 24 * 3600, 5);
  waitFor([&] { return sentences(*shownSection()).find("Buys stop until") != std::string::npos; }, 5);
  expectFigures(*shownSection(), vault);
  EXPECT_TRUE(firewall().problems->empty()) << firewall().problems->begin()->second;
}

/// Runs the test again in a private session with a desktop's bus, where its keyring lives.
void inSession(const std::string& test) {
  if (!::qx::test::PrivateKeyring::installed()) GTEST_SKIP() << "gnome-keyring or its prompter's library is not installed";
  const auto began = std::chrono::steady_clock::now();
  const auto child = ::qx::test::inPrivateSession("TradersVault." + test, "",
                                                  {{kChild, "1"}, {"QT_QPA_PLATFORM", "offscreen"},
                                                   {"ASAN_OPTIONS", "detect_leaks=0"}});
  std::cout << "[ scenario ] " << test << " took "
            << std::lround(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()) << " s\n";
  if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
  EXPECT_TRUE(child.passed()) << child.output;
}

TEST_F(TradersVault, MadeByTheToolAddedBoughtSoldAndPaused) {
  if (std::getenv(kChild) != nullptr) return trade(false);
  inSession("MadeByTheToolAddedBoughtSoldAndPaused");
}

TEST_F(TradersVault, OnALocalChainWithMarketsOfItsOwn) {
  if (std::getenv(kChild) != nullptr) return trade(true);
  inSession("OnALocalChainWithMarketsOfItsOwn");
}

TEST_F(TradersVault, ASolanaVaultOfTheToolsDeploymentIsAddedBoughtSoldAndPaused) {
  if (std::getenv(kChild) != nullptr) return solana();
  inSession("ASolanaVaultOfTheToolsDeploymentIsAddedBoughtSoldAndPaused");
}

}  // namespace traders_vault_tests
}  // namespace
}  // namespace qx::app
