/*
 * Follows a render run from its launch arguments to the files it leaves behind. Some tests call
 * the option reading, the choice of clock and the drawing directly, with small widgets as
 * surfaces; others build a whole model, configure the process as a launch would and let the pass
 * review, settle and draw. Theme, text size and the harness's options are shared by the process,
 * so what a test changes there is put back by its fixture or by the test itself. A pass reports
 * its end through a callback, so these tests configure first, then start the run, then wait.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "App/ModelHarness.h"
#include "Harness/ImageCheck.h"
#include "Harness/SurfaceRender.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Records/BookReport.h"
#include "Records/Review.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

using Options = SurfaceRender::Options;

// Puts a program name in front, since launch arguments begin with one and the reader must not take
// it for an option.
std::vector<std::string> launch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "Quarvenix");
  return arguments;
}

// ---- Options --------------------------------------------------------------------------------

TEST(SurfaceRenderOptions, AreReadFromTheLaunchArguments) {
  // `what` is printed when a comparison fails, as the loop over the table gives no other hint of
  // the row.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool testBuild;
    Options expected;
  };
  // Each row names only the fields that differ from the defaults, and the loop compares them all,
  // so a row also says what must stay unset. A dash does not always mean an option: "-2" and
  // "-3700.5" are read as values, while "--sample" is not taken as a folder, and without a folder
  // it has no effect either. A list for --zooms is split at its commas with empty pieces dropped,
  // whereas "1,3" after --zoom is one word and comes back whole as a bad zoom.
  const std::vector<Case> cases = {
      {"not a test build: no folder, no sample", {"--render-surfaces", "/tmp/s", "--sample"}, false, Options{}},
      {"a test build", {"--render-surfaces", "/tmp/s", "--sample"}, true, Options{.folder = "/tmp/s", .sample = true}},
      {"the sample needs the folder", {"--sample"}, true, Options{}},
      {"the first folder counts", {"--render-surfaces", "/tmp/a", "--render-surfaces", "/tmp/b"}, true,
       Options{.folder = "/tmp/a"}},
      {"a folder flag without a folder", {"--render-surfaces"}, true, Options{}},
      {"an option in the folder's place", {"--render-surfaces", "--sample"}, true, Options{}},
      {"a prefix", {"--render-only", "ws-"}, true, Options{.only = "ws-"}},
      {"an empty prefix is a prefix", {"--render-only", ""}, true, Options{.only = ""}},
      {"a prefix flag without a prefix", {"--render-only"}, true, Options{}},
      {"prefixes left out", {"--render-except", ",ws-,,rule-,"}, true, Options{.except = {"ws-", "rule-"}}},
      {"nothing left out", {"--render-except", ""}, true, Options{}},
      {"a zoom", {"--zoom", "1.3"}, true, Options{.zoom = 1.3}},
      {"a zoom flag without a factor", {"--zoom"}, true, Options{}},
      {"a word for a zoom", {"--zoom", "big"}, true, Options{.badZoom = "big"}},
      {"a decimal comma", {"--zoom", "1,3"}, true, Options{.badZoom = "1,3"}},
      {"a zoom below 0", {"--zoom", "-2"}, true, Options{.badZoom = "-2"}},
      {"an endless zoom", {"--zoom", "inf"}, true, Options{.badZoom = "inf"}},
      {"a zoom that is no number", {"--zoom", "nan"}, true, Options{.badZoom = "nan"}},
      {"several sizes in one run", {"--zooms", "0.85,1.15,,1.5"}, true, Options{.zooms = {0.85, 1.15, 1.5}}},
      {"a size that is no number is left out and named", {"--zooms", "1.3,big"}, true,
       Options{.zooms = {1.3}, .badZooms = {"big"}}},
      {"contrast and marks beyond colour", {"--contrast", "--without-color"}, true,
       Options{.contrast = true, .withoutColor = true}},
      {"images drawn without their files", {"--light-only", "--no-png"}, true, Options{.lightOnly = true, .noPng = true}},
      {"a clock offset", {"--render-surfaces", "/tmp/s", "--clock-offset", "-3700.5"}, true,
       Options{.folder = "/tmp/s", .clockOffset = -3'700.5}},
      {"the clock moves only in a run", {"--clock-offset", "60"}, true, Options{}},
      {"an offset that is no number", {"--render-surfaces", "/tmp/s", "--clock-offset", "soon"}, true,
       Options{.folder = "/tmp/s"}},
      {"the wall clock", {"--render-surfaces", "/tmp/s", "--wall-clock"}, true, Options{.folder = "/tmp/s", .wallClock = true}},
      {"the wall clock only in a run", {"--wall-clock"}, true, Options{}},
      {"names are case-sensitive", {"--Contrast", "--SAMPLE", "--render-surfaces", "/tmp/s"}, true,
       Options{.folder = "/tmp/s"}},
  };
  for (const auto& c : cases) {
    // With testBuild false the result must equal a default Options whatever the arguments are, so
    // a normal build cannot be turned into a render run.
    const Options read = SurfaceRender::read(launch(c.arguments), c.testBuild);
    EXPECT_EQ(read.folder, c.expected.folder) << c.what;
    EXPECT_EQ(read.sample, c.expected.sample) << c.what;
    EXPECT_EQ(read.only, c.expected.only) << c.what;
    EXPECT_EQ(read.except, c.expected.except) << c.what;
    EXPECT_EQ(read.zoom, c.expected.zoom) << c.what;
    EXPECT_EQ(read.badZoom, c.expected.badZoom) << c.what;
    EXPECT_EQ(read.zooms, c.expected.zooms) << c.what;
    EXPECT_EQ(read.badZooms, c.expected.badZooms) << c.what;
    EXPECT_EQ(read.contrast, c.expected.contrast) << c.what;
    EXPECT_EQ(read.withoutColor, c.expected.withoutColor) << c.what;
    EXPECT_EQ(read.lightOnly, c.expected.lightOnly) << c.what;
    EXPECT_EQ(read.noPng, c.expected.noPng) << c.what;
    EXPECT_EQ(read.clockOffset, c.expected.clockOffset) << c.what;
    EXPECT_EQ(read.wallClock, c.expected.wallClock) << c.what;
  }
  // A relative folder is taken from the working folder.
  EXPECT_EQ(SurfaceRender::parse(launch({"--render-surfaces", "shots"}), true), std::filesystem::current_path() / "shots");
}

TEST(SurfaceRenderOptions, SelectByNamePrefix) {
  // No prefix at all and an empty prefix both select every surface; they are kept apart in the
  // options but have the same effect here.
  const std::optional<std::string> none;
  EXPECT_TRUE(SurfaceRender::selects(none, "ws-main"));
  EXPECT_TRUE(SurfaceRender::selects(std::string(), "undo"));
  EXPECT_TRUE(SurfaceRender::selects(std::string("ws-"), "ws-main"));
  EXPECT_FALSE(SurfaceRender::selects(std::string("ws-"), "dock-tile"));
  // The prefix must fit inside the name: a prefix longer than the name selects nothing, even when
  // the name is its beginning.
  EXPECT_FALSE(SurfaceRender::selects(std::string("ws-main-wide"), "ws-main"));
  EXPECT_TRUE(SurfaceRender::selects(std::string("un"), "undo"));
  EXPECT_FALSE(SurfaceRender::selects(std::string("Ws-"), "ws-main"));
  // Short prefixes reach across groups: "m" takes in all three of these, though they share nothing
  // else.
  for (const char* key : {"moments", "menus", "menu-bar-panel"}) EXPECT_TRUE(SurfaceRender::selects(std::string("m"), key));
  // The dash belongs to the prefix. "rule-" leaves out "rule-pane" but keeps "rules-rows", whose
  // fifth letter is an "s".
  const std::vector<std::string> except = {"ws-", "rule-"};
  EXPECT_TRUE(SurfaceRender::excepts(except, "ws-main"));
  EXPECT_TRUE(SurfaceRender::excepts(except, "rule-pane"));
  EXPECT_FALSE(SurfaceRender::excepts(except, "rules-rows"));
  EXPECT_FALSE(SurfaceRender::excepts({}, "ws-main"));
}

TEST(SurfaceRenderOptions, LooksAndFileNames) {
  using Look = SurfaceRender::Look;
  // The order matters as well as the content: callers take looks by index, as the file name check
  // below does with [1] for the dark one.
  EXPECT_EQ(SurfaceRender::looks(false),
            (std::vector<Look>{{Appearance::light, false, "light"}, {Appearance::dark, false, "dark"}}));
  EXPECT_EQ(SurfaceRender::looks(true),
            (std::vector<Look>{{Appearance::light, true, "light-hc"}, {Appearance::dark, true, "dark-hc"}}));
  EXPECT_EQ(SurfaceRender::imageFile("/tmp/shots", "ws-main", SurfaceRender::looks(true)[1]),
            std::filesystem::path("/tmp/shots/ws-main-dark-hc.png"));
}

// ---- The instant a run draws at ----------------------------------------------------------------

TEST(SurfaceRenderClock, ARunDrawsAtOneInstantWhateverTheWallClockUnlessToldToTakeIt) {
  // The fixed instant of a run. It is compared with the clocks below and has no relation to kNow,
  // from which the two wall clocks start.
  const Date drawn = SurfaceRender::drawnAt;
  // Two starts four minutes apart.
  const ::qx::test::FakeClock early{kNow}, later{kNow + 240};
  // The two dates are what a run started at the early and at the late wall clock must read;
  // nullopt means that no clock is made and the program keeps its own.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<Date> early, later;
    std::optional<std::string> zone;
  };
  // A plain run gives the same date in both columns, moved by the offset if there is one. With
  // --wall-clock and an offset of 60 the dates follow the start: kNow + 60 for the first and kNow
  // + 240 + 60, which is kNow + 300, for the second. The zone is fixed to UTC only together with
  // the fixed instant.
  const std::vector<Case> cases = {
      {"no run: the program keeps the wall clock", {"--clock-offset", "60"}, std::nullopt, std::nullopt, std::nullopt},
      {"a run", {"--render-surfaces", "/tmp/s"}, drawn, drawn, "UTC"},
      {"a run moved on the clock", {"--render-surfaces", "/tmp/s", "--clock-offset", "-3700"}, drawn - 3'700,
       drawn - 3'700, "UTC"},
      {"at the wall clock", {"--render-surfaces", "/tmp/s", "--wall-clock"}, std::nullopt, std::nullopt, std::nullopt},
      {"at the wall clock, moved", {"--render-surfaces", "/tmp/s", "--wall-clock", "--clock-offset", "60"}, kNow + 60,
       kNow + 300, std::nullopt},
  };
  for (const auto& c : cases) {
    const Options options = SurfaceRender::read(launch(c.arguments), true);
    // Both clocks come from the same options, so any difference between them is due to the wall
    // clock alone.
    const auto first = SurfaceRender::clockOf(options, early);
    const auto second = SurfaceRender::clockOf(options, later);
    // clockOf may give no clock, so it is tested before now() is called, and the absence is
    // compared as nullopt.
    EXPECT_EQ(first ? std::optional(first->now()) : std::nullopt, c.early) << c.what;
    EXPECT_EQ(second ? std::optional(second->now()) : std::nullopt, c.later) << c.what;
    EXPECT_EQ(SurfaceRender::zone(options), c.zone) << c.what;
  }
  // The instant stands still for the whole run.
  const auto still = SurfaceRender::clockOf(SurfaceRender::read(launch({"--render-surfaces", "/tmp/s"}), true), early);
  // Two separate readings: a clock that ran on from the fixed instant could give two different
  // values here.
  EXPECT_EQ(still->now(), still->now());
}

// ---- Drawing ----------------------------------------------------------------------------------

/// A view of known size that paints the theme's ground with an ink mark, and remembers what it
/// saw while it was built and painted.
class Swatch : public QWidget {
 public:
  // The pause is read in the constructor because it may hold only while a view is built and be
  // lifted again before it is painted.
  Swatch() { builtPaused = TextZoom::shared().paused(); }
  // This is the size an image gets when no size is given, which the tests look for as 120 by 40.
  QSize sizeHint() const override { return {120, 40}; }
  bool builtPaused{};
  // Empty until the first paint, so a view that was never painted cannot pass for one painted with
  // the flag off.
  std::optional<bool> paintedWithoutColor{};

 protected:
  void paintEvent(QPaintEvent*) override {
    // Read while painting, not while building: the harness may set the property after the view
    // exists.
    paintedWithoutColor = environmentFlag(this, "qxWithoutColor");
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(PaletteColor::ground));
    // The ink mark covers the pixels from 4 to 13 both ways. The tests take (8, 8) as a point
    // inside it and (100, 30) as plain ground, so both must move if this rectangle does.
    painter.fillRect(QRect(4, 4, 10, 10), Theme::color(PaletteColor::ink));
  }
};

// Works out the expected colour from the palette named by the caller, not from the theme in force,
// so it can be compared with an image after the theme has been put back.
QColor paletteColor(PaletteColor color, AppearanceName appearance) {
  const Rgba value = resolve(color, appearance).value_or(Rgba{});
  return QColor(value.red, value.green, value.blue);
}

// Starts and ends each test in the light appearance at the usual text size. It is done on both
// sides because tests from other fixtures share the same theme and zoom and may run before or
// after.
class HarnessDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::shared().setAppearance(AppearanceName::light);
    TextZoom::shared().usual();
  }
  void TearDown() override {
    Theme::shared().setAppearance(AppearanceName::light);
    TextZoom::shared().usual();
    TextZoom::shared().setPaused(false);
  }
  // Turns bytes into an image for comparison. No bytes give a null image, whose size is empty, so
  // a failed drawing shows up as a wrong size.
  static QImage image(const std::optional<QByteArray>& bytes) {
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
  }
  // Reading a missing file also gives a null image, so the size checks on written files cover
  // their existence too.
  static QImage image(const std::filesystem::path& file) { return QImage(QString::fromStdString(file.string())); }
  ::qx::test::TempDir temp;
};

TEST_F(HarnessDrawing, ImagesTakeTheGivenSizeOrTheViewsOwn) {
  Swatch view;
  // Without a size the view's own hint decides; with one, as below, the hint is ignored.
  EXPECT_EQ(image(SurfaceRender::png(view, std::nullopt, Appearance::light, false, false)).size(), QSize(120, 40));
  Swatch sized;
  EXPECT_EQ(image(SurfaceRender::png(sized, QSizeF(300, 90), Appearance::light, false, false)).size(), QSize(300, 90));
  EXPECT_FALSE(sized.isVisible());  // shown only while it is drawn, and never on screen
}

TEST_F(HarnessDrawing, EachAppearanceDrawsInItsPaletteAndLeavesTheThemeAsItWas) {
  // Pairs each look with the palette it must use, so that a contrast look drawn in the plain
  // palette would show in the pixel compared below.
  const struct {
    Appearance appearance;
    bool highContrast;
    AppearanceName palette;
  } looks[] = {{Appearance::light, false, AppearanceName::light},
               {Appearance::dark, false, AppearanceName::dark},
               {Appearance::light, true, AppearanceName::highContrastLight},
               {Appearance::dark, true, AppearanceName::highContrastDark}};
  for (const auto& look : looks) {
    Swatch view;
    const QImage drawn = image(SurfaceRender::png(view, std::nullopt, look.appearance, look.highContrast, false));
    // Asserted first, because reading a pixel of a null image has no meaningful result.
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(100, 30), paletteColor(PaletteColor::ground, look.palette)) << static_cast<int>(look.palette);
    // A view painted in a single colour would satisfy the ground check alone; this shows that the
    // ink mark was drawn too.
    EXPECT_NE(drawn.pixelColor(8, 8), drawn.pixelColor(100, 30));
    // Checked after each look, so a palette left behind is caught at the look that left it and not
    // at the end.
    EXPECT_EQ(Theme::shared().appearance(), AppearanceName::light);
  }
}

TEST_F(HarnessDrawing, MarksBeyondColourAreAlwaysSetOneWayOrTheOther) {
  for (bool withoutColor : {true, false}) {
    Swatch view;
    // The opposite of what is asked for, so the value seen in the paint event can only have come
    // from the call.
    view.setProperty("qxWithoutColor", !withoutColor);  // what the view had is not kept
    ASSERT_TRUE(SurfaceRender::png(view, std::nullopt, Appearance::light, false, withoutColor));
    EXPECT_EQ(view.paintedWithoutColor, withoutColor);
  }
}

TEST_F(HarnessDrawing, APassDrawsEverySelectedSurfaceInBothAppearances) {
  // A size other than the usual one is needed here: at 1.0 the surfaces that grow and those that
  // keep their size would give the same images.
  ASSERT_TRUE(TextZoom::shared().setScale(1.3));
  std::vector<std::string> steps;
  // Optional, so that a step which never ran stays empty and fails the checks, where a plain bool
  // could match by chance.
  std::optional<bool> builtPaused, pausedAfter;
  // Makes a new view on each call, since a surface is built through its factory and the result is
  // handed over.
  const auto swatch = [] { return std::make_unique<Swatch>(); };
  // A surface is a name, an optional size, an optional preparing step and a factory. The names
  // matter, because the harness decides by them what grows with the text and when the zoom is
  // paused. "ws-main" stands right after "year-card" so that its preparing step sees whether the
  // pause was lifted again.
  const std::vector<SurfaceRender::Surface> surfaces = {
      {"panel", QSizeF(100, 50), [&] { steps.push_back("panel"); }, swatch},
      {"year-card", QSizeF(100, 50), [&] { steps.push_back("year-card"); },
       [&] {
         auto view = std::make_unique<Swatch>();
         // Copied out before the view is given away; the test has no hold on it once the factory
         // has returned.
         builtPaused = view->builtPaused;
         return view;
       }},
      {"ws-main", QSizeF(200, 100), [&] { pausedAfter = TextZoom::shared().paused(); }, swatch},
      {"dock-tile", QSizeF(64, 64), {}, swatch},
      {"fitting", std::nullopt, {}, swatch},
      {"broken", std::nullopt, {}, []() -> std::unique_ptr<QWidget> { throw std::runtime_error("no data"); }},
      {"last", std::nullopt, [&] { steps.push_back("last"); }, swatch},
  };
  SurfaceRender::draw(surfaces, temp.path(), std::nullopt, false);

  // Each surface is prepared once per appearance, in catalogue order; a failing one stops nothing.
  EXPECT_EQ(steps, (std::vector<std::string>{"panel", "panel", "year-card", "year-card", "last", "last"}));
  // At a zoom of 1.3 the panel grows from 100 by 50 to 130 by 65. Rows marked as keeping their
  // size have the figures from the table above.
  const std::pair<const char*, QSize> sizes[] = {
      {"panel", {130, 65}},    // grows with the text
      {"year-card", {100, 50}}, {"ws-main", {200, 100}}, {"dock-tile", {64, 64}},  // keep their size
      {"fitting", {120, 40}},  // the view's own size, whatever the zoom
      {"last", {120, 40}}};
  for (const auto& [name, size] : sizes) {
    for (const char* suffix : {"light", "dark"}) {
      const auto file = temp / (std::string(name) + "-" + suffix + ".png");
      EXPECT_EQ(image(file).size(), size) << file;
    }
  }
  // The factory that throws leaves no image, and "last", which stands after it in the catalogue,
  // was still prepared and drawn.
  EXPECT_FALSE(std::filesystem::exists(temp / "broken-light.png"));
  // Guards against a pass that writes the same appearance under both names.
  EXPECT_NE(image(temp / "panel-light.png"), image(temp / "panel-dark.png"));
  // Twelve images, the layout report and the list of unsteady surfaces (empty here).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 14);
  EXPECT_EQ(::qx::test::fileText(temp / "unsteady.txt"), "");
  // The year card is built at the usual text size; the next surface is prepared unpaused.
  EXPECT_EQ(builtPaused, true);
  EXPECT_EQ(pausedAfter, false);
  EXPECT_EQ(Theme::shared().appearance(), AppearanceName::light);
}

// The drawn surfaces whose pictures follow the clock are named in "unsteady.txt", so that a
// comparison of two runs' images can leave them out; a marked surface not drawn is not named.
TEST_F(HarnessDrawing, TheUnsteadySurfacesDrawnAreListed) {
  const auto swatch = [] { return std::make_unique<Swatch>(); };
  // These two lines hold the assumption the test rests on: should the marking of either surface
  // change, it stops here and not at a confusing file comparison.
  ASSERT_TRUE(SurfaceRender::unsteady("report-problem"));
  ASSERT_FALSE(SurfaceRender::unsteady("panel"));
  const std::vector<SurfaceRender::Surface> surfaces = {
      {"panel", std::nullopt, {}, swatch},
      {"report-problem", std::nullopt, {}, swatch},
  };
  SurfaceRender::draw(surfaces, temp.path(), std::nullopt, false);
  EXPECT_EQ(::qx::test::fileText(temp / "unsteady.txt"), "report-problem\n");
  // The same folder again with another selection: the list is written afresh on every pass, so the
  // name from the first one must be gone.
  SurfaceRender::draw(surfaces, temp.path(), std::string("panel"), false);
  EXPECT_EQ(::qx::test::fileText(temp / "unsteady.txt"), "");
}

TEST_F(HarnessDrawing, APrefixAndContrastChooseWhatIsWritten) {
  int prepared = 0;
  const auto swatch = [] { return std::make_unique<Swatch>(); };
  // The third surface adds 100 instead of 1, so one number tells which surfaces were prepared and
  // how often.
  const std::vector<SurfaceRender::Surface> surfaces = {
      {"ws-main", std::nullopt, [&] { ++prepared; }, swatch},
      {"ws-trades", std::nullopt, [&] { ++prepared; }, swatch},
      {"settings-data", std::nullopt, [&] { prepared += 100; }, swatch},
  };
  SurfaceRender::draw(surfaces, temp.path(), std::string("ws-"), true);
  // Two selected surfaces in two looks make 4; a single preparation of the settings would have
  // added 100.
  EXPECT_EQ(prepared, 4);
  // Folder entries come in no fixed order, so the names are collected in a sorted set before they
  // are compared.
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"ws-main-light-hc.png", "ws-main-dark-hc.png", "ws-trades-light-hc.png",
                                            "ws-trades-dark-hc.png", "layout.txt", "unsteady.txt"}));

  // Prefixes left out, with or without a selection.
  prepared = 0;
  SurfaceRender::draw(surfaces, temp / "except", std::nullopt, false, {"ws-t", "nothing"});
  // "ws-main" adds 1 twice and the settings 100 twice, which makes 202; "ws-trades" is left out
  // and "nothing" matches no name.
  EXPECT_EQ(prepared, 202);
  prepared = 0;
  SurfaceRender::draw(surfaces, temp / "except", std::string("ws-"), false, {"ws-t"});
  // The exclusion is applied on top of the selection: "ws-" takes both views, "ws-t" removes the
  // trades again, and the one left is prepared for two looks.
  EXPECT_EQ(prepared, 2);
}

TEST_F(HarnessDrawing, AFolderThatCannotBeWrittenLosesTheImagesButNotThePass) {
  // A plain file in the place of a parent folder makes every path below it impossible, whatever
  // rights the test runs with, which a folder made read-only would not do for every user.
  const auto file = temp / "taken";
  std::ofstream(file) << "a file where the folder should be";
  Swatch view;
  // A single image reports its loss through the return value; the pass below has no such result
  // and is judged by how far it got.
  EXPECT_FALSE(SurfaceRender::write(view, std::nullopt, file / "ws-main-light.png", Appearance::light, false));

  int prepared = 0;
  const std::vector<SurfaceRender::Surface> surfaces = {
      {"ws-main", std::nullopt, [&] { ++prepared; }, [] { return std::make_unique<Swatch>(); }},
      {"panel", std::nullopt, [&] { ++prepared; }, [] { return std::make_unique<Swatch>(); }},
  };
  SurfaceRender::draw(surfaces, file / "shots", std::nullopt, false);
  // Two surfaces in two looks: the pass went through the whole list although no image could be
  // kept.
  EXPECT_EQ(prepared, 4);
  EXPECT_FALSE(std::filesystem::exists(file / "shots"));
}

TEST_F(HarnessDrawing, WithoutPngFilesEachImageLeavesALineSayingWhatItWas) {
  // The options are the process's: put back whatever the test ends with.
  struct Unconfigure {
    // A destructor runs on every way out, including the early return of a failed ASSERT, so later
    // tests do not inherit --no-png.
    ~Unconfigure() { SurfaceRender::configure({}, true); }
  } unconfigure;
  // draw() has no parameter for leaving out the files; it learns of it from the options configured
  // here for the process.
  SurfaceRender::configure(launch({"--render-surfaces", temp.path().string(), "--no-png"}), true);
  // One surface paints two colours and the other is a bare widget, so the list has to show both
  // "drawn" and "blank".
  const std::vector<SurfaceRender::Surface> surfaces = {
      {"panel", QSizeF(300, 90), {}, [] { return std::make_unique<Swatch>(); }},
      {"plain", QSizeF(200, 50), {}, [] { return std::make_unique<QWidget>(); }},
  };
  SurfaceRender::draw(surfaces, temp.path(), std::nullopt, false);
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"drawn.txt", "layout.txt", "unsteady.txt"}));

  std::ifstream list(temp / "drawn.txt");
  // Each line is split at its spaces into four parts: file name, size, digest and kind. This works
  // because none of the parts holds a space itself.
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(list, line);) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    lines.push_back(parts);
  }
  // Two surfaces in two looks. Asserted, because the loop below uses the line number as an index
  // into lists of four.
  ASSERT_EQ(lines.size(), 4u);
  // The looks go in turns: the second surface begins with the look the first ended with.
  const std::vector<std::string> files = {"panel-light.png", "panel-dark.png", "plain-dark.png", "plain-light.png"};
  const std::vector<std::string> sizes = {"300x90", "300x90", "200x50", "200x50"};
  // The plain widget has one colour throughout and is named blank, though it was drawn at its full
  // size.
  const std::vector<std::string> kinds = {"drawn", "drawn", "blank", "blank"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 4u) << i;
    EXPECT_EQ(lines[i][0], files[i]);
    EXPECT_EQ(lines[i][1], sizes[i]);
    // Only the length of the digest is fixed here; its value depends on the pixels and is compared
    // between images further down.
    EXPECT_EQ(lines[i][2].size(), 16u) << lines[i][2];
    EXPECT_EQ(lines[i][3], kinds[i]) << files[i];
  }
  // The two looks of a surface differ, and the same pixels give the same digest.
  EXPECT_NE(lines[0][2], lines[1][2]);
  // Two images with equal pixels but different storage formats must give equal lines, so the
  // digest cannot depend on how an image happens to be held in memory.
  QImage one(30, 10, QImage::Format_RGB32);
  one.fill(Qt::white);
  one.setPixelColor(3, 3, Qt::black);
  const QImage other = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(SurfaceRender::drawnLine("a.png", one), SurfaceRender::drawnLine("a.png", other));
  // The black pixel moves one place to the right. Both images then have 299 white pixels and one
  // black, so only a digest that takes account of position can tell them apart.
  QImage moved = one.copy();
  moved.setPixelColor(3, 3, Qt::white);
  moved.setPixelColor(4, 3, Qt::black);
  EXPECT_NE(SurfaceRender::drawnLine("a.png", one), SurfaceRender::drawnLine("a.png", moved));
}

TEST(ImageCheck, BlankMeansOneColourOrNothing) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(QColor(0xF0, 0xF2, 0xF5));
  EXPECT_TRUE(imagecheck::blank(image));
  // The very last pixel, one step off in blue alone: this is found only by a comparison that
  // reaches the end of the image and allows no tolerance.
  image.setPixelColor(39, 19, QColor(0xF0, 0xF2, 0xF4));
  EXPECT_FALSE(imagecheck::blank(image));
  // An image without pixels counts as blank too, so a picture that could not be read is not taken
  // for a drawn one.
  EXPECT_TRUE(imagecheck::blank(QImage()));
}

// ---- The pass -----------------------------------------------------------------------------------

class HarnessRun : public ModelHarness {
 protected:
  // Clears the configured options first, then the size and theme a pass may have changed, and
  // leaves the base fixture's own clearing for last.
  void TearDown() override {
    SurfaceRender::configure({}, true);
    TextZoom::shared().usual();
    Theme::shared().setAppearance(AppearanceName::light);
    ModelHarness::TearDown();
  }
  /// Runs the pass as a test build started with `arguments`, and waits until it has ended.
  void runPass(std::vector<std::string> arguments) {
    // The options have to be in place before run() starts, as the pass takes its folder and
    // selection from them.
    SurfaceRender::configure(launch(std::move(arguments)), true);
    // Cleared before each pass; a true left by an earlier one would end the wait below at once.
    ended = false;
    // The pause of one millisecond and the five settling polls keep the tests short. The callback
    // writes to a member, so it stays valid although the pass goes on after run() has returned.
    SurfaceRender::run(*model, {.reviewPolls = 600, .settlePolls = 5, .pause = std::chrono::milliseconds(1),
                                .ended = [this] { ended = true; }});
    until([&] { return ended; });
  }
  // Two levels, neither of them made by the tests, so a pass that writes here has also created the
  // parent.
  std::filesystem::path shots() const { return folders_ / "shots/out"; }
  bool ended{};
};

TEST_F(HarnessRun, WithTheSampleAndNoWalletsTheSampleIsReviewedAndTheMainWindowDrawn) {
  build();
  // Two of the main window's states, the wide one and the narrow one: the render harness's
  // entries draw the whole catalogue and run the self-checks, which took this test 36 s.
  runPass({"--render-surfaces", shots().string(), "--sample", "--render-only", "ws-", "--render-except",
           "ws-c,ws-d,ws-e,ws-f,ws-h,ws-m,ws-op,ws-overview-,ws-p,ws-r,ws-sk,ws-small-,ws-so,ws-t"});

  // The sample's wallets are checked in two places, in the published state and in the saved one,
  // because the run both shows and stores them.
  EXPECT_EQ(*publishedOf(*model).wallets, Sample::wallets());
  EXPECT_EQ(SavedState(*defaults).wallets(), Sample::wallets());
  // One request to the sample's reviewer and none to the usual one: the sample is reviewed once
  // and the other path is not touched.
  EXPECT_EQ(sampleReviewer->requests().size(), 1u);
  EXPECT_TRUE(reviewer->requests().empty());
  EXPECT_NE(*publishedOf(*model).review, nullptr);
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);
  // The folder is made with its parents; the main window is drawn in both appearances.
  const QImage light(QString::fromStdString((shots() / "ws-overview-light.png").string()));
  const QImage dark(QString::fromStdString((shots() / "ws-overview-dark.png").string()));
  EXPECT_EQ(light.size(), QSize(1440, 900));
  // The narrow state is checked by its dark image and the wide one by both, which together shows
  // that the two states were drawn.
  EXPECT_TRUE(std::filesystem::exists(shots() / "ws-small-dark.png"));
  // Size alone would also fit an empty window, so the content is checked for more than one colour.
  EXPECT_FALSE(imagecheck::blank(light));
  EXPECT_FALSE(imagecheck::blank(dark));
  EXPECT_NE(light, dark);
}

/// The sample reviewed by a model on a run's clock (the harness started with `arguments`) over a
/// wall clock at `wall`: what the run's trade export and its open positions' risk show.
struct Drawn {
  // The export as text, so that two runs can be compared down to the last character.
  std::string trades;
  // Stays empty if the review has no book, which the test asserts against before it compares two
  // of them.
  std::optional<BookReport> book;
  Date firstTrade{};
  Date lastTrade{};
};

// Builds several models one after another within a test, each on a clock of its own, and brings
// back from each only plain values that outlive it.
class HarnessInstant : public HarnessRun {
 protected:
  // Follows the order a launch would: set the wall clock, store the wallets, choose the run's
  // clock, give it to the setup, build the model and review. The name keeps the exports of the
  // runs in separate folders.
  Drawn drawnOver(Date wall, std::vector<std::string> arguments, const std::string& name) {
    // Set before the run's clock is chosen, because with --wall-clock that clock is derived from
    // this one.
    clock.set(wall);
    storeWallets(Sample::wallets());
    clocks_.push_back(SurfaceRender::clockOf(SurfaceRender::read(launch(std::move(arguments)), true), clock));
    // Arguments that lead to no clock of their own are a mistake in the test. It is recorded with
    // ADD_FAILURE, since ASSERT cannot be used in a function with a return value.
    if (!clocks_.back()) {
      ADD_FAILURE() << "the run keeps the wall clock";
      return {};
    }
    AppSetup made = setup();
    // The clock goes into the setup before the model is built from it; the setup is moved away on
    // the next line and cannot be changed afterwards.
    SurfaceRender::setClock(made, *clocks_.back());
    build(std::move(made));
    reviewOf(*model).runReview(false, false);
    // All three are needed: work passes from a worker to the main queue and on to the model, and
    // any one of them can look idle while another still holds it.
    until([&] { return Workers::running() == 0 && MainQueue::pending() == 0 && !*reviewOf(*model).progress; });
    Drawn drawn;
    // Holds the review itself, so it stays alive and unchanged while the figures are read from it.
    const auto review = *publishedOf(*model).review;
    if (!review) {
      ADD_FAILURE() << "no review: " << reviewOf(*model).error->value_or("");
      return drawn;
    }
    const auto folder = folders_ / name;
    std::filesystem::create_directories(folder);
    writeTradesExport(*model, folder);
    drawn.trades = ::qx::test::fileText(folder / "trades.csv");
    if (review->book) drawn.book = *review->book;
    // Starts from a real trade, because the default of 0 would be earlier than all of them and win
    // each comparison with min. lastTrade can start at 0 for the same reason turned round.
    drawn.firstTrade = review->trips.empty() ? 0 : review->trips.front().openedAt;
    for (const RoundTrip& trip : review->trips) {
      drawn.firstTrade = std::min(drawn.firstTrade, trip.openedAt);
      // A trade that is still open has no closing date and counts with its opening.
      drawn.lastTrade = std::max(drawn.lastTrade, trip.closedAt.value_or(trip.openedAt));
    }
    return drawn;
  }

 private:
  // Each model's clock lives as long as the fixture, past the model it was made for.
  std::vector<std::unique_ptr<Clock>> clocks_;
};

TEST_F(HarnessInstant, TwoRunsMinutesApartShowTheSameTradesAndTheSameRiskFigures) {
  const std::vector<std::string> run = {"--render-surfaces", "/tmp/s", "--sample"};
  const Drawn first = drawnOver(kNow, run, "first");
  const Drawn second = drawnOver(kNow + 240, run, "second");
  // Two empty exports or two missing books would also be equal, so the test first makes sure that
  // there is something to compare.
  ASSERT_FALSE(first.trades.empty());
  ASSERT_TRUE(first.book.has_value());
  ASSERT_FALSE(first.book->positions.empty());
  EXPECT_EQ(first.book->at, SurfaceRender::drawnAt);
  // Compared as a plain truth value: EXPECT_EQ would print both whole exports when they differ.
  EXPECT_TRUE(first.trades == second.trades);
  EXPECT_TRUE(first.book == second.book);
  // The made-up book laid back from a model's now four minutes later reads other figures: the
  // comparison above is one that a run on the wall clock fails.
  const Drawn moved = drawnOver(kNow, {"--render-surfaces", "/tmp/s", "--sample", "--wall-clock", "--clock-offset",
                                       std::to_string(static_cast<long long>(SurfaceRender::drawnAt + 240 - kNow))},
                                "moved");
  ASSERT_TRUE(moved.book.has_value());
  // The offset is drawnAt + 240 - kNow over a wall clock at kNow, which comes to drawnAt + 240:
  // the same arithmetic as a start four minutes later.
  EXPECT_EQ(moved.book->at, SurfaceRender::drawnAt + 240);
  EXPECT_FALSE(first.book == moved.book);
  // The sample's trades all fall in the year of the instant, before its day.
  const auto calendar = Calendar::utc();
  // The year is taken in UTC, the zone a run at the fixed instant uses; in another zone a date
  // near New Year could fall in the neighbouring year.
  const auto year = calendar.dayParts(SurfaceRender::drawnAt)->year;
  EXPECT_EQ(calendar.dayParts(first.firstTrade)->year, year);
  // Strictly before the start of the day, so no sample trade can depend on the hour the run draws
  // at.
  EXPECT_LT(first.lastTrade, calendar.startOfDay(SurfaceRender::drawnAt));
}

TEST_F(HarnessRun, TheTradersOwnWalletsAreReviewedEvenWithTheSampleAsked) {
  // Stored before the model is built, so it starts with a wallet of its own and the --sample flag
  // has something to give way to.
  storeWallets({wallet(kAddress)});
  build();
  // "nothing" is a prefix that no surface has: the whole pass runs, review and zoom included, but
  // no time goes into images.
  runPass({"--render-surfaces", shots().string(), "--sample", "--zoom", "1.3", "--render-only", "nothing"});

  ASSERT_EQ(publishedOf(*model).wallets->size(), 1u);
  EXPECT_EQ(publishedOf(*model).wallets->front().address, kAddress);
  // The counterpart of the sample run: here the usual reviewer is asked once and the sample's not
  // at all.
  EXPECT_EQ(reviewer->requests().size(), 1u);
  EXPECT_TRUE(sampleReviewer->requests().empty());
  EXPECT_EQ(TextZoom::shared().scale(), 1.3);
  // Nothing selected: the folder is made and holds only the layout report, the list of
  // unsteady surfaces and the figures report, all empty.
  EXPECT_TRUE(std::filesystem::is_directory(shots()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shots()), {}), 3);
  EXPECT_EQ(std::filesystem::file_size(shots() / "layout.txt"), 0u);
  EXPECT_EQ(std::filesystem::file_size(shots() / "unsteady.txt"), 0u);
  EXPECT_EQ(std::filesystem::file_size(shots() / "figures.txt"), 0u);
}

TEST_F(HarnessRun, AZoomWithoutATextSizeDrawsAtTheUsualSize) {
  build();
  // Set to something unusual first, so that the 1.0 at the end shows a reset and not a size that
  // was never changed.
  ASSERT_TRUE(TextZoom::shared().setScale(1.5));
  runPass({"--render-surfaces", shots().string(), "--zoom", "1.2", "--render-only", "nothing"});
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);
}

TEST_F(HarnessRun, OnlyTheResultsTheModelComputesAreWaitedFor) {
  build();
  // The own rules' test is the one follow-up the model computes so far, and the pass waits
  // for it; the shadow report and the pass book, which the model does not compute yet, hold
  // nothing back: with no end to the polls, the pass still ends, with the own rules there.
  bool ownWhenEnded = false;
  // Starts the pass directly and not through runPass, as it needs many more polls and a callback
  // that looks at the model.
  SurfaceRender::configure(launch({"--render-surfaces", shots().string(), "--sample", "--render-only", "nothing"}), true);
  // A million polls with ten milliseconds between them come to nearly three hours. A pass that
  // waited for a result which never comes could not reach its end by running out of polls within
  // the test.
  SurfaceRender::run(*model, {.reviewPolls = 600, .settlePolls = 1'000'000, .pause = std::chrono::milliseconds(10),
                              .ended = [&] {
                                ended = true;
                                // Read inside the callback, at the moment the pass ends: looked at
                                // later, a result that arrived too late would seem to have been
                                // waited for.
                                ownWhenEnded = *ownRulesOf(*model).ownRules != nullptr;
                              }});
  until([&] { return ended; });
  EXPECT_NE(*publishedOf(*model).review, nullptr);
  EXPECT_TRUE(ownWhenEnded);
  EXPECT_EQ(followUps().running(), 0u);
}

TEST_F(HarnessRun, AResultTheModelComputesIsWaitedForUntilItIsDone) {
  build();
  // An open ticket counts as one follow-up still running, which lets the test decide when the work
  // is done without any real work.
  auto ticket = followUps().start();
  SurfaceRender::configure(launch({"--render-surfaces", shots().string(), "--sample", "--render-only", "ws-trades"}), true);
  // 100,000 polls of a millisecond make at least 100 seconds, far beyond the half second watched
  // below, so the pass cannot end there because its polls ran out.
  SurfaceRender::run(*model, {.reviewPolls = 600, .settlePolls = 100'000, .pause = std::chrono::milliseconds(1),
                              .ended = [this] { ended = true; }});
  // This wait is meant to time out: the queue runs for half a second with the ticket open, and the
  // pass must still be waiting.
  EXPECT_FALSE(MainQueue::runUntil([&] { return ended; }, 0.5));
  EXPECT_FALSE(std::filesystem::exists(shots() / "ws-trades-light.png"));
  // Giving up the ticket is the only change between the two waits, so it must be what lets the
  // pass go on.
  ticket.reset();
  EXPECT_EQ(followUps().running(), 0u);
  until([&] { return ended; });
  EXPECT_TRUE(std::filesystem::exists(shots() / "ws-trades-light.png"));
}

TEST_F(HarnessRun, TheStatesBeforeTheFirstReviewAreDrawnWithoutTouchingTheRunsModel) {
  build();
  // A zoom of 1.3 lets the sizes below show which states follow the text size and which do not.
  runPass({"--render-surfaces", shots().string(), "--sample", "--zoom", "1.3", "--render-only", "root-"});

  // The run's model still shows the sample's review, asked for once; no other read started.
  EXPECT_EQ(*publishedOf(*model).wallets, Sample::wallets());
  // These states show a window without a review, a failed one included, so the run's own review,
  // book and empty error prove that they were not made on this model.
  EXPECT_NE(*publishedOf(*model).review, nullptr);
  EXPECT_NE(*publishedOf(*model).book, nullptr);
  EXPECT_EQ(*reviewOf(*model).error, std::nullopt);
  EXPECT_EQ(sampleReviewer->requests().size(), 1u);
  EXPECT_TRUE(reviewer->requests().empty());
  // Each state in both appearances, at the window's size whatever the text size: the full
  // window, or the smallest one, as wide as its zoomed minimum.
  const auto image = [&](const std::string& name) {
    // Reads the light image; the dark one is only checked for its existence in the loop.
    return QImage(QString::fromStdString((shots() / (name + "-light.png")).string()));
  };
  // 1248 is 960 times 1.3, the smallest width grown with the text, while its height of 640 and the
  // full window's 1440 by 900 are the same at every zoom.
  const std::pair<const char*, QSize> states[] = {{"root-welcome", {1440, 900}},
                                                  {"root-reading", {1440, 900}},
                                                  {"root-failed-offline", {1248, 640}},
                                                  {"root-failed-key", {1248, 640}}};
  for (const auto& [name, size] : states) {
    EXPECT_EQ(image(name).size(), size) << name;
    EXPECT_FALSE(imagecheck::blank(image(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(shots() / (std::string(name) + "-dark.png"))) << name;
  }
  // The two failures differ by their help: the key's adds its settings button.
  EXPECT_NE(image("root-failed-offline"), image("root-failed-key"));
  EXPECT_NE(image("root-welcome"), image("root-reading"));
}

TEST_F(HarnessRun, AFolderThatCannotBeMadeStillEndsThePass) {
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the pass tries to make a folder below it.
  std::ofstream(folders_ / "taken") << "a file where the folder should be";
  build();
  // The window's first states: every view's image is lost the same way, so a few show it.
  runPass({"--render-surfaces", (folders_ / "taken" / "shots").string(), "--render-only", "root-"});
  // The wait has already ended by now; what counts is that a pass without a folder reports its end
  // like any other.
  EXPECT_TRUE(ended);
  EXPECT_FALSE(std::filesystem::exists(folders_ / "taken" / "shots"));
}

}  // namespace
}  // namespace qx::app

namespace qx::app {
namespace {
namespace harness_size_tests {  // the file's own names, apart from its folder's in the unity build

// Checks the size rule alone, without drawing: it depends only on the surface's name, the size
// asked for and the text size in force.
TEST(SurfaceRenderSize, SurfacesGrowWithTheTextButTheWindowTrayAndPictureCardsKeepTheirs) {
  TextZoom::shared().setScale(1.3);
  // 600 by 400 times 1.3 is 780 by 520.
  EXPECT_EQ(SurfaceRender::renderSize("card", QSizeF(600, 400)), QSizeF(780, 520));
  for (const char* kept : {"ws-trades", "root-welcome", "dock-progress", "year-card", "rules-card-roomy"})
    EXPECT_EQ(SurfaceRender::renderSize(kept, QSizeF(600, 400)), QSizeF(600, 400)) << kept;
  // Without a size there is nothing to scale, and the view's own size is used when it is drawn.
  EXPECT_FALSE(SurfaceRender::renderSize("card", std::nullopt).has_value());
  // Put back by hand, because this test has no fixture. The checks above are all EXPECT, so a
  // failing one does not keep this line from running.
  TextZoom::shared().setScale(1.0);
}

}  // namespace harness_size_tests
}  // namespace
}  // namespace qx::app
