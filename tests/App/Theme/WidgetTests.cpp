#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

#include "App/Shots.h"
#include "Harness/SurfaceRender.h"
#include "Theme/Components.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Draws widgets offscreen in light and dark. With QX_UI_SHOTS set to a folder, each drawing
// is also written there as a PNG, to look at.
class WidgetTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }

  // Drawn as the key window draws it, after its layouts have settled.
  static QImage draw(QWidget& widget, const char* name) { return shots::draw(widget, QString::fromUtf8(name)); }

  // Whether any pixel of the image has about this colour.
  static bool shows(const QImage& image, const QColor& colour) { return shots::count(image, colour) > 0; }
};

// A page of the shared components, as a trader would meet them.
struct Sheet {
  QWidget page;
  Panel* panel;
  PanelHeader* header;
  Summary* summary;
  QWidget* tags;
  AppButton* ink;

  Sheet() {
    page.setAutoFillBackground(true);
    page.setFixedWidth(560);
    auto* column = new QVBoxLayout(&page);
    panel = new Panel(&page);
    header = new PanelHeader(QStringLiteral("Your exits"), QStringLiteral("What selling at other moments would have kept."), panel);
    panel->body()->addWidget(header);
    panel->body()->addWidget(new Eyebrow(QStringLiteral("KEPT THIS WEEK"), PaletteColor::gain, panel));
    summary = new Summary(
        "You sell winners within ten minutes of buying. Holding them for the hour that your best trades took would "
        "have kept $1,240 more over the last month of trading, mostly on Base.",
        panel);
    panel->body()->addWidget(summary);
    tags = new QWidget(panel);
    auto* flow = new FlowLayout(tags, 6);
    for (const char* tag : {"<b>fomo</b>", "late entry", "size up", "revenge", "news", "chased pump", "weekend"})
      flow->addWidget(new Tag(QString::fromUtf8(tag), PaletteColor::accentInk, PaletteColor::accentSoft, tags));
    panel->body()->addWidget(tags);
    auto* buttons = new QHBoxLayout;
    ink = new AppButton(QStringLiteral("Follow"), ButtonKind::ink);
    buttons->addWidget(ink);
    buttons->addWidget(new AppButton(QStringLiteral("Test the rule"), ButtonKind::rule));
    buttons->addWidget(new AppButton(QStringLiteral("Export"), ButtonKind::edged));
    buttons->addWidget(new AppButton(QStringLiteral("Later"), ButtonKind::quiet));
    auto* disabled = new AppButton(QStringLiteral("Off"), ButtonKind::ink);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    buttons->addWidget(new IconButton(QStringLiteral("\u2026"), QStringLiteral("More"), 26, 13));
    buttons->addWidget(new CloseButton(QStringLiteral("Close")));
    panel->body()->addLayout(buttons);
    column->addWidget(panel);
  }
};

TEST_F(WidgetTests, ComponentsDrawInLightAndDark) {
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    Sheet sheet;
    const QImage image = draw(sheet.page, appearance == Appearance::light ? "components-light" : "components-dark");
    ASSERT_FALSE(image.isNull());
    // The panel's surface and the ink button's fill are drawn from the palette.
    EXPECT_TRUE(shows(image, Theme::color(PaletteColor::surface)));
    EXPECT_TRUE(shows(image, Theme::color(PaletteColor::inkFill)));
    EXPECT_TRUE(shows(image, Theme::color(PaletteColor::accent)));
    // The long summary shows its first sentence with the rest behind the information button.
    EXPECT_EQ(sheet.summary->label()->text(), QStringLiteral("You sell winners within ten minutes of buying."));
    ASSERT_NE(sheet.summary->about(), nullptr);
  }
}

TEST_F(WidgetTests, SizesFollowTheTextZoom) {
  Sheet usual;
  draw(usual.page, "components-zoom-1.0");
  const int usualHeight = usual.ink->sizeHint().height();
  EXPECT_EQ(usualHeight, 26);
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(usual.ink->sizeHint().height(), 34);  // still regular, at zoomed(26)
  Sheet zoomed13;
  const QImage image = draw(zoomed13.page, "components-zoom-1.3");
  EXPECT_EQ(zoomed13.ink->sizeHint().height(), 34);
  EXPECT_GT(zoomed13.header->titleLabel()->font().pointSizeF(), usual.header->captionLabel()->font().pointSizeF());
  // A close button is zoomed(26) across at every zoom; an icon button keeps its own size.
  EXPECT_EQ(CloseButton(QStringLiteral("Close")).sizeHint(), QSize(34, 34));
  EXPECT_EQ(IconButton(QStringLiteral("x"), QStringLiteral("x"), 26, 13).sizeHint(), QSize(26, 26));
  EXPECT_FALSE(image.isNull());
}

// Wrapped rows of tags get their whole height in the panel at every zoom: each tag lies inside
// the flow, and the flow ends above the button row that follows it.
TEST_F(WidgetTests, WrappedTagsAreNeverClipped) {
  for (double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    Sheet sheet;
    draw(sheet.page, scale == 1.0 ? "tags-zoom-1.0" : "tags-zoom-1.3");
    const QList<Tag*> tags = sheet.tags->findChildren<Tag*>();
    ASSERT_EQ(tags.size(), 7);
    EXPECT_GT(tags.back()->y(), tags.front()->y());  // the last tags wrap onto a second row
    for (const Tag* tag : tags) {
      SCOPED_TRACE(tag->text().toStdString());
      EXPECT_EQ(tag->size(), tag->sizeHint());
      EXPECT_TRUE(sheet.tags->rect().contains(tag->geometry())) << "tag " << tag->y() << "+" << tag->height()
                                                                << " in a flow " << sheet.tags->height() << " high";
    }
    const QRect flow = sheet.tags->geometry();
    const QRect button(sheet.ink->mapTo(sheet.panel, QPoint(0, 0)), sheet.ink->size());
    EXPECT_LT(flow.bottom(), button.top());
    // A taller panel keeps its rows at the top, each at its own height.
    sheet.page.resize(sheet.page.width(), sheet.page.height() + 200);
    QApplication::processEvents();
    EXPECT_GT(sheet.panel->height(), sheet.panel->layout()->geometry().height() + 100);
    EXPECT_EQ(sheet.tags->geometry(), flow);
    // A flow is never squeezed below one row, whatever it is offered.
    EXPECT_GE(sheet.tags->minimumSizeHint().height(), tags.front()->height());
  }
}

TEST_F(WidgetTests, OutsideTextIsNeverMarkup) {
  const QString symbol = QStringLiteral("<img src=x>PEPE<b>");
  ThemedLabel label(symbol, 12, QFont::Normal, PaletteColor::ink);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  PanelHeader header(symbol, symbol);
  EXPECT_EQ(header.titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(header.captionLabel()->textFormat(), Qt::PlainText);
  Summary summary(symbol.toStdString());
  EXPECT_EQ(summary.label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(summary.label()->text(), symbol);

  // Tooltips carrying outside text are escaped, so they read as written.
  RuleChip chip("<b>Skip</b> tokens under 1h", RuleState::trying, true);
  EXPECT_EQ(chip.toolTip(), QStringLiteral("&lt;b&gt;Skip&lt;/b&gt; tokens under 1h \u00b7 Test"));
  IconButton icon(QStringLiteral("x"), QStringLiteral("<i>Copy</i>"), 26, 13);
  EXPECT_EQ(icon.toolTip(), QStringLiteral("&lt;i&gt;Copy&lt;/i&gt;"));
  EXPECT_EQ(plainToolTip("a & b"), QStringLiteral("a &amp; b"));
}

TEST_F(WidgetTests, PanelsInsidePanelsDrawNothing) {
  QWidget container;
  container.setProperty("qxInPanel", true);
  auto* layout = new QVBoxLayout(&container);
  auto* panel = new Panel;
  auto* header = new PanelHeader(QStringLiteral("Title"), QStringLiteral("Caption"));
  panel->body()->addWidget(header);
  layout->addWidget(panel);
  container.ensurePolished();
  EXPECT_TRUE(panel->nested());
  EXPECT_EQ(panel->body()->contentsMargins(), QMargins());
  EXPECT_TRUE(header->titleLabel()->isHidden());
  EXPECT_EQ(header->captionLabel()->font().pointSizeF(), Theme::ui(12.5).pointSizeF());

  Panel alone;
  EXPECT_FALSE(alone.nested());
  EXPECT_EQ(alone.body()->contentsMargins(), Panel::shadowMargins() + QMargins(24, 24, 24, 24));
}

TEST_F(WidgetTests, MarksDrawInLightAndDark) {
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    QWidget page;
    page.setAutoFillBackground(true);
    page.setFixedWidth(480);
    auto* column = new QVBoxLayout(&page);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new RuleChip("Wait 10 min", RuleState::following, false));
    chips->addWidget(new RuleChip("No tokens under 1h", RuleState::trying, true));
    chips->addWidget(new RuleChip("Max 3 a day", RuleState::off, true));
    chips->addStretch(1);
    column->addLayout(chips);
    for (double pnl : {120.0, -45.0, 0.0, std::nan("")}) column->addWidget(new PnLBar(pnl, 120));
    std::vector<Marks::DivergingBar> bars;
    const double results[] = {220, -80, 40, -310, -150, 0, 95};
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) bars.push_back({i, days[i], results[i], i != 5, "Show these trades"});
    auto* diverging = new DivergingBars(bars, Marks::DivergingBand{3, 4, "\u2212$460"}, 120, 24, 18);
    column->addWidget(diverging);
    const QImage image = draw(page, appearance == Appearance::light ? "marks-light" : "marks-dark");
    EXPECT_TRUE(shows(image, Theme::color(PaletteColor::gain)));
    EXPECT_TRUE(shows(image, Theme::color(PaletteColor::loss)));

    int shown = -1;
    QObject::connect(diverging, &DivergingBars::showFocus, [&](int id) { shown = id; });
    const auto frame = diverging->layout();
    const auto& thursday = frame.columns[3].slot;
    EXPECT_EQ(diverging->barAt(QPointF(thursday.x + 1, thursday.y + 1)), 3u);
    EXPECT_EQ(diverging->barAt(QPointF(1, 1)), std::nullopt);  // above the plot
  }
}

TEST_F(WidgetTests, FloatingGlassFollowsTheHarnessAndTransparency) {
  EXPECT_EQ(glassLook(true, true), GlassLook::opaque);
  EXPECT_EQ(glassLook(false, true), GlassLook::translucent);
  EXPECT_EQ(glassLook(false, false), GlassLook::glass);

  // The render flag is honoured only by a test build, and only with a folder after it.
  EXPECT_EQ(SurfaceRender::parse({"Quarvenix", "--render-surfaces", "/tmp/shots"}, false), std::nullopt);
  EXPECT_EQ(SurfaceRender::parse({"Quarvenix", "--render-surfaces", "/tmp/shots"}, true), std::filesystem::path("/tmp/shots"));
  EXPECT_EQ(SurfaceRender::parse({"Quarvenix", "--render-surfaces"}, true), std::nullopt);
  EXPECT_EQ(SurfaceRender::parse({"Quarvenix", "--render-surfaces", "--sample"}, true), std::nullopt);
  EXPECT_EQ(SurfaceRender::parse({"Quarvenix"}, true), std::nullopt);
  EXPECT_EQ(SurfaceRender::folder(), std::nullopt);  // nothing configured in this run

  FloatingGlass bar;
  bar.layout()->addWidget(new AppButton(QStringLiteral("Stop for today"), ButtonKind::quiet));
  EXPECT_EQ(bar.look(), GlassLook::glass);
  bar.setReduceTransparency(true);
  EXPECT_EQ(bar.look(), GlassLook::opaque);
  EXPECT_FALSE(draw(bar, "glass").isNull());
}

}  // namespace
}  // namespace qx::app

namespace qx::app {
namespace {

TEST_F(WidgetTests, BareAndTileButtonsWashOnlyWhenTheyMay) {
  BareButton bare(new QLabel(QStringLiteral("Show all")));
  bare.setHovered(true);
  EXPECT_TRUE(bare.washed());
  bare.setEnabled(false);
  EXPECT_FALSE(bare.washed());  // a disabled button shows no hover wash
  // The wash reaches 5 points beyond the content left and right, 3 above and below.
  EXPECT_EQ(bare.layout()->contentsMargins(), QMargins(5, 3, 5, 3));

  auto* tile = new Card(10, 12);
  tile->body()->addWidget(new QLabel(QStringLiteral("Tile")));
  TileButton button(tile, 10);
  EXPECT_EQ(button.layerOpacity(), 0);
  button.setHovered(true);
  EXPECT_EQ(button.layerOpacity(), 0.7);
  button.setEnabled(false);
  EXPECT_EQ(button.layerOpacity(), 0.7);  // no disabled look
}

TEST_F(WidgetTests, FieldRingShowsOnlyWhenFocusedInTheKeyWindow) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit;
  field->setPlaceholderText(QStringLiteral("Token address or link"));
  auto* chrome = new FieldChrome(field, 8, true);
  layout->addWidget(chrome);
  layout->addWidget(new FieldChrome(new QLineEdit(QStringLiteral("0x6982508145454ce325ddbe47a25d4ec3d2311933")), 8));
  EXPECT_FALSE(chrome->ringShown());  // not the key window yet
  draw(window, "fields");
  EXPECT_TRUE(chrome->ringShown());
  chrome->setFocused(false);
  EXPECT_FALSE(chrome->ringShown());
  chrome->setFocused(std::nullopt);  // follows the field's own focus
  field->setFocus();
  EXPECT_EQ(chrome->ringShown(), field->hasFocus());
}

TEST_F(WidgetTests, ZoomedBodyLeavesThePlatformFontAtTheUsualSize) {
  EXPECT_EQ(zoomedBodyFont(), std::nullopt);
  TextZoom::shared().setScale(1.15);
  ASSERT_TRUE(zoomedBodyFont().has_value());
  EXPECT_EQ(zoomedBodyFont()->pointSizeF(), 15 * 0.75);
  TextZoom::shared().setPaused(true);
  EXPECT_EQ(zoomedBodyFont(), std::nullopt);
  TextZoom::shared().setPaused(false);
}

}  // namespace
}  // namespace qx::app

namespace qx::app {
namespace {

TEST_F(WidgetTests, AboutButtonKeepsItsExtraViewAcrossPopovers) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* extra = new QLabel(QStringLiteral("Based on 42 trades."));
  auto* about = new AboutButton(QStringLiteral("<b>Why</b> this rule: it kept the most."), extra);
  layout->addWidget(about);
  draw(window, "about");
  EXPECT_EQ(about->toolTip(), QStringLiteral("More information"));
  EXPECT_EQ(about->accessibleDescription(), QStringLiteral("<b>Why</b> this rule: it kept the most."));
  for (int round = 0; round < 2; ++round) {
    about->click();
    ASSERT_TRUE(about->isOpen());
    EXPECT_TRUE(extra->isVisible());
    about->click();  // a second click closes it
    QApplication::processEvents();
    EXPECT_FALSE(about->isOpen());
    EXPECT_EQ(extra->parentWidget(), about);  // handed back, not deleted with the pop-over
  }
}

}  // namespace
}  // namespace qx::app
