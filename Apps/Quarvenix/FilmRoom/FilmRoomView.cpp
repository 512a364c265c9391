/*
 * Replays one trading day in a window: a reel worked out from the review and the adopted rules is
 * shown up to a playhead. The timer, the slider and the play button move or stop that playhead,
 * and they end in refresh(), which keeps the header's controls but replaces the body. The charts
 * in the body are given the playhead as a fixed moment and do not move it themselves. An unset
 * playhead stands for the end of the reel. A small registry at the end keeps windows by day key
 * and brings a day's window forward if it is still there.
 */
#include "FilmRoom/FilmRoomView.h"

#include <QDate>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Axis.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The x of a moment in a span drawn across `width` points.
double xOf(Date at, const DateInterval& span, double left, double width) {
  // An empty span would mean dividing by zero, so its moments sit at the left edge; the negated
  // test catches NaN as well.
  const double length = span.duration();
  if (!(length > 0)) return left;
  // Moments outside the span are held at its edges. A quarter of the way through, with a left of
  // 10 and a width of 200, gives 10 + 0.25 × 200 = 60.
  return left + std::clamp((at - span.start) / length, 0.0, 1.0) * width;
}

PaletteColor statusTint(double pnl) {
  if (!(std::abs(pnl) >= 0.005)) return PaletteColor::muted;
  if (pnl > 0) return PaletteColor::gain;
  if (pnl < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

/// The ribbon of the day's standing, cut at the playhead, each stretch named where it has the
/// room: a rust band says "Decision needed" or "Stopped" rather than leave the trader to guess.
class RibbonStrip : public QWidget {
 public:
  RibbonStrip(DayReel reel, Date now, QWidget* parent) : QWidget(parent), reel_(std::move(reel)), now_(now) {
    TextFit::paintsOwnText(this);
    // A reel without a ribbon gets a strip of no height.
    setFixedHeight(reel_.ribbon.empty() ? 0 : static_cast<int>(std::ceil(zoomed(20))));
    setToolTip(plainToolTip(L10n("Your status throughout the day: trade, wait, stop, or decision needed.")));
    // Puts the painted stretches into words for a screen reader, cut at the playhead like the
    // picture. Leaving the loop at the first later segment relies on the ribbon being in order of
    // start.
    std::string spoken;
    for (const auto& segment : reel_.ribbon) {
      if (segment.start > now_) break;
      spoken += (spoken.empty() ? "" : ", ") + FilmRoomView::stateWord(segment.state) + " " +
                Fmt::time(segment.start, Calendar::current()) + "\u2013" + Fmt::time(std::min(segment.end, now_), Calendar::current());
    }
    setAccessibleName(qtext(L10n("Your status throughout the day")));
    setAccessibleDescription(qtext(spoken));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (reel_.ribbon.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip rounds the corners of everything drawn after it, so the bands can stay plain
    // rectangles.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Theme::color(PaletteColor::well));
    const double w = width();
    painter.setFont(Theme::ui(11, QFont::Medium));
    const QFontMetricsF metrics(painter.font());
    for (const auto& segment : reel_.ribbon) {
      if (segment.start > now_) continue;  // not reached yet: transparent
      const auto look = FilmRoomView::stateLook(segment.state);
      const double x0 = xOf(segment.start, reel_.span, 0, w);
      // The stretch under way ends at the playhead: one from 10:00 to 12:00 is drawn half as wide
      // at 11:00 as it will be in the end.
      const double x1 = xOf(std::min(segment.end, now_), reel_.span, 0, w);
      const QRectF band(x0, 0, std::max(0.0, x1 - x0), height());
      painter.fillRect(band, Theme::color(look.fill));
      // The stretch's word where it fits whole; a narrow stretch keeps its colour alone.
      const QString word = qtext(FilmRoomView::stateWord(segment.state));
      const QRectF text = band.adjusted(6, 0, -6, 0);
      // The word needs its own width, a point to spare and 6 points of padding on each side: a
      // word 60 points wide shows from a band of 73.
      if (metrics.horizontalAdvance(word) + 1 <= text.width()) {
        painter.setPen(Theme::color(look.ink));
        TextFit::draw(painter, text, Qt::AlignLeft | Qt::AlignVCenter, word, "film ribbon");
      }
    }
    const double x = xOf(now_, reel_.span, 0, w);
    painter.setPen(QPen(Theme::color(PaletteColor::ink), 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  }

 private:
  DayReel reel_;
  Date now_;
};

/// The room a chart leaves at its side for its value labels.
constexpr double kAxisRoom = 46;

/// One trade's chart: the held span, its price path, its stop and target, its fills and the
/// playhead.
class LaneChart : public QWidget {
 public:
  LaneChart(DayReel::Lane lane, DateInterval span, Date now, double height, QWidget* parent)
      : QWidget(parent), lane_(std::move(lane)), span_(span), now_(now) {
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setMinimumWidth(120);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The value labels get their room first; the floor of 1 keeps the plot's width positive in a
    // very narrow widget.
    const double plotW = std::max(1.0, width() - zoomed(kAxisRoom));
    const double h = height();
    // Starting both at 0 keeps the zero level in the scale: a path from 0.02 to 0.10 is drawn on 0
    // to 0.10. The whole path is read, not just the part played, so the scale stands still while
    // the film runs.
    double low = 0;
    double high = 0;
    for (const auto& point : lane_.path) {
      low = std::min(low, point.value);
      high = std::max(high, point.value);
    }
    for (const auto level : {lane_.stop, lane_.target})
      if (level) {
        low = std::min(low, *level);
        high = std::max(high, *level);
      }
    // A path that stays at zero would leave no range to divide by in `yOf`.
    if (!(high > low)) high = low + 0.01;
    // Leaves 3 points free at top and bottom: in a chart 130 high, `high` lies at 3 and `low` at
    // 127. The lambda captures by reference, so it sees later changes to the two limits.
    const auto yOf = [&](double v) { return 3 + (high - v) / (high - low) * (h - 6); };
    const auto x = [&](Date at) { return xOf(at, span_, 0, plotW); };
    // With no path the stop and target have nothing to stand against: the lane keeps its
    // fills and playhead on a blank ground.
    if (lane_.path.empty()) {
      // With these limits 0 lies at half height. FilmRoomView::value gives 0 for an empty path, so
      // the fills line up along the middle.
      high = 0.01;
      low = -0.01;
    }

    // The held span, from the opening up to the playhead, not past the close.
    if (now_ >= lane_.openedAt) {
      const double x0 = x(lane_.openedAt);
      const double x1 = x(std::min(std::max(lane_.openedAt, now_), lane_.closedAt));
      painter.fillRect(QRectF(x0, 0, x1 - x0, h), Theme::color(PaletteColor::well));
    }
    // The path up to the playhead.
    QPolygonF line;
    // Later points are left out of the line although they count in the scale above.
    for (const auto& point : lane_.path)
      if (point.time <= now_) line << QPointF(x(point.time), yOf(point.value));
    painter.setPen(QPen(Theme::color(PaletteColor::chart), 1.5));
    painter.drawPolyline(line);
    // The stop and the target.
    for (const auto& [level, opacity] : {std::pair{lane_.stop, 0.7}, std::pair{lane_.target, 0.6}}) {
      if (!level || lane_.path.empty()) continue;
      QPen dashed(Theme::color(PaletteColor::accent, opacity), 1);
      dashed.setDashPattern({3, 3});
      painter.setPen(dashed);
      painter.drawLine(QPointF(0, yOf(*level)), QPointF(plotW, yOf(*level)));
    }
    // The fills on the path.
    for (const auto& fill : lane_.fills) {
      if (fill.time > now_) continue;
      // A fill is set at the value of the path point nearest in time, which keeps its mark on or
      // close to the line.
      const QPointF at(x(fill.time), yOf(FilmRoomView::value(fill.time, lane_)));
      painter.setPen(Qt::NoPen);
      if (fill.buy) {
        painter.setBrush(Theme::color(PaletteColor::gain));
        // Buys are triangles pointing up and sells are dots, so the two differ in shape as well as
        // colour.
        painter.drawPolygon(QPolygonF({at + QPointF(0, -4), at + QPointF(4, 3), at + QPointF(-4, 3)}));
      } else {
        painter.setBrush(Theme::color(PaletteColor::ink));
        painter.drawEllipse(at, 3, 3);
      }
    }
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(x(now_), 0), QPointF(x(now_), h));
    painter.setPen(Theme::color(PaletteColor::muted));
    if (lane_.path.empty()) {
      // Without a path there is no scale to read: the lane says so and draws none.
      painter.setFont(Theme::ui(12));
      TextFit::draw(painter, QRectF(0, 0, plotW, h), Qt::AlignCenter, qtext(L10n("No price history")), "film lane");
      return;
    }
    // The value labels at the trailing edge: the top and the bottom of the scale.
    painter.setFont(Theme::ui(10.5, QFont::Medium));
    const QRectF axis(plotW + 4, 0, zoomed(kAxisRoom) - 4, h);
    painter.drawText(axis, Qt::AlignTop | Qt::AlignLeft, QString::fromStdString(Display::pct(high, true)));
    painter.drawText(axis, Qt::AlignBottom | Qt::AlignLeft, QString::fromStdString(Display::pct(low, true)));
  }

 private:
  DayReel::Lane lane_;
  DateInterval span_;
  Date now_;
};

/// The day's running result up to the playhead, on round dollar values up the side and the
/// hours of the day along the bottom.
class RunningChart : public QWidget {
 public:
  RunningChart(DayReel reel, Date now, QWidget* parent) : QWidget(parent), reel_(std::move(reel)), now_(now) {
    TextFit::paintsOwnText(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(static_cast<int>(zoomed(150)));
    setMaximumHeight(static_cast<int>(zoomed(260)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    paintPanelBackground(painter, box, 10, true);
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    double low = 0;
    double high = 0;
    // As in the lanes, the scale is read from the whole day, so the axis does not shift as the
    // playhead moves.
    for (const auto& point : reel_.running) {
      low = std::min(low, point.value);
      high = std::max(high, point.value);
    }
    const auto values = FilmRoomView::runningTicks(low, high);
    // The scale takes in the outermost ticks as well as the data, so no grid line falls outside
    // the plot.
    low = std::min(low, values.front());
    high = std::max(high, values.back());
    if (!(high > low)) high = low + 1;
    const auto labels = Axis::usdLabels(values, false);
    painter.setFont(Theme::ui(10.5, QFont::Medium));
    const QFontMetricsF metrics(painter.font());
    double labelWidth = 0;
    // The widest label decides where the plot begins, so the labels have to be measured before
    // `plot` is set.
    for (const auto& label : labels) labelWidth = std::max(labelWidth, std::ceil(metrics.horizontalAdvance(qtext(label))) + 1);
    const double lineHeight = std::ceil(metrics.height());
    // Half a line is kept free above for the top label, which is centred on its grid line, and a
    // full line plus 6 points below for the hours.
    const QRectF plot = inner.adjusted(labelWidth + 8, lineHeight / 2, 0, -(lineHeight + 6));
    const auto yOf = [&](double v) { return plot.top() + (high - v) / (high - low) * plot.height(); };
    const auto x = [&](Date at) { return xOf(at, reel_.span, plot.left(), plot.width()); };
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double y = yOf(values[i]);
      painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      painter.setPen(Theme::color(PaletteColor::muted));
      TextFit::draw(painter, QRectF(inner.left(), y - lineHeight / 2, labelWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                    qtext(labels[i]), "film running axis");
    }
    // The hours along the bottom, each label whole and apart from the one before.
    double lastRight = -1e9;
    for (const auto& mark : Axis::hourMarks(reel_.span.start, reel_.span.end, Calendar::current(), 6)) {
      const QString text = qtext(mark.label);
      const double w = std::ceil(metrics.horizontalAdvance(text)) + 1;
      // A label is centred on its mark but held inside the plot. The inner max keeps the clamp's
      // upper bound from falling below its lower one when a label is wider than the plot.
      const double left = std::clamp(x(mark.at) - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
      // If the last label ended at 100, the next has to start at 108 or later; otherwise both the
      // label and its small mark are left out.
      if (left < lastRight + 8) continue;
      painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
      painter.drawLine(QPointF(x(mark.at), plot.bottom()), QPointF(x(mark.at), plot.bottom() + 3));
      painter.setPen(Theme::color(PaletteColor::muted));
      TextFit::draw(painter, QRectF(left, plot.bottom() + 5, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text,
                    "film running hours");
      lastRight = left + w;
    }
    QPolygonF line;
    // Breaking at the first later point relies on the points being in time order.
    for (const auto& point : reel_.running) {
      if (point.time > now_) break;
      // A step line: the result holds until the next close.
      if (!line.isEmpty()) line << QPointF(x(point.time), line.back().y());
      // Together with the flat stretch above, this makes the step: with 50 at 10:00 and 20 at
      // 11:00, the line runs level at 50 until 11:00 and then drops straight to 20.
      line << QPointF(x(point.time), yOf(point.value));
    }
    // Carries the last result on to the playhead. Before the first point there is no line at all.
    if (!line.isEmpty()) line << QPointF(x(now_), line.back().y());
    painter.setPen(QPen(Theme::color(PaletteColor::ink), 1.5));
    painter.drawPolyline(line);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(x(now_), plot.top()), QPointF(x(now_), plot.bottom()));
  }

 private:
  DayReel reel_;
  Date now_;
};

// Draws the same panel ground as RunningChart, behind whatever children are laid out in it; used
// for the lanes and the list of events.
class RoundedBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPanelBackground(painter, QRectF(rect()), 10, true);
  }
};

}  // namespace

// The layout and the timer are created before the subscriptions and the first refresh(), because
// refresh() uses both.
FilmRoomView::FilmRoomView(const Published& published, RulesModel& rulesModel, std::string dayKey, QWidget* parent)
    : QWidget(parent), published_(published), rulesModel_(rulesModel), dayKey_(std::move(dayKey)) {
  setObjectName("filmRoom");
  setWindowTitle(qtext(L10n("Film Room")));
  setMinimumSize(static_cast<int>(zoomed(760)), 560);
  setFocusPolicy(Qt::StrongFocus);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 24, 24, 24);
  layout_->setSpacing(16);
  timer_ = new QTimer(this);
  timer_->setInterval(tickMs);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &FilmRoomView::tick);
  // reel() reads the review and the adopted rules, so a change in either has to redraw the film.
  watches_.push_back(published_.review.subscribe([this] { refresh(); }));
  watches_.push_back(rulesModel_.adopted.subscribe([this] { refresh(); }));
  // Hiding the whole application pauses the film.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (playing_ && state == Qt::ApplicationHidden) setPlaying(false);
  });
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  refresh();
}

// Turns a key such as "2024-03-09" into the start of that day in the current calendar. Any other
// shape, or a date that does not exist, gives nothing, and reel() then has no film to show.
std::optional<Date> FilmRoomView::day(const std::string& key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  for (std::size_t i : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U})
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  // Only digits reach stoi, four at most, so it can neither throw nor overflow.
  const auto number = [&](std::size_t from, std::size_t count) { return std::stoi(key.substr(from, count)); };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int dayOfMonth = number(8, 2);
  if (month < 1 || month > 12 || dayOfMonth < 1) return std::nullopt;
  // A day that does not exist (30 February) comes back as another.
  const QDate date(year, month, dayOfMonth);
  // Year 0000 ends here too, since QDate has no year 0.
  if (!date.isValid()) return std::nullopt;
  // Noon UTC of the date lies within a day of the local date; step to the local day itself
  // and take its start, which the calendar finds even where midnight is skipped.
  const Calendar calendar = Calendar::current();
  Date probe = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(dayOfMonth))) *
                   kSecondsPerDay +
               12 * 3'600;
  // Steps half a day at a time towards the wanted date. At 13 hours ahead of UTC, noon UTC is
  // 01:00 on the next day; one step back gives 13:00 on the wanted day, whose start is returned.
  for (int step = 0; step < 3; ++step) {
    const auto parts = calendar.dayParts(probe);
    if (!parts) return std::nullopt;
    const Calendar::DayParts wanted{year, month, dayOfMonth};
    if (*parts == wanted) return calendar.startOfDay(probe);
    // Comparing year, month and day in that order also holds across the end of a month or year.
    const bool after = std::tie(parts->year, parts->month, parts->day) > std::tie(year, month, dayOfMonth);
    probe += after ? -12 * 3'600 : 12 * 3'600;
  }
  return std::nullopt;
}

// Both the painted ribbon and its spoken description take their words from here, so the two agree.
std::string FilmRoomView::stateWord(DayReel::Segment::State state) {
  switch (state) {
    case DayReel::Segment::State::clear: return L10n("Trade");              // The day's status: the rules let the trader trade
    case DayReel::Segment::State::wait: return L10n("Wait");                // The day's status: a rule says wait
    case DayReel::Segment::State::stop: return L10n("Stopped");             // The day's status: a stop for the day holds
    case DayReel::Segment::State::act: return L10n("Decision needed");      // The day's status: a position needs a decision
  }
  return {};
}

// Stopped and undecided stretches look the same; only the word on the band tells them apart.
FilmRoomView::StateLook FilmRoomView::stateLook(DayReel::Segment::State state) {
  switch (state) {
    case DayReel::Segment::State::clear: return {PaletteColor::gainSoft, PaletteColor::gain};
    case DayReel::Segment::State::wait: return {PaletteColor::lossSoft, PaletteColor::lossInk};
    case DayReel::Segment::State::stop:
    case DayReel::Segment::State::act: return {PaletteColor::loss, PaletteColor::onAccent};
  }
  return {PaletteColor::well, PaletteColor::muted};
}

// Heights before zooming, which the caller applies. They shrink in steps as lanes are added: two
// charts take 260 points together, four take 336 and five take 270.
double FilmRoomView::laneChartHeight(std::size_t lanes) {
  if (lanes <= 1) return 190;
  if (lanes == 2) return 130;
  if (lanes <= 4) return 84;
  return 54;
}

// Zero is always part of the scale, whatever the results were. A day that stays at zero gets the
// ticks 0 and 1, so there is a range to draw on.
std::vector<double> FilmRoomView::runningTicks(double low, double high) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (!(high > low)) return {0, 1};
  std::vector<double> values = Axis::ticks(low, high, 4);
  const double step = values.size() > 1 ? values[1] - values[0] : high - low;
  // Widened to whole steps so the line's ends lie inside the scale.
  if (values.front() > low + 1e-9) values.insert(values.begin(), values.front() - step);
  if (values.back() < high - 1e-9) values.push_back(values.back() + step);
  return values;
}

// Takes the value of the nearest point without interpolating. With points at 10 and 20 seconds, 14
// takes the first; so does 15, because on a tie the earlier entry stays. The path need not be
// sorted for this.
double FilmRoomView::value(Date at, const DayReel::Lane& lane) {
  if (lane.path.empty()) return 0;
  const DayReel::Point* best = &lane.path.front();
  for (const auto& point : lane.path)
    if (std::abs(point.time - at) < std::abs(best->time - at)) best = &point;
  return best->value;
}

// Worked out anew on each call rather than stored, so it reflects the review and rules of that
// moment. Callers that need it more than once keep the result.
std::optional<DayReel> FilmRoomView::reel() const {
  const auto review = *published_.review;
  if (!review) return std::nullopt;
  const auto start = day(dayKey_);
  if (!start) return std::nullopt;
  return DayReel::make(*start, review->trips, *rulesModel_.adopted, Calendar::current());
}

// Until the playhead is first moved it counts as the end of the span, so a new window opens on the
// complete day.
std::optional<Date> FilmRoomView::now() const {
  const auto shown = reel();
  if (!shown) return std::nullopt;
  return at_ ? *at_ : shown->span.end;
}

void FilmRoomView::setPlaying(bool on) {
  const auto shown = reel();
  // Without a film `on` is cleared, which also keeps the next line from reading an empty `shown`.
  if (!shown) on = false;
  // Playing from the end starts over. An unset playhead counts as the end, so the first press in a
  // new window plays from the start.
  if (on && (at_ ? *at_ : shown->span.end) >= shown->span.end) at_ = shown->span.start;
  // Set before refresh(), which chooses between the Play and Pause labels by it.
  playing_ = on;
  // Stopping the timer ends the tick under way: a pause or a scrub leaves the playhead where
  // it was put.
  if (on) timer_->start();
  else timer_->stop();
  refresh();
}

void FilmRoomView::setSpeed(double speed) {
  speed_ = speed;
  // There are no tabs while the placeholder shows; buildHeader later selects the right one from
  // `speed_`.
  if (speedChoice_) speedChoice_->setSelection(speed >= fast ? "600" : "60");
}

void FilmRoomView::tick() {
  if (!playing_) return;
  const auto shown = reel();
  if (!shown) {
    setPlaying(false);
    return;
  }
  const Date current = at_ ? *at_ : shown->span.start;
  // A speed of 60 moves the playhead 6 seconds of the day per tick, and 600 moves it a full
  // minute. The pace also depends on `tickMs`, so the divisor and the interval have to be changed
  // together.
  const Date next = current + speed_ / 10;
  // The last step is cut short so that the playhead lands exactly on the end. setPlaying refreshes
  // by itself, hence the return.
  if (next >= shown->span.end) {
    at_ = shown->span.end;
    setPlaying(false);
    return;
  }
  at_ = next;
  refresh();
}

// Takes seconds from the start of the span, not a time of day, and holds them within the film.
// Moving the playhead by hand also pauses it, or the next tick would carry it on.
void FilmRoomView::scrub(double seconds) {
  const auto shown = reel();
  if (!shown) return;
  at_ = shown->span.start + std::clamp(seconds, 0.0, shown->span.duration());
  playing_ = false;
  timer_->stop();
  refresh();
}

void FilmRoomView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only this window's own minimising pauses it.
  if (event->type() == QEvent::WindowStateChange && playing_ && (windowState() & Qt::WindowMinimized)) setPlaying(false);
}

void FilmRoomView::keyPressEvent(QKeyEvent* event) {
  // Only a plain Space toggles, and only with a film to play. A focused child that uses Space
  // itself, such as a button, receives the key first.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && !showsPlaceholder()) {
    setPlaying(!playing_);
    return;
  }
  QWidget::keyPressEvent(event);
}

void FilmRoomView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::color(PaletteColor::ground));
}

bool FilmRoomView::showsPlaceholder() const { return placeholder_ != nullptr; }

QString FilmRoomView::clockText() const {
  const auto at = now();
  return at ? qtext(Fmt::timeWithSeconds(*at, Calendar::current())) : QString();
}

// Newest first: the reel's events are walked backwards, which relies on their being in time order,
// and those after the playhead are left out.
std::vector<DayReel::Event> FilmRoomView::shownEvents() const {
  std::vector<DayReel::Event> shown;
  const auto film = reel();
  if (!film) return shown;
  // now() is empty only when reel() is, which was just ruled out.
  const Date at = *now();
  for (auto it = film->events.rbegin(); it != film->events.rend(); ++it)
    if (it->time <= at) shown.push_back(*it);
  return shown;
}

// Gives one entry per lane in the reel's order, blank before the opening, so sections() can look a
// status up by the lane's index. For a trade held from 10:00 to 11:00, 9:30 gives a blank, 10:30
// gives "open" and 11:00 already gives the result.
std::vector<std::string> FilmRoomView::laneStatuses() const {
  std::vector<std::string> list;
  const auto film = reel();
  if (!film) return list;
  const Date at = *now();
  for (const auto& lane : film->lanes) {
    if (at >= lane.closedAt) list.push_back(Display::usd(lane.pnl, true));
    // A trade not sold yet at this time of the day
    else if (at >= lane.openedAt) list.push_back(L10n("open"));
    else list.push_back({});
  }
  return list;
}

// Switches the window between its two states, placeholder or film, and brings the shown one up to
// date. It can be called at any time after the constructor has made the layout and the timer.
void FilmRoomView::refresh() {
  const auto film = reel();
  if (!film) {
    playing_ = false;
    timer_->stop();
    if (header_) {
      // deleteLater, not delete, because refresh() can be running inside a signal from the play
      // button or the slider in this header. The pointers are cleared at once: `header_` decides
      // whether a new header is built, and setSpeed tests `speedChoice_`.
      header_->deleteLater();
      header_ = nullptr;
      play_ = nullptr;
      speedChoice_ = nullptr;
      clock_ = nullptr;
      scrubber_ = nullptr;
    }
    if (body_) {
      body_->deleteLater();
      body_ = nullptr;
    }
    if (!placeholder_) {
      placeholder_ = new QWidget(this);
      auto* column = new QVBoxLayout(placeholder_);
      column->addStretch(1);
      for (auto* label : {new ThemedLabel(symbolGlyph("film").value_or(QString()), 28, QFont::Normal, PaletteColor::muted, placeholder_),
                          new ThemedLabel(qtext(L10n("No trades on this day")), 17, QFont::DemiBold, PaletteColor::ink, placeholder_),
                          new ThemedLabel(qtext(L10n("Select a day with trades.")), 13, QFont::Normal, PaletteColor::muted, placeholder_)}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
      }
      column->addStretch(1);
      layout_->addWidget(placeholder_);
    }
    return;
  }
  // The pointer doubles as the answer of showsPlaceholder(), so it has to be null as soon as a
  // film shows.
  if (placeholder_) {
    placeholder_->deleteLater();
    placeholder_ = nullptr;
  }
  const Date at = at_ ? *at_ : film->span.end;
  // The header is built once and then only updated, so the slider being dragged is not replaced
  // under the pointer.
  if (!header_) buildHeader(*film);
  // The day played, not the film's start: the film begins a few minutes before the day's first
  // buy, which for a buy just after midnight lies in the day before.
  title_->setText(qtext(Fmt::fullDate(day(dayKey_).value_or(film->span.start), Calendar::current())));
  // The day's trades by the day they were bought, said as such: the trades list heads a day
  // with the trades sold on it.
  subtitle_->setText(qtext(Display::inflected("^[%lld trade](inflect: true) bought this day · %@",
                                             {static_cast<long long>(film->lanes.size()), Display::usd(film->pnl, true)})));
  Figures::count(subtitle_, Figures::Key::dayOpened(dayKey_), static_cast<long long>(film->lanes.size()));
  Figures::usd(subtitle_, Figures::Key::dayOpenedResult(dayKey_), film->pnl);
  const QString word = qtext(playing_ ? L10n("Pause") : L10n("Play"));
  play_->setText(symbolGlyph(playing_ ? "pause.fill" : "play.fill").value_or(QString()) + QStringLiteral(" ") + word);
  play_->setToolTip(word);
  clock_->setText(clockText());
  // setRange and setValue can emit valueChanged. Without this flag that would call scrub(), which
  // would pause the film, round the playhead to a whole second and enter refresh() again.
  updatingScrubber_ = true;
  // Rounded up so the very end can be reached: a span of 100.4 seconds gives a range up to 101,
  // and scrub() holds that back to 100.4.
  scrubber_->setRange(0, static_cast<int>(std::ceil(film->span.duration())));
  scrubber_->setValue(static_cast<int>(std::lround(at - film->span.start)));
  scrubber_->setAccessibleDescription(clockText());
  updatingScrubber_ = false;

  if (body_) {
    // The old body lives on until the event loop deletes it; hidden, it takes no room in the
    // layout beside the new one.
    body_->hide();
    body_->deleteLater();
  }
  body_ = sections(*film, at);
  layout_->addWidget(body_, 1);
}

// Creates the controls and their connections but leaves the texts, the clock and the slider's
// range empty; refresh() fills them in straight afterwards.
void FilmRoomView::buildHeader(const DayReel& reel) {
  (void)reel;
  header_ = new QWidget(this);
  auto* column = new QVBoxLayout(header_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = new ThemedLabel({}, 20, QFont::DemiBold, PaletteColor::ink, header_);
  subtitle_ = new ThemedLabel({}, 13, QFont::Normal, PaletteColor::muted, header_);
  subtitle_->setTextFormat(Qt::PlainText);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  row->addLayout(titles);
  row->addStretch(1);
  play_ = new AppButton(QString(), ButtonKind::ink, shifted(ControlSize::regular, zoomStep()), header_);
  play_->setObjectName("filmPlay");
  connect(play_, &QAbstractButton::clicked, this, [this] { setPlaying(!playing_); });
  row->addWidget(play_);
  speedChoice_ = new SegmentedTabs(qtext(L10n("Speed")), {{"60", "\u00d760", {}, {}}, {"600", "\u00d7600", {}, {}}},
                                   speed_ >= fast ? "600" : "60", SegmentedTabs::Look::rounded, PaletteColor::well, header_);
  speedChoice_->setToolTip(qtext(L10n("Speed")));
  speedChoice_->setFixedWidth(static_cast<int>(zoomed(120)));
  // Writes `speed_` directly, since the tab already shows the choice. A running film takes up the
  // new speed at its next tick.
  connect(speedChoice_, &SegmentedTabs::selectionChanged, this,
          [this](const std::string& value) { speed_ = value == "600" ? fast : slow; });
  row->addWidget(speedChoice_);
  clock_ = new QLabel(header_);
  clock_->setFont(Theme::ui(13));
  clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A fixed width keeps the buttons beside the clock from shifting as the digits change.
  clock_->setFixedWidth(static_cast<int>(zoomed(90)));
  // Captures the label itself, and the connection below has the label as its context, so it ends
  // when the header is deleted.
  const auto tint = [clock = clock_] {
    QPalette palette = clock->palette();
    palette.setColor(QPalette::WindowText, Theme::color(PaletteColor::body));
    clock->setPalette(palette);
  };
  tint();
  // The clock's ink follows the appearance as the film room's other texts do.
  connect(&Theme::shared(), &Theme::changed, clock_, tint);
  row->addWidget(clock_);
  column->addLayout(row);
  scrubber_ = new QSlider(Qt::Horizontal, header_);
  scrubber_->setAccessibleName(qtext(L10n("Time")));
  connect(scrubber_, &QSlider::valueChanged, this, [this](int value) {
    if (!updatingScrubber_) scrub(value);
  });
  column->addWidget(scrubber_);
  // Index 0 puts a header built later above whatever the layout already holds.
  layout_->insertWidget(0, header_);
}

// Builds the body for one moment: the ribbon on top, the lanes under it, and the running result
// beside the events at the bottom. Nothing in it is updated afterwards; refresh() asks for a new
// body when the playhead moves.
QWidget* FilmRoomView::sections(const DayReel& reel, Date now) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new RibbonStrip(reel, now, body));

  auto* scroll = new QScrollArea(body);
  // Named for a screen reader: it takes the focus to scroll the day's trades with the keys.
  scroll->setAccessibleName(qtext(L10n("The day's trades")));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* lanes = new QWidget;
  lanes->setAutoFillBackground(false);
  auto* laneList = new QVBoxLayout(lanes);
  laneList->setContentsMargins(0, 0, 0, 0);
  laneList->setSpacing(10);
  const auto statuses = laneStatuses();
  // One height for all lanes, chosen by their number.
  const double laneHeight = zoomed(laneChartHeight(reel.lanes.size()));
  for (std::size_t i = 0; i < reel.lanes.size(); ++i) {
    const auto& lane = reel.lanes[i];
    auto* box = new RoundedBox(lanes);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* symbol = plainLabel(lane.symbol, 12.5, QFont::DemiBold, PaletteColor::ink, box);
    symbol->setFixedWidth(static_cast<int>(zoomed(80)));
    names->addWidget(symbol);
    // The result's colour appears only at the close; before that it would give away how the trade
    // ends.
    const PaletteColor tint = now >= lane.closedAt ? statusTint(lane.pnl) : PaletteColor::muted;
    // laneStatuses() works out a reel of its own, so the index is checked against its length
    // before use.
    auto* status = plainLabel(i < statuses.size() ? statuses[i] : std::string(), 11.5, QFont::Normal, tint, box);
    status->setFixedWidth(static_cast<int>(zoomed(80)));
    names->addWidget(status);
    names->addStretch(1);
    row->addLayout(names);
    // All lanes get the reel's span and a name column of equal width, so the same x is the same
    // moment in each of them.
    row->addWidget(new LaneChart(lane, reel.span, now, laneHeight, box), 1);
    laneList->addWidget(box);
  }
  laneList->addStretch(1);
  // The scroll area takes ownership here. The rows are all in place by now, so the size hint read
  // next covers the full list.
  scroll->setWidget(lanes);
  // The lanes take the room they need and scroll beyond it; what a short day leaves goes to
  // the running result below, not to an empty list.
  scroll->setMaximumHeight(lanes->sizeHint().height());
  column->addWidget(scroll, 3);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(24);
  auto* running = new RunningChart(reel, now, body);
  bottom->addWidget(running, 1);
  auto* eventsBox = new RoundedBox(body);
  eventsBox->setFixedWidth(static_cast<int>(zoomed(288)));
  // The same limits as RunningChart's, so the two panels side by side can keep the same height.
  eventsBox->setMinimumHeight(static_cast<int>(zoomed(150)));
  eventsBox->setMaximumHeight(static_cast<int>(zoomed(260)));
  eventsBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* eventsLayout = new QVBoxLayout(eventsBox);
  eventsLayout->setContentsMargins(0, 0, 0, 0);
  auto* eventsScroll = new QScrollArea(eventsBox);
  eventsScroll->setAccessibleName(qtext(L10n("Events")));
  eventsScroll->setWidgetResizable(true);
  eventsScroll->setFrameShape(QFrame::NoFrame);
  eventsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rounded box below shows through the list.
  QPalette clear = eventsScroll->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  eventsScroll->setPalette(clear);
  eventsScroll->viewport()->setPalette(clear);
  eventsScroll->viewport()->setAutoFillBackground(false);
  auto* events = new QWidget;
  events->setAutoFillBackground(false);
  auto* eventList = new QVBoxLayout(events);
  eventList->setContentsMargins(10, 10, 10, 10);
  eventList->setSpacing(6);
  // The list is already cut at the playhead and newest first, so the latest event stands at the
  // top.
  for (const auto& event : shownEvents()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* time = plainLabel(Fmt::time(event.time, Calendar::current()), 12, QFont::Normal,
                            PaletteColor::muted, events);
    time->setFixedWidth(static_cast<int>(zoomed(64)));
    row->addWidget(time, 0, Qt::AlignTop);
    row->addWidget(plainLabel(event.text, 12, QFont::Normal,
                              event.kind == DayReel::Event::Kind::broke ? PaletteColor::loss : PaletteColor::body, events, true),
                   1);
    eventList->addLayout(row);
  }
  // Keeps a short list at the top instead of spreading its rows over the box.
  eventList->addStretch(1);
  eventsScroll->setWidget(events);
  eventsLayout->addWidget(eventsScroll);
  bottom->addWidget(eventsBox);
  column->addLayout(bottom, 1);
  column->addStretch(0);
  return body;
}

// ---- The windows ------------------------------------------------------------------------------

FilmRooms::FilmRooms(const Published& published, RulesModel& rulesModel, QObject* parent)
    : QObject(parent), published_(published), rulesModel_(rulesModel) {}

// Null for a day without an entry; otherwise whatever the stored pointer still holds, so callers
// have to test the result.
FilmRoomView* FilmRooms::window(const std::string& dayKey) const {
  const auto found = windows_.find(dayKey);
  return found == windows_.end() ? nullptr : found->second.data();
}

// A day whose window is still there gets that window back, with its playhead where it was. The key
// is not checked here: one that cannot be read as a date opens a window with the placeholder.
FilmRoomView* FilmRooms::open(const std::string& dayKey) {
  if (FilmRoomView* shown = window(dayKey)) {
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
  }
  auto* view = new FilmRoomView(published_, rulesModel_, dayKey);
  // The view has no parent, so closing it is what deletes it.
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->resize(980, 720);
  // Assigning through the index also replaces an entry left from an earlier window of the same
  // day.
  windows_[dayKey] = view;
  view->show();
  return view;
}

}  // namespace qx::app
