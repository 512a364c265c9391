// Watched wallets, tokens left out, exchange imports, leaving the sample and new connection
// values in the central model.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/ModelHarness.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/Welcome.h"
#include "Records/AttemptReport.h"
#include "Venues/ImportStore.h"

namespace qx::app {
namespace {

namespace fs = std::filesystem;

const std::string kBinance = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
const std::string kSolBuy = "2024-03-01 10:00:00,SOLUSDT,BUY,150,1,150,0.1\n";
const std::string kSolSell = "2024-03-02 10:00:00,SOLUSDT,SELL,160,1,160,0.1\n";

class WalletsHarness : public ModelHarness {
 protected:
  AppModel& withWindow() {
    AppSetup made = setup();
    auto inner = made.makeReviewer;
    made.makeReviewer = [this, inner](const Connections& c, const Connections::Environment& e,
                                      std::optional<fs::path> p, const std::shared_ptr<PriceTape>& t,
                                      const std::shared_ptr<ControlBook>& b) {
      ++readersMade;
      return inner(c, e, std::move(p), t, b);
    };
    build(std::move(made));
    undoOf(*model).undoManager = undo;
    settle();
    return *model;
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const auto path = files / name;
    ::qx::test::writeFileText(path, bytes);
    return path;
  }
  std::size_t reads() const { return reviewer->requests().size(); }
  std::vector<Wallet> storedWallets() const { return SavedState(*defaults).wallets(); }

  ::qx::test::TempDir files;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  int readersMade{};
};

TEST_F(WalletsHarness, ImportingAFileAddsOneWalletPerExchange) {
  AppModel& m = withWindow();
  std::string rejected;
  for (int i = 0; i < 5; ++i) rejected += "2024-03-01 10:00:0" + std::to_string(i) + ",SOLEUR,BUY,1,1,1,0\n";
  for (int i = 0; i < 3; ++i) rejected += "no date " + std::to_string(i) + ",SOLUSDT,BUY,1,1,1,0\n";
  const auto first = file("binance.csv", kBinance + kSolBuy + rejected);

  EXPECT_EQ(walletsOf(m).importTrades(first),
            "binance.csv: 1 fill from Binance. Not included: 5 quote isn't in USD (EUR), 3 no date.");
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].address, "import:binance:Binance");
  EXPECT_EQ((*publishedOf(m).wallets)[0].label, "Binance");
  EXPECT_EQ(storedWallets(), *publishedOf(m).wallets);
  EXPECT_EQ(reads(), 1u);

  // The same file again: said so, still with what it left out, and still one wallet.
  EXPECT_EQ(walletsOf(m).importTrades(first),
            "binance.csv: you've already imported this file. Not included: 5 quote isn't in USD (EUR), 3 no date.");
  // A second file of the same exchange merges; another exchange adds its own wallet.
  EXPECT_EQ(walletsOf(m).importTrades(file("later.csv", kBinance + kSolBuy + kSolSell)), "later.csv: 2 fills from Binance.");
  EXPECT_EQ(walletsOf(m).importTrades(file("kraken.csv", "txid,pair,time,type,price,cost,fee,vol\n"
                                              "K1,XXBTZUSD,2024-03-01 10:00:00,buy,60000,600,1,0.01\n")),
            "kraken.csv: 1 fill from Kraken.");
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 2u);
  EXPECT_EQ((*publishedOf(m).wallets)[1].address, "import:kraken:Kraken");
  // Both Binance files count, each row once.
  EXPECT_EQ(ImportStore(WalletsModel::importsFolder()).rows("import:binance:Binance").size(), 2u);

  // A Latin-1 file, an unknown layout and a missing file are not read; nothing is added.
  const std::string cannot = ": Vornacle can't read this file. Use a trade history CSV from Coinbase, Kraken or Binance.";
  EXPECT_EQ(walletsOf(m).importTrades(file("latin.csv", kBinance + "2024-03-01 10:00:00,SOLUSDT,BUY,150,1,150,0.1 caf\xE9\n")),
            "latin.csv" + cannot);
  EXPECT_EQ(walletsOf(m).importTrades(file("notes.csv", "a,b\n1,2\n")), "notes.csv" + cannot);
  EXPECT_EQ(walletsOf(m).importTrades(files / "gone.csv"), "gone.csv" + cannot);
  EXPECT_EQ(publishedOf(m).wallets->size(), 2u);
}

TEST_F(WalletsHarness, AFileThatGivesNoTradeIsNoImport) {
  AppModel& m = withWindow();
  // A header alone, and rows that are all left out: nothing kept, no empty account.
  EXPECT_EQ(walletsOf(m).importTrades(file("header.csv", kBinance)), "header.csv: this file holds no trades Vornacle can read.");
  EXPECT_EQ(walletsOf(m).importTrades(file("euro.csv", kBinance + "2024-03-01 10:00:00,SOLEUR,BUY,1,1,1,0\n")),
            "euro.csv: this file holds no trades Vornacle can read. Not included: 1 quote isn't in USD (EUR).");
  settle();
  EXPECT_TRUE(publishedOf(m).wallets->empty());
  EXPECT_FALSE(fs::exists(*WalletsModel::importsFolder() / "binance"));

  // Saved as "CSV (Macintosh)": lone carriage returns end its lines, and its trades count.
  std::string mac = kBinance + kSolBuy + kSolSell;
  std::replace(mac.begin(), mac.end(), '\n', '\r');
  EXPECT_EQ(walletsOf(m).importTrades(file("mac.csv", mac)), "mac.csv: 2 fills from Binance.");
  settle();
  EXPECT_EQ(publishedOf(m).wallets->size(), 1u);
}

TEST_F(WalletsHarness, ImportingFilesRunsOffTheGUIThreadAndAddsTheAccountsAfter) {
  AppModel& m = withWindow();
  std::optional<std::string> report;
  walletsOf(m).importFiles({file("a.csv", kBinance + kSolBuy), file("b.csv", "a,b\n1,2\n")},
                [&](const std::string& said) { report = said; });
  EXPECT_EQ(*walletsOf(m).importing, 1);
  EXPECT_FALSE(report);
  ASSERT_TRUE(MainQueue::runUntil([&] { return report.has_value(); }));
  EXPECT_EQ(*report, "a.csv: 1 fill from Binance.\n\nb.csv: Vornacle can't read this file. Use a trade history CSV "
                     "from Coinbase, Kraken or Binance.");
  EXPECT_EQ(*walletsOf(m).importing, 0);
  ASSERT_EQ(publishedOf(m).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].address, "import:binance:Binance");
}

TEST_F(WalletsHarness, AddingMergesByAddressInCatalogueOrder) {
  storeWallets({wallet(kAddress, {Network::base()})});
  AppModel& m = withWindow();
  const auto before = reads();
  const auto id = (*publishedOf(m).wallets)[0].id;

  auto more = wallet(kAddress, {Network::arbitrum(), Network::ethereum(), Network::base()});
  more.label = "";
  walletsOf(m).add(more);
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].networks,
            (std::vector<Network>{Network::ethereum(), Network::base(), Network::arbitrum()}));
  EXPECT_EQ((*publishedOf(m).wallets)[0].label, "Main");
  EXPECT_EQ((*publishedOf(m).wallets)[0].id, id);
  EXPECT_EQ(reads(), before + 1);

  more.label = "Trading";
  walletsOf(m).add(more);
  walletsOf(m).add(wallet(kOther));
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 2u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].label, "Trading");
  EXPECT_EQ(storedWallets(), *publishedOf(m).wallets);
}

TEST_F(WalletsHarness, AddingWhileTheSampleIsShownPutsTheTradersStateBack) {
  storeWallets(Sample::wallets());
  SavedState(*defaults).setTripNotes({{"t1", TripNote::make({"Late"}, "mine")}});
  SavedState(*defaults).setLeftOut({{"base:0xabc", "ABC"}});
  AppModel& m = withWindow();
  ASSERT_TRUE(notesOf(m).notes->empty());
  walletsOf(m).add(wallet(kAddress));
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].address, kAddress);
  EXPECT_EQ(notesOf(m).notes->at("t1").note, "mine");
  EXPECT_EQ(walletsOf(m).leftOut->at("base:0xabc"), "ABC");
  EXPECT_EQ(*reviewOf(m).sampleReviewer, nullptr);
}

TEST_F(WalletsHarness, UsingTheSampleTraderIsOneUndoableStepThatPutsTheWalletListBackExactly) {
  auto unlabelled = wallet(kOther);
  unlabelled.label = "";
  storeWallets({wallet(kAddress, {Network::base(), Network::ethereum()}), unlabelled});
  SavedState(*defaults).setTripNotes({{"t1", TripNote::make({"Late"}, "mine")}});
  AppModel& m = withWindow();
  const auto kept = *publishedOf(m).wallets;
  const auto keptStored = storedWallets();
  const auto before = reads();

  // As the welcome screen's button and the wallets menu do it.
  WelcomeView::useSample(walletsOf(m));
  settle();
  EXPECT_TRUE(publishedOf(m).showsSample());
  EXPECT_TRUE(Sample::isSample(storedWallets()));
  EXPECT_TRUE(notesOf(m).notes->empty());
  EXPECT_EQ(undo->undoActionName(), "Use the Sample Trader");
  EXPECT_EQ((*undoOf(m).toast)->text, "Sample trader shown");

  // Undo: the same wallets, ids, labels and order, in the model and in the file, and the
  // trader's own records back; read again.
  undo->undo();
  settle();
  EXPECT_EQ(*publishedOf(m).wallets, kept);
  EXPECT_EQ(storedWallets(), keptStored);
  EXPECT_EQ(notesOf(m).notes->at("t1").note, "mine");
  EXPECT_EQ(*reviewOf(m).sampleReviewer, nullptr);
  EXPECT_GT(reads(), before);
  EXPECT_EQ(SavedState(*defaults).tripNotes().at("t1").note, "mine");

  // Redo shows the sample again, and its undo still restores the list.
  ASSERT_TRUE(undo->canRedo());
  undo->redo();
  settle();
  EXPECT_TRUE(publishedOf(m).showsSample());
  undo->undo();
  settle();
  EXPECT_EQ(*publishedOf(m).wallets, kept);
  EXPECT_EQ(storedWallets(), keptStored);

  // A wallet added over the sample ends its undo: the added list is not replaced.
  WelcomeView::useSample(walletsOf(m));
  walletsOf(m).add(wallet("0x3333333333333333333333333333333333333333"));
  settle();
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(publishedOf(m).wallets->size(), 1u);
}

TEST_F(WalletsHarness, RemovingAWalletIsUndoableUnlessItWasAnImport) {
  auto second = wallet(kOther);
  second.label = "";
  const auto imported = *Wallet::create("import:binance:Binance", "Binance", {Network::binance()});
  storeWallets({wallet(kAddress), imported, second});
  AppModel& m = withWindow();
  const auto kept = *publishedOf(m).wallets;

  walletsOf(m).remove(kept[2]);
  settle();
  EXPECT_EQ(*publishedOf(m).wallets, (std::vector<Wallet>{kept[0], kept[1]}));
  EXPECT_EQ(storedWallets(), *publishedOf(m).wallets);
  EXPECT_EQ((*undoOf(m).toast)->text, "0x2222\u20262222 removed");
  walletsOf(m).remove(kept[1]);  // an import: no undo step of its own
  EXPECT_EQ(undo->undoCount(), 1u);

  // Undo puts the wallet back at its place, or last when the list has grown shorter.
  undo->undo();
  EXPECT_EQ(*publishedOf(m).wallets, (std::vector<Wallet>{kept[0], kept[2]}));
  EXPECT_EQ(storedWallets(), *publishedOf(m).wallets);
  undo->redo();
  EXPECT_EQ(*publishedOf(m).wallets, std::vector<Wallet>{kept[0]});

  walletsOf(m).remove(kept[0]);
  EXPECT_EQ((*undoOf(m).toast)->text, "Main removed");
  // The address is watched again by the time of the undo: nothing happens.
  auto again = kept[0];
  again.id = UUID::random();
  publishedOf(m).wallets = std::vector<Wallet>{again};
  undo->undo();
  EXPECT_EQ(*publishedOf(m).wallets, std::vector<Wallet>{again});

  // A wallet not in the list: the list is still written and read, without a toast.
  undoOf(m).clearUndo();
  settle();
  const auto before = reads();
  walletsOf(m).remove(wallet("0x3333333333333333333333333333333333333333"));
  settle();
  EXPECT_EQ(reads(), before + 1);
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_EQ(storedWallets(), std::vector<Wallet>{again});
}

TEST_F(WalletsHarness, RemovingAnImportDeletesItsFilesWithoutUndo) {
  AppModel& m = withWindow();
  walletsOf(m).importTrades(file("b.csv", kBinance + kSolBuy));
  settle();
  const ImportStore store(WalletsModel::importsFolder());
  ASSERT_EQ(store.rows("import:binance:Binance").size(), 1u);
  walletsOf(m).remove((*publishedOf(m).wallets)[0]);
  EXPECT_TRUE(publishedOf(m).wallets->empty());
  EXPECT_TRUE(store.rows("import:binance:Binance").empty());
  EXPECT_FALSE(undo->canUndo());
  EXPECT_FALSE(undoOf(m).toast->has_value());
}

TEST_F(WalletsHarness, LeavingATokenOutIsUndoableAndShowAgainEndsIt) {
  storeWallets({wallet(kAddress)});
  AppModel& m = withWindow();
  const auto token = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  const auto key = token.savedKey();

  walletsOf(m).removeToken(token, "AAA");
  walletsOf(m).removeToken(token, "AAB");  // again: the symbol is replaced, a second step
  EXPECT_EQ(walletsOf(m).leftOut->at(key), "AAB");
  EXPECT_EQ(SavedState(*defaults).leftOut().at(key), "AAB");
  EXPECT_EQ(undo->undoCount(), 2u);
  EXPECT_EQ((*undoOf(m).toast)->text, "AAB removed");
  EXPECT_TRUE(policy().leftOut.contains(token));

  undo->undo();
  EXPECT_FALSE(walletsOf(m).leftOut->contains(key));
  EXPECT_TRUE(SavedState(*defaults).leftOut().empty());
  undo->redo();
  EXPECT_EQ(walletsOf(m).leftOut->at(key), "AAB");

  // Shown again from the settings: an undo of the removal then does nothing, and no redo.
  walletsOf(m).showAgain(key);
  EXPECT_FALSE(walletsOf(m).leftOut->contains(key));
  const auto redos = undo->canRedo();
  undo->undo();
  EXPECT_FALSE(walletsOf(m).leftOut->contains(key));
  EXPECT_EQ(undo->canRedo(), redos);
}

TEST_F(WalletsHarness, ApplyingConnectionsRebuildsOnlyWhatChanged) {
  storeWallets({wallet(kAddress)});
  AppModel& m = withWindow();
  const int made = readersMade;
  const auto before = reads();

  // The same values: saved, nothing rebuilt, nothing read.
  settingsOf(m).apply(*settingsOf(m).connections);
  settle();
  EXPECT_EQ(readersMade, made);
  EXPECT_EQ(reads(), before);

  // Only the local model or the Dune key: still no new reader.
  auto next = *settingsOf(m).connections;
  next.localModelURL = "http://127.0.0.1:9/v1";
  next.duneKey = "dune-secret";
  settingsOf(m).apply(next);
  settle();
  EXPECT_EQ(readersMade, made);
  EXPECT_EQ(reads(), before);
  EXPECT_EQ(keychain.read("dune"), "dune-secret");

  // A new Solana node: a new reader and a visible read; the key reaches no log line.
  next.solanaRPC = "https://rpc.example.org/?api-key=node-secret";
  settingsOf(m).apply(next);
  settle();
  EXPECT_EQ(readersMade, made + 1);
  EXPECT_EQ(reads(), before + 1);
  EXPECT_EQ(*settingsOf(m).connections, next);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("node-secret"), std::string::npos);
    EXPECT_EQ(line.message.find("dune-secret"), std::string::npos);
  }
}

TEST(ModelLooks, AGaveUpAttemptGetsALookUnlessOneCoversIt) {
  const auto token = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  const Date start = 1'700'000'000;
  Attempt attempt;
  attempt.asset = token;
  Try first;
  first.at = start;
  first.txID = "0xt1";
  Try last = first;
  last.at = start + 300;
  last.txID = "0xt2";
  attempt.tries = {first, last};
  const auto look = [&](AssetID asset, Date at, std::string id = "l") {
    return Look(std::move(id), std::move(asset), at, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);
  };
  const auto otherNetwork = AssetID::token(Network::arbitrum(), "0x00000000000000000000000000000000000000aa");

  const auto made = PositionsModel::gaveUpLook(attempt, {});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->id, "gaveup-" + attempt.id());
  EXPECT_EQ(made->at, start + 300);
  ASSERT_TRUE(made->origin);
  EXPECT_EQ(made->origin->kind, Origin::Kind::chain);
  EXPECT_EQ(made->origin->id, "gaveUp");

  const std::vector<std::pair<std::vector<Look>, bool>> cases = {
      {{look(token, start - 1'200)}, false},           // looked 20 minutes before: covered
      {{look(token, start - 1'800)}, true},            // exactly 30 minutes: not covered
      {{look(token, start + 10)}, true},               // after the start: not covered
      {{look(otherNetwork, start - 60)}, true},        // same address elsewhere: not covered
      {{look(token, start - 9'000, made->id)}, false}, // made once already
  };
  for (const auto& [looks, gives] : cases) EXPECT_EQ(PositionsModel::gaveUpLook(attempt, looks).has_value(), gives);

  // Over a review: one look per attempt in the report's order, none twice, none without a report.
  Attempt second = attempt;
  second.asset = otherNetwork;
  Review review;
  EXPECT_TRUE(PositionsModel::gaveUpLooks(review, {}).empty());
  AttemptReport report;
  report.gaveUp = {attempt, second, attempt};
  review.attempts = report;
  const auto looks = PositionsModel::gaveUpLooks(review, {look(token, start - 60)});
  ASSERT_EQ(looks.size(), 1u);  // the first is covered by the trader's own look, the repeat by nothing new
  EXPECT_EQ(looks[0].asset, otherNetwork);
  EXPECT_EQ(PositionsModel::gaveUpLooks(review, {}).size(), 2u);
}

TEST_F(WalletsHarness, ThePhonesLooksJoinTheBookOnlyWhileLooksAreKept) {
  AppModel& m = build();
  const auto token = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000bb");
  const Look phone("phone-1", token, kNow - 3'600, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);
  groundOf(m).saved->setLookMirror({{"phone", {phone}}});
  const auto holds = [&m] {
    for (const auto& look : positionsOf(m).lookBook->all(kNow))
      if (look.id == "phone-1") return true;
    return false;
  };
  positionsOf(m).keepLooks = false;
  positionsOf(m).mergeMirroredLooks();
  settle();
  EXPECT_FALSE(holds());
  positionsOf(m).keepLooks = true;
  positionsOf(m).mergeMirroredLooks();
  until(holds);
}

}  // namespace
}  // namespace qx::app
