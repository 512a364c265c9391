/*
 * Works out what the next-rule and costliest-habit cards say and builds their widgets. nextTexts
 * and habitTexts settle the wording, tone and figure without creating a widget; makeNextCard and
 * makeHabitCard turn that into a NextStepCard with a block of labels and connected buttons.
 * OverviewCardsRow runs the makers once, in its constructor, and afterwards changes only its
 * direction as the page width changes. The button handlers hold references to the workspace and
 * the rules model, so both must outlive the cards.
 */
#include "Overview/OverviewCards.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/FocusTexts.h"
#include "Theme/NetworkMark.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace OverviewCards {

// makeNextCard creates its buttons from next.ready and not from the actions listed here, so a
// change to the titles or their order has to be made in both places.
OverviewCardTexts nextTexts(const NextRule& next) {
  OverviewCardTexts texts;
  texts.systemImage = "pin";
  texts.tone = CardTone::rule;
  texts.label = L10n("Next rule to follow");
  // Without a keeps amount both the figure and the line under it stay empty, since the trade count
  // only qualifies the amount. With touches at 1 the line reads "on its 1 trade", with 3 "on its 3
  // trades".
  if (next.rule.keeps) {
    texts.figure = CardFigure{Display::usd(*next.rule.keeps, true), PaletteColor::accent};
    texts.under = Display::inflected("on its ^[%lld trade](inflect: true)", {static_cast<long long>(next.rule.touches)});
  }
  if (next.ready) texts.actions.push_back(L10n("Follow"));
  texts.actions.push_back(L10n("Show Rule"));
  return texts;
}

OverviewCardTexts habitTexts(const Insight& insight, const RuleBook::Rule& rule, bool spanChosen) {
  OverviewCardTexts texts;
  texts.systemImage = "list.number";
  texts.tone = CardTone::loss;
  texts.label = L10n("Costliest habit");
  if (insight.impactUSD) {
    texts.figure = CardFigure{Display::usd(*insight.impactUSD, true), PaletteColor::loss};
    // The figure covers every trade, whatever span the lists are narrowed to.
    texts.under = spanChosen ? L10n("on all your trades") : L10n("all time");
  }
  // The order is a contract: makeHabitCard takes its button titles by index, 0 for the trades and
  // 1 for the habits page.
  texts.actions.push_back(focusButton(TradeFocus::forRule(rule)));
  texts.actions.push_back(L10n("All Habits"));
  return texts;
}

// An absent amount gives false before anything is dereferenced, and makeHabitCard relies on that
// when it reads the amount behind this check.
bool showsKeeps(const std::optional<double>& keeps) { return keeps && HalfCent::atLeast(*keeps); }

// The bound is inclusive and follows the text zoom, so larger text needs a wider page before the
// cards share a row. Unzoomed, a width of 820 is side by side and 819 is stacked.
bool sideBySide(double width) { return width >= zoomed(820); }

}  // namespace OverviewCards

namespace {

// The format is fixed to plain text because Qt's default guesses: a title such as "<b>x</b>" would
// otherwise lose its tags and turn bold.
ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

std::optional<CardFigure> figureOf(const OverviewCardTexts& texts) { return texts.figure; }

}  // namespace

// Builds the block of labels first, then the buttons, and hands both to the card. The heading ends
// in a stretch, which keeps the name, network mark and trust meter together at the leading side.
NextStepCard* makeNextCard(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                           const NextRule& next, QWidget* parent) {
  const auto texts = OverviewCards::nextTexts(next);
  const auto& rule = next.rule;

  auto* block = new QWidget();
  auto* rows = new QVBoxLayout(block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(3);
  auto* heading = new QHBoxLayout();
  heading->setSpacing(7);
  auto* name = new ThemedLabel(qtext(rule.name), 15, QFont::DemiBold, PaletteColor::ink, block);
  name->setTextFormat(Qt::PlainText);
  heading->addWidget(name);
  if (rule.network()) heading->addWidget(new NetworkMark(*rule.network(), 15, block));
  // The meter is added even for a rule without trust, with an empty grade; the grade's name beside
  // it appears only when there is one.
  std::optional<Trust::Grade> grade;
  if (rule.trust) grade = rule.trust->grade;
  heading->addWidget(new TrustMeter(grade, false, block));
  if (grade) heading->addWidget(new ThemedLabel(qtext(Trust::name(*grade)), 12, QFont::Normal, PaletteColor::body, block));
  heading->addStretch(1);
  rows->addLayout(heading);
  auto* text = wrapped(Display::prose(rule.text), 12.5, QFont::Normal, PaletteColor::body, block);
  text->setObjectName("rule-text");
  rows->addWidget(text);
  // A rule that isn't ready shows its readiness line. A ready one shows how often it acts, and
  // when the model has no frequency for it the line is left out altogether.
  std::optional<std::string> third;
  if (!next.ready) {
    third = Display::prose(next.line);
  } else if (const auto frequency = rulesModel.frequency(rule)) {
    third = frequency->line(published.calendar());
  }
  if (third) {
    auto* line = wrapped(*third, 12, QFont::Normal, PaletteColor::muted, block);
    line->setObjectName("next-line");
    rows->addWidget(line);
  }

  std::vector<QWidget*> actions;
  if (next.ready) {
    auto* follow = new AppButton(qtext(L10n("Follow")), ButtonKind::rule, shifted(ControlSize::small, zoomStep()));
    follow->setObjectName("follow");
    follow->setToolTip(plainToolTip(
        rulesModel.standingShown() == StandingShown::panel
            ? L10n("Follow this rule: Vornacle checks each new trade against it and shows it in the standing panel")
            : L10n("Follow this rule: Vornacle checks each new trade against it and shows it in the tray")));
    // The rule is captured by value because `next` belongs to the caller and can be gone by the
    // time of the click: OverviewCardsRow passes its own constructor parameter. The button is also
    // the connection's context, so the handler goes away with it.
    QObject::connect(follow, &QAbstractButton::clicked, follow,
                     [&rulesModel, rule] { rulesModel.set(rule, RuleState::following); });
    actions.push_back(follow);
  }
  auto* show = new AppButton(qtext(L10n("Show Rule")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()));
  show->setObjectName("show-rule");
  const std::string id = rule.id();
  QObject::connect(show, &QAbstractButton::clicked, show, [&workspace, id] { workspace.openRule(id); });
  actions.push_back(show);

  auto* card = new NextStepCard(texts.systemImage, texts.tone, texts.label, figureOf(texts), texts.under, block,
                                actions, parent);
  card->setObjectName("next-card");
  return card;
}

NextStepCard* makeHabitCard(Workspace& workspace, const OverviewPage::Costliest& habit, QWidget* parent) {
  const auto texts = OverviewCards::habitTexts(habit.insight, habit.rule, workspace.span().has_value());

  auto* block = new QWidget();
  auto* rows = new QVBoxLayout(block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(3);
  rows->addWidget(wrapped(Display::prose(habit.insight.title), 15, QFont::DemiBold, PaletteColor::ink, block));
  if (OverviewCards::showsKeeps(habit.rule.keeps)) {
    // A rule's name, then a dollar figure. The name is the trader's text, so it is escaped
    // before it joins the rich text that sets the amount apart.
    const QString amount = QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                               .arg(Theme::color(PaletteColor::accentInk).name(),
                                    qtext(Display::usd(*habit.rule.keeps, true)).toHtmlEscaped());
    // The control characters 1 and 2 mark where the name and the amount go. HTML escaping leaves
    // them as they are, so the whole translated pattern can be escaped before the amount's markup
    // is put in, and a translation may place the two in either order.
    const std::string pattern = L10n("%@ keeps %@ of it.", {std::string("\x01"), std::string("\x02")});
    QString line = qtext(pattern).toHtmlEscaped();
    line.replace(QChar(1), qtext(habit.rule.name).toHtmlEscaped());
    line.replace(QChar(2), amount);
    auto* keeps = new ThemedLabel(QString(), 12.5, QFont::Normal, PaletteColor::body, block);
    keeps->setTextFormat(Qt::RichText);
    keeps->setText(line);
    keeps->setWordWrap(true);
    keeps->setObjectName("keeps-line");
    rows->addWidget(keeps);
  }

  std::vector<QWidget*> actions;
  auto* trades = new AppButton(qtext(texts.actions.at(0)), ButtonKind::edged, shifted(ControlSize::small, zoomStep()));
  trades->setObjectName("show-trades");
  // This is built from the same rule as the focus behind the button's title in habitTexts, so the
  // title and the trades it opens agree. The handler keeps its own copy.
  const TradeFocus focus = TradeFocus::forRule(habit.rule);
  QObject::connect(trades, &QAbstractButton::clicked, trades, [&workspace, focus] { workspace.apply(focus); });
  actions.push_back(trades);
  auto* all = new AppButton(qtext(texts.actions.at(1)), ButtonKind::quiet, shifted(ControlSize::small, zoomStep()));
  all->setObjectName("all-habits");
  QObject::connect(all, &QAbstractButton::clicked, all,
                   [&workspace] { workspace.show(BandTab::of(BandTab::Case::habits)); });
  actions.push_back(all);

  auto* card = new NextStepCard(texts.systemImage, texts.tone, texts.label, figureOf(texts), texts.under, block,
                                actions, parent);
  card->setObjectName("habit-card");
  // The condition matches the one in habitTexts, so the amount is registered only for a card that
  // shows it.
  if (habit.insight.impactUSD) Figures::usd(card, Figures::Key::habitCost(habit.insight.id), *habit.insight.impactUSD);
  return card;
}

// Equal stretch factors give two cards the same share of the row, and a single card takes all of
// it. `next` and `habit` live only as long as this constructor, so nothing built here may keep a
// reference to them.
OverviewCardsRow::OverviewCardsRow(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                   std::optional<NextRule> next, std::optional<OverviewPage::Costliest> habit,
                                   QWidget* parent)
    : QWidget(parent) {
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(16);
  if (next) {
    next_ = makeNextCard(published, workspace, rulesModel, *next, this);
    layout_->addWidget(next_, 1);
  }
  if (habit) {
    habit_ = makeHabitCard(workspace, *habit, this);
    layout_->addWidget(habit_, 1);
  }
  if (!next_ && !habit_) hide();
  // A starting width that matches the page's own default; OverviewPageView passes its measured
  // width right after construction.
  setPageWidth(1000);
}

// Cheap enough for each resize, as the cards are kept and only the layout's direction is set.
// Unzoomed, 1000 puts them side by side and 700 stacks them.
void OverviewCardsRow::setPageWidth(double width) {
  sideBySide_ = OverviewCards::sideBySide(width);
  // Side by side the two cards share the row's height, each with its content at the top.
  layout_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace qx::app
