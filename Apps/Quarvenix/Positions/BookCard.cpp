#include "Positions/BookCard.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "Standings/Standing.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/RunsLabel.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

constexpr std::size_t kMostCells = 12;

ThemedLabel* label(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent,
                   bool wrap = false) {
  return plainLabel(text, size, weight, tint, parent, wrap);
}

ThemedLabel* bigValue(const std::string& text, PaletteColor tint, QWidget* parent) {
  auto* value = label(text, 22, QFont::Bold, tint, parent);
  QFont font = value->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  value->setFont(font);
  return value;
}

/// The bet cells: capsules in the well colour, each filled in the chart colour by its share.
class BetCells : public QWidget {
 public:
  BetCells(std::vector<double> fills, QWidget* parent) : QWidget(parent), fills_(std::move(fills)) {
    setFixedHeight(static_cast<int>(zoomed(6)));
    setMaximumWidth(static_cast<int>(zoomed(200)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {static_cast<int>(zoomed(200)), static_cast<int>(zoomed(6))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (fills_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double gap = 5;
    const double count = static_cast<double>(fills_.size());
    const double cell = std::min(zoomed(28), (width() - gap * (count - 1)) / count);
    const double h = height();
    for (std::size_t i = 0; i < fills_.size(); ++i) {
      const QRectF box(static_cast<double>(i) * (cell + gap), 0, cell, h);
      painter.setBrush(Theme::color(PaletteColor::well));
      painter.drawRoundedRect(box, h / 2, h / 2);
      if (fills_[i] > 0) {
        painter.setBrush(Theme::color(PaletteColor::chart));
        painter.drawRoundedRect(QRectF(box.left(), 0, cell * fills_[i], h), h / 2, h / 2);
      }
    }
  }

 private:
  std::vector<double> fills_;
};

}  // namespace

// ---- What the card shows -------------------------------------------------------------------

std::string BookCard::coverage(const BookReport& report) {
  const double share = report.marked() > 0 ? report.quotedShare() : 0;
  if (report.marked() > 0 && share >= 0.995) return L10n("Pools read for the full amount.");
  return L10n("Pools read for %@ of the value.", {Display::pct(share)});
}

bool BookCard::showsSale(const BookReport& report) { return report.quoted().second > 0; }

PaletteColor BookCard::saleTint(const BookReport& report) {
  // A haircut of 0.1 or more, read as the ratio it comes from: 1 − 90 ÷ 100 falls a hair
  // short of 0.1 in binary, while 90 ÷ 100 is exactly the 0.9 a trader means.
  const auto [realizable, marked] = report.quoted();
  return marked > 0 && realizable / marked <= 0.9 ? PaletteColor::loss : PaletteColor::ink;
}

std::string BookCard::saleDetail(const BookReport& report) {
  const auto [realizable, marked] = report.quoted();
  (void)realizable;
  const double haircut = report.haircut().value_or(0);
  // What a sale of every position gets, against their value at the price
  return L10n("of %@ · %@ in the pool", {Display::usd(marked), Display::pct(-haircut, true)});
}

std::optional<double> BookCard::badHourRatio(const BookReport& report) {
  const auto crash = report.crash();
  if (!crash || !(crash->second > 0)) return std::nullopt;
  return crash->first / crash->second;
}

PaletteColor BookCard::badHourTint(double ratio) { return ratio <= 0.85 ? PaletteColor::loss : PaletteColor::ink; }

std::string BookCard::betsValue(const BookReport& report) {
  if (!report.effectiveBets) return "\u2014";
  // Always with a full stop: fmt ignores the locale unless asked.
  return fmt::format("{:.1f}", *report.effectiveBets);
}

std::vector<double> BookCard::cells(const BookReport& report) {
  std::vector<double> fills;
  if (!report.effectiveBets) return fills;
  const std::size_t count = std::min(kMostCells, report.positions.size());
  for (std::size_t i = 0; i < count; ++i) {
    fills.push_back(std::clamp(*report.effectiveBets - static_cast<double>(i), 0.0, 1.0));
  }
  return fills;
}

std::int64_t BookCard::grouped(const BookReport& report) {
  std::set<std::string> ids;
  for (const auto& group : report.groups) ids.insert(group.ids.begin(), group.ids.end());
  return static_cast<std::int64_t>(ids.size());
}

std::string BookCard::betsSentence(const BookReport& report) {
  // How many open positions move together or have the same holders: known from the groups
  // below even where the number of separate bets is not, which the groups would contradict.
  if (const auto count = grouped(report); count > 0)
    return L10n("%lld of them move together", {count});
  // The number of separate bets is unknown
  if (!report.effectiveBets) return L10n("Not enough price or holder data to compare");
  // The open positions are separate bets
  return L10n("They don't move together");
}

std::string BookCard::names(const BookReport& report, const BookReport::Group& group) {
  std::vector<std::string> symbols;
  for (const auto& id : group.ids) {
    const auto found = std::find_if(report.positions.begin(), report.positions.end(),
                                    [&](const BookReport::Position& position) { return position.id == id; });
    if (found != report.positions.end()) symbols.push_back(found->symbol);
  }
  return Standings::names(symbols);
}

TradeFocus BookCard::focus(const BookReport& report, const BookReport::Group& group) {
  TradeFocus focus;
  // Open positions that move together or have the same holders
  focus.title = L10n("Group: ") + names(report, group);
  focus.trips = std::set<std::string>(group.ids.begin(), group.ids.end());
  focus.list = TradeFocus::List::positions;
  return focus;
}

// ---- The card --------------------------------------------------------------------------------

BookCard::BookCard(BookReport report, std::function<void(const TradeFocus&)> show, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), show_(std::move(show)) {
  setObjectName("bookCard");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(16, 0, this);
  outer->addWidget(card);
  auto* stack = card->body();
  stack->setContentsMargins(18, 16, 18, 16);
  stack->setSpacing(14);

  figuresRow_ = new QWidget(card);
  figuresLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, figuresRow_);
  figuresLayout_->setContentsMargins(0, 0, 0, 0);
  if (showsSale(report_)) {
    const auto [realizable, marked] = report_.quoted();
    blocks_.push_back(figure(L10n("If you sold everything"), Display::usd(realizable), saleDetail(report_),
                             saleTint(report_), realizable, marked - realizable));
  }
  blocks_.push_back(bets());
  if (const auto ratio = badHourRatio(report_)) {
    const auto crash = *report_.crash();
    // What the positions get after each one's worst hour, against now
    blocks_.push_back(figure(L10n("After a bad hour for all"), Display::usd(crash.first),
                             L10n("%@ from %@", {Display::pct(*ratio - 1, true), Display::usd(crash.second)}),
                             badHourTint(*ratio), crash.first, crash.second - crash.first));
  }
  for (auto* block : blocks_) figuresLayout_->addWidget(block, 1, Qt::AlignTop);
  // How the open book is worked out; the first part says how much of it the pools cover
  figuresRow_->setToolTip(plainToolTip(L10n(
      "%@ Vornacle doesn't sell anything. It checks each pool to estimate what selling all your tokens would get "
      "right now. Two positions count as correlated when their prices moved together over the past 7 days, or when "
      "the same wallets hold both (Solana only). A bad hour models each token's worst hour from the past 7 days "
      "hitting at once.",
      {coverage(report_)})));
  stack->addWidget(figuresRow_);

  if (!report_.groups.empty()) {
    auto* groups = new QWidget(card);
    auto* rows = new QVBoxLayout(groups);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new HairlineRule(Qt::Horizontal, groups));
    rows->addSpacing(12 - 8);
    for (const auto& each : report_.groups) rows->addWidget(group(each));
    stack->addWidget(groups);
  }
  arrange();
}

QWidget* BookCard::figure(const std::string& title, const std::string& value, const std::string& detail,
                          PaletteColor tint, double first, double second) {
  auto* block = new QWidget(figuresRow_);
  block->setMinimumWidth(static_cast<int>(zoomed(150)));
  auto* rows = new QVBoxLayout(block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  rows->addWidget(label(title, 11.5, QFont::Normal, PaletteColor::muted, block));
  rows->addWidget(bigValue(value, tint, block));
  rows->addSpacing(6);
  auto* bar = new SplitBar(first, second, PaletteColor::chart, PaletteColor::loss, 6, block);
  bar->setMaximumWidth(static_cast<int>(zoomed(200)));
  rows->addWidget(bar);
  rows->addSpacing(3);
  rows->addWidget(label(detail, 11, QFont::Normal, PaletteColor::muted, block, true));
  block->setAccessibleName(qtext(title + ", " + value + ", " + detail));
  return block;
}

QWidget* BookCard::bets() {
  auto* block = new QWidget(figuresRow_);
  block->setObjectName("bookBets");
  block->setMinimumWidth(static_cast<int>(zoomed(150)));
  auto* rows = new QVBoxLayout(block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  rows->addWidget(label(L10n("Separate bets"), 11.5, QFont::Normal, PaletteColor::muted, block));
  auto* line = new QWidget(block);
  auto* values = new QHBoxLayout(line);
  values->setContentsMargins(0, 0, 0, 0);
  values->setSpacing(4);
  values->addWidget(bigValue(betsValue(report_), PaletteColor::ink, line), 0, Qt::AlignBaseline);
  // After the number of separate bets: of how many positions
  values->addWidget(label(L10n("of %lld", {static_cast<long long>(report_.positions.size())}), 13, QFont::Normal,
                          PaletteColor::muted, line),
                    0, Qt::AlignBaseline);
  values->addStretch(1);
  rows->addWidget(line);
  if (const auto fills = cells(report_); !fills.empty()) {
    rows->addSpacing(6);
    auto* cellsRow = new BetCells(fills, block);
    cellsRow->setObjectName("betCells");
    rows->addWidget(cellsRow);
  }
  rows->addSpacing(3);
  rows->addWidget(label(betsSentence(report_), 11, QFont::Normal, PaletteColor::muted, block, true));
  return block;
}

QWidget* BookCard::group(const BookReport::Group& group) {
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(label(symbolGlyph("link").value_or(QString()).toStdString(), 13, QFont::Medium, PaletteColor::muted,
                        row));
  // The sentence is one text that wraps, with the names set apart in semibold where the text
  // puts them: three labels side by side were cut short, without an ellipsis, in a narrow card.
  // Tokens, then their share of the open book
  const std::string sentence = L10n("%@ move together · %@ of the book", {"%@", Display::pct(group.share)});
  auto* text = new RunsLabel(RunsLabel::filled(sentence, {{BookCard::names(report_, group), PaletteColor::ink, true}}),
                             12.5, QFont::Normal, PaletteColor::muted, row);
  text->setObjectName("groupSentence");
  text->setWordWrap(true);
  text->setToolTip(plainToolTip(L10n("Their prices moved together over the last 7 days, or the same wallets hold them.")));
  line->addWidget(text, 1);
  line->addSpacing(8);
  auto* button = new AppButton(qtext(L10n("Show Them")), ButtonKind::quiet, shifted(ControlSize::small, zoomStep()), row);
  button->setObjectName("showGroup");
  connect(button, &QAbstractButton::clicked, this, [this, group] {
    if (show_) show_(focus(report_, group));
  });
  line->addWidget(button);
  return row;
}

void BookCard::arrange() {
  // Side by side, 24 apart, when every block gets its least width; else one under another.
  double needed = 0;
  for (auto* block : blocks_) needed += std::max(block->minimumWidth(), block->minimumSizeHint().width());
  needed += 24.0 * static_cast<double>(blocks_.size() > 0 ? blocks_.size() - 1 : 0);
  // The row's room is the card's less its padding, known before the row itself is laid out.
  const double room = width() - 36 - 2;
  const bool side = width() <= 0 || needed <= room;
  figuresLayout_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  figuresLayout_->setSpacing(side ? 24 : 14);
}

void BookCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

}  // namespace qx::app
