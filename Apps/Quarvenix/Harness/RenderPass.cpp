// The render pass: the harness's entry and the one pass it runs on the GUI thread, from the
// review it starts to the request to quit.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "Harness/SelfChecks.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppModelMaker.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"
#include "Theme/Figures.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

std::string zoomSteps() {
  std::string text;
  for (double step : TextZoom::steps) {
    if (!text.empty()) text += ", ";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%g", step);
    text += buffer;
  }
  return text;
}

/// Sets the run's text size. A factor the application has no step for is refused by the text
/// zoom; the run then draws at the usual size and says so, rather than at a size left from
/// an earlier session.
void setZoom(const SurfaceRender::Options& options) {
  TextZoom& zoom = TextZoom::shared();
  if (options.badZoom) {
    std::fprintf(stderr, "--zoom \"%s\" is not a number; drawing at text size 1.\n", options.badZoom->c_str());
  }
  for (const std::string& part : options.badZooms)
    std::fprintf(stderr, "--zooms: \"%s\" is not a number; left out.\n", part.c_str());
  if (zoom.setScale(options.zoom)) return;
  std::fprintf(stderr, "--zoom %g is not a text size of the application (%s); drawing at 1.\n", options.zoom,
               zoomSteps().c_str());
  zoom.setScale(1.0);
}

/// Each of `lines` ended by a line feed, nothing when there is none; false when the file could
/// not be written, which is said on the error stream.
bool writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "%s could not be written.\n", file.string().c_str());
  return static_cast<bool>(out);
}

/// "layout.txt": one line per problem. The images stand either way.
void writeLayoutReport(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  if (writeLines(file, lines) && !lines.empty())
    std::fprintf(stderr, "%zu layout problems, listed in %s\n", lines.size(), file.string().c_str());
}

/// Handles the layout, polish and update requests queued since the last call, as the event
/// loop would, without running any of the model's queued work. They queue up while the pass
/// keeps away from the event loop, and each widget destroyed (or asked to lay out again) with
/// a request still queued searches the whole queue, so a long pass would slow down with every
/// surface: every widget made posts its polish request, some 66,000 in a pass at one look.
void sendRequests() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

/// A pass that ends the program never returns to the event loop before it asks to quit, so
/// what is queued while it draws never runs: the model's queued calls, the toolkit's notices
/// of the palette to its menus and the windows' update requests. Qt's queue of posted events
/// keeps each entry it has handed out until one delivery of everything queued, and a widget
/// made or laid out while a request of its own is still queued searches the whole queue: over
/// a pass the queue grew by hundreds of thousands of spent entries, and those searches took
/// about a sixth of it. While one of these is alive, the pass empties the queue after each
/// surface and after each step of the self-checks before them, and what would never have run
/// is dropped on the way rather than run. A pass that ends otherwise (a test's) keeps it all,
/// for what runs after it.
class UnrunWork final : public QObject {
 public:
  UnrunWork() { current_ = this; }
  ~UnrunWork() override { current_ = nullptr; }
  UnrunWork(const UnrunWork&) = delete;
  UnrunWork& operator=(const UnrunWork&) = delete;

  /// After the requests of a surface or of a check's step are handled: delivers what is left
  /// queued, dropping the work above, so that the queue is empty again. Without a pass of the
  /// program, does nothing.
  static void drop() {
    if (!current_) return;
    QCoreApplication::instance()->installEventFilter(current_);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(current_);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MetaCall:
      case QEvent::ApplicationPaletteChange:
      case QEvent::UpdateRequest:
        return true;
      default:
        return false;
    }
  }

 private:
  static inline UnrunWork* current_ = nullptr;
};

/// One pass, kept alive by the timers and callbacks that carry it from step to step. The model
/// outlives it: the application quits only when the pass ends.
class Pass : public std::enable_shared_from_this<Pass> {
 public:
  Pass(AppModel& model, SurfaceRender::Pacing pacing, bool quits)
      : model_(model), pacing_(std::move(pacing)), quits_(quits) {}

  /// After the entry's review run: waits for the review and what follows it, then draws.
  void render() {
    const auto& folder = SurfaceRender::folder();
    if (!folder) return;
    folder_ = *folder;
    // A folder that cannot be made gives no files; the pass still runs and ends.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // Each image adds its line: a run into a folder drawn before starts the list afresh.
    if (SurfaceRender::options().noPng) std::filesystem::remove(folder_ / "drawn.txt", ignored);
    auto self = shared_from_this();
    poll(
        pacing_.reviewPolls, [self] { return *publishedOf(self->model_).review != nullptr; },
        [self] { self->settle(); });
  }

 private:
  /// The results that follow a review (the own rules' result, the shadow report, the pass
  /// book), waited for while the model computes any of them: a result whose computation the
  /// model never started is not waited for.
  void settle() {
    auto self = shared_from_this();
    poll(pacing_.settlePolls, [self] { return followUpsOf(self->model_).running() == 0; }, [self] { self->finish(); });
  }

  /// Checks `ready`; while it is false, looks again after a pause, at most `polls` times, then
  /// goes on with `next` either way. The pause returns to the event loop, so the review's
  /// results keep arriving.
  void poll(int polls, std::function<bool()> ready, std::function<void()> next) {
    if (polls <= 0 || ready()) {
      next();
      return;
    }
    QTimer::singleShot(pacing_.pause, QCoreApplication::instance(),
                       [self = shared_from_this(), polls, ready = std::move(ready), next = std::move(next)]() mutable {
                         self->poll(polls - 1, std::move(ready), std::move(next));
                       });
  }

  /// From here to the request to quit nothing returns to the event loop: every view is built
  /// and drawn right after its preparation and sees its state.
  void finish() {
    const auto& options = SurfaceRender::options();
    std::optional<UnrunWork> unrun;
    if (quits_) unrun.emplace();
    // The scripted self-checks and "trades.csv" come before the surfaces, each selected by
    // its key. Nothing is reset in between: each starts from what the one before left.
    const auto chosen = [&options](std::string_view key) {
      return SurfaceRender::selects(options.only, key) && !SurfaceRender::excepts(options.except, key);
    };
    if (chosen("undo")) checkUndo(model_, folder_);
    if (chosen("widths")) checkWidths(model_, folder_);
    if (chosen("round3")) checkRound3(model_, folder_);
    if (chosen("moments")) checkMoments(model_, folder_);
    if (chosen("menus") || chosen("undo")) listMenus(model_, folder_);
    if (chosen("trades")) writeTradesExport(model_, folder_);
    // The figures every surface draws, by what they are: one key drawn with two values over
    // the catalogue is listed in "figures.txt" as a fault.
    Figures::startRecording();
    if (options.zooms.empty()) {
      SurfaceRender::draw(surfaces(), folder_, options.only, options.contrast, options.except);
    } else {
      // Several text sizes in one start: the start and the review cost as much as drawing
      // dozens of surfaces, so the sizes share them. The surfaces are listed again at each
      // size, as their frames and views follow the size they are made at.
      SurfaceRender::Findings found;
      for (double size : options.zooms) {
        if (!TextZoom::shared().setScale(size)) {
          std::fprintf(stderr, "--zooms %g is not a text size of the application (%s); left out.\n", size,
                       zoomSteps().c_str());
          continue;
        }
        char label[16];
        std::snprintf(label, sizeof label, "%g", size);
        SurfaceRender::drawAt(surfaces(), folder_, options.only, options.contrast, options.except, label, found);
      }
      TextZoom::shared().setScale(options.zoom);
      SurfaceRender::writeFindings(folder_, found);
    }
    SurfaceRender::writeFigures(folder_, Figures::stopRecording());
    pacing_.ended();
  }

  std::vector<SurfaceRender::Surface> surfaces() {
    std::vector<SurfaceRender::Surface> list = workspaceStates(model_);
    for (auto& surface : rootStates()) list.push_back(std::move(surface));
    for (auto& surface : namedSurfaces(model_)) list.push_back(std::move(surface));
    return list;
  }

  AppModel& model_;
  SurfaceRender::Pacing pacing_;
  bool quits_{};
  std::filesystem::path folder_{};
};

}  // namespace

void dropUnrunWork() { UnrunWork::drop(); }

void SurfaceRender::run(AppModel& model) { run(model, Pacing{}); }

void SurfaceRender::run(AppModel& model, Pacing pacing) {
  const bool quits = !pacing.ended;
  if (quits) pacing.ended = [] { QCoreApplication::quit(); };
  const Options& options = SurfaceRender::options();

  // 1. The text size, on every run: one without "--zoom" draws at 1.
  setZoom(options);

  // 2. The sample trader, only when the trader has no wallets of their own.
  if (options.sample && publishedOf(model).wallets->empty()) {
    publishedOf(model).wallets = Sample::wallets();
    groundOf(model).saved->setWallets(Sample::wallets());
    walletsOf(model).showSample();
  }

  // 3.–4. One visible review run, the one the main window would start, then the pass.
  auto pass = std::make_shared<Pass>(model, std::move(pacing), quits);
  reviewOf(model).runReview(false, false, [pass] { pass->render(); });
}

void SurfaceRender::draw(const std::vector<Surface>& surfaces, const std::filesystem::path& folder,
                         const std::optional<std::string>& only, bool contrast,
                         const std::vector<std::string>& except) {
  Findings found;
  drawAt(surfaces, folder, only, contrast, except, {}, found);
  writeFindings(folder, found);
}

void SurfaceRender::drawAt(const std::vector<Surface>& surfaces, const std::filesystem::path& folder,
                           const std::optional<std::string>& only, bool contrast,
                           const std::vector<std::string>& except, const std::string& size, Findings& found) {
  const auto runLooks = looks(contrast);
  const auto appearance = Theme::shared().appearance();
  TextZoom& zoom = TextZoom::shared();
  // The layout report: each problem once, in the order of the surfaces, whichever look found it.
  std::set<std::string> reported(found.layout.begin(), found.layout.end());
  reported.insert(found.elided.begin(), found.elided.end());
  // Each surface is drawn in every look, the drawings right after one another, so that each
  // sees the state its preparation made. A change of appearance restyles every widget the
  // application holds; going from light to dark and back for each surface, those changes
  // were a fifth of a run in both looks. The looks go in turns instead, each surface
  // beginning with the look the one before it ended with: one change a surface.
  bool reversed = false;
  for (const Surface& surface : surfaces) {
    if (!selects(only, surface.name) || excepts(except, surface.name)) continue;
    const std::string label = size.empty() ? surface.name : surface.name + "@" + size;
    if (unsteady(surface.name)) found.unsteady.push_back(label);
    const auto frame = renderSize(surface.name, surface.size);
    Figures::drawing(label, figureWorld(surface.name));
    // Each look's problems, listed in the looks' own order whichever was drawn first.
    std::vector<std::vector<LayoutCheck::Problem>> problemsOf(runLooks.size());
    for (std::size_t turn = 0; turn < runLooks.size(); ++turn) {
      const std::size_t index = reversed ? runLooks.size() - 1 - turn : turn;
      const Look& look = runLooks[index];
      std::vector<LayoutCheck::Problem>& problems = problemsOf[index];
      try {
        if (surface.prepare) surface.prepare();
        const auto file = imageFile(folder, label, look);
        // The picture cards are images of fixed size: their text does not grow with the zoom.
        zoom.setPaused(surface.name.starts_with("year-card") || surface.name.starts_with("rules-card"));
        // Views built in the look's appearance take its palette from the start.
        Theme::shared().setAppearance(look.appearance == Appearance::dark
                                          ? (look.highContrast ? AppearanceName::highContrastDark : AppearanceName::dark)
                                          : (look.highContrast ? AppearanceName::highContrastLight : AppearanceName::light));
        if (std::unique_ptr<QWidget> view = surface.view ? surface.view() : nullptr) {
          write(*view, frame, file, look.appearance, look.highContrast, &problems);
          // Before its widgets go, so that none is destroyed with a request still queued.
          sendRequests();
        }
      } catch (const std::exception& error) {
        // A view that cannot be built is a fault of that view: named, and the others still draw.
        std::fprintf(stderr, "%s-%s was not drawn: %s\n", label.c_str(), look.suffix.c_str(), error.what());
      }
      zoom.setPaused(false);
      // Deletions queue up while the pass keeps away from the event loop, as the requests do.
      sendRequests();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UnrunWork::drop();
    Figures::drawing({});
    reversed = !reversed;
    for (const std::vector<LayoutCheck::Problem>& problems : problemsOf) {
      for (const LayoutCheck::Problem& problem : problems) {
        std::string line = LayoutCheck::line(label, problem);
        if (!reported.insert(line).second) continue;
        // An ellipsis that hides a word of a name or a figure is listed apart, in
        // "elided.txt" (TextFit::elided names its misses "elided <painter>").
        (line.find(", elided ") == std::string::npos ? found.layout : found.elided).push_back(std::move(line));
      }
    }
  }
  Theme::shared().setAppearance(appearance);
}

void SurfaceRender::writeFigures(const std::filesystem::path& folder, const std::vector<Figures::Seen>& seen) {
  const auto lines = Figures::report(seen);
  writeLines(folder / "figures.txt", lines);
  const auto faults = Figures::conflicts(seen);
  if (!faults.empty())
    std::fprintf(stderr, "%zu figures drawn with two values, listed in %s\n", faults.size(),
                 (folder / "figures.txt").string().c_str());
}

void SurfaceRender::writeFindings(const std::filesystem::path& folder, const Findings& found) {
  writeLayoutReport(folder / "layout.txt", found.layout);
  // Left out when nothing was shortened.
  if (!found.elided.empty() && writeLines(folder / "elided.txt", found.elided))
    std::fprintf(stderr, "%zu shortened names or figures, listed in %s\n", found.elided.size(),
                 (folder / "elided.txt").string().c_str());
  writeLines(folder / "unsteady.txt", found.unsteady);
}

}  // namespace qx::app
