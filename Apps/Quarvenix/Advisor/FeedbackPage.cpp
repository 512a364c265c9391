/*
 * Lays out one saved coaching as a column of labels: headline and origin, summary, a section for
 * each list that has entries, the experiment in a box and a closing notice. The FeedbackRules
 * functions make the figures and small texts without touching a widget, and the constructor places
 * them. It builds everything in one pass, top to bottom, so the order of its statements is the
 * order on the page. Along the way it records titles, costs, numbers and selectable labels in
 * members, in that same order. The review serves only to tell whether the coaching is out of date.
 */
#include "Advisor/FeedbackPage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

// A difference either way counts: coaching saved over 40 closed trades is out of date at 41 scored
// trades and at 39.
bool FeedbackRules::outOfDate(const SavedCoaching& saved, const Review& review) {
  return saved.closedTrades != review.stats.scored;
}

// The sign is forced, so a leak stored as 120 or as -120 shows as the same loss. A leak without a
// figure gives nothing rather than a zero.
std::optional<std::string> FeedbackRules::cost(const Coaching::Leak& leak) {
  if (!leak.costUSD) return std::nullopt;
  return Display::usd(-std::fabs(*leak.costUSD), true);
}

// Counts from one and pads to two digits without cutting: index 0 gives "01", 9 gives "10" and 99
// gives "100". The buffer has room for the 20 digits of the largest 64-bit number and the
// terminator.
std::string FeedbackRules::ruleNumber(std::size_t index) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", index + 1);
  return text;
}

std::string FeedbackRules::meta(const SavedCoaching& saved) {
  // The abbreviated date and the short time of the trader's locale, written as every other
  // surface writes them (the process's own locale may hold another hour cycle).
  const Calendar calendar = Calendar::current();
  const std::string when = Fmt::date(saved.date, calendar) + ", " + Fmt::time(saved.date, calendar);
  // The values fill the placeholders in order, and the count goes in as a number, so that "trade"
  // can be inflected to agree with it.
  return Inflection::inflected("%@ · %@ · ^[%lld closed trade](inflect: true)", {saved.by, when, saved.closedTrades});
}

namespace {

// Plain text is set explicitly because a Qt label otherwise guesses the format, and a coaching
// text holding something like "<b>" would be drawn as markup instead of shown as written.
ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

void selectableText(ThemedLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace

FeedbackPage::FeedbackPage(const SavedCoaching& saved, const Review& review, QWidget* parent)
    : QWidget(parent), saved_(saved) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(32);
  // Refers to the page's own saved_, not to the constructor's argument.
  const Coaching& coaching = saved_.coaching;

  // Header: the headline, then who, when and on how many trades.
  auto* header = new QVBoxLayout;
  header->setSpacing(8);
  headline_ = wrapped(Display::prose(coaching.headline), 22, QFont::DemiBold, PaletteColor::ink, this);
  // The label's font is changed on a copy and set back, which keeps the size and weight given
  // above and alters only the letter spacing.
  QFont tight = headline_->font();
  tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  headline_->setFont(tight);
  markAsHeading(headline_);
  header->addWidget(headline_);
  auto* metaRow = new QHBoxLayout;
  metaRow->setSpacing(8);
  meta_ = wrapped(FeedbackRules::meta(saved_), 12, QFont::Normal, PaletteColor::muted, this);
  metaRow->addWidget(meta_);
  // The mark is created only in this case; otherwise outOfDate_ is not assigned here.
  if (FeedbackRules::outOfDate(saved_, review)) {
    outOfDate_ = new ThemedLabel(qtext(L10n("· out of date")), 12, QFont::Normal, PaletteColor::loss, this);
    metaRow->addWidget(outOfDate_);
  }
  // Takes up the spare width, so the mark stays next to the origin line.
  metaRow->addStretch(1);
  header->addLayout(metaRow);
  page->addLayout(header);

  auto* summary = wrapped(Display::prose(coaching.summary), 13, QFont::Normal, PaletteColor::ink, this);
  selectableText(summary);
  selectable_.push_back(summary);
  page->addWidget(summary);

  // Adds a titled column to the page and returns it for the caller to fill. The column joins the
  // page at once, so sections appear in the order of the calls, and each caller first checks that
  // its list has entries, so no heading stands alone.
  const auto section = [&](const std::string& title) {
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    auto* label = wrapped(title, 17, QFont::DemiBold, PaletteColor::ink, this);
    markAsHeading(label);
    column->addWidget(label);
    sections_.push_back(title);
    page->addLayout(column);
    return column;
  };
  // Adds one entry to a section's column: the symbol on the left, then the title with an optional
  // amount at its right, and the evidence below.
  const auto point = [&](QVBoxLayout* column, std::string_view symbol, PaletteColor tint, const std::string& title,
                         const std::string& body, const std::optional<std::string>& trailing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // A symbol without a glyph gives an empty label, and the fixed width still holds its place, so
    // titles line up down the section.
    auto* mark = new ThemedLabel(symbolGlyph(symbol).value_or(QString()), 13, QFont::Normal, tint, this);
    mark->setFixedWidth(static_cast<int>(zoomed(20)));
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* top = new QHBoxLayout;
    // The stretch gives the title the spare width and pushes the amount to the right edge.
    // Aligning on the baseline makes the 13 and 12 point sizes sit on one line.
    top->addWidget(wrapped(Display::prose(title), 13, QFont::DemiBold, PaletteColor::ink, this), 1, Qt::AlignBaseline);
    if (trailing) {
      top->addSpacing(8);
      auto* amount = new ThemedLabel(qtext(*trailing), 12, QFont::Medium, PaletteColor::loss, this);
      amount->setTextFormat(Qt::PlainText);
      top->addWidget(amount, 0, Qt::AlignBaseline);
    }
    texts->addLayout(top);
    auto* detail = wrapped(Display::prose(body), 13, QFont::Normal, PaletteColor::body, this);
    selectableText(detail);
    selectable_.push_back(detail);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    column->addLayout(row);
  };

  if (!coaching.leaks.empty()) {
    auto* column = section(L10n("Habits that cost money"));
    for (const auto& leak : coaching.leaks) {
      const auto amount = FeedbackRules::cost(leak);
      // A leak without a figure is recorded as an empty string, so costs_ keeps one entry for each
      // leak at the same index, while the page shows no amount for it.
      costs_.push_back(amount.value_or(std::string()));
      point(column, "exclamationmark.triangle.fill", PaletteColor::loss, leak.title, leak.evidence, amount);
    }
  }
  if (!coaching.strengths.empty()) {
    auto* column = section(L10n("Good habits"));
    for (const auto& strength : coaching.strengths) {
      point(column, "checkmark.seal.fill", PaletteColor::gain, strength.title, strength.evidence, std::nullopt);
    }
  }
  if (!coaching.rules.empty()) {
    auto* column = section(L10n("Rules to follow"));
    for (std::size_t i = 0; i < coaching.rules.size(); ++i) {
      auto* row = new QHBoxLayout;
      row->setSpacing(16);
      // Numbers follow the position in the list, so the first rule is "01" whatever its text says.
      const std::string number = FeedbackRules::ruleNumber(i);
      numbers_.push_back(number);
      auto* figure = new ThemedLabel(qtext(number), 14, QFont::DemiBold, PaletteColor::accent, this);
      figure->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      row->addWidget(figure, 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(4);
      texts->addWidget(wrapped(Display::prose(coaching.rules[i].rule), 13, QFont::DemiBold, PaletteColor::ink, this));
      texts->addWidget(wrapped(Display::prose(coaching.rules[i].why), 13, QFont::Normal, PaletteColor::body, this));
      row->addLayout(texts, 1);
      column->addLayout(row);
    }
  }

  // Outside the sections and without an emptiness check, so the box is on every page. Its labels
  // take the box as parent, not the page.
  auto* box = new FilledBox(PaletteColor::well, 12, this);
  auto* boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(16, 16, 16, 16);
  boxColumn->setSpacing(8);
  const auto flask = symbolGlyph("flask");
  // The glyph and a space go before the title when the symbol has one; without it the title stands
  // alone, with no gap in front.
  boxColumn->addWidget(wrapped(flask ? (*flask + " ").toStdString() + L10n("Next 30 days") : L10n("Next 30 days"), 13,
                               QFont::DemiBold, PaletteColor::ink, box));
  auto* experiment = wrapped(Display::prose(coaching.experiment), 13, QFont::Normal, PaletteColor::ink, box);
  selectableText(experiment);
  selectable_.push_back(experiment);
  boxColumn->addWidget(experiment);
  page->addWidget(box);

  page->addWidget(wrapped(L10n("This is an opinion on your trades, not financial advice."), 12, QFont::Normal,
                          PaletteColor::muted, this));
}

}  // namespace qx::app
