// The trip pane's lower sections: the fee breakdown, the fill cards and their explorer links,
// and the tags-and-note editor with its comma rule, undo and the note typed while it changed
// elsewhere.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Inspector/TripInspector.h"
#include "Inspector/TripNotesView.h"
#include "Ledger/Routers.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Trades/FilterBar.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {
namespace trip_sections_tests {  // the file's own names, apart from its folder's in the unity build

// Checks TripView's static functions on values built by hand, then drives the TripNotesView and
// TripInspector widgets over a harness model. The value tests compare whole lists, so a missing,
// extra or misplaced row or tag fails. The widget tests change notes both through the view's
// controls and through setNote on the notes model, then read back the model, the fields and the
// undo history. The widgets are never shown, so visibility is asked relative to the pane or
// through isHidden.
constexpr const char* kEvmTx = "0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060";
// Each of the two ids also serves as the malformed id for the other network in the link test.
constexpr const char* kSolanaTx =
    "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW";

// Always sets a toll, even when both the sandwich and the order are empty, so a fill without one
// must have it cleared afterwards. Venue, bill and amounts keep their defaults.
Fill swap(Fill::Side side, std::optional<double> sandwich, std::optional<SwapOrder> order = std::nullopt) {
  Fill fill;
  fill.side = side;
  fill.network = Network::base();
  Toll toll;
  toll.sandwich = sandwich;
  toll.order = std::move(order);
  fill.toll = toll;
  return fill;
}

// Keeps the row order, so one comparison checks which rows exist and where they stand.
std::vector<std::string> titles(const std::vector<TripView::CostRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.title);
  return out;
}

TEST(TripCostRows, SandwichAboveHalfACentSlippageTheLargestRouterTheFirstAndTheVenue) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0xabc");
  // The slippages are 0.05, 0.2 and 0.1, so the row must read 20%. The first order names no
  // router, so the first router named is the second fill's.
  trip.fills.edit() = {swap(Fill::Side::buy, 0.003, SwapOrder{std::nullopt, 0.05}),
                       swap(Fill::Side::sell, 0.002, SwapOrder{"0xroutera", 0.2}),
                       swap(Fill::Side::sell, std::nullopt, SwapOrder{"0xrouterb", 0.1})};
  // 0.003 + 0.002 = 0.005: not above half a cent, no sandwich row.
  auto rows = TripView::costRows(trip);
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"Largest slippage value",
                                                    "You traded through " + Routers::name("0xroutera") + "."}));
  EXPECT_EQ(rows[0].value, "20%");
  EXPECT_EQ(rows[1].value, "");  // a sentence row
  EXPECT_EQ(rows[1].tint, PaletteColor::muted);

  // The toll is changed as a copy and put back whole, which keeps its order and the 0.05 slippage.
  // With the third fill's empty sandwich adding nothing, the sum is 0.004 + 0.002 = 0.006, above
  // the 0.005 limit.
  Toll more = *trip.fills[0].toll;
  more.sandwich = 0.004;  // 0.006 in all
  trip.fills.edit()[0].toll = more;
  trip.fills.edit()[0].venue = Venue::pumpCurve;
  trip.fills.edit()[0].bill = Bill{.impact = 1.5};
  rows = TripView::costRows(trip);
  // Stops here if rows are missing, since the indexing below would otherwise run past the end.
  ASSERT_GE(rows.size(), 4U);
  EXPECT_EQ(rows[0].title, "Price impact");  // tolls measured it
  EXPECT_EQ(rows[0].help, "Difference between your fill prices and the pool price right before each swap.");
  EXPECT_EQ(rows[1].title, "Taken by a bot");
  EXPECT_EQ(rows[1].tint, PaletteColor::lossInk);
  EXPECT_EQ(rows.back().title, "You bought on the " + venueName(Venue::pumpCurve) + ", before the token moved to a pool.");

  // Without tolls the impact is approximate; tolls without orders give no slippage or router.
  for (auto& fill : trip.fills.edit()) fill.toll = Boxed<Toll>{};
  // The bill set on this fill above stays, so the impact row survives the loss of the tolls and
  // changes its title and help. The venue sentence also takes a shorter form here than for the
  // curve.
  trip.fills.edit()[0].venue = Venue::pumpSwap;
  rows = TripView::costRows(trip);
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"Approx. price impact", "You bought on " + venueName(Venue::pumpSwap) + "."}));
  EXPECT_EQ(rows[0].help, "Difference between your fill prices and the pool price at the time.");
}

TEST(TripFills, LabelsByTheTableAndABurnWins) {
  struct Case {
    Fill::Side side;
    std::optional<std::string> counter;
    bool burn;
    std::string label;
  };
  // The burned sell still carries USDC, so the burn has to win over "Sold for USDC". The received
  // fill carries a symbol too, and its label must leave it out.
  const std::vector<Case> cases = {
      {Fill::Side::buy, "SOL", false, "Bought with SOL"}, {Fill::Side::buy, std::nullopt, false, "Bought"},
      {Fill::Side::sell, "USDC", true, "Burned"},         {Fill::Side::sell, "USDC", false, "Sold for USDC"},
      {Fill::Side::sell, std::nullopt, false, "Sold"},    {Fill::Side::received, "X", false, "Received"},
      {Fill::Side::sent, std::nullopt, false, "Sent"}};
  for (const auto& c : cases) {
    Fill fill;
    fill.side = c.side;
    if (c.counter) fill.counterSymbol = *c.counter;
    // The recipient is what marks the burn; side and symbol stay those of an ordinary sale.
    if (c.burn) fill.recipient = "0x000000000000000000000000000000000000dead";
    EXPECT_EQ(TripView::fillLabel(fill), c.label);
  }
  Fill empty;
  // A unit price of 40 / 0 has no finite value, so the line must contain a price beginning with $0
  // instead.
  empty.qty = 0;
  empty.usd = 40;
  EXPECT_NE(TripView::fillLine(empty, Calendar::utc()).find(" @ $0"), std::string::npos);  // no division by zero
}

TEST(TripFills, ALinkOnlyForAnIdOfItsFamilysFormOnAnHttpsExplorer) {
  struct Case {
    Network network;
    std::string txID;
    bool linked;
  };
  // A full hash here is 0x and 64 hex digits; cutting it to 40 characters leaves 38 digits. Ids
  // holding slashes, a query or a fragment would change which page the address opens, so they get
  // no link.
  const std::vector<Case> cases = {
      {Network::base(), kEvmTx, true},
      {Network::solana(), kSolanaTx, true},
      {Network::base(), kSolanaTx, false},                         // not hex
      {Network::solana(), kEvmTx, false},                          // not base58
      {Network::base(), std::string(kEvmTx).substr(0, 40), false}, // too short for a hash
      {Network::base(), std::string(kEvmTx) + "/../address/0x1", false},
      {Network::solana(), "../../evil?x=1#frag", false},
      {Network::base(), "", false},
  };
  for (const auto& c : cases) {
    Fill fill;
    fill.network = c.network;
    fill.txID = c.txID;
    const auto link = TripView::fillLink(fill);
    EXPECT_EQ(link.has_value(), c.linked) << c.txID;
    if (link) {
      EXPECT_EQ(link->scheme(), QStringLiteral("https"));
      // The id must end the address unaltered, with nothing appended after it.
      EXPECT_TRUE(link->toString().endsWith(QString::fromStdString(c.txID)));
    }
  }
}

TEST(TripNotesValues, SuggestionsAndTheCommaRule) {
  EXPECT_EQ(TripView::suggestedTags({}, {}), (std::vector<std::string>{"Prepared", "FOMO", "News", "Revenge"}));
  // The match ignores case: "fomo" on the trip removes "FOMO" from the defaults.
  EXPECT_EQ(TripView::suggestedTags({}, TripNote::make({"fomo"}, "")), (std::vector<std::string>{"Prepared", "News", "Revenge"}));
  TripNotes notes;
  // Trip i gets t0 to ti, so t0 is on 8 trips, t1 on 7, and so on down to t7 on 1. The trip's own
  // "T0" rules out t0 whatever its case, and the list stops at six, which leaves out t7. The
  // defaults no longer appear once tags are in use.
  for (int i = 0; i < 8; ++i) {
    std::vector<std::string> tags;
    for (int t = 0; t <= i; ++t) tags.push_back("t" + std::to_string(t));
    notes["trip" + std::to_string(i)] = TripNote::make(tags, "");
  }
  EXPECT_EQ(TripView::suggestedTags(notes, TripNote::make({"T0"}, "")),
            (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6"}));

  using T = TripView::TypedTags;
  // Without a comma there is nothing to commit, which is told apart from committing an empty text.
  EXPECT_EQ(TripView::typedTags("fo"), (T{std::nullopt, "fo"}));
  // The split is at the last comma: earlier commas stay in the committed part, and the rest loses
  // its leading blanks.
  EXPECT_EQ(TripView::typedTags("a, b,  c"), (T{"a, b", "c"}));
  EXPECT_EQ(TripView::typedTags("a,b,"), (T{"a,b", ""}));
  EXPECT_EQ(TripView::typedTags(","), (T{"", ""}));
}

// Gives the widget tests a model whose undo steps can be counted and run from the test.
class TripNotesHarness : public ModelHarness {
 protected:
  // Installs the undo manager and publishes a complete review before returning, so views built
  // afterwards start out editable.
  AppModel& made() {
    AppModel& m = build();
    undoOf(m).undoManager = undo;
    Review review = complete();
    publishedOf(m).review = std::make_shared<const Review>(review);
    return m;
  }
  // Shared with the model, and new for each test because the framework builds a fresh fixture
  // every time; counts therefore start at zero.
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(TripNotesHarness, TheCommaCommitsPastedTagsAsOneChangeThatUndoes) {
  AppModel& m = made();
  // Puts the spelling "FOMO" in use on another trip, which the lower-case tag typed later must
  // adopt. Setting a note directly registers no undo step, as the count of 1 after the paste
  // shows.
  notesOf(m).setNote(TripNote::make({"FOMO"}, ""), "other");
  TripNotesView view(publishedOf(m), notesOf(m), "trip", "Tags and note", true);
  // Pasting "a,b," commits both in one change and leaves the field empty.
  view.tagField()->setFocus();
  view.tagField()->insert(QStringLiteral("a,b,"));
  emit view.tagField()->textEdited(view.tagField()->text());
  EXPECT_EQ(notesOf(m).note("trip").tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(view.tagField()->text(), QString());
  EXPECT_EQ(undo->undoCount(), 1U);
  EXPECT_EQ(undo->undoActionName(), "Tag a,b added");

  // Typed one by one: a commit at each comma; the message names the trimmed text.
  QTest::keyClicks(view.tagField(), " fomo ,");
  EXPECT_EQ(notesOf(m).note("trip").tags, (std::vector<std::string>{"a", "b", "FOMO"}));  // the known spelling
  EXPECT_EQ(undo->undoActionName(), "Tag fomo added");
  // Tags are compared without regard to case, so "FoMo" counts as the "FOMO" already on the trip.
  QTest::keyClicks(view.tagField(), "FoMo,");  // already there: nothing registered
  EXPECT_EQ(undo->undoCount(), 2U);
  QTest::keyClicks(view.tagField(), ",");  // a lone comma adds nothing
  EXPECT_EQ(undo->undoCount(), 2U);
  QTest::keyClicks(view.tagField(), "   ");
  QTest::keyClick(view.tagField(), Qt::Key_Return);  // blanks only: nothing, and the field empties
  EXPECT_EQ(undo->undoCount(), 2U);
  EXPECT_EQ(view.tagField()->text(), QString());

  // The chips follow the notes; removing one is undoable.
  ASSERT_EQ(view.chips().size(), 3U);
  QTest::mouseClick(view.chips()[0]->closeButton(), Qt::LeftButton);
  EXPECT_EQ(notesOf(m).note("trip").tags, (std::vector<std::string>{"b", "FOMO"}));
  EXPECT_EQ(undo->undoActionName(), "Tag a removed");
  // Undo restores "a" to its old place at the front, not to the end of the list.
  undo->undo();
  EXPECT_EQ(notesOf(m).note("trip").tags, (std::vector<std::string>{"a", "b", "FOMO"}));
  EXPECT_EQ(view.chips().size(), 3U);

  // Every tag in use is the trip's: nothing to suggest. A tag on another trip is offered and added.
  EXPECT_TRUE(view.suggestions().empty());
  // The open view has to pick this change up by itself; it is not rebuilt before its suggestions
  // are read.
  notesOf(m).setNote(TripNote::make({"News"}, ""), "third");
  ASSERT_EQ(view.suggestions().size(), 1U);
  static_cast<QAbstractButton*>(view.suggestions()[0])->click();
  EXPECT_EQ(notesOf(m).note("trip").tags.size(), 4U);
}

TEST_F(TripNotesHarness, TheNoteIsStoredOnceAfterTypingPausesAndAChangeElsewhereIsFlagged) {
  AppModel& m = made();
  std::vector<std::string> stored;
  // Records the trip's note at every change of the notes, so the length of the list tells how many
  // times it was stored.
  const auto watch = notesOf(m).notes.subscribe([&] { stored.push_back(notesOf(m).note("trip").note); });
  // Held by pointer so that the view can be destroyed midway, while the model lives on.
  auto view = std::make_unique<TripNotesView>(publishedOf(m), notesOf(m), "trip", "Tags and note", true);
  view->noteField()->setFocus();
  QTest::keyClicks(view->noteField(), " went well ");
  EXPECT_TRUE(stored.empty());  // not at every keystroke
  // Waiting this way keeps the event loop running, so the save timer can fire; the extra 150 ms
  // leaves it room.
  QTest::qWait(TripNotesView::saveDelay + 150);
  EXPECT_EQ(stored, std::vector<std::string>{"went well"});  // stored once, trimmed
  // The field keeps its blanks, so storing the trimmed note does not alter the text under the
  // cursor.
  EXPECT_EQ(view->noteField()->text(), QStringLiteral(" went well "));
  EXPECT_EQ(undo->undoCount(), 0U);  // typing registers no undo

  // Changed elsewhere while the field is open: flagged before typing here replaces it.
  notesOf(m).setNote(TripNote::make({}, "from the phone"), "trip");
  EXPECT_TRUE(view->changedElsewhere());
  ASSERT_NE(view->conflictLine(), nullptr);
  EXPECT_FALSE(view->conflictLine()->isHidden());
  auto* newer = view->findChild<QAbstractButton*>("useNewerNote");
  ASSERT_NE(newer, nullptr);
  newer->click();
  EXPECT_EQ(view->noteField()->text(), QStringLiteral("from the phone"));
  EXPECT_FALSE(view->changedElsewhere());

  // Typed, and changed elsewhere before the pause ends: the newer note is not replaced unseen;
  // the next keystroke replaces it, as the flag says.
  QTest::keyClicks(view->noteField(), "?");
  notesOf(m).setNote(TripNote::make({}, "from the laptop"), "trip");
  QTest::qWait(TripNotesView::saveDelay + 150);
  EXPECT_EQ(notesOf(m).note("trip").note, "from the laptop");
  EXPECT_TRUE(view->changedElsewhere());
  // The field held "from the phone?", so Backspace leaves "from the phone". That differs from the
  // stored laptop note and replaces it once the pause ends.
  QTest::keyClick(view->noteField(), Qt::Key_Backspace);
  QTest::qWait(TripNotesView::saveDelay + 150);
  EXPECT_EQ(notesOf(m).note("trip").note, "from the phone");
  EXPECT_FALSE(view->changedElsewhere());

  // A keystroke not yet stored when the pane closes is kept.
  QTest::keyClicks(view->noteField(), "!");
  // There is no wait after the "!", so destroying the view must itself store the pending text.
  view.reset();
  EXPECT_EQ(notesOf(m).note("trip").note, "from the phone!");
}

TEST_F(TripNotesHarness, TheFillsHeaderShowsAndHidesTheCardsAndSaysWhichAloud) {
  AppModel& m = made();
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0xabc");
  trip.openedAt = kNow - 3600;
  trip.closedAt = kNow;
  Fill buy;
  buy.id = "a:buy";
  buy.side = Fill::Side::buy;
  buy.network = Network::base();
  buy.txID = kEvmTx;
  // Copies the buy, so the id, the side and the transaction id are what set the two fills apart.
  Fill sell = buy;
  sell.id = "b:sell";
  sell.side = Fill::Side::sell;
  sell.txID = "not an id";
  trip.fills.edit() = {buy, sell};
  TripInspector pane(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  auto* toggle = pane.findChild<QAbstractButton*>("fillsToggle");
  ASSERT_NE(toggle, nullptr);
  // Each card is found by its fill's id, used as the widget's object name.
  auto* card = pane.findChild<QWidget*>("a:buy");
  ASSERT_NE(card, nullptr);
  // The pane itself is never shown, so the question is whether the card would be visible if the
  // pane were.
  EXPECT_TRUE(card->isHidden() || !card->parentWidget()->isVisibleTo(&pane));
  EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("not shown"));
  toggle->click();
  EXPECT_TRUE(card->parentWidget()->isVisibleTo(&pane));
  EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("shown"));
  // One link: the buy's id has the form of a transaction, the sell's does not.
  EXPECT_EQ(pane.findChildren<QAbstractButton*>("fillLink").size(), 1);
  toggle->click();
  EXPECT_FALSE(card->parentWidget()->isVisibleTo(&pane));
  EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("not shown"));
}

TEST_F(TripNotesHarness, AFirstLookShowsTheTagsAndNoteReadOnlyAndSaysWhy) {
  // Builds the model without made(), because the review needs its first look set before it is
  // published and the view is made.
  AppModel& m = build();
  Review review = complete();
  review.firstLook = Review::FirstLook{};
  publishedOf(m).review = std::make_shared<const Review>(review);
  notesOf(m).setNote(TripNote::make({"late"}, "kept"), "trip");
  TripNotesView view(publishedOf(m), notesOf(m), "trip", "Tags and note", true);
  EXPECT_TRUE(view.readOnly());
  // In read-only form the fields do not exist at all, so callers must expect null here.
  EXPECT_EQ(view.tagField(), nullptr);
  EXPECT_EQ(view.noteField(), nullptr);
  ASSERT_EQ(view.chips().size(), 1U);
  EXPECT_EQ(view.chips()[0]->closeButton(), nullptr);
  EXPECT_EQ(view.chips()[0]->contextMenuPolicy(), Qt::CustomContextMenu);  // the key menu still opens
  const auto labels = view.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) { return l->text() == QStringLiteral("kept"); }));

  // With the last argument false the view leaves the note out, although the trip still has one
  // stored.
  TripNotesView tags(publishedOf(m), notesOf(m), "trip", "Tags", false);
  const auto shown = tags.findChildren<QLabel*>();
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const QLabel* l) { return l->text() == QStringLiteral("kept"); }));
}

}  // namespace trip_sections_tests
}  // namespace
}  // namespace qx::app
