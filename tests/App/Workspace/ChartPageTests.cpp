// The chart pages: which view each tab and lens draws and when it draws nothing, the trip
// table and closed counts the lenses get, the days tab's span and query, the picked-days bar,
// the narrowing chip, the empty state, the open action, and every tab of a review shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "App/BookHarness.h"
#include "App/ModelHarness.h"
#include "Charts/ExcursionsPanel.h"
#include "Charts/MoneyCard.h"
#include "Charts/ScatterPanel.h"
#include "Charts/TapePanel.h"
#include "Charts/TwinsCard.h"
#include "Ledger/SplitReport.h"
#include "LensViews/AttemptsLens.h"
#include "LensViews/ChainsLens.h"
#include "LensViews/EVLens.h"
#include "LensViews/FeesLens.h"
#include "LensViews/HoldsLens.h"
#include "LensViews/HourLens.h"
#include "LensViews/MarketCapLens.h"
#include "LensViews/NetworkPanel.h"
#include "LensViews/PlaceInLineLens.h"
#include "LensViews/SealedLens.h"
#include "LensViews/SeismographLens.h"
#include "LensViews/SellersLens.h"
#include "LensViews/SourcesLens.h"
#include "LensViews/SplitLens.h"
#include "LensViews/TokenAgeLens.h"
#include "LensViews/TypesLens.h"
#include "Market/KnownSellers.h"
#include "Model/Day/DayModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Workspace.h"
#include "Records/AttemptReport.h"
#include "Evaluation/ShadowReport.h"
#include "PreTrade/PassBook.h"
#include "Records/CapitalFlows.h"
#include "Records/DayLog.h"
#include "Records/People.h"
#include "Records/SealReport.h"
#include "Records/SourceReport.h"
#include "Standings/StateReport.h"
#include "Theme/RunsLabel.h"
#include "Theme/Theme.h"
#include "Trades/DayStrip.h"
#include "Trades/TagPanel.h"
#include "Trades/TradesList.h"
#include "Trades/TripSupport.h"
#include "Shell/ModelCharts.h"
#include "Workspace/BandContent.h"
#include "Workspace/ChartMaker.h"
#include "Workspace/ChartPage.h"
#include "Workspace/LensContent.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace chart_page_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::trip;
constexpr double kDay = 86'400;

// Makes a trade held for exactly one day. With closedDaysAgo = 3 it opens at kNow less 4 days and
// closes at kNow less 3.
RoundTrip closedTrip(const std::string& symbol, double closedDaysAgo, double pnl,
                     const Network& network = Network::solana()) {
  return trip(symbol, kNow - (closedDaysAgo + 1) * kDay, kNow - closedDaysAgo * kDay, pnl, network);
}

TEST(LensContentInputs, TheTripTableKeepsTheFirstTripOfAnIdAndTheCountsOnlyClosedTrips) {
  Review review;
  auto first = closedTrip("AAA", 3, 10);
  // The copy keeps the id of the first trade although its symbol changes, so the symbol serves as
  // the mark that tells which of the two the table kept.
  auto twin = first;
  twin.symbol = "SECOND";
  auto open = trip("OPEN", kNow - kDay, std::nullopt, 0);
  review.trips = {first, twin, open, closedTrip("BBB", 2, -4, Network::base())};
  const auto table = LensContent::tripTable(review);
  // Four trips give three entries, because the twin shares an id with the first. The open trip is
  // in the table as well.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(first.id()).symbol, "AAA");
  EXPECT_TRUE(table.contains(open.id()));

  // Counting walks the list of trips, not the table, so the twin counts too: two closed on Solana,
  // one on Base, and nothing for the open trip.
  const auto counts = LensContent::closedByNetwork(review);
  EXPECT_EQ(counts, (std::map<Network, std::int64_t>{{Network::solana(), 2}, {Network::base(), 1}}));
}

// Builds single lens views, band contents or whole chart pages from the fixture's current review
// and book. Trades therefore have to be set with withTrips() before any of the builders is called.
class ChartPageTest : public BookHarness {
 protected:
  void SetUp() override {
    BookHarness::SetUp();
  }
  // Publishes a review of these trips and then lets `more` add reports to a copy, since the
  // published one is const. Both the fixture's and the model's pointer move to the copy. The book
  // is the one withBook() made, so what `more` changes does not reach it.
  void withTrips(std::vector<RoundTrip> trips, const std::function<void(Review&)>& more = {}) {
    withBook(trips, {});
    if (more) {
      Review r = *review;
      more(r);
      review = std::make_shared<const Review>(r);
      publishedOf(*model).review = review;
    }
  }
  // Draws one lens into a fresh holder and returns null when the lens has nothing to show.
  // Replacing the holder destroys the view of the call before, so a returned pointer is good only
  // until the next call.
  QWidget* drawn(Lens which) {
    const Slices& slices = lensesOf(*model).slices(*review, *book);
    holder_ = std::make_unique<QWidget>();
    return LensContent::make(which, slices, *review, book, [](const TradeFocus&) {},
                             [](const HoldReport::Moment&) {}, Calendar::utc(), holder_.get());
  }
  /// The shell's maker over the model built now; it lasts the test.
  ChartMaker& charts() { return *makers_.emplace_back(std::make_unique<ModelCharts>(*model)); }
  // The caller owns the page and has to keep the pointer while using it. Review and book are taken
  // as they are at the call.
  std::unique_ptr<ChartPage> chartPage(BandTab tab) {
    return std::make_unique<ChartPage>(publishedOf(*model), workspaceOf(*model), charts(), rulesOf(*model),
                                       dayOf(*model), notesOf(*model), review, book, tab);
  }
  // Builds a tab's content without the page around it. `matching` is the list of trips that pass
  // the current query; no days are picked, and a pick made in the view goes nowhere.
  std::unique_ptr<BandContent> band(BandTab tab, std::vector<RoundTrip> matching = {}) {
    return std::make_unique<BandContent>(publishedOf(*model), workspaceOf(*model), charts(), review, book, tab,
                                         std::move(matching), std::nullopt, [](Date, Date) {});
  }

 private:
  ::qx::test::LocaleScope english_;
  std::unique_ptr<QWidget> holder_;
  std::vector<std::unique_ptr<ModelCharts>> makers_;
};

TEST_F(ChartPageTest, EveryLensDrawsItsOwnViewAndNothingWithoutItsReport) {
  withTrips({closedTrip("AAA", 3, 10), closedTrip("BBB", 2, -4)});
  // No reports: the lenses of a report draw nothing; the bucket lenses and panels always draw.
  for (const auto which : {Lens::attempts, Lens::sources, Lens::sellers, Lens::state, Lens::sealed, Lens::split})
    EXPECT_EQ(drawn(which), nullptr) << rawValue(which);
  // dynamic_cast gives null for a missing view and for a view of another type, so this one check
  // proves both that something is drawn and that it is the right class.
  EXPECT_NE(dynamic_cast<HourLens*>(drawn(Lens::hour)), nullptr);
  EXPECT_NE(dynamic_cast<TokenAgeLens*>(drawn(Lens::tokenAge)), nullptr);
  EXPECT_NE(dynamic_cast<MarketCapLens*>(drawn(Lens::marketCap)), nullptr);
  EXPECT_NE(dynamic_cast<PlaceInLineLens*>(drawn(Lens::line)), nullptr);
  EXPECT_NE(dynamic_cast<NetworkPanel*>(drawn(Lens::network)), nullptr);
  EXPECT_NE(dynamic_cast<TagPanel*>(drawn(Lens::tags)), nullptr);
  EXPECT_NE(dynamic_cast<ExcursionsPanel*>(drawn(Lens::inside)), nullptr);
  EXPECT_NE(dynamic_cast<ChainsLens*>(drawn(Lens::chains)), nullptr);
  EXPECT_NE(dynamic_cast<ScatterPanel*>(drawn(Lens::hold)), nullptr);
  EXPECT_NE(dynamic_cast<FeesLens*>(drawn(Lens::fees)), nullptr);
  EXPECT_NE(dynamic_cast<TypesLens*>(drawn(Lens::types)), nullptr);
  EXPECT_NE(dynamic_cast<TapePanel*>(drawn(Lens::tape)), nullptr);
  // Holds and ev belong to the lenses that need a report too, so they stay blank until the second
  // half supplies one.
  EXPECT_EQ(drawn(Lens::holds), nullptr);
  EXPECT_EQ(drawn(Lens::ev), nullptr);

  // Default-made reports are enough: these lenses ask whether the report is there, not whether it
  // has rows.
  withTrips({closedTrip("AAA", 3, 10)}, [](Review& r) {
    r.attempts = AttemptReport{};
    r.sources = SourceReport{};
    r.knownSellers = KnownSellers{};
    r.state = StateReport{};
    r.split = SplitReport{};
    r.holds = HoldReport{};
    r.ev = EVReport{};
  });
  EXPECT_NE(dynamic_cast<AttemptsLens*>(drawn(Lens::attempts)), nullptr);
  EXPECT_NE(dynamic_cast<SourcesLens*>(drawn(Lens::sources)), nullptr);
  EXPECT_NE(dynamic_cast<SellersLens*>(drawn(Lens::sellers)), nullptr);
  EXPECT_NE(dynamic_cast<SeismographLens*>(drawn(Lens::state)), nullptr);
  EXPECT_NE(dynamic_cast<SplitLens*>(drawn(Lens::split)), nullptr);
  EXPECT_NE(dynamic_cast<HoldsLens*>(drawn(Lens::holds)), nullptr);
  EXPECT_NE(dynamic_cast<EVLens*>(drawn(Lens::ev)), nullptr);
}

TEST_F(ChartPageTest, TheDaysTabSaysSoWithoutClosedTradesAndRunsToTheLaterOfLastCloseAndNow) {
  withTrips({trip("OPEN", kNow - kDay, std::nullopt, 0)});
  // The trip passed as matching is closed, yet the tab still says there are none, because that
  // decision follows the book's closed trades and not the matching list.
  auto empty = band(BandTab::of(BandTab::Case::days), {closedTrip("ELSEWHERE", 1, 5)});
  auto* label = qobject_cast<QLabel*>(empty->view());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "No closed trades.");
  EXPECT_EQ(empty->strip(), nullptr);

  // The end is now, or a close later than now.
  RuleBook later;
  // A closed five days ago and B closes two days after now, so the span has to stretch past now to
  // keep B's day on the chart.
  later.closed = {closedTrip("A", 5, 1), trip("B", kNow - kDay, kNow + 2 * kDay, 1)};
  // The start is A's close at five days back, not its opening at six: the days chart places trades
  // by the day they closed.
  EXPECT_EQ(BandContent::daySpan(later, kNow), (std::pair<Date, Date>{kNow - 5 * kDay, kNow + 2 * kDay}));
  // With B gone the last close lies in the past, so the end falls back to now and the days since
  // then stay visible.
  later.closed.pop_back();
  EXPECT_EQ(BandContent::daySpan(later, kNow), (std::pair<Date, Date>{kNow - 5 * kDay, kNow}));

  // No matching trips: every day of the span is there with nothing on it.
  withTrips({closedTrip("A", 4, 3), closedTrip("B", 1, -2)});
  // Leaves the matching list empty while the book has closed trades, the case of a query that
  // filters everything out.
  auto days = band(BandTab::of(BandTab::Case::days));
  ASSERT_NE(days->strip(), nullptr);
  // The first close is four days back and the span runs to now. Only a lower bound is checked,
  // since a span of four times 24 hours can touch one calendar day more.
  EXPECT_GE(days->strip()->shownDays().size(), 4u);
  for (const auto& day : days->strip()->shownDays()) EXPECT_EQ(day.trades, 0);
}

// A filter or typed text narrows the days chart alone. The other charts summarise all trades of
// the period, so only the span may reach them.
TEST_F(ChartPageTest, TheDaysChartFollowsTheWholeQueryAndTheOtherChartsOnlyItsSpan) {
  withTrips({closedTrip("A", 4, 3)});
  auto& w = workspaceOf(*model);
  // Sets a filter, a text and a period together, so the lens query below has something to drop and
  // something to keep.
  w.filters = std::vector<TradeFilter>{TradeFilter::lost()};
  w.text = std::string("pep");
  w.period = TradePeriod::last7Days;
  const auto days = ChartPage::query(w, BandTab::of(BandTab::Case::days));
  EXPECT_EQ(days, w.query());
  EXPECT_EQ(days.text, "pep");
  const auto lens = ChartPage::query(w, BandTab::of(Lens::hour));
  EXPECT_TRUE(lens.filters.empty());
  EXPECT_TRUE(lens.text.empty());
  EXPECT_FALSE(lens.set.has_value());
  // The period of the last seven days is what survives, handed on as the workspace's own span.
  EXPECT_EQ(lens.span, w.span());
}

// Colour and button share one border: at two decimals 0.005 still makes a cent while 0.0049 rounds
// to 0.00, and an amount that reads as zero must look neutral and offer no rule. The border itself
// counts as a result, for gains and losses alike.
TEST(ChartPageBar, ResultColoursAndTheRulesButtonTurnAtHalfACent) {
  struct Case {
    double amount;
    PaletteColor tint;
    bool keeps;
  } cases[] = {{0.005, PaletteColor::gain, true},  {-0.005, PaletteColor::loss, true},
               {0.0049, PaletteColor::muted, false}, {-0.0049, PaletteColor::muted, false},
               {0, PaletteColor::muted, false},      {12, PaletteColor::gain, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChartPage::resultTint(c.amount), c.tint) << c.amount;
    EXPECT_EQ(ChartPage::keepsShown(c.amount), c.keeps) << c.amount;
  }
}

TEST_F(ChartPageTest, TheChipNamesFiltersThenQuotedTextThenTheFocusSet) {
  withTrips({closedTrip("A", 4, 3)});
  // Nothing narrowing the list gives no value instead of an empty text, which is how a caller
  // knows to leave the chip out.
  EXPECT_EQ(ChartPage::chipText({}, "", std::nullopt, *book), std::nullopt);
  TradeFocus focus;
  focus.title = "Hour 14";
  // Passes the parts in one call to pin their order and the middle dot between them. The typed
  // text goes in bare; the curly quotes are added by chipText().
  const auto text = ChartPage::chipText({TradeFilter::lost()}, "pep", focus, *book);
  ASSERT_TRUE(text);
  // Takes the filter's name from TradesList, so the chip has to call a filter by the same words as
  // the list.
  EXPECT_EQ(*text, "Only trades in this list: " + TradesList::title(TradeFilter::lost(), *book) +
                       " \u00b7 \u201cpep\u201d \u00b7 Hour 14");
  // A single part stands without a separator.
  EXPECT_EQ(ChartPage::chipText({}, "pep", std::nullopt, *book), "Only trades in this list: \u201cpep\u201d");
}

TEST_F(ChartPageTest, OnlyTheDaysTabCarriesTheChipAndClearingItKeepsThePeriodAndPick) {
  withTrips({closedTrip("A", 4, 3), closedTrip("B", 1, -2)});
  auto& w = workspaceOf(*model);
  // Both pages below read this one workspace, so the same text is in force for each and only the
  // tab decides whether a chip appears.
  w.text = std::string("A");
  w.period = TradePeriod::last30Days;
  const auto hoursHeld = chartPage(BandTab::of(Lens::hour));
  ChartPage& hours = *hoursHeld;
  EXPECT_EQ(hours.chip(), nullptr);
  const auto daysHeld = chartPage(BandTab::of(BandTab::Case::days));
  ChartPage& days = *daysHeld;
  ASSERT_NE(days.chip(), nullptr);
  auto* clear = days.chip()->findChild<QAbstractButton*>();
  ASSERT_NE(clear, nullptr);
  clear->click();
  // The click writes to the workspace at once, so this can be read without waiting. The chip and
  // its button are not touched again, as the page may build itself anew after the change.
  EXPECT_TRUE(w.text->empty());
  EXPECT_EQ(*w.period, TradePeriod::last30Days);
}

TEST_F(ChartPageTest, PickedDaysWithoutTradesShowAMutedZeroAndNothingToShow) {
  // Closes trades six days and one day ago, which leaves the days between them free for a pick
  // that holds none.
  withTrips({closedTrip("A", 6, 3), closedTrip("B", 1, -2)});
  auto& w = workspaceOf(*model);
  const auto& calendar = publishedOf(*model).calendar();
  // Picks the days from four back to three back, inside that gap.
  w.days = DayRange::make(kNow - 4 * kDay, kNow - 3 * kDay, calendar);
  const auto held = chartPage(BandTab::of(BandTab::Case::days));
  ChartPage& page = *held;
  ASSERT_NE(page.picked(), nullptr);
  EXPECT_EQ(page.pickedResult()->text().toStdString(), "$0.00");
  EXPECT_EQ(page.pickedResult()->palette().color(QPalette::WindowText), Theme::color(PaletteColor::muted));
  // A result of zero lies under the half-cent border of keepsShown(), so there is no rule button
  // at all, whereas the show button stays and is only disabled.
  EXPECT_EQ(page.keepsButton(), nullptr);
  EXPECT_FALSE(page.showButton()->isEnabled());
  EXPECT_EQ(page.showButton()->text().toStdString(), "Show These 0 Trades");
  // The grid remains even with no trades in the pick.
  ASSERT_NE(page.grid(), nullptr);

  // Clearing changes the workspace immediately, but the page follows later, so the next line waits
  // for it. Widgets have to be asked from the page again after such a wait instead of kept from
  // before.
  page.clearButton()->click();
  EXPECT_FALSE(w.days->has_value());
  ASSERT_TRUE(MainQueue::runUntil([&] { return page.picked() == nullptr && page.content() != nullptr; }));

  // A pick with trades shows them on the trades page with the pick still in place.
  w.days = DayRange::make(kNow - kDay, kNow - kDay, calendar);
  // The new pick starts and ends on the same day, the one on which B closed at -2, so the result
  // below has to take the loss colour.
  ASSERT_TRUE(MainQueue::runUntil([&] { return page.picked() != nullptr; }));
  EXPECT_EQ(page.pickedResult()->palette().color(QPalette::WindowText), Theme::color(PaletteColor::loss));
  ASSERT_TRUE(page.showButton()->isEnabled());
  QTest::mouseClick(page.showButton(), Qt::LeftButton);
  EXPECT_EQ(w.page->kind, Workspace::Page::Kind::trades);
  // Opening the trades page must not drop the pick, because the pick is what limits that page to
  // the trades just shown.
  EXPECT_TRUE(w.days->has_value());
}

TEST_F(ChartPageTest, ATabWithoutDataShowsTheEmptyStateThatLeadsToMoreCharts) {
  withTrips({closedTrip("A", 4, 3)});
  // The review carries no capital flows, so the money tab is asked for with nothing behind it, as
  // can happen when a saved page outlives its data.
  const auto held = chartPage(BandTab::of(BandTab::Case::money));
  ChartPage& page = *held;
  EXPECT_FALSE(page.available());
  EXPECT_EQ(page.content(), nullptr);
  // The empty state offers a button of its own, so the trader is not left on a blank page.
  ASSERT_NE(page.moreCharts(), nullptr);
  QTest::mouseClick(page.moreCharts(), Qt::LeftButton);
  EXPECT_EQ(workspaceOf(*model).page->kind, Workspace::Page::Kind::moreCharts);
}

TEST_F(ChartPageTest, TheMoneyCardShowsTheVaultsTopUpsAgainstTheLimitAfterADueRaise) {
  // Used both as the sender of the deposit and as the vault's address. That match is what turns an
  // ordinary deposit into a top-up from the vault.
  const std::string multisig = "0x3333333333333333333333333333333333333333";
  // The wallet is stored before build(), and the vault below names the same address as its wallet.
  storeWallets({wallet(kAddress)});
  build();
  withTrips({closedTrip("A", 4, 3)}, [&](Review& r) {
    CashFlow fromVault;
    fromVault.kind = CashFlow::Kind::deposit;
    fromVault.network = Network::base();
    fromVault.counterparty = multisig;
    // One minute before now, so that the deposit falls under today's top-ups.
    fromVault.time = kNow - 60;
    fromVault.usd = 20;
    CapitalFlows capital;
    capital.flows = {fromVault};
    r.capital = capital;
  });
  std::unique_ptr<BandContent> shownBand;
  // Builds a new band on each call and lets go of the one before, so a card from an earlier call
  // must not be used after the next.
  const auto card = [&] {
    shownBand = band(BandTab::of(BandTab::Case::money));
    return dynamic_cast<MoneyCard*>(shownBand->view());
  };
  auto* bare = card();
  ASSERT_NE(bare, nullptr);
  // The deposit is already in the review here. Without a vault to match its sender, the card has
  // no vault part.
  EXPECT_EQ(bare->vault(), nullptr) << "no vault, no top-ups";

  vaultOf(*model).setVault(AllowanceVault::make(Vault::Kind::safe, multisig, Network::base(), kAddress));
  // The first allowance counts at once, as there is no lower limit it would raise.
  vaultOf(*model).setAllowance(100);
  vaultOf(*model).setAllowance(150);  // a raise that waits
  const auto figures = BandContent::moneyVault(publishedOf(*model), vaultOf(*model));
  ASSERT_TRUE(figures);
  // The raise to 150 is stored but still waiting, so 100 is the limit in force, with 20 of it sent
  // today.
  EXPECT_EQ(figures->limit, 100);
  EXPECT_EQ(figures->ups.today, 20);
  auto* shown = card();
  ASSERT_NE(shown->vault(), nullptr);
  const auto* sentence = shown->vault()->findChild<QLabel*>();
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(sentence->text().toStdString(), "Your vault sent $20.00 today. Daily limit is $100.");

  // Moves the clock one minute past the waiting time. No setter runs again: the limit is worked
  // out from the clock on each read, so 150 applies by itself.
  clock.set(kNow + AllowanceVault::raiseWait + 60);
  EXPECT_EQ(BandContent::moneyVault(publishedOf(*model), vaultOf(*model))->limit, 150) << "the raise has come due";
}

TEST_F(ChartPageTest, MoneyShowsWheneverTheReviewCarriesItAndWalletsLikeYoursFollowTheSetting) {
  // Gives the review both a money part and a people report, so what differs below comes from the
  // setting and not from missing data.
  withTrips({closedTrip("A", 4, 3)}, [](Review& r) {
    CapitalFlows capital;
    Tranche tranche;
    tranche.flow.usd = 100;
    capital.tranches = {tranche};
    r.capital = capital;
    r.people = People{};
  });
  settingsOf(*model).comparePublic = false;
  // The band is a temporary that lives to the end of this statement, long enough for the cast and
  // the null check. Its view must not be kept beyond that.
  EXPECT_NE(dynamic_cast<MoneyCard*>(band(BandTab::of(BandTab::Case::money))->view()), nullptr);
  EXPECT_EQ(band(BandTab::of(BandTab::Case::people))->view(), nullptr) << "public comparison is off";
  settingsOf(*model).comparePublic = true;
  EXPECT_NE(dynamic_cast<TwinsCard*>(band(BandTab::of(BandTab::Case::people))->view()), nullptr);
  // No pass book, shadow report or thesis was supplied, so these three tabs draw nothing even with
  // the setting on.
  EXPECT_EQ(band(BandTab::of(BandTab::Case::passBook))->view(), nullptr);
  EXPECT_EQ(band(BandTab::of(BandTab::Case::shadows))->view(), nullptr);
  EXPECT_EQ(band(BandTab::of(BandTab::Case::thesis))->view(), nullptr);
}

TEST_F(ChartPageTest, OpeningAMomentGoesToTheTradesPageOnlyFromAnotherPage) {
  withTrips({closedTrip("A", 4, 3)});
  auto& w = workspaceOf(*model);
  HoldReport::Moment moment;
  // Ties the moment to a trip that is in the review, with 7 as the second half of its id.
  moment.id = {review->trips[0].id(), 7};
  w.go(Workspace::Page::chart(BandTab::of(Lens::holds)));
  BandContent::openMoment(w, moment);
  EXPECT_EQ(w.page->kind, Workspace::Page::Kind::trades);
  EXPECT_EQ(*w.moment, moment.id);
  // One step back has to reach the chart, which shows that opening the moment recorded just one
  // move.
  w.goBack();
  EXPECT_EQ(w.page->kind, Workspace::Page::Kind::chart);

  w.go(Workspace::Page::trades());
  // Clears the moment left by the first half, so the check below can pass only if openMoment()
  // sets it again while already on the trades page.
  w.moment = std::nullopt;
  BandContent::openMoment(w, moment);
  EXPECT_EQ(w.page->kind, Workspace::Page::Kind::trades);
  EXPECT_EQ(*w.moment, moment.id);
  w.goBack();
  // Nothing new went into the back history for the page.
  EXPECT_NE(w.page->kind, Workspace::Page::Kind::trades);
}

// Each case writes one source that the tabs or their views read and then waits for new content. A
// source the page does not watch would leave the old chart standing.
TEST_F(ChartPageTest, AChangeOfWhatTheTabsAndTheirViewsReadBuildsThePageAgain) {
  withTrips({closedTrip("A", 4, 3), closedTrip("B", 1, -2)});
  const auto held = chartPage(BandTab::of(BandTab::Case::days));
  const ChartPage& page = *held;
  // The written values matter little, only that they change: the rule id matches no rule, and the
  // public comparison is flipped so that it differs whatever it was before.
  struct Case {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"shadow books", [&] { rulesOf(*model).shadows = std::make_shared<const ShadowReport>(); }},
      {"pass book", [&] { positionsOf(*model).passBook = PassBook{}; }},
      {"public comparison", [&] { settingsOf(*model).comparePublic = !*settingsOf(*model).comparePublic; }},
      {"account size", [&] { settingsOf(*model).accountSize = 2'500.0; }},
      {"rule choices", [&] { rulesOf(*model).ruleChoices = std::map<std::string, bool>{{"no-such-rule", true}}; }},
      {"day logs", [&] { dayOf(*model).dayLogs = std::map<std::string, DayLog>{{"2026-03-02", DayLog{.sleep = 7}}}; }},
  };
  // All cases run against the same page one after another, so each starts from the content the
  // case before it produced.
  for (const auto& c : cases) {
    // Kept only to compare addresses. The rebuild may have destroyed the object, so it must not be
    // read through afterwards.
    const BandContent* before = page.content();
    ASSERT_NE(before, nullptr) << c.what;
    c.write();
    // Content can be absent for a moment during a rebuild, so the wait asks for a view that is
    // both present and different.
    EXPECT_TRUE(MainQueue::runUntil([&] { return page.content() != nullptr && page.content() != before; })) << c.what;
  }
}

TEST_F(ChartPageTest, EveryTabOfTheReviewShowsItsContent) {
  // Three closed trades on two networks plus a people report, so that lenses and later tabs both
  // have something to show.
  withTrips({closedTrip("A", 9, 3), closedTrip("B", 6, -2), closedTrip("C", 2, 8, Network::base())},
            [](Review& r) { r.people = People{}; });
  settingsOf(*model).comparePublic = true;
  // Takes the tabs from the maker the pages use, so the list offered and the content built are
  // held to each other.
  const auto tabs = charts().tabs(*review, *book);
  // Keeps the loop from passing on a list that is nearly empty.
  ASSERT_GE(tabs.size(), 4u);
  for (const auto& tab : tabs) {
    // Moves the workspace to the tab before its page is built, since the page reads the workspace
    // as well as the tab it is given.
    workspaceOf(*model).show(tab);
    const auto held = chartPage(tab);
    ChartPage& page = *held;
    EXPECT_TRUE(page.available()) << tab.id();
    ASSERT_NE(page.content(), nullptr) << tab.id();
    EXPECT_NE(page.content()->view(), nullptr) << tab.id();
  }
}

}  // namespace chart_page_tests
}  // namespace
}  // namespace qx::app
