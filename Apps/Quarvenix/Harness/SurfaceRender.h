#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Records/RoundTrip.h"

#include "Harness/LayoutCheck.h"
#include "Model/BuildInfo.h"
#include "Theme/Figures.h"
#include "Theme/Palette.h"
#include "Theme/TextZoom.h"

class QWidget;

namespace qx::app {

class AppModel;
struct AppSetup;

/// The render harness: a mode of test builds that draws every screen offscreen, in a light and
/// a dark appearance, to PNG files in a folder and then quits. Started with
/// "--render-surfaces DIR"; further options:
///   --sample              review the made-up sample trader when no wallets are saved
///   --render-only PREFIX  only the surfaces (and checks) whose names begin with PREFIX
///   --render-except P,Q   none of the surfaces whose names begin with one of the prefixes
///                         (a comma between them), so that runs split by prefix can leave
///                         the rest to one run that names them all
///   --zoom F              the text size of the run (one of the text zoom's steps; 1 by default)
///   --zooms F,G,…         every chosen surface drawn at each of the text sizes in turn, in
///                         one start: its images "<name>@<size>-light.png" and its layout
///                         lines under "<name>@<size>" (the self-checks run once, at "--zoom")
///   --contrast            the high-contrast appearances ("-light-hc", "-dark-hc") instead
///   --without-color       every image drawn as for a trader who asked for marks beyond colour
///   --light-only          the light appearance alone (a layout gate at another text size)
///   --no-png              every image drawn and checked where it was drawn, none encoded:
///                         "drawn.txt" gets one line per image in place of its file (for a
///                         gate whose images nobody opens)
///   --clock-offset S      the model's clock S seconds (a decimal, negative for earlier) away
///                         from the instant it draws at, so that two runs can be told apart by
///                         the clock
///   --wall-clock          the model on the system's clock (moved by any offset) instead of
///                         the fixed instant `drawnAt`, whose catalogue is the same on every
///                         run and machine
/// Its output folder is the one switch: views ask only whether it is set (the platform's
/// translucent surfaces, for one, are drawn opaque for images).
class SurfaceRender {
 public:
  /// One renderable screen. `name` is the stem of its image files and what "--render-only"
  /// is matched against; `size` the frame in points at text zoom 1 (none: the view's own
  /// fitting size); `prepare` brings the model into the state shown and runs before each
  /// image; `view` builds the view after it.
  struct Surface {
    std::string name;
    std::optional<QSizeF> size;
    std::function<void()> prepare;
    std::function<std::unique_ptr<QWidget>()> view;
  };

  /// The harness's options, read from the program's arguments. An option with a value takes
  /// the argument after its first occurrence; none when it is the last argument.
  struct Options {
    /// Set only in a test build, from the path after "--render-surfaces" (not an option).
    std::optional<std::filesystem::path> folder{};
    /// "--sample" given while the folder is set.
    bool sample{};
    /// The text after "--render-only", as written (an empty text selects everything).
    std::optional<std::string> only{};
    /// The prefixes after "--render-except", split at each comma; empty prefixes are dropped.
    std::vector<std::string> except{};
    /// The text after "--zoom" as a decimal number; 1 when missing, not a number, not finite
    /// or not above 0.
    double zoom{1};
    /// The text after "--zoom" when it gave no number (so the run can say it used 1).
    std::optional<std::string> badZoom{};
    /// The sizes after "--zooms", in their order; a part that gives no number is left out
    /// and kept in `badZooms`. Empty: the run draws at `zoom` only.
    std::vector<double> zooms{};
    std::vector<std::string> badZooms{};
    bool contrast{};
    bool withoutColor{};
    bool lightOnly{};
    /// "--no-png": each image leaves a line of "drawn.txt" (`drawnLine`) in place of its file.
    bool noPng{};
    /// The seconds after "--clock-offset" while the folder is set; 0 when missing or not a
    /// finite number.
    double clockOffset{};
    /// "--wall-clock" given while the folder is set.
    bool wallClock{};
    bool operator==(const Options&) const = default;
  };

  /// One appearance of a run: how its images are drawn and the suffix of their files.
  struct Look {
    Appearance appearance{Appearance::light};
    bool highContrast{};
    std::string suffix{};
    bool operator==(const Look&) const = default;
  };

  /// How a pass waits and ends. The program's pass polls every 0.2 seconds, at most 600 times
  /// for the review and 100 times for the results that follow it while the model computes
  /// any (`AppModel::followUps`; one it never starts is not waited for), and then quits the
  /// application; tests shorten the pause and replace the ending.
  struct Pacing {
    int reviewPolls = 600;
    int settlePolls = 100;
    std::chrono::milliseconds pause{200};
    /// Runs when the pass is over; none asks the application to quit, and the work queued
    /// while the pass draws, which would then never run, is dropped as it goes.
    std::function<void()> ended{};
  };

  static const std::optional<std::filesystem::path>& folder();
  static const Options& options();
  static bool wantsSample() { return options().sample; }
  static const std::optional<std::string>& only() { return options().only; }
  static double zoom() { return options().zoom; }

  /// Reads the launch arguments once at start-up (tests pass `testBuild` themselves and
  /// configure `{}` again to turn the harness off).
  static void configure(const std::vector<std::string>& arguments, bool testBuild = isTestBuild());
  static Options read(const std::vector<std::string>& arguments, bool testBuild);
  /// The folder that `arguments` name, honoured only in a test build.
  static std::optional<std::filesystem::path> parse(const std::vector<std::string>& arguments, bool testBuild);

  /// The entry, on the GUI thread: sets the text zoom, switches to the sample trader when
  /// asked and no wallets are saved, starts one visible review run, and hands over to the
  /// render pass. Returns at once; the pass runs from the event loop (its waits never block
  /// it) and ends by asking the application to quit.
  static void run(AppModel& model);
  static void run(AppModel& model, Pacing pacing);

  /// Whether a check key or surface name is chosen by `only` (none chooses everything).
  static bool selects(const std::optional<std::string>& only, std::string_view name);
  /// Whether a surface name begins with one of the prefixes of `except`.
  static bool excepts(const std::vector<std::string>& except, std::string_view name);
  /// The instant a run draws at unless it is told to take the wall clock: a Wednesday
  /// afternoon, 16 December 2026 at 15:30 UTC, inside the sample's year (its trades, laid back
  /// from the day it is drawn, all fall in 2026) and far enough from midnight that an hour's
  /// offset either way stays on the same day. Every date the sample and the surfaces show
  /// follows it, so two runs, on any day and machine, draw the same figures: the open book's
  /// series, for one, are laid back from the model's now and their noise is seeded by the
  /// time of each sample.
  static constexpr Date drawnAt = 1'797'435'000;
  /// The time zone a run at `drawnAt` counts its days and hours in, so that its catalogue does
  /// not follow the machine's zone either; none with "--wall-clock" (the machine's own).
  static std::optional<std::string> zone(const Options& options);
  /// Makes `zone` the process's local time zone; called at the start, before anything
  /// reads the zone.
  static void useZone(const std::string& zone);
  /// The clock of a run's model over the wall clock `wall`: `drawnAt` moved by
  /// "--clock-offset", standing still; with "--wall-clock" the wall clock moved by the offset,
  /// or none without an offset (the model keeps the wall clock).
  static std::unique_ptr<Clock> clockOf(const Options& options, const Clock& wall);
  /// The run's clock, `clockOf` the run's options over the system's clock, made once and kept
  /// for the model's whole life; none when the model keeps the system's.
  static const Clock* clock();
  /// Puts the model of `setup` on `clock`, the sample trader's review with it.
  static void setClock(AppSetup& setup, const Clock& clock);
  /// Whether the picture of the surface `name` may change between two runs over the same
  /// sample: it shows the clock (a time, a countdown, how long ago), a random plan id or a
  /// salt. Comparisons of images between runs leave these out; the one list of them.
  static bool unsteady(std::string_view name);
  /// The world of made-up figures a surface draws on purpose (a report, a token or a state of
  /// the day the run's review never had), whose figures of the keys it makes up are compared
  /// only with those of the same world; none for a surface over the run's own review and day.
  /// The one list of them.
  static Figures::World figureWorld(std::string_view name);
  /// The two appearances of a run, light first.
  static std::vector<Look> looks(bool contrast);
  /// The frame a surface is drawn in: its size grown by the text zoom, except for the main
  /// window's states ("ws-", "root-"), the tray tile ("dock-") and the picture cards
  /// ("year-card", "rules-card"), which keep theirs; none stays none.
  static std::optional<QSizeF> renderSize(std::string_view name, const std::optional<QSizeF>& size);
  /// "<folder>/<name>-<suffix>.png".
  static std::filesystem::path imageFile(const std::filesystem::path& folder, std::string_view name, const Look& look);

  /// The drawing step of a pass: every surface that `only` selects and `except` does not
  /// leave out, in order, in each look of the run: its `prepare`, then its view built and
  /// written to its image file, with the text zoom paused for the year card. A surface that
  /// fails to draw leaves its file out; the others still draw. The layout check's problems of
  /// every drawn surface, one line each and each line once, go to "layout.txt" in the folder,
  /// written always (empty when nothing was found); the names of the drawn surfaces that are
  /// `unsteady`, one a line, to "unsteady.txt", written always too.
  static void draw(const std::vector<Surface>& surfaces, const std::filesystem::path& folder,
                   const std::optional<std::string>& only, bool contrast,
                   const std::vector<std::string>& except = {});

  /// What the drawing steps of one run found, gathered over its text sizes.
  struct Findings {
    std::vector<std::string> layout{};
    std::vector<std::string> elided{};
    std::vector<std::string> unsteady{};
  };
  /// One drawing step of a run of several text sizes: as `draw`, at the current text size,
  /// each image and layout line named "<name>@<size>" with `size`, adding to `found`.
  static void drawAt(const std::vector<Surface>& surfaces, const std::filesystem::path& folder,
                     const std::optional<std::string>& only, bool contrast, const std::vector<std::string>& except,
                     const std::string& size, Findings& found);
  /// "figures.txt" in the folder: `Figures::report` of what the run's surfaces drew, written
  /// always; a key drawn with two values is said on the error stream too.
  static void writeFigures(const std::filesystem::path& folder, const std::vector<Figures::Seen>& seen);
  /// "layout.txt", "elided.txt" and "unsteady.txt" of `found` in the folder.
  static void writeFindings(const std::filesystem::path& folder, const Findings& found);

  /// The image writer: draws `view` offscreen at `size` (none: its fitting size) in the
  /// appearance and returns the PNG bytes; none when no image could be made. The view is never
  /// put on screen. `withoutColor` sets the "qxWithoutColor" flag over the view (read with
  /// `environmentFlag`), always, true or false. The theme's appearance is put back after.
  /// With `layout`, the layout check runs over the drawn view and adds its problems there: the
  /// widgets' and the painters' that missed while the image was drawn.
  static std::optional<QByteArray> png(QWidget& view, const std::optional<QSizeF>& size, Appearance appearance,
                                       bool highContrast, bool withoutColor,
                                       std::vector<LayoutCheck::Problem>* layout = nullptr);
  /// What `png` encodes: the view drawn as `png` draws it; none when no image could be made.
  static std::optional<QImage> grabbed(QWidget& view, const std::optional<QSizeF>& size, Appearance appearance,
                                       bool highContrast, bool withoutColor,
                                       std::vector<LayoutCheck::Problem>* layout = nullptr);
  /// The line of "drawn.txt" for an image that would have been the file `file`:
  /// "<file> <width>x<height> <digest> drawn", or "blank" in place of "drawn" when every
  /// pixel is one colour. The digest (16 hexadecimal digits of the pixels) tells two looks of
  /// a surface apart as their images' bytes would.
  static std::string drawnLine(const std::string& file, QImage image);
  /// Draws through `png` (with "--without-color" as the run was started) and writes the bytes
  /// to `file`; false when there was no image or the file could not be written. Nothing is
  /// reported: the pass goes on either way. With "--no-png" the image is drawn the same way
  /// but not encoded: its `drawnLine` goes to "drawn.txt" beside `file`, and no file is written.
  static bool write(QWidget& view, const std::optional<QSizeF>& size, const std::filesystem::path& file,
                    Appearance appearance, bool highContrast, std::vector<LayoutCheck::Problem>* layout = nullptr);

 private:
  static Options& storage();
};

/// The main window's states, each a "ws-" surface, in the order they are drawn.
std::vector<SurfaceRender::Surface> workspaceStates(AppModel& model);
/// The main window's states before the first review, each a "root-" surface: the welcome, the
/// first read under way and the failed read, with the toolbar they keep. They are drawn over a
/// model of their own that starts no read, so the run's model is left as it was.
std::vector<SurfaceRender::Surface> rootStates();
/// The named surfaces: panels, cards, sheets and windows, drawn after the main window's states.
std::vector<SurfaceRender::Surface> namedSurfaces(AppModel& model);
/// How a surface's views are laid on their ground: the colour, the room at the sides (18
/// points above and below), the room between views, the content's width (0: their own), a
/// row instead of a column, and views kept at their own size at the leading edge.
struct Backdrop {
  PaletteColor colour = PaletteColor::ground;
  int side = 18;
  int spacing = 14;
  int width = 0;
  bool row = false;
  bool natural = false;
};
/// A window-less holder of `views` on their ground, for drawing as one surface.
std::unique_ptr<QWidget> backdrop(const std::vector<QWidget*>& views, const Backdrop& look = {});
/// `view` in a holder that already draws a panel's frame ("qxInPanel"), as a chart page holds
/// its tab.
QWidget* panelHolder(QWidget* view);

/// The cards of the chart pages over made-up reports: money, pass book, twins and stamps.
void addChartCardSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The tray panel's pieces: limit tracks, range bars, regime chips, rule rows and the
/// before-you-buy section in each of its states.
void addTraySurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The trip pane, its price path chart and its evaluation strip.
void addInspectorSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The overview's replay hero and the views it opens.
void addOverviewSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The needs-you list collapsed, expanded and on a narrow card.
void addNeedsYouSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The rules page's parts and the Keyboard Shortcuts window.
void addRulesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The overview's first steps and cards and the habits page.
void addPagesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The first read's screen, the report primer, the step indicator and the problem report.
void addReadingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The settings window on its Data tab with an unsaved draft, and on its Journal tab with a folder.
void addSettingsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The Second Opinion pane in its states, with an answer page, and its settings tab.
void addOpinionSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
void addOwnRulesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The rule pane: the rule inspector in its states and the notice of a rule no longer proposed.
void addRuleSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The following card on its own, in its fullest state and its other records.
void addFollowingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The welcome screen, the add-wallet sheet, read help and the wallets menu.
void addWelcomeSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The tray panel's kept-day rows (a kept day and a broken one) and its morning check-in.
void addRowsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The tray item's label and badge, the stop control and the standing panel in its states.
void addStandingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The pre-trade result in its verdicts and plan states, the banners and the bounded scroll box.
void addPreTradeSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The position card in its states.
void addPositionsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The daily P&L strip, the tag panel, the filter bar's suggestions and the trip pane's
/// lower sections.
void addTradesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The days grid in its marks and picks, the outlook card stacked and in a panel, and the
/// high-and-low panel at both widths.
void addDaysSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The standing and record widgets' faces in both sizes and their states.
void addWidgetSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The vault pane's faces over the sample trader: set-up, a Safe and a Squads multisig.
void addVaultSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The lens header and the lens views over the sample's review.
void addLensSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The execution card's rows, from the sample's review.
void addCardSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The year card's sheet over the sample's latest year.
void addYearSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The rules card in its roomy and compact layouts and its share sheet, from the sample's rules.
void addShareSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// The film room over the sample's last trading day: the whole day, and the playhead midway.
void addFilmSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces);
/// "trades.csv" in the folder: the export of every trip of the model's review with the
/// trader's notes, written whole or not at all; nothing without a review. A failed write is
/// said on the error stream and the run goes on.
void writeTradesExport(const AppModel& model, const std::filesystem::path& folder);

/// "menus.txt": the main menu's lines (`MainMenu::lines` without enabled states), then, when
/// there is one, an empty line, "Dock menu" and one line per item of the tray's menu ("  "
/// and its title, " (off)" when disabled), then, when given, an empty line, "Command bar"
/// and one line per palette entry ("  ", its kind, " · ", its title). Lines joined by line
/// feeds, none after the last.
struct MenuListing {
  std::vector<std::string> mainMenu{};
  /// The tray menu's items: title and whether it is enabled.
  std::optional<std::vector<std::pair<std::string, bool>>> dock{};
  /// The palette's entries: kind and title.
  std::optional<std::vector<std::pair<std::string, std::string>>> commands{};
  std::string text() const;
};
/// Lists the running main window's menu bar and the command bar over the model's review and
/// rule book (when both exist) into "menus.txt" in the folder, atomically; a failed write is
/// said on the error stream and the run goes on. The Dock section is the tray's menu.
void listMenus(AppModel& model, const std::filesystem::path& folder);
/// The latest close (or, for an open trip, opening) among `trips`; 0 without trips.
Date lastClose(const std::vector<RoundTrip>& trips);

}  // namespace qx::app
