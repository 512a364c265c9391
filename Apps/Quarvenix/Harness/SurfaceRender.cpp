#include "Harness/SurfaceRender.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Model/AppSetup.h"
#include "Model/ReviewActor.h"
#include "Sample/SampleReviewer.h"
#include "Theme/RenderMode.h"

namespace qx::app {

namespace {

using Arguments = std::vector<std::string>;

/// The argument after the first occurrence of `option`; none when it is missing or last.
std::optional<std::string> value(const Arguments& arguments, std::string_view option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
  return found[1];
}

bool has(const Arguments& arguments, std::string_view option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

/// The comma-separated prefixes of `text`, empty ones left out.
std::vector<std::string> prefixes(std::string_view text) {
  std::vector<std::string> list;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const auto part = text.substr(0, comma);
    if (!part.empty()) list.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return list;
}

/// A finite decimal number, read the same whatever the process locale.
std::optional<double> decimal(std::string_view text) {
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number, std::chars_format::fixed);
  if (error != std::errc{} || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

/// A decimal factor above 0.
std::optional<double> factor(std::string_view text) {
  const auto number = decimal(text);
  if (!number || *number <= 0) return std::nullopt;
  return number;
}

/// A clock moved by a fixed number of seconds.
class ShiftedClock final : public Clock {
 public:
  ShiftedClock(const Clock& wall, double offset) : wall_(wall), offset_(offset) {}
  Date now() const override { return wall_.now() + offset_; }

 private:
  const Clock& wall_;
  double offset_;
};

/// A clock that stands at one instant.
class StillClock final : public Clock {
 public:
  explicit StillClock(Date at) : at_(at) {}
  Date now() const override { return at_; }

 private:
  Date at_;
};

/// The surfaces whose pictures show the time they are drawn at, a countdown from it or how long
/// ago something was, a plan's random id or a seal's salt, by name.
/// Found by drawing every surface twice an hour apart on the model's clock (check_render
/// --steady); a surface added to the harness that follows the clock joins the list.
constexpr std::string_view kUnsteady[] = {
    "book-panel",
    "delight-hero-moved",
    "delight-needs-growth",
    "execution-card-first",
    "firewall-section",
    "hero",
    "hero-narrow",
    "inspector-sections",
    "money-card",
    "money-card-gap",
    "money-card-vault",
    "needs-you-narrow",
    "opinion-answered",
    "position-card-limits",
    "reading-problem-report",
    "report-problem",
    "shadow-books",
    "shadow-books-broken",
    "shadow-books-starters",
    "stop-control",
    "vault-pane-safe",
    "vault-pane-solana",
    "ws-chart-money",
    "ws-chart-shadows",
    "ws-command",
    "ws-delight-toast",
    "ws-empty-open",
    "ws-followed",
    "ws-offline",
    "ws-offline-open",
    "ws-open",
    "ws-open-list",
    "ws-overview",
    "ws-overview-tall",
    "ws-toast",
};

}  // namespace

SurfaceRender::Options& SurfaceRender::storage() {
  static Options options;
  return options;
}

const std::optional<std::filesystem::path>& SurfaceRender::folder() { return storage().folder; }

const SurfaceRender::Options& SurfaceRender::options() { return storage(); }

void SurfaceRender::configure(const std::vector<std::string>& arguments, bool testBuild) {
  storage() = read(arguments, testBuild);
  RenderMode::setDrawingImages(storage().folder.has_value());
}

SurfaceRender::Options SurfaceRender::read(const std::vector<std::string>& arguments, bool testBuild) {
  Options options;
  options.folder = parse(arguments, testBuild);
  options.sample = options.folder.has_value() && has(arguments, "--sample");
  options.only = value(arguments, "--render-only");
  if (const auto except = value(arguments, "--render-except")) options.except = prefixes(*except);
  if (const auto zoom = value(arguments, "--zoom")) {
    if (const auto number = factor(*zoom)) {
      options.zoom = *number;
    } else {
      options.badZoom = *zoom;
    }
  }
  if (const auto zooms = value(arguments, "--zooms")) {
    for (const std::string& part : prefixes(*zooms)) {
      if (const auto number = factor(part)) {
        options.zooms.push_back(*number);
      } else {
        options.badZooms.push_back(part);
      }
    }
  }
  options.contrast = has(arguments, "--contrast");
  options.lightOnly = has(arguments, "--light-only");
  options.noPng = has(arguments, "--no-png");
  options.withoutColor = has(arguments, "--without-color");
  if (options.folder) {
    if (const auto offset = value(arguments, "--clock-offset")) options.clockOffset = decimal(*offset).value_or(0);
    options.wallClock = has(arguments, "--wall-clock");
  }
  return options;
}

std::optional<std::filesystem::path> SurfaceRender::parse(const std::vector<std::string>& arguments, bool testBuild) {
  if (!testBuild) return std::nullopt;
  // An option in the folder's place ("--render-surfaces --sample") is a forgotten folder, not
  // a folder named "--sample".
  const auto folder = value(arguments, "--render-surfaces");
  if (!folder || folder->empty() || folder->starts_with("--")) return std::nullopt;
  std::error_code error;
  auto absolute = std::filesystem::absolute(*folder, error);
  if (error) return std::nullopt;
  return absolute;
}

bool SurfaceRender::selects(const std::optional<std::string>& only, std::string_view name) {
  return !only || name.starts_with(*only);
}

bool SurfaceRender::excepts(const std::vector<std::string>& except, std::string_view name) {
  return std::any_of(except.begin(), except.end(), [name](const std::string& prefix) { return name.starts_with(prefix); });
}

std::optional<std::string> SurfaceRender::zone(const Options& options) {
  if (!options.folder || options.wallClock) return std::nullopt;
  return "UTC";
}

void SurfaceRender::useZone(const std::string& zone) {
  // The C library's local time (Qt's) and ICU's default zone (the calendar's) both.
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

std::unique_ptr<Clock> SurfaceRender::clockOf(const Options& options, const Clock& wall) {
  if (!options.folder) return nullptr;
  if (!options.wallClock) return std::make_unique<StillClock>(drawnAt + options.clockOffset);
  if (options.clockOffset == 0) return nullptr;
  return std::make_unique<ShiftedClock>(wall, options.clockOffset);
}

const Clock* SurfaceRender::clock() {
  static const std::unique_ptr<Clock> made = clockOf(options(), Clock::system());
  return made.get();
}

void SurfaceRender::setClock(AppSetup& setup, const Clock& clock) {
  setup.clock = &clock;
  // The sample's review dates its market's prices and its stores' reads by its own clock:
  // on the system's, the open positions would be priced at the wall clock's time.
  setup.makeSampleReviewer = [&clock](std::shared_ptr<const Sample> sample,
                                      std::optional<std::filesystem::path> population) -> std::shared_ptr<ReviewActor> {
    return std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(population), {}, clock));
  };
}

bool SurfaceRender::unsteady(std::string_view name) {
  return std::find(std::begin(kUnsteady), std::end(kUnsteady), name) != std::end(kUnsteady);
}

Figures::World SurfaceRender::figureWorld(std::string_view name) {
  namespace Key = Figures::Key;
  // Surfaces whose figures are made up on purpose, by the first part of their names, each with
  // the world it draws and the keys it makes up.
  static const std::vector<std::pair<std::string_view, Figures::World>> worlds = {
      // A made-up trader's day on a stage model of its own: another trader's rules and
      // positions, read at the run's moment.
      {"tray-panel-",
       {"a made-up trader's day", {Key::followedRules(), Key::followedSetting(""), Key::positionAges()}}},
      // Every rule of the sample turned off for the picture.
      {"hero-none-on", {"every rule off", {Key::followedRules(), Key::followedKeeps("")}}},
      // Made-up tags over the sample's first trades.
      {"tagpanel", {"made-up tags", {Key::taggedTrades("")}}},
      // Follow-ups of made-up rules the sample never followed.
      {"following-card", {"made-up follow-ups", {Key::followedSetting("")}}},
      {"rule-pane-checkin-only", {"made-up follow-ups", {Key::followedSetting("")}}},
  };
  for (const auto& [prefix, world] : worlds)
    if (name.starts_with(prefix)) return world;
  return {};
}

std::vector<SurfaceRender::Look> SurfaceRender::looks(bool contrast) {
  if (contrast) return {{Appearance::light, true, "light-hc"}, {Appearance::dark, true, "dark-hc"}};
  if (options().lightOnly) return {{Appearance::light, false, "light"}};
  return {{Appearance::light, false, "light"}, {Appearance::dark, false, "dark"}};
}

std::optional<QSizeF> SurfaceRender::renderSize(std::string_view name, const std::optional<QSizeF>& size) {
  // The window states, the tray tile and the picture cards are drawn at the size they are shown
  // at whatever the text size; everything else grows with the text.
  if (!size || name.starts_with("ws-") || name.starts_with("root-") || name.starts_with("dock-") ||
      name.starts_with("year-card") || name.starts_with("rules-card"))
    return size;
  return QSizeF(zoomed(size->width()), zoomed(size->height()));
}

std::filesystem::path SurfaceRender::imageFile(const std::filesystem::path& folder, std::string_view name,
                                               const Look& look) {
  std::string file(name);
  file += '-';
  file += look.suffix;
  file += ".png";
  return folder / file;
}

}  // namespace qx::app
