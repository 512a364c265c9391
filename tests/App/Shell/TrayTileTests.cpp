// The tray's tile: the share its bar shows, the badge, the menu in each state and the
// drawing only when what it shows changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/ReadingView.h"
#include "Shell/TrayTile.h"
#include "Shell/TrayTileView.h"

namespace qx::app {
namespace {
namespace tray_tile_tests {  // the file's own names, apart from its folder's in the unity build

TEST(TrayProgressShare, RoundsToWholePercentsWithinTheBar) {
  // Each pair is an input and the share to be shown. Values outside 0 to 1 go to the nearer end, a
  // NaN counts as 0, and no value stays no value, because no bar is something else than an empty
  // bar.
  const std::vector<std::pair<std::optional<double>, std::optional<double>>> cases = {
      {0.333, 0.33}, {0.334, 0.33}, {0.335, 0.34}, {1.7, 1.0}, {-1.0, 0.0}, {0.0, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 0.0}, {std::numeric_limits<double>::infinity(), 1.0},
      {std::nullopt, std::nullopt}};
  for (const auto& [share, shown] : cases) {
    const auto got = TrayProgress::rounded(share);
    ASSERT_EQ(got.has_value(), shown.has_value());
    // The braces keep the macro's own if and else from pairing with this if. The -99 only fills
    // the failure message when there is no input.
    if (got) { EXPECT_DOUBLE_EQ(*got, *shown) << share.value_or(-99); }
  }
}

TEST(TrayProgressAttention, OnlyLongReadsThatEndInTheBackground) {
  EXPECT_FALSE(TrayProgress::asksAttention(119, false));
  // The limit is inclusive: 119 is too short and 120 is enough. A true second argument overrides
  // the length, as the 600 below shows.
  EXPECT_TRUE(TrayProgress::asksAttention(120, false));
  EXPECT_FALSE(TrayProgress::asksAttention(600, true));
}

TEST(TrayProgressBadge, CountsFromOne) {
  // Zero and negative counts give no badge at all, so the tile does not show a "0".
  EXPECT_FALSE(TrayProgress::badge(0).has_value());
  EXPECT_FALSE(TrayProgress::badge(-3).has_value());
  EXPECT_EQ(TrayProgress::badge(1), "1");
  EXPECT_EQ(TrayProgress::badge(12), "12");
}

TEST(TrayTileBar, AnEmptyBarStillShowsItsDot) {
  const auto empty = TrayTileView::bar(QSizeF(256, 256), 0);
  // At a share of 0 the fill is as wide as it is high, which makes it a dot rather than nothing.
  EXPECT_DOUBLE_EQ(empty.fill.width(), empty.fill.height());
  const auto full = TrayTileView::bar(QSizeF(256, 256), 1);
  // A full bar stops short of the track's right end by 0.18 of the track's height, so a margin
  // stays around the fill.
  EXPECT_NEAR(full.fill.right(), full.track.right() - 0.18 * full.track.height(), 1e-9);
  EXPECT_DOUBLE_EQ(full.frame.left(), full.track.left() - 2);  // 256 / 128
  // At 64 the same division gives 0.5, yet the frame still stands out by 1: its width has a lower
  // bound of one unit.
  EXPECT_DOUBLE_EQ(TrayTileView::bar(QSizeF(64, 64), 0).frame.left(), TrayTileView::bar(QSizeF(64, 64), 0).track.left() - 1);
}

class TrayTileTest : public ModelHarness {};

TEST_F(TrayTileTest, TheBarFollowsTheReadsFromTheSourcesOrTheOlderHistory) {
  AppModel& m = build();
  EXPECT_FALSE(TrayProgress::share(m).has_value());
  reviewOf(m).progress = std::string("Reading your wallets…");
  // Progress text alone says that a read runs but not how far it is, so there is no share to draw.
  EXPECT_FALSE(TrayProgress::share(m).has_value()) << "no reads known yet";
  ReviewProgress cached;
  cached.reads.push_back({"Main", kAddress, Network::base(), ReviewProgress::Read::Cached{}});
  reviewOf(m).reading = cached;
  EXPECT_FALSE(TrayProgress::share(m).has_value()) << "everything from the cache: no bar";
  ReviewProgress reading = cached;
  reading.reads.push_back({"Main", kAddress, Network::ethereum(), ReviewProgress::Read::Started{}});
  reviewOf(m).reading = reading;
  // The expected value comes from the reading view's own function, so the tray and that view must
  // agree on the same reading.
  EXPECT_EQ(TrayProgress::share(m), ReadingView::share(reading));
  reviewOf(m).reading = std::nullopt;
  // The reading was cleared above, so the share can now come only from the older history. The task
  // does no real work; it is there so that a read counts as under way.
  reviewOf(m).olderRead = ReviewModel::ReadTask::start([](std::stop_token) { return Review{}; }, [](ReviewModel::ReadTask::Outcome) {});
  reviewOf(m).olderLeft = std::int64_t{30};
  reviewOf(m).olderOf = std::int64_t{120};
  // 30 left of 120 means 90 done, and 90 / 120 = 0.75.
  EXPECT_DOUBLE_EQ(*TrayProgress::share(m), 0.75);
  // A total of zero would make the share a division by zero, so it has to give no share instead.
  reviewOf(m).olderOf = std::int64_t{0};
  EXPECT_FALSE(TrayProgress::share(m).has_value());
}

TEST_F(TrayTileTest, TheTileRedrawsOnlyWhenTheRoundedShareOrTheBadgeChanges) {
  AppModel& m = build();
  TrayTile tile(m);
  // Building the tile may already draw, so the later counts are compared with this one and not
  // with zero.
  const int first = tile.draws();
  tile.showProgress(0.333);
  EXPECT_EQ(tile.shownShare(), 0.33);
  const int drawn = tile.draws();
  EXPECT_EQ(drawn, first + 1);
  tile.showProgress(0.334);
  // 0.334 rounds to the 0.33 already on the tile, so nothing visible changes and the draw count
  // must stand still.
  EXPECT_EQ(tile.draws(), drawn);
  tile.showProgress(std::nullopt);
  EXPECT_FALSE(tile.shownShare().has_value());
  tile.showBadge(2);
  EXPECT_EQ(tile.shownBadge(), "2");
  const int badged = tile.draws();
  tile.showBadge(2);
  EXPECT_EQ(tile.draws(), badged);
  tile.showBadge(0);
  EXPECT_FALSE(tile.shownBadge().has_value());
}

TEST_F(TrayTileTest, TheMenuFollowsTheWalletsTheReadAndTheStop) {
  using Items = std::vector<std::pair<std::string, bool>>;
  const auto menu = [](AppModel& m) {
    // Items are reduced to title and enabled state because their actions cannot be compared with
    // each other.
    Items out;
    for (const auto& item : TrayMenu::items(m)) out.emplace_back(item.title, item.enabled);
    return out;
  };
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  // The order is part of the check: the lines below reach the read item at index 0 and the stop
  // item at index 2.
  EXPECT_EQ(menu(m), (Items{{"Read Again", true}, {"Add Wallet…", true}, {"Stop for Today", true}}));
  reviewOf(m).progress = std::string("Reading your wallets…");
  EXPECT_EQ(menu(m)[0], (std::pair<std::string, bool>{"Read Again", false}));
  reviewOf(m).progress = std::nullopt;
  // Both ends are set from the published clock, so the stop holds now whatever time the harness
  // starts at.
  dayOf(m).manualStop = ManualStop{*publishedOf(m).clock - 60, *publishedOf(m).clock + 3600};
  EXPECT_EQ(menu(m)[2], (std::pair<std::string, bool>{"End Stop…", true}));
  dayOf(m).manualStop = std::nullopt;
  // Setting a stop from the menu takes effect at once, with no question in between; only ending
  // one asks.
  TrayMenu::items(m)[2].run();
  EXPECT_TRUE(dayOf(m).stopHolds());
  // Cleared before the sample wallets come in, so that the last check sees a stop item that is
  // disabled for the sample and not because a stop holds.
  dayOf(m).manualStop = std::nullopt;
  publishedOf(m).wallets = Sample::wallets();
  EXPECT_EQ(menu(m)[2], (std::pair<std::string, bool>{"Stop for Today", false}));
  EXPECT_EQ(TrayProgress::badgeCount(m), 0);
}

}  // namespace tray_tile_tests
}  // namespace
}  // namespace qx::app

#include "Shell/AppLinks.h"
#include "Shell/Services.h"

namespace qx::app {
namespace {
namespace services_tests {  // the file's own names, apart from its folder's in the unity build

TEST(ServicesText, TheFirstLineThatHoldsSomethingTrimmedOfBlanks) {
  EXPECT_EQ(Services::text("   0xabc  \nsecond line"), "0xabc");
  // Leading blank lines are skipped, with tabs and carriage returns counted as blank. The Unicode
  // line separator ends a line just as a newline does.
  EXPECT_EQ(Services::text("\n\t \r\n  BONK\u2028next"), "BONK");
  EXPECT_EQ(Services::text("first\u2029second"), "first");
  EXPECT_EQ(Services::text("a\vb"), "a");
  // Text with nothing but blanks and line ends gives no value rather than an empty string, so
  // callers have one case to test.
  EXPECT_FALSE(Services::text("  \n\t\r\n \u2028 ").has_value());
  EXPECT_FALSE(Services::text("").has_value());
}

class ServicesTest : public ModelHarness {};

/// A review object that finds the token of every token link and knows nothing else of it.
class ResolvingReviewer : public QuietReviewer {
 public:
  std::optional<AssetID> resolve(const TokenLink& link) override {
    // Counted before the link is looked at, so a count of zero proves that nobody asked at all,
    // not just that no token was found.
    ++resolved;
    return link.asToken() ? std::optional<AssetID>(*link.asToken()) : std::nullopt;
  }
  // Atomic so that the test can read the count even when resolve() is called on another thread.
  std::atomic<int> resolved{0};
};

TEST_F(ServicesTest, AddWalletOpensTheSheetWithTheAddressAndBlankTextDoesNothing) {
  AppModel& m = build();
  // The router is declared before the services that are given it, so it is also destroyed after
  // them.
  LinkRouter links(m);
  Services services(m, links);
  services.addWallet("  \n ");
  EXPECT_FALSE(*walletsOf(m).addingWallet);
  services.addWallet("  0x1111111111111111111111111111111111111111 \nmore");
  EXPECT_TRUE(*walletsOf(m).addingWallet);
  // The blanks around the address and the second line are gone, so the sheet starts with the bare
  // address.
  EXPECT_EQ(*walletsOf(m).walletToAdd, "0x1111111111111111111111111111111111111111");
}

TEST_F(ServicesTest, CheckTokenOpensTheCheckCardOfTheFirstLineAndBlankTextOpensNothing) {
  // The test keeps its own share in the reviewer, so it can read the count after the factory below
  // has handed the object to the model.
  auto resolving = std::make_shared<ResolvingReviewer>();
  AppSetup made = setup();
  made.makeReviewer = [resolving](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                                  const std::shared_ptr<PriceTape>&,
                                  const std::shared_ptr<ControlBook>&) -> std::shared_ptr<ReviewActor> { return resolving; };
  storeWallets({wallet(kAddress)});
  build(std::move(made));
  AppModel& m = *model;
  settle();
  // A review is put in only when the build and settling left none, so the check runs with one
  // published either way.
  if (!*publishedOf(m).review) publishedOf(m).review = std::make_shared<const Review>(complete());
  LinkRouter links(m);
  Services services(m, links);

  services.checkToken(" \n\t\u2028 ");
  settle();
  EXPECT_EQ(resolving->resolved, 0);
  EXPECT_FALSE(positionsOf(m).card->has_value());

  const std::string token = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
  services.checkToken(QString::fromStdString("   " + token + "  \nsecond line"));
  // The token is resolved in the background, so the card appears some time after the call returns
  // and the test has to wait for it.
  until([&] { return positionsOf(m).card->has_value(); });
  // A bare address names no network, so the card is expected on the default one.
  EXPECT_EQ((*positionsOf(m).card)->asset, AssetID::token(positionsOf(m).defaultTokenNetwork(), token));
  positionsOf(m).closeCard();
}

}  // namespace services_tests
}  // namespace
}  // namespace qx::app

#include <QImage>
#include <QPixmap>

#include "Shell/MenuBar.h"
#include "Theme/Overall.h"

namespace qx::app {
namespace {
namespace tray_picture_tests {  // the file's own names, apart from its folder's in the unity build

// The tray's picture of each state reads on a dark tray bar: at least a third of what it draws
// is light, the rest the dark outline that keeps it readable on a light one. The thin symbols
// (the dashed ring of a day with no rule, the warning's outline) once went under their own
// dark outline, under a tenth light, and vanished there.
TEST(TrayPicture, EveryStateDrawsLightInkOnADarkTray) {
  // A fixed moment, with the calendar and language fixed below, keeps the pictures the same on
  // whatever day and machine they are drawn.
  constexpr Date kNow = 1'780'000'000;
  const std::pair<const char*, std::optional<StandingSummary>> states[] = {
      {"no rule", std::nullopt},
      {"clear", StandingSummary{}},
      {"wait", [] {
         StandingSummary s;
         s.overall = StandingSummary::Wait{kNow + 1'260};
         return s;
       }()},
      {"stop", [] {
         StandingSummary s;
         s.overall = StandingSummary::Stop{kNow + 3'600};
         return s;
       }()},
      {"act", [] {
         StandingSummary s;
         s.overall = StandingSummary::Act{2};
         return s;
       }()},
  };
  for (const auto& [name, summary] : states) {
    const QImage picture = StandingLabel::picture(Overall(summary, kNow, Calendar::utc(), "en_US"), 32).toImage();
    int ink = 0;
    int light = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        // Pixels less than half opaque are background or soft edges and count neither as ink nor
        // as light.
        if (pixel.alpha() < 128) continue;
        ++ink;
        if (pixel.lightness() > 160) ++light;
      }
    // Without this an empty picture would pass the next check, since 3 * 0 >= 0.
    EXPECT_GT(ink, 0) << name;
    // The third is checked in whole numbers: of 300 drawn pixels 100 light ones pass, as 3 * 100 =
    // 300, and 99 fail with 297.
    EXPECT_GE(3 * light, ink) << name << ": " << light << " light of " << ink << " drawn";
  }
}

}  // namespace tray_picture_tests
}  // namespace
}  // namespace qx::app
