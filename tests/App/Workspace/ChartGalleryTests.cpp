// The chart gallery: which tabs reach it, how they are grouped and ordered, the line under
// each tile, and a tile that opens its chart page with the way back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include "App/BookHarness.h"
#include "Evaluation/ShadowReport.h"
#include "Model/BandReads.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Workspace.h"
#include "Records/People.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"
#include "Trades/TripSupport.h"
#include "Workspace/ChartGallery.h"
#include "Workspace/Sidebar.h"

namespace qx::app {
namespace {
namespace chart_gallery_tests {

using testing_trips::trip;
using Case = BandTab::Case;
using Group = BandTab::Group;
// Seconds in a day, the unit the tests count back from kNow in.
constexpr double kDay = 86'400;

// Reduces tabs to their ids in the same order, so one vector comparison checks both membership and
// order and prints readable text when it fails.
std::vector<std::string> ids(const std::vector<BandTab>& tabs) {
  std::vector<std::string> out;
  for (const auto& tab : tabs) out.push_back(tab.id());
  return out;
}

// Sends a full band through the gallery's two steps: shown() drops tabs, sections() groups what is
// left. Each step is checked on its own, so a failure tells which one went wrong.
TEST(ChartGallerySections, TheSidebarAndRulesTabsStayOutAndEachGroupKeepsTheBandOrder) {
  // Every tab the band can give, in its order: the sidebar's own tabs have data here too.
  std::vector<BandTab> band{BandTab::of(Case::rules), BandTab::of(Case::days), BandTab::of(Case::habits)};
  // Reading allLenses() instead of a written list brings a newly added lens into this test. Once
  // it belongs to a group, that group's exact list below has to name it too.
  for (const auto lens : allLenses()) band.push_back(BandTab::of(lens));
  // The order of this list matters: tabs keep it inside their group, so thesis has to come out
  // before passBook and shadows before people.
  for (const auto which : {Case::shadows, Case::thesis, Case::money, Case::outlook, Case::people, Case::passBook})
    band.push_back(BandTab::of(which));

  const auto shown = ChartGallery::shown(band);
  const auto shownIDs = ids(shown);
  for (const auto* left : {"rules", "days", "habits", "lens.marketCap", "lens.fees", "lens.chains"})
    EXPECT_EQ(std::count(shownIDs.begin(), shownIDs.end(), left), 0) << left;

  // Grouping takes the output of shown(), not the raw band, the order in which the gallery's tabs
  // have to pass through the two calls.
  const auto sections = ChartGallery::sections(shown);
  // Fatal on purpose: the loop below indexes the five expected entries by section number, so a
  // sixth section would read past the array.
  ASSERT_EQ(sections.size(), 5u);
  struct Expected {
    Group group;
    std::vector<std::string> tabs;
  } expected[] = {
      {Group::buy, {"lens.hour", "lens.tokenAge", "lens.line", "lens.attempts", "lens.sources", "lens.sellers"}},
      {Group::trade, {"lens.hold", "lens.inside", "lens.split", "lens.types", "lens.tape", "lens.holds"}},
      {Group::you, {"lens.state", "lens.sealed", "lens.tags", "thesis", "passBook"}},
      {Group::money, {"money", "outlook"}},
      // Lenses first, then the later tabs, whatever order the groups' table names them in.
      {Group::compare, {"lens.network", "lens.ev", "shadows", "people"}},
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].group, expected[i].group) << i;
    // Compares whole vectors, so a tab that is missing, extra or merely out of place fails and the
    // group's title is printed.
    EXPECT_EQ(ids(sections[i].tabs), expected[i].tabs) << title(expected[i].group);
  }
}

// A heading must never stand over nothing, so a group without tabs yields no section instead of an
// empty one.
TEST(ChartGallerySections, AGroupWithoutTabsIsLeftOutAndOnlySidebarTabsLeaveNothing) {
  // These six tabs are the ones shown() takes away, three plain and three lenses, so the result is
  // an empty list and not five empty groups.
  const std::vector<BandTab> sidebarOnly{BandTab::of(Case::rules),      BandTab::of(Case::days),
                                         BandTab::of(Case::habits),     BandTab::of(Lens::marketCap),
                                         BandTab::of(Lens::fees),       BandTab::of(Lens::chains)};
  EXPECT_TRUE(ChartGallery::sections(ChartGallery::shown(sidebarOnly)).empty());

  // Three tabs go in and two sections come out: hour lands in buy, chains is dropped by shown(),
  // people lands in compare. Trade, you and money get no tab and so no section.
  const auto sections = ChartGallery::sections(
      ChartGallery::shown({BandTab::of(Lens::hour), BandTab::of(Lens::chains), BandTab::of(Case::people)}));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].group, Group::buy);
  EXPECT_EQ(sections[1].group, Group::compare);
}

// Builds a gallery over a real model and reads it through its tiles and headings. The tests call
// withLosingTrades() first, because the gallery is handed the review and book that call leaves in
// the fixture.
class ChartGalleryTest : public BookHarness {
 protected:
  // Closes three trades at +12, -40 and -7, the last on Base. Every time is kNow less whole days,
  // so in UTC all of them fall in the same hour of the day, which sums to -35 and gives the hour
  // lens a loss to name.
  void withLosingTrades() {
    withBook({trip("AAA", kNow - 4 * kDay, kNow - 3 * kDay, 12), trip("BBB", kNow - 3 * kDay, kNow - 2 * kDay, -40),
              trip("CCC", kNow - 2 * kDay, kNow - kDay, -7, Network::base())},
             {});
  }
  // Looks the tile up afresh on each call and returns null when the tab has none, which lets a
  // test poll for a tile that appears later.
  static TileButton* tileOf(const ChartGallery& gallery, const BandTab& tab) {
    for (const auto& [shown, button] : gallery.tiles())
      if (shown == tab) return button;
    return nullptr;
  }
  // Passes a missing tile on as null, so calls can be chained. The label is found by its object
  // name, and null also means a tile that has no line.
  static QLabel* lineOf(TileButton* tile) { return tile ? tile->findChild<QLabel*>("line") : nullptr; }

  ::qx::test::LocaleScope english_;
};

TEST_F(ChartGalleryTest, TilesFollowTheReviewsTabsWithoutTheSidebarsAndHeadingsOnlyForFilledGroups) {
  withLosingTrades();
  // The tile for public wallets depends on this setting as well as on the people report, so both
  // are supplied before the gallery is built.
  settingsOf(*model).comparePublic = true;
  // The review is shared as const, so it is copied, changed and wrapped again. The new pointer
  // goes to the fixture and to the published model alike, because the gallery is given both and
  // they have to agree.
  Review withPeople = *review;
  withPeople.people = People{};
  review = std::make_shared<const Review>(withPeople);
  publishedOf(*model).review = review;

  ChartGallery gallery(publishedOf(*model), workspaceOf(*model), bandReadsOf(*model), positionsOf(*model),
                       lensesOf(*model), review, book);
  // Without this the loop could pass over nothing, and back() on an empty list further down would
  // be undefined.
  ASSERT_FALSE(gallery.tiles().empty());
  for (const auto& [tab, button] : gallery.tiles()) {
    EXPECT_NE(tab.which, Case::rules);
    const auto& sidebar = BandTab::sidebar();
    EXPECT_EQ(std::find(sidebar.begin(), sidebar.end(), tab), sidebar.end()) << tab.id();
    ASSERT_NE(button, nullptr);
  }
  // No money moved and no outlook: that group has no heading; wallets like yours ends Compare.
  const auto headings = gallery.headings();
  EXPECT_EQ(std::count(headings.begin(), headings.end(), "Your money"), 0);
  EXPECT_EQ(headings.front(), "Before the buy");
  EXPECT_EQ(headings.back(), "Compare");
  // People is the last tab of the last group, so it also has to be the last tile.
  EXPECT_EQ(gallery.tiles().back().first, BandTab::of(Case::people));
  // A later tab's line is its description as written.
  auto* people = lineOf(tileOf(gallery, BandTab::of(Case::people)));
  ASSERT_NE(people, nullptr);
  EXPECT_EQ(people->text().toStdString(), "Public wallets that trade like you");
}

TEST_F(ChartGalleryTest, ALensLineIsItsTidiedSummaryInMutedEvenForALosingBucketAndNoneWhenEmpty) {
  withLosingTrades();
  // Asks for the slices of the same review and book the gallery gets, so the summary read here is
  // the text its tile starts from.
  const Slices& slices = lensesOf(*model).slices(*review, *book);
  const std::string summary = slices.subtitle(Lens::hour);
  // Guards the colour check below: muted text proves something only if the line really names a
  // money result.
  ASSERT_NE(summary.find('$'), std::string::npos) << "the hour lens names its losing hour: " << summary;

  ChartGallery gallery(publishedOf(*model), workspaceOf(*model), bandReadsOf(*model), positionsOf(*model),
                       lensesOf(*model), review, book);
  auto* hour = lineOf(tileOf(gallery, BandTab::of(Lens::hour)));
  ASSERT_NE(hour, nullptr);
  // Compares with the tidied summary instead of a fixed sentence, so the lens may change its
  // wording without breaking this test.
  EXPECT_EQ(hour->text().toStdString(), Display::prose(summary));
  EXPECT_EQ(hour->palette().color(QPalette::WindowText), Theme::color(PaletteColor::muted));

  // An empty summary gives no line at all; a lens summary goes through the prose tidying.
  EXPECT_EQ(ChartGallery::line(BandTab::of(Lens::attempts), slices), std::nullopt) << "no attempts report";
  // Money is not a lens, so its line is a fixed description that needs no figures from the slices.
  EXPECT_EQ(ChartGallery::line(BandTab::of(Case::money), slices),
            std::optional<std::string>("Your deposits and withdrawals, and the return on them"));
}

TEST_F(ChartGalleryTest, ATileOpensItsChartPageAndGoingBackReturnsToTheGallery) {
  withLosingTrades();
  auto& w = workspaceOf(*model);
  // Puts the gallery's page into the workspace first. Without it the final goBack() would have no
  // gallery to return to.
  w.go(Workspace::Page::moreCharts());
  ChartGallery gallery(publishedOf(*model), workspaceOf(*model), bandReadsOf(*model), positionsOf(*model),
                       lensesOf(*model), review, book);
  auto* hour = tileOf(gallery, BandTab::of(Lens::hour));
  ASSERT_NE(hour, nullptr);
  QTest::mouseClick(hour, Qt::LeftButton);
  EXPECT_EQ(*w.page, Workspace::Page::chart(BandTab::of(Lens::hour)));
  // Taken after the first click, so that the page change it recorded is already counted and the
  // second click must add nothing.
  const auto back = w.back().size();
  // Pressing the tile of the page already shown changes nothing, not even the history.
  QTest::mouseClick(hour, Qt::LeftButton);
  EXPECT_EQ(w.back().size(), back);
  w.goBack();
  EXPECT_EQ(w.page->kind, Workspace::Page::Kind::moreCharts);
}

TEST_F(ChartGalleryTest, ShadowBooksRunLaterBringTheirTileUnderCompare) {
  withLosingTrades();
  // The model's own replay of the books, started by the review, ends first.
  settle();
  // Cleared only after settle(); a replay still running could otherwise store its own report and
  // bring the tile in too early.
  rulesOf(*model).shadows = nullptr;
  ChartGallery gallery(publishedOf(*model), workspaceOf(*model), bandReadsOf(*model), positionsOf(*model),
                       lensesOf(*model), review, book);
  const BandTab shadows = BandTab::of(Case::shadows);
  EXPECT_EQ(tileOf(gallery, shadows), nullptr);
  // An empty report is enough, because the tile depends on the report being there and not on what
  // it holds.
  rulesOf(*model).shadows = std::make_shared<const ShadowReport>();
  // The gallery takes the change up on a later turn of the event loop, so the test keeps
  // processing events and looks the tile up anew until it exists.
  ASSERT_TRUE(MainQueue::runUntil([&] {
    QCoreApplication::processEvents();
    return tileOf(gallery, shadows) != nullptr;
  }));
  EXPECT_EQ(gallery.headings().back(), "Compare");
}

}  // namespace chart_gallery_tests
}  // namespace
}  // namespace qx::app
