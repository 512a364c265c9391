#include "Charts/PassBookCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/CardParts.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/RunsLabel.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

std::optional<double> meanReturn(const std::vector<PricedLook>& looks) {
  if (looks.empty()) return std::nullopt;
  double sum = 0;
  for (const auto& look : looks) sum += look.ret;
  return sum / static_cast<double>(looks.size());
}

/// One row of the bars: the centre line and the bar of a mean, grown right for a gain and left
/// for a loss.
class PassBookTrack : public QWidget {
 public:
  PassBookTrack(std::optional<double> mean, double top, PaletteColor tint, QWidget* parent)
      : QWidget(parent), mean_(mean), top_(top), tint_(tint) {
    setFixedHeight(static_cast<int>(std::lround(zoomed(14))));
    setMinimumWidth(40);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    painter.fillRect(QRectF(width / 2, 0, 1, height()), Theme::color(PaletteColor::hairline));
    const auto [x, w] = PassBookCard::bar(mean_, top_, width);
    QPainterPath path;
    path.addRoundedRect(QRectF(x, (height() - 12) / 2.0, w, 12), 3, 3);
    painter.fillPath(path, Theme::color(tint_));
  }

 private:
  std::optional<double> mean_;
  double top_;
  PaletteColor tint_;
};

QWidget* passBookFigure(const QString& label, long long value, QWidget* parent) {
  return cardFigure(label, QString::number(value), parent);
}

}  // namespace

std::pair<std::optional<double>, std::optional<double>> PassBookCard::means(const PassBook& book) {
  // With a verdict the bars show the averages the verdict compares, day and band matched:
  // the plain averages can point the other way when the trader bought more in some bands
  // than in others, and a card whose bars contradict its sentence reads as a wrong result.
  if (book.edge && book.matched) return {book.matched->bought, book.matched->passed};
  return {meanReturn(book.picks), meanReturn(book.passes)};
}

double PassBookCard::top(std::optional<double> bought, std::optional<double> passed) {
  double top = 0.01;
  if (bought) top = std::max(top, std::abs(*bought));
  if (passed) top = std::max(top, std::abs(*passed));
  return top;
}

std::pair<double, double> PassBookCard::oriented(const Estimate& edge) {
  if (edge.value > 0) return {edge.low, edge.high};
  return {-edge.high, -edge.low};
}

std::pair<double, double> PassBookCard::bar(std::optional<double> mean, double top, double width) {
  const double half = width / 2;
  const double w = mean ? std::abs(*mean) / top * half : 0;
  const double drawn = std::max(1.0, w);
  if (mean && *mean < 0) return {half - w, drawn};
  return {half, drawn};
}

std::string PassBookCard::waiting(const PassBook& book) {
  // The thresholds are the book's own (PassBook::minPicks, minPasses and minDays), written into
  // the sentence so that its counts agree in number.
  static_assert(PassBook::minPicks == 20 && PassBook::minPasses == 20 && PassBook::minDays == 5);
  // What the pass book waits for before it gives a verdict
  return Display::inflected(
      "Vornacle needs at least 20 priced tokens you bought and 20 you passed on, across 5 days. Right now: "
      "%lld bought and %lld passed, across ^[%lld day](inflect: true).",
      {static_cast<long long>(book.picks.size()), static_cast<long long>(book.passes.size()),
       static_cast<long long>(book.days)});
}

std::string PassBookCard::verdict(const Estimate& edge) {
  const auto figure = Display::pct(std::abs(edge.value), false);
  // The pass book's verdict: the checked tokens the trader passed on did better
  if (edge.value > 0) return L10n("Tokens you didn't buy did %@ better than the ones you bought.", {figure});
  // The pass book's verdict: the checked tokens the trader bought did better
  return L10n("Tokens you bought did %@ better than the ones you didn't buy.", {figure});
}

std::string PassBookCard::range(const Estimate& edge) {
  const auto [lo, hi] = oriented(edge);
  const auto low = Display::pct(lo, true);
  const auto high = Display::pct(hi, true);
  // The range of the pass book's verdict, clear of zero
  if (lo > 0 || hi < 0) return L10n("The range is %@ to %@.", {low, high});
  // The range of the pass book's verdict, which reaches across zero
  return L10n("The range is %@ to %@. It includes 0, so the difference could be noise.", {low, high});
}

std::optional<std::string> PassBookCard::perToken(const Estimate& edge, std::optional<double> size) {
  if (!size) return std::nullopt;
  // The pass book's verdict in dollars at the trader's usual position
  return L10n("At your median position size of %@, that's %@ per token.",
              {Display::usd(*size, false), Display::usd(std::abs(edge.value) * *size, false)});
}

std::string PassBookCard::footnote(const PassBook& book) {
  // How the pass book prices a checked token
  std::string text = L10n(
      "Each token is simulated as a buy 30 seconds after you checked it, exited at your median hold time or "
      "stop-loss, net of your usual fees. Vornacle compares tokens from the same day and market cap band.");
  if (book.unpriced > 0) {
    // Checked tokens the pass book could not price
    text += " " + L10n("Checked tokens with no price data for that window: %lld.", {static_cast<long long>(book.unpriced)});
  }
  if (book.waiting > 0) {
    // Checked tokens whose pricing window is not over yet
    text += " " + L10n("Checked tokens that are too recent: %lld.", {static_cast<long long>(book.waiting)});
  }
  return text;
}

PassBookCard::PassBookCard(PassBook book, QWidget* parent) : QWidget(parent), book_(std::move(book)) {
  setObjectName("pass-book-card");
  // The pass book card's title and caption
  const auto [panel, body] = cardFrame(this, L10n("Tokens you checked"), L10n("At your usual hold time"));

  auto* figures = new QWidget(panel);
  auto* flow = new FlowLayout(figures, 28);
  flow->addWidget(passBookFigure(qtext(L10n("Checked")), book_.looks, figures));
  flow->addWidget(passBookFigure(qtext(L10n("Bought")), static_cast<long long>(book_.picks.size()), figures));
  flow->addWidget(passBookFigure(qtext(L10n("Not bought")), static_cast<long long>(book_.passes.size()), figures));
  body->addWidget(figures);

  if (!book_.edge) {
    verdict_ = new ThemedLabel(qtext(waiting(book_)), 13, QFont::Normal, PaletteColor::body, panel);
    verdict_->setWordWrap(true);
    body->addWidget(verdict_);
  } else {
    const auto& edge = *book_.edge;
    auto* lines = new QWidget(panel);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto figure = Display::pct(std::abs(edge.value), false);
    const bool passedBetter = edge.value > 0;
    const auto key = passedBetter ? "Tokens you didn't buy did %@ better than the ones you bought."
                                  : "Tokens you bought did %@ better than the ones you didn't buy.";
    auto* sentence = new RunsLabel(
        RunsLabel::filled(L10n(key, {"%@"}),
                          {{figure, passedBetter ? PaletteColor::loss : PaletteColor::ink, true}}),
        15, QFont::Normal, PaletteColor::ink, lines);
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    verdict_ = new ThemedLabel(qtext(verdict(edge)), 15, QFont::Normal, PaletteColor::ink, lines);
    verdict_->hide();
    auto* rangeLine = new ThemedLabel(qtext(range(edge)), 13, QFont::Normal, PaletteColor::body, lines);
    rangeLine->setWordWrap(true);
    column->addWidget(rangeLine);
    if (const auto dollars = perToken(edge, book_.size)) {
      auto* line = new ThemedLabel(qtext(*dollars), 12, QFont::Normal, PaletteColor::muted, lines);
      line->setWordWrap(true);
      column->addWidget(line);
    }
    body->addWidget(lines);
  }

  if (!book_.picks.empty() || !book_.passes.empty()) {
    const auto [bought, passed] = means(book_);
    const double scale = top(bought, passed);
    bars_ = new QWidget(panel);
    auto* column = new QVBoxLayout(bars_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto text = [](std::optional<double> mean) { return mean ? Display::pct(*mean, true) : std::string("—"); };
    const auto row = [&](const std::string& label, std::optional<double> mean, PaletteColor tint) {
      auto* line = new QWidget(bars_);
      auto* across = new QHBoxLayout(line);
      across->setContentsMargins(0, 0, 0, 0);
      across->setSpacing(10);
      auto* name = new ThemedLabel(qtext(label), 12.5, QFont::Normal, PaletteColor::body, line);
      name->setFixedWidth(static_cast<int>(std::lround(zoomed(90))));
      across->addWidget(name);
      across->addWidget(new PassBookTrack(mean, scale, tint, line), 1);
      auto* value = new ThemedLabel(qtext(text(mean)), 12.5, QFont::Normal, PaletteColor::body, line);
      value->setFixedWidth(static_cast<int>(std::lround(zoomed(60))));
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      across->addWidget(value);
      column->addWidget(line);
    };
    row(L10n("Bought"), bought, PaletteColor::chart);
    row(L10n("Not bought"), passed, PaletteColor::muted);
    bars_->setAccessibleName(qtext(L10n("Average return: %@ on tokens you bought, %@ on tokens you passed on.",
                                        {text(bought), text(passed)})));
    body->addWidget(bars_);
  }

  auto* foot = new ThemedLabel(qtext(footnote(book_)), 12, QFont::Normal, PaletteColor::muted, panel);
  foot->setWordWrap(true);
  body->addWidget(foot);
}

}  // namespace qx::app
