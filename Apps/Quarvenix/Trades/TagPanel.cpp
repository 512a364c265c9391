/*
 * Builds a table with one painted row per tag, each wrapped in a link that carries the trades
 * behind it. The constructor does the work once: it takes the largest absolute result from top(),
 * hands that one scale to every Row, and gives each FocusLink a focus, a tooltip and the caller's
 * callback. A Row gets the place and colour of its bar from the static bar() and barTint(). The
 * panel keeps no records, as each Row owns a copy, so changed figures need a new panel.
 */
#include "Trades/TagPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/FocusTexts.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"

namespace qx::app {

namespace {
namespace tag_panel {

// Base column widths before text zoom, read by Row and Titles alike, so a change here moves both
// the figures and their headings. kGap is used as it stands, without zoom.
constexpr double kTag = 150;
constexpr double kTrades = 56;
constexpr double kRecord = 64;
constexpr double kPnL = 92;
constexpr double kGap = 16;

/// The cells of one row, painted: the tag, the bar, the count, the record, the win rate and
/// the result, each in its zoomed column.
class Row : public QWidget {
 public:
  // The top passed in must be the one TagPanel::top() gives for all records of the table: it is
  // the divisor in bar(), and a smaller one would push this row's bar out of its track.
  Row(TagRecord record, double top, QWidget* parent) : QWidget(parent), record_(std::move(record)), top_(top) {
    setFixedHeight(static_cast<int>(zoomed(38)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextFit::paintsOwnText(this);
  }
  QSize sizeHint() const override {
    const double fixed = zoomed(kTag) + zoomed(kTrades) + 2 * zoomed(kRecord) + zoomed(kPnL) + 5 * kGap;
    return QSize(static_cast<int>(fixed) + 80, static_cast<int>(zoomed(38)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hairline over the top edge of every entry.
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
    const double h = height();
    double x = 0;
    // Paints one figure at x and moves x past it, so the calls below must stay in column order. It
    // sets font and pen itself, which matters because the bar before them is drawn with no pen.
    const auto cell = [&](double w, const QString& text, PaletteColor tint, QFont font, Qt::Alignment align,
                          const char* who) {
      painter.setFont(font);
      painter.setPen(Theme::color(tint));
      TextFit::drawElided(painter, QRectF(x, 0, w, h), align | Qt::AlignVCenter | Qt::TextSingleLine, text, who);
      x += w + kGap;
    };
    {
      // A long tag is cut to its column on purpose, so the numbers keep theirs.
      const QFont font = Theme::ui(13, QFont::DemiBold);
      painter.setFont(font);
      painter.setPen(Theme::color(PaletteColor::ink));
      const QString shown = QFontMetricsF(font).elidedText(qtext(record_.tag), Qt::ElideRight, zoomed(kTag));
      painter.drawText(QRectF(0, 0, zoomed(kTag), h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
      x += zoomed(kTag) + kGap;
    }
    const double right = zoomed(kTrades) + 2 * zoomed(kRecord) + zoomed(kPnL) + 4 * kGap;
    const double barWidth = std::max(0.0, width() - x - right - kGap);
    const double barHeight = zoomed(6);
    const QRectF track(x, (h - barHeight) / 2, barWidth, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    // The centre mark goes in before the value capsule: a gain starts on it and paints over it,
    // while a loss ends there and leaves it in view.
    painter.fillRect(QRectF(x + barWidth / 2, track.top(), 1, barHeight), Theme::color(PaletteColor::hairline));
    const auto [left, length] = TagPanel::bar(record_.pnl, top_, barWidth);
    painter.setBrush(Theme::color(TagPanel::barTint(record_.pnl)));
    painter.drawRoundedRect(QRectF(x + left, track.top(), length, barHeight), barHeight / 2, barHeight / 2);
    x += barWidth + kGap;
    QFont digits = Theme::ui(13);
    cell(zoomed(kTrades), QString::number(record_.trips.size()), PaletteColor::body, digits, Qt::AlignRight, "TagPanel count");
    cell(zoomed(kRecord), qtext(Display::prose(std::to_string(record_.wins) + "–" + std::to_string(record_.losses()))),
         PaletteColor::body, digits, Qt::AlignRight, "TagPanel record");
    cell(zoomed(kRecord), qtext(Display::pct(record_.winRate(), false)), PaletteColor::body, digits, Qt::AlignRight,
         "TagPanel win rate");
    cell(zoomed(kPnL), qtext(Display::usd(record_.pnl, true)), Gap::signColor(record_.pnl),
         Theme::ui(13, QFont::DemiBold), Qt::AlignRight, "TagPanel result");
  }

 private:
  TagRecord record_;
  double top_;
};

/// The column titles over the rows.
class Titles : public QWidget {
 public:
  explicit Titles(QWidget* parent) : QWidget(parent) {
    // The 8 points added under the text are taken off again in paintEvent(), which centres the
    // titles in the upper part and keeps them clear of the first row.
    setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(Theme::ui(12)).height())) + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextFit::paintsOwnText(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(Theme::ui(12));
    painter.setPen(Theme::color(PaletteColor::muted));
    const double h = height() - 8;
    const auto draw = [&](double x, double w, const std::string& text, Qt::Alignment align) {
      TextFit::drawElided(painter, QRectF(x, 0, w, h), align | Qt::AlignVCenter | Qt::TextSingleLine, qtext(text),
                          "TagPanel titles");
    };
    draw(0, zoomed(kTag), L10n("Tag"), Qt::AlignLeft);
    double x = width() - zoomed(kPnL);
    draw(x, zoomed(kPnL), L10n("P&L"), Qt::AlignRight);
    x -= kGap + zoomed(kRecord);
    draw(x, zoomed(kRecord), L10n("Win rate"), Qt::AlignRight);
    x -= kGap + zoomed(kRecord);
    draw(x, zoomed(kRecord), L10n("Record"), Qt::AlignRight);
    x -= kGap + zoomed(kTrades);
    draw(x, zoomed(kTrades), L10n("Trades"), Qt::AlignRight);
  }
};

}  // namespace tag_panel
}  // namespace

// The set merges the trips of all records, so a trade under two tags adds one: trips {a, b} and
// {b, c} give 3.
long long TagPanel::tagged(const std::vector<TagRecord>& records) {
  std::set<std::string> trips;
  for (const auto& record : records) trips.insert(record.trips.begin(), record.trips.end());
  return static_cast<long long>(trips.size());
}

// Works on absolute values, so results of 80 and −200 give 200. The floor of 0.01 keeps bar() from
// dividing by zero when every result is 0.
double TagPanel::top(const std::vector<TagRecord>& records) {
  if (records.empty()) return 1;
  double most = 0;
  for (const auto& record : records) most = std::max(most, std::abs(record.pnl));
  return std::max(0.01, most);
}

std::string TagPanel::caption(const std::vector<TagRecord>& records, long long scored) {
  return Display::inflected("%lld of ^[%lld trade](inflect: true) tagged · a trade with 2 tags counts in each",
                            {tagged(records), scored});
}

// Gains grow right from the middle and losses grow left from it. With top 200 and width 100, a
// result of −50 has length 50 * 50 / 200 = 12.5 and starts at 50 − 12.5 = 37.5. The least length
// of 2 keeps a zero or tiny result visible; zero is placed like a gain, though barTint() mutes it.
std::pair<double, double> TagPanel::bar(double pnl, double top, double width) {
  const double half = width / 2;
  const double length = std::max(2.0, std::abs(pnl) * half / top);
  return {pnl >= 0 ? half : half - length, length};
}

PaletteColor TagPanel::barTint(double pnl) {
  if (pnl > 0) return PaletteColor::gain;
  if (pnl < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

TradeFocus TagPanel::focus(const TagRecord& record) {
  TradeFocus focus;
  // The trades with a tag the trader made
  focus.title = L10n("Tagged ") + record.tag;
  focus.trips = std::set<std::string>(record.trips.begin(), record.trips.end());
  focus.list = TradeFocus::List::trades;
  return focus;
}

std::string TagPanel::help(const TagRecord& record) {
  // Show these 4 trades, tagged fomo: −$120
  return focusHelp(focus(record)) + L10n(", tagged ") + record.tag + ": " + Display::usd(record.pnl, true);
}

TagPanel::TagPanel(std::vector<TagRecord> records, long long scored, std::function<void(const TradeFocus&)> show,
                   QWidget* parent)
    : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  stack->addWidget(new PanelHeader(qtext(L10n("By tag")), qtext(caption(records, scored)), this));
  auto* table = new QWidget(this);
  auto* rows = new QVBoxLayout(table);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addWidget(new tag_panel::Titles(table));
  const double t = top(records);
  for (const auto& record : records) {
    Figures::count(this, Figures::Key::taggedTrades(record.id()), static_cast<long long>(record.trips.size()));
    // The row is made without a parent and passed to the link, while the link itself belongs to
    // the table. The record's id becomes the link's object name, by which it can be looked up.
    auto* row = new tag_panel::Row(record, t, nullptr);
    auto* link = new FocusLink(focus(record), help(record), show, row, table);
    link->setObjectName(qtext(record.id()));
    rows->addWidget(link);
  }
  stack->addWidget(table);
  stack->addStretch(1);
}

// The links hang below the inner table, not directly under the panel, so this relies on
// findChildren() searching all depths. The widget tree still owns the links.
std::vector<FocusLink*> TagPanel::rows() const {
  const auto found = findChildren<FocusLink*>();
  return std::vector<FocusLink*>(found.begin(), found.end());
}

}  // namespace qx::app
