/*
 * Builds a card about the wallets in a People value, from top to bottom: an opening sentence, two
 * shares with their ranges, a histogram of results, the habits that set profitable wallets apart,
 * and a footer naming the source. The constructor assembles it all once, so new data needs a new
 * card. The histogram paints itself but asks the card's static helpers for its scale, bar heights
 * and the split between losses and gains, which keeps those rules in one place.
 */
#include "Charts/TwinsCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/CardParts.h"
#include "Foundation/L10n.h"
#include "Regimes/PopulationNeighbours.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The twins' results by bucket: losses up to 0 in the loss colour, gains in the gain colour,
/// every bar standing on the bottom edge.
class TwinsHistogram : public QWidget {
 public:
  TwinsHistogram(const std::array<std::int64_t, 9>& results, QWidget* parent) : QWidget(parent), results_(results) {
    setObjectName("twins-histogram");
    setFixedHeight(static_cast<int>(std::lround(zoomed(56))));
    setMinimumWidth(120);
    // The bars take their colours from the theme while painting, so a change of theme needs only a
    // repaint.
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double gap = 4;
    const auto count = static_cast<double>(results_.size());
    // Nine bars have eight gaps between them: a width of 320 leaves 288 after the gaps, or 32 for
    // each bar.
    const double w = (width() - gap * (count - 1)) / count;
    // One scale is taken over all buckets before drawing, so the bar heights can be compared with
    // each other.
    const auto top = TwinsCard::top(results_);
    for (std::size_t i = 0; i < results_.size(); ++i) {
      const double h = TwinsCard::barHeight(results_[i], top);
      const bool loss = static_cast<int>(i) < TwinsCard::firstGain();
      QPainterPath path;
      path.addRoundedRect(QRectF(static_cast<double>(i) * (w + gap), height() - h, w, h), 3, 3);
      painter.fillPath(path, loss ? Theme::color(PaletteColor::loss, 0.75) : Theme::color(PaletteColor::gain));
    }
  }

 private:
  std::array<std::int64_t, 9> results_;
};

QWidget* twinsFigure(const std::string& label, const Twins::Share& share, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new Eyebrow(qtext(label), PaletteColor::muted, box));
  auto* value = new ThemedLabel(qtext(Display::pct(share.value, false)), 24, QFont::DemiBold, PaletteColor::ink, box);
  // The spacing is changed on a copy of the label's font, so it has no effect until the copy is
  // set back on the label.
  QFont font = value->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  value->setFont(font);
  column->addWidget(value);
  // The range of a share of the twin wallets
  column->addWidget(new ThemedLabel(
      qtext(L10n("%@ to %@", {Display::pct(share.low, false), Display::pct(share.high, false)})), 11, QFont::Normal,
      PaletteColor::muted, box));
  // The spoken name joins the label and the value; the range below is left out of it.
  box->setAccessibleName(qtext(label + " " + Display::pct(share.value, false)));
  return box;
}

}  // namespace

int TwinsCard::firstGain() {
  const auto& edges = PopulationNeighbours::resultEdges;
  // N negative edges close N buckets, and one more bucket runs from the last of them up to 0; the
  // +1 steps past it. With edges −2, 0 and 2, for example, buckets 0 and 1 are losses and the
  // first gain is bucket 2.
  return static_cast<int>(std::count_if(edges.begin(), edges.end(), [](double edge) { return edge < 0; })) + 1;
}

std::int64_t TwinsCard::top(const std::array<std::int64_t, 9>& results) {
  // The array has a fixed size of nine, so there is a largest element to read even when the counts
  // are all 0.
  const auto most = *std::max_element(results.begin(), results.end());
  // A largest count of 0 becomes 1, because barHeight() divides by this value.
  return most >= 2 ? most : 1;
}

double TwinsCard::barHeight(std::int64_t count, std::int64_t top) {
  // With a top of 40, a count of 40 gives 56 and a count of 10 gives 14. The floor of 2 keeps an
  // empty bucket visible as a stub, so counts of 0 and 1 look the same at that scale.
  return std::max(2.0, 56.0 * static_cast<double>(count) / static_cast<double>(top));
}

std::string TwinsCard::introduction(std::int64_t count) {
  // The twins card's opening sentence
  return Display::inflected(
      "^[%lld public wallet](inflect: true) traded like you did over your last 60 days, at the same stage since "
      "their first trade.",
      {static_cast<long long>(count)});
}

TwinsCard::TwinsCard(People people, QWidget* parent) : QWidget(parent), people_(std::move(people)) {
  setObjectName("twins-card");
  // This must refer to the member: the parameter has already been moved from by the time the body
  // runs.
  const auto& twins = people_.twins;
  // The twins card's title and caption
  const auto [panel, body] = cardFrame(this, L10n("Wallets that traded like you"), L10n("Your last 60 days"));
  auto* intro = new ThemedLabel(qtext(introduction(twins.count)), 15, QFont::Normal, PaletteColor::ink, panel);
  intro->setWordWrap(true);
  body->addWidget(intro);

  auto* figures = new QWidget(panel);
  auto* flow = new FlowLayout(figures, 28);
  flow->addWidget(twinsFigure(L10n("Still trading after 6 months"), twins.stillTrading, figures));
  flow->addWidget(twinsFigure(L10n("Profitable over 6 months"), twins.profitable, figures));
  body->addWidget(figures);

  auto* results = new QWidget(panel);
  auto* column = new QVBoxLayout(results);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new Eyebrow(qtext(L10n("Their 6-month results")), PaletteColor::muted, results));
  // The histogram stores its own array of counts, so painting does not reach back into the card.
  histogram_ = new TwinsHistogram(twins.results, results);
  column->addWidget(histogram_);
  auto* axis = new QWidget(results);
  auto* across = new QHBoxLayout(axis);
  across->setContentsMargins(0, 0, 0, 0);
  across->addWidget(new ThemedLabel(qtext(L10n("Loss")), 11, QFont::Normal, PaletteColor::muted, axis));
  // The stretch pushes the two words to the ends of the row, under the lowest and the highest
  // bucket.
  across->addStretch(1);
  across->addWidget(new ThemedLabel(qtext(L10n("Profit")), 11, QFont::Normal, PaletteColor::muted, axis));
  column->addWidget(axis);
  auto* explanation = new ThemedLabel(
      qtext(L10n("Each result is measured in multiples of that wallet's usual trade size, from worse than \u221220 to "
                 "better than +10.")),
      12, QFont::Normal, PaletteColor::muted, results);
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  // The bars offer no text to a screen reader, so the section's name states the profitable share
  // as a sentence.
  results->setAccessibleName(qtext(L10n("%@ of these wallets were profitable over those 6 months.",
                                        {Display::pct(twins.profitable.value, false)})));
  body->addWidget(results);

  // Without differences the whole section is left out, heading included, and differences_ is not
  // assigned here.
  if (!twins.differences.empty()) {
    differences_ = new QWidget(panel);
    auto* list = new QVBoxLayout(differences_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    list->addWidget(new Eyebrow(qtext(L10n("What profitable wallets did differently")), PaletteColor::muted,
                                differences_));
    for (const auto& difference : twins.differences) {
      auto* row = new QWidget(differences_);
      // The feature in the object name lets a single row be looked up among its siblings.
      row->setObjectName(qtext("difference:" + difference.feature));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      auto* texts = new QWidget(row);
      auto* stack = new QVBoxLayout(texts);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(2);
      auto* sentence = new ThemedLabel(qtext(difference.text), 13, QFont::Normal, PaletteColor::body, texts);
      sentence->setWordWrap(true);
      stack->addWidget(sentence);
      // The bold line with the user's own figure is optional; a row without it shows just the
      // sentence and the chip.
      if (difference.mine) {
        auto* mine = new ThemedLabel(qtext(*difference.mine), 12, QFont::DemiBold, PaletteColor::ink, texts);
        mine->setWordWrap(true);
        stack->addWidget(mine);
      }
      // The stretch of 1 gives spare width to the texts, while the chip, added with 0, keeps to
      // its own size at the top right.
      line->addWidget(texts, 1, Qt::AlignTop);
      auto* chip = new Tag(qtext(difference.ruleName), PaletteColor::accent, PaletteColor::accentSoft, row);
      chip->setToolTip(plainToolTip(L10n("Rule type for this habit")));
      line->addWidget(chip, 0, Qt::AlignTop);
      list->addWidget(row);
    }
    body->addWidget(differences_);
  }

  // The footer is added outside the condition above, so the note that these are other wallets'
  // results appears with or without differences.
  auto* footer = new QWidget(panel);
  auto* foot = new QVBoxLayout(footer);
  foot->setContentsMargins(0, 0, 0, 0);
  foot->setSpacing(4);
  auto* notOurs = new ThemedLabel(qtext(L10n("These are other wallets' results, not an estimate of yours.")), 12,
                                  QFont::DemiBold, PaletteColor::body, footer);
  notOurs->setWordWrap(true);
  foot->addWidget(notOurs);
  auto* source = new ThemedLabel(qtext(people_.source()), 12, QFont::Normal, PaletteColor::muted, footer);
  source->setWordWrap(true);
  foot->addWidget(source);
  body->addWidget(footer);
}

}  // namespace qx::app
