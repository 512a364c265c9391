/*
 * Builds the strip along the top of the window, with its history buttons, page title, subtitle and
 * controls, and the smaller strip used before there is a review. The widgets hold little state:
 * they subscribe to values of the workspace, the published data and the models, and read them
 * again on each change. Clicks write back into those same values or call a model, so a control is
 * redrawn through its subscription rather than by its own handler. The main strip makes its row
 * afresh on each theme change, replacing the control pointers, and then fills it in from current
 * state. Where the subtitle goes depends on the width its column gets, so a resize, a new text or
 * a change of controls places it again.
 */
#include "Workspace/Toolbar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Navigator.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Shortcut.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/WalletsMenu.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/TradesList.h"
#include "Workspace/ToolbarMaker.h"

namespace qx::app {
namespace {

/// The window subtitle under the page title: one line where it fits; else two, which the
/// strip's height holds, so that a narrow strip (a pane beside the page, a large text size)
/// still shows the figures at its end. A subtitle that needs more than two lines beside the
/// title moves below the strip's row (`ToolbarStrip::placeSubtitle`); only one longer than two
/// lines across the whole strip ends in an ellipsis.
class StripSubtitle : public ElidingLabel {
 public:
  // The height depends on the width because the text may take one line or two, so the policy asks
  // layouts to query heightForWidth.
  StripSubtitle() : ElidingLabel(QString(), 11, QFont::Normal, PaletteColor::muted) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Holds even if the size policy's flag is reset; without it a layout would give the label the
  // height of its size hint, one line, and cut off the second.
  bool hasHeightForWidth() const override { return true; }
  /// Set while the strip shows the text below its row instead: the label keeps its width in
  /// the title column (so that the room it is given does not follow where the text is) but
  /// takes no height and draws nothing.
  void setAway(bool away) {
    // Leaving early when nothing changes matters: placeSubtitle calls this from inside resize
    // handling, and a needless updateGeometry would set off another layout pass each time.
    if (away == away_) return;
    away_ = away;
    updateGeometry();
    update();
  }
  bool away() const { return away_; }
  /// Called after each change of the label's size.
  std::function<void()> resized{};
  // Only the height drops to 0 while away; the width hint stays, so the column keeps the room by
  // which fitsIn decides whether the text may come back.
  QSize sizeHint() const override { return away_ ? QSize(ElidingLabel::sizeHint().width(), 0) : ElidingLabel::sizeHint(); }
  QSize minimumSizeHint() const override {
    return away_ ? QSize(ElidingLabel::minimumSizeHint().width(), 0) : ElidingLabel::minimumSizeHint();
  }
  int heightForWidth(int width) const override {
    // Must agree with the zero height of the two size hints, or the layout would keep an empty
    // band under the title.
    if (away_) return 0;
    const int inner = width - contentsMargins().left() - contentsMargins().right();
    const double line = QFontMetricsF(font()).height();
    // Rounded up after multiplying, so fractions of a line are not lost: two lines of 14.4 make
    // 28.8 and give 29, plus the margins above and below.
    return static_cast<int>(std::ceil(line * static_cast<double>(lines(inner).size()))) + contentsMargins().top() +
           contentsMargins().bottom();
  }
  /// The lines as drawn at the label's width.
  QStringList lines() const { return lines(contentsRect().width()); }
  /// Whether the whole text fits in two lines `width` wide.
  bool fitsIn(double width) const {
    const QString whole = text();
    // The half unit of tolerance absorbs rounding between measured text and the laid-out width;
    // lines(width) uses the same tolerance, so both agree on what one line holds.
    if (whole.isEmpty() || QFontMetricsF(font()).horizontalAdvance(whole) <= width + 0.5) return true;
    QTextLayout layout(whole, font());
    layout.beginLayout();
    int end = 0;
    // Lays out at most two lines, as many as the label draws, and remembers where the last one
    // ended.
    for (int count = 0; count < 2; ++count) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Spaces left over after the second line do not count, since they would draw nothing. With
    // breaks at 18 and 35, a text of 35 characters fits, and one of 40 fits only if its last five
    // are blank.
    return whole.mid(end).trimmed().isEmpty();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class goes first, so that the callback sees the label in its new size.
    ElidingLabel::resizeEvent(event);
    if (resized) resized();
  }
  void paintEvent(QPaintEvent*) override {
    if (away_) return;
    QPainter painter(this);
    // Painted by hand instead of by the label, so the enabled and disabled colours have to be
    // picked from the palette here.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    const QRectF box(contentsRect());
    const QStringList shown = lines();
    const double line = QFontMetricsF(font()).height();
    const double height = line * static_cast<double>(shown.size());
    double top = box.top();
    // Never negative: lines taller than the box start at its top edge and lose their end rather
    // than their beginning.
    if (alignment() & Qt::AlignVCenter) top += std::max(0.0, (box.height() - height) / 2);
    for (const QString& text : shown) {
      TextFit::draw(painter, QRectF(box.left(), top, box.width(), line),
                    static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, text,
                    "toolbar subtitle");
      top += line;
    }
  }

 private:
  // Splits the text for drawing and for measuring the height alike, so the reserved height always
  // matches the lines painted. An empty text comes back as one empty line.
  QStringList lines(double width) const {
    const QString whole = text();
    const QFontMetricsF metrics(font());
    if (whole.isEmpty() || metrics.horizontalAdvance(whole) <= width + 0.5) return {whole};
    QStringList out;
    QTextLayout layout(whole, font());
    layout.beginLayout();
    while (out.size() < 2) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      out << whole.mid(line.textStart(), line.textLength()).trimmed();
      // When text remains after the second line, that line is replaced by everything from its
      // start, shortened to the width. For breaks at 18 and 35 in 40 characters, the text from 18
      // on is elided, so the ellipsis stands for what is really cut.
      if (out.size() == 2 && line.textStart() + line.textLength() < whole.size())
        out.back() = TextFit::elided(font(), whole.mid(line.textStart()).trimmed(), Qt::ElideRight, width, "toolbar subtitle",
                                     TextFit::Shortened::sentence);
    }
    layout.endLayout();
    return out;
  }
  bool away_ = false;
};

// A name without a glyph gives an empty string, so the control appears without its symbol instead
// of failing.
QString glyph(std::string_view name) { return symbolGlyph(name).value_or(QString()); }

/// A toolbar symbol's ink: the body colour, muted at half strength while the control is off.
void toolbarInk(QWidget* control) {
  // The colours are copied into the control's own palette and do not follow the theme by
  // themselves; a theme change reaches them when the strip is rebuilt and this runs again.
  QPalette palette = control->palette();
  for (const auto role : {QPalette::ButtonText, QPalette::WindowText}) {
    palette.setColor(QPalette::Active, role, Theme::color(PaletteColor::body));
    palette.setColor(QPalette::Inactive, role, Theme::color(PaletteColor::body));
    palette.setColor(QPalette::Disabled, role, Theme::color(PaletteColor::muted, 0.5));
  }
  control->setPalette(palette);
}

/// A symbol button of the toolbar: `width` by `zoomed(32)`, the symbol in the toolbar's ink.
void symbolFace(QToolButton* button, double width, QFont::Weight weight) {
  // The button's text must be set before this call, and the style and font are set ahead of the
  // measurement below, because sizeHint depends on all three. The size is fixed afterwards, so a
  // later change of text does not widen the button.
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFont(Theme::ui(14, weight));
  // The symbol's font rounds to a whole point while the square shrinks with the text size:
  // at the smallest size the square keeps the room the symbol needs.
  const int side = std::max(static_cast<int>(zoomed(width)), button->sizeHint().width());
  button->setFixedSize(side, static_cast<int>(zoomed(32)));
  toolbarInk(button);
}

/// Empties a toolbar's row before it is made again (for the theme and the text size); a
/// control whose click is still being handled goes once that is over.
void emptied(QHBoxLayout* row) {
  // takeAt hands over the layout item but leaves its widget a child of the strip, so the two are
  // disposed of separately. Spacers and stretches have no widget and only the item goes.
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once, because deleteLater keeps the widget until control returns to the event
      // loop and it would otherwise show next to the new row.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

std::string historyHelp(const std::vector<Workspace::Place>& places, std::string_view key, const Shortcut& shortcut) {
  // No place to go to means an empty text, and so no tooltip. Otherwise the last entry of the list
  // is the one named, in the first placeholder, with the key in the second.
  if (places.empty()) return {};
  return L10n(key, {places.back().page.title(), shortcut.label()});
}

}  // namespace

// The moment up to which the figures are known to be current: the later of the review's own time
// and the last check. A review read at 10:00 and checked at 10:20 gives 10:20; a check from 9:50
// is ignored. Without a review there is no time, even if a check was made.
std::optional<Date> currentAt(const Published& published, const ReviewModel& reviewModel) {
  const auto& review = *published.review;
  if (!review) return std::nullopt;
  // A review that carries no reading time is dated by when it was generated.
  Date at = review->readAt.value_or(review->generatedAt);
  if (const auto& checked = *reviewModel.checkedAt; checked && *checked > at) at = *checked;
  return at;
}

// ---- The capsule ------------------------------------------------------------------------------

ToolbarCapsule::ToolbarCapsule(QWidget* content, double horizontalPadding, QWidget* parent)
    : QWidget(parent), content_(content) {
  // Adding the content to this layout makes the capsule its parent, so the content is destroyed
  // together with the capsule.
  auto* layout = new QHBoxLayout(this);
  const int pad = static_cast<int>(horizontalPadding);
  layout->setContentsMargins(pad, 0, pad, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  // Worked out once for the text size at construction. The theme signal below only repaints, so a
  // new text size needs a new capsule, which the strips make in their rebuild.
  setFixedHeight(static_cast<int>(zoomed(32)));
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ToolbarCapsule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The box stops 1.5 short of the lower edge to leave room for the shadow. A capsule 32 high gets
  // a box of 30 and a corner radius of 15, which makes the ends half circles.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
  const double radius = box.height() / 2;
  // A shadow of black at 6 %, 1 point down, softened over 1.5 points.
  painter.setPen(Qt::NoPen);
  // Three faint layers, each half a point larger than the last, stand in for a blur. Each has
  // alpha 5 (255 * 0.06 / 3 = 5.1, cut to a whole number), so they add up to about 6 % where all
  // overlap and fade outwards.
  for (int step = 0; step < 3; ++step) {
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.06 / 3)));
    const double grow = 0.5 * step;
    painter.drawRoundedRect(box.translated(0, 1).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
  }
  painter.setBrush(Theme::color(PaletteColor::surface, 0.85));
  painter.drawRoundedRect(box, radius, radius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
  // Inset by half the pen's width, so that the whole edge line falls inside the filled shape.
  painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}

// ---- Read again ---------------------------------------------------------------------------------

FreshnessButton::FreshnessButton(const Published& published, ReviewModel& reviewModel, QWidget* parent)
    : FreshnessButton(published, reviewModel, false, parent) {}

FreshnessButton::FreshnessButton(const Published& published, ReviewModel& reviewModel, bool symbolOnly, QWidget* parent)
    : QToolButton(parent),
      published_(published),
      reviewModel_(reviewModel),
      symbolOnly_(symbolOnly),
      timer_(new QTimer(this)),
      spin_(new QTimer(this)) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  setAccessibleName(qtext(L10n("Read Again")));
  connect(this, &QToolButton::clicked, this, [this] {
    // A task of its own: the button does not wait for the read.
    QTimer::singleShot(0, this, [&reviewModel = reviewModel_] { reviewModel.runReview(true, false); });
  });
  // The timer keeps the words true as time passes without any change of data: after midnight,
  // "Read" followed by a time has to become a day.
  timer_->setInterval(30'000);
  connect(timer_, &QTimer::timeout, this, &FreshnessButton::refreshNow);
  timer_->start();
  // A step of 30 degrees each 80 ms makes a full turn in 12 steps, just under a second. The timer
  // is not started here; refresh runs it only while a read is under way.
  spin_->setInterval(80);
  connect(spin_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
  // These four values, with the clock, are what refresh reads. A new input to refresh needs a
  // subscription here, or the button shows it only at the next tick of the timer.
  subscriptions_.push_back(reviewModel_.progress.subscribe([this] { refreshNow(); }));
  subscriptions_.push_back(published_.wallets.subscribe([this] { refreshNow(); }));
  subscriptions_.push_back(published_.review.subscribe([this] { refreshNow(); }));
  subscriptions_.push_back(reviewModel_.checkedAt.subscribe([this] { refreshNow(); }));
  connect(&Theme::shared(), &Theme::changed, this, &FreshnessButton::refreshNow);
  refreshNow();
}

FreshnessButton::~FreshnessButton() = default;

// Gives nothing when there is no review, which help turns into the invitation to build a first
// report.
std::optional<std::string> FreshnessButton::read(const Published& published, const ReviewModel& reviewModel, Date now) {
  const auto at = currentAt(published, reviewModel);
  if (!at) return std::nullopt;
  const Calendar& calendar = published.calendar();
  // Compares calendar days, not elapsed time: something read at 23:50 and looked at 00:10 shows
  // its day although only 20 minutes have gone by. The published calendar decides where a day
  // begins.
  if (calendar.startOfDay(*at) == calendar.startOfDay(now)) {
    // The placeholder is a time of day.
    return L10n("Read %@", {Fmt::time(*at, calendar)});
  }
  // The placeholder is a day, month and day.
  return L10n("Read %@", {Fmt::day(*at, calendar)});
}

std::string FreshnessButton::help(const Published& published, const ReviewModel& reviewModel, Date now) {
  if (const auto text = read(published, reviewModel, now)) {
    return L10n("%@. Rescan your wallets and rebuild the report (%@).", {*text, Shortcut::readAgain.label()});
  }
  return L10n("Read your wallets and build a report (%@)", {Shortcut::readAgain.label()});
}

// A read is under way exactly while progress holds a value; painting, the size hint and the
// enabled state all follow from that.
bool FreshnessButton::busy() const { return reviewModel_.progress->has_value(); }

void FreshnessButton::refreshNow() {
  const Clock* clock = &published_.wallClock();
  refresh(clock ? clock->now() : *published_.clock);
}

void FreshnessButton::refresh(Date now) {
  const auto& progress = *reviewModel_.progress;
  // Set on each refresh, since the font depends on the theme's text size and this also runs when
  // the theme changes.
  setFont(symbolOnly_ ? Theme::ui(14) : Theme::ui(13, QFont::Medium));
  if (progress) {
    // The text is cleared because paintEvent draws the spinner in its place; the progress line
    // lives on in the tooltip and the accessible description.
    setText({});
    setToolTip(plainToolTip(*progress));
    value_ = qtext(*progress);
    // Progress changes many times during one read. Starting an active timer again would reset its
    // interval, and quick updates could then hold the spinner still.
    if (!spin_->isActive()) spin_->start();
  } else {
    setText(symbolOnly_ ? glyph("arrow.clockwise")
                        : glyph("arrow.clockwise") + QStringLiteral(" ") + qtext(L10n("Read Again")));
    setToolTip(plainToolTip(help(published_, reviewModel_, now)));
    value_ = qtext(read(published_, reviewModel_, now).value_or(std::string()));
    spin_->stop();
  }
  // Off without wallets, as there is nothing to read, and off during a read, so that a click
  // cannot ask for a second one.
  setEnabled(!published_.wallets->empty() && !progress);
  setAccessibleDescription(value_);
  updateGeometry();
  update();
}

QSize FreshnessButton::sizeHint() const {
  if (!busy()) return QToolButton::sizeHint();
  // A small spinner, one size up from 1.3 times the text.
  const int side = static_cast<int>(zoomed(16) + 2 * std::max(0, zoomStep()));
  // The 8 added here is the 8 that paintEvent takes off again. At the normal text size the hint is
  // 24 by 24 and the ring is 16 across. A button given a fixed size by symbolFace draws its ring
  // to that size instead.
  return {side + 8, std::max(side + 4, static_cast<int>(zoomed(24)))};
}

void FreshnessButton::paintEvent(QPaintEvent* event) {
  if (!busy()) {
    QToolButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The smaller dimension decides, so the ring stays round and centred in a button that is not
  // square.
  const double side = std::min(width(), height()) - 8;
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  painter.setPen(QPen(Theme::color(PaletteColor::muted, 0.3), 2));
  painter.drawEllipse(box);
  painter.setPen(QPen(Theme::color(PaletteColor::muted), 2, Qt::SolidLine, Qt::RoundCap));
  // Angles are in sixteenths of a degree and count anticlockwise, so the minus sign turns the arc
  // clockwise as angle_ grows. The arc spans 100 degrees over the fainter full ring.
  painter.drawArc(box, -angle_ * 16, 100 * 16);
}

// ---- Search -------------------------------------------------------------------------------------

SearchButton::SearchButton(Workspace& workspace, bool compact, QWidget* parent)
    : QToolButton(parent), workspace_(workspace), compact_(!compact) {
  setAutoRaise(true);
  setCursor(Qt::ArrowCursor);
  setToolTip(plainToolTip(L10n("Search rules, tokens, tags, charts or commands (%@)", {Shortcut::command.label()})));
  setAccessibleName(qtext(L10n("Search")));
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The compact form is the toolkit's own button: it takes the window's text size from here,
  // where it kept the toolkit's small font at every size.
  setFont(Theme::ui(12.5));
  setCompact(compact);  // `compact_` starts as the other form, so the form is laid out here
  connect(this, &QToolButton::clicked, this, [this] {
    // Assigned only when it is not already on, so a second click while the search is open does
    // nothing.
    if (!*workspace_.commanding) workspace_.commanding = true;
  });
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    setFont(Theme::ui(12.5));
    updateGeometry();
    update();
  });
}

void SearchButton::setCompact(bool compact) {
  // The strip calls this on every refresh, mostly with the form already shown; returning here
  // spares it a new layout each time.
  if (compact == compact_) return;
  compact_ = compact;
  // The wide form has no button text, because paintEvent draws its parts itself; the accessible
  // name set at construction still names it.
  setText(compact_ ? glyph("magnifyingglass") + QStringLiteral(" ") + qtext(L10n("Search")) : QString());
  updateGeometry();
  update();
}

QSize SearchButton::sizeHint() const {
  if (compact_) return QToolButton::sizeHint();
  const QFontMetricsF metrics(Theme::ui(12.5));
  // The width is a fixed share of the text size, while the height also grows with the font,
  // keeping 3 points free above and below the text.
  return {static_cast<int>(zoomed(136)), static_cast<int>(std::max(zoomed(24), metrics.height() + 6))};
}

void SearchButton::paintEvent(QPaintEvent* event) {
  if (compact_) {
    QToolButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.5);
  const QColor muted = Theme::color(PaletteColor::muted);
  // The parts are placed from both ends: the lens from the left, the key cap from the right, and
  // the word gets what remains. With a width of 136, a lens of 13 and a cap of 30, the word starts
  // at 26 and may run to 97, a room of 71.
  double x = 6;
  const QRectF all = rect();
  // The magnifying glass.
  painter.setPen(muted);
  painter.setFont(Theme::ui(13, QFont::Medium));
  const QString lens = glyph("magnifyingglass");
  const double lensWidth = QFontMetricsF(painter.font()).horizontalAdvance(lens);
  TextFit::draw(painter, QRectF(x, 0, lensWidth, all.height()), Qt::AlignVCenter | Qt::AlignLeft, lens, "SearchButton lens",
                TextFit::Measure::ink);
  x += lensWidth + 7;
  // The key cap at the trailing edge, as the shared key cap draws it.
  const QString keys = qtext(Shortcut::command.label());
  const QFont capFont = Theme::ui(11, QFont::Medium);
  const QFontMetricsF capMetrics(capFont);
  // Both sides have a minimum and round up, so a short key label still gets a well-shaped cap and
  // a long one keeps 5 points on each side.
  const QSizeF cap(std::ceil(std::max(zoomed(20), capMetrics.horizontalAdvance(keys) + 10)),
                   std::ceil(std::max(zoomed(18), capMetrics.height())));
  const QRectF capBox(all.width() - cap.width() - 2, (all.height() - cap.height()) / 2, cap.width(), cap.height());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(capBox, 5, 5);
  painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(capBox.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
  painter.setFont(capFont);
  painter.setPen(muted);
  TextFit::draw(painter, capBox, Qt::AlignCenter | Qt::TextSingleLine, keys, "SearchButton key cap");
  // "Search" in the room between.
  painter.setFont(Theme::ui(12.5));
  // A button too narrow for both ends gives a room of 0 rather than a negative width.
  const QRectF textBox(x, 0, std::max(0.0, capBox.left() - 7 - x), all.height());
  TextFit::drawElided(painter, textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, qtext(L10n("Search")),
                      "SearchButton");
}

// ---- The rules menu -----------------------------------------------------------------------------

RulesMenu::RulesMenu(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                     OwnRulesModel& ownRulesModel, WeekModel& weekModel, std::shared_ptr<const Review> review,
                     std::shared_ptr<const RuleBook> book, std::function<void()> share, QWidget* parent,
                     bool symbolOnly)
    : QToolButton(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      weekModel_(weekModel),
      review_(std::move(review)),
      book_(std::move(book)),
      share_(std::move(share)),
      menu_(new QMenu(this)) {
  setText(symbolOnly ? glyph("ellipsis") : glyph("ellipsis") + QStringLiteral(" ") + qtext(L10n("More")));
  menu_->setToolTipsVisible(true);
  setToolTip(plainToolTip(L10n("More commands for your rules")));
  setAccessibleName(qtext(L10n("More")));
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  // The menu opens on the whole button, so the style's small arrow is removed along with the width
  // it would take.
  setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  setMenu(menu_);
  // The entries depend on several models and are made again at each opening, so the subscriptions
  // below need not rebuild the menu.
  connect(menu_, &QMenu::aboutToShow, this, &RulesMenu::rebuild);
  // Taken before the subscriptions, so that the first notification is compared with the real
  // starting state and not with an empty list.
  lastFollowed_ = followedIDs();
  subscriptions_.push_back(rulesModel_.ruleChoices.subscribe([this] { noteFollowedChange(); }));
  subscriptions_.push_back(rulesModel_.adopted.subscribe([this] { noteFollowedChange(); }));
  subscriptions_.push_back(published_.book.subscribe([this] { noteFollowedChange(); }));
  rebuild();
}

RulesMenu::~RulesMenu() = default;

std::vector<RuleBook::Rule> RulesMenu::followed(const Published& published, const RulesModel& rulesModel,
                                                const RuleBook& book) {
  std::vector<RuleBook::Rule> out;
  const auto& current = *published.book;
  // The rules come from the book passed in, but their state is judged by the book now published;
  // without a published one, none counts as followed.
  if (!current) return out;
  for (const auto& rule : book.rules) {
    if (current->state(rule, *rulesModel.ruleChoices, *rulesModel.adopted) == RuleState::following) out.push_back(rule);
  }
  return out;
}

std::string RulesMenu::followTrying(std::size_t count) {
  // A single rule has a sentence of its own without a number. Larger counts put the number in and
  // let the noun agree with it: 3 gives "Follow All 3 Rules in Test". The caller offers the entry
  // only when there is at least one.
  if (count == 1) return L10n("Follow the Rule in Test");
  return Display::inflected("Follow All ^[%lld Rule](inflect: true) in Test", {static_cast<long long>(count)});
}

std::vector<std::string> RulesMenu::followedIDs() const {
  std::vector<std::string> ids;
  if (!book_) return ids;
  for (const auto& rule : followed(published_, rulesModel_, *book_)) ids.push_back(rule.id());
  return ids;
}

void RulesMenu::noteFollowedChange() {
  auto now = followedIDs();
  // The subscribed values also change in ways that leave the followed rules alone. Only a
  // different list makes the clipboard's copy out of date and turns "Done" back into the copy
  // command.
  if (now != lastFollowed_) {
    lastFollowed_ = std::move(now);
    copied_ = false;
  }
}

// Decides what the menu offers and in which order, without touching the widgets. rebuild
// recognises each entry by its localised text, so a new or reworded entry has to be changed in
// both places.
std::vector<RulesMenu::Item> RulesMenu::items() const {
  std::vector<Item> out;
  out.push_back({L10n("Write Your Own Rules…")});
  if (const auto trying = rulesModel_.tryingRules(); !trying.empty()) out.push_back({followTrying(trying.size())});
  out.push_back({{}, true, true});
  // Copying needs at least one followed rule; with none the entry stays in its place but is
  // disabled.
  out.push_back({copied_ ? L10n("Done") : L10n("Copy the Rules You Follow"), !followedIDs().empty()});
  // A menu made without a way to share offers no card rather than an item that does nothing.
  if (share_) out.push_back({L10n("Share Card…"), !rulesModel_.rulesOn().empty() || !rulesModel_.adopted->empty()});
  if (weekModel_.thisYear()) out.push_back({L10n("Your Year…")});
  out.push_back({L10n("Second Opinion")});
  if (rulesModel_.hasRuleChoices()) {
    out.push_back({{}, true, true});
    out.push_back({L10n("Reset Rules to Defaults")});
  }
  return out;
}

QMenu* RulesMenu::popup() {
  // Rebuilt first, so a caller that looks at the menu without opening it still finds the current
  // entries.
  rebuild();
  return menu_;
}

void RulesMenu::rebuild() {
  // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
  // rebuilds do not pile up handlers.
  menu_->clear();
  const auto list = items();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Item& item = list[index];
    if (item.divider) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(qtext(menuText(item.text)));
    action->setEnabled(item.enabled);
    if (!item.help.empty()) action->setToolTip(plainToolTip(item.help));
    std::function<void()> run;
    // The text picks the command. "Done" runs the copy as well, so the list can be copied again
    // while the confirmation still shows.
    if (item.text == L10n("Write Your Own Rules…")) {
      run = [this] { ownRulesModel_.editingRules = true; };
    } else if (item.text == L10n("Done") || item.text == L10n("Copy the Rules You Follow")) {
      run = [this] { copyFollowed(); };
    } else if (item.text == L10n("Share Card…")) {
      run = [this] {
        if (share_) share_();
      };
    } else if (item.text == L10n("Your Year…")) {
      run = [this] { weekModel_.showingYear = true; };
    } else if (item.text == L10n("Second Opinion")) {
      run = [this] { workspace_.pane = Workspace::Pane::opinion(); };
    } else if (item.text == L10n("Reset Rules to Defaults")) {
      run = [this] { rulesModel_.resetRules(); };
    } else {
      // Everything not matched above lands here. The entry for rules in test has a text that
      // varies with its count and cannot be compared like the others, so any new entry needs a
      // branch of its own above this one.
      run = [this] { rulesModel_.followAllTrying(); };
    }
    // The command is captured by value, because `run` and the list of entries end with this
    // function while the action lives on.
    connect(action, &QAction::triggered, this, [run] { run(); });
  }
}

void RulesMenu::copyFollowed() {
  if (!book_) return;
  RuleBook::RuleIDs ids;
  for (const auto& id : followedIDs()) ids.insert(id);
  // With nothing followed the clipboard keeps its contents and the entry does not change to
  // "Done".
  if (ids.empty()) return;
  std::optional<std::string> span;
  // The dates covered come from the review this menu was made with; without a review the text is
  // written without them.
  if (review_) span = Display::span(review_->stats.firstActivity, review_->stats.lastActivity, published_.calendar());
  const std::string text = book_->playbook(ids, span, *rulesModel_.adopted);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
  // Stays set until noteFollowedChange sees another list of followed rules; there is no timer that
  // takes "Done" back.
  copied_ = true;
  rebuild();
}

// ---- The period menu ----------------------------------------------------------------------------

PeriodMenu::PeriodMenu(std::function<std::optional<TradePeriod>()> period,
                       std::function<void(std::optional<TradePeriod>)> choose,
                       std::function<std::optional<DayRange>()> days, const Calendar& calendar, QWidget* parent)
    : QToolButton(parent),
      period_(std::move(period)),
      choose_(std::move(choose)),
      days_(std::move(days)),
      calendar_(calendar),
      menu_(new QMenu(this)) {
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  setToolTip(plainToolTip(L10n("Date range of trades counted on this page")));
  setAccessibleName(qtext(L10n("Period")));
  setMenu(menu_);
  // The entries are built again each time the menu opens, never from inside one of them.
  connect(menu_, &QMenu::aboutToShow, this, &PeriodMenu::rebuild);
  // The label is set here because nothing in this class subscribes to the period. Whoever changes
  // it from outside has to call refresh, as the strip does.
  refresh();
  rebuild();
}

PeriodMenu* PeriodMenu::forWorkspace(Workspace& workspace, const Calendar& calendar, QWidget* parent) {
  // The callbacks hold the workspace by reference, so it must outlive the menu.
  return new PeriodMenu([&workspace] { return *workspace.period; },
                        [&workspace](std::optional<TradePeriod> to) {
                          // A range of days outranks the period in both label and entries. It has
                          // to be cleared with the choice, or the menu would go on naming the old
                          // days and check nothing.
                          workspace.days = std::nullopt;
                          workspace.period = to;
                        },
                        [&workspace] { return *workspace.days; }, calendar, parent);
}

// Days come first, then the period, and with neither the page counts all time.
std::string PeriodMenu::label(const std::optional<TradePeriod>& period, const std::optional<DayRange>& days,
                              const Calendar& calendar) {
  if (days) return TradesList::title(*days, calendar);
  if (!period) return L10n("All time");
  return title(*period);
}

std::vector<PeriodMenu::Entry> PeriodMenu::entries(const std::optional<TradePeriod>& period,
                                                   const std::optional<DayRange>& days) {
  std::vector<Entry> out;
  // While a range of days is set no entry is checked, not even "All time", since none of them
  // describes what the page counts.
  out.push_back({std::nullopt, L10n("All time"), !days && !period});
  for (const TradePeriod each : allTradePeriods()) out.push_back({each, title(each), !days && period == each});
  return out;
}

void PeriodMenu::refresh() {
  const QString text = qtext(label(period_(), days_(), calendar_));
  setText(glyph("calendar") + QStringLiteral(" ") + text + QStringLiteral("  ") + glyph("chevron.down"));
  setAccessibleDescription(text);
}

void PeriodMenu::rebuild() {
  menu_->clear();
  const auto list = entries(period_(), days_());
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Entry& entry = list[index];
    QAction* action = menu_->addAction(qtext(menuText(entry.title)));
    action->setCheckable(true);
    // Clicking a checkable action toggles its mark by itself; the next opening sets all marks from
    // the workspace's state again.
    action->setChecked(entry.on);
    // Copied out, because the handler runs after the local list of entries is gone.
    const auto period = entry.period;
    connect(action, &QAction::triggered, this, [this, period] {
      choose_(period);
      refresh();
    });
    // Sets "All time", the first entry, apart from the periods below it.
    if (index == 0) menu_->addSeparator();
  }
}

// ---- The strip ----------------------------------------------------------------------------------

std::string ToolbarStrip::backHelp(const Workspace& workspace) {
  // A page's name, then the key
  return historyHelp(workspace.back(), "Back to %@ (%@)", Shortcut::back);
}

std::string ToolbarStrip::forwardHelp(const Workspace& workspace) {
  // A page's name, then the key
  return historyHelp(workspace.forward(), "Forward to %@ (%@)", Shortcut::forward);
}

bool ToolbarStrip::showsPeriod(const Workspace::Page& page) {
  // Of the chart pages only the one on the days tab counts trades over a period; the other tabs
  // hide the control.
  return page.kind == Workspace::Page::Kind::overview || page.kind == Workspace::Page::Kind::trades ||
         (page.kind == Workspace::Page::Kind::chart && page.tab == BandTab::of(BandTab::Case::days));
}

ToolbarStrip::ToolbarStrip(const Published& published, Workspace& workspace, Navigator& navigator,
                           const DayModel& day, ToolbarReads reads, std::shared_ptr<ToolbarMaker> maker,
                           std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      navigator_(navigator),
      day_(day),
      reads_(reads),
      maker_(std::move(maker)),
      review_(std::move(review)),
      book_(std::move(book)),
      row_(new QHBoxLayout) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addLayout(row_);
  row_->setContentsMargins(20, 0, 14, 0);
  row_->setSpacing(10);
  // Made once and kept outside the row, so it survives rebuild, which empties only the row. It is
  // the second place for the subtitle; placeSubtitle decides which of the two shows.
  below_ = new StripSubtitle;
  below_->setObjectName(QStringLiteral("subtitleBelow"));
  below_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  below_->hide();
  rows->addWidget(below_);
  Workspace& w = workspace_;
  subscriptions_.push_back(w.page.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.pane.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.period.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.days.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.set.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.filters.subscribe([this] { changed(); }));
  subscriptions_.push_back(w.text.subscribe([this] { changed(); }));
  // The subtitle shows the read's progress line while it runs and the page's own line once it
  // ends.
  subscriptions_.push_back(reads_.progress.subscribe([this] { refreshSubtitle(); }));
  // The pages' lines count what the trader changes on them: the rules followed or tried (what
  // the replay keeps), the notes (the decisions still waiting) and the wallets.
  subscriptions_.push_back(reads_.adopted.subscribe([this] { refreshSubtitle(); }));
  subscriptions_.push_back(reads_.ruleChoices.subscribe([this] { refreshSubtitle(); }));
  subscriptions_.push_back(reads_.notes.subscribe([this] { refreshSubtitle(); }));
  subscriptions_.push_back(published_.wallets.subscribe([this] { refreshSubtitle(); }));
  // The standing's control follows whether the standing is offered and a tray holds it.
  const auto standing = [this] {
    // Reads the member at each call instead of capturing the capsule, because rebuild replaces it.
    // The check covers the time before the first one exists.
    if (standingCapsule_) standingCapsule_->setVisible(showsStanding());
  };
  subscriptions_.push_back(reads_.hasTray.subscribe(standing));
  subscriptions_.push_back(reads_.menuBar.subscribe(standing));
  subscriptions_.push_back(reads_.adopted.subscribe(standing));
  subscriptions_.push_back(day_.manualStop.subscribe(standing));
  subscriptions_.push_back(published_.wallets.subscribe(standing));
  subscriptions_.push_back(published_.clock.subscribe(standing));
  connect(&Theme::shared(), &Theme::changed, this, &ToolbarStrip::rebuild);
  // Last, because it reads the members set above and makes the controls that refresh and the
  // subscriptions work on.
  rebuild();
}

ToolbarStrip::~ToolbarStrip() = default;

bool ToolbarStrip::showsStanding() const { return !*reads_.hasTray && day_.standingOffered(); }

void ToolbarStrip::changed() {
  refresh();
  // A navigation records the place it leaves only after its values are set: look at the
  // history again once the change is over.
  QTimer::singleShot(0, this, &ToolbarStrip::refreshChevrons);
}

void ToolbarStrip::refreshChevrons() {
  const Workspace& w = workspace_;
  // Both buttons are checked, so a call that comes before the row is made does nothing.
  if (back_) {
    back_->setEnabled(!w.back().empty());
    back_->setToolTip(plainToolTip(backHelp(w)));
  }
  if (forward_) {
    forward_->setEnabled(!w.forward().empty());
    forward_->setToolTip(plainToolTip(forwardHelp(w)));
  }
}

// The height is the one placeSubtitle last fixed, which may include the band below the row; the
// layout's own hint knows only the row and its contents.
QSize ToolbarStrip::sizeHint() const { return {QWidget::sizeHint().width(), height()}; }

// Asks for the label's own hidden flag and not isVisible, which would also be false while the
// window itself is not shown yet.
QLabel* ToolbarStrip::subtitleLabel() const { return below_->isHidden() ? subtitle_ : below_; }

int ToolbarStrip::titleLeft() const {
  int left = row_->contentsMargins().left();
  for (int index = 0; index < row_->count(); ++index) {
    QLayoutItem* item = row_->itemAt(index);
    if (item->widget() == titles_) break;
    // A hidden control takes neither width nor spacing in the row, so it must not push the
    // subtitle to the right.
    if (item->isEmpty()) continue;
    // Adds up what stands before the title. With two history buttons 30 wide and 2 of padding at
    // each end, that is 20 + 64 + 10 = 94.
    left += item->sizeHint().width() + row_->spacing();
  }
  return left;
}

void ToolbarStrip::placeSubtitle() {
  // During a rebuild titles_ is null while the row is being replaced, and resizes that arrive then
  // must not work on the old labels.
  if (!subtitle_ || !titles_) return;
  auto* column = static_cast<StripSubtitle*>(subtitle_);
  const QString text = column->text();
  // Decided at the width the row gives the column, which is the same wherever the text shows.
  const bool beside = text.isEmpty() || column->fitsIn(column->contentsRect().width());
  column->setVisible(!text.isEmpty());
  column->setAway(!beside);
  int height = static_cast<int>(zoomed(52));
  if (beside) {
    below_->hide();
  } else {
    // Below the row, from the title's leading edge to the strip's trailing padding.
    below_->setContentsMargins(titleLeft(), 0, row_->contentsMargins().right(), static_cast<int>(zoomed(6)));
    below_->setText(text);
    // Takes the strip's full width, since heightForWidth subtracts the margins set just above.
    // Those margins therefore have to come first.
    const int band = below_->heightForWidth(width());
    below_->setFixedHeight(band);
    below_->show();
    height += band;
  }
  // Setting the height resizes the strip, which can lead back here through resizeEvent. Doing so
  // only on a real difference lets that chain end.
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void ToolbarStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The line below the row follows the strip's width; the column's own width tells the rest.
  if (below_->isVisible()) placeSubtitle();
}

void ToolbarStrip::refresh() {
  // Needs all controls of the row to exist, so rebuild calls it only at its end.
  const Workspace& w = workspace_;
  const Workspace::Page page = *w.page;
  title_->setText(qtext(page.title()));
  refreshSubtitle();
  period_->setVisible(showsPeriod(page));
  periodMenu_->refresh();
  rules_->setVisible(page.kind == Workspace::Page::Kind::rules);
  standingCapsule_->setVisible(showsStanding());
  // An open pane takes width from the page, so the search field shrinks to its compact form while
  // there is one.
  search_->setCompact(w.pane->has_value());
  refreshChevrons();
  // The controls shown decide the room the subtitle has beside the title.
  placeSubtitle();
}

void ToolbarStrip::refreshSubtitle() {
  // The line is another page's, or the same one again: what it showed before goes.
  Figures::forget(this);
  // The strip passes itself as the place where the figures are shown, which is why forgetting by
  // the same pointer just before clears exactly its own. The review and the book are dereferenced
  // unchecked, so a strip has to be made with both.
  subtitle_->setText(qtext(maker_->subtitle(*workspace_.page, *review_, *book_, this)));
  placeSubtitle();
}

void ToolbarStrip::rebuild() {
  emptied(row_);
  // Cleared before the height changes on the next line, since that can raise a resize and call
  // placeSubtitle while the old labels wait for deletion.
  titles_ = nullptr;
  // Back to the height of the row alone; placeSubtitle adds the band again if the new sizes need
  // one.
  setFixedHeight(static_cast<int>(zoomed(52)));
  Workspace& w = workspace_;

  // Back and forward.
  auto chevron = [&](std::string_view name, std::string_view label, void (Workspace::*go)()) {
    auto* button = new QToolButton;
    button->setText(glyph(name));
    button->setAccessibleName(qtext(L10n(label)));
    symbolFace(button, 30, QFont::Medium);
    // `w` is itself a reference, so capturing it by reference binds to the workspace and not to a
    // local that ends with this function. `go` is copied.
    connect(button, &QToolButton::clicked, this, [&w, go] { (w.*go)(); });
    return button;
  };
  auto* pair = new QWidget;
  auto* pairRow = new QHBoxLayout(pair);
  pairRow->setContentsMargins(0, 0, 0, 0);
  pairRow->setSpacing(0);
  back_ = chevron("chevron.backward", "Back", &Workspace::goBack);
  forward_ = chevron("chevron.forward", "Forward", &Workspace::goForward);
  pairRow->addWidget(back_);
  pairRow->addWidget(forward_);
  row_->addWidget(new ToolbarCapsule(pair, 2));

  // Title and subtitle.
  auto* titles = new QWidget;
  titles_ = titles;
  auto* column = new QVBoxLayout(titles);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  title_ = new ThemedLabel(QString(), 15, QFont::Bold, PaletteColor::ink);
  // A long subtitle beside a pane gives way to the controls on its right: it takes a second
  // line rather than pushing them off the strip.
  auto* subtitle = new StripSubtitle;
  // The column's width is known only once the layout has run, so the decision made in refresh is
  // taken again whenever the label gets its real size.
  subtitle->resized = [this] { placeSubtitle(); };
  subtitle_ = subtitle;
  for (QLabel* label : {title_, subtitle_}) {
    // The subtitle does its own breaking into two lines, so the label's word wrap stays off for
    // both.
    label->setWordWrap(false);
    column->addWidget(label);
  }
  row_->addWidget(titles);
  row_->addSpacing(8);
  // The stretch takes up the free width and keeps the controls that follow at the trailing edge.
  row_->addStretch(1);

  // The period, on the pages that count trades over one.
  periodMenu_ = PeriodMenu::forWorkspace(w, published_.calendar());
  periodMenu_->setFont(Theme::ui(13, QFont::Medium));
  toolbarInk(periodMenu_);
  period_ = new ToolbarCapsule(periodMenu_, 12);
  row_->addWidget(period_);

  // Read again.
  fresh_ = maker_->freshness();
  // Given a fixed square here, the button keeps its size when a read starts, so the row does not
  // shift as the symbol gives way to the spinner.
  symbolFace(fresh_, 32, QFont::Normal);
  row_->addWidget(new ToolbarCapsule(fresh_, 0));

  // The rules menu, on the rules page; its Share Card item opens the rules share sheet.
  rulesMenu_ = maker_->rulesMenu(review_, book_);
  symbolFace(rulesMenu_, 32, QFont::Normal);
  rules_ = new ToolbarCapsule(rulesMenu_, 0);
  row_->addWidget(rules_);

  // Today's standing, in the tray's place where the desktop has none.
  standing_ = new QToolButton;
  standing_->setObjectName(QStringLiteral("standingButton"));
  standing_->setText(glyph("checkmark.shield"));
  const std::string standingHelp = L10n("Today's standing and the before-you-buy check");
  standing_->setAccessibleName(qtext(L10n("Today's standing")));
  standing_->setToolTip(plainToolTip(standingHelp));
  symbolFace(standing_, 32, QFont::Normal);
  connect(standing_, &QToolButton::clicked, this,
          [this] { navigator_.toggleStanding(standing_->mapToGlobal(QPoint(0, standing_->height()))); });
  standingCapsule_ = new ToolbarCapsule(standing_, 0);
  row_->addWidget(standingCapsule_);

  // Made in the form that fits the pane's present state; refresh then finds nothing to change and
  // skips a second layout.
  search_ = new SearchButton(workspace_, w.pane->has_value());
  toolbarInk(search_);
  row_->addWidget(new ToolbarCapsule(search_, 6));
  refresh();
}

// ---- Before the first review -------------------------------------------------------------------

WalletsToolbar::WalletsToolbar(const Published& published, ReviewModel& reviewModel, WalletsModel& walletsModel,
                               SettingsModel& settingsModel, QWidget* parent)
    : QWidget(parent),
      published_(published),
      reviewModel_(reviewModel),
      walletsModel_(walletsModel),
      settingsModel_(settingsModel),
      row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("walletsToolbar"));
  row_->setContentsMargins(20, 0, 14, 0);
  row_->setSpacing(10);
  connect(&Theme::shared(), &Theme::changed, this, &WalletsToolbar::rebuild);
  rebuild();
}

void WalletsToolbar::rebuild() {
  emptied(row_);
  setFixedHeight(static_cast<int>(zoomed(52)));
  // The stretch comes first, so both controls sit at the trailing edge, where the main strip has
  // its own.
  row_->addStretch(1);
  auto* menu = new WalletsMenu(published_, walletsModel_, false);
  wallets_ = qobject_cast<QToolButton*>(menu->button());
  // The cast gives null if the menu's button is of another kind; the menu then keeps its own font
  // and colours.
  if (wallets_) {
    wallets_->setFont(Theme::ui(13, QFont::Medium));
    toolbarInk(wallets_);
  }
  row_->addWidget(new ToolbarCapsule(menu, 12));
  // The previous button was handed to deletion by emptied, so the pointer must not outlast it when
  // no new one is made.
  fresh_ = nullptr;
  // Without wallets there is nothing to read, so the button is left out here, whereas the main
  // strip shows it disabled.
  if (!published_.wallets->empty()) {
    fresh_ = new FreshnessButton(published_, reviewModel_, true);
    symbolFace(fresh_, 32, QFont::Normal);
    row_->addWidget(new ToolbarCapsule(fresh_, 0));
  }
}

}  // namespace qx::app
