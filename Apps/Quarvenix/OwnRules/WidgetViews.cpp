/*
 * Lays out the faces of the standing widget and the record widget, both built once in their
 * constructors from values handed to them. The texts that must keep to a number of lines go
 * through `CappedLabel`, whose `fit` decides size, lines and cut for both measuring and painting,
 * so the two agree. On the standing face only the countdown changes later, driven by a timer and a
 * steady clock. On the record face a click on a row travels through the row's callback to the
 * `opened` signal; the face itself opens nothing.
 */
#include "OwnRules/WidgetViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

// Seconds on a clock that never jumps when the system time is changed. Only differences between
// two readings mean something.
double steadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Plain text format keeps markup characters in a rule's name or a token's name as they are,
// instead of letting the label read them as rich text.
QLabel* label(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* shown = new ThemedLabel(text, size, weight, tint, parent);
  shown->setTextFormat(Qt::PlainText);
  return shown;
}

// A symbol without a glyph gives an empty text, so the label stays in the layout but shows
// nothing.
QString glyph(const char* symbol) { return symbolGlyph(symbol).value_or(QString()); }

/// The strip of day cells: at most 9 points wide, 9 high, 2 apart.
class DayStrip : public QWidget {
 public:
  DayStrip(std::vector<RuleRecord::Mark> marks, QWidget* parent) : QWidget(parent), marks_(std::move(marks)) {
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(qtext(RecordWidgetView::spokenStrip(marks_)));
  }
  QSize sizeHint() const override { return {static_cast<int>(marks_.size()) * 11, 9}; }
  // Three points per day are enough for the painter's least cell of 1 and its gaps of 2: 30 days
  // ask for 90, and (90 - 58) / 30 is just over 1.
  QSize minimumSizeHint() const override { return {static_cast<int>(marks_.size()) * 3, 9}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (marks_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double count = static_cast<double>(marks_.size());
    // The n cells share what the n - 1 gaps leave. With 30 days in 200 points that is (200 - 58) /
    // 30, about 4.7 each; from 328 points on they stay at 9 and the strip ends before the right
    // edge. The empty case must have returned by now, as this divides by the count.
    const double cell = std::clamp((width() - 2 * (count - 1)) / count, 1.0, 9.0);
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      const QRectF box(static_cast<double>(i) * (cell + 2), 0, cell, 9);
      const PaletteColor fill = marks_[i] == RuleRecord::Mark::kept    ? PaletteColor::accent
                                : marks_[i] == RuleRecord::Mark::broke ? PaletteColor::loss
                                                                       : PaletteColor::well;
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(fill));
      painter.drawRoundedRect(box, 1.5, 1.5);
      // A broken day is marked by shape as well as colour.
      if (marks_[i] == RuleRecord::Mark::broke) painter.fillRect(QRectF(box.left(), 4, cell, 1), Theme::color(PaletteColor::surface));
    }
  }

 private:
  std::vector<RuleRecord::Mark> marks_;
};

/// A rule's rows, which open the application at the rule when clicked.
class RecordRow : public QWidget {
 public:
  // The cursor test reads the member, since the parameter has been moved from. A row with an empty
  // callback keeps the normal cursor and ignores clicks.
  RecordRow(std::function<void()> open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    if (open_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must land inside the row, so a press can be called off by dragging away before
    // letting go.
    if (open_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open_();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> open_;
};

}  // namespace

QSize widgetFamilySize(bool medium) {
  return {static_cast<int>(zoomed(medium ? 364 : 170)), static_cast<int>(zoomed(medium ? 220 : 170))};
}

// ---- Capped texts ----------------------------------------------------------------------------

CappedLabel::CappedLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, int lines,
                         double leastScale, QWidget* parent)
    : ThemedLabel(text, size, weight, tint, parent), lines_(std::max(1, lines)), leastScale_(std::clamp(leastScale, 0.1, 1.0)) {
  // The cut is the face's own choice, not a text that lacks room.
  TextFit::paintsOwnText(this);
  // The height depends on how the text wraps, so the layout has to ask `heightForWidth` once it
  // knows the width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Scales the point size of the label's current font, so a later font change is followed. The font
// must be set in points: for one set in pixels `pointSizeF()` returns -1.
QFont CappedLabel::scaled(double scale) const {
  QFont shrunk = font();
  shrunk.setPointSizeF(font().pointSizeF() * scale);
  return shrunk;
}

// Wraps the text at one size after another until it needs no more than `lines_` lines, or the
// least size is reached and the rest has to be cut. Nothing is cached: each call measures anew
// from the current text and font.
CappedLabel::Fit CappedLabel::fit(double width) const {
  const QString whole = text();
  // The lines of the text wrapped at `width` in `font`, as (start, length) in the text.
  const auto wrap = [&whole, width](const QFont& font) {
    std::vector<std::pair<int, int>> spans;
    QTextLayout layout(whole, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word only when the word alone is wider than
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width is kept at 1 or more, because margins can leave a narrow label with zero or
      // less.
      line.setLineWidth(std::max(1.0, width));
      spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return spans;
  };
  const auto lineOf = [&whole](std::pair<int, int> span) { return whole.mid(span.first, span.second).trimmed(); };
  Fit fit;
  // From the full size down to the least, in small steps, the first size at which it fits.
  for (double scale = 1;; scale = std::max(leastScale_, scale - 0.025)) {
    const auto spans = wrap(scaled(scale));
    if (static_cast<int>(spans.size()) <= lines_ || scale <= leastScale_) {
      fit.scale = scale;
      const int kept = std::min(lines_, static_cast<int>(spans.size()));
      for (int i = 0; i < kept; ++i) fit.lines << lineOf(spans[static_cast<std::size_t>(i)]);
      if (static_cast<int>(spans.size()) > lines_) {
        // The last line kept takes the rest of the text, shortened to the width.
        fit.cut = true;
        const QString rest = whole.mid(spans[static_cast<std::size_t>(kept - 1)].first).simplified();
        fit.lines.back() = TextFit::elided(scaled(scale), rest, Qt::ElideRight, width, "widget text", shortened_);
      }
      return fit;
    }
  }
}

int CappedLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const Fit set = fit(width - margins.left() - margins.right());
  const double line = QFontMetricsF(scaled(set.scale)).lineSpacing();
  // Rounds the sum and not each line: three lines of 14.3 take 43 points, not 45. A text without
  // lines still takes the height of one.
  return static_cast<int>(std::ceil(std::max<qsizetype>(1, set.lines.size()) * line)) + margins.top() + margins.bottom();
}

QSize CappedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  // The natural width is the whole text on one line at full size. It is rounded up, as a width
  // just short of the text would wrap its last word.
  const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + margins.left() +
                    margins.right();
  return {width, heightForWidth(width)};
}

QSize CappedLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  // Room for an ellipsis on one line is the least the label asks for, so a long text never forces
  // its widget wider; `fit` shrinks or cuts it instead.
  const int ellipsis = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\u2026"))));
  return {ellipsis + margins.left() + margins.right(),
          static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())) + margins.top() + margins.bottom()};
}

void CappedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QRectF box = contentsRect();
  // Uses the width inside the margins, as `heightForWidth` does, so the lines drawn are the ones
  // the height was measured for.
  const Fit set = fit(box.width());
  const QFont font = scaled(set.scale);
  painter.setFont(font);
  const double line = QFontMetricsF(font).lineSpacing();
  double top = box.top();
  for (const QString& text : set.lines) {
    painter.drawText(QRectF(box.left(), top, box.width(), line), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    top += line;
  }
}

// ---- The standing widget ----------------------------------------------------------------------

StandingWidgetView::Look StandingWidgetView::look(const WidgetStanding::Kind& kind) {
  if (std::holds_alternative<WidgetStanding::Wait>(kind)) return {"timer", PaletteColor::accent};
  if (std::holds_alternative<WidgetStanding::Stop>(kind)) return {"hand.raised.fill", PaletteColor::loss};
  if (std::holds_alternative<WidgetStanding::Empty>(kind)) return {"circle.dotted", PaletteColor::muted};
  if (std::holds_alternative<WidgetStanding::Clear>(kind)) return {"checkmark.circle", PaletteColor::accent};
  // Each kind not tested above ends here, `Act` among them, so a newly added kind would show the
  // warning look until it gets its own test.
  return {"exclamationmark.triangle.fill", PaletteColor::loss};
}

StandingWidgetView::Look StandingWidgetView::look(WidgetStanding::Line::Mark mark) {
  using Mark = WidgetStanding::Line::Mark;
  switch (mark) {
    case Mark::clear: return {"checkmark", PaletteColor::accent};
    case Mark::wait: return {"timer", PaletteColor::accent};
    case Mark::stop: return {"hand.raised.fill", PaletteColor::loss};
    case Mark::act: return {"exclamationmark.triangle.fill", PaletteColor::loss};
    case Mark::caution: return {"exclamationmark.triangle", PaletteColor::ink};
    case Mark::standing: return {"pin", PaletteColor::accent};
  }
  return {"checkmark", PaletteColor::accent};
}

QString StandingWidgetView::countdown(double seconds) {
  // Rounds up, so 0:00:00 appears only when the time is over: 0.4 seconds left reads 0:00:01, and
  // 3,898.2 reads 1:04:59. Hours are not wrapped at a day, so 90,000 seconds read 25:00:00.
  const auto left = static_cast<long long>(std::max(0.0, std::ceil(seconds)));
  return QString("%1:%2:%3")
      .arg(left / 3'600)
      .arg((left / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(left % 60, 2, 10, QLatin1Char('0'));
}

// `date_` is the moment the face stands for and `started_` the steady clock's reading at
// construction; `tick` needs both. The body reads `standing_`, as the parameter has been moved
// from.
StandingWidgetView::StandingWidgetView(WidgetStanding standing, Date date, bool medium, QWidget* parent)
    : QWidget(parent), standing_(std::move(standing)), date_(date), started_(steadyNow()) {
  setObjectName("standing-widget");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);

  auto* main = new QWidget(this);
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  const auto kind = look(standing_.kind);
  column->addWidget(label(glyph(kind.symbol), 22, QFont::DemiBold, kind.tint, main));
  // The stretch takes the spare height, holding the symbol at the top and the texts at the bottom.
  // The fixed spacing after it keeps 4 points between them when no height is spare.
  column->addStretch(1);
  column->addSpacing(4);
  const bool empty = std::holds_alternative<WidgetStanding::Empty>(standing_.kind);
  // At most three lines: a longer headline shrinks to 0.8 of its size before it is cut.
  headline_ = new CappedLabel(qtext(standing_.headline), empty ? 13 : 17, QFont::Bold, PaletteColor::ink, 3, 0.8, main);
  // A decision's headline names the tokens it is about: a cut of it hides a name.
  if (std::holds_alternative<WidgetStanding::Act>(standing_.kind)) headline_->setShortened(TextFit::Shortened::name);
  column->addWidget(headline_);
  // A wait that has already ended by `date_` gets no countdown label, and then no timer either.
  if (const auto* wait = std::get_if<WidgetStanding::Wait>(&standing_.kind); wait && wait->until > date_) {
    countdown_ = label(countdown(wait->until - date_), 15, QFont::DemiBold, kind.tint, main);
    column->addWidget(countdown_);
    // The countdown runs while the face is shown; a drawn image keeps the entry's own moment.
    if (!RenderMode::drawingImages()) {
      connect(&timer_, &QTimer::timeout, this, &StandingWidgetView::tick);
      timer_.start(1'000);
    }
  }
  if (standing_.readAt) {
    Figures::time(this, Figures::Key::lastRead(), *standing_.readAt);
    column->addSpacing(2);
    column->addWidget(label(qtext(L10n("Trades read at %@", {Fmt::time(*standing_.readAt, Calendar::current())})), 10.5,
                            QFont::Normal, PaletteColor::muted, main));
  }
  row->addWidget(main, 1);

  // `rules_` stays null in the small size or without lines, and `showsRules()` reports exactly
  // that.
  if (medium && !standing_.lines.empty()) {
    rules_ = new QWidget(this);
    auto* lines = new QVBoxLayout(rules_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    for (const auto& line : standing_.lines) {
      auto* item = new QHBoxLayout;
      item->setSpacing(6);
      const auto mark = look(line.mark);
      auto* symbol = label(glyph(mark.symbol), 11, QFont::Normal, mark.tint, rules_);
      // Symbols differ in width; a fixed column makes the names below one another start at the
      // same place.
      symbol->setFixedWidth(static_cast<int>(zoomed(13)));
      item->addWidget(symbol, 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      // A rule's name wraps in the widget's half-width column rather than lose its words.
      auto* name = label(qtext(line.name), 12, QFont::DemiBold, PaletteColor::ink, rules_);
      name->setWordWrap(true);
      texts->addWidget(name);
      // Its detail names the tokens the rule holds ("BONK, WIF"): a list of names, each of
      // which the trader must read, so it wraps as the name does rather than end in an ellipsis.
      auto* detail = label(qtext(line.detail), 11, QFont::Normal, PaletteColor::muted, rules_);
      detail->setWordWrap(true);
      texts->addWidget(detail);
      item->addLayout(texts, 1);
      lines->addLayout(item);
    }
    lines->addStretch(1);
    row->addWidget(rules_, 1);
  }
}

std::optional<QString> StandingWidgetView::countdownText() const {
  if (!countdown_) return std::nullopt;
  return countdown_->text();
}

void StandingWidgetView::tick() {
  const auto* wait = std::get_if<WidgetStanding::Wait>(&standing_.kind);
  if (!wait || !countdown_) return;
  // Works from the time elapsed, not from a count of ticks, so late or missed ticks add no error.
  // With 90 seconds to wait at `date_` and 30.2 gone, 59.8 remain and 0:01:00 is shown. Past the
  // end it stays at 0:00:00.
  countdown_->setText(countdown(wait->until - date_ - (steadyNow() - started_)));
}

// ---- The record widget ------------------------------------------------------------------------

QUrl RecordWidgetView::link(const std::string& id, const QString& scheme) {
  // Encoded as one path part: the route reads the first part as the rule's id.
  const QByteArray part = QUrl::toPercentEncoding(qtext(id));
  // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing: the id "a/b"
  // becomes "a%2Fb". Strict parsing gives an invalid URL instead of a repaired one, which the
  // constructor checks for.
  return QUrl(scheme + QStringLiteral("://rule/") + QString::fromLatin1(part), QUrl::StrictMode);
}

// Counts only kept and broken days. A day with another mark is drawn in the strip but not spoken,
// so the two numbers can add up to less than the number of cells.
std::string RecordWidgetView::spokenStrip(const std::vector<RuleRecord::Mark>& marks) {
  const auto kept = std::count(marks.begin(), marks.end(), RuleRecord::Mark::kept);
  const auto broke = std::count(marks.begin(), marks.end(), RuleRecord::Mark::broke);
  // Widget, VoiceOver: a rule's record
  return Display::inflected("^[%lld day](inflect: true) followed, ^[%lld day](inflect: true) not followed",
                            {static_cast<long long>(kept), static_cast<long long>(broke)});
}

RecordWidgetView::RecordWidgetView(std::vector<RuleRecord> records, bool small, Date date, const Calendar& calendar,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName("record-widget");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(label(glyph("calendar") + QStringLiteral(" ") + qtext(L10n("Your Record")), 10, QFont::DemiBold,
                          PaletteColor::muted, this));
  // Takes records from the front in the order given, so the caller decides which rules are seen:
  // five records show one in the small size and three in the medium.
  const std::size_t shown = std::min(records.size(), small ? std::size_t{1} : std::size_t{3});
  if (shown == 0) {
    auto* invite = label(qtext(L10n("Follow a rule in Vornacle to see its record here.")), 10, QFont::Normal,
                         PaletteColor::body, this);
    invite->setWordWrap(true);
    column->addWidget(invite);
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const RuleRecord& record = records[i];
    const QUrl url = link(record.id);
    std::function<void()> open;
    // The URL is captured by value because it is local to this turn of the loop. Without a valid
    // one `open` stays empty and the row is not clickable.
    if (url.isValid()) open = [this, url] { emit opened(url); };
    auto* row = new RecordRow(std::move(open), this);
    row->setAccessibleName(qtext(record.name));
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    // The tile shrinks with the text size, so does the room between a record's lines.
    rows->setSpacing(static_cast<int>(std::lround(zoomed(4))));
    rows->addWidget(new ElidingLabel(qtext(record.name), 11, QFont::DemiBold, PaletteColor::ink, row));
    rows->addWidget(new DayStrip(record.daysOn(date, calendar), row));
    // Two lines in the small size, where the line has less width; one in the medium size.
    auto* line = new CappedLabel(qtext(record.line(calendar)), 10, QFont::Normal, PaletteColor::muted, small ? 2 : 1, 1, row);
    rows->addWidget(line);
    // `lines_` and `rows_` grow together, once per record, so the same index in both means the
    // same rule.
    lines_.push_back(line);
    column->addWidget(row);
    rows_.push_back(row);
  }
  column->addStretch(1);
}

}  // namespace qx::app
