/*
 * Turns a pre-trade check into two painted widgets: a banner with the verdict and its reason, and
 * a bar that sets a token's value against a rule's minimum. Static functions work out the words,
 * colours, lengths and fractions from plain data, and the constructors and paint events use those
 * results. The banner asks `look` and `sizes` again on each paint with the stored verdict and
 * compact flag, so the background stays in step with the labels built once. For the bar, `make`
 * passes the result of `values` to the constructor, and each paint turns it into positions with
 * `geometry` for the current width.
 */
#include "Positions/VerdictBanner.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

using VerdictCase = PreTradeCheck::Verdict::Case;
using StateCase = PreTradeCheck::State::Case;

constexpr double kWhySize = 12;
constexpr double kCaptionSize = 11;
/// The larger of value and minimum ends at 1 ÷ this of the bar.
constexpr double kHeadroom = 1.3;
// The tick is 16 high before the text zoom, so at zoom 1 the captions start 3 below it.
constexpr double kCaptionTop = 19;
constexpr double kTrackTop = 5;

QFont captionFont(bool semibold) {
  // The digits of the theme's font (DejaVu Sans) are all of one width already, which is what
  // monospaced digits ask for.
  return Theme::ui(kCaptionSize, semibold ? QFont::DemiBold : QFont::Normal);
}

}  // namespace

// ---- WrappedText --------------------------------------------------------------------------

WrappedText::WrappedText(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent)
    : ThemedLabel(text, size, weight, tint, parent) {
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize WrappedText::minimumSizeHint() const {
  return {ThemedLabel::minimumSizeHint().width(), static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

// ---- VerdictBanner ------------------------------------------------------------------------

std::string VerdictBanner::title(VerdictCase verdict) {
  // The verdict of the user's rules on a token.
  switch (verdict) {
    case VerdictCase::allowed: return L10n("Your rules allow it");
    case VerdictCase::notNow: return L10n("Wait");
    case VerdictCase::no: return L10n("Do not buy");
  }
  // Reached only by a value outside the three cases. Without a default label, the compiler can
  // warn when a new case is added.
  return {};
}

std::optional<std::string> VerdictBanner::why(const PreTradeCheck& check) {
  // 1.
  const auto verdict = check.verdict.kind;
  if (verdict == VerdictCase::allowed) return std::nullopt;
  // 2.–3.
  const StateCase explaining = verdict == VerdictCase::no ? StateCase::no : StateCase::wait;
  // The pointers refer into `check.lines`, which stays unchanged for the whole call, so no line is
  // copied.
  std::vector<const PreTradeCheck::Line*> lines;
  for (const auto& line : check.lines) {
    if (line.state.kind == explaining) lines.push_back(&line);
  }
  // Held with no rule behind it (the trader's own stop for the day): the check's headline
  // says why, as the other doors say it.
  if (lines.empty()) {
    if (check.headline.empty()) return std::nullopt;
    return Display::prose(check.headline);
  }
  // 4.
  const bool no = verdict == VerdictCase::no;
  if (lines.size() == 1) {
    const auto& rule = lines.front()->rule;
    // A program rule's name is quoted exactly as it is written; the other kinds have theirs
    // lowercased to sit inside the sentence.
    if (rule.spec.kind() == RuleSpec::Case::program) {
      return no ? L10n("Your rule \u201c%@\u201d says no", {rule.name}) : L10n("Your rule \u201c%@\u201d says wait", {rule.name});
    }
    // For example "Your market cap rule says no", "Your cooldown rule says wait".
    return no ? L10n("Your %@ rule says no", {lowercased(rule.name)})
              : L10n("Your %@ rule says wait", {lowercased(rule.name)});
  }
  // 5.
  const auto count = static_cast<long long>(lines.size());
  return no ? L10n("%lld of your rules say no", {count}) : L10n("%lld of your rules say wait", {count});
}

VerdictBanner::Look VerdictBanner::look(VerdictCase verdict, bool compact) {
  switch (verdict) {
    case VerdictCase::allowed:
      return {PaletteColor::gainSoft, "checkmark.circle", PaletteColor::gain, PaletteColor::ink};
    case VerdictCase::notNow:
      // The one verdict whose colours depend on the layout; the other two ignore `compact`.
      return {compact ? PaletteColor::surface : PaletteColor::well, "timer", PaletteColor::ink, PaletteColor::ink};
    case VerdictCase::no:
      return {PaletteColor::lossSoft, "hand.raised.fill", PaletteColor::lossInk, PaletteColor::lossInk};
  }
  return {};
}

VerdictBanner::Sizes VerdictBanner::sizes(bool compact) {
  // Filled by position in the order of the struct's fields: the compact set has spacing 9, symbol
  // 17, title 14.5, margins 11 and 9, and radius 10. Reordering the fields would silently swap
  // these lengths.
  return compact ? Sizes{9, 17, 14.5, 11, 9, 10} : Sizes{12, 22, 17, 14, 12, 12};
}

VerdictBanner::VerdictBanner(PreTradeCheck check, bool compact, QWidget* parent)
    : QWidget(parent), check_(std::move(check)), compact_(compact) {
  setObjectName(QStringLiteral("verdictBanner"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Read from the member, because the parameter has already been moved from in the initialiser
  // list.
  const auto kind = check_.verdict.kind;
  const Look colours = look(kind, compact_);
  const Sizes size = sizes(compact_);

  auto* row = new QHBoxLayout(this);
  // The casts lose nothing with the present sizes: margins and spacing are whole numbers in both
  // sets.
  row->setContentsMargins(static_cast<int>(size.horizontal), static_cast<int>(size.vertical),
                          static_cast<int>(size.horizontal), static_cast<int>(size.vertical));
  row->setSpacing(static_cast<int>(size.spacing));
  auto* symbol = new ThemedLabel(symbolGlyph(colours.symbol).value_or(QString()), size.symbol, QFont::DemiBold,
                                 colours.symbolColor, this);
  symbol->setObjectName(QStringLiteral("verdictSymbol"));
  symbol->setAccessibleName(QString());
  symbol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(symbol, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(1);
  title_ = new ThemedLabel(qtext(title(kind)), size.title, QFont::Bold, colours.textColor, this);
  title_->setObjectName(QStringLiteral("verdictTitle"));
  texts->addWidget(title_);
  // The spoken name joins title and reason, such as "Wait. Your cooldown rule says wait". Without
  // a reason it is the title alone and `why_` stays null.
  QString spoken = title_->text();
  if (const auto reason = why(check_)) {
    // Built from rule names the trader may have written: shown as written.
    why_ = new WrappedText(qtext(*reason), kWhySize, QFont::Normal, colours.textColor, this);
    why_->setObjectName(QStringLiteral("verdictWhy"));
    texts->addWidget(why_);
    spoken += QStringLiteral(". ") + why_->text();
  }
  row->addLayout(texts, 1);

  setToolTip(plainToolTip(Display::prose(check_.headline)));
  setAccessibleName(spoken);
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

void VerdictBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Qt paints a parent before its children, so this background lies under the labels.
  painter.setBrush(Theme::color(look(check_.verdict.kind, compact_).background));
  const double radius = sizes(compact_).radius;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

// ---- MeasureBar ---------------------------------------------------------------------------

std::optional<MeasureBar::Values> MeasureBar::values(const PreTradeCheck::Line& line) {
  // 1.
  if (!line.measure || !(line.measure->minimum > 0)) return std::nullopt;
  const auto& measure = *line.measure;
  // 2.
  Values out;
  switch (line.rule.spec.kind()) {
    case RuleSpec::Case::tokenAge:
      out.value = Fmt::duration(measure.value);
      out.minimum = Fmt::duration(measure.minimum);
      break;
    case RuleSpec::Case::capLimit:
      out.value = Fmt::cap(measure.value);
      out.minimum = Fmt::cap(measure.minimum);
      break;
    default:
      return std::nullopt;
  }
  // 3.–4.
  const double top = std::max(measure.value, measure.minimum) * kHeadroom;
  out.fill = measure.value / top;
  out.tick = measure.minimum / top;
  out.below = measure.minimum > measure.value;
  return out;
}

std::unique_ptr<MeasureBar> MeasureBar::make(const PreTradeCheck::Line& line, PaletteColor track, QWidget* parent) {
  auto shown = values(line);
  if (!shown) return nullptr;
  // A bar given a parent is also deleted by that parent, so whoever leaves it there must release
  // the returned pointer.
  return std::make_unique<MeasureBar>(std::move(*shown), track, parent);
}

MeasureBar::Geometry MeasureBar::geometry(const Values& values, double width, double label) {
  Geometry out;
  // A value of 0 still shows as a dot as wide as the fill is high.
  out.fillWidth = std::max(kFillHeight, values.fill * width);
  // 1.1 is half the tick's width of 2.2 before zoom, which centres it on the minimum.
  out.tickX = values.tick * width - 1.1;
  // The value's caption takes the half without the tick. Against a minimum of 100, a value of 150
  // puts the tick at 0.51 and the caption left; 160 puts it at 0.48 and the caption right.
  out.valueAtLeft = values.tick * width > width / 2;
  // Centres the caption on the tick, then holds it inside the bar. With width 200, label 100 and
  // tick 0.77, centring gives about 104 and the limit makes it 100. A label wider than the bar
  // starts at 0.
  out.minimumX = std::min(std::max(0.0, width - label), std::max(0.0, values.tick * width - label / 2));
  return out;
}

MeasureBar::MeasureBar(Values values, PaletteColor track, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), track_(track) {
  setObjectName(QStringLiteral("measureBar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The line's text beside it says the same in words.
  setAccessibleName(QString());
  TextFit::paintsOwnText(this);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // The size hints depend on the zoom, so the layout has to ask for them again before the
    // repaint is enough.
    updateGeometry();
    update();
  });
}

QString MeasureBar::minimumCaption() const {
  // Under the bar of a token's market cap or age: the rule's minimum.
  return qtext(L10n("your minimum %@", {values_.minimum}));
}

QSize MeasureBar::sizeHint() const { return {static_cast<int>(std::ceil(zoomed(200))), static_cast<int>(std::ceil(zoomed(34)))}; }

// A least width of 0 lets a layout squeeze the bar freely, while the height matches `sizeHint`.
QSize MeasureBar::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(zoomed(34)))}; }

void MeasureBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const QFont minimumFont = captionFont(true);
  const QFont valueFont = captionFont(values_.below);
  const QString minimum = minimumCaption();
  const QString value = qtext(values_.value);
  // The caption's box, a point wider than its advance so rounding never cuts it.
  const double label = std::ceil(QFontMetricsF(minimumFont).horizontalAdvance(minimum)) + 1;
  const Geometry at = geometry(values_, w, label);

  // 1. Track, 2. fill, 3. tick.
  painter.setPen(Qt::NoPen);
  const double trackHeight = zoomed(6);
  painter.setBrush(Theme::color(track_));
  painter.drawRoundedRect(QRectF(0, kTrackTop, w, trackHeight), trackHeight / 2, trackHeight / 2);
  painter.setBrush(Theme::color(values_.below ? PaletteColor::loss : PaletteColor::chart));
  painter.drawRoundedRect(QRectF(0, kTrackTop, at.fillWidth, kFillHeight), kFillHeight / 2, kFillHeight / 2);
  painter.setBrush(Theme::color(PaletteColor::accent));
  // Drawn last so that it lies over both track and fill, starting at the widget's top edge, above
  // the track.
  painter.drawRoundedRect(QRectF(at.tickX, 0, zoomed(2.2), zoomed(16)), 1, 1);

  // 4. The value's caption at the end away from the tick.
  const double captionHeight = height() - kCaptionTop;
  painter.setFont(valueFont);
  painter.setPen(Theme::color(values_.below ? PaletteColor::lossInk : PaletteColor::muted));
  // Set a little in from the right edge: a figure font's last glyph may ink past its advance.
  const double inset = at.valueAtLeft ? 0.0 : 2.0;
  TextFit::draw(painter, QRectF(0, kCaptionTop, std::max(0.0, w - inset), captionHeight),
                (at.valueAtLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, value, "MeasureBar value");
  // 5. The minimum's caption under the tick, kept inside the bar.
  painter.setFont(minimumFont);
  painter.setPen(Theme::color(PaletteColor::accentInk));
  TextFit::draw(painter, QRectF(at.minimumX, kCaptionTop, std::min(label, w), captionHeight),
                Qt::AlignLeft | Qt::AlignTop, minimum, "MeasureBar minimum");
}

}  // namespace qx::app
