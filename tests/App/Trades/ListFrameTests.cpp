// The frame of a list: its sort headers, its pinned header and rounded panel, the frame of one
// row, and the empty state with its ways out.
#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "App/Shots.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/ListFrame.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace list_frame_tests {  // the file's own names, apart from its folder's in the unity build

using Key = Workspace::SortKey;
using testing_trips::bookOf;
using testing_trips::trip;

// Times in these tests are seconds held as doubles, so a day is 86'400 and spans such as kNow - 2
// * kDay need no conversion.
constexpr double kDay = 86'400;

class ListFrameTests : public ModelHarness {
 protected:
  // The text scale and the theme are shared by the whole process. A test that leaves 1.5 or the
  // dark theme behind would change heights and colours in the next one, so both are put back here,
  // which also happens after a failed assertion. The base fixture is torn down last.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }

  // The filters' names as the trades list gives them.
  static EmptyList::PartNames names() {
    EmptyList::PartNames out;
    // Fixed names let a test compare whole titles. The network pointer is read in the network case
    // alone, and a filter of another kind would show up as "Other" in the compared text.
    out.filter = [](const TradeFilter& filter) -> std::string {
      switch (filter.which) {
        case TradeFilter::Case::won: return "Wins";
        case TradeFilter::Case::lost: return "Losses";
        case TradeFilter::Case::network: return filter.network->name();
        default: return "Other";
      }
    };
    // The range is ignored, so a title with these days proves that the callback was asked, not
    // that a range was formatted.
    out.days = [](const DayRange&) { return std::string("Mar 3 – Mar 5"); };
    return out;
  }
  // Keeps the order of the ways, so comparing the result checks the ranking as well as the
  // wording.
  static std::vector<std::string> titles(const std::vector<EmptyList::Action>& ways) {
    std::vector<std::string> out;
    for (const auto& way : ways) out.push_back(way.title);
    return out;
  }

 private:
};

// ---- Sorting ----------------------------------------------------------------------------------

TEST_F(ListFrameTests, AClickFlipsTheSortingColumnAndAnotherColumnStartsDescending) {
  // Both buttons read and write this one value, which is how a click on one makes the other lose
  // its chevron. It is declared before them and so outlives them.
  Observed<ColumnSort<Key>> sort{ColumnSort<Key>{Key::held, true}};
  std::unique_ptr<SortButton> held(SortButton::over(QStringLiteral("Held"), Key::held, sort, true));
  std::unique_ptr<SortButton> size(SortButton::over(QStringLiteral("Size"), Key::size, sort, true, PaletteColor::accentInk));

  // Only the sorting column shows a chevron, pointing up exactly while ascending.
  EXPECT_EQ(held->order(), std::optional<bool>(true));
  // The order has three states: true for ascending, false for descending, and no value when
  // another column sorts.
  EXPECT_EQ(size->order(), std::nullopt);
  EXPECT_EQ(held->foreground(), PaletteColor::ink);
  // A colour passed to the button is its resting colour. Without one, an unsorted header rests in
  // the muted ink, as "Held" does once "Size" takes over.
  EXPECT_EQ(size->foreground(), PaletteColor::accentInk);

  held->click();
  EXPECT_EQ(*sort, (ColumnSort<Key>{Key::held, false}));
  EXPECT_EQ(held->order(), std::optional<bool>(false));

  // The new column does not inherit a direction: it starts at false, the descending order,
  // whichever way the previous column was sorted.
  size->click();
  EXPECT_EQ(*sort, (ColumnSort<Key>{Key::size, false}));
  EXPECT_EQ(held->order(), std::nullopt);
  EXPECT_EQ(size->order(), std::optional<bool>(false));
  EXPECT_EQ(held->foreground(), PaletteColor::muted);

  // Repeated clicks swing between two states, false to true to false. No click returns the list to
  // an unsorted state.
  size->click();
  EXPECT_EQ(*sort, (ColumnSort<Key>{Key::size, true}));
  size->click();
  EXPECT_EQ(*sort, (ColumnSort<Key>{Key::size, false}));

  // An order changed elsewhere (Back, a saved place) reaches the header too.
  sort = ColumnSort<Key>{Key::held, true};
  // No button was clicked here. The value was assigned directly, so the header has to follow the
  // observed value and cannot rely on its own clicks.
  EXPECT_EQ(held->order(), std::optional<bool>(true));
  EXPECT_EQ(held->accessibleDescription(), QStringLiteral("Sorted ascending"));
  EXPECT_EQ(held->toolTip(), QStringLiteral("Sort by held"));
  EXPECT_EQ(SortButton::help(QStringLiteral("Result")), QStringLiteral("Sort by result"));
}

TEST_F(ListFrameTests, AHeaderTitleShrinksToThreeQuartersBeforeItIsCut) {
  struct Case {
    double width;
    bool trailing;
    bool active;
    // The values are the title's left edge, its width, its scale, and the chevron's left edge if
    // there is one.
    SortButton::Layout expected;
  };
  // A 40-point title and an 8-point chevron 3 points after it.
  const Case cases[] = {
      {100, false, false, {0, 40, 1, std::nullopt}},
      {100, false, true, {0, 40, 1, 43}},
      {100, true, true, {49, 40, 1, 92}},   // pushed to the trailing edge, chevron last
      {100, true, false, {60, 40, 1, std::nullopt}},
      {41, false, true, {0, 30, 0.75, 33}},  // 30 of room: three quarters
      {20, false, false, {0, 20, 0.75, std::nullopt}},  // below three quarters: cut
  };
  // Traced for 100 wide, trailing and active: title, gap and chevron take 40 + 3 + 8 = 51, so the
  // title starts at 49 and the chevron at 49 + 40 + 3 = 92. When inactive no chevron room is kept
  // and the title starts at 60. At 41 wide, 30 remain for the title, and 30 / 40 = 0.75. At 20
  // wide the ratio would be 0.5, but the scale stops at 0.75 and the width is cut to 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(SortButton::layout(c.width, 40, 8, c.trailing, c.active), c.expected);
  }
}

// ---- The row frame -----------------------------------------------------------------------------

TEST_F(ListFrameTests, ARowIsHighlightedWhenSelectedPaleWhenInactiveOrHovered) {
  struct Case {
    bool selected, hovered, active;
    std::optional<Tint> expected;
  };
  const Case cases[] = {
      {true, false, true, Tint{PaletteColor::selectedRow, 1}},
      {true, true, false, Tint{PaletteColor::selectedRow, 0.55}},  // selection wins over hover
      {false, true, true, Tint{PaletteColor::selectedRow, 0.5}},
      {false, true, false, Tint{PaletteColor::selectedRow, 0.5}},
      {false, false, true, std::nullopt},
  };
  // Selection is decided first, and there the active flag picks full strength or 0.55. Hover comes
  // next at 0.5 whatever the active flag says. With neither there is no tint at all, rather than a
  // transparent one.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << c.hovered << c.active);
    EXPECT_EQ(RowChrome::background(c.selected, c.hovered, c.active), c.expected);
  }

  // The painter draws that tint over the list's surface, and the hairline at the foot.
  QImage image(200, RowChrome::height(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels and the tint is translucent, so the surface must be laid
  // down first for the blend below to be predictable.
  image.fill(Theme::color(PaletteColor::surface));
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    RowChrome::paint(painter, image.rect(), true, false, false);
  }
  const QColor surface = Theme::color(PaletteColor::surface);
  const QColor row = Theme::color(PaletteColor::selectedRow);
  // The middle of the row near its top, well away from the hairline on the last pixel line.
  const QColor pixel = image.pixelColor(100, 10);
  // The palette colour may carry its own alpha, which multiplies with the 0.55 of a selected row
  // in an inactive list. The tolerance of 2 levels absorbs rounding to 8-bit channels.
  const double a = row.alphaF() * 0.55;
  EXPECT_NEAR(pixel.red(), row.red() * a + surface.red() * (1 - a), 2);
  EXPECT_NEAR(pixel.blue(), row.blue() * a + surface.blue() * (1 - a), 2);
  // The hairline stops 12 points short of either side.
  EXPECT_EQ(RowChrome::hairline(QRectF(0, 0, 200, 34)), QRectF(12, 33, 176, 1));
  // Both pixels lie on the last line of the row: x = 100 is inside the hairline, while x = 5 falls
  // in the 12-point gap beside it.
  EXPECT_NE(image.pixelColor(100, image.height() - 1), image.pixelColor(5, image.height() - 1));

  // Heights are asked for again after the scale changes, because they are computed from the
  // current zoom. A 34-point row would come to 44.2 and is expected as the whole number 44.
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(RowChrome::height(), 44);
  EXPECT_EQ(ListPanel::headerHeight(), 42);
}

// ---- The panel -----------------------------------------------------------------------------------

// A list whose rows are painted through the row frame, as the trades list's delegate does.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row numbers start at 0, so -1 means that no row is hovered.
  int hovered = -1;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, RowChrome::height()}; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // The frame is painted before the text, since its tint would otherwise wash over the letters.
    // The active state comes from the style option, so a selected row pales when the view is
    // inactive.
    RowChrome::paint(*painter, option.rect, selected, index.row() == hovered, option.state & QStyle::State_Active);
    painter->setFont(RowChrome::font());
    painter->setPen(Theme::color(PaletteColor::body));
    painter->drawText(RowChrome::content(option.rect), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
  }
};

// A complete panel for the geometry and picture tests, with one selected and one hovered row. The
// host is a member and owns the panel through its layout, so the raw pointers here are borrowed
// and must not be deleted.
struct PanelFixture {
  QWidget host;
  ListPanel* panel;
  QListView* list;
  std::vector<SortButton*> headers;
  Observed<ColumnSort<Key>> sort{ColumnSort<Key>{Key::closed, false}};
  QStringListModel rows;

  explicit PanelFixture(bool flat) {
    // Fills the ground with the palette's window colour, the one the flat panel test compares with
    // the pixels under the panel.
    host.setAutoFillBackground(true);
    // The flag sits on the host, not on the panel, and is set before the panel is made. The panel
    // is expected to report it through flat().
    if (flat) host.setProperty("qxFlatPanels", true);
    auto* column = new QVBoxLayout(&host);
    // The margin leaves bare ground around the panel, where a shadow can be seen or found missing.
    column->setContentsMargins(10, 10, 10, 10);
    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    const std::pair<const char*, Key> titles[] = {{"Closed", Key::closed}, {"Token", Key::token}, {"Held", Key::held},
                                                  {"Result", Key::pnl}};
    for (const auto& [title, key] : titles) {
      headers.push_back(SortButton::over(QString::fromUtf8(title), key, sort, key == Key::pnl));
      // Token gets two of the five stretch shares, the other three columns one each.
      line->addWidget(headers.back(), key == Key::token ? 2 : 1);
    }
    rows.setStringList({"Mar 5  PEPE  2h  +$120.00", "Mar 5  WIF  13m  \u2212$48.20", "Mar 4  BONK  1.5h  +$3.10",
                        "Mar 4  POPCAT  45s  $0.00", "Mar 3  MEW  3.0d  \u2212$310"});
    list = new QListView;
    list->setModel(&rows);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    auto* delegate = new RowDelegate(list);
    // Row 2 is hovered and row 1 selected, so both tints can be seen in one picture without one
    // hiding the other.
    delegate->hovered = 2;
    list->setItemDelegate(delegate);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Has to come after setModel, which gives the view a new selection model, and after the rows
    // are filled, since resetting the model clears the selection.
    list->selectionModel()->select(rows.index(1), QItemSelectionModel::Select);
    panel = new ListPanel(header, list);
    column->addWidget(panel);
    host.setMinimumSize(560, 300);
  }
};

TEST_F(ListFrameTests, TheHeaderStaysAboveTheRowsAtEveryTextSize) {
  PanelFixture fixture(false);
  shots::draw(fixture.host, QStringLiteral("listpanel-probe"));
  for (const double zoom : {1.0, 1.3, 1.5}) {
    TextZoom::shared().setScale(zoom);
    // A zoom change may post layout requests. They have to be handled before the geometry is read,
    // or the old sizes would be compared with the new header height.
    QApplication::processEvents();
    SCOPED_TRACE(zoom);
    const QRect panel = fixture.panel->panelRect();
    EXPECT_EQ(fixture.panel->header()->geometry().height(), ListPanel::headerHeight());
    // The list begins exactly where the header ends and reaches the panel's last line, so no gap
    // or overlap can open at a larger text size. QRect::bottom() is the last line inside the
    // rectangle, on both sides of the comparison below.
    EXPECT_EQ(fixture.list->geometry().top(), panel.top() + ListPanel::headerHeight());
    EXPECT_EQ(fixture.list->geometry().bottom(), panel.bottom());
    // The header keeps 16 points at both sides.
    EXPECT_EQ(fixture.panel->header()->geometry().left(), panel.left() + 16);
    // The headers inherit the panel's 12-point medium font.
    EXPECT_EQ(fixture.headers[0]->font(), Theme::ui(12, QFont::Medium));
  }
  // Scrolling moves the rows, never the header.
  TextZoom::shared().usual();
  const QRect before = fixture.panel->header()->geometry();
  fixture.list->scrollToBottom();
  QApplication::processEvents();
  EXPECT_EQ(fixture.panel->header()->geometry(), before);
}

TEST_F(ListFrameTests, AFlatPanelHasAHairlineBorderAndNoShadow) {
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    // A new fixture for each pass, because flatness is chosen when the panel is built.
    PanelFixture fixture(flat);
    const QImage image = shots::draw(fixture.host, flat ? QStringLiteral("listpanel-flat") : QStringLiteral("listpanel-probe"));
    EXPECT_EQ(fixture.panel->flat(), flat);
    // panelRect() is in the panel widget's own coordinates while the picture is of the host, so
    // the rectangle is moved by the panel's position before pixels are looked up.
    const QRect panel = fixture.panel->panelRect().translated(fixture.panel->pos());
    const QColor ground = fixture.host.palette().color(QPalette::Window);
    // Under the panel: the shadow, or the bare ground.
    const QColor below = image.pixelColor(panel.center().x(), panel.bottom() + 3);
    if (flat) {
      EXPECT_EQ(below, ground);
    } else {
      EXPECT_NE(below, ground);
    }
    // The left edge, halfway down the rows: a hairline when flat, the surface otherwise.
    const QColor edge = image.pixelColor(panel.left(), panel.center().y());
    const QColor hairline = Theme::color(PaletteColor::hairline);
    // One comparison serves both passes: being close to the hairline colour must be true when flat
    // and false when raised. Close means within 12 levels in red and in green, so 10 and 5 off
    // still counts, but 13 off in either does not.
    EXPECT_EQ(std::abs(edge.red() - hairline.red()) <= 12 && std::abs(edge.green() - hairline.green()) <= 12, flat)
        << edge.name().toStdString();
  }
}

// ---- The empty state ---------------------------------------------------------------------------

TEST_F(ListFrameTests, WaysOutAreEdgedAndShowAllStepsBackBehindThem) {
  // Each action adds its own power of ten, so the sum tells which ones ran: 110 is the second way
  // and Show All once each, and the first way not at all.
  int ran = 0;
  const EmptyList::Action showAll{"Show All Trades", [&] { ran += 100; }};
  const std::vector<EmptyList::Action> two = {{"Without “Wins”: 3 trades", [&] { ran += 1; }},
                                              {"Without “PEPE”: 1 trade", [&] { ran += 10; }}};
  EmptyList both(QStringLiteral("No trades"), "line.3.horizontal.decrease.circle",
                 QStringLiteral("No trades match the filter."), showAll, two);
  // The count is asserted, not merely expected, because the lines below index into the buttons.
  // The ways come first in their given order and Show All comes last.
  ASSERT_EQ(both.buttons().size(), 3U);
  EXPECT_EQ(both.buttons()[0]->kind(), ButtonKind::edged);
  EXPECT_EQ(both.buttons()[1]->kind(), ButtonKind::edged);
  EXPECT_EQ(both.buttons()[2]->kind(), ButtonKind::quiet);
  EXPECT_EQ(both.buttons()[0]->text(), QStringLiteral("Without “Wins”: 3 trades"));
  EXPECT_EQ(both.buttons()[2]->text(), QStringLiteral("Show All Trades"));
  both.buttons()[1]->click();
  both.buttons()[2]->click();
  EXPECT_EQ(ran, 110);

  EmptyList alone(QStringLiteral("No trades"), "line.3.horizontal.decrease.circle", QString(), showAll, {});
  ASSERT_EQ(alone.buttons().size(), 1U);
  // With no narrower way out beside it, Show All becomes the main button and is edged instead of
  // quiet.
  EXPECT_EQ(alone.buttons()[0]->kind(), ButtonKind::edged);

  EmptyList none(QStringLiteral("No trades"), "list.bullet", QStringLiteral("No closed trades yet."), std::nullopt, {});
  EXPECT_TRUE(none.buttons().empty());
  EXPECT_EQ(none.symbol(), *symbolGlyph("list.bullet"));
  // At least 240 points high, following the text size.
  EXPECT_EQ(none.minimumHeight(), 240);
  TextZoom::shared().setScale(1.5);
  // The widget already exists when the scale changes, so its minimum must be updated in place: 240
  // * 1.5 = 360.
  EXPECT_EQ(none.minimumHeight(), 360);
}

// The trips every way-out case runs over: closed two days ago, on Solana.
std::vector<RoundTrip> closedTrips() {
  const double closed = kNow - 2 * kDay;
  // The counts below rest on this mix: two PEPE wins, three WIF losses and one BONK loss. The wins
  // stand first so a test can slice them off, and closing times one second apart keep the trips
  // distinct.
  return {trip("PEPE", closed - 600, closed, 10), trip("PEPE", closed - 500, closed + 1, 5),
          trip("WIF", closed - 400, closed + 2, -3), trip("WIF", closed - 300, closed + 3, -4),
          trip("WIF", closed - 200, closed + 4, -1), trip("BONK", closed - 100, closed + 5, -2)};
}

TEST_F(ListFrameTests, WaysOutNameThePartAndCountTheRowsMostFirst) {
  AppModel& m = build();
  const auto trips = closedTrips();
  const RuleBook book = bookOf(trips, {});

  // Losses of PEPE: none. Without the text 4 losses; without the filter 2 PEPE trades.
  TradeQuery lostPepe;
  lostPepe.filters = {TradeFilter::lost()};
  lostPepe.text = "PEPE";
  // The larger count leads, although the tie test further down shows that filters precede the text
  // when counts are equal. The flag before the names chooses the noun: false gives trades, true
  // gives positions.
  EXPECT_EQ(titles(EmptyList::ways(lostPepe, trips, publishedOf(m), workspaceOf(m), notesOf(m), book, false, names())),
            (std::vector<std::string>{"Without “PEPE”: 4 trades", "Without “Losses”: 2 trades"}));

  // The open-positions list counts positions; one of them reads singular.
  TradeQuery wonBonk;
  wonBonk.filters = {TradeFilter::won()};
  wonBonk.text = "BONK";
  // BONK only lost, so the query shows nothing. Dropping the text leaves the two PEPE wins, and
  // dropping the filter leaves the one BONK trip, which takes the singular.
  EXPECT_EQ(titles(EmptyList::ways(wonBonk, trips, publishedOf(m), workspaceOf(m), notesOf(m), book, true, names())),
            (std::vector<std::string>{"Without “BONK”: 2 positions", "Without “Wins”: 1 position"}));

  // Nothing to drop, or nothing that would show a row: no way out.
  EXPECT_TRUE(
      EmptyList::ways(TradeQuery{}, {}, publishedOf(m), workspaceOf(m), notesOf(m), book, false, names()).empty());
  TradeQuery nowhere;
  nowhere.filters = {TradeFilter::won()};
  nowhere.text = "NOPE";
  // Skips the two PEPE wins and keeps the four losses. Dropping "NOPE" still finds no win, and
  // dropping the filter still finds no such name. Parts are dropped one at a time, so the four
  // rows that would appear without both are not offered.
  const std::vector<RoundTrip> losses(trips.begin() + 2, trips.end());
  EXPECT_TRUE(
      EmptyList::ways(nowhere, losses, publishedOf(m), workspaceOf(m), notesOf(m), bookOf(losses, {}), false, names())
          .empty());

  // Typed spaces are never a way out.
  TradeQuery spaces;
  spaces.filters = {TradeFilter::won(), TradeFilter::on(Network::base())};
  spaces.text = "   ";
  for (const auto& title :
       titles(EmptyList::ways(spaces, trips, publishedOf(m), workspaceOf(m), notesOf(m), book, false, names())))
    EXPECT_EQ(title.find("“   ”"), std::string::npos) << title;
}

TEST_F(ListFrameTests, AtMostTwoWaysOutTiesInTheOrderOfTheQuery) {
  AppModel& m = build();
  const double closed = kNow - 2 * kDay;
  // Wins on Base named WIF: none; dropping any one of the three parts shows one trade.
  const std::vector<RoundTrip> trips = {trip("WIF", closed - 60, closed, -2, Network::base()),
                                        trip("WIF", closed - 50, closed + 1, 3, Network::solana()),
                                        trip("PEPE", closed - 40, closed + 2, 4, Network::base())};
  TradeQuery three;
  // Without "Wins" the losing WIF on Base shows, without "Base" the winning WIF on Solana, and
  // without the text the winning PEPE on Base. At one trade each, the query's order decides,
  // filters before text, and the limit of two leaves the text out.
  three.filters = {TradeFilter::won(), TradeFilter::on(Network::base())};
  three.text = "WIF";
  EXPECT_EQ(titles(EmptyList::ways(three, trips, publishedOf(m), workspaceOf(m), notesOf(m), bookOf(trips, {}), false,
                                   names())),
            (std::vector<std::string>{"Without “Wins”: 1 trade", "Without “Base”: 1 trade"}));
}

TEST_F(ListFrameTests, AWayOutDropsItsPartAndBackReturnsToTheNarrowerList) {
  AppModel& m = build();
  const double closed = kNow - 40 * kDay;  // outside the last 30 days
  const std::vector<RoundTrip> trips = {trip("PEPE", closed - 60, closed, 4), trip("WIF", closed - 50, closed + 1, -1)};
  const RuleBook book = bookOf(trips, {});
  // The page is opened before the query is narrowed, so the list has a place in the history that
  // Back can return to.
  workspaceOf(m).go(Workspace::Page::trades());
  workspaceOf(m).text = std::string("PEPE");
  workspaceOf(m).period = TradePeriod::last30Days;

  const auto ways =
      EmptyList::ways(workspaceOf(m).query(), trips, publishedOf(m), workspaceOf(m), notesOf(m), book, false, names());
  // Dropping the period shows the PEPE trip. Dropping the text shows nothing, since both trips
  // closed 40 days ago and the period still shuts them out.
  ASSERT_EQ(ways.size(), 1U);
  EXPECT_EQ(ways[0].title, "Without “" + title(TradePeriod::last30Days) + "”: 1 trade");
  // Running the way clears its own part and leaves the text alone. It must also record a step, or
  // goBack() below could not bring the period back.
  ways[0].run();
  EXPECT_EQ(*workspaceOf(m).period, std::nullopt);
  EXPECT_EQ(*workspaceOf(m).text, "PEPE");
  workspaceOf(m).goBack();
  EXPECT_EQ(*workspaceOf(m).period, std::optional<TradePeriod>(TradePeriod::last30Days));

  // A picked span of days is named by its own title.
  workspaceOf(m).days = DayRange::make(kNow - 5 * kDay, kNow - 3 * kDay, Calendar::utc());
  const auto picked =
      EmptyList::ways(workspaceOf(m).query(), trips, publishedOf(m), workspaceOf(m), notesOf(m), book, false, names());
  // Back has just restored the 30-day period, yet one way is expected. The picked days must
  // therefore take the period's place in the query: if both applied, dropping either would leave
  // the other hiding a trip from 40 days ago.
  ASSERT_EQ(picked.size(), 1U);
  EXPECT_EQ(picked[0].title, "Without “Mar 3 – Mar 5”: 1 trade");
}

// ---- Pictures -----------------------------------------------------------------------------------

TEST_F(ListFrameTests, Shots) {
  for (const bool dark : {false, true})
    for (const double zoom : {1.0, 1.3}) {
      // Theme and scale are set before the widgets are made, so each of the four combinations is
      // built and drawn in its own setting.
      Theme::shared().apply(dark ? Appearance::dark : Appearance::light);
      TextZoom::shared().setScale(zoom);
      // Gives endings such as "-dark-1.3" and "-light-1", which keep the pictures of the four
      // passes apart. QString::arg writes 1.0 without its decimals.
      const QString suffix = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(zoom);

      for (const bool flat : {false, true}) {
        PanelFixture fixture(flat);
        const QImage image = shots::draw(fixture.host, QStringLiteral("listpanel-%1").arg(flat ? "flat" : "raised") + suffix);
        // The selected row's highlight lies over the panel's surface.
        const QColor surface = Theme::color(PaletteColor::surface);
        const QColor wash = Theme::color(PaletteColor::selectedRow);
        // The colour's own alpha is used unreduced, so the drawn list is expected to count as
        // active. An inactive one would be blended at 0.55 and miss this colour.
        const double a = wash.alphaF();
        const QColor selected = QColor::fromRgbF(wash.redF() * a + surface.redF() * (1 - a),
                                                 wash.greenF() * a + surface.greenF() * (1 - a),
                                                 wash.blueF() * a + surface.blueF() * (1 - a));
        // A strip 500 wide and 34 high holds 17,000 pixels, so 3,000 leaves room for the text
        // while still demanding a solid block of the colour, not a few stray edge pixels.
        EXPECT_GT(shots::count(image, selected), 3000);
      }

      // The headers in each state: Held ascending, Size descending, the others unsorted.
      QWidget headers;
      headers.setAutoFillBackground(true);
      // The buttons inherit their parent's font, so this stands in for the font the panel would
      // give them.
      headers.setFont(Theme::ui(12, QFont::Medium));
      auto* line = new QHBoxLayout(&headers);
      // Two separate sort values, because one value can mark only one column. This way an
      // ascending and a descending chevron appear in the same picture.
      Observed<ColumnSort<Key>> held{ColumnSort<Key>{Key::held, true}};
      Observed<ColumnSort<Key>> size{ColumnSort<Key>{Key::size, false}};
      line->addWidget(SortButton::over(QStringLiteral("Held"), Key::held, held));
      line->addWidget(SortButton::over(QStringLiteral("Size"), Key::size, size, true));
      line->addWidget(SortButton::over(QStringLiteral("Token"), Key::token, size));
      auto* narrow = SortButton::over(QStringLiteral("In the replay"), Key::keeps, held);
      // The width grows with the text size, so the long title is squeezed about as hard at 1.3 as
      // at 1.0.
      narrow->setFixedWidth(static_cast<int>(zoomed(62)));
      line->addWidget(narrow);
      EXPECT_FALSE(shots::draw(headers, QStringLiteral("sortbuttons") + suffix).isNull());

      // The actions are empty because nothing is clicked here; the buttons are made only to be
      // drawn.
      const EmptyList::Action showAll{"Show All Trades", [] {}};
      EmptyList filtered(QStringLiteral("No trades"), "line.3.horizontal.decrease.circle",
                         QStringLiteral("No trades match the filter."), showAll,
                         {{"Without “Losses”: 4 trades", [] {}}, {"Without “PEPE”: 1 trade", [] {}}});
      filtered.setAutoFillBackground(true);
      filtered.setMinimumWidth(520);
      EXPECT_FALSE(shots::draw(filtered, QStringLiteral("emptylist-ways") + suffix).isNull());
      // The state with neither ways nor Show All: the message stands alone and has to wrap or fit
      // within the width set below.
      EmptyList reading(QStringLiteral("No trades"), "hourglass",
                        QStringLiteral("No trades closed in your last 3 days. Vornacle is reading the rest of your history."),
                        std::nullopt, {});
      reading.setAutoFillBackground(true);
      reading.setMinimumWidth(520);
      EXPECT_FALSE(shots::draw(reading, QStringLiteral("emptylist-reading") + suffix).isNull());
    }
}

}  // namespace list_frame_tests
}  // namespace
}  // namespace qx::app
