#include "RulesPage/RuleRow.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/L10n.h"
#include "Model/Rules/RulesModel.h"
#include "RulesPage/ChangeMarks.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/NetworkMark.h"
#include "Theme/RuleStateControl.h"
#include "Theme/StateDot.h"
#include "Theme/TextFit.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {

constexpr double kLeastBar = 3;
/// The room above and below a name of two lines, in points.
constexpr double kNameInset = 6;
/// How far past its width a line may run and still count as held (the ellipsis test's own).
constexpr double kFitSlack = 0.5;

int px(double length) { return static_cast<int>(std::lround(length)); }

/// A fixed-width box holding `content` at its left (or right), centred vertically.
QWidget* box(QWidget* content, double width, Qt::Alignment alignment = Qt::AlignLeft) {
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content, 0, alignment | Qt::AlignVCenter);
  holder->setFixedWidth(px(width));
  return holder;
}

}  // namespace

// ---- Name -------------------------------------------------------------------------------------

QStringList RuleNameLabel::broken(double width) const {
  const QFontMetricsF metrics(font());
  const QString whole = text();
  const auto holds = [&metrics, width](const QString& line) {
    return metrics.elidedText(line, Qt::ElideRight, width + kFitSlack) == line;
  };
  if (holds(whole)) return {whole};
  // The longest run of whole words that one line holds; the rest goes on the second line.
  const QStringList words = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  qsizetype first = 0;
  while (first + 1 < words.size() && holds(words.mid(0, first + 1).join(QLatin1Char(' ')))) ++first;
  if (first == 0) return {whole};
  return {words.mid(0, first).join(QLatin1Char(' ')), words.mid(first).join(QLatin1Char(' '))};
}

QStringList RuleNameLabel::linesAt(double width) const {
  QStringList lines = broken(width);
  lines.back() = TextFit::elided(font(), lines.back(), Qt::ElideRight, width, "ElidingLabel");
  return lines;
}

double RuleNameLabel::linesHeight(int lines) const {
  const QFontMetricsF metrics(font());
  return metrics.height() + std::max(0, lines - 1) * metrics.lineSpacing();
}

void RuleNameLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.setFont(font());
  const QFontMetricsF metrics(font());
  const QStringList lines = shownLines();
  const QRectF room(contentsRect());
  double top = room.top() + (room.height() - linesHeight(static_cast<int>(lines.size()))) / 2;
  for (const QString& line : lines) {
    painter.drawText(QRectF(room.left(), top, room.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    top += metrics.lineSpacing();
  }
}

// ---- Figures ----------------------------------------------------------------------------------

bool RuleRowLook::notSolid(const RuleBook::Rule& rule) {
  return rule.trust && (rule.trust->grade == Trust::Grade::shaky || rule.trust->grade == Trust::Grade::luck);
}

RuleRowLook RuleRowLook::of(const RuleBook::Rule& rule, RuleState state) {
  RuleRowLook look;
  look.nameColor = state == RuleState::off ? PaletteColor::body : PaletteColor::ink;
  look.reminder = !rule.keeps.has_value();
  look.trades = rule.keeps ? static_cast<long long>(rule.touches) : static_cast<long long>(rule.trips.size());
  const double keeps = rule.keeps.value_or(0);
  // The sign decides the colour even where the amount reads as zero.
  look.barColor = keeps < 0 ? PaletteColor::loss : PaletteColor::accent;
  look.barOpacity = state == RuleState::off ? 0.3 : notSolid(rule) ? 0.5 : 1.0;
  if (rule.keeps) {
    look.amount = Display::usd(keeps, true);
    look.amountColor = keeps < 0                   ? PaletteColor::lossInk
                       : state != RuleState::off ? PaletteColor::accentInk
                                                 : PaletteColor::muted;
  }
  return look;
}

double RuleRowLook::barWidth(double track, double keeps, double top) {
  if (!(track > 0)) return 0;
  const double ratio = top > 0 ? std::abs(keeps) / top : 0;
  const double fill = !std::isfinite(ratio) || ratio > 1 ? track : track * ratio;
  return std::min(track, std::max(kLeastBar, fill));
}

std::string RuleRowLook::spoken(const RuleBook::Rule& rule, RuleState state) {
  std::string out = RuleStateControl::title(state);
  // The amount a rule keeps in the replay, as a reader hears it
  if (rule.keeps) out += ", " + L10n("keeps %@", {Display::usd(*rule.keeps, true)});
  out += ", " + Display::inflected("^[%lld trade](inflect: true)", {of(rule, state).trades});
  if (rule.trust) out += ", " + Trust::name(rule.trust->grade);
  return out;
}

std::string RuleRowLook::help(const RuleBook::Rule& rule) {
  // A rule's full name, then its sentence
  return L10n("%@: %@", {rule.fullName(), Display::prose(rule.text)});
}

// ---- Keeps bar --------------------------------------------------------------------------------

KeepsBar::KeepsBar(double keeps, double top, const RuleRowLook& look, QWidget* parent)
    : QWidget(parent), keeps_(keeps), top_(top), color_(look.barColor), opacity_(look.barOpacity) {
  setAccessibleName({});  // the amount beside it says the same
  setFixedSize(px(RuleListWidths::bar()), px(zoomed(6)));
}

double KeepsBar::fillWidth() const { return RuleRowLook::barWidth(width(), keeps_, top_); }

QSize KeepsBar::sizeHint() const { return {px(RuleListWidths::bar()), px(zoomed(6))}; }

void KeepsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(0, 0, width(), height());
  const double radius = track.height() / 2;
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(track, radius, radius);
  painter.setBrush(Theme::color(color_, opacity_));
  painter.drawRoundedRect(QRectF(0, 0, fillWidth(), track.height()), radius, radius);
}

// ---- Rule row ---------------------------------------------------------------------------------

RuleRow::RuleRow(const RuleBook::Rule& rule, RuleState state, double top, RuleColumns cols, bool selected,
                 const RuleChange* change, std::function<void()> open, RulesModel* rulesModel, QWidget* parent)
    : RuleRowChrome(open, parent), rule_(rule), id_(rule.id()), open_(std::move(open)), rulesModel_(rulesModel) {
  setObjectName(QString::fromStdString("rule:" + id_));
  setSelected(selected);
  const auto look = RuleRowLook::of(rule, state);
  setToolTip(plainToolTip(RuleRowLook::help(rule)));
  setAccessibleName(qtext(rule.fullName()));
  setAccessibleDescription(qtext(withChangeWord(RuleRowLook::spoken(rule, state), change)));

  auto* row = cells();
  row->addWidget(box(new StateDot(state, false), RuleListWidths::glyph(), Qt::AlignHCenter));

  auto* name = new QWidget;
  auto* nameRow = new QHBoxLayout(name);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(7);
  // The name gives way to the marks after it when the column is narrow: one line cannot hold
  // it, it takes two and the row grows to hold them; only past two it ends in an ellipsis.
  name_ = new RuleNameLabel(qtext(rule.name), 13, selected ? QFont::DemiBold : QFont::Medium, look.nameColor);
  name_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  name_->installEventFilter(this);
  nameRow->addWidget(name_);
  if (const auto& network = rule.network()) nameRow->addWidget(new NetworkMark(*network, 15), 0, Qt::AlignVCenter);
  if (change) nameRow->addWidget(new ChangeMark(*change, RuleChangeText::line(*change, rule)), 0, Qt::AlignVCenter);
  nameRow->addStretch(1);
  row->addWidget(name, 1);

  if (look.reminder) {
    // A rule with no dollar figure: it only reminds the trader
    keeps_ = new ThemedLabel(qtext(L10n("Reminder")), 12, QFont::Normal, PaletteColor::muted);
    row->addWidget(box(keeps_, RuleGrid::keepsWidth(cols)));
  } else {
    auto* keepsBox = new QWidget;
    auto* keepsRow = new QHBoxLayout(keepsBox);
    keepsRow->setContentsMargins(0, 0, 0, 0);
    keepsRow->setSpacing(8);
    if (cols.bar) {
      bar_ = new KeepsBar(*rule.keeps, top, look);
      keepsRow->addWidget(bar_, 0, Qt::AlignVCenter);
    }
    keeps_ = new ThemedLabel(qtext(look.amount), 12.5, QFont::DemiBold, look.amountColor);
    keeps_->setTextFormat(Qt::PlainText);
    keepsRow->addWidget(box(keeps_, RuleListWidths::keeps()));
    keepsBox->setFixedWidth(px(RuleGrid::keepsWidth(cols)));
    row->addWidget(keepsBox);
  }

  auto* trust = new QWidget;
  auto* trustRow = new QHBoxLayout(trust);
  trustRow->setContentsMargins(0, 0, 0, 0);
  trustRow->setSpacing(6);
  std::optional<Trust::Grade> grade;
  if (rule.trust) grade = rule.trust->grade;
  trustRow->addWidget(new TrustMeter(grade, false), 0, Qt::AlignVCenter);
  if (cols.trustWord && grade) {
    grade_ = new ThemedLabel(qtext(Trust::name(*grade)), 12, QFont::Normal, PaletteColor::body);
    trustRow->addWidget(grade_);
  }
  trustRow->addStretch(1);
  trust->setFixedWidth(px(RuleGrid::trustWidth(cols)));
  row->addWidget(trust);

  if (cols.trades) {
    trades_ = new ThemedLabel(QString::number(look.trades), 12.5, QFont::Normal, PaletteColor::body);
    trades_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trades_->setFixedWidth(px(RuleListWidths::trades()));
    row->addWidget(trades_);
  }
}

void RuleRow::setGradeWord(bool shown) {
  if (grade_) grade_->setVisible(shown);
}

void RuleRow::resizeEvent(QResizeEvent* event) {
  RuleRowChrome::resizeEvent(event);
  // The row's layout has placed its cells by now: the name's width is the one it is drawn at.
  fitName();
}

bool RuleRow::eventFilter(QObject* watched, QEvent* event) {
  // The name's width can change without the row's (the columns follow the text size).
  if (watched == name_ && event->type() == QEvent::Resize) fitName();
  return RuleRowChrome::eventFilter(watched, event);
}

int RuleRow::fittedHeight() const {
  const int usual = RuleRowChrome::fittedHeight();
  if (!name_) return usual;
  // Counted without drawing: a shortening is kept only where it is drawn.
  const auto lines = static_cast<int>(name_->lineCount());
  if (lines < 2) return usual;
  return std::max(usual, static_cast<int>(std::ceil(name_->linesHeight(lines) + 2 * zoomed(kNameInset))));
}

void RuleRow::fitName() {
  const int wanted = fittedHeight();
  // The cells of a one-line row are centred at their one-line height; a grown row's cells take
  // its whole height (each centres its own content), or the name would keep one line's room.
  const Qt::Alignment centring = wanted > RuleRowChrome::fittedHeight() ? Qt::Alignment{} : Qt::AlignVCenter;
  if (cells()->alignment() != centring) {
    cells()->setAlignment(centring);
    cells()->invalidate();
  }
  if (QWidget::height() != wanted) fitHeight();
}

void RuleRow::contextMenuEvent(QContextMenuEvent* event) {
  if (!rulesModel_) return;
  RuleMenu menu(rule_, *rulesModel_, open_, this);
  menu.exec(event->globalPos());
}

// ---- Gone row ---------------------------------------------------------------------------------

std::string GoneRow::help(const CheckIn& checkIn) {
  if (checkIn.trades < 1)
    // A followed rule the latest report does not find
    return L10n("This rule doesn't show up in these trades. Its track record continues.");
  // How many of its trades a followed rule kept, then why it is not in the report
  return L10n("%lld of %lld followed. This rule didn't trigger in these trades, so its record continues.",
              {static_cast<long long>(checkIn.kept()), static_cast<long long>(checkIn.trades)});
}

GoneRow::GoneRow(const CheckIn& checkIn, bool selected, std::function<void()> open, QWidget* parent)
    : RuleRowChrome(std::move(open), parent), id_(checkIn.rule.id) {
  setObjectName(QString::fromStdString("gone:" + id_));
  setSelected(selected);
  setToolTip(plainToolTip(help(checkIn)));
  auto* row = cells();
  row->addWidget(box(new StateDot(RuleState::following, true), RuleListWidths::glyph(), Qt::AlignHCenter));
  auto* name = new ElidingLabel(qtext(checkIn.rule.name), 13, QFont::Medium, PaletteColor::body);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1);
  // A followed rule that this report does not find
  row->addWidget(new ThemedLabel(qtext(L10n("Not in this report")), 12, QFont::Normal, PaletteColor::muted));
}

// ---- Off toggle -------------------------------------------------------------------------------

OffToggle::OffToggle(long long count, bool open, std::function<void()> flip, QWidget* parent)
    : QWidget(parent), open_(open) {
  setObjectName("offToggle");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  auto paintLine = [line] {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::hairline));
    line->setPalette(palette);
  };
  paintLine();
  connect(&Theme::shared(), &Theme::changed, line, paintLine);
  column->addWidget(line);
  column->addSpacing(3);

  auto* label = new QWidget;
  auto* row = new QHBoxLayout(label);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  const auto chevron = symbolGlyph(open ? "chevron.down" : "chevron.forward").value_or(QString());
  row->addWidget(new ThemedLabel(chevron, 10, QFont::DemiBold, PaletteColor::muted));
  // A rule's state: not in the replay
  row->addWidget(new ThemedLabel(qtext(RuleStateControl::title(RuleState::off)), 12.5, QFont::DemiBold,
                                 PaletteColor::ink));
  row->addWidget(new ThemedLabel(QString::number(count), 12.5, QFont::Normal, PaletteColor::muted));
  row->addWidget(new ThemedLabel(QStringLiteral("\u00B7"), 12.5, QFont::Normal, PaletteColor::muted));
  row->addWidget(new ThemedLabel(qtext(L10n("Not in the replay")), 12.5, QFont::Normal, PaletteColor::muted));
  row->addStretch(1);
  label->setFixedHeight(px(zoomed(34)));

  auto* button = new TileButton(label, 8);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setToolTip(qtext(open ? L10n("Show less") : L10n("Show rules excluded from the replay")));
  // The words the disclosure shows, as a screen reader reads them: the chevron says nothing.
  button->setAccessibleName(qtext(RuleStateControl::title(RuleState::off) + " " + std::to_string(count) + " \u00B7 " +
                                  L10n("Not in the replay")));
  button->setAccessibleDescription(qtext(open ? L10n("Shown") : L10n("Hidden")));
  if (flip) connect(button, &QAbstractButton::clicked, this, [flip = std::move(flip)] { flip(); });
  button_ = button;
  column->addWidget(button);
}

}  // namespace qx::app
