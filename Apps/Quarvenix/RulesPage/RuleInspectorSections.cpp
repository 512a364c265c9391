/*
 * Builds the rule inspector's widgets from one set of inputs: a header, a scrolling column of
 * sections and a footer, with the texts, figures and conditions taken from RuleInspect. New
 * inputs, a pick on the strip and the trial's buttons all end in a full rebuild that replaces
 * these parts, while the trial, the copied mark and the hovered segment live in members and carry
 * over. Hovering and an arriving replay refresh only their own corner. A tried value is replayed
 * by a Task, whose result is dropped when the widget has gone or the trial has moved on.
 */
#include <QClipboard>
#include <QGridLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Charts/GapFigures.h"
#include "Charts/PricePathChart.h"
#include "Charts/RangeDraws.h"
#include "Foundation/L10n.h"
#include "LensViews/ReplayHero.h"
#include "Model/Async.h"
#include "Rules/RuleChecker.h"
#include "RulesPage/RuleInspector.h"
#include "Theme/SensitivityStrip.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/RangeBar.h"
#include "Theme/NetworkMark.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

/// The footer's ground: a hairline along its top, repainted when the appearance changes.
class Ground : public QWidget {
 public:
  explicit Ground(QWidget* parent = nullptr) : QWidget(parent) {
    // The colour is looked up at each paint, so asking for a repaint is enough to pick up the new
    // one. Naming this as the context ends the connection together with the widget.
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
  }
};

ThemedLabel* wrappedLabel(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  // QLabel otherwise guesses the format from the content, and a rule text holding a character such
  // as < could be taken for markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

ThemedLabel* oneLine(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

/// A well-coloured rounded box inset by `outside` in a holder, its content `inside` it in a
/// column with 8 points between rows: the holder, the box and the column.
struct WellBox {
  QWidget* holder;
  QWidget* box;
  QVBoxLayout* column;
};
// The holder carries the outside margins, so the fill covers only the box inside them. Callers
// place the holder in their layout, give their content the box as parent and add it to the column.
// With a null parent the holder gets one when it is added to a layout.
WellBox wellBox(QMargins outside, QMargins inside, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(outside);
  auto* box = new FilledBox(PaletteColor::well, 10, holder);
  holderLayout->addWidget(box);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(inside);
  column->setSpacing(8);
  return {holder, box, column};
}

/// A button title led by a symbol's glyph, as the other buttons of the rules page are.
QString withGlyph(const char* symbol, const std::string& title) {
  // Without a glyph for the symbol the title stands alone, with no leading space.
  const auto glyph = symbolGlyph(symbol);
  return glyph ? *glyph + " " + qtext(title) : qtext(title);
}

// Works on a copy of the label's current font, so it keeps the size and weight set before it. The
// spacing is in pixels, and a negative value such as -0.3 draws the letters together.
void tracked(QWidget* label, double tracking) {
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  label->setFont(font);
}

}  // namespace

// The inputs must be in place before rebuild, which reads them for every part. The frame layout is
// made once here; later rebuilds swap only the widgets inside it.
RuleInspector::RuleInspector(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), alive_(std::make_shared<bool>(true)) {
  fillGround(this, PaletteColor::surface);
  frame_ = new QVBoxLayout(this);
  frame_->setContentsMargins(0, 0, 0, 0);
  frame_->setSpacing(0);
  rebuild();
}

// Lowers the flag that the replay's completion in startRun tests before it touches a member.
RuleInspector::~RuleInspector() { *alive_ = false; }

void RuleInspector::setInputs(Inputs inputs) {
  // Compared before the move below, which overwrites the rule shown so far.
  const bool otherRule = inputs.rule.id() != inputs_.rule.id();
  inputs_ = std::move(inputs);
  if (otherRule) {
    trial_.ruleChanged();
    // The copy control reads "Copy as Text" again for every rule.
    copied_ = false;
  }
  rebuild();
}

std::vector<std::string> RuleInspector::sectionTitles() const { return titles_; }

// isHidden reports an explicit hide, so the text can be read even when the window was never shown;
// isVisible would be false then.
QString RuleInspector::previewText() const { return preview_ && !preview_->isHidden() ? preview_->text() : QString(); }

void RuleInspector::rebuild() {
  // Read before the old scroll area is let go, to hand to the new bar once its column is in place.
  const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  for (QWidget* old : {header_, static_cast<QWidget*>(scroll_), footer_}) {
    // On the first build, from the constructor, all three are still null.
    if (!old) continue;
    // Deletion waits for the event loop because a rebuild can start in a click handler of a button
    // inside these very parts, such as the trial's Back button. Destroying the sender during its
    // own signal would crash. Until then the old part has to be hidden, or it would show next to
    // its replacement.
    old->hide();
    old->deleteLater();
  }
  // The pointers below refer into the tree just dropped, and some sections are not built again for
  // every rule, so a stale one could otherwise be handed out. captions_ and preview_ need no
  // reset: the state section is on every list and assigns both.
  titles_.clear();
  stateControl_ = nullptr;
  trialHost_ = nullptr;
  trialLayout_ = nullptr;
  trialBox_ = nullptr;
  since_ = nullptr;
  copyButton_ = nullptr;

  header_ = header();
  frame_->addWidget(header_);

  scroll_ = new QScrollArea(this);
  // Named for a screen reader after the rule it scrolls through.
  scroll_->setAccessibleName(qtext(inputs_.rule.fullName()));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Has no parent until setWidget passes it to the scroll area, which then owns it.
  column_ = new QWidget;
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 18);
  column->setSpacing(0);

  const RuleBook::Rule& rule = inputs_.rule;
  // Found once and used twice: its presence decides whether the section shows, and the section
  // then tells its story. It points into inputs_.closed, which stays untouched while the parts are
  // built.
  const auto example = RuleInspect::exampleTrip(rule, inputs_.closed);
  RuleInspect::SectionInputs in;
  in.frequency = inputs_.frequency.has_value();
  in.example = example.has_value();
  in.trust = rule.trust.has_value();
  in.sensitivity = inputs_.sensitivity.has_value();
  in.keeps = rule.keeps.has_value();
  in.blend = rule.blend.has_value();
  in.since = static_cast<bool>(inputs_.since);
  // The dereferences in this switch rest on the flags set above: a section is listed only when the
  // value it reads is there.
  for (const RuleInspect::Section which : RuleInspect::sections(in)) {
    QWidget* part = nullptr;
    switch (which) {
      case RuleInspect::Section::stateControl: part = stateSection(); break;
      case RuleInspect::Section::onItsTrades: part = onItsTradesSection(); break;
      case RuleInspect::Section::frequency: part = frequencySection(); break;
      case RuleInspect::Section::example: part = exampleSection(*example); break;
      case RuleInspect::Section::trust: part = trustSection(*rule.trust); break;
      case RuleInspect::Section::otherValues: part = otherValuesSection(); break;
      case RuleInspect::Section::blend: part = blendLine(*rule.blend); break;
      case RuleInspect::Section::since: {
        // The card is built anew on each rebuild, since the previous one went away with the old
        // column.
        since_ = inputs_.since();
        // The section that holds the following card of a followed rule
        part = section(L10n("Lightweight signals, stored on this computer only for 90 days"), nullptr, since_);
        break;
      }
    }
    // Adding a part to the column's layout also gives it its parent; the sections are created
    // without one.
    if (part) column->addWidget(part);
  }
  // Takes up the spare height, so that a short list of sections stays at the top.
  column->addStretch(1);
  scroll_->setWidget(column_);
  frame_->addWidget(scroll_, 1);
  scroll_->verticalScrollBar()->setValue(scrolled);

  footer_ = footer();
  frame_->addWidget(footer_);
}

QWidget* RuleInspector::header() {
  const RuleBook::Rule& rule = inputs_.rule;
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(18, 14, 12, 10);
  row->setSpacing(8);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(5);

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  auto* name = wrappedLabel(rule.name, 20, QFont::Bold, PaletteColor::ink, box);
  tracked(name, -0.3);
  // Caps the name at two lines: with a line spacing of 24 the limit is 49 pixels. A longer name is
  // cut there, so it cannot push the sections down.
  name->setMaximumHeight(static_cast<int>(std::ceil(name->fontMetrics().lineSpacing() * 2 + 1)));
  markAsHeading(name);
  nameRow->addWidget(name, 1);
  if (rule.network()) nameRow->addWidget(new NetworkMark(*rule.network(), 18, box), 0, Qt::AlignVCenter);
  lines->addLayout(nameRow);

  auto* ruleRow = new QHBoxLayout;
  ruleRow->setSpacing(4);
  ThemedLabel* text = nullptr;
  // A written rule shows its own program line, untidied and in a monospaced font, since its
  // characters matter as code. Any other rule shows its tidied sentence.
  if (rule.insight.spec && rule.insight.spec->as<RuleProgram>()) {
    text = wrappedLabel(rule.insight.spec->as<RuleProgram>()->line(), 12.5, QFont::Normal, PaletteColor::ink, box);
    QFont mono = text->font();
    mono.setFamily("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    text->setFont(mono);
  } else {
    text = wrappedLabel(Display::prose(rule.text), 14, QFont::Medium, PaletteColor::ink, box);
  }
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ruleRow->addWidget(text, 1, Qt::AlignTop);
  ruleRow->addWidget(new AboutButton(qtext(Display::prose(rule.insight.detail)), nullptr, box), 0, Qt::AlignTop);
  lines->addLayout(ruleRow);
  lines->addWidget(oneLine(rule.kind, 11.5, QFont::Normal, PaletteColor::muted, box));
  row->addLayout(lines, 1);
  row->addSpacing(4);
  if (inputs_.close) {
    auto* close = new CloseButton(qtext(L10n("Close the rule")), box);
    connect(close, &QAbstractButton::clicked, this, [this] {
      // The action is read from inputs_ at the time of the click and not copied, which is why it
      // is tested again here.
      if (inputs_.close) inputs_.close();
    });
    row->addWidget(close, 0, Qt::AlignTop);
  }
  return box;
}

QWidget* RuleInspector::stateSection() {
  const RuleBook::Rule& rule = inputs_.rule;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 4, 18, 0);
  column->setSpacing(4);
  // The control reports back through two callbacks: a chosen state goes to the owner, and pointer
  // moves go to hover, which swaps the captions for the preview. Choosing a state changes nothing
  // here by itself; the new one shows once setInputs brings it.
  stateControl_ = new RuleStateControl(
      rule.fullName(), inputs_.state, rule.insight.spec.has_value(),
      [this](RuleState state) {
        if (inputs_.set) inputs_.set(state);
      },
      true, inputs_.preview ? RuleStateControl::Preview(inputs_.preview) : RuleStateControl::Preview{},
      [this](RuleState state, bool entered) { hover(state, entered); }, box);
  stateControl_->setTray(inputs_.tray);
  column->addWidget(stateControl_);

  // The captions and the preview share one place; the preview covers the captions.
  auto* under = new QWidget(box);
  auto* stack = new QGridLayout(under);
  stack->setContentsMargins(0, 0, 0, 0);
  captions_ = new QWidget(under);
  auto* captions = new QHBoxLayout(captions_);
  captions->setContentsMargins(0, 0, 0, 0);
  captions->setSpacing(0);
  const std::pair<RuleState, std::string> words[] = {
      // What each state of a rule means, under its segment
      {RuleState::off, L10n("Not used")},
      {RuleState::trying, L10n("In the replay")},
      {RuleState::following, inputs_.tray ? L10n("+ tray") : L10n("+ panel")},
  };
  for (const auto& [state, word] : words) {
    // Only the caption of the state given in the inputs is emphasised, not the one under the
    // pointer.
    const bool on = state == inputs_.state;
    auto* caption = oneLine(word, 11, on ? QFont::DemiBold : QFont::Normal,
                            on ? PaletteColor::accentInk : PaletteColor::muted, captions_);
    caption->setAlignment(Qt::AlignCenter);
    // A third each, under its segment; a caption wider than its third ("In the replay" at the
    // largest text size) keeps its whole width and the others share what is left.
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    captions->addWidget(caption, 1);
  }
  stack->addWidget(captions_, 0, 0);
  preview_ = oneLine("", 11, QFont::Medium, PaletteColor::accentInk, under);
  preview_->setAlignment(Qt::AlignCenter);
  // Ignored keeps the preview's length out of the width calculation; a long sentence would
  // otherwise widen the whole column.
  preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Added after the captions and into the same grid cell, so it lies on top of them.
  stack->addWidget(preview_, 0, 0);
  under->setAccessibleName({});
  column->addWidget(under);
  // Runs last because it needs both widgets. The hovered segment survives a rebuild, so a preview
  // that was showing is filled in again at once.
  refreshCaptions();
  return box;
}

void RuleInspector::hover(RuleState state, bool entered) {
  if (entered) {
    hovered_ = state;
  } else if (hovered_ == state) {
    hovered_.reset();
  }
  refreshCaptions();
}

void RuleInspector::refreshCaptions() {
  if (!preview_ || !captions_) return;
  std::optional<std::string> text;
  // The preview function may return none for a state; the captions then show as if nothing were
  // hovered.
  if (hovered_ && inputs_.preview) text = inputs_.preview(*hovered_);
  preview_->setText(text ? qtext(*text) : QString());
  preview_->setVisible(text.has_value());
  // The captions keep their room while the preview covers them.
  auto* effect = captions_;
  for (QObject* child : effect->children()) {
    // The cast skips the children that are not labels, such as the layout.
    if (auto* label = qobject_cast<QLabel*>(child)) {
      QPalette palette = label->palette();
      QColor color = palette.color(QPalette::WindowText);
      // Only the alpha changes, so the tint of each caption is still there when the preview ends.
      color.setAlphaF(text ? 0 : 1);
      palette.setColor(QPalette::WindowText, color);
      label->setPalette(palette);
    }
  }
}

QWidget* RuleInspector::section(const std::string& title, QWidget* trailing, QWidget* content) {
  // Recorded here, so sectionTitles lists exactly the sections built through this method, in build
  // order. The state control and the blend line have no title and do not appear.
  titles_.push_back(title);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 18, 18, 0);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  // A long title (the following card's) wraps rather than widen the column past its pane.
  auto* label = new SectionLabel(qtext(title), box);
  label->setWordWrap(true);
  head->addWidget(label, 1, Qt::AlignVCenter);
  // Both trailing and content may be null; a section then shows just its heading or its heading
  // and body.
  if (trailing) head->addWidget(trailing, 0, Qt::AlignVCenter);
  column->addLayout(head);
  if (content) column->addWidget(content);
  return box;
}

QWidget* RuleInspector::onItsTradesSection() {
  const RuleBook::Rule& rule = inputs_.rule;
  const RuleInspect::OnItsTrades form = RuleInspect::onItsTrades(rule, inputs_.closed);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  switch (form.form) {
    case RuleInspect::OnItsTrades::Form::noValues:
      // What a rule that touches no trade and keeps nothing shows
      column->addWidget(oneLine(L10n("Changes no values"), 17, QFont::DemiBold, PaletteColor::muted, content));
      break;
    case RuleInspect::OnItsTrades::Form::reminder:
      column->addWidget(oneLine(form.countLine, 20, QFont::DemiBold, PaletteColor::ink, content));
      column->addSpacing(8);
      column->addWidget(wrappedLabel(
          L10n("Reminders have no dollar impact to test. They aren't graded and don't change your numbers."), 12,
          QFont::Normal, PaletteColor::muted, content));
      break;
    case RuleInspect::OnItsTrades::Form::keeps: {
      // The keeps form arises only when the rule has a keeps amount, so this value is present.
      const double keeps = *rule.keeps;
      auto* line = new QWidget(content);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      // The word before what a rule keeps
      row->addWidget(oneLine(L10n("Keeps"), 12.5, QFont::DemiBold, PaletteColor::accentInk, line), 0, Qt::AlignBaseline);
      row->addStretch(1);
      auto* amount = oneLine(Display::usd(keeps, true), 24, QFont::Bold, RuleInspect::keepsColor(keeps, inputs_.state), line);
      tracked(amount, -0.4);
      row->addWidget(amount, 0, Qt::AlignBaseline);
      // Gives the row one name for a screen reader, so the word and its amount belong together,
      // although they are separate labels.
      line->setAccessibleName(qtext(L10n("Keeps") + " " + Display::usd(keeps, true)));
      column->addWidget(line);
      // With no counted trade the traded result is 0 and the result with the rule is the keeps
      // amount itself, so the bars would compare nothing.
      if (form.counted > 0) {
        column->addSpacing(2);
        column->addWidget(new GapBar(form.traded, form.ruled,
                                     GapBar::Labels{L10n("As you traded"), L10n("With this rule")}, false, content));
      }
      // Independent of the bars above: a rule without counted trades still shows its range when it
      // has one.
      if (rule.range) {
        column->addSpacing(8);
        auto* label = new QWidget;
        auto* labelColumn = new QVBoxLayout(label);
        labelColumn->setContentsMargins(0, 0, 0, 0);
        labelColumn->setSpacing(2);
        // The caption under the bar of what a rule likely keeps
        auto* bar = new RangeBar(keeps, rule.range->low, rule.range->high, L10n("likely range"), label);
        bar->setFixedWidth(static_cast<int>(zoomed(190)));
        labelColumn->addWidget(bar);
        auto* range = new RangeDraws(*rule.range, true, label, content);
        range->setToolTip(plainToolTip(RuleInspect::rangeHelp(*rule.range, inputs_.calendar)));
        column->addWidget(range, 0, Qt::AlignLeft);
      }
      break;
    }
  }
  return section(form.title, nullptr, content);
}

QWidget* RuleInspector::frequencySection() {
  // The section of how often a rule would have acted
  return section(L10n("How often it triggers"), nullptr, new FrequencyLines(*inputs_.frequency, inputs_.tray));
}

QWidget* RuleInspector::exampleSection(const RuleInspect::Example& example) {
  const RuleBook::Rule& rule = inputs_.rule;
  // Refers into inputs_.closed and is good only while this section is being built; nothing that
  // runs later may hold on to it.
  const RoundTrip& trip = *example.trip;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(wrappedLabel(RuleInspect::happened(trip, inputs_.calendar), 12.5, QFont::Normal, PaletteColor::body, content));
  // The accent marks a sentence about what the rule did to the trade; the plain ink marks a trade
  // that broke a reminder.
  column->addWidget(wrappedLabel(RuleInspect::effectLine(rule, trip, example.effect), 12.5, QFont::DemiBold,
                            example.effect ? PaletteColor::accentInk : PaletteColor::ink, content));
  // Only a trade with a recorded path gets a chart, and only a price-stop rule adds its stop line
  // to it.
  if (trip.path) {
    std::optional<PathChart::Stop> stop;
    if (const auto line = RuleInspect::exampleStop(rule)) stop = PathChart::Stop{line->first, line->second};
    auto* chart = new PricePathChart(trip, *trip.path, stop, std::nullopt, std::nullopt, content);
    chart->setFixedHeight(static_cast<int>(zoomed(120)));
    column->addSpacing(10);
    column->addWidget(chart);
    column->addSpacing(10);
  }
  auto* open = new AppButton(qtext(L10n("Show the Trade")), ButtonKind::edged, ControlSize::small, content);
  open->setToolTip(plainToolTip(L10n("Open this trade in the rule's trade list")));
  // Built now and copied into the handler, because a click can come after new inputs have replaced
  // the trade.
  const TradeFocus focus = RuleInspect::exampleFocus(rule, trip);
  connect(open, &QAbstractButton::clicked, this, [this, focus] {
    if (inputs_.show) inputs_.show(focus);
  });
  column->addWidget(open, 0, Qt::AlignLeft);
  // Over the example trade: the trade the rule changes most, or the latest one it touched
  auto* caption = oneLine(example.effect ? L10n("The largest change") : L10n("The latest trade"), 11.5, QFont::Normal,
                          PaletteColor::muted, nullptr);
  // The section that tells one trade's story
  return section(L10n("Example"), caption, content);
}

QWidget* RuleInspector::trustSection(const Trust& trust) {
  auto* badge = new QWidget;
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->setSpacing(6);
  badgeRow->addWidget(new TrustMeter(trust.grade, false, badge), 0, Qt::AlignVCenter);
  badgeRow->addWidget(oneLine(Trust::name(trust.grade), 12.5, QFont::DemiBold, PaletteColor::ink, badge));
  badge->setToolTip(plainToolTip(TrustMeter::meaning(trust.grade)));
  // Puts the grade into words for a screen reader; the explanation of the grade is left to the
  // tooltip.
  badge->setAccessibleName(qtext(Trust::name(trust.grade)));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  for (const Trust::Check& check : trust.checks) {
    auto* line = new QWidget(content);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto [glyph, tint] = RuleInspect::markSymbol(check.level);
    auto* mark = oneLine(glyph, 13, QFont::Bold, tint, line);
    // One width for every mark, whatever its glyph, so that the texts of the checks start at the
    // same edge.
    mark->setFixedWidth(static_cast<int>(zoomed(16)));
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(wrappedLabel(Display::prose(check.text), 12.5, QFont::Normal, PaletteColor::body, line), 1);
    // Speaks the verdict in words, since the glyph and its colour carry it only for the eye.
    line->setAccessibleName(qtext(RuleInspect::spokenCheck(check)));
    column->addWidget(line);
  }
  // The section of a rule's trust grade and its checks
  return section(L10n("How much to trust it"), badge, content);
}

QWidget* RuleInspector::otherValuesSection() {
  const RuleBook::Rule& rule = inputs_.rule;
  const Sensitivity& sensitivity = *inputs_.sensitivity;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  SensitivityStrip::Pick pick;
  // Without a follow action or a spec the strip gets an empty pick, so no trial can start from it.
  // The method needs this-> because the local variable of the same name hides it.
  if (inputs_.followAt && rule.insight.spec) pick = [this](const Sensitivity::Point& point) { this->pick(point); };
  std::optional<std::string> picked;
  // The strip is told the picked label when it is made, so a new highlight needs a new strip.
  if (trial_.tried()) picked = trial_.tried()->label;
  column->addWidget(new SensitivityStrip(sensitivity, picked, pick, 26, 54, content));
  // A place of its own for the trial box, so an arriving replay can swap the box without touching
  // the strip or the scroll position.
  trialHost_ = new QWidget(content);
  trialLayout_ = new QVBoxLayout(trialHost_);
  trialLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(trialHost_);
  // An empty note is left out as well; noteShown looks only at a match with the trust checks and
  // would let it pass.
  if (RuleInspect::noteShown(sensitivity.note, rule.trust) && !sensitivity.note.empty()) {
    column->addSpacing(6);
    column->addWidget(wrappedLabel(Display::prose(sensitivity.note), 12, QFont::Normal, PaletteColor::muted, content));
  }
  // Has to come after the host and its layout are set, since rebuildTrial returns at once without
  // a host.
  rebuildTrial();
  // The section of a rule replayed at nearby values
  return section(L10n("At other values"), nullptr, content);
}

void RuleInspector::pick(const Sensitivity::Point& point) {
  // Stores the point and no more. The run starts further along: rebuild makes this section again,
  // which calls rebuildTrial, and that calls startRun.
  trial_.pick(point);
  // The strip's highlight follows the pick.
  rebuild();
}

void RuleInspector::followTried() {
  if (!trial_.tried()) return;
  // Looked up before the trial is cleared, because clearing removes the label it is matched by.
  const auto spec = RuleInspect::variantSpec(inputs_.rule.insight.spec, trial_.tried()->label);
  if (spec && inputs_.followAt) inputs_.followAt(*spec);
  // The trial closes even when no variant matched and nothing was followed.
  trial_.clear();
  rebuild();
}

void RuleInspector::backToOwn() {
  trial_.clear();
  rebuild();
}

// Asks the trial for a run and, when it grants one, replays the variant in a Task. It can be
// called on every redraw of the box: the trial grants one run per picked label, so repeated calls
// cost only the lookup.
void RuleInspector::startRun() {
  const auto& tried = trial_.tried();
  if (!tried) return;
  const auto spec = RuleInspect::variantSpec(inputs_.rule.insight.spec, tried->label);
  const auto run = trial_.begin(spec.has_value());
  // None means that this label already has its run, or that no variant carries it. In the second
  // case begin has also marked the trial as ended.
  if (!run) return;
  // The trips, the calendar and the time are taken by value here, so the task works on its own
  // copies and new inputs cannot change them under it.
  auto trips = RuleInspect::trialTrips(inputs_.closed, inputs_.rule.network());
  const Calendar calendar = inputs_.calendar;
  const Date now = inputs_.clock->now();
  // The flag falls in the body of the destructor, before any member is destroyed, which is earlier
  // than QPointer lets go of the object. The weak pointer lets the completion notice when the flag
  // itself is gone.
  const std::weak_ptr<bool> alive = alive_;
  QPointer<RuleInspector> self(this);
  Task<std::optional<Replay>>::start(
      [spec = *spec, trips = std::move(trips), calendar, now](std::stop_token) {
        return RuleChecker::replay(spec, trips, calendar, now);
      },
      [self, alive, run = *run](Task<std::optional<Replay>>::Outcome outcome) {
        const auto living = alive.lock();
        if (!living || !*living || !self) return;
        std::optional<Replay> replay;
        // The first alternative holds the finished result. Any other leaves the replay empty, and
        // deliver then ends the trial so that the box stops waiting.
        if (outcome.index() == 0) replay = std::get<0>(std::move(outcome));
        // Suppose run 3 was for one value and run 4 has since started for another: the result of
        // run 3 is refused and nothing is redrawn. An accepted result redraws the box, which
        // passes through startRun again, but the label is the one already in hand, so no second
        // run begins.
        if (self->trial_.deliver(run, std::move(replay))) self->rebuildTrial();
      });
}

void RuleInspector::rebuildTrial() {
  if (!trialHost_) return;
  // Set only when a result arrives for a box already on show; during a full rebuild the pointer
  // has been cleared beforehand.
  if (trialBox_) {
    trialBox_->hide();
    trialBox_->deleteLater();
    trialBox_ = nullptr;
  }
  if (!trial_.tried() || !inputs_.sensitivity) return;
  const auto& points = inputs_.sensitivity->points;
  // The box names the rule's own value in its text and on the Back button, so without a fitted
  // point there is neither a box nor a run.
  const auto fitted = std::find_if(points.begin(), points.end(), [](const auto& point) { return point.isFitted; });
  if (fitted == points.end()) return;
  // Comes before the view is built, so a value without a variant already counts as ended and its
  // box opens with the short line instead of the waiting one.
  startRun();
  trialBox_ = trialView(*trial_.tried(), *fitted);
  trialLayout_->addWidget(trialBox_);
}

// Draws the box for one of three situations: a replay in hand, a trial that ended without one, or
// a run still going. The headline, the explanation and the buttons are the same in all three.
QWidget* RuleInspector::trialView(const Sensitivity::Point& point, const Sensitivity::Point& fitted) {
  auto [outer, box, column] = wellBox(QMargins(0, 8, 0, 0), QMargins(12, 12, 12, 12), trialHost_);

  auto* headline = new QWidget(box);
  auto* head = new QHBoxLayout(headline);
  head->setContentsMargins(0, 0, 0, 0);
  // A value of a rule, tried from the strip
  const std::string at = L10n("At %@", {point.label});
  head->addWidget(oneLine(at, 12.5, QFont::DemiBold, PaletteColor::accentInk, headline), 0, Qt::AlignBaseline);
  head->addStretch(1);
  // The amount comes with the point from the sensitivity, so it shows at once; the replay adds
  // only the number of trades and their result as traded.
  auto* amount = oneLine(Display::usd(point.keeps, true), 20, QFont::Bold, RuleInspect::triedColor(point.keeps), headline);
  tracked(amount, -0.3);
  head->addWidget(amount, 0, Qt::AlignBaseline);
  headline->setAccessibleName(qtext(at + " " + Display::usd(point.keeps, true)));
  column->addWidget(headline);

  if (const auto& replay = trial_.replay()) {
    const auto hit = RuleInspect::affected(*replay, inputs_.closed);
    column->addWidget(oneLine(Display::inflected("Affects ^[%lld trade](inflect: true).", {static_cast<long long>(hit.count)}),
                              12.5, QFont::Normal, PaletteColor::body, box));
    if (hit.count > 0) {
      // The second figure is the traded result plus what the tried value keeps: -200 traded and 60
      // kept give -140.
      column->addWidget(new GapBar(hit.traded, hit.traded + point.keeps,
                                   GapBar::Labels{L10n("As you traded"), L10n("With this rule")}, false, box));
    }
  } else if (trial_.ended()) {
    // In place of a result when the rule cannot be replayed at a tried value
    column->addWidget(oneLine(L10n("No replay at this value."), 12, QFont::Normal, PaletteColor::muted, box));
  } else {
    // While the replay of a tried value runs
    column->addWidget(oneLine(L10n("Replaying\u2026"), 12, QFont::Normal, PaletteColor::muted, box));
  }

  // Two values of a rule: its own, and the one tried
  column->addWidget(wrappedLabel(inputs_.tray ? L10n("Report numbers stay at %@. Following the rule at %@ updates the tray and "
                                                "check-ins to %@.",
                                                {fitted.label, point.label, point.label})
                                         : L10n("Report numbers stay at %@. Following the rule at %@ updates the standing "
                                                "panel and check-ins to %@.",
                                                {fitted.label, point.label, point.label}),
                            12, QFont::Normal, PaletteColor::muted, box));

  // The two buttons wrap onto two lines when the pane is too narrow for both.
  auto* buttonRow = new QWidget(box);
  auto* buttons = new FlowLayout(buttonRow, 8);
  const auto spec = RuleInspect::variantSpec(inputs_.rule.insight.spec, point.label);
  // Follow needs both a variant to pass on and an action to receive it. Back is offered
  // regardless, so there is a way out of every trial.
  if (spec && inputs_.followAt) {
    auto* follow =
        new AppButton(withGlyph("pin.fill", L10n("Follow at %@", {point.label})), ButtonKind::rule, ControlSize::small,
                      buttonRow);
    follow->setToolTip(plainToolTip(L10n("Follow this rule at %@. Undo reverts it.", {point.label})));
    connect(follow, &QAbstractButton::clicked, this, [this] { followTried(); });
    buttons->addWidget(follow);
  }
  auto* back =
      new AppButton(qtext(L10n("Back to %@", {fitted.label})), ButtonKind::edged, ControlSize::small, buttonRow);
  connect(back, &QAbstractButton::clicked, this, [this] { backToOwn(); });
  buttons->addWidget(back);
  column->addWidget(buttonRow);
  return outer;
}

QWidget* RuleInspector::blendLine(const Blend& blend) {
  auto [outer, box, column] = wellBox(QMargins(18, 16, 18, 0), QMargins(12, 10, 12, 10), nullptr);
  // The people glyph leads the line, and the line flows word by word: one wrapping label was
  // given its height for a width it never got, and its last line was cut at large text sizes.
  const auto glyph = symbolGlyph("person.2");
  const std::string line = Display::prose(blend.line());
  const QString whole = glyph ? *glyph + " " + qtext(line) : qtext(line);
  auto* words = new QWidget(box);
  auto* flow = new FlowLayout(words, 3);
  // Skipping empty parts keeps a double space from producing a label without text.
  for (const QString& word : whole.split(u' ', Qt::SkipEmptyParts))
    flow->addWidget(oneLine(word.toStdString(), 12.5, QFont::Normal, PaletteColor::body, words));
  // The words are separate labels, so the whole line is given once as the name of their container.
  words->setAccessibleName(whole);
  column->addWidget(words);
  // The line itself shows for every blend; only its button depends on the action and on a value
  // that differs from the rule's own.
  if (RuleInspect::blendFollowShown(blend, static_cast<bool>(inputs_.followBlend))) {
    auto* follow =
        new AppButton(qtext(L10n("Follow at %@", {blend.blended.setting()})), ButtonKind::rule, ControlSize::small, box);
    connect(follow, &QAbstractButton::clicked, this, [this] {
      if (inputs_.followBlend) inputs_.followBlend();
    });
    column->addWidget(follow, 0, Qt::AlignLeft);
  }
  return outer;
}

void RuleInspector::copyRule() {
  const auto text = RuleInspect::copyText(inputs_.rule);
  if (!text) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qtext(*text));
  // Remembered beside the button, because any rebuild makes a new footer; it then still reads as
  // done until another rule is shown.
  copied_ = true;
  // Changes the existing button's text directly, so copying needs no rebuild.
  if (copyButton_) copyButton_->setText(withGlyph("checkmark", L10n("Done")));
}

QWidget* RuleInspector::footer() {
  const RuleBook::Rule& rule = inputs_.rule;
  auto* bar = new Ground(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(8);
  if (const auto label = RuleInspect::tradesButton(rule)) {
    auto* show = new AppButton(withGlyph("list.bullet", *label), ButtonKind::edged, ControlSize::small, bar);
    show->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Copied into the handler, which then does not depend on the rule held at the time of the
    // click.
    const TradeFocus focus = TradeFocus::forRule(rule);
    connect(show, &QAbstractButton::clicked, this, [this, focus] {
      if (inputs_.show) inputs_.show(focus);
    });
    row->addWidget(show);
  }
  // At most one control appears: the pencil for a written rule that can be edited, the copy button
  // for a rule with a text form, or nothing. Only the copy case sets copyButton_, which otherwise
  // stays null from the rebuild.
  switch (RuleInspect::editControl(rule, static_cast<bool>(inputs_.edit))) {
    case RuleInspect::EditControl::edit: {
      auto* edit = new IconButton(symbolGlyph("square.and.pencil").value_or(QString()),
                                  qtext(L10n("Edit the Rules File")), 28, 14, bar);
      connect(edit, &QAbstractButton::clicked, this, [this] {
        if (inputs_.edit) inputs_.edit();
      });
      row->addWidget(edit);
      break;
    }
    case RuleInspect::EditControl::copy: {
      copyButton_ = new AppButton(copied_ ? withGlyph("checkmark", L10n("Done")) : withGlyph("doc.on.doc", L10n("Copy as Text")),
                                  ButtonKind::quiet, ControlSize::small, bar);
      copyButton_->setToolTip(plainToolTip(L10n("Copy this rule as text and paste it into your rules file to edit it.")));
      connect(copyButton_, &QAbstractButton::clicked, this, [this] { copyRule(); });
      row->addWidget(copyButton_);
      break;
    }
    case RuleInspect::EditControl::none: break;
  }
  // Pushes the explanation button to the right edge, whichever controls stand before it.
  row->addStretch(1);
  row->addWidget(new AboutButton(qtext(L10n("Estimate from your public trades, not financial advice. Vornacle replays your "
                                            "trades with this rule and compares the outcome to your actual result.")),
                                 nullptr, bar));
  return bar;
}

}  // namespace qx::app
