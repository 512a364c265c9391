#include "OwnRules/FollowingCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/MoneyCard.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "OwnRules/DayCells.h"
#include "Records/Advice.h"
#include "Records/Regime.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/PlainLabel.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

using Run = RunsLabel::Run;

long long whole(std::int64_t value) { return static_cast<long long>(value); }

bool isReviewOld(const RuleSpec& spec) { return spec.as<RuleSpec::ReviewOld>() != nullptr; }

/// Controls of the card grow one size class at large text sizes and shrink at small ones.
ControlSize smallShifted() { return shifted(ControlSize::small, zoomStep()); }

ThemedLabel* line(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent,
                  const char* name = nullptr) {
  auto* label = plainLabel(text, size, weight, tint, parent, true);
  if (name) label->setObjectName(name);
  return label;
}

RunsLabel* runs(std::vector<Run> parts, double size, PaletteColor tint, QWidget* parent, const char* name) {
  auto* label = new RunsLabel(std::move(parts), size, QFont::Normal, tint, parent);
  label->setWordWrap(true);
  label->setObjectName(name);
  return label;
}

AppButton* button(const std::string& title, ButtonKind kind, const std::string& help, QWidget* parent, const char* name) {
  auto* b = new AppButton(qtext(title), kind, smallShifted(), parent);
  b->setObjectName(name);
  if (!help.empty()) b->setToolTip(plainToolTip(help));
  return b;
}

/// Money coloured by its sign: a loss only below half a cent.
PaletteColor moneyTint(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || std::abs(*value) < 0.005) return PaletteColor::muted;
  return *value > 0 ? PaletteColor::gain : PaletteColor::loss;
}

std::string adoptedFullName(const AdoptedRule& rule) {
  if (!rule.network) return rule.name;
  // Translator: A rule's name and the network it covers: Price stop on Solana
  return L10n("%@ on %@", {rule.name, rule.network->name()});
}

/// A box whose children go side by side, `spacing` apart, without margins.
QWidget* across(QWidget* parent, int spacing, QHBoxLayout** layout) {
  auto* box = new QWidget(parent);
  *layout = new QHBoxLayout(box);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return box;
}

/// A row of widgets on their first lines, `spacing` apart; the first takes the free width.
QWidget* row(std::vector<QWidget*> parts, int spacing, QWidget* parent) {
  QHBoxLayout* layout = nullptr;
  auto* box = across(parent, spacing, &layout);
  for (std::size_t i = 0; i < parts.size(); ++i) layout->addWidget(parts[i], i == 0 ? 1 : 0, Qt::AlignTop);
  return box;
}

QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout) {
  auto* box = new QWidget(parent);
  *layout = new QVBoxLayout(box);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return box;
}

/// A named box of cells, `across` points between columns and `down` between rows.
QWidget* gridBox(QWidget* parent, int across, int down, const char* name, QGridLayout** grid) {
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  *grid = new QGridLayout(box);
  (*grid)->setContentsMargins(0, 0, 0, 0);
  (*grid)->setHorizontalSpacing(across);
  (*grid)->setVerticalSpacing(down);
  return box;
}

}  // namespace

FollowingCard::FollowingCard(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("followingCard");
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  build();
}

FollowingCard::~FollowingCard() {
  for (const auto& old : retired_) delete old.data();
}

void FollowingCard::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  build();
}

std::string FollowingCard::signedSetting(const RuleSpec& spec) {
  if (spec.as<RuleSpec::TakeProfit>()) return "+" + spec.setting();
  if (spec.as<RuleSpec::PriceStop>()) return std::string(Display::kMinus) + spec.setting();
  return spec.setting();
}

std::optional<std::string> FollowingCard::run(const CheckIn& checkIn) {
  const auto n = checkIn.run();
  if (!n) return std::nullopt;
  // The latest run of trading days on which a followed rule was kept
  if (*n == 1) return L10n("Followed on your last trading day");
  // The latest trading day broke a followed rule
  if (*n == 0) return L10n("Not followed on the last day you traded");
  // The latest run of trading days on which a followed rule was kept
  return Display::inflected("Followed over your last ^[%lld trading day](inflect: true)", {whole(*n)});
}

std::optional<std::vector<Run>> FollowingCard::shareLine(const CheckIn::Comparison& comparison) {
  // A side without trades has no share to compare; dividing by it would show "NaN%".
  if (comparison.before.trades <= 0 || comparison.since.trades <= 0) return std::nullopt;
  const double earlier = comparison.before.brokeShare();
  const double later = comparison.since.brokeShare();
  const std::string since = Fmt::pct(later);
  const std::string before = Fmt::pct(earlier);
  const Run figure{since, std::nullopt, true};
  // The share of trades that broke a followed rule, the same as before it was followed
  if (since == before) return RunsLabel::filled(L10n("Not followed on %@ of trades, same as before"), {figure});
  if (earlier <= later)
    // The share of trades that broke a followed rule, then the share before it was followed
    return RunsLabel::filled(L10n("Not followed on %@ of trades, up from %@ before"), {figure, {before}});
  // The share of trades that broke a followed rule, then the share before it was followed
  return RunsLabel::filled(L10n("Not followed on %@ of trades, down from %@ before"), {figure, {before}});
}

std::vector<Run> FollowingCard::costWords(const CheckIn& checkIn) {
  const auto& breaks = checkIn.breaks;
  if (std::any_of(breaks.begin(), breaks.end(), [](const CheckIn::Break& b) { return !b.cost; }))
    // After “3 trades did not follow it”
    return {{" " + L10n("(no dollar value)")}};
  const double c = checkIn.cost();
  const bool upTo = checkIn.rule.spec.as<RuleSpec::PriceStop>() &&
                    std::any_of(breaks.begin(), breaks.end(), [](const CheckIn::Break& b) { return !b.trip.path; });
  if (c >= 0.005) {
    const Run amount{Display::usd(c), PaletteColor::loss, true};
    std::vector<Run> out{{" "}};
    // After “3 trades did not follow it”
    const std::string words = upTo ? L10n("and cost up to %@") : L10n("and cost about %@");
    for (auto& part : RunsLabel::filled(words, {amount})) out.push_back(std::move(part));
    return out;
  }
  if (c <= -0.005)
    // After “3 trades did not follow it”
    return {{" " + Display::prose(L10n("and made %@ more than with the rule", {Display::usd(-c)}))}};
  // After “3 trades did not follow it”
  return {{", " + L10n("with nearly the same result as the rule")}};
}

FollowingCard::TestDay FollowingCard::testDay(const Experiment& experiment, Date now, const Calendar& calendar) {
  TestDay out;
  out.of = static_cast<std::int64_t>(experiment.on.size());
  const auto count = calendar.daysBetween(experiment.start, calendar.startOfDay(now)).value_or(0);
  out.day = std::min<std::int64_t>(std::max<std::int64_t>(count + 1, 1), out.of);
  out.over = now >= experiment.end();
  return out;
}

void FollowingCard::build() {
  if (shown_) {
    // Out of the card at once, so nothing finds the old content; deleted once the event that
    // rebuilt the card (a click on a button inside it) has returned.
    shown_->hide();
    shown_->setParent(nullptr);
    shown_->deleteLater();
    std::erase_if(retired_, [](const QPointer<QWidget>& old) { return old.isNull(); });
    retired_.emplace_back(shown_);
  }
  testMenu_ = nullptr;
  auto* content = new QWidget;
  content->setObjectName("followingBody");
  auto* stack = new QVBoxLayout(content);
  stack->setSpacing(12);
  if (inputs_.inLens) {
    stack->setContentsMargins(0, 0, 0, 0);
  } else {
    stack->setContentsMargins(20, 18, 20, 18);
  }
  const CheckIn& checkIn = inputs_.checkIn;
  const AdoptedRule& rule = checkIn.rule;
  const Calendar& calendar = inputs_.calendar;
  Figures::text(content, Figures::Key::followedSetting(rule.id), rule.spec.setting());

  // 1. The heading: one follow line inside another pane, the header otherwise.
  if (inputs_.inLens && inputs_.today) {
    // A followed rule's value and the day it was adopted
    stack->addWidget(line(L10n("Following at %@ since %@.", {signedSetting(rule.spec), Fmt::day(rule.adoptedAt, calendar)}),
                          12.5, QFont::DemiBold, PaletteColor::accentInk, content, "followHeading"));
  } else {
    stack->addWidget(header());
  }
  // 2, 3. The value's drift and the random-day test.
  if (auto* part = drift()) stack->addWidget(part);
  if (auto* part = test()) stack->addWidget(part);

  // 4. What the tokens this rule rejected went on to do.
  if (const auto& free = inputs_.freeTest) {
    const Run mean{Display::pct(free->mean, true), free->mean < 0 ? PaletteColor::accent : PaletteColor::loss, true};
    // What the pre-trade check's rejections under a followed rule went on to do
    const std::string text = Display::inflected(
        "Free test: ^[%lld token](inflect: true) this rule rejected (and you didn't buy) averaged %@ at your usual hold time.",
        {whole(free->count), std::string("%@")});
    stack->addWidget(runs(RunsLabel::filled(text, {mean}), 12.5, PaletteColor::body, content, "freeTest"));
  }

  // 5. The price after the rule's own sells.
  if (const auto after = checkIn.afterLine()) {
    const Run median{Display::pct(after->median, true), after->median < 0 ? PaletteColor::accentInk : PaletteColor::lossInk,
                     true};
    // On a followed exit rule: what the price did after the trader sold at the rule's line
    const std::string text = Display::inflected(
        "After ^[%lld sale](inflect: true) when this rule triggered, the median price move over the next 30 days was %@.",
        {whole(after->sales), std::string("%@")});
    auto* words = runs(RunsLabel::filled(text, {median}), 12.5, PaletteColor::body, content, "afterLineText");
    auto* show = button(L10n("Show the Trades"), ButtonKind::edged, {}, content, "showSoldAtLine");
    TradeFocus focus;
    // A chip over the trades sold at a followed rule's line
    focus.title = L10n("Sold at trigger");
    for (const auto& trip : checkIn.soldAtLine) focus.trips.insert(trip.id());
    focus.list = TradeFocus::List::trades;
    connect(show, &QAbstractButton::clicked, this, [this, focus] {
      if (inputs_.show) inputs_.show(focus);
    });
    auto* box = row({words, show}, 8, content);
    box->setObjectName("afterLine");
    stack->addWidget(box);
  }

  // 6. The rule's value in today's market.
  if (const auto& inRegime = inputs_.inRegime) {
    const auto& window = inRegime->second;
    std::string range;
    if (window.range)
      // The range of a rule's value
      range = L10n(" Range: %@ to %@.", {Display::usd(window.range->first, true), Display::usd(window.range->second, true)});
    const bool costly = window.range && window.range->second < 0 && window.blocked < window.killed;
    // What a followed rule did lately in the market's current mood
    const std::string costs = costly ? L10n(" It costs money in this market.") : std::string();
    std::string name = title(inRegime->first);
    name = qtext(name).toLower().toStdString();
    const std::string text =
        Display::inflected("In %@ (last ^[%lld day](inflect: true)): stopped %@ of losses and cut %@ of gains.%@%@",
                           {name, static_cast<long long>(window.days), Display::usd(window.blocked, false),
                            Display::usd(window.killed, false), range, costs});
    stack->addWidget(line(text, 12.5, QFont::Normal, costly ? PaletteColor::lossInk : PaletteColor::body, content,
                          "regimeLine"));
  }

  // 7. The rule-book seal in force when the rule was adopted.
  if (const auto& seal = inputs_.sealed) {
    // The seal of the rule book that a followed rule is in
    const std::string text =
        L10n("Sealed with your rules on %@, %@", {Fmt::day(seal->madeAt, calendar), sealWhere(*seal)});
    auto* label = line(qtext(text).prepend(symbolGlyph("seal").value_or(QString()) + QStringLiteral(" ")).toStdString(), 12,
                       QFont::Normal, PaletteColor::muted, content, "sealLine");
    stack->addWidget(label);
  }

  // 8, 9, 10. The divider, the record and the progress toward the next rule.
  stack->addWidget(new HairlineRule(Qt::Horizontal, content));
  stack->addWidget(record());
  if (inputs_.progress) stack->addWidget(toward(*inputs_.progress));

  // 11. The details, behind their disclosure, once there are trades to tell of.
  if (checkIn.trades > 0) {
    QHBoxLayout* labelRow = nullptr;
    auto* label = across(nullptr, 4, &labelRow);
    // The disclosure of a followed rule's details
    labelRow->addWidget(plainLabel(open_ ? L10n("Show less") : L10n("Show more"), 12, QFont::DemiBold, PaletteColor::muted,
                                   label));
    // The chevron points up while the details are open.
    labelRow->addWidget(new ThemedLabel(symbolGlyph(open_ ? "chevron.up" : "chevron.down").value_or(QString()), 9,
                                        QFont::Bold, PaletteColor::muted, label),
                        0, Qt::AlignVCenter);
    auto* disclosure = new BareButton(label, content);
    disclosure->setObjectName("disclosure");
    connect(disclosure, &QAbstractButton::clicked, this, [this] {
      open_ = !open_;
      // The old content, this button with it, goes once the click has returned.
      build();
    });
    stack->addWidget(disclosure, 0, Qt::AlignLeft);
    if (open_) stack->addWidget(details());
  }

  shown_ = cardUnlessInLens(content, inputs_.inLens, this);
  outer_->addWidget(shown_);
}

QWidget* FollowingCard::header() {
  const CheckIn& checkIn = inputs_.checkIn;
  const AdoptedRule& rule = checkIn.rule;
  QVBoxLayout* rows = nullptr;
  auto* box = column(nullptr, 6, &rows);
  box->setObjectName("header");

  QHBoxLayout* first = nullptr;
  auto* top = across(box, 10, &first);
  if (inputs_.today && inputs_.today->trust) first->addWidget(new TrustMeter(inputs_.today->trust->grade, false, top));
  // The name over its network and value: beside the state control a card this narrow has
  // no room for all four on one line.
  QVBoxLayout* names = nullptr;
  auto* nameColumn = column(top, 2, &names);
  names->addWidget(line(rule.name, 17, QFont::DemiBold, PaletteColor::ink, nameColumn, "ruleName"));
  auto* under = new QWidget(nameColumn);
  // The tag and the value wrap below each other at large text sizes.
  auto* underRow = new FlowLayout(under, 10);
  if (rule.network) {
    auto* tag = new Tag(qtext(rule.network->name()), PaletteColor::muted, PaletteColor::well, under);
    tag->setObjectName("networkTag");
    underRow->addWidget(tag);
  }
  // How long a rule has been followed, and at which value
  // It wraps where the name's column is narrower than it (beside the state control at the
  // largest text sizes).
  auto* since = plainLabel(L10n("At %@ since %@", {signedSetting(rule.spec), Fmt::day(rule.adoptedAt, inputs_.calendar)}),
                           12, QFont::Normal, PaletteColor::muted, under, true);
  since->setObjectName("atSince");
  since->setToolTip(plainToolTip(
      L10n("Following at its value on %@. Vornacle checks every trade opened after that date against it.",
           {Fmt::date(rule.adoptedAt, inputs_.calendar)})));
  underRow->addWidget(since);
  names->addWidget(under);
  first->addWidget(nameColumn, 1);
  first->addSpacing(8);
  if (inputs_.today) {
    auto* control = new RuleStateControl(
        adoptedFullName(rule), RuleState::following, true,
        [this](RuleState state) {
          if (inputs_.set) inputs_.set(state);
        },
        false, {}, {}, top);
    control->setTray(inputs_.tray);
    control->setObjectName("stateControl");
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    first->addWidget(control);
  } else {
    auto* stop = button(L10n("Do Not Follow"), ButtonKind::edged, L10n("Stop following this rule"), top, "doNotFollow");
    connect(stop, &QAbstractButton::clicked, this, [this] {
      if (inputs_.stop) inputs_.stop();
    });
    first->addWidget(stop);
  }
  rows->addWidget(top);
  const std::string advice = Display::prose(Advice::unlabelled(rule.advice.rule));
  if (!advice.empty()) rows->addWidget(line(advice, 14.5, QFont::Normal, PaletteColor::ink, box, "advice"));
  return box;
}

QWidget* FollowingCard::drift() {
  if (!inputs_.today) {
    return line(L10n("Your recent trades don't show this pattern. The rule stays active until you choose Do Not Follow."),
                12, QFont::Normal, PaletteColor::muted, nullptr, "driftGone");
  }
  const auto& moved = inputs_.moved;
  if (!moved) return nullptr;
  auto* words = line(Display::prose(moved->line()), 12, QFont::Normal, PaletteColor::body, nullptr, "driftLine");
  auto* follow = button(L10n("Follow %@", {signedSetting(moved->to)}), ButtonKind::rule,
                        L10n("Follow %@ starting today. Tracking resets today.", {moved->to.setting()}), nullptr,
                        "followDrift");
  connect(follow, &QAbstractButton::clicked, this, [this] {
    if (inputs_.followMoved) inputs_.followMoved();
  });
  auto* box = row({words, follow}, 8, nullptr);
  box->setObjectName("drift");
  return box;
}

QWidget* FollowingCard::test() {
  const AdoptedRule& rule = inputs_.checkIn.rule;
  if (const auto& experiment = rule.experiment) {
    const TestDay day = testDay(*experiment, inputs_.now, inputs_.calendar);
    auto* box = new FilledBox(PaletteColor::well, 12);
    box->setObjectName("testBox");
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    QVBoxLayout* lines = nullptr;
    auto* text = column(box, 4, &lines);
    std::string status;
    if (day.over) {
      // The random-day test of a followed rule has run all its days
      status = L10n("Random-day test complete.");
    } else if (experiment->isOn(inputs_.now, inputs_.calendar)) {
      // A running random-day test: its day, and that the rule applies today
      status = L10n("Random-day test: day %lld of %lld. Today the rule applies.", {whole(day.day), whole(day.of)});
    } else {
      // A running random-day test: its day, and that the rule does not apply today
      status = L10n("Random-day test: day %lld of %lld. Today the rule doesn't apply.", {whole(day.day), whole(day.of)});
    }
    lines->addWidget(line(status, 12.5, QFont::DemiBold, PaletteColor::ink, text, "testStatus"));
    if (const auto& result = inputs_.result) {
      const std::string difference = Display::usd(result->difference, true);
      const std::string low = Display::usd(result->low, true);
      const std::string high = Display::usd(result->high, true);
      const std::string sentence =
          result->done ? L10n("On rule days, daily results averaged %@ vs. other days (range: %@ to %@).",
                              {difference, low, high})
                       : L10n("So far, on days with the rule, the daily average was %@ vs. other days. Range: %@ to %@.",
                              {difference, low, high});
      lines->addWidget(line(Display::prose(sentence), 12.5, QFont::Normal, PaletteColor::body, text, "testComparison"));
      if (result->followed)
        lines->addWidget(line(L10n("You stuck to the rule on %@ of trades on its days.", {Display::pct(*result->followed)}),
                              12.5, QFont::Normal, PaletteColor::muted, text, "testFollowed"));
    }
    layout->addWidget(text, 1, Qt::AlignTop);
    auto* end = button(day.over ? L10n("Close Test") : L10n("Stop Test"), ButtonKind::edged,
                       L10n("End the test. You'll keep following this rule every day."), box, "stopTest");
    connect(end, &QAbstractButton::clicked, this, [this] {
      if (inputs_.stopTest) inputs_.stopTest();
    });
    layout->addWidget(end, 0, Qt::AlignTop);
    return box;
  }
  // No test for positions held open too long, nor for a rule about reloading funds.
  if (isReviewOld(rule.spec) || inputs_.deposits) return nullptr;
  const QString dice = symbolGlyph("dice").value_or(QString());
  auto* start = button((dice + QStringLiteral("\u2002")).toStdString() + L10n("Random-Day Test"), ButtonKind::edged,
                       L10n("Vornacle picks 50% of days at random. Follow the rule on those days, trade as usual on the "
                            "rest, and compare the results at the end."),
                       nullptr, "startTest");
  start->setAccessibleName(qtext(L10n("Random-Day Test")));
  testMenu_ = new QMenu(start);
  testMenu_->setObjectName("testLengths");
  for (const int weeks : Experiment::lengths) {
    // A length of the random-day test
    QAction* item = testMenu_->addAction(qtext(Display::inflected("^[%lld week](inflect: true)", {static_cast<long long>(weeks)})));
    connect(item, &QAction::triggered, this, [this, weeks] {
      if (inputs_.startTest) inputs_.startTest(weeks);
    });
  }
  QMenu* menu = testMenu_;
  connect(start, &QAbstractButton::clicked, start, [start, menu] { menu->popup(start->mapToGlobal(QPoint(0, start->height()))); });
  QHBoxLayout* layout = nullptr;
  auto* box = across(nullptr, 0, &layout);
  layout->addWidget(start);
  layout->addStretch(1);
  return box;
}

QWidget* FollowingCard::record() {
  const CheckIn& checkIn = inputs_.checkIn;
  const bool old = isReviewOld(checkIn.rule.spec);
  if (const auto& deposits = inputs_.deposits) {
    if (deposits->empty())
      return line(L10n("You haven't added funds during a wait since following this rule."), 13, QFont::Normal,
                  PaletteColor::muted, nullptr, "record");
    QVBoxLayout* rows = nullptr;
    auto* box = column(nullptr, 6, &rows);
    box->setObjectName("record");
    double sum = 0;
    double worth = 0;
    for (const auto& tranche : *deposits) {
      sum += tranche.flow.usd;
      worth += tranche.valueNow;
    }
    // Deposits made while a reload rule asked to wait, and what they are worth now
    const std::string text = Display::inflected("You added funds ^[%lld time](inflect: true) during a wait: %@. Worth %@ today.",
                                                {static_cast<long long>(deposits->size()), std::string("%@"), std::string("%@")});
    rows->addWidget(runs(RunsLabel::filled(text, {{Display::usd(sum), std::nullopt, true},
                                                  {Display::usd(worth), sum > worth ? PaletteColor::loss : PaletteColor::ink, true}}),
                         14, PaletteColor::ink, box, "depositsLine"));
    for (std::size_t i = 0; i < std::min<std::size_t>(3, deposits->size()); ++i) {
      const auto& flow = (*deposits)[i].flow;
      rows->addWidget(line(Fmt::day(flow.time, inputs_.calendar) + " \u00b7 " + Display::usd(flow.usd) + " \u00b7 " +
                               MoneyCard::from(flow),
                           12, QFont::Normal, PaletteColor::muted, box, "deposit"));
    }
    return box;
  }
  if (checkIn.trades == 0) {
    return line(old ? L10n("No positions opened since then are still open, so there's nothing to check.")
                    : L10n("No trades since you started following it. The count starts with your next trade."),
                13, QFont::Normal, PaletteColor::muted, nullptr, "record");
  }
  QVBoxLayout* rows = nullptr;
  auto* box = column(nullptr, 12, &rows);
  box->setObjectName("record");

  // A and B: the count and the day strip side by side while they fit.
  auto* top = new QWidget(box);
  auto* flow = new FlowLayout(top, 28);
  QVBoxLayout* countRows = nullptr;
  auto* count = column(top, 2, &countRows);
  count->setObjectName("count");
  QHBoxLayout* figures = nullptr;
  auto* figureRow = across(count, 6, &figures);
  // A negative count would read as nonsense: open trades that broke the rule are not all in
  // the trades counted.
  const std::int64_t kept = std::max<std::int64_t>(0, checkIn.kept());
  auto* number = new ThemedLabel(QString::number(kept), 26, QFont::DemiBold,
                                 checkIn.breaks.empty() ? PaletteColor::accent : PaletteColor::ink, figureRow);
  number->setObjectName("kept");
  QFont tracked = number->font();
  tracked.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
  number->setFont(tracked);
  figures->addWidget(number, 0, Qt::AlignBaseline);
  const std::string of =
      old ? Display::inflected("of ^[%lld open position](inflect: true) followed it", {whole(checkIn.trades)})
          : Display::inflected("of ^[%lld trade](inflect: true) followed it", {whole(checkIn.trades)});
  auto* ofLabel = plainLabel(of, 15, QFont::Medium, PaletteColor::muted, figureRow);
  ofLabel->setObjectName("keptOf");
  figures->addWidget(ofLabel, 0, Qt::AlignBaseline);
  figures->addStretch(1);
  countRows->addWidget(figureRow);
  if (const auto sentence = run(checkIn)) {
    auto* streak = plainLabel(Display::prose(*sentence), 12, QFont::Normal, PaletteColor::muted, count);
    streak->setObjectName("run");
    countRows->addWidget(streak);
  }
  flow->addWidget(count);
  if (!old) flow->addWidget(new DayCellStrip(checkIn.days, checkIn.rule.adoptedAt, inputs_.calendar, top));
  rows->addWidget(top);

  // C: the verdict, below them, wrapping in the card's width.
  QVBoxLayout* verdictRows = nullptr;
  auto* verdict = column(box, 4, &verdictRows);
  verdict->setObjectName("verdict");
  if (const auto& comparison = checkIn.comparison) {
    if (auto parts = shareLine(*comparison))
      verdictRows->addWidget(runs(std::move(*parts), 12.5, PaletteColor::body, verdict, "shareLine"));
  }
  verdictRows->addWidget(cost());
  const bool everyCost = std::all_of(checkIn.breaks.begin(), checkIn.breaks.end(), [](const auto& b) { return b.cost.has_value(); });
  if (checkIn.range && !old && everyCost) {
    verdictRows->addWidget(line(Display::prose(L10n("Cost ranges from %@ to %@.", {Display::usd(checkIn.range->low),
                                                                                  Display::usd(checkIn.range->high)})),
                                12.5, QFont::Normal, PaletteColor::muted, verdict, "costRange"));
  }
  rows->addWidget(verdict);
  return box;
}

QWidget* FollowingCard::cost() {
  const CheckIn& checkIn = inputs_.checkIn;
  const RuleSpec& spec = checkIn.rule.spec;
  const bool old = isReviewOld(spec);
  if (checkIn.breaks.empty()) {
    return line(old ? L10n("No position open longer than %@.", {spec.setting()}) : L10n("All trades since then followed it."),
                12.5, QFont::Normal, PaletteColor::body, nullptr, "cost");
  }
  QVBoxLayout* rows = nullptr;
  auto* box = column(nullptr, 8, &rows);
  box->setObjectName("cost");
  const auto breaks = static_cast<long long>(checkIn.breaks.size());
  std::vector<Run> parts;
  if (old) {
    // Open positions held longer than a followed rule allows
    parts.push_back({Display::inflected("^[%lld position](inflect: true) open over %@", {breaks, spec.setting()}),
                     PaletteColor::ink, true});
  } else {
    // How many trades since following broke the rule
    parts.push_back({Display::inflected("^[%lld trade](inflect: true) broke it", {breaks}), PaletteColor::ink, true});
    for (auto& words : costWords(checkIn)) parts.push_back(std::move(words));
  }
  rows->addWidget(runs(std::move(parts), 12.5, PaletteColor::body, box, "costLine"));
  const QString glyph = symbolGlyph("list.bullet").value_or(QString());
  const std::string title = old ? L10n("Show Them") : L10n("Show the Trades");
  auto* show = button((glyph + QStringLiteral("\u2002")).toStdString() + title, ButtonKind::edged, {}, box, "showBreaks");
  show->setAccessibleName(qtext(title));
  connect(show, &QAbstractButton::clicked, this, [this] {
    if (inputs_.show) inputs_.show(inputs_.breaks);
  });
  rows->addWidget(show, 0, Qt::AlignLeft);
  return box;
}

QWidget* FollowingCard::moneyCell(std::optional<double> value) {
  // No value for an average
  if (!value) return plainLabel(L10n("none"), 12, QFont::Normal, PaletteColor::muted, nullptr);
  return plainLabel(Display::usd(*value, true), 12, QFont::Normal, moneyTint(value), nullptr);
}

QWidget* FollowingCard::details() {
  const CheckIn& checkIn = inputs_.checkIn;
  const RuleSpec& spec = checkIn.rule.spec;
  QVBoxLayout* parts = nullptr;
  auto* box = column(nullptr, 14, &parts);
  box->setObjectName("details");

  // 1. The first trades that broke the rule, as made and as under the rule.
  if (!checkIn.breaks.empty()) {
    QGridLayout* grid = nullptr;
    auto* list = gridBox(box, 16, 6, "breaksList", &grid);
    const std::size_t shown = std::min<std::size_t>(5, checkIn.breaks.size());
    for (std::size_t i = 0; i < shown; ++i) {
      const auto& broken = checkIn.breaks[i];
      const int r = static_cast<int>(i);
      grid->addWidget(plainLabel(broken.trip.symbol, 12, QFont::DemiBold, PaletteColor::ink, list), r, 0);
      grid->addWidget(plainLabel(Fmt::day(broken.trip.openedAt, inputs_.calendar), 12, QFont::Normal, PaletteColor::muted, list),
                      r, 1);
      const std::optional<double> result =
          broken.trip.isClosed() ? std::optional<double>(broken.trip.realizedPnL()) : broken.trip.unrealizedPnL();
      grid->addWidget(plainLabel(Display::usd(result, true), 12, QFont::Normal, moneyTint(result), list), r, 2,
                      Qt::AlignRight);
      // A trade's result if it had followed the rule
      const std::string under = broken.cost ? L10n("%@ with the rule", {Display::usd(*broken.cost, true)}) : std::string();
      grid->addWidget(plainLabel(under, 12, QFont::Normal, PaletteColor::muted, list), r, 3);
    }
    grid->setColumnStretch(4, 1);
    parts->addWidget(list);
    if (checkIn.breaks.size() >= 6) {
      auto* all = button(L10n("Show All %lld", {static_cast<long long>(checkIn.breaks.size())}), ButtonKind::quiet, {}, box,
                         "showAll");
      connect(all, &QAbstractButton::clicked, this, [this] {
        if (inputs_.show) inputs_.show(inputs_.breaks);
      });
      parts->addWidget(all, 0, Qt::AlignLeft);
    }
  }

  // 2. Before following against since.
  if (!isReviewOld(spec)) {
    if (const auto& comparison = checkIn.comparison) {
      QGridLayout* grid = nullptr;
      auto* table = gridBox(box, 24, 4, "comparison", &grid);
      const auto cell = [&](QWidget* widget, int r, int c) {
        grid->addWidget(widget, r, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
      };
      cell(plainLabel(L10n("Your trades"), 12, QFont::Normal, PaletteColor::muted, table), 0, 0);
      const std::string before =
          comparison->days == 1 ? L10n("The day before")
                                : Display::prose(Display::inflected("^[%lld day](inflect: true) before", {whole(comparison->days)}));
      cell(plainLabel(before, 12, QFont::Normal, PaletteColor::muted, table), 0, 1);
      cell(plainLabel(L10n("Since"), 12, QFont::Normal, PaletteColor::muted, table), 0, 2);
      cell(plainLabel(L10n("Not followed"), 12, QFont::Normal, PaletteColor::body, table), 1, 0);
      cell(plainLabel(L10n("%lld of %lld", {whole(comparison->before.broke), whole(comparison->before.trades)}), 12,
                      QFont::Normal, PaletteColor::ink, table),
           1, 1);
      cell(plainLabel(L10n("%lld of %lld", {whole(comparison->since.broke), whole(comparison->since.trades)}), 12,
                      QFont::Normal, PaletteColor::ink, table),
           1, 2);
      cell(plainLabel(L10n("Average loss"), 12, QFont::Normal, PaletteColor::body, table), 2, 0);
      cell(moneyCell(comparison->before.averageLoss), 2, 1);
      cell(moneyCell(comparison->since.averageLoss), 2, 2);
      cell(plainLabel(L10n("Average trade"), 12, QFont::Normal, PaletteColor::body, table), 3, 0);
      cell(moneyCell(comparison->before.perTrade), 3, 1);
      cell(moneyCell(comparison->since.perTrade), 3, 2);
      grid->setColumnStretch(3, 1);
      parts->addWidget(table);
    } else {
      const bool enoughSince = checkIn.trades >= Adoption::tradesToCompare;
      const std::string text =
          enoughSince ? Display::inflected("To compare, Vornacle needs ^[%lld trade](inflect: true) before you followed it. You have %lld.",
                                           {whole(Adoption::tradesToCompare), whole(checkIn.tradesBefore)})
                      : Display::inflected("To compare, Vornacle needs ^[%lld trade](inflect: true) after you followed it. You have %lld.",
                                           {whole(Adoption::tradesToCompare), whole(checkIn.trades)});
      parts->addWidget(line(text, 12, QFont::Normal, PaletteColor::muted, box, "needsTrades"));
    }
  }

  // 3. What a price stop cannot see without the price history.
  if (const auto* stop = spec.as<RuleSpec::PriceStop>()) {
    parts->addWidget(line(Display::prose(L10n("If a trade lacks price history, Vornacle only sees its exit, so a trade that "
                                              "dipped below \u2212%@ and recovered still counts as followed.",
                                              {Fmt::pct(stop->stop)})),
                          12, QFont::Normal, PaletteColor::muted, box, "stopNote"));
  }
  return box;
}

QWidget* FollowingCard::toward(const NextRule::Progress& progress) {
  if (progress.ready()) {
    const QString glyph = symbolGlyph("checkmark.seal.fill").value_or(QString());
    const std::string text = Display::inflected("Ready for the next rule. This one cleared the bar: ^[%lld day](inflect: true), %lld% followed.",
                                                {whole(NextRule::days), 80LL});
    return line((glyph + QStringLiteral(" ")).toStdString() + text, 12.5, QFont::Medium, PaletteColor::accentInk, nullptr,
                "ready");
  }
  QVBoxLayout* rows = nullptr;
  auto* box = column(nullptr, 8, &rows);
  box->setObjectName("toward");
  auto* heading = plainLabel(L10n("Toward the next rule"), 11.5, QFont::DemiBold, PaletteColor::muted, box);
  markAsHeading(heading);
  rows->addWidget(heading);
  auto* meters = new QWidget(box);
  auto* flow = new FlowLayout(meters, 24);
  const auto meter = [meters](double value, bool done, const std::string& label, const char* name) {
    QVBoxLayout* lines = nullptr;
    auto* m = column(meters, 4, &lines);
    m->setObjectName(name);
    QHBoxLayout* topRow = nullptr;
    auto* top = across(m, 4, &topRow);
    if (done)
      topRow->addWidget(new ThemedLabel(symbolGlyph("checkmark").value_or(QString()), 9.5, QFont::Bold, PaletteColor::accentInk, top));
    topRow->addWidget(plainLabel(label, 12, QFont::Normal, done ? PaletteColor::accentInk : PaletteColor::body, top));
    topRow->addStretch(1);
    lines->addWidget(top);
    auto* bar = new InkProgress(value, 4, m);
    bar->setFixedWidth(static_cast<int>(std::lround(zoomed(150))));
    lines->addWidget(bar);
    // One element for assistive technologies: its label and whether it is done.
    m->setAccessibleName(qtext(label));
    m->setAccessibleDescription(qtext(done ? L10n("Done") : L10n("Not done")));
    return m;
  };
  // Days a rule was followed, of the days necessary
  flow->addWidget(meter(static_cast<double>(progress.days) / static_cast<double>(NextRule::days), progress.days >= NextRule::days,
                        Display::inflected("%lld of ^[%lld day](inflect: true)",
                                           {whole(std::min(progress.days, NextRule::days)), whole(NextRule::days)}),
                        "daysMeter"));
  // The share is asked only of trades there are.
  if (const auto share = progress.trades >= 1 ? progress.share() : std::nullopt) {
    // The share of trades that followed a rule, then the share necessary
    flow->addWidget(meter(*share / NextRule::followRate, *share >= NextRule::followRate,
                          L10n("%@ followed, %@ necessary", {Fmt::pct(*share), Fmt::pct(NextRule::followRate)}), "shareMeter"));
  }
  auto* count = plainLabel(Display::inflected("^[%lld trade](inflect: true) since you started following it", {whole(progress.trades)}),
                           12, QFont::Normal, PaletteColor::muted, meters);
  count->setObjectName("towardTrades");
  flow->addWidget(count);
  rows->addWidget(meters);
  return box;
}

}  // namespace qx::app
