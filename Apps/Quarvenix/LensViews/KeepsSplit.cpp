/*
 * Shows, for the rules that are switched on, what each one adds on top of the others and what it
 * would keep by itself, as a table of clickable rows. The free functions in Split turn amounts
 * into colours and wording without touching any widget. The widget's constructor lays out a fixed
 * frame, then rebuild() computes the shares and fills the table and the footnote. It runs again on
 * changes to the rule choices or the adopted rules, so the rows and the stored split are replaced
 * together. Clicking a row closes the panel and opens that rule in the workspace.
 */
#include "LensViews/KeepsSplit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace Split {

// The sign picks a colour only from one dollar up: -0.99 stays muted, while -1 is drawn as a loss
// and 1 as a gain. A NaN or infinite amount is muted too.
PaletteColor tint(double adds) {
  if (!std::isfinite(adds) || std::abs(adds) < 1) return PaletteColor::muted;
  return adds < 0 ? PaletteColor::lossInk : PaletteColor::accentInk;
}

// Asks tint() rather than repeating the threshold, so the sentence appears exactly on the rows
// whose amount is muted.
std::string help(double adds, const std::string& fullName) {
  if (tint(adds) == PaletteColor::muted) return L10n("%@ adds less than $1 to the other rules.", {fullName});
  return fullName;
}

// The overlap counts in either direction, so -0.5 brings up the footnote just as 0.5 does, and
// 0.49 does not.
bool footnote(double overlap) { return std::abs(overlap) >= 0.5; }

// The overlap is the gap between the joint result and the sum of the standalone values. With
// standalone values of 120 and 80 and an overlap of -50, the text gives 150 together against 200
// added up.
std::string footnoteText(const RuleShares& split) {
  double alone = 0;
  for (const auto& share : split.shares) alone += share.alone;
  return L10n(
      "Multiple rules affect some of these trades. Together, they keep %@. The “Only this rule” values add up to %@.",
      {Display::usd(split.overlap + alone, true), Display::usd(alone, true)});
}

std::string spokenValue(const RuleShare& share) {
  return L10n("Adds %@ on top of the other rules. Standalone: %@.",
              {Display::usd(share.adds, true), Display::usd(share.alone, true)});
}

}  // namespace Split

namespace {

// The headings and the amounts below share these widths, and both kinds of row use the same side
// margins and spacing. Changing one alone puts the columns out of line. Both are sizes before
// zoom.
constexpr double kAddsWidth = 110;
constexpr double kAloneWidth = 96;

ThemedLabel* cell(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, double width,
                  Qt::Alignment alignment) {
  auto* label = new ThemedLabel(QString::fromStdString(text), size, weight, tint);
  label->setAlignment(alignment | Qt::AlignVCenter);
  // A width of 0 leaves the label free to take the room its layout gives it, as the rule names do.
  if (width > 0) label->setFixedWidth(static_cast<int>(zoomed(width)));
  return label;
}

}  // namespace

KeepsSplit::KeepsSplit(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                       std::shared_ptr<const RuleBook> book, std::vector<RoundTrip> rows, std::function<void()> close,
                       QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      book_(std::move(book)),
      trips_(std::move(rows)),
      close_(std::move(close)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(18, 18, 18, 18);
  stack->setSpacing(12);
  setFixedWidth(static_cast<int>(zoomed(460)));

  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  auto* title = new ThemedLabel(QString::fromStdString(L10n("What each rule saves")), 14, QFont::DemiBold, PaletteColor::ink);
  markAsHeading(title);
  titles->addWidget(title);
  titles->addWidget(new ThemedLabel(QString::fromStdString(L10n("All figures are estimates.")), 12, QFont::Normal,
                                    PaletteColor::muted));
  stack->addLayout(titles);

  table_ = new QWidget;
  auto* rowsStack = new QVBoxLayout(table_);
  rowsStack->setContentsMargins(0, 0, 0, 0);
  rowsStack->setSpacing(0);
  stack->addWidget(table_);

  footnote_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::body);
  footnote_->setWordWrap(true);
  stack->addWidget(footnote_);

  // The table and footnote must exist by now, because rebuild() writes into both.
  rebuild();
  watches_.push_back(rulesModel_.ruleChoices.subscribe([this] { rebuild(); }));
  watches_.push_back(rulesModel_.adopted.subscribe([this] { rebuild(); }));
}

void KeepsSplit::rebuild() {
  // Clear the table, then lay it out again for the rules that are on now.
  auto* rowsStack = static_cast<QVBoxLayout*>(table_->layout());
  while (auto* item = rowsStack->takeAt(0)) {
    if (auto* widget = item->widget()) {
      // deleteLater() leaves the old widget alive until control returns to the event loop, so it
      // is hidden to keep it from showing among the new rows.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands over the layout item, and deleting that does not delete the widget it held.
    delete item;
  }
  // These pointers refer to the buttons just scheduled for deletion.
  rows_.clear();
  // Static, so the reference below stays valid when there is no book; the table is then left with
  // its header alone.
  static const RuleBook kEmpty;
  const RuleBook& book = book_ ? *book_ : kEmpty;
  split_ = ruleShares(book, trips_, rulesModel_.rulesOn());

  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(8, 0, 8, 4);
  headerRow->setSpacing(10);
  const auto heading = [](const std::string& text, double width, Qt::Alignment alignment) {
    auto* label = new ElidingLabel(QString::fromStdString(text), 11, QFont::DemiBold, PaletteColor::muted);
    label->setAlignment(alignment | Qt::AlignVCenter);
    if (width > 0) label->setFixedWidth(static_cast<int>(zoomed(width)));
    // Lifts the lower bound that setFixedWidth() set while its upper bound stays, so a heading can
    // give way in a tight row.
    label->setMinimumWidth(0);
    // A heading wider than its column shrinks, down to 0.8 of its size, before it is cut with
    // an ellipsis. Sizes are drawn at whole points, so the size is checked as it is drawn.
    if (width > 0) {
      const QString title = QString::fromStdString(text);
      const double room = zoomed(width);
      double size = 11;
      // Steps down from 11 by 0.1 until the text fits. The clamp lands exactly on the floor of
      // 8.8, which ends the loop even when the text is still too wide.
      while (size > 11 * 0.8 && QFontMetricsF(Theme::ui(size, QFont::DemiBold)).horizontalAdvance(title) > room)
        size = std::max(11 * 0.8, size - 0.1);
      label->setFontSize(size);
    }
    return label;
  };
  headerRow->addWidget(heading(L10n("Rule"), 0, Qt::AlignLeft), 1);
  headerRow->addWidget(heading(L10n("Adds to the others"), kAddsWidth, Qt::AlignRight));
  headerRow->addWidget(heading(L10n("Only this rule"), kAloneWidth, Qt::AlignRight));
  rowsStack->addWidget(header);

  for (const auto& share : split_.shares) {
    const RuleBook::Rule* rule = nullptr;
    for (const auto& candidate : book.rules) {
      if (candidate.id() == share.rule) {
        rule = &candidate;
        break;
      }
    }
    // A share whose rule the book does not hold gets no row, so rows_ can be shorter than the list
    // of shares.
    if (!rule) continue;
    const std::string name = rule->fullName();
    auto* tile = new QWidget;
    tile->setFixedHeight(static_cast<int>(zoomed(30)));
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(10);
    auto* nameCell = new QWidget;
    auto* nameRow = new QHBoxLayout(nameCell);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(7);
    nameRow->addWidget(new TrustMeter(rule->trust ? std::optional(rule->trust->grade) : std::nullopt, false));
    auto* nameLabel = cell(name, 12.5, QFont::Medium, PaletteColor::ink, 0, Qt::AlignLeft);
    nameLabel->setMinimumWidth(0);
    // A rule's name wraps in a narrow split rather than lose its last words.
    nameLabel->setWordWrap(true);
    nameRow->addWidget(nameLabel, 1);
    line->addWidget(nameCell, 1);
    line->addWidget(cell(Display::usd(share.adds, true), 12.5, QFont::DemiBold, Split::tint(share.adds), kAddsWidth,
                         Qt::AlignRight));
    line->addWidget(cell(Display::usd(share.alone, true), 12.5, QFont::Normal, PaletteColor::body, kAloneWidth,
                         Qt::AlignRight));
    auto* button = new TileButton(tile, 7);
    button->setToolTip(plainToolTip(Split::help(share.adds, name)));
    button->setAccessibleName(QString::fromStdString(name));
    button->setAccessibleDescription(QString::fromStdString(Split::spokenValue(share)));
    // The click handler keeps its own copy of the id, since the share and the rule pointer are
    // only local to this pass.
    const std::string id = rule->id();
    connect(button, &QAbstractButton::clicked, this, [this, id] {
      // Close the popover first: the page change below may tear down what holds it.
      if (close_) close_();
      workspace_.openRule(id);
    });
    rowsStack->addWidget(button);
    rows_.push_back(button);
  }

  const bool footnoted = Split::footnote(split_.overlap);
  // The text is emptied as well as hidden, so sums from an earlier set of rules do not linger in
  // the label.
  footnote_->setText(footnoted ? QString::fromStdString(Split::footnoteText(split_)) : QString());
  footnote_->setVisible(footnoted);
}

}  // namespace qx::app
