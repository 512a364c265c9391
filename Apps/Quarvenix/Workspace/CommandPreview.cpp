/*
 * Builds the panel for one command-bar entry entirely in its constructor, which picks a plain, a
 * rule or a habit layout from the kind of the entry's preview. Each layout appends to the same
 * vertical column, with a stretch near the end that holds the buttons at the bottom. The figures
 * come from the bar's book, review and rule states as they stand at that moment; nothing here
 * subscribes to changes, so a new state shows only in a new preview. The buttons are made by one
 * helper, which hands the chosen action to the owner's callback instead of running it directly.
 */
#include "Workspace/CommandPreview.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "LensViews/ReplayChart.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Marks.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"
#include "Workspace/CommandSource.h"

namespace qx::app {

namespace {

// The format is fixed to plain text because titles and rule texts come from data, and a label left
// to detect the format would render text that looks like markup.
ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind; the empty string after it covers a value outside the named ones.
std::string pageSymbol(const Workspace::Page& page) {
  using Kind = Workspace::Page::Kind;
  switch (page.kind) {
    case Kind::overview: return "square.grid.2x2";
    case Kind::trades: return "list.bullet";
    case Kind::positions: return "hourglass";
    case Kind::rules: return "checklist";
    case Kind::moreCharts: return "square.stack";
    case Kind::chart: return std::string(page.tab.symbol());
  }
  return {};
}

/// A box of a soft colour, 12 round and 12 in, around a row of a caption and an amount.
QWidget* figureBox(const std::string& caption, PaletteColor captionTint, const std::string& amount,
                   PaletteColor amountTint, PaletteColor fill, QWidget* parent, QWidget* below = nullptr) {
  auto* box = new FilledBox(fill, 12, parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addWidget(new ThemedLabel(qtext(caption), 12, QFont::DemiBold, captionTint, box), 0, Qt::AlignBaseline);
  row->addStretch(1);
  auto* figure = new ThemedLabel(qtext(amount), 18, QFont::Bold, amountTint, box);
  figure->setTextFormat(Qt::PlainText);
  row->addWidget(figure, 0, Qt::AlignBaseline);
  column->addLayout(row);
  // Joins caption and amount so that a screen reader can speak the box as one phrase instead of
  // two unrelated labels.
  box->setAccessibleName(qtext(caption + " " + amount));
  // The caller may create this widget without a parent; from here on the box owns it and deletes
  // it.
  if (below) {
    below->setParent(box);
    column->addWidget(below);
  }
  return box;
}

}  // namespace

// Only lens tabs go to the source for a live summary. An empty summary turns into no value, so
// plain() leaves the line out instead of adding a blank label with its spacing.
std::optional<std::string> CommandPreview::chartLine(const CommandBar& bar, const BandTab& tab) {
  if (tab.which != BandTab::Case::lens) return tab.about();
  const std::string text = bar.source().lensLine(tab.lens, bar.review(), bar.book());
  if (text.empty()) return std::nullopt;
  return Display::prose(text);
}

PaletteColor CommandPreview::keepsColor(double keeps) {
  // The margin of half a cent keeps an amount that rounds to zero out of the loss colour: −0.004
  // gets the accent, −0.01 the loss. The comparison is strict, so −0.005 itself still gets the
  // accent.
  return keeps < -0.005 ? PaletteColor::loss : PaletteColor::accent;
}

// The bar is kept by reference and must outlive the preview. The item is read only during
// construction; what a button needs of it later is copied into the button's handler.
CommandPreview::CommandPreview(const CommandBar& bar, const CommandBar::Item& item, Act act, QWidget* parent)
    : QWidget(parent), bar_(bar), act_(std::move(act)) {
  setObjectName(QStringLiteral("commandPreview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  const auto& preview = item.preview;
  using Kind = CommandBar::Preview::Kind;
  switch (preview.kind) {
    case Kind::page:
      plain(item, pageSymbol(preview.page),
            bar.source().pageLine(preview.page, bar.review(), bar.book()),
            L10n("Open"));
      break;
    case Kind::rule:
      // A rule or habit entry whose pointer is null adds nothing, which leaves the preview an
      // empty column.
      if (preview.rule) rule(*preview.rule);
      break;
    case Kind::habit:
      if (preview.habit) habit(*preview.habit, preview.rule, item);
      break;
    case Kind::chart: plain(item, std::string(preview.tab.symbol()), chartLine(bar, preview.tab), L10n("Open")); break;
    case Kind::plain: {
      // Entries that act on the spot are labelled as something to do, the other plain entries as
      // something to open; the action run is the entry's own in both cases.
      const bool does = item.group == CommandBar::Heading::actions || item.group == CommandBar::Heading::settings;
      plain(item, item.icon, item.subtitle, does ? L10n("Do It") : L10n("Open"));
      break;
    }
  }
}

QWidget* CommandPreview::button(const std::string& title, ButtonKind kind, std::function<void()> run) {
  auto* button = new AppButton(qtext(title), kind, ControlSize::small, this);
  // The handler holds copies of the callback and the action, because the callback closes the
  // palette, and this preview with it, before the action runs. Capturing this and reading act_
  // from there would tie the action to a widget that is going away.
  connect(button, &QAbstractButton::clicked, this, [act = act_, run = std::move(run)] { act(run); });
  return button;
}

void CommandPreview::plain(const CommandBar::Item& item, const std::string& icon,
                           const std::optional<std::string>& line, const std::string& action) {
  // The cast holds because the constructor installs a QVBoxLayout before it calls this method;
  // rule() and habit() rely on the same order.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(new IconTile(icon, CardTone::neutral, 40, this), 0, Qt::AlignLeft);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  titles->addWidget(wrapped(item.title, 16, QFont::Bold, PaletteColor::ink, this));
  if (line) titles->addWidget(wrapped(*line, 12.5, QFont::Normal, PaletteColor::body, this));
  column->addLayout(titles);
  if (item.keys) {
    auto* keys = new QHBoxLayout();
    keys->setSpacing(6);
    // Before the key that does the same as the entry
    keys->addWidget(new ThemedLabel(qtext(L10n("In the menus:")), 12, QFont::Normal, PaletteColor::muted, this));
    keys->addWidget(new Keycap(qtext(item.keys->label()), this));
    keys->addStretch(1);
    column->addLayout(keys);
  }
  column->addStretch(1);
  column->addWidget(button(action, ButtonKind::edged, item.run), 0, Qt::AlignLeft);
}

void CommandPreview::rule(const RuleBook::Rule& rule) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  const RuleState state = bar_.rulesModel().state(rule);
  // The rule's scored closed trips, in book order, and what they made as traded.
  bool any = false;
  double traded = 0;
  for (const auto& trip : bar_.book().closed) {
    // Unscored trips are left out of the sum even when the rule names them, so the bar below
    // starts from scored results alone.
    if (!trip.isScored() || !rule.trips.contains(trip.id())) continue;
    // Kept apart from the sum, which can be 0 although there are trades: trips of +50 and −50 add
    // up to 0 and still deserve a bar.
    any = true;
    traded += trip.realizedPnL();
  }

  auto* header = new QVBoxLayout();
  header->setSpacing(5);
  auto* nameRow = new QHBoxLayout();
  nameRow->setSpacing(8);
  auto* name = wrapped(rule.fullName(), 16, QFont::Bold, PaletteColor::ink, this);
  // Caps a long name at two lines so it cannot push the figures down: with a line spacing of 20
  // the limit is 52 pixels, too little for a third line.
  name->setMaximumHeight(static_cast<int>(2.6 * QFontMetricsF(Theme::ui(16, QFont::Bold)).lineSpacing()));
  nameRow->addWidget(name, 1);
  nameRow->addWidget(new RuleChip(RuleStateControl::title(state), state, false, this), 0, Qt::AlignVCenter);
  header->addLayout(nameRow);
  header->addWidget(wrapped(Display::prose(rule.text), 13, QFont::Medium, PaletteColor::ink, this));
  column->addLayout(header);

  if (rule.keeps) {
    // Stays null when no scored trip matched, and the box then shows the amount alone. Otherwise
    // the bar runs from the traded sum to that sum plus the kept amount: −200 traded and 150 kept
    // give −200 and −50.
    QWidget* gap = nullptr;
    if (any) {
      // The two ends of a rule's bar: the trades as made, and with the rule
      gap = new GapBar(traded, traded + *rule.keeps, GapBar::Labels{L10n("As you traded"), L10n("With this rule")},
                       false);
    }
    // A rule's figure: the dollars it keeps in the replay
    column->addWidget(figureBox(L10n("Keeps"), PaletteColor::accentInk, Display::usd(rule.keeps, true),
                                keepsColor(*rule.keeps), PaletteColor::accentSoft, this, gap));
  }

  auto* trust = new QHBoxLayout();
  trust->setSpacing(6);
  std::string spoken;
  // Without a trust grade the row starts directly with the trade count, and the separating dot is
  // left out too.
  if (rule.trust) {
    trust->addWidget(new TrustMeter(rule.trust->grade, false, this));
    trust->addWidget(new ThemedLabel(qtext(Trust::name(rule.trust->grade)), 12.5, QFont::Normal, PaletteColor::ink, this));
    trust->addWidget(new ThemedLabel(QStringLiteral("·"), 12.5, QFont::Normal, PaletteColor::muted, this));
    spoken = Trust::name(rule.trust->grade) + ", ";
  }
  // Counts all the trips the rule names, while the sum above takes only closed and scored ones, so
  // this number can be larger than the number of trades behind the bar.
  const std::string count =
      Display::inflected("^[%lld trade](inflect: true)", {static_cast<long long>(rule.trips.size())});
  trust->addWidget(new ThemedLabel(qtext(count), 12.5, QFont::Normal, PaletteColor::muted, this));
  trust->addStretch(1);
  column->addLayout(trust);
  column->addWidget(new HeldOutChip(bar_.book(), RuleBook::RuleIDs{rule.id()}, this), 0, Qt::AlignLeft);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  // A rule without a spec gets no follow button and can only be opened from here.
  if (rule.insight.spec) {
    // The follow button of a rule, and the same button once the rule is followed
    auto* follow = button(state == RuleState::following ? L10n("Following") : L10n("Follow"), ButtonKind::rule,
                          [&rulesModel = bar_.rulesModel(), rule] { rulesModel.set(rule, RuleState::following); });
    // Once the rule is followed the button stays as a disabled sign of that state. Its handler
    // copied the rule but refers to the model, which must still exist when the action runs.
    follow->setEnabled(state != RuleState::following);
    buttons->addWidget(follow);
  }
  buttons->addWidget(button(L10n("Open"), ButtonKind::edged,
                            [&workspace = bar_.workspace(), id = rule.id()] { workspace.openRule(id); }));
  buttons->addStretch(1);
  column->addLayout(buttons);
}

void CommandPreview::habit(const Insight& habit, const RuleBook::Rule* rule,
                           const CommandBar::Item& item) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  auto* header = new QVBoxLayout();
  header->setSpacing(5);
  header->addWidget(wrapped(Display::prose(habit.title), 16, QFont::Bold, PaletteColor::ink, this));
  header->addWidget(
      wrapped(Display::prose(Display::firstSentence(habit.detail)), 12.5, QFont::Normal, PaletteColor::body, this));
  column->addLayout(header);
  if (habit.impactUSD) {
    // Passes the raw amount to Figures under the habit's key, while the box below shows the
    // formatted text of the same value.
    Figures::usd(this, Figures::Key::habitCost(habit.id), *habit.impactUSD);
    // What a habit cost, in its box
    column->addWidget(figureBox(L10n("Costs"), PaletteColor::lossInk, Display::usd(habit.impactUSD, true),
                                PaletteColor::loss, PaletteColor::lossSoft, this));
  }
  if (rule) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(new RuleChip(rule->name, bar_.rulesModel().state(*rule), true, this));
    if (rule->keeps) {
      // What a habit's rule keeps in the replay
      row->addWidget(new ThemedLabel(qtext(L10n("keeps %@", {Display::usd(rule->keeps, true)})), 12, QFont::DemiBold,
                                     PaletteColor::accentInk, this));
    }
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  // The rule may be null for a habit, so it is tested before its trips. A rule with 12 trips puts
  // 12 in the label; no rule, or one without trips, gives the general label.
  const bool trades = rule && !rule->trips.empty();
  const std::string show =
      trades ? Display::inflected("Show ^[%lld Trade](inflect: true)", {static_cast<long long>(rule->trips.size())})
             : L10n("Show Habits");
  // Only the label depends on the trips; the button runs the entry's own action either way.
  buttons->addWidget(button(show, ButtonKind::ink, item.run));
  if (rule) {
    buttons->addWidget(button(L10n("Open the Rule"), ButtonKind::edged,
                              [&workspace = bar_.workspace(), id = rule->id()] { workspace.openRule(id); }));
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
}

}  // namespace qx::app
