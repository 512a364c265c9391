/*
 * Shows the trader's result as traded against a replay with the chosen rules, and a chip that says
 * whether those rules hold up on later trades. The text and verdict functions work on plain values
 * and touch no widgets. `HeldOutChip` takes its verdict once, when it is built. `ReplayChart`
 * instead subscribes to the book, the review, the rule choices and the adopted rules, and any
 * change runs the same full `refresh`. That call reads the current values again and updates the
 * chart, the count and the about button together.
 */
#include "LensViews/ReplayChart.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Charts/GapChart.h"
#include "Evaluation/Validation.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Records/Review.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace ReplayChartText {

// The label appears only when the chart covers a different number of trades than the figures
// beside it. With 12 shown and 40 closed it reads "All 40 trades"; with 40 and 40, or with no
// shown count, there is none.
std::optional<std::string> count(std::optional<std::int64_t> shown, std::int64_t closed) {
  if (!shown || *shown == closed) return std::nullopt;
  return Display::inflected("All ^[%lld trade](inflect: true)", {closed});
}

// The extra sentence is added only when the book has rules but no validation. An empty book or a
// validated one gets the estimate text alone.
std::string method(const RuleBook& book, std::int64_t scored) {
  std::string text = L10n(
      "Estimate from your public trades, not financial advice. Trades missing price history may show an inflated "
      "replay result.");
  if (!book.validation && !book.rules.empty()) {
    text += " ";
    // The split is at 50 scored trades. With 49 the text asks for more trades and gives the count;
    // with 50 the number is enough, so it blames trades that were still open instead.
    text += scored > 49 ? L10n(
                              "Can't test on recent trades: too many earlier trades were still open when the recent "
                              "window began.")
                        : L10n("Can't test on recent trades yet: Vornacle needs about 50 closed trades (you have %lld).",
                               {scored});
  }
  return text;
}

}  // namespace ReplayChartText

namespace HeldOut {

// An amount that passes neither test is neutral, so an effect too small to matter counts as no
// change.
CardTone tone(double kept) {
  if (HalfCent::atLeast(kept)) return CardTone::gain;
  if (HalfCent::atMostMinus(kept)) return CardTone::loss;
  return CardTone::neutral;
}

std::string title(CardTone tone) {
  switch (tone) {
    case CardTone::gain: return L10n("Holds up on new trades");
    case CardTone::loss: return L10n("Doesn't hold up on new trades");
    default: return L10n("No change on new trades");
  }
}

// Neutral shares the check mark with gain; only a loss gets the warning sign.
std::string symbol(CardTone tone) { return tone == CardTone::loss ? "exclamationmark.shield" : "checkmark.shield"; }

// The amount is named only when it counts as away from zero. Otherwise the sentence says there was
// no effect, in line with a neutral title.
std::string help(std::int64_t earlier, std::int64_t later, double kept) {
  if (HalfCent::away(kept))
    return Display::inflected(
        "Vornacle found rules in your first ^[%lld trade](inflect: true), then replayed them on your last %lld, where they keep %@.",
        {earlier, later, Display::usd(kept, true)});
  return Display::inflected(
      "Vornacle found rules in your first ^[%lld trade](inflect: true), then replayed them on your last %lld, where they had no effect.",
      {earlier, later});
}

// Gives no verdict without a validation, or when none of the rules that are on was replayed. The
// tone is settled first, and the title and symbol follow from it so that they can't contradict
// each other.
std::optional<Look> look(const RuleBook& book, const RuleBook::RuleIDs& on) {
  if (!book.validation) return std::nullopt;
  const Validation& validation = *book.validation;
  RuleBook::RuleIDs replayed;
  // A rule can be on without having a result, or have a result without a replay. Both are skipped,
  // so the kept amount covers only rules that were tested.
  for (const auto& id : on) {
    const auto found = validation.results.find(id);
    if (found != validation.results.end() && found->second.replay) replayed.insert(id);
  }
  if (replayed.empty()) return std::nullopt;
  Look look;
  look.kept = validation.kept(replayed, book.closed);
  // A kept amount that is not a number says nothing either way.
  if (!std::isfinite(look.kept)) look.kept = 0;
  // This must come after the check for a finite amount, since the tone and the help text are both
  // derived from `kept`.
  look.tone = tone(look.kept);
  look.title = title(look.tone);
  look.symbol = symbol(look.tone);
  look.help = help(validation.earlier, validation.later, look.kept);
  return look;
}

}  // namespace HeldOut

// HeldOutChip

namespace {
constexpr double kChipPadding = 8;
constexpr double kChipSpacing = 4;
}  // namespace

// The verdict is fixed here for the life of the chip. If the book or the chosen rules change, a
// new chip has to be built.
HeldOutChip::HeldOutChip(const RuleBook& book, const RuleBook::RuleIDs& on, QWidget* parent)
    : QWidget(parent), look_(HeldOut::look(book, on)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (look_) {
    setToolTip(plainToolTip(look_->help));
    setAccessibleName(QString::fromStdString(look_->title));
    setAccessibleDescription(QString::fromStdString(look_->help));
  } else {
    // Without a verdict the chip hides itself. If something shows it anyway, its size hint is zero
    // and it paints nothing.
    hide();
  }
  // The chip's width is measured with the theme's font, so a theme change needs a new layout as
  // well as a repaint.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

// Used for both measuring and painting, so the chip is always sized for the text it draws. When
// the symbol has no glyph, the title stands alone.
QString HeldOutChip::text() const {
  if (!look_) return {};
  QString text = QString::fromStdString(look_->title);
  if (const auto glyph = symbolGlyph(look_->symbol)) text += QStringLiteral(" ") + *glyph;
  return text;
}

// Rounded up so that a fraction of a pixel never cuts the text: an advance of 150.2 plus 8 on each
// side gives 166.2, so the chip is 167 wide. The font must match the one set in `paintEvent`.
QSize HeldOutChip::sizeHint() const {
  if (!look_) return {0, 0};
  const QFontMetricsF metrics(Theme::ui(11.5, QFont::DemiBold));
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * kChipPadding)),
          static_cast<int>(std::ceil(zoomed(22)))};
}

void HeldOutChip::paintEvent(QPaintEvent*) {
  if (!look_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ToneColors colors = toneColors(look_->tone);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(colors.fill));
  // A radius of half the height turns the box into a capsule.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setFont(Theme::ui(11.5, QFont::DemiBold));
  painter.setPen(Theme::color(colors.text));
  // The right inset is 4, not 8, which leaves the text some slack beyond its measured width. In a
  // chip 167 wide it may use 155, so a text of 150.2 fits without being shortened.
  TextFit::draw(painter, box.adjusted(kChipPadding, 0, -kChipPadding + kChipSpacing, 0), Qt::AlignLeft | Qt::AlignVCenter, text(),
                "HeldOutChip");
}

// ReplayChart

namespace {

/// One entry of the key: a capsule swatch of the colour, then the label.
QWidget* keyEntry(const QString& label, PaletteColor tint, double height) {
  class Swatch : public QWidget {
   public:
    Swatch(PaletteColor tint, double height) : tint_(tint), height_(height) {
      // The widget is 2 pixels taller than its bar. A bar 2 high sits in a widget 4 high and is
      // drawn from y = 1, which leaves a pixel on each side for its smoothed edge.
      setFixedSize(static_cast<int>(zoomed(14)), static_cast<int>(std::ceil(height)) + 2);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(tint_));
      const QRectF bar(0, (height() - height_) / 2, width(), height_);
      painter.drawRoundedRect(bar, height_ / 2, height_ / 2);
    }

   private:
    PaletteColor tint_;
    double height_;
  };
  // Created without a parent; it gets one when the key row joins the chart's main layout.
  auto* entry = new QWidget;
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new Swatch(tint, height), 0, Qt::AlignVCenter);
  row->addWidget(new ThemedLabel(label, 12, QFont::Normal, PaletteColor::body), 0, Qt::AlignVCenter);
  return entry;
}

}  // namespace

// The count, the chart and the about button must all exist, and the footer must be in the main
// layout, before the first `refresh`, which uses each of them.
ReplayChart::ReplayChart(const Published& published, RulesModel& rulesModel, std::optional<std::int64_t> shown,
                         double height, QWidget* parent)
    : QWidget(parent), published_(published), rulesModel_(rulesModel), shown_(shown) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);

  auto* keys = new QHBoxLayout;
  keys->setSpacing(16);
  keys->addWidget(keyEntry(QString::fromStdString(L10n("As you traded")), PaletteColor::chart, 2));
  keys->addWidget(keyEntry(QString::fromStdString(L10n("With your rules")), PaletteColor::accent, 3));
  count_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::muted);
  count_->setToolTip(QString::fromStdString(
      L10n("The replay chart shows all closed trades. The numbers on the left cover trades in this period.")));
  keys->addWidget(count_);
  // No market regime reading reaches the model yet, so the key row ends with its space.
  keys->addStretch(1);
  stack->addLayout(keys);

  chart_ = new GapChart({});
  chart_->setFixedHeight(static_cast<int>(height));
  stack->addWidget(chart_);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(2);
  footer->addStretch(1);
  footer->addWidget(new ThemedLabel(QString::fromStdString(L10n("This is an estimate, not financial advice.")), 11.5,
                                    QFont::Normal, PaletteColor::muted));
  // Starts with no text as a placeholder; the first `refresh` swaps it for a button with the real
  // explanation.
  about_ = new AboutButton({});
  footer->addWidget(about_);
  stack->addLayout(footer);

  refresh();
  // The callbacks capture this widget, so the subscriptions must not outlive it.
  watches_.push_back(published_.book.subscribe([this] { refresh(); }));
  watches_.push_back(published_.review.subscribe([this] { refresh(); }));
  watches_.push_back(rulesModel_.ruleChoices.subscribe([this] { refresh(); }));
  watches_.push_back(rulesModel_.adopted.subscribe([this] { refresh(); }));
}

void ReplayChart::refresh() {
  // Held in locals for the whole call, because `shownBook` below refers into the book.
  const auto book = *published_.book;
  const auto review = *published_.review;
  // Stands in when there is no book yet, so the count and the method text need no separate path.
  // The chart itself then gets no points.
  static const RuleBook kEmpty;
  const RuleBook& shownBook = book ? *book : kEmpty;
  chart_->setPoints(book ? book->series(rulesModel_.rulesOn()) : std::vector<RuleBook::Point>{});
  const auto count = ReplayChartText::count(shown_, static_cast<std::int64_t>(shownBook.closed.size()));
  count_->setText(count ? QString::fromStdString(*count) : QString());
  // Hidden, not just emptied, so that it takes no room in the key row.
  count_->setVisible(count.has_value());
  // The about button keeps its text for life, so a changed method gets a new button.
  const QString method = QString::fromStdString(ReplayChartText::method(shownBook, review ? review->stats.scored : 0));
  // Comparing first leaves the button alone on refreshes that don't change the text, for instance
  // when only the chosen rules change.
  if (about_->explanation() != method) {
    auto* fresh = new AboutButton(method);
    // The button sits in the footer, a layout nested in the one found here, so the search has to
    // be recursive.
    if (auto* parentLayout = about_->parentWidget() ? about_->parentWidget()->layout() : nullptr) {
      // `replaceWidget` hands back the old layout item, which the caller must delete. That frees
      // only the item; the button itself is removed below.
      if (auto* item = parentLayout->replaceWidget(about_, fresh, Qt::FindChildrenRecursively)) delete item;
    }
    // Hidden at once: the old button stays a child until the event loop deletes it.
    about_->hide();
    about_->deleteLater();
    // Later refreshes compare with and replace this pointer, so it must not stay on the button
    // that is about to be deleted.
    about_ = fresh;
  }
}

}  // namespace qx::app
