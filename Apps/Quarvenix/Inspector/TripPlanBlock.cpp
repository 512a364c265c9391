/*
 * Lays out the plan block of the trip pane in a single pass: heading, reason, seal line, then one
 * line per checked part of the plan. The wording comes from the TripView functions and the given
 * PlanLines, and the two shared helpers build the rows that pair a symbol with text. Nothing is
 * updated afterwards, so changed values need a new block.
 */
#include "Inspector/TripPlanBlock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Inspector/TripInspector.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

// If the font has no glyph for the name, the label stays empty and the text beside it still shows.
ThemedLabel* paneSymbol(std::string_view name, QWidget* parent) {
  auto* icon = new ThemedLabel(symbolGlyph(name).value_or(QString()), 12.5, QFont::Normal, PaletteColor::body, parent);
  icon->setObjectName("symbol");
  // Decorative: the line beside it says it all.
  icon->setAccessibleName(QString());
  return icon;
}

// The symbol is aligned to the top so that it stays by the first line when the text wraps. The row
// itself gets no object name; callers set one.
QWidget* symbolLine(std::string_view symbol, PaletteColor symbolTint, const std::string& text, PaletteColor tint,
                    QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* icon = paneSymbol(symbol, row);
  icon->setTint(symbolTint);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new ThemedLabel(qtext(text), 12.5, QFont::Normal, tint, row);
  label->setObjectName("text");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  line->addWidget(label, 1);
  return row;
}

namespace {

ThemedLabel* planText(const std::string& text, PaletteColor tint, const char* name, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), 12.5, QFont::Normal, tint, parent);
  label->setObjectName(name);
  // The reason is the trader's own text, so it must not be read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The arguments are only read during construction; no reference to them is kept.
TripPlanBlock::TripPlanBlock(const RoundTrip& trip, const TradePlan& plan, const std::vector<PlanLine>& lines,
                             const std::optional<Seal>& seal, const Calendar& calendar, QWidget* parent)
    : QWidget(parent) {
  setObjectName("plan");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(new SectionLabel(qtext(TripView::planTitle(plan, calendar)), this));
  if (plan.why) stack->addWidget(planText("\u201c" + *plan.why + "\u201d", PaletteColor::body, "why", this));

  // The seal line: where the seal stands against the buy, and the way to its proof.
  if (!seal) {
    // Both branches name their line "seal", so it is found the same way with or without a seal.
    stack->addWidget(planText(L10n("Not sealed"), PaletteColor::muted, "seal", this));
  } else {
    // A seal made at 940 for a buy at 1000 reads as 60 before the buy, one made at 1030 as 30
    // after; equal times count as before.
    auto* row = symbolLine("seal", PaletteColor::body, TripView::sealText(trip, *seal), PaletteColor::muted, this);
    row->setObjectName("seal");
    // Without a proof there is nothing to save, so no help at all.
    if (const std::string help = TripView::sealHelp(*seal); !help.empty()) row->setToolTip(plainToolTip(help));
    stack->addWidget(row);
  }

  // No lines means the trade hasn't been checked yet; the loop below then adds nothing.
  if (lines.empty()) {
    stack->addWidget(planText(L10n("Vornacle checks the trade against your plan once it closes."), PaletteColor::muted,
                              "plan-waiting", this));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PlanLine& line = lines[i];
    const std::string text = Display::prose(line.text);
    auto* row = symbolLine(line.kept ? "checkmark" : "xmark", line.kept ? PaletteColor::gain : PaletteColor::loss, text,
                           PaletteColor::ink, this);
    // Numbered from 0 in the order given, so the first line is "plan-line:0".
    row->setObjectName(QString("plan-line:%1").arg(i));
    row->setAccessibleName(qtext(text));
    stack->addWidget(row);
  }
}

}  // namespace qx::app
