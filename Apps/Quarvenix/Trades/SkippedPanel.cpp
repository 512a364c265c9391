#include "Trades/SkippedPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {

constexpr std::string_view kDot = " \u00b7 ";
// The symbols stood for: "arrow.up.right.square" and "info.circle".
const QString kOpenGlyph = QStringLiteral("\u2197");
const QString kInfoGlyph = QStringLiteral("\u2139");

// Characters that would break a line or reorder the text around them: controls (line breaks
// among them) and the bidirectional embeddings, overrides, isolates and marks.
bool disruptive(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return true;
  if (c >= 0x202a && c <= 0x202e) return true;
  if (c >= 0x2066 && c <= 0x2069) return true;
  return c == 0x200e || c == 0x200f || c == 0x061c;
}

QString cleanSymbol(std::string_view symbol) {
  QString clean;
  for (const char32_t c : qtext(symbol).toUcs4())
    if (!disruptive(c)) clean += QString::fromUcs4(&c, 1);
  return clean;
}

// The leg list: "120 USDC, 0.5 SOL".
std::string legList(const std::vector<SkippedTx::Leg>& legs, std::string_view locale) {
  std::string list;
  for (std::size_t i = 0; i < legs.size(); ++i) list += (i == 0 ? "" : ", ") + SkippedPanel::leg(legs[i], locale);
  return list;
}

// The disclosure's chevron: pointing forward while closed, turned down a quarter while open.
class Chevron final : public QWidget {
 public:
  explicit Chevron(bool open, QWidget* parent = nullptr) : QWidget(parent), open_(open) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }
  void setOpen(bool open) {
    open_ = open;
    update();
  }
  QSize sizeHint() const override {
    const int side = static_cast<int>(std::ceil(zoomed(11)));
    return {side, side};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.translate(box.center());
    if (open_) painter.rotate(90);
    const double arm = box.height() * 0.22;
    // A semibold stroke, as the symbol's weight.
    painter.setPen(QPen(Theme::color(PaletteColor::muted), std::max(1.3, box.height() / 7), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    const QPointF points[] = {{-arm / 2, -arm}, {arm / 2, 0}, {-arm / 2, arm}};
    painter.drawPolyline(points, 3);
  }

 private:
  bool open_;
};

// The card of one transaction in the pane: a well-coloured rounded ground.
ThemedLabel* skippedWrapping(const std::string& text, double size, PaletteColor tint, QWidget* parent = nullptr) {
  auto* label = new ThemedLabel(qtext(text), size, QFont::Normal, tint, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Exactly the height its lines need at the width it gets: spare room goes below the panel.
  // (The wrapping label's own policy carries its height-for-width; only the vertical part changes.)
  QSizePolicy policy = label->sizePolicy();
  policy.setVerticalPolicy(QSizePolicy::Fixed);
  label->setSizePolicy(policy);
  return label;
}

}  // namespace

// Texts and links

std::string SkippedPanel::explanation() {
  return L10n(
      "These transactions moved multiple tokens in or out at once (e.g., LP deposits or batched swaps), so they "
      "aren't counted here.");
}

std::string SkippedPanel::disclosureText(std::size_t count) {
  return Display::inflected("Not included · ^[%lld transaction](inflect: true)", {static_cast<long long>(count)});
}

std::string SkippedPanel::leg(const SkippedTx::Leg& leg, std::string_view locale) {
  QString symbol;
  const QString clean = cleanSymbol(leg.symbol);
  // Word joiners between user-perceived characters, so an accent or emoji stays whole.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, clean);
  qsizetype start = 0;
  for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
    if (end == start) continue;
    if (start > 0) symbol += qtext(Display::kWordJoiner);
    symbol += clean.mid(start, end - start);
    start = end;
  }
  return Fmt::coin(leg.qty, false, locale) + std::string(Display::kNoBreakSpace) + symbol.toStdString();
}

std::string SkippedPanel::legs(const SkippedTx& tx, std::string_view locale) {
  std::vector<std::string> parts;
  // The tokens a transaction sent: "Sent 120 USDC, 0.5 SOL".
  if (!tx.sent.empty()) parts.push_back(L10n("Sent %@", {legList(tx.sent, locale)}));
  // The tokens a transaction received: "Received 3,400 BONK".
  if (!tx.got.empty()) parts.push_back(L10n("Received %@", {legList(tx.got, locale)}));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : std::string(kDot)) + parts[i];
  return text;
}

std::optional<QUrl> SkippedPanel::explorerLink(std::string_view prefix, std::string_view txID) {
  return explorerPage(prefix, txID);
}

std::optional<QUrl> SkippedPanel::link(const SkippedTx& tx) { return explorerLink(tx.network.txURLPrefix(), tx.txID); }

std::string SkippedPanel::time(Date date, const Calendar& calendar, std::string_view locale) {
  return Fmt::dayTime(date, calendar, locale);
}

std::string SkippedPanel::heading(const SkippedTx& tx, const Calendar& calendar, std::string_view locale) {
  // The date of a left-out transaction and the name of its network.
  return L10n("%@ · %@", {time(tx.time, calendar, locale), tx.network.name()});
}

void SkippedPanel::setBrowser(Browser open) { ::qx::app::setBrowser(std::move(open)); }

bool SkippedPanel::openInBrowser(const SkippedTx& tx) {
  const auto url = link(tx);
  if (!url) return false;
  return ::qx::app::openInBrowser(*url);
}

// The view

SkippedPanel::SkippedPanel(std::vector<SkippedTx> skipped, bool open, bool inPane, QWidget* parent)
    : QWidget(parent), skipped_(std::move(skipped)), open_(open), inPane_(inPane), calendar_(Calendar::current()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  build();
}

void SkippedPanel::setOpen(bool open) {
  if (inPane_ || open == open_) return;
  open_ = open;
  if (chevron_) static_cast<Chevron*>(chevron_)->setOpen(open_);
  if (disclosure_) disclosure_->setToolTip(plainToolTip(open_ ? L10n("Show less") : L10n("Show these transactions")));
  if (list_) list_->setVisible(open_);
  updateGeometry();
}

std::vector<QAbstractButton*> SkippedPanel::linkButtons() const {
  std::vector<QAbstractButton*> shown;
  for (auto* button : findChildren<QAbstractButton*>())
    if (button->property("qxExplorerLink").toBool() && button->isVisibleTo(this)) shown.push_back(button);
  return shown;
}

namespace {

// The link control of one transaction: opens its page in the browser and says so when the
// desktop could not.
IconButton* linkButton(const SkippedTx& tx, const QString& label, double size, QWidget* parent) {
  auto* button = new IconButton(kOpenGlyph, label, size, 12, parent);
  button->setProperty("qxExplorerLink", true);
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QAbstractButton::clicked, button, [button, tx] {
    if (!SkippedPanel::openInBrowser(tx))
      QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())),
                         plainToolTip(L10n("The browser could not be opened.")), button);
  });
  return button;
}

}  // namespace

void SkippedPanel::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setAlignment(Qt::AlignTop);

  if (inPane_) {
    column->setSpacing(10);
    column->addWidget(new Summary(explanation(), this));
    for (const SkippedTx& tx : skipped_) column->addWidget(card(tx));
    return;
  }

  if (skipped_.empty()) {
    // Nothing skipped: not even the disclosure line.
    hide();
    return;
  }
  column->setSpacing(8);

  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto* info = new ThemedLabel(kInfoGlyph, 12, QFont::Normal, PaletteColor::muted);
  auto* text = new ThemedLabel(qtext(disclosureText(skipped_.size())), 12, QFont::Normal, PaletteColor::muted);
  line->addWidget(info);
  line->addWidget(text);
  auto* chevron = new Chevron(open_);
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  chevron_ = chevron;
  auto* button = new BareButton(row, this);
  button->setAccessibleName(text->text());
  button->setToolTip(plainToolTip(open_ ? L10n("Show less") : L10n("Show these transactions")));
  connect(button, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });
  disclosure_ = button;
  column->addWidget(button, 0, Qt::AlignLeft);

  list_ = expanded();
  list_->setVisible(open_);
  column->addWidget(list_);
}

QWidget* SkippedPanel::card(const SkippedTx& tx) {
  auto* card = new FilledBox(PaletteColor::well, 10, this);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(3);
  auto* headline = new ThemedLabel(qtext(heading(tx, calendar_)), 11.5, QFont::Normal, PaletteColor::muted);
  auto* legsLabel = skippedWrapping(legs(tx), 12.5, PaletteColor::ink);
  lines->addWidget(headline);
  lines->addWidget(legsLabel);
  row->addLayout(lines, 1);
  if (link(tx)) row->addWidget(linkButton(tx, qtext(L10n("Open in Block Explorer")), 24, card), 0, Qt::AlignTop);
  // Read as one element: its lines together.
  card->setAccessibleName(headline->text() + QStringLiteral(", ") + legsLabel->text());
  return card;
}

QWidget* SkippedPanel::expanded() {
  // The quiet card: 16 points left and right, 12 above and below.
  auto* quiet = new Card(12, 0, this);
  quiet->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  quiet->body()->setContentsMargins(16, 12, 16, 12);
  quiet->body()->setSpacing(8);
  quiet->body()->addWidget(skippedWrapping(explanation(), 12, PaletteColor::muted));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(0, 1);
  int at = 0;
  for (const SkippedTx& tx : skipped_) {
    grid->addWidget(new HairlineRule, at++, 0, 1, 2);
    auto* cell = new QWidget;
    auto* lines = new QVBoxLayout(cell);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new ThemedLabel(qtext(time(tx.time, calendar_)), 12, QFont::Normal, PaletteColor::muted));
    top->addWidget(new ThemedLabel(qtext(tx.network.name()), 12, QFont::Normal, PaletteColor::muted));
    top->addStretch(1);
    lines->addLayout(top);
    lines->addWidget(skippedWrapping(legs(tx), 12, PaletteColor::body));
    grid->addWidget(cell, at, 0);
    if (link(tx)) grid->addWidget(linkButton(tx, qtext(L10n("Open in block explorer")), zoomed(20), quiet), at, 1, Qt::AlignTop);
    ++at;
  }
  quiet->body()->addLayout(grid);
  return quiet;
}

}  // namespace qx::app
