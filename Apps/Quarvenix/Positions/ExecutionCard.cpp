/*
 * Draws the pre-trade card of one token from a state and a set of callbacks, and keeps a live copy
 * of it in step with the models. The card builds its whole body in one pass from top to bottom,
 * and builds it again from nothing when the plan form opens or closes, so pointers to its parts
 * hold only until the next build. Static helpers turn the state into texts, tints and yes-or-no
 * choices before any widget is made. A wrapper subscribes to the models, replaces the card on each
 * notice and carries over whether the form was open. Clicks leave through the callbacks, which the
 * wrapper points at the models.
 */
#include "Positions/ExecutionCard.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/FloatingPanel.h"
#include "Model/HotKeys.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Positions/CardRow.h"
#include "Positions/PlanForm.h"
#include "Positions/PreTradeResult.h"
#include "Positions/VerdictBanner.h"
#include "PreTrade/Thesis.h"
#include "Sample/Sample.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/NetworkMark.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Unwind/Unwind.h"

namespace qx::app {

namespace {

/// A box of rounded corners filled with one palette colour, holding its layout's widgets.
class ToneBox : public QWidget {
 public:
  ToneBox(PaletteColor fill, double radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {
    // The colour is looked up while painting, so a theme change needs a repaint and nothing else.
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(fill_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

 private:
  PaletteColor fill_;
  double radius_;
};

/// The row of result dots.
class DotsStrip : public QWidget {
 public:
  DotsStrip(std::vector<ExecutionCard::Dot> dots, QWidget* parent) : QWidget(parent), dots_(std::move(dots)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const double size = zoomed(9);
    // Counts one gap of 6 fewer than there are dots: three dots of size 9 take 3 × 9 + 2 × 6 = 39.
    // The empty case is taken out first because size() is unsigned, and size() - 1 would wrap
    // round to a huge number.
    const double width = dots_.empty() ? 0 : dots_.size() * size + (dots_.size() - 1) * 6;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(size))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = zoomed(9);
    double x = 0;
    for (const auto& dot : dots_) {
      const QColor colour = Theme::color(dot.colour);
      if (dot.ring) {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 2 is centred on the outline, so the ellipse is drawn 1 further in on each
        // side. The ring's outer edge then matches that of a filled dot.
        painter.drawEllipse(QRectF(x + 1, 1, size - 2, size - 2));
      } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, 0, size, size));
      }
      x += size + 6;
    }
  }

 private:
  std::vector<ExecutionCard::Dot> dots_;
};

/// A button title that ends in "…" when its cell is too narrow for it.
class ElidedTitle : public QWidget {
 public:
  ElidedTitle(QString text, double size, QWidget* parent) : QWidget(parent), text_(std::move(text)), size_(size) {
    // The title lies over its button, so the mouse has to pass through it for the click to reach
    // the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With Ignored the layout takes no width from the hint, so a long name cannot push the button
    // wider than its cell. The text is shortened to the width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(10);
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }
  QString text() const { return text_; }
  /// The text as drawn at the current width.
  QString shown() const {
    return TextFit::elided(font(), text_, Qt::ElideRight, width(), "ExecutionCard stamp");
  }
  QSize sizeHint() const override {
    // Measures the whole name, not the shortened one. StampGrid::twoColumns() adds up these hints
    // to learn whether every name fits, so a hint taken from the drawn text would hide that it was
    // cut.
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(PaletteColor::ink));
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The hint depends on text metrics, so the layout is told to ask for it again.
    if (event->type() == QEvent::FontChange) updateGeometry();
  }

 private:
  // Hides QWidget::font() inside this class, so that measuring, shortening and painting all use
  // the same theme font.
  QFont font() const { return Theme::ui(size_, QFont::Medium); }
  QString text_;
  double size_;
};

class StampGrid;

/// The stamp grid's layout: it asks for the height its buttons take at a width, in the
/// columns that width gives. Asked before the grid was laid out, the two-column height left a
/// card too short once the buttons went to one column, its last row against the card's edge.
class StampLayout : public QGridLayout {
 public:
  explicit StampLayout(StampGrid* grid);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  StampGrid* grid_;
};

/// The stamp buttons, two to a row while each shows its whole kind name, one to a row when the
/// card is too narrow for that: a kind's name is what the trader picks by.
class StampGrid : public QWidget {
 public:
  explicit StampGrid(QWidget* parent) : QWidget(parent), grid_(new StampLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(6);
  }
  void add(QWidget* button) {
    buttons_.push_back(button);
    place();
  }
  /// The width two buttons side by side need to show every name whole.
  int twoColumns() const {
    // Each button's need is added up from its inner row: the margins, the hint of each widget and
    // the spacing between them. The button's own hint would not do, as its title is an empty text
    // and the name sits in a child. Both columns get equal stretch, so the widest button counts
    // twice: a widest need of 120 gives 2 × 120 + 6 = 246.
    int widest = 0;
    for (const QWidget* button : buttons_) {
      int need = 0;
      const auto* row = qobject_cast<const QHBoxLayout*>(button->layout());
      if (row) {
        const QMargins margins = row->contentsMargins();
        need = margins.left() + margins.right();
        for (int i = 0; i < row->count(); ++i) {
          if (i > 0) need += row->spacing();
          if (const QWidget* part = row->itemAt(i)->widget()) need += part->sizeHint().width();
        }
      }
      widest = std::max(widest, need);
    }
    return 2 * widest + grid_->horizontalSpacing();
  }
  bool oneColumn() const { return oneColumn_; }

  /// The height the buttons take at a width, in the columns that width gives.
  int heightAt(int width) const {
    // Returns early without buttons, since rows - 1 would otherwise be negative and take a spacing
    // off the height. With four buttons 28 high, two columns give 2 rows and 2 × 28 + 6 = 62,
    // while one column gives 4 × 28 + 3 × 6 = 130. The column count comes from the width asked
    // about and not from oneColumn_, which still describes the last resize.
    if (buttons_.empty()) return 0;
    const int columns = width < twoColumns() ? 1 : 2;
    const int rows = (static_cast<int>(buttons_.size()) + columns - 1) / columns;
    int row = 0;
    for (const QWidget* button : buttons_) row = std::max(row, button->sizeHint().height());
    const QMargins margins = grid_->contentsMargins();
    return margins.top() + margins.bottom() + rows * row + (rows - 1) * grid_->verticalSpacing();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // This has to stay the same test as in heightAt(), or the height reserved would not fit the
    // columns placed. A width exactly equal to the need keeps two columns. Buttons are placed
    // again only when the count changes, so an ordinary resize does not disturb the layout.
    const bool one = width() < twoColumns();
    if (one != oneColumn_) {
      oneColumn_ = one;
      place();
    }
  }

 private:
  void place() {
    // Every button leaves the grid before any is added again, so none is held in two cells. The
    // index then gives the cell: with two columns, the third button (index 2) goes to row 1,
    // column 0.
    for (QWidget* button : buttons_) grid_->removeWidget(button);
    const int columns = oneColumn_ ? 1 : 2;
    // The second column's stretch is put back to 0 for a single column; otherwise the empty column
    // would still claim half of the width.
    for (int column = 0; column < 2; ++column) grid_->setColumnStretch(column, column < columns ? 1 : 0);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
      grid_->addWidget(buttons_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  QGridLayout* grid_;
  std::vector<QWidget*> buttons_;
  bool oneColumn_ = false;
};

StampLayout::StampLayout(StampGrid* grid) : QGridLayout(grid), grid_(grid) {}

// Defined down here because it calls into StampGrid, which is only declared where the layout class
// stands.
int StampLayout::heightForWidth(int width) const { return grid_->heightAt(width); }

// A name without a glyph gives an empty label, not a null pointer, so callers can add the result
// to a layout without a test.
ThemedLabel* symbolLabel(std::string_view name, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(symbolGlyph(name).value_or(QString()), size, QFont::DemiBold, tint, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

ThemedLabel* plain(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  // Plain format draws a text as it is written, even if it holds characters that Qt would
  // otherwise take for markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

WrappedText* wrappedText(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new WrappedText(qtext(text), size, weight, tint, parent);
  label->setTextFormat(Qt::PlainText);
  QSizePolicy policy = label->sizePolicy();
  // Lets the layout ask for the height at the width it gives, so a sentence that wraps to a second
  // line makes the card taller.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

// Installs the box as the owner's layout, so it can be called once per widget. Margins start at
// zero, and a caller that wants some sets them afterwards.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(spacing);
  return box;
}

}  // namespace

// ---- The countdown ----------------------------------------------------------------------------

std::string UnwindCountdown::line(const UnwindCountdowns::Countdown& shown, Date now) {
  // Once vetoed, the text no longer depends on the time, so later ticks set the same sentence
  // again.
  if (shown.vetoed) return L10n("You're holding it. The vault will sell at 5% below the current price, or in 10 minutes.");
  // The second value says why.
  return L10n("The vault sells it in %lld s: %@.",
              {shown.secondsLeft(now), Unwind::reason(shown.tripped, shown.position, shown.reading)});
}

// Builds the line, and below it one of two things while the sale is not vetoed: a hold button if a
// veto callback was given, else the note about the Hard Lock. An empty callback is therefore how
// the caller says that the sale cannot be held. Only the line is refreshed afterwards; a change
// from counting to vetoed needs a new widget.
UnwindCountdown::UnwindCountdown(UnwindCountdowns::Countdown shown, std::function<void()> veto, const Clock& clock, QWidget* parent)
    : QWidget(parent), shown_(std::move(shown)), veto_(std::move(veto)), clock_(clock) {
  setObjectName(QStringLiteral("unwindCountdown"));
  auto* box = column(this, 6);
  box->setContentsMargins(12, 10, 12, 10);
  auto* timed = new QHBoxLayout;
  timed->setSpacing(6);
  timed->addWidget(symbolLabel("bolt.shield.fill", 12.5, PaletteColor::lossInk, this), 0, Qt::AlignTop);
  line_ = wrappedText(line(shown_, clock_.now()), 12.5, QFont::DemiBold, PaletteColor::lossInk, this);
  timed->addWidget(line_, 1);
  box->addLayout(timed);
  if (!shown_.vetoed) {
    if (veto_) {
      hold_ = new AppButton(qtext(L10n("Hold: Stop 5% Under Now, Sell in 10 Minutes")), ButtonKind::edged,
                            shifted(ControlSize::small, zoomStep()), this);
      // Qt can read a tooltip as rich text, so the text is escaped to be shown as written.
      hold_->setToolTip(qtext(L10n("The vault only holds the position under tighter limits, sealed with your plan."))
                            .toHtmlEscaped());
      connect(hold_, &QAbstractButton::clicked, this, [this] {
        if (veto_) veto_();
      });
      box->addWidget(hold_, 0, Qt::AlignLeft);
    } else {
      note_ = wrappedText(L10n("Hard Lock is on. Nothing can block this sale."), 12, QFont::Normal, PaletteColor::muted, this);
      box->addWidget(note_);
    }
  }
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  // One tick a second is enough for a line that shows whole seconds. The timer is a child of this
  // widget and ends with it.
  timer_->start(1000);
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

// Works out the seconds left from the clock each time and keeps no counter, so a late or missed
// tick does not make the figure drift.
void UnwindCountdown::tick() { line_->setText(qtext(line(shown_, clock_.now()))); }

void UnwindCountdown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::lossSoft));
  painter.drawRoundedRect(QRectF(rect()), 11, 11);
}

// ---- The card's readings ------------------------------------------------------------------------

QString ExecutionCard::header(const CardState& state) {
  // An empty symbol falls back to the word "Token". LiveCard uses the same text to name its
  // window, so the title and the card agree.
  return state.symbol.empty() ? qtext(L10n("Token")) : qtext(state.symbol);
}

// Picks the lines worth a row: those in the ok and plan states are passed over, and the first
// three others are kept in the order of the check. With ok, no, plan, no, no, no the result is the
// first three no lines, and the fourth is not shown.
std::vector<PreTradeCheck::Line> ExecutionCard::ruleLines(const PreTradeCheck& check) {
  std::vector<PreTradeCheck::Line> kept;
  for (const auto& line : check.lines) {
    const auto kind = line.state.kind;
    if (kind == PreTradeCheck::State::Case::ok || kind == PreTradeCheck::State::Case::plan) continue;
    kept.push_back(line);
    if (kept.size() == 3) break;
  }
  return kept;
}

std::vector<ExecutionCard::Dot> ExecutionCard::dots(const TrackRecord& record, bool withoutColor) {
  std::vector<Dot> dots;
  // Twelve results still get their dots; from thirteen on the list stays empty, and build() then
  // shows the won and lost counts alone.
  if (record.results.size() > 12) return dots;
  for (const double result : record.results) {
    if (result > 0) {
      dots.push_back({PaletteColor::gain, false});
    } else if (result < 0) {
      // Only a loss can become a ring: where colour cannot be relied on, the shape is what tells
      // it from a gain.
      dots.push_back({PaletteColor::loss, withoutColor});
    } else {
      dots.push_back({PaletteColor::muted, false});
    }
  }
  return dots;
}

// A result of exactly zero counts on neither side, so the two numbers can add up to less than the
// trades. Results of 5, -2 and 0 give "1 won · 1 lost".
std::string ExecutionCard::wonLost(const TrackRecord& record) {
  long long won = 0;
  long long lost = 0;
  for (const double result : record.results) {
    if (result > 0) ++won;
    if (result < 0) ++lost;
  }
  // How many of the trades like this one won and lost.
  return L10n("%lld won · %lld lost", {won, lost});
}

std::string ExecutionCard::recordTitle(const std::optional<TrackRecord>& record) {
  // A record without dimensions was not narrowed to similar trades, hence the wider title. With no
  // record at all the title stays "Trades like it", which suits the "Fewer than 5 similar trades"
  // that recordMain() gives for that case.
  if (record && record->dimensions.empty()) return L10n("All your trades");
  return L10n("Trades like it");
}

// Returns the text together with its tint, so the two cannot disagree. The tint follows the sign
// of the profit: loss below zero, gain above, ink at exactly zero, and muted when there is no
// record.
std::pair<std::string, PaletteColor> ExecutionCard::recordMain(const std::optional<TrackRecord>& record) {
  if (!record) return {L10n("Fewer than 5 similar trades"), PaletteColor::muted};
  const PaletteColor colour = record->pnl < 0   ? PaletteColor::loss
                              : record->pnl > 0 ? PaletteColor::gain
                                                : PaletteColor::ink;
  return {Inflection::inflected("^[%lld trade](inflect: true) · %@",
                                {static_cast<long long>(record->trips.size()), Fmt::usd(record->pnl)}),
          colour};
}

// Three outcomes: no figure for now gives none, even if one for after the buy is set; now alone
// gives "3.2"; both give the pair with an arrow. build() takes a none as a reason to leave the
// figure out.
std::optional<std::string> ExecutionCard::bets(const CardLines& lines) {
  if (!lines.betsNow) return std::nullopt;
  char text[64];
  if (!lines.betsAfter) {
    std::snprintf(text, sizeof text, "%.1f", *lines.betsNow);
  } else {
    std::snprintf(text, sizeof text, "%.1f \u2192 %.1f", *lines.betsNow, *lines.betsAfter);
  }
  return std::string(text);
}

// Two conditions have to hold: a buy callback exists, and the verdict is allowed. A state without
// a check passes the second one, so the button is then enabled on the callback alone.
bool ExecutionCard::vaultEnabled(const CardState& state, bool buyOffered) {
  if (!buyOffered) return false;
  return !state.check || state.check->verdict.kind == PreTradeCheck::Verdict::Case::allowed;
}

// A stamp that holds only a trade type or its anchor still leaves room for a plan. As soon as a
// stop, a target, a longest hold or a reason is set, the plan counts as kept and the button is not
// offered.
bool ExecutionCard::offersPlan(const CardState& state) {
  if (!state.stamp) return true;
  const TradePlan& plan = *state.stamp;
  return !plan.stop && !plan.target && !plan.maxHold && !plan.why;
}

// The digit comes from key(), which also supplies the number in the button's spoken description,
// so the cap and the description name the same key.
QString ExecutionCard::keycap(ThesisClass thesis) {
  return QStringLiteral("Ctrl+Alt+%1").arg(static_cast<long long>(key(thesis)));
}

// ---- The card -------------------------------------------------------------------------------------

ExecutionCard::ExecutionCard(CardState state, Actions actions, bool withoutColor, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), actions_(std::move(actions)), withoutColor_(withoutColor) {
  setObjectName(QStringLiteral("executionCard"));
  // The outer layout and its margins are made once and stay. build() only swaps the single body
  // widget inside it.
  auto* outer = column(this, 0);
  outer->setContentsMargins(16, 14, 16, 14);
  build();
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

// Builds at once, so it is meant for callers outside the card, as LiveCard is. The card's own
// buttons set planning_ themselves and queue the build, because they sit in the body that is to be
// replaced.
void ExecutionCard::setPlanning(bool planning) {
  if (planning_ == planning) return;
  planning_ = planning;
  build();
}

void ExecutionCard::build() {
  if (body_) {
    layout()->removeWidget(body_);
    // deleteLater keeps the old widgets alive until control is back in the event loop, so a
    // handler of one of them that is still running is not cut off.
    body_->deleteLater();
  }
  // Everything that points into the old body is cleared first. Many parts are made only under a
  // condition, so a pointer that this build does not set again would otherwise be left pointing at
  // a deleted widget.
  rows_.clear();
  record_ = nullptr;
  stampButtons_.clear();
  stampedBox_ = nullptr;
  keyHints_.clear();
  vault_ = nullptr;
  planButton_ = nullptr;
  form_ = nullptr;
  countdown_ = nullptr;
  armed_ = nullptr;
  bookSentence_ = nullptr;
  drawnDots_.clear();

  body_ = new QWidget(this);
  auto* parts = column(body_, 0);
  // The cast holds because the constructor installs the layout through column(), which makes a
  // QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(body_);

  // 1. The header.
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // The class name is needed here: the local variable `header` hides the static method of the same
  // name.
  auto* title = new ThemedLabel(ExecutionCard::header(state_), 19, QFont::Bold, PaletteColor::ink, body_);
  title->setTextFormat(Qt::PlainText);
  title->setObjectName(QStringLiteral("cardTitle"));
  title->setAccessibleDescription(QStringLiteral("header"));
  header->addWidget(title);
  header->addWidget(new NetworkMark(state_.asset.network, 18, body_));
  if (state_.held) {
    // The wallet gate holds a buy of this token until it is stamped.
    auto* tag = new Tag(qtext(L10n("Buy held")), PaletteColor::muted, PaletteColor::well, body_);
    tag->setObjectName(QStringLiteral("buyHeld"));
    header->addWidget(tag);
  }
  header->addStretch(1);
  header->addSpacing(6);
  auto* close = new CloseButton(qtext(L10n("Close")), body_);
  close_ = close;
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  header->addWidget(close);
  parts->addLayout(header);

  // 2. The verdict.
  if (state_.check) {
    parts->addSpacing(10);
    parts->addWidget(new VerdictBanner(*state_.check, false, body_));
  }
  // 3. The vault's countdown.
  if (actions_.countdown) {
    parts->addSpacing(10);
    // A countdown needs a clock with it, as the pointer is dereferenced here. LiveCard sets the
    // clock on every rebuild, whether or not a sale is counting down.
    countdown_ = new UnwindCountdown(*actions_.countdown, actions_.veto, *actions_.clock, body_);
    parts->addWidget(countdown_);
  }

  // 4. The rows.
  parts->addSpacing(12);
  const CardLines& lines = state_.lines;
  if (state_.check) {
    for (const auto& line : ruleLines(*state_.check)) {
      const auto glyph = PreTradeResult::glyph(line.state);
      // Not every line yields a bar. With one, the row says the short "Below your minimum" and the
      // bar shows the measure; without one, the full sentence is the main text. The tooltip
      // carries the sentence in both cases.
      auto bar = MeasureBar::make(line, PaletteColor::well);
      const std::string text = Display::prose(line.text);
      QWidget* extra = nullptr;
      if (bar) {
        // Made without a parent because the row it belongs to does not exist yet; CardRow adopts
        // it. The bar's ownership goes the same way: release() gives it up, and the layout makes
        // it a child of `extra`.
        extra = new QWidget;
        auto* box = column(extra, 0);
        box->setContentsMargins(0, 6, 0, 0);
        box->addWidget(bar.release());
      }
      // Over a line of the card: the rule's name.
      CardRow::Content content{glyph.symbol,
                               glyph.tint,
                               line.state.kind == PreTradeCheck::State::Case::no ? PaletteColor::lossSoft
                                                                                 : PaletteColor::well,
                               qtext(L10n("%@ · your rule", {line.rule.name})),
                               // A token's market cap or age under a rule's minimum.
                               extra ? qtext(L10n("Below your minimum")) : qtext(text),
                               std::nullopt,
                               qtext(text)};
      auto* row = new CardRow(std::move(content), extra, body_);
      row->setObjectName(QStringLiteral("ruleRow"));
      rows_.push_back(row);
      parts->addWidget(row);
    }
  }
  {
    // This row is built even without a record; it then holds only the muted text, with no dots,
    // counts, chips or tooltip.
    const auto [main, colour] = recordMain(lines.record);
    QWidget* extra = nullptr;
    if (lines.record) {
      extra = new QWidget;
      auto* box = column(extra, 7);
      box->setContentsMargins(0, 5, 0, 0);
      auto* strip = new QHBoxLayout;
      strip->setSpacing(6);
      drawnDots_ = dots(*lines.record, withoutColor_);
      if (!drawnDots_.empty()) {
        strip->addWidget(new DotsStrip(drawnDots_, extra));
        strip->addSpacing(3);
      }
      auto* counts = plain(wonLost(*lines.record), 11.5, QFont::Normal, PaletteColor::muted, extra);
      counts->setObjectName(QStringLiteral("wonLost"));
      strip->addWidget(counts);
      strip->addStretch(1);
      box->addLayout(strip);
      const auto kinds = lines.record->kinds();
      if (!kinds.empty()) {
        auto* chips = new QWidget(extra);
        auto* flow = new FlowLayout(chips, 5);
        for (const auto& kind : kinds) {
          auto* chip = new Tag(qtext(kind), PaletteColor::body, PaletteColor::well, chips);
          flow->addWidget(chip);
        }
        box->addWidget(chips);
      }
    }
    CardRow::Content content{"clock.arrow.circlepath", PaletteColor::body, PaletteColor::well,
                             qtext(recordTitle(lines.record)), qtext(main), std::nullopt,
                             lines.record ? std::optional(qtext(lines.record->line())) : std::nullopt};
    record_ = new CardRow(std::move(content), extra, body_);
    record_->setObjectName(QStringLiteral("recordRow"));
    // CardRow draws its main line in ink and its content has no field for another tint, so the
    // colour is set once the row exists.
    record_->mainText()->setTint(colour);
    rows_.push_back(record_);
    parts->addWidget(record_);
  }
  // A count of zero is left out as well as a missing one, so the row never says "Linked to 0".
  if (lines.linked && *lines.linked >= 1) {
    auto* row = new CardRow({"person.2", PaletteColor::body, PaletteColor::well, qtext(L10n("Its maker")),
                             qtext(L10n("Linked to %lld of your losses", {static_cast<long long>(*lines.linked)}))},
                            nullptr, body_);
    row->setObjectName(QStringLiteral("makerRow"));
    rows_.push_back(row);
    parts->addWidget(row);
  }
  if (lines.exitImpact) {
    auto* row = new CardRow({"arrow.down.right", PaletteColor::body, PaletteColor::well, qtext(L10n("Your exit")),
                             qtext(L10n("A %@ sale gives up %@", {Fmt::usd(lines.impactSize), Fmt::pct(*lines.exitImpact)})),
                             std::nullopt, qtext(L10n("In the pool right now"))},
                            nullptr, body_);
    row->setObjectName(QStringLiteral("exitRow"));
    rows_.push_back(row);
    parts->addWidget(row);
  }
  // Tests whether an amount is present, not its value, so a limit of zero still gets its row.
  if (lines.allowed) {
    auto* row = new CardRow({"dollarsign.circle", PaletteColor::body, PaletteColor::well, qtext(L10n("Your size")),
                             qtext(L10n("Max you can buy now: %@", {Fmt::usd(*lines.allowed)}))},
                            nullptr, body_);
    row->setObjectName(QStringLiteral("sizeRow"));
    rows_.push_back(row);
    parts->addWidget(row);
  }

  // 5. The armed line.
  const auto betsText = bets(lines);
  const std::string sentence = Display::prose(lines.bookLine());
  // Either part is enough for the tinted box. With guards the label reads "If you buy: …" and the
  // figure gets the word "bets" before it; with bets alone the label is "Separate bets" and the
  // figure stands bare, so the word is not said twice.
  if (betsText || !lines.guards.empty()) {
    parts->addSpacing(2);
    auto* box = new ToneBox(PaletteColor::accentSoft, 10, body_);
    box->setObjectName(QStringLiteral("armedLine"));
    auto* across = new QHBoxLayout(box);
    across->setContentsMargins(12, 10, 12, 10);
    across->setSpacing(8);
    across->addWidget(symbolLabel("pin", 13, PaletteColor::accent, box));
    std::string joined;
    // The separator goes before every guard but the first: "a", "b" and "c" become "a · b · c".
    for (const auto& guard : lines.guards) joined += (joined.empty() ? "" : " · ") + guard;
    // What the followed rules set when the buy fills, as "If you buy: stop at −15%".
    const std::string what = lines.guards.empty() ? L10n("Separate bets") : L10n("If you buy: %@", {joined});
    auto* label = wrappedText(what, 12.5, lines.guards.empty() ? QFont::Normal : QFont::DemiBold, PaletteColor::ink, box);
    label->setObjectName(QStringLiteral("armedText"));
    across->addWidget(label, 1);
    across->addSpacing(6);
    if (betsText) {
      // Separate bets now and after the buy, as 3.2 → 2.6.
      auto* figure = plain(lines.guards.empty() ? *betsText : L10n("bets %@", {*betsText}), 12, QFont::Normal,
                           PaletteColor::muted, box);
      figure->setObjectName(QStringLiteral("armedBets"));
      // The fixed width keeps the figure on one piece, and the sentence beside it wraps instead.
      figure->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
      across->addWidget(figure);
    }
    // The box shows a short form, so the whole sentence goes into the tooltip and the accessible
    // name.
    box->setToolTip(qtext(sentence).toHtmlEscaped());
    box->setAccessibleName(qtext(sentence));
    armed_ = box;
    parts->addWidget(box);
  } else if (!lines.allowed && !(state_.check && state_.check->verdict.kind != PreTradeCheck::Verdict::Case::allowed)) {
    // "None of your active rules limit this buy" only where the verdict lets it through: under
    // a wait or a no, the banner above says what holds it.
    parts->addSpacing(2 + 8);
    bookSentence_ = wrappedText(sentence, 12, QFont::Normal, PaletteColor::muted, body_);
    bookSentence_->setObjectName(QStringLiteral("bookSentence"));
    parts->addWidget(bookSentence_);
  }

  // 6. The stamps.
  parts->addSpacing(14);
  parts->addWidget(stampsBlock());

  // 7. and 8. The vault.
  if (state_.vaultBuy) {
    parts->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    vault_ = new AppButton(qtext(L10n("Buy %@ with the Vault", {Display::usd(*state_.vaultBuy)})), ButtonKind::edged,
                           shifted(ControlSize::small, zoomStep()), body_);
    vault_->setToolTip(
        qtext(L10n("The co-signer on this computer signs the buy, and the keeper submits it. This vault runs on a testnet."))
            .toHtmlEscaped());
    // The button stays visible but disabled when the buy is not allowed, so the amount can still
    // be read.
    vault_->setEnabled(vaultEnabled(state_, static_cast<bool>(actions_.buy)));
    connect(vault_, &QAbstractButton::clicked, this, [this] {
      if (actions_.buy) actions_.buy();
    });
    row->addWidget(vault_);
    row->addWidget(plain(L10n("Testnet"), 12, QFont::Normal, PaletteColor::muted, body_));
    row->addStretch(1);
    parts->addLayout(row);
  }
  // Does not depend on the button above: a vault line is shown even when no vault buy is offered.
  if (state_.vaultLine) {
    parts->addSpacing(8);
    parts->addWidget(wrappedText(Display::prose(*state_.vaultLine), 12, QFont::Normal, PaletteColor::body, body_));
  }

  // 9. The plan.
  if (actions_.keep) {
    if (planning_) {
      parts->addSpacing(12);
      form_ = new PlanForm(state_.asset, state_.symbol,
                           [this](const TradePlan& plan) {
                             // Copied before it is called, since keeping the plan can lead to this
                             // card being replaced, and the call should not depend on the card's
                             // own members.
                             const auto keep = actions_.keep;
                             // The form is inside this call: it is rebuilt away on a later turn.
                             planning_ = false;
                             QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
                             if (keep) keep(plan);
                           },
                           body_);
      parts->addWidget(form_);
    } else if (offersPlan(state_)) {
      parts->addSpacing(12);
      auto* row = new QHBoxLayout;
      row->addStretch(1);
      planButton_ = new AppButton(qtext(L10n("Keep a Plan…")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()),
                                  body_);
      connect(planButton_, &QAbstractButton::clicked, this, [this] {
        const auto onPlan = actions_.onPlan;
        // Set before onPlan runs, so a card that replaces this one during the call opens with the
        // form. The queued build has this card as its context, and Qt drops it if the card is
        // destroyed first.
        planning_ = true;
        QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
        if (onPlan) onPlan();
      });
      row->addWidget(planButton_);
      parts->addLayout(row);
    }
  }
  // The new body may want another height, so the layout around the card is told to ask again.
  updateGeometry();
}

QWidget* ExecutionCard::stampsBlock() {
  // A stamp can hold a plan without a trade type. That case counts as not stamped, and the chooser
  // is shown.
  const bool stamped = state_.stamp && state_.stamp->thesis;
  if (stamped) {
    const ThesisClass thesis = *state_.stamp->thesis;
    // A stamp without an anchor of its own takes the default one of its type, so the "It's wrong
    // …" line can always be written.
    const ThesisAnchor anchor = state_.stamp->anchor.value_or(defaultAnchor(thesis));
    auto* box = new ToneBox(PaletteColor::accentSoft, 10, body_);
    box->setObjectName(QStringLiteral("stampedBox"));
    auto* across = new QHBoxLayout(box);
    across->setContentsMargins(12, 9, 12, 9);
    across->setSpacing(9);
    across->addWidget(symbolLabel("seal.fill", 15, PaletteColor::accent, box), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The kind of trade the buy is stamped as.
    auto* title = plain(L10n("Stamped: %@", {qx::title(thesis)}), 13, QFont::DemiBold, PaletteColor::accentInk, box);
    title->setObjectName(QStringLiteral("stampedTitle"));
    texts->addWidget(title);
    // When the thesis is wrong, as "after 15 minutes".
    auto* wrong = wrappedText(L10n("It's wrong %@.", {anchor.text()}), 12, QFont::Normal, PaletteColor::body, box);
    wrong->setObjectName(QStringLiteral("stampedWrong"));
    texts->addWidget(wrong);
    if (actions_.hotKeys) {
      texts->addSpacing(4);
      auto* hints = new QHBoxLayout;
      hints->setSpacing(12);
      for (const auto& [keys, what] : {std::pair{QStringLiteral("Ctrl+Alt+Enter"), qtext(L10n("Close"))},
                                       std::pair{QStringLiteral("Ctrl+Alt+1\u20134"), qtext(L10n("Change"))}}) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(new Keycap(keys, box));
        pair->addWidget(new ThemedLabel(what, 11.5, QFont::Normal, PaletteColor::muted, box));
        hints->addLayout(pair);
        // Keeps each hint as one text, such as "Ctrl+Alt+Enter Close", made from the same pair
        // that fills the cap and its label.
        keyHints_.push_back(keys + QLatin1Char(' ') + what);
      }
      hints->addStretch(1);
      texts->addLayout(hints);
    }
    across->addLayout(texts, 1);
    box->setAccessibleName(title->text());
    stampedBox_ = box;
    return box;
  }

  auto* chooser = new QWidget(body_);
  chooser->setObjectName(QStringLiteral("stampChooser"));
  auto* box = column(chooser, 6);
  box->addWidget(new SectionLabel(qtext(L10n("Stamp the trade type")), chooser));
  auto* grid = new StampGrid(chooser);
  for (const ThesisClass thesis : allThesisClasses()) {
    const QString name = qtext(qx::title(thesis));
    // The button's own text stays empty because the name is drawn by an ElidedTitle inside it.
    // That is why the accessible name has to be set by hand further down.
    auto* button = new AppButton(QString(), ButtonKind::edged, ControlSize::regular, grid);
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(static_cast<int>(button->metrics().padding), 0,
                               static_cast<int>(button->metrics().padding), 0);
    inside->setSpacing(7);
    if (actions_.hotKeys) {
      auto* cap = new Keycap(keycap(thesis), button);
      // Like the title, the cap lets the mouse through, so a click on it presses the button.
      cap->setAttribute(Qt::WA_TransparentForMouseEvents);
      inside->addWidget(cap);
    }
    inside->addWidget(new ElidedTitle(name, button->metrics().fontSize, button), 1);
    button->setObjectName(QStringLiteral("stamp-") + qtext(std::string(toString(thesis))));
    button->setMinimumWidth(10);
    // Ignored leaves the width to the grid's columns. The room the names need is measured by
    // StampGrid::twoColumns() and not through this button's hint.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The tooltip prefers the anchor suggested for this buy and falls back to the type's default
    // when no suggest callback is set.
    const std::string invalidated = actions_.suggest ? actions_.suggest(thesis).text() : defaultAnchor(thesis).text();
    button->setToolTip(qtext(L10n("Stamp this buy as %@. Invalidated %@.",
                                  {qtext(qx::title(thesis)).toLower().toStdString(), invalidated}))
                           .toHtmlEscaped());
    button->setAccessibleName(name);
    button->setAccessibleDescription(
        actions_.hotKeys ? qtext(L10n("Control Alt %lld", {static_cast<long long>(key(thesis))})) : QString());
    // The type is captured by value, since the loop variable is gone by the time of the click.
    connect(button, &QAbstractButton::clicked, this, [this, thesis] {
      if (actions_.stamp) actions_.stamp(thesis);
    });
    grid->add(button);
    stampButtons_.push_back(button);
  }
  box->addWidget(grid);
  return chooser;
}

void ExecutionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen of width 1 is centred on its path, so the path is moved in by half a pixel to fill whole
  // pixels. At a width of 300 it runs from 0.5 to 299.5, and the line covers the first and the
  // last pixel column without being cut.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(Theme::color(state_.held ? PaletteColor::loss : PaletteColor::hairline), 1));
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(outline, 16, 16);
}

// ---- The live card ---------------------------------------------------------------------------------

LiveCard::LiveCard(const Published& published, PositionsModel& positionsModel, VaultModel& vaultModel,
                   SettingsModel& settingsModel, QWidget* parent)
    : QWidget(parent),
      published_(published),
      positionsModel_(positionsModel),
      vaultModel_(vaultModel),
      settingsModel_(settingsModel) {
  setObjectName(QStringLiteral("liveCard"));
  column(this, 0);
  // All sources lead to the same full rebuild, so no handler has to know which part of the card
  // its change touches. The subscriptions are kept in watches_, and the call at the end builds the
  // first card.
  watches_.push_back(positionsModel_.card.subscribe([this] { rebuild(); }));
  watches_.push_back(settingsModel_.hotKeys.subscribe([this] { rebuild(); }));
  watches_.push_back(published_.review.subscribe([this] { rebuild(); }));
  watches_.push_back(vaultModel_.firewall->countdowns.subscribe([this] { rebuild(); }));
  watches_.push_back(vaultModel_.firewall->watchHardLock([this] { rebuild(); }));
  rebuild();
}

LiveCard::~LiveCard() = default;

void LiveCard::rebuild() {
  if (card_) {
    // Read from the old card before it goes, since opening or closing the form changes the flag
    // there and not here.
    planning_ = card_->planning();
    layout()->removeWidget(card_);
    // deleteLater takes effect only in the event loop, so the old card is hidden now; otherwise it
    // could still show beside the new one.
    card_->hide();
    card_->deleteLater();
    card_ = nullptr;
  }
  // With no card in the model the wrapper stays empty. card_ is already null here, so nothing
  // points at the old card.
  if (!positionsModel_.card->has_value()) return;
  ExecutionCard::Actions actions;
  actions.suggest = [this](ThesisClass thesis) { return positionsModel_.suggestAnchor(thesis); };
  actions.stamp = [this](ThesisClass thesis) { positionsModel_.stamp(thesis); };
  actions.close = [this] { positionsModel_.closeCard(); };
  // With sample data the callback stays empty, which makes the card leave out its plan section,
  // both button and form.
  if (!published_.showsSample()) actions.keep = [this](const TradePlan& plan) { positionsModel_.keepCardPlan(plan); };
  actions.onPlan = [this] { positionsModel_.cancelCardClosing(); };
  // The vault's sale of this token counting down, and the trader's veto unless the Hard Lock
  // is on.
  if (auto countdown = vaultModel_.firewall->countdowns->on((*positionsModel_.card)->asset.address)) {
    // Under the Hard Lock no veto is set, and the countdown then shows its note instead of the
    // hold button. The id is copied into the callback before the countdown is moved into the
    // actions below.
    if (!vaultModel_.firewall->hardLock())
      actions.veto = [this, id = countdown->position.id] { vaultModel_.vetoUnwind(id); };
    actions.countdown = std::move(countdown);
  }
  actions.clock = &published_.wallClock();
  // Set on every rebuild, so in the live card it is the verdict alone that enables or disables the
  // vault button.
  actions.buy = [this] { vaultModel_.buyWithVault(); };
  // Key hints only where the keys can work: no grab is possible on Wayland.
  actions.hotKeys = *settingsModel_.hotKeys && HotKeys::shared().available();
  card_ = new ExecutionCard(**positionsModel_.card, std::move(actions), false, this);
  if (planning_) card_->setPlanning(true);
  layout()->addWidget(card_);
  // Shown at once, so that the panel's height counts it (a child added to a window on
  // screen waits for the event loop to show it).
  card_->show();
  // The panel takes its height from its card when shown; a card that grew or shrank since
  // sets it again.
  // Named after its token, as a screen reader lists the windows: the panel's window takes the
  // card's name.
  setAccessibleName(qtext(L10n("Check %@", {ExecutionCard::header(**positionsModel_.card).toStdString()})));
  // window() returns this widget itself when it has no window around it, and there is then no
  // panel to fit. The accessible name is set before this point because the window title is read
  // back from it.
  if (QWidget* panel = window(); panel != this) {
    FloatingPanel::fitToCard(*panel);
    panel->setWindowTitle(accessibleName());
  }
}

}  // namespace qx::app
