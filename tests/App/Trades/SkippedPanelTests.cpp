// The panel of transactions left out of the results, and the rounded durations of the
// attention list.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Onboarding/NeedsYou.h"
#include "App/Shots.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Trades/SkippedPanel.h"

namespace qx::app {
namespace {

// Checks how transactions left out of the results are turned into text, links and widgets, and how
// time spans are rounded for display. One fixture of three transactions feeds most of the panel
// tests: the static text and link functions are called on it directly, then the same data goes
// through a real panel as the pane and as the inline form. The browser callback, text zoom and
// theme are shared by the whole process, so the fixture class puts them back after each test. The
// duration tests at the end use none of that state.
constexpr std::string_view kWJ = "\u2060";
// The expected strings are spelled with these two characters, which look like nothing or like a
// plain space in a failure message. The word joiner forbids a line break between the letters of a
// symbol, the no-break space one between amount and symbol.
constexpr std::string_view kNBSP = "\u00a0";

// Each transaction gets the same fixed time, which the heading check relies on: it expects the
// text made from 1'780'000'000 to reappear in a fixture heading.
SkippedTx tx(Network network, std::string id, std::vector<SkippedTx::Leg> sent, std::vector<SkippedTx::Leg> got) {
  SkippedTx made;
  made.network = std::move(network);
  made.txID = std::move(id);
  made.time = 1'780'000'000;
  made.sent = std::move(sent);
  made.got = std::move(got);
  return made;
}

// The order matters, since tests pick entries by index: 0 has both sides, 1 only received, 2 only
// sent. Entries 0 and 1 have an explorer page and 2, on a venue, has none, so three cards give two
// link buttons.
std::vector<SkippedTx> fixture() {
  return {tx(Network::base(), "0x9f3c1a", {{"USDC", 120}, {"WETH", 0.5}}, {{"UNI-V2", 3.21}}),
          tx(Network::solana(), "5Kq8sTxSig", {}, {{"BONK", 3'400'000}}),
          tx(Network::coinbase(), "cb-7741", {{"USD", 250}}, {})};
}

class SkippedPanelTests : public testing::Test {
 protected:
  // Without this a callback set by one test would outlive the local vector it captures by
  // reference, and the last zoom and dark theme of the shots would carry into later tests.
  void TearDown() override {
    SkippedPanel::setBrowser({});
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

TEST_F(SkippedPanelTests, LegsKeepEachAmountWithItsSymbolAndJoinTheParts) {
  const std::string bonk = "B" + std::string(kWJ) + "O" + std::string(kWJ) + "N" + std::string(kWJ) + "K";
  EXPECT_EQ(SkippedPanel::leg({"BONK", 3400}, "en_US"), "3,400" + std::string(kNBSP) + bonk);
  // One character: no joiner at all; a letter with its combining accent stays whole.
  EXPECT_EQ(SkippedPanel::leg({"X", 1}, "en_US"), "1" + std::string(kNBSP) + "X");
  // Joiners go between whole characters as a reader sees them, not between code points: e and
  // U+0301 stay together and the single joiner stands before T.
  EXPECT_EQ(SkippedPanel::leg({"e\u0301T", 2}, "en_US"), "2" + std::string(kNBSP) + "e\u0301" + std::string(kWJ) + "T");

  const auto all = fixture();
  const std::string usdc = "U" + std::string(kWJ) + "S" + std::string(kWJ) + "D" + std::string(kWJ) + "C";
  const std::string weth = "W" + std::string(kWJ) + "E" + std::string(kWJ) + "T" + std::string(kWJ) + "H";
  const std::string lp = "U" + std::string(kWJ) + "N" + std::string(kWJ) + "I" + std::string(kWJ) + "-" + std::string(kWJ) +
                         "V" + std::string(kWJ) + "2";
  // Both parts, " · " between them; the legs of a part joined with ", ".
  EXPECT_EQ(SkippedPanel::legs(all[0], "en_US"), "Sent 120" + std::string(kNBSP) + usdc + ", 0.5" + std::string(kNBSP) + weth +
                                                     " \u00b7 Received 3.21" + std::string(kNBSP) + lp);
  // Only what came in, or only what went out.
  EXPECT_EQ(SkippedPanel::legs(all[1], "en_US").rfind("Received ", 0), 0U);
  EXPECT_EQ(SkippedPanel::legs(all[1], "en_US").find("Sent"), std::string::npos);
  EXPECT_EQ(SkippedPanel::legs(all[2], "en_US").rfind("Sent 250", 0), 0U);
  EXPECT_EQ(SkippedPanel::legs(all[2], "en_US").find("Received"), std::string::npos);
  // Neither: no text.
  EXPECT_EQ(SkippedPanel::legs(tx(Network::base(), "0x1", {}, {}), "en_US"), "");
}

// A token symbol is outside text: markup in it stays as written, and line breaks and
// direction overrides are dropped so it cannot break or reorder the line.
TEST_F(SkippedPanelTests, AHostileSymbolIsShownAsWrittenAndCannotBreakTheLine) {
  // The line break and U+202E must go before the joiners are placed: ten characters remain with
  // nine joiners, and R and U have exactly one between them.
  const std::string leg = SkippedPanel::leg({"<b>R\nUG</b>\u202e", 1}, "en_US");
  std::string expected = "1" + std::string(kNBSP);
  const std::string letters[] = {"<", "b", ">", "R", "U", "G", "<", "/", "b", ">"};
  for (std::size_t i = 0; i < std::size(letters); ++i) expected += (i ? std::string(kWJ) : "") + letters[i];
  EXPECT_EQ(leg, expected);

  SkippedPanel panel({tx(Network::base(), "0xbad", {{"<img src=x>&amp;", 1}}, {})}, true, true);
  const auto labels = panel.findChildren<QLabel*>();
  bool found = false;
  for (const QLabel* label : labels) {
    // A QLabel left on its default format guesses whether its text is rich text, so the format is
    // checked on each label and not only on the one with the symbol.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // The label holds a joiner between the symbol's characters, so the search would find nothing
    // unless they are taken out first.
    if (QString(label->text()).remove(QChar(0x2060)).contains(QStringLiteral("<img src=x>&amp;"))) found = true;
  }
  EXPECT_TRUE(found);  // the markup and the entity are shown as typed, not read
}

TEST_F(SkippedPanelTests, ExplorerLinksAppendTheEncodedIdToAnHttpsPrefix) {
  struct Case {
    std::string prefix;
    std::string id;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"https://etherscan.io/tx/", "0xabc123", "https://etherscan.io/tx/0xabc123"},
      {"https://solscan.io/tx/", "5Kq8sTxSig", "https://solscan.io/tx/5Kq8sTxSig"},
      // Delimiters in the id cannot make a path step, query, fragment or login of their own.
      {"https://solscan.io/tx/", "a/b?c#d", "https://solscan.io/tx/a%2Fb%3Fc%23d"},
      {"https://etherscan.io/tx/", "../../x@evil.com", "https://etherscan.io/tx/..%2F..%2Fx%40evil.com"},
      {"https://etherscan.io/tx/", "id with space", "https://etherscan.io/tx/id%20with%20space"},
      {"", "0xabc", std::nullopt},                          // no explorer
      {"https://etherscan.io/tx/", "", std::nullopt},       // no id
      {"http://etherscan.io/tx/", "0xabc", std::nullopt},   // not https
      {"javascript:alert(1)//", "0xabc", std::nullopt},
      {"file:///etc/", "passwd", std::nullopt},
      {"https:///tx/", "0xabc", std::nullopt},              // no host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + " + " + c.id);
    const auto url = SkippedPanel::explorerLink(c.prefix, c.id);
    // This has to be an ASSERT: it stops the test before the next line could read an expected
    // address that is not there.
    ASSERT_EQ(url.has_value(), c.url.has_value());
    // FullyEncoded keeps the escapes visible. The default form of toString would show %20 as a
    // blank again and the comparison with the encoded text would fail.
    if (url) { EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), *c.url); }
  }
  // The networks' own prefixes: a venue has none.
  const auto all = fixture();
  ASSERT_TRUE(SkippedPanel::link(all[0]).has_value());
  EXPECT_EQ(SkippedPanel::link(all[0])->toString().toStdString(), "https://basescan.org/tx/0x9f3c1a");
  EXPECT_FALSE(SkippedPanel::link(all[2]).has_value());
}

TEST_F(SkippedPanelTests, TimesAndCountTexts) {
  // 2026-05-28 20:26:40 UTC.
  const std::string time = SkippedPanel::time(1'780'000'000, Calendar::utc(), "en_US");
  // The start and the PM are checked apart, so the test does not depend on which kind of space the
  // locale data puts between them.
  EXPECT_EQ(time.rfind("May 28, 8:26", 0), 0U) << time;
  EXPECT_NE(time.find("PM"), std::string::npos) << time;
  // Tokyo is nine hours ahead of UTC, so 20:26 on the 28th becomes 05:26 on the 29th: the calendar
  // moves the day as well as the hour, and the locale sets the day first on a 24-hour clock.
  EXPECT_EQ(SkippedPanel::time(1'780'000'000, Calendar("Asia/Tokyo"), "en_GB"), "29 May, 05:26");
  EXPECT_EQ(SkippedPanel::heading(fixture()[0], Calendar::utc(), "en_US"), time + " \u00b7 Base");

  EXPECT_EQ(SkippedPanel::disclosureText(1), "Not included \u00b7 1 transaction");
  EXPECT_EQ(SkippedPanel::disclosureText(3), "Not included \u00b7 3 transactions");
}

TEST_F(SkippedPanelTests, ThePaneShowsTheSummaryAndOneCardPerTransaction) {
  // The second flag selects the pane, the first is the open state of the inline form. With no
  // transactions the pane still shows its summary, while the inline form hides itself.
  SkippedPanel empty({}, true, true);
  EXPECT_TRUE(empty.isOpen());
  EXPECT_EQ(empty.findChildren<Summary*>().size(), 1);
  EXPECT_TRUE(empty.linkButtons().empty());
  EXPECT_EQ(empty.disclosure(), nullptr);

  std::vector<QUrl> opened;
  SkippedPanel::setBrowser([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  SkippedPanel panel(fixture(), false, true);
  EXPECT_TRUE(panel.isOpen());  // the pane ignores the inline state
  const auto links = panel.linkButtons();
  ASSERT_EQ(links.size(), 2U);  // the venue's card has no button
  EXPECT_EQ(links[0]->accessibleName(), QStringLiteral("Open in Block Explorer"));
  // The buttons follow the order of the transactions that have a page, so the second one belongs
  // to the Solana entry.
  links[1]->click();
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0].toString(), QStringLiteral("https://solscan.io/tx/5Kq8sTxSig"));
}

TEST_F(SkippedPanelTests, TheInlineFormDisclosesItsGridAndDrawsNothingWhenEmpty) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* nothing = new SkippedPanel({}, true, false);
  // Adding the panel to the layout makes it a child of the host, which deletes it. Showing the
  // host would show the child too, so the panel has to hide itself when it has nothing to list.
  column->addWidget(nothing);
  host.show();
  QApplication::processEvents();
  EXPECT_FALSE(nothing->isVisible());  // not even the disclosure line
  EXPECT_EQ(nothing->disclosure(), nullptr);

  SkippedPanel panel(fixture(), false, false);
  panel.show();
  ASSERT_NE(panel.disclosure(), nullptr);
  EXPECT_EQ(panel.disclosure()->accessibleName(), QStringLiteral("Not included \u00b7 3 transactions"));
  EXPECT_EQ(panel.disclosure()->toolTip(), QStringLiteral("Show these transactions"));
  EXPECT_TRUE(panel.linkButtons().empty());  // closed: no grid shown

  panel.disclosure()->click();
  EXPECT_TRUE(panel.isOpen());
  EXPECT_EQ(panel.disclosure()->toolTip(), QStringLiteral("Show less"));
  // The buttons are asked for again after the click, because the closed panel reported none.
  const auto links = panel.linkButtons();
  ASSERT_EQ(links.size(), 2U);
  EXPECT_EQ(links[0]->accessibleName(), QStringLiteral("Open in block explorer"));
  panel.disclosure()->click();
  EXPECT_FALSE(panel.isOpen());

  // The disclosure line is drawn in the muted colour, not in the button text colour.
  const QImage line = panel.disclosure()->grab().toImage();
  EXPECT_GT(shots::count(line, Theme::color(PaletteColor::muted)), 5);
  EXPECT_EQ(shots::count(line, Theme::color(PaletteColor::ink)), 0);

  // A browser that cannot be reached is said, not swallowed.
  SkippedPanel::setBrowser([](const QUrl&) { return false; });
  EXPECT_FALSE(SkippedPanel::openInBrowser(fixture()[0]));
  EXPECT_FALSE(SkippedPanel::openInBrowser(fixture()[2]));  // no page at all
}

TEST_F(SkippedPanelTests, Shots) {
  // Two themes by two zooms, each drawn as inline closed, inline open and pane, give twelve
  // pictures. The suffix keeps their names apart, as in "skipped-inline-open-dark-1.3".
  for (const bool dark : {false, true})
    for (const double zoom : {1.0, 1.3}) {
      // Theme and zoom are set before the widgets are built, so each panel is made and drawn under
      // the settings its file name states.
      Theme::shared().apply(dark ? Appearance::dark : Appearance::light);
      TextZoom::shared().setScale(zoom);
      const QString suffix = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(zoom);
      for (const bool open : {false, true}) {
        QWidget frame;
        frame.setAutoFillBackground(true);
        frame.setFixedWidth(520);
        auto* column = new QVBoxLayout(&frame);
        column->addWidget(new SkippedPanel(fixture(), open, false));
        // The stretch takes up spare height, so the panel stays at the top and is not pulled
        // apart.
        column->addStretch(1);
        const QImage image = shots::draw(frame, QStringLiteral("skipped-inline-%1").arg(open ? "open" : "closed") + suffix);
        EXPECT_FALSE(image.isNull());
      }
      QWidget pane;
      pane.setAutoFillBackground(true);
      pane.setFixedWidth(340);
      auto* column = new QVBoxLayout(&pane);
      column->addWidget(new SkippedPanel(fixture(), true, true));
      column->addStretch(1);
      const QImage image = shots::draw(pane, QStringLiteral("skipped-pane") + suffix);
      // The cards sit on the well colour.
      EXPECT_GT(shots::count(image, Theme::color(PaletteColor::well)), 1000);
    }
}

// ---- Rounded durations ---------------------------------------------------------------------------

TEST(RoundedDurations, WholeDaysFromTwoDaysAndWholeHoursFromTwoHours) {
  struct Case {
    double seconds;
    double shown;
  };
  // The cases sit on both sides of each limit. 7'199 is under two hours and stays as it is; 9'000
  // is 2.5 hours and rounds up to 3, or 10'800. From 172'800 on whole days count: 212'400 is about
  // 2.46 days and gives 2, 216'000 is 2.5 and gives 3. Negative spans come back unchanged.
  for (const Case& c : {Case{7'199, 7'199}, Case{7'200, 7'200}, Case{9'000, 10'800}, Case{172'799, 172'800},
                        Case{212'400, 172'800}, Case{216'000, 259'200}, Case{-5'000, -5'000}, Case{0, 0},
                        Case{45, 45}, Case{5'400, 5'400}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(NeedsYou::roundedSeconds(c.seconds), c.shown);
  }
  EXPECT_EQ(NeedsYou::roughly(9'000, "en_US"), "3 hours");
  EXPECT_EQ(NeedsYou::roughly(212'400, "en_US"), "2 days");
  EXPECT_EQ(NeedsYou::roughly(5'400, "en_US"), "1.5 hours");
  // One second short of two days still rounds by hours, to 48, and the text then names that as
  // days: the unit follows the rounded value.
  EXPECT_EQ(NeedsYou::roughly(172'799, "en_US"), "2 days");
  // No made-up figure for a span that is not a number.
  EXPECT_EQ(NeedsYou::roughly(std::numeric_limits<double>::quiet_NaN(), "en_US"), "\u2014");
  EXPECT_EQ(NeedsYou::roughly(std::numeric_limits<double>::infinity(), "en_US"), "\u2014");
}

}  // namespace
}  // namespace qx::app
