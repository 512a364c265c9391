/*
 * Checks the tabs of the band: their identity, texts, symbols and groups, and that the symbols can
 * be drawn. A BandTab is made either from a Lens or from one of its own cases, and both kinds
 * answer the same questions, so one table of expected values covers a sample of each. Loops over
 * allLenses() then hold the rules that must be true of every lens. The last test follows a tab's
 * symbol name through symbolGlyph() to a character and asks the font's metrics for it, so it
 * depends on DejaVu Sans being installed.
 */
#include <gtest/gtest.h>

#include <set>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include "Model/Band.h"
#include "Model/Lens.h"
#include "Theme/Tabs.h"

namespace qx::app {
namespace {

TEST(BandTabs, IdentityTitlesAndGroups) {
  const BandTab fees = BandTab::of(Lens::fees);
  EXPECT_EQ(fees, BandTab::of(Lens::fees));
  // Equal tabs must hash alike, or a hashed container would miss a tab that was built a second
  // time.
  EXPECT_EQ(std::hash<BandTab>{}(fees), std::hash<BandTab>{}(BandTab::of(Lens::fees)));
  EXPECT_EQ(fees.id(), "lens.fees");
  // A tab made from a lens must never be taken for one made from a case, so the two kinds differ
  // in equality, and for this pair in the hash too.
  EXPECT_NE(BandTab::of(Lens::hour), BandTab::of(BandTab::Case::rules));
  EXPECT_NE(std::hash<BandTab>{}(BandTab::of(Lens::hour)), std::hash<BandTab>{}(BandTab::of(BandTab::Case::rules)));

  struct Case {
    BandTab tab;
    std::string id, title, symbol;
    // Says only whether a description exists; its wording is not compared. A group of nullopt
    // means the tab belongs to none, as with rules, days and habits.
    bool about;
    std::optional<BandTab::Group> group;
  };
  using G = BandTab::Group;
  using C = BandTab::Case;
  const std::vector<Case> cases{
      {BandTab::of(C::rules), "rules", "With your rules", "checklist", false, std::nullopt},
      {BandTab::of(C::days), "days", "Days", "calendar", false, std::nullopt},
      {BandTab::of(C::habits), "habits", "Habits", "list.number", false, std::nullopt},
      {BandTab::of(C::shadows), "shadows", "Other rules", "square.on.square", true, G::compare},
      {BandTab::of(C::thesis), "thesis", "Stamps", "checkmark.seal", true, G::you},
      {BandTab::of(C::money), "money", "Money in and out", "banknote", true, G::money},
      {BandTab::of(C::outlook), "outlook", "Next 100 trades", "chart.line.uptrend.xyaxis", true, G::money},
      {BandTab::of(C::people), "people", "Wallets like yours", "person.2", true, G::compare},
      {BandTab::of(C::passBook), "passBook", "Tokens you checked", "eye", true, G::you},
      {BandTab::of(Lens::hour), "lens.hour", "Hour of day", "clock", false, G::buy},
      {BandTab::of(Lens::sellers), "lens.sellers", "Sellers", "person.crop.circle.badge.exclamationmark", false, G::buy},
      {BandTab::of(Lens::chains), "lens.chains", "Chains", "link", false, G::trade},
      {BandTab::of(Lens::state), "lens.state", "Drift", "waveform.path.ecg", false, G::you},
      {BandTab::of(Lens::network), "lens.network", "Network", "network", false, G::compare},
      {BandTab::of(Lens::holds), "lens.holds", "Costly holds", "arrowtriangle.down", false, G::trade},
      {BandTab::of(Lens::ev), "lens.ev", "Result against EV", "dice", false, G::compare},
  };
  std::set<std::string> ids;
  for (const auto& c : cases) {
    EXPECT_EQ(c.tab.id(), c.id);
    EXPECT_EQ(c.tab.title(), c.title) << c.id;
    EXPECT_EQ(c.tab.symbol(), c.symbol) << c.id;
    EXPECT_EQ(c.tab.about().has_value(), c.about) << c.id;
    EXPECT_EQ(c.tab.group(), c.group) << c.id;
    ids.insert(c.tab.id());
  }
  // The set drops duplicates, so equal sizes prove that no two tabs in the table share an id.
  EXPECT_EQ(ids.size(), cases.size());
  // Every lens tab has no description and a group.
  for (auto lens : allLenses()) {
    EXPECT_FALSE(BandTab::of(lens).about());
    EXPECT_TRUE(BandTab::of(lens).group());
  }
  EXPECT_EQ(title(BandTab::Group::you), "Your signs and notes");
  EXPECT_EQ(allBandGroups().size(), 5u);
  EXPECT_EQ(BandTab::sidebar().size(), 5u);
  EXPECT_EQ(BandTab::sidebar()[2], BandTab::of(Lens::marketCap));
}

// Every tab's mark is drawn from the theme's symbol table in the interface font: a symbol
// missing from either leaves the tab's row in the sidebar and gallery without its icon.
TEST(BandTabs, EveryTabsSymbolHasAGlyphInTheFont) {
  const QFont dejaVu(QStringLiteral("DejaVu Sans"));
  // Qt silently substitutes another font when a family is missing. QFontInfo tells which one was
  // really picked, and the test stops here because glyphs found in a substitute would prove
  // nothing.
  ASSERT_EQ(QFontInfo(dejaVu).family(), QStringLiteral("DejaVu Sans"));
  const QFontMetrics metrics(dejaVu);
  using C = BandTab::Case;
  std::vector<BandTab> tabs;
  // These cases are listed by hand, while the lenses come from allLenses(): a new lens is covered
  // by itself, a new case only once it is added here.
  for (C which : {C::rules, C::days, C::habits, C::shadows, C::thesis, C::money, C::outlook, C::people, C::passBook})
    tabs.push_back(BandTab::of(which));
  for (Lens lens : allLenses()) tabs.push_back(BandTab::of(lens));
  for (const BandTab& tab : tabs) {
    SCOPED_TRACE(tab.id());
    const auto glyph = symbolGlyph(tab.symbol());
    ASSERT_TRUE(glyph.has_value()) << tab.symbol();
    // The check takes a whole code point, because a character outside the basic plane fills two
    // QChars and neither half could be looked up alone.
    EXPECT_TRUE(metrics.inFontUcs4(glyph->toUcs4().front())) << tab.symbol();
  }
}

}  // namespace
}  // namespace qx::app
